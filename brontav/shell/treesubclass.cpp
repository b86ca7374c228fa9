// The folder tree's subclass: it passes every message on, so that the tree can take keys of its
// own later without changing how it is created.
#include "brontav/shell/shell.h"

static WNDPROC g_treeProc;

LRESULT CALLBACK TreeSubclassProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(g_treeProc, tree, message, wParam, lParam);
}

void ShellSubclassTree(HWND tree) {
    g_treeProc = (WNDPROC)SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)TreeSubclassProc);
}
