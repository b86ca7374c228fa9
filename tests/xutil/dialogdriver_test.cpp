// The shared dialog driver: it takes only dialogs opened after it was armed, even when an older
// dialog of the thread lies above the new one, and its watchdog ends a modal loop that nobody
// answered instead of letting the test hang.
#include "uitest.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<WORD> PlainTemplate(const char* title, DWORD style) {
    DLGTEMPLATE head = {style | WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 20, 20, 160, 60};
    const WORD* w = (const WORD*)&head;
    std::vector<WORD> t(w, w + sizeof head / 2);
    t.push_back(0); // menu
    t.push_back(0); // class
    for (const char* s = title; *s; s++)
        t.push_back((WORD)*s);
    t.push_back(0);
    t.push_back(8);
    for (const char* s = "MS Shell Dlg"; *s; s++)
        t.push_back((WORD)*s);
    t.push_back(0);
    return t;
}

HWND olderDialog;

INT_PTR CALLBACK RaiseOlderProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        // The older dialog goes to the top once the new one shows, as another program's
        // focus changes can leave it.
        SetTimer(dialog, 1, 10, NULL);
        return TRUE;
    }
    if (message == WM_TIMER && IsWindowVisible(dialog)) {
        KillTimer(dialog, 1);
        SetWindowPos(olderDialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}
} // namespace

TEST(DialogDriver, TakesOnlyDialogsOpenedAfterArming) {
    std::vector<WORD> older = PlainTemplate("older", WS_VISIBLE);
    olderDialog = CreateDialogIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)older.data(),
                                             NULL, RaiseOlderProc, 0);
    ASSERT_TRUE(olderDialog != NULL);
    KillTimer(olderDialog, 1);
    std::vector<WORD> modal = PlainTemplate("new", 0);
    std::string actedOn;
    ArmDialogDriver(
        [&](HWND dialog) {
            actedOn = WindowText(dialog);
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        },
        "the new dialog", 20000);
    INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)modal.data(),
                                             NULL, RaiseOlderProc, 0);
    DisarmDialogDriver();
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("new", actedOn);
    EXPECT_TRUE(IsWindowVisible(olderDialog));
    DestroyWindow(olderDialog);
}

TEST(DialogDriver, WatchdogEndsAnUnansweredModalLoopAndFails) {
    std::vector<WORD> modal = PlainTemplate("nobody answers", 0);
    INT_PTR result = 0;
    DWORD start = GetTickCount();
    EXPECT_NONFATAL_FAILURE(
        {
            ArmDialogDriver([](HWND) {}, "the unanswered dialog", 300, "some other caption");
            result = DialogBoxIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)modal.data(),
                                             NULL, RaiseOlderProc, 0);
            DisarmDialogDriver();
        },
        "no dialog for the unanswered dialog within");
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_LT(GetTickCount() - start, 10000u);
}
