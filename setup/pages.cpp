// The installer's simple pages: welcome, licence and the two finish pages, with the helpers
// that every page uses.
#include "setup/internal.h"

#include <commctrl.h>
#include <richedit.h>
#include <string.h>

#include "setup/res/resource.h"

// Runs the wizard's opening, licence and closing pages on one pattern. WM_INITDIALOG stores the
// shared SetupWizardData pointer in the page and fills the controls; PSN_SETACTIVE reads it back
// and decides whether the page shows and which buttons it offers. In an unattended run the welcome
// and licence pages answer -1 and are passed over, while the finish page still opens and presses
// its own button.
SetupWizardData* WizPageData(HWND page) {
    return (SetupWizardData*)GetWindowLongPtrA(page, DWLP_USER);
}

// The sheet passes the page's PROPSHEETPAGE record as the init parameter, and its lParam carries
// the run data. A missing record stores null, which later activations must expect.
SetupWizardData* WizTakePageData(HWND page, LPARAM initParam) {
    const PROPSHEETPAGEA* record = (const PROPSHEETPAGEA*)initParam;
    SetupWizardData* data = record ? (SetupWizardData*)record->lParam : NULL;
    SetWindowLongPtrA(page, DWLP_USER, (LONG_PTR)data);
    return data;
}

// Use this for notifications whose value matters: the sheet takes the answer from DWLP_MSGRESULT,
// and the TRUE returned here only marks the message as handled.
INT_PTR WizAnswer(HWND page, LONG_PTR value) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, value);
    return TRUE;
}

// Posting instead of sending lets the activation finish before the sheet changes page or closes.
void WizPressButton(HWND page, int button) {
    PostMessageA(GetParent(page), PSM_PRESSBUTTON, (WPARAM)button, 0);
}

void WizSetButtons(HWND page, DWORD buttons) {
    PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, (LPARAM)buttons);
}

// Cancel belongs to the sheet, not to the page, hence the lookup in the parent. The state stays as
// set when the wizard moves to another page.
void WizEnableCancel(HWND page, int enable) {
    HWND cancel = GetDlgItem(GetParent(page), IDCANCEL);
    if (cancel) EnableWindow(cancel, enable);
}

void WizSetFont(HWND page, int item, HFONT font) {
    HWND control = GetDlgItem(page, item);
    // The control only borrows the font, so whoever created it must keep it alive while the page
    // exists and delete it afterwards.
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

std::string WizString(UINT id) {
    char text[1024];
    // A missing string gives an empty result, and a text longer than 1023 characters is cut.
    return LoadStringA(SetupInstance, id, text, sizeof text) > 0 ? std::string(text)
                                                                 : std::string();
}

int ShowErrorBox(HWND window, const char* text, DWORD error, LANGID language) {
    std::string shown = text ? text : "";
    if (error) {
        char reason[1024] = "";
        // System messages may hold inserts such as %1; without IGNORE_INSERTS they would call for
        // arguments that are not passed here.
        DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
        if (!FormatMessageA(flags, NULL, error, language, reason, sizeof reason, NULL))
            FormatMessageA(flags, NULL, error, 0, reason, sizeof reason, NULL);
        // If neither call finds a message, the caller's text is shown alone.
        if (reason[0]) {
            char combined[2048 + 8];
            snprintf(combined, sizeof combined, "%s\r\n\r\n%s", shown.c_str(), reason);
            shown = combined;
        }
    }
    MessageBoxA(window, shown.c_str(), NULL, MB_ICONERROR | MB_OK);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Welcome

INT_PTR CALLBACK WizWelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    if (message == WM_INITDIALOG) {
        SetupWizardData* data = WizTakePageData(page, lParam);
        if (!data) return TRUE;
        WizSetFont(page, IDC_TITLE, data->exteriorTitleFont);
        SetDlgItemTextA(page, IDC_TITLE, data->welcomeTitle);
        SetDlgItemTextA(page, IDC_TEXT, data->welcomeText);
        // The page is a child of the sheet, so the parent is the window to centre.
        xUtilCenterWindow(GetParent(page), GetDesktopWindow());
        return TRUE;
    }
    if (message == WM_NOTIFY && ((NMHDR*)lParam)->code == PSN_SETACTIVE) {
        SetupWizardData* data = WizPageData(page);
        // Null data means that initialisation had nothing to store; the page is then skipped just
        // as in an unattended run.
        if (!data || data->unattended) return WizAnswer(page, -1);
        WizSetButtons(page, PSWIZB_NEXT);
        return WizAnswer(page, 0);
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Licence: the RTF document of resource 6 in the UI language, in a read-only rich edit

struct LicenseStream {
    const BYTE* data;
    size_t size;
    size_t done;
};

// The control calls this repeatedly, and done remembers the position between calls. Zero as the
// return value means no error; a count of zero in given ends the stream.
static DWORD CALLBACK StreamLicense(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
    LicenseStream* stream = (LicenseStream*)cookie;
    size_t left = stream->size - stream->done;
    size_t n = wanted > 0 ? (size_t)wanted : 0;
    // With 5000 bytes and requests of 4096, the first call gives 4096 and the second 904, so the
    // copy stays within the resource.
    if (n > left) n = left;
    memcpy(buffer, stream->data + stream->done, n);
    stream->done += n;
    *given = (LONG)n;
    return 0;
}

static int StreamLicenseResource(HWND edit) {
    HRSRC resource = FindResourceA(SetupInstance, MAKEINTRESOURCEA(IDR_LICENSE), (LPCSTR)RT_RCDATA);
    DWORD size = resource ? SizeofResource(SetupInstance, resource) : 0;
    HGLOBAL loaded = size ? LoadResource(SetupInstance, resource) : NULL;
    const BYTE* data = loaded ? (const BYTE*)LockResource(loaded) : NULL;
    // Each lookup above runs only if the one before succeeded, so this one test covers a missing,
    // empty or unloadable resource. The data needs no release, as it belongs to the module.
    if (!data || !edit) return 0;
    LicenseStream stream = {data, size, 0};
    EDITSTREAM editStream;
    memset(&editStream, 0, sizeof editStream);
    editStream.dwCookie = (DWORD_PTR)&stream;
    editStream.pfnCallback = StreamLicense;
    // The call is synchronous: both local structures are finished with when it returns.
    SendMessageA(edit, EM_STREAMIN, SF_RTF | SFF_PLAINRTF, (LPARAM)&editStream);
    return 1;
}

INT_PTR CALLBACK WizLicensePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetupWizardData* data = WizTakePageData(page, lParam);
        HWND edit = GetDlgItem(page, IDC_LICENSE);
        if (edit) {
            SetWindowLongPtrA(edit, GWL_EXSTYLE,
                              GetWindowLongPtrA(edit, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
            // A change of GWL_EXSTYLE alone leaves the old frame; SWP_FRAMECHANGED applies it, and
            // the other flags keep place, size and order.
            SetWindowPos(edit, NULL, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        }
        // Without a licence the page has nothing to show and skips itself.
        if (!StreamLicenseResource(edit)) SetWindowLongPtrA(page, DWLP_USER, 0);
        if (data) WizSetFont(page, 0xFFF0, data->interiorTitleFont);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_LICENSE && HIWORD(wParam) == EN_SETFOCUS) {
        // An empty selection at position 0 keeps the licence from appearing highlighted when the
        // control is tabbed to.
        SendMessageA((HWND)lParam, EM_SETSEL, 0, 0);
        return TRUE;
    }
    if (message == WM_NOTIFY && ((NMHDR*)lParam)->code == PSN_SETACTIVE) {
        SetupWizardData* data = WizPageData(page);
        // The null also arises when no licence could be streamed, since initialisation then clears
        // the stored pointer.
        if (!data || data->unattended) return WizAnswer(page, -1);
        WizSetButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
        return WizAnswer(page, 0);
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Finish pages (after installing and after removing)

INT_PTR CALLBACK WizFinishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    if (message == WM_INITDIALOG) {
        SetupWizardData* data = WizTakePageData(page, lParam);
        if (!data) return TRUE;
        WizSetFont(page, IDC_TITLE, data->exteriorTitleFont);
        WizSetIcon(page, IDC_NOTEICON, data->icons[1]);
        return TRUE;
    }
    if (message == WM_NOTIFY && ((NMHDR*)lParam)->code == PSN_SETACTIVE) {
        SetupWizardData* data = WizPageData(page);
        // Read at activation, so the page reflects the flag as it stands then. Missing data or a
        // null flag pointer counts as no restart, and the note and its icon stay hidden.
        int restart = data && data->restart && *data->restart;
        WizShowItem(page, IDC_TEXT, restart);
        WizShowItem(page, IDC_NOTEICON, restart);
        // Coming from an interior page by PSM_SETCURSEL, the old header may stay on the screen.
        InvalidateRect(GetParent(page), NULL, TRUE);
        // Cancel is switched off here, leaving Finish as the button to close with.
        WizEnableCancel(page, FALSE);
        WizSetButtons(page, PSWIZB_FINISH);
        // Posted after the button change above, so Finish exists by the time it is pressed.
        if (data && data->unattended) WizPressButton(page, PSBTN_FINISH);
        return WizAnswer(page, 0);
    }
    return FALSE;
}
