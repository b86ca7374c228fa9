// The unattended firmware update as the user meets it: search, selection and progress, each a
// modal dialog over the owner, built in memory on the dialog template writer.
#include "brontav/dialogs/dlgint.h"

namespace {

const WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83;
// Shared by all four dialogs. WS_SYSMENU gives each a close box, which the progress dialog
// disables by deleting SC_CLOSE from its menu.
const DWORD kDialogStyle = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
const char* const kCaption = "Firmware Update";

// Centres the 50-unit buttons in a dialog cx units wide. For cx 230, OK spans 60 to 110 and Cancel
// 120 to 170; Cancel alone spans 90 to 140 and becomes the default button, so Enter cancels.
void AddButtons(DlgTemplateWriter* t, int cx, int y, int withOk) {
    if (withOk) {
        DlgTemplateAddControl(t, BS_DEFPUSHBUTTON | WS_TABSTOP, cx / 2 - 55, y, 50, 14, IDOK,
                              kButton, NULL, "OK");
        DlgTemplateAddControl(t, BS_PUSHBUTTON | WS_TABSTOP, cx / 2 + 5, y, 50, 14, IDCANCEL,
                              kButton, NULL, "Cancel");
    } else {
        DlgTemplateAddControl(t, BS_DEFPUSHBUTTON | WS_TABSTOP, cx / 2 - 25, y, 50, 14, IDCANCEL,
                              kButton, NULL, "Cancel");
    }
}

// Returns a template that the caller must free, or NULL for an unknown id or when the writer ran
// out of memory. Controls whose text or state the dialog procedures use get their own ids; fixed
// labels share 0xFFFF.
DLGTEMPLATE* BuildAutoUpdateTemplate(int id) {
    const int cx = 230;
    DlgTemplateWriter* t = NULL;
    switch (id) {
    case IDD_AUTOUPDATE_SEARCH:
        t = DlgTemplateBegin(kDialogStyle, cx, 72, kCaption, NULL);
        DlgTemplateAddControl(
            t, SS_LEFT, 10, 10, 210, 18, 0xFFFF, kStatic, NULL,
            "The local network is being searched for devices needing a firmware update ...");
        DlgTemplateAddControl(t, SS_LEFT, 10, 32, 210, 10, IDC_AUTOUPDATE_TEXT, kStatic, NULL, "");
        AddButtons(t, cx, 50, 0);
        break;
    case IDD_AUTOUPDATE_SELECT:
        t = DlgTemplateBegin(kDialogStyle, cx, 156, kCaption, NULL);
        DlgTemplateAddControl(t, SS_LEFT, 10, 7, 210, 18, 0xFFFF, kStatic, NULL,
                              "Please select the devices in which the firmware should be updated:");
        // LBS_HASSTRINGS makes the owner-drawn list keep the device names itself, which leaves the
        // item data free for the ticks.
        DlgTemplateAddControl(t,
                              LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY |
                                  LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
                              10, 28, 210, 100, IDC_AUTOUPDATE_LIST, kListBox, NULL, "");
        AddButtons(t, cx, 134, 1);
        break;
    case IDD_AUTOUPDATE_PROGRESS:
        t = DlgTemplateBegin(kDialogStyle, cx, 64, kCaption, NULL);
        DlgTemplateAddControl(t, SS_LEFT, 10, 10, 210, 10, 0xFFFF, kStatic, NULL,
                              "The firmware of the selected devices is being updated ...");
        // SS_NOPREFIX shows an ampersand in a device name as it is instead of underlining the next
        // letter.
        DlgTemplateAddControl(t, SS_LEFT | SS_NOPREFIX, 10, 26, 210, 10, IDC_AUTOUPDATE_TEXT,
                              kStatic, NULL, "");
        // Atom 0 makes the writer use the class name, as the progress bar has no predefined atom.
        DlgTemplateAddControl(t, WS_BORDER, 10, 40, 210, 12, IDC_AUTOUPDATE_PROGRESS, 0,
                              PROGRESS_CLASSA, "");
        break;
    case IDD_AUTOUPDATE_PASSWORD:
        t = DlgTemplateBegin(kDialogStyle, 200, 84, kCaption, NULL);
        DlgTemplateAddControl(t, SS_LEFT, 7, 7, 186, 18, 0xFFFF, kStatic, NULL,
                              "The password for this device is required to update the firmware.");
        DlgTemplateAddControl(t, SS_LEFT | SS_NOPREFIX, 7, 30, 186, 10, IDC_AUTOUPDATE_TEXT,
                              kStatic, NULL, "");
        DlgTemplateAddControl(t, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 42, 186,
                              12, IDC_AUTOUPDATE_PASSWORD, kEdit, NULL, "");
        // This dialog is 200 units wide, not cx, so the buttons are centred on 200: OK at 45,
        // Cancel at 105.
        AddButtons(t, 200, 63, 1);
        break;
    default:
        return NULL;
    }
    return DlgTemplateEnd(t);
}

// Each dialog opens only if the one before ended with a positive result. 0 covers a cancelled
// search or selection and a search thread that did not start; -1 means the dialog could not be
// shown. The progress result is not used, since nothing follows it.
void RunDialogs(AutoUpdateRun* run, HWND owner) {
    if (AutoUpdateDialog(IDD_AUTOUPDATE_SEARCH, owner, AutoUpdateSearchDlgProc, (LPARAM)run) <= 0)
        return;
    if (AutoUpdateDialog(IDD_AUTOUPDATE_SELECT, owner, AutoUpdateSelectDlgProc, (LPARAM)run) <= 0)
        return;
    AutoUpdateDialog(IDD_AUTOUPDATE_PROGRESS, owner, AutoUpdateProgressDlgProc, (LPARAM)run);
}

} // namespace

INT_PTR AutoUpdateDialog(int id, HWND owner, DLGPROC proc, LPARAM param) {
    if (id == IDD_AUTOUPDATE_PROGRESS) {
        // The run may come before the program has registered the common controls.
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
    }
    DLGTEMPLATE* t = BuildAutoUpdateTemplate(id);
    // The same -1 that DialogBoxIndirectParamA gives on failure, so callers need a single test.
    if (!t) return -1;
    INT_PTR result = DialogBoxIndirectParamA(DlgModule(), t, owner, proc, param);
    // The call above is modal and returns only after the dialog has ended, so the template is no
    // longer needed.
    free(t);
    return result;
}

// The result is 1 even when no run could be made or the user cancelled, so it says nothing about
// the update's success. The run is freed only after the last dialog has closed, because the
// dialogs hold a plain pointer to it.
int AutoUpdateFromIni(HWND owner, const char* file) {
    AutoUpdateRun* run = AutoUpdateRunFromIni(file);
    if (run) RunDialogs(run, owner);
    AutoUpdateRunFree(run);
    return 1;
}

// Differs from AutoUpdateFromIni only in how the run is made; the dialogs, the lifetime of the run
// and the constant result are the same.
int AutoUpdateFromFiles(HWND owner, const char* patterns) {
    AutoUpdateRun* run = AutoUpdateRunFromFiles(patterns);
    if (run) RunDialogs(run, owner);
    AutoUpdateRunFree(run);
    return 1;
}
