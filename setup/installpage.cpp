// The install page: the installation starts as the page shows, with a note when a product
// asks for its CD.
#include "setup/setupinternal.h"

#include <commctrl.h>

#include "setup/res/setupres.h"

INT_PTR CALLBACK WizInstallPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetupWizardData* data = WizTakePageData(page, lParam);
        if (!data) return TRUE;
        WizSetFont(page, 0xFFF0, data->interiorTitleFont);
        WizSetIcon(page, IDC_NOTEICON, data->icons[1]);
        SendDlgItemMessageA(page, IDC_PROGRESS, PBM_SETSTEP, 1, 0);
        WizShowItem(page, IDC_PROGRESS, FALSE);
        return TRUE;
    }
    if (message == WM_NOTIFY && ((NMHDR*)lParam)->code == PSN_SETACTIVE) {
        SetupWizardData* data = WizPageData(page);
        if (!data) return WizAnswer(page, -1);
        int cd =
            CountProductsWithFlags(data->inf, data->requestedKeys, data->sections.products, 4) > 0;
        WizShowItem(page, IDC_TITLE, cd);
        WizShowItem(page, IDC_NOTEICON, cd);
        WizSetButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
        WizPressButton(page, PSBTN_NEXT); // the installation starts as the page shows
        return WizAnswer(page, 0);
    }
    return WizRunPageMessage(page, message, wParam, lParam, 0);
}
