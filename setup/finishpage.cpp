// The finish page (after installing and after removing): the restart note when a file waits for
// the next start, and Finish as the only button.
#include "setup/setupinternal.h"

#include <commctrl.h>

#include "setup/res/setupres.h"

INT_PTR CALLBACK WizFinishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    if (message == WM_INITDIALOG) {
        SetupWizardData* data = WizTakePageData(page, lParam);
        if (!data) return TRUE;
        WizSetExteriorTitle(page, data, NULL);
        WizSetIcon(page, IDC_NOTEICON, data->icons[1]);
        return TRUE;
    }
    if (message == WM_NOTIFY && ((NMHDR*)lParam)->code == PSN_SETACTIVE) {
        SetupWizardData* data = WizPageData(page);
        int restart = data && data->restart && *data->restart;
        WizShowItem(page, IDC_TEXT, restart);
        WizShowItem(page, IDC_NOTEICON, restart);
        // Coming from an interior page by PSM_SETCURSEL, the old header may stay on the screen.
        InvalidateRect(GetParent(page), NULL, TRUE);
        WizEnableCancel(page, FALSE);
        WizSetButtons(page, PSWIZB_FINISH);
        if (data && data->unattended) WizPressButton(page, PSBTN_FINISH);
        return WizAnswer(page, 0);
    }
    return FALSE;
}
