// One page of a wizard, built from a wizard section: its items' controls, its skip conditions
// and its on_show, on_back and on_next actions. Values move from the controls into the wizard's
// items when the page is left forward, or finished.
#include "brontav/dialogs/cfgdlg.h"

#define WIZ_PAGE_FONT_PROP "WizPageFont"

// The start page stores the device in the sheet window when it is initialised; until then this
// gives NULL.
static DeviceEntry* SheetDevice(HWND page) {
    return (DeviceEntry*)GetWindowLongPtrA(GetParent(page), GWLP_USERDATA);
}

// A finished DEFAULT wizard leaves the marker -1 in wizDescription. It is not an address, so it
// becomes NULL here and callers need one test before using the result.
static WizDescription* Wizard(const DeviceEntry* device) {
    if (!device || !device->wizDescription || device->wizDescription == (WizDescription*)-1)
        return NULL;
    return device->wizDescription;
}

static void Run(WizAction* actions, WizDescription* wizard, DeviceEntry* device) {
    if (!actions) return;
    WizDeviceInfo info;
    WizGetDeviceInfo(device, &info);
    WizDoActions(wizard, device->cfgDescription, actions, &info, 1);
}

static int Skipped(CfgSection* section, WizDescription* wizard, DeviceEntry* device) {
    WizDeviceInfo info;
    WizGetDeviceInfo(device, &info);
    // The conditions are alternatives: the first one that holds skips the section, and a section
    // without conditions is shown.
    for (WizCondition* c = section->skipWhen; c; c = c->next)
        if (WizCheckSkip(wizard, device->cfgDescription, c, &info)) return 1;
    return 0;
}

static void SetButtons(HWND page, CfgSection* section, WizDescription* wizard,
                       DeviceEntry* device) {
    // Looks for sections that would be shown with the values as they are now. With three sections
    // of which the third is skipped, the second gets later = 0 and so Finish instead of Next.
    int earlier = 0, later = 0;
    for (CfgSection* s = wizard->firstSection; s && s != section; s = s->next)
        if (!Skipped(s, wizard, device)) earlier = 1;
    for (CfgSection* s = section->next; s; s = s->next)
        if (!Skipped(s, wizard, device)) later = 1;
    DWORD buttons = later ? PSWIZB_NEXT : PSWIZB_FINISH;
    // A named wizard has the start page behind its first section, so Back stays available there.
    // DEFAULT passes over the start page, so its first shown section gets no Back.
    if (!wizard->isDefault || earlier) buttons |= PSWIZB_BACK;
    PropSheet_SetWizButtons(GetParent(page), buttons);
}

static CfgSection* ConfigSections(const DeviceEntry* device) {
    return device->cfgDescription ? device->cfgDescription->firstSection : NULL;
}

// Stores the page's values into the wizard's items and runs on_next; 0 when a value is invalid
// (the page stays, its message was shown).
static int Leave(HWND page, CfgSection* section, WizDescription* wizard, DeviceEntry* device) {
    // The values are stored before on_next runs, so its actions work on what was just entered.
    if (!CfgItemApplyAll(page, CFG_ITEM_BASE_ID, wizard->firstSection, ConfigSections(device)))
        return 0;
    Run(section->onNext, wizard, device);
    return 1;
}

INT_PTR CALLBACK WizardPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    CfgSection* section = (CfgSection*)GetWindowLongPtrA(page, DWLP_USER);
    DeviceEntry* device = SheetDevice(page);
    WizDescription* wizard = Wizard(device);
    switch (message) {
    case WM_INITDIALOG: {
        section = (CfgSection*)((PROPSHEETPAGEA*)lParam)->lParam;
        SetWindowLongPtrA(page, DWLP_USER, (LONG_PTR)section);
        if (!g_wizNativeStyle) {
            // Emulated pages carry their own header title (interior) or large title (exterior).
            int interior = GetDlgItem(page, 0xFFF0) != NULL;
            HFONT font = xUtilCreateShellFontForWindow(page, interior ? 2 : 1);
            if (font) {
                SetPropA(page, WIZ_PAGE_FONT_PROP, (HANDLE)font);
                SendDlgItemMessageA(page, interior ? 0xFFF0 : 1, WM_SETFONT, (WPARAM)font, TRUE);
            }
        }
        if (wizard)
            CfgItemInitAll(page, section->firstItem, CFG_ITEM_BASE_ID, wizard->firstSection);
        return TRUE;
    }
    case WM_NOTIFY: {
        NMHDR* note = (NMHDR*)lParam;
        // Controls on the page can send WM_NOTIFY too, so a code counts only when it comes from
        // the sheet itself.
        if (!section || !wizard || note->hwndFrom != GetParent(page)) return FALSE;
        LONG_PTR answer = 0;
        switch (note->code) {
        case PSN_SETACTIVE:
            // With -1 the sheet tries the next page in the direction of travel. The test comes
            // before on_show, so a skipped page runs none of its actions.
            if (Skipped(section, wizard, device)) {
                answer = -1;
                break;
            }
            // on_show can change values that the skip conditions of other sections test, so it
            // must run before SetButtons evaluates them and before the controls are refreshed.
            Run(section->onShow, wizard, device);
            SetButtons(page, section, wizard, device);
            CfgItemRefreshAll(page, CFG_ITEM_BASE_ID, wizard->firstSection);
            CfgItemEnableAll(page, CFG_ITEM_BASE_ID);
            break;
        case PSN_WIZBACK:
            // Going back does not call Leave: nothing typed on the page is checked or stored, and
            // the answer 0 lets the sheet move.
            Run(section->onBack, wizard, device);
            break;
        case PSN_WIZNEXT:
            // The two notifications refuse differently: -1 keeps the page after Next, while Finish
            // is stopped by a nonzero answer.
            answer = Leave(page, section, wizard, device) ? 0 : -1;
            break;
        case PSN_WIZFINISH:
            // Finish also leaves the page forward: what was typed here counts.
            answer = Leave(page, section, wizard, device) ? 0 : 1;
            break;
        default:
            return FALSE;
        }
        SetWindowLongPtrA(page, DWLP_MSGRESULT, answer);
        return TRUE;
    }
    case WM_COMMAND:
        if (wizard && lParam && GetWindowLongPtrA((HWND)lParam, GWLP_USERDATA))
            CfgItemCommand(page, LOWORD(wParam), HIWORD(wParam), wizard->firstSection, NULL,
                           ConfigSections(device));
        return FALSE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (lParam) SliderValueText(page, GetDlgCtrlID((HWND)lParam), message);
        return FALSE;
    case WM_DESTROY: {
        CfgItemCleanupAll(page, CFG_ITEM_BASE_ID);
        // The page's children still exist during WM_DESTROY, so the image can be fetched from its
        // control and deleted here.
        HBITMAP image = (HBITMAP)SendDlgItemMessageA(page, 1, STM_GETIMAGE, IMAGE_BITMAP, 0);
        if (image) DeleteObject(image);
        HFONT font = (HFONT)RemovePropA(page, WIZ_PAGE_FONT_PROP);
        if (font) DeleteObject(font);
        return FALSE;
    }
    }
    return FALSE;
}
