// The welcome page: the title and text of the installation in the exterior style.
#include "setup/setupinternal.h"

#include <commctrl.h>

#include "setup/res/setupres.h"

// Fills in the texts and centres the wizard's frame at WM_INITDIALOG, then on each activation
// either steps aside or offers Next alone.
INT_PTR CALLBACK WizWelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    if (message == WM_INITDIALOG) {
        SetupWizardData* data = WizTakePageData(page, lParam);
        if (!data) return TRUE;
        WizSetExteriorTitle(page, data, data->welcomeTitle);
        SetDlgItemTextA(page, IDC_TEXT, data->welcomeText);
        xUtilCenterWindow(GetParent(page), GetDesktopWindow());
        return TRUE;
    }
    if (message == WM_NOTIFY && ((NMHDR*)lParam)->code == PSN_SETACTIVE) {
        SetupWizardData* data = WizPageData(page);
        // The property sheet takes -1 as "go on to the following page", so an unattended run gets
        // past without a click.
        if (!data || data->unattended) return WizAnswer(page, -1);
        WizSetButtons(page, PSWIZB_NEXT);
        return WizAnswer(page, 0);
    }
    return FALSE;
}
