// The helpers that every page of the installer's wizard uses: the run data in the page, the
// answers to the sheet, the sheet's buttons, the page's items and the error box.
#include "setup/setupinternal.h"

#include <commctrl.h>
#include <string.h>

#include "setup/res/setupres.h"

// Gives the page procedures one way to reach their shared data, their controls and the surrounding
// property sheet. WizTakePageData stores the data pointer in the page's user data at
// WM_INITDIALOG, and WizPageData reads it back in later messages, so it yields null before that.
// The item helpers ignore a control that does not exist.
SetupWizardData* WizPageData(HWND page) {
    return (SetupWizardData*)GetWindowLongPtrA(page, DWLP_USER);
}

SetupWizardData* WizTakePageData(HWND page, LPARAM initParam) {
    const PROPSHEETPAGEA* record = (const PROPSHEETPAGEA*)initParam;
    SetupWizardData* data = record ? (SetupWizardData*)record->lParam : NULL;
    SetWindowLongPtrA(page, DWLP_USER, (LONG_PTR)data);
    return data;
}

// A dialog procedure returns TRUE only to say that it handled the message; the sheet reads the
// real answer, such as -1 to skip a page, from DWLP_MSGRESULT.
INT_PTR WizAnswer(HWND page, LONG_PTR value) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, value);
    return TRUE;
}

void WizPressButton(HWND page, int button) {
    // Posted, so the sheet acts after the current notification has returned. Posted messages keep
    // their order, so buttons set just before are in place by then.
    PostMessageA(GetParent(page), PSM_PRESSBUTTON, (WPARAM)button, 0);
}

void WizSetButtons(HWND page, DWORD buttons) {
    PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, (LPARAM)buttons);
}

void WizEnableCancel(HWND page, int enable) {
    HWND cancel = GetDlgItem(GetParent(page), IDCANCEL);
    if (cancel) EnableWindow(cancel, enable);
}

void WizSetFont(HWND page, int item, HFONT font) {
    HWND control = GetDlgItem(page, item);
    if (control && font) SendMessageA(control, WM_SETFONT, (WPARAM)font, TRUE);
}

void WizSetIcon(HWND page, int item, HICON icon) {
    HWND control = GetDlgItem(page, item);
    if (control && icon) SendMessageA(control, STM_SETICON, (WPARAM)icon, 0);
}

void WizShowItem(HWND page, int item, int show) {
    HWND control = GetDlgItem(page, item);
    if (control) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void WizSetExteriorTitle(HWND page, const SetupWizardData* data, const char* title) {
    WizSetFont(page, IDC_TITLE, data->exteriorTitleFont);
    if (title) SetDlgItemTextA(page, IDC_TITLE, title);
}

std::string WizString(UINT id) {
    char text[1024];
    return LoadStringA(SetupInstance, id, text, sizeof text) > 0 ? std::string(text)
                                                                 : std::string();
}

int ShowErrorBox(HWND window, const char* text, DWORD error, LANGID language) {
    std::string shown = text ? text : "";
    if (error) {
        char reason[1024] = "";
        DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
        // No arguments are passed, so inserts such as %1 must stay as text. If the wanted language
        // has no message, the second call lets the system choose one.
        if (!FormatMessageA(flags, NULL, error, language, reason, sizeof reason, NULL))
            FormatMessageA(flags, NULL, error, 0, reason, sizeof reason, NULL);
        if (reason[0]) {
            char combined[2048 + 8];
            // A long result is cut at 2055 characters, so the end of the reason is lost first.
            snprintf(combined, sizeof combined, "%s\r\n\r\n%s", shown.c_str(), reason);
            shown = combined;
        }
    }
    MessageBoxA(window, shown.c_str(), NULL, MB_ICONERROR | MB_OK);
    return 0;
}
