// The setup wizard's start page: the list of wizards for the device.
#include "brontav/dialogs/cfgdlg.h"

#include <stdlib.h>
#include <string.h>

// The page's DWLP_USER slot already holds the array of page handles, so the image list and the
// font are kept as window properties.
#define WIZ_IMAGES_PROP "WizImages"
#define WIZ_FONT_PROP "WizFont"

static DeviceEntry* SheetDevice(HWND page) {
    return (DeviceEntry*)GetWindowLongPtrA(GetParent(page), GWLP_USERDATA);
}

// Loads the chosen wizard into the device, runs its on_init actions; 1 when it was read.
static int StartWizard(HWND page, const char* name, DeviceEntry* device) {
    // A NULL name means DEFAULT. The wizard is stored in the device before on_init runs, and
    // on_init runs before the sheet gets its answer and moves on, so the first section's
    // conditions and on_show already see the initial values.
    WizDescription* wizard = LoadWizardPages(page, name, device);
    if (!wizard) return 0;
    device->wizDescription = wizard;
    WizDeviceInfo info;
    WizGetDeviceInfo(device, &info);
    WizDoActions(wizard, device->cfgDescription, wizard->onInit, &info, 1);
    return 1;
}

// Both NULL and the marker -1 count as not loaded; callers follow the pointer only after this
// test.
static int Loaded(const DeviceEntry* device) {
    return device->wizDescription && device->wizDescription != (WizDescription*)-1;
}

static void DrawWizardItem(HWND page, const DRAWITEMSTRUCT* item) {
    // An empty list box asks for its focus to be drawn with item -1, which has no data behind it.
    if (item->itemID == (UINT)-1) return;
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    int focused = GetFocus() == item->hwndItem;
    // The highlight is used only while the list has the focus; otherwise the chosen entry looks
    // like the others.
    int selected = (item->itemState & ODS_SELECTED) && focused;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    HIMAGELIST images = (HIMAGELIST)GetPropA(page, WIZ_IMAGES_PROP);
    int width = 16, height = 16;
    if (images) {
        ImageList_GetIconSize(images, &width, &height);
        ImageList_Draw(images, 10, dc, r.left + 1, r.top + 1, ILD_TRANSPARENT);
    }
    const char* pair = (const char*)item->itemData;
    // The item data points to the name, and the title starts right after its terminating zero. For
    // "lan\0Local network" the title is at pair + 4.
    const char* title = pair ? pair + strlen(pair) + 1 : "";
    // The image starts one pixel in and its height stands in for its width: with 16 pixels the
    // text begins at 20, leaving a gap of three.
    RECT text = {r.left + height + 4, r.top, r.right, r.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // DT_NOPREFIX shows an ampersand in a title as it is instead of underlining the next letter.
    DrawTextA(dc, title, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
}

static void SetButtons(HWND page) {
    // Without a selection the list answers LB_ERR, which is negative, and then neither Next nor
    // Back is enabled.
    int selected = (int)SendDlgItemMessageA(page, IDC_WIZARD_LIST, LB_GETCURSEL, 0, 0);
    PropSheet_SetWizButtons(GetParent(page), selected >= 0 ? PSWIZB_NEXT : 0);
}

INT_PTR CALLBACK WizardStartPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        WizSheetParam* param = (WizSheetParam*)((PROPSHEETPAGEA*)lParam)->lParam;
        SetPropA(page, WIZ_PARAM_PROP, (HANDLE)param);
        // Stored in the sheet window because the wizard pages look there for the device. The start
        // page is the first to be created, so it is in place before they need it.
        SetWindowLongPtrA(GetParent(page), GWLP_USERDATA, (LONG_PTR)param->device);
        HFONT font = xUtilCreateShellFontForWindow(page, 1);
        if (font) {
            SetPropA(page, WIZ_FONT_PROP, (HANDLE)font);
            SendDlgItemMessageA(page, IDC_WIZARD_TITLE, WM_SETFONT, (WPARAM)font, TRUE);
        }
        HWND list = GetDlgItem(page, IDC_WIZARD_LIST);
        // The list is a run of name and title pairs ended by an empty name, as in
        // "a\0First\0b\0Second\0\0". Each item is added by the address of its name, which is read
        // back later as item data, so param must outlive the list.
        for (const char* p = param->wizards; *p;) {
            const char* title = p + strlen(p) + 1;
            SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)p);
            p = title + strlen(title) + 1;
        }
        // Selecting by message sends no LBN_SELCHANGE, so the buttons are set when the page
        // becomes active.
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT* item = (MEASUREITEMSTRUCT*)lParam;
        if (item->CtlID != IDC_WIZARD_LIST) return FALSE;
        HIMAGELIST images = (HIMAGELIST)GetPropA(page, WIZ_IMAGES_PROP);
        // The list can ask for its item height before WM_INITDIALOG, so the images are loaded on
        // first need and reused after that.
        if (!images) {
            int large = GetSystemMetrics(SM_CXSMICON) > 16;
            images = ImageList_LoadImageA(GetModuleHandleA(NULL),
                                          MAKEINTRESOURCEA(large ? IDB_DEVICES20 : IDB_DEVICES16),
                                          large ? 20 : 16, 0, RGB(0, 128, 128), IMAGE_BITMAP, 0);
            if (images) SetPropA(page, WIZ_IMAGES_PROP, (HANDLE)images);
        }
        int width = 16, height = 16;
        if (images) ImageList_GetIconSize(images, &width, &height);
        // One pixel above and one below the image: 16 gives 18 and 20 gives 22.
        item->itemHeight = (UINT)(height + 2);
        return TRUE;
    }
    case WM_DRAWITEM:
        if (wParam != IDC_WIZARD_LIST) return FALSE;
        DrawWizardItem(page, (const DRAWITEMSTRUCT*)lParam);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_WIZARD_LIST && HIWORD(wParam) == LBN_SELCHANGE) SetButtons(page);
        // A double click presses Next, so it takes the same path through PSN_WIZNEXT as the
        // button.
        if (LOWORD(wParam) == IDC_WIZARD_LIST && HIWORD(wParam) == LBN_DBLCLK)
            PropSheet_PressButton(GetParent(page), PSBTN_NEXT);
        return TRUE;
    case WM_NOTIFY: {
        NMHDR* note = (NMHDR*)lParam;
        WizSheetParam* param = (WizSheetParam*)GetPropA(page, WIZ_PARAM_PROP);
        DeviceEntry* device = SheetDevice(page);
        if (!param || !device) return FALSE;
        if (note->code == PSN_SETACTIVE) {
            SetButtons(page);
            LONG_PTR answer = 0;
            // An empty configuration goes straight into DEFAULT, read once for the sheet.
            if (param->offerDefault) {
                // On the first activation DEFAULT is loaded and -1 sends the sheet onward; the
                // placeholder refuses as well, so a section comes up. With DEFAULT already loaded
                // the page just refuses again. If DEFAULT cannot be read the answer stays 0 and
                // the list appears.
                if (Loaded(device) && device->wizDescription->isDefault)
                    answer = -1;
                else if (!Loaded(device) && StartWizard(page, NULL, device))
                    answer = -1;
            }
            SetWindowLongPtrA(page, DWLP_MSGRESULT, answer);
            return TRUE;
        }
        if (note->code == PSN_WIZNEXT) {
            int selected = (int)SendDlgItemMessageA(page, IDC_WIZARD_LIST, LB_GETCURSEL, 0, 0);
            const char* name = selected >= 0
                                   ? (const char*)SendDlgItemMessageA(page, IDC_WIZARD_LIST,
                                                                      LB_GETITEMDATA, selected, 0)
                                   : NULL;
            // Next is refused unless a wizard is found below, so no selection or a failed read
            // leaves the user on the list.
            LONG_PTR answer = -1;
            if (name && name != (const char*)LB_ERR) {
                if (Loaded(device) && device->wizDescription->name &&
                    strcmp(device->wizDescription->name, name) == 0) {
                    answer = 0; // the same wizard again: its pages and values stay
                } else {
                    if (Loaded(device)) RemoveWizardPages(page, device->wizDescription);
                    // RemoveWizardPages has freed the old wizard. Clearing the pointer before the
                    // new read means that a failure leaves the device with no wizard instead of a
                    // dangling one.
                    device->wizDescription = NULL;
                    answer = StartWizard(page, name, device) ? 0 : -1;
                }
            }
            SetWindowLongPtrA(page, DWLP_MSGRESULT, answer);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY: {
        HFONT font = (HFONT)RemovePropA(page, WIZ_FONT_PROP);
        if (font) DeleteObject(font);
        HIMAGELIST images = (HIMAGELIST)RemovePropA(page, WIZ_IMAGES_PROP);
        if (images) ImageList_Destroy(images);
        // Only the property is removed; the memory belongs to WizPropertySheet, which frees it
        // after the sheet has closed.
        RemovePropA(page, WIZ_PARAM_PROP);
        // Frees just the array. The page handles in it belong to the sheet, which destroys them
        // itself.
        free((void*)GetWindowLongPtrA(page, DWLP_USER));
        SetWindowLongPtrA(page, DWLP_USER, 0);
        return FALSE;
    }
    }
    return FALSE;
}
