// The remove page: the name and image of what is removed; Next starts the removal.
#include "setup/setupinternal.h"

#include <commctrl.h>

#include "setup/res/setupres.h"

// Shows the title and icon that GetRemoveTitle finds for the requested keys, offers Next alone,
// and leaves the removal, its progress and its result to WizRunPageMessage.
INT_PTR CALLBACK WizRemovePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetupWizardData* data = WizTakePageData(page, lParam);
        if (!data) return TRUE;
        WizSetExteriorTitle(page, data, data->welcomeTitle);
        WizSetFont(page, IDC_TEXT, data->interiorTitleFont);
        char name[1024] = "";
        int image = 0;
        GetRemoveTitle(data->inf, data->requestedKeys, name, sizeof name, &image,
                       data->sections.products, data->sections.install);
        SetDlgItemTextA(page, IDC_TEXT, name);
        // Image 0 means that no picture was given, so the dialog's icon stays.
        if (image && data->images) {
            // The page owns this icon until it goes.
            HICON icon = ImageList_GetIcon(data->images, image + 1, ILD_NORMAL);
            WizSetIcon(page, IDC_NOTEICON, icon);
        }
        xUtilCenterWindow(GetParent(page), GetDesktopWindow());
        return TRUE;
    }
    if (message == WM_DESTROY) {
        HICON icon = (HICON)SendDlgItemMessageA(page, IDC_NOTEICON, STM_GETICON, 0, 0);
        SetupWizardData* data = WizPageData(page);
        // The two icons in data->icons belong to the wizard data and not to this page, so only an
        // icon other than those is destroyed.
        if (icon && data && icon != data->icons[0] && icon != data->icons[1]) DestroyIcon(icon);
        return FALSE;
    }
    if (message == WM_NOTIFY && ((NMHDR*)lParam)->code == PSN_SETACTIVE) {
        SetupWizardData* data = WizPageData(page);
        if (!data) return WizAnswer(page, -1);
        WizSetButtons(page, PSWIZB_NEXT);
        // The simulated Next takes the same path as a click: PSN_WIZNEXT reaches
        // WizRunPageMessage, which starts the worker.
        if (data->unattended) WizPressButton(page, PSBTN_NEXT);
        return WizAnswer(page, 0);
    }
    return WizRunPageMessage(page, message, wParam, lParam, 1);
}
