// The licence page: the RTF document of resource 6 in the UI language, in a read-only rich
// edit; without a licence the page skips itself.
#include "setup/setupinternal.h"

#include <commctrl.h>
#include <richedit.h>
#include <string.h>

#include "setup/res/setupres.h"

// Loads the licence into the rich edit while the dialog is created, and settles at activation
// whether the page appears. StreamLicenseResource hands the control a LicenseStream from its own
// stack, and the control calls StreamLicense until the bytes run out. The outcome travels through
// the page's user data: a null there makes the later PSN_SETACTIVE answer -1, which moves the
// wizard past the page.
struct LicenseStream {
    const BYTE* data;
    size_t size;
    size_t done;
};

static DWORD CALLBACK StreamLicense(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
    LicenseStream* stream = (LicenseStream*)cookie;
    size_t left = stream->size - stream->done;
    size_t n = wanted > 0 ? (size_t)wanted : 0;
    // The last piece is cut to what is left: 10000 bytes asked for in pieces of 4096 go out as
    // 4096, 4096 and 1808. A further call gives 0 bytes, which ends the stream.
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
    if (!data || !edit) return 0;
    LicenseStream stream = {data, size, 0};
    EDITSTREAM editStream;
    memset(&editStream, 0, sizeof editStream);
    editStream.dwCookie = (DWORD_PTR)&stream;
    editStream.pfnCallback = StreamLicense;
    // EM_STREAMIN returns after the last callback, so the stream on the stack lives long enough.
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
            // The new border shows only once SWP_FRAMECHANGED makes the control recalculate its
            // frame.
            SetWindowPos(edit, NULL, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        }
        // Without a licence the page has nothing to show and skips itself.
        if (!StreamLicenseResource(edit)) SetWindowLongPtrA(page, DWLP_USER, 0);
        if (data) WizSetFont(page, 0xFFF0, data->interiorTitleFont);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_LICENSE && HIWORD(wParam) == EN_SETFOCUS) {
        // Collapses the selection to the start, so the text is not left highlighted when the
        // control gains focus.
        SendMessageA((HWND)lParam, EM_SETSEL, 0, 0);
        return TRUE;
    }
    if (message == WM_NOTIFY && ((NMHDR*)lParam)->code == PSN_SETACTIVE) {
        SetupWizardData* data = WizPageData(page);
        if (!data || data->unattended) return WizAnswer(page, -1);
        WizSetButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
        return WizAnswer(page, 0);
    }
    return FALSE;
}
