// The folder tree's subclass. It passes every message on to the tree's own procedure; the
// tree's keys reach the main window as notifications (TVN_KEYDOWN) instead.
#include "brontav/shell/shell.h"

static WNDPROC g_treeProc;

LRESULT CALLBACK TreeSubclassProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(g_treeProc, tree, message, wParam, lParam);
}

void ShellSubclassTree(HWND tree) {
    g_treeProc = (WNDPROC)SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)TreeSubclassProc);
}
