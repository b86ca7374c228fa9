// The General page of the options sheet: easy or complete configuration, and which
// confirmations the program asks for.
#include "brontav/shell/shell.h"

#include <prsht.h>

// The confirmation boxes of the General page: checked means "ask", stored as "0".
static const struct {
    int id;
    // The key is worded in the negative, so both reading and writing must invert the tick.
    const char* key;
} kAskBoxes[] = {
    {IDC_OPT_ASK_EXIT, "DontAskForExit"},
    {IDC_OPT_ASK_DELETE, "DontAskForDeviceDelete"},
    {IDC_OPT_ASK_UPLOAD_CONFIG, "DontAskForUploadConfig"},
    {IDC_OPT_ASK_UPLOAD_FIRMWARE, "DontAskForUploadFirmware"},
    {IDC_OPT_ASK_ACTIVATE, "DontAskForActivateFirmware"},
};

// Pairs of control and help number for ShellDialogHelp, closed by a pair of zeros.
static const DWORD kGeneralHelp[] = {IDC_OPT_EASY,
                                     1101,
                                     IDC_OPT_COMPLETE,
                                     1102,
                                     IDC_OPT_ASK_EXIT,
                                     1103,
                                     IDC_OPT_ASK_DELETE,
                                     1104,
                                     IDC_OPT_ASK_UPLOAD_CONFIG,
                                     1105,
                                     IDC_OPT_ASK_UPLOAD_FIRMWARE,
                                     1106,
                                     IDC_OPT_ASK_ACTIVATE,
                                     1107,
                                     0,
                                     0};

// The settings file is read once at WM_INITDIALOG and written only at PSN_APPLY; between the two
// the controls alone hold the state, so a cancelled sheet changes nothing.
INT_PTR CALLBACK OptionsGeneralPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // A missing key reads as 0 and selects the complete configuration.
        int easy = (int)GetPrivateProfileIntA(kOptionsSection, "EasyConfig", 0, ShellIniFile);
        // Clears every button from the first id to the second before checking one, so no other
        // control's id may fall between them.
        CheckRadioButton(dialog, IDC_OPT_EASY, IDC_OPT_COMPLETE,
                         easy ? IDC_OPT_EASY : IDC_OPT_COMPLETE);
        // A missing key reads as 0 and ticks the box, so a fresh settings file makes the program
        // ask every time.
        for (const auto& box : kAskBoxes)
            CheckDlgButton(dialog, box.id,
                           GetPrivateProfileIntA(kOptionsSection, box.key, 0, ShellIniFile)
                               ? BST_UNCHECKED
                               : BST_CHECKED);
        return TRUE;
    }
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            OptionsWriteFlag("EasyConfig", IsDlgButtonChecked(dialog, IDC_OPT_EASY) == BST_CHECKED);
            // Clearing the exit box writes DontAskForExit=1, and the next opening reads that 1 and
            // leaves the box clear again.
            for (const auto& box : kAskBoxes)
                OptionsWriteFlag(box.key, IsDlgButtonChecked(dialog, box.id) != BST_CHECKED);
            // A dialog procedure cannot return a notification's result directly: it goes into
            // DWLP_MSGRESULT, and TRUE tells the system to look there. PSNRET_NOERROR accepts the
            // page.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return ShellDialogHelp(dialog, message, wParam, lParam, kGeneralHelp);
    }
    return FALSE;
}
