// The setup wizard's sheet: the start page that lists the wizards for the device, a placeholder,
// and one page per section of the chosen wizard, added behind them when it is chosen. Finish
// runs the wizard's on_apply actions on the device's configuration tree.
#include "brontav/dialogs/cfgdlg.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int g_wizNativeStyle = -1; // -1: decided by the common controls at the first sheet

// The answer is worked out once and kept for the program's run, so that the sheet, its first two
// pages and the pages added later agree on one style.
static int NativeStyle(void) {
    if (g_wizNativeStyle < 0) g_wizNativeStyle = xUtilWizard97Supported();
    return g_wizNativeStyle;
}

// The structure is cleared first, so without a device the callers get zeros rather than stack
// contents. The flag fields are reduced to 0 or 1; featureWord is copied in any case, and
// hasFeatureWord tells whether the device's flag for it is set.
void WizGetDeviceInfo(const DeviceEntry* device, WizDeviceInfo* info) {
    memset(info, 0, sizeof *info);
    if (!device) return;
    info->deviceType = device->deviceType;
    info->ipAddress = device->ipAddress;
    info->emptyConfig = (device->flags & DEVFLAG_EMPTY_CONFIG) != 0;
    info->autoDhcp = (device->flags & DEVFLAG_AUTO_DHCP) != 0;
    info->dhcpAddress = (device->flags & DEVFLAG_DHCP_ADDRESS) != 0;
    info->hasFeatureWord = (device->flags & DEVFLAG_FEATUREWORD) != 0;
    info->featureWord = device->featureWord;
}

// Looks for the dialog in the thread's exact language, then in the neutral form of its primary
// language, and then leaves the choice to xUtilLoadDialogTemplate. For Swiss German, 0x0807, the
// second try is 0x0007.
void* WizLoadTemplate(int id) {
    HMODULE module = GetModuleHandleA(NULL);
    LANGID language = LANGIDFROMLCID(GetThreadLocale());
    HRSRC found = FindResourceExA(module, (LPCSTR)RT_DIALOG, MAKEINTRESOURCEA(id), language);
    if (!found)
        found = FindResourceExA(module, (LPCSTR)RT_DIALOG, MAKEINTRESOURCEA(id),
                                MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL));
    if (!found) return xUtilLoadDialogTemplate(module, MAKEINTRESOURCEA(id));
    DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = size ? LoadResource(module, found) : NULL;
    const void* data = loaded ? LockResource(loaded) : NULL;
    // Resource memory is read-only and not ours to free, so the caller gets a heap copy that it
    // can patch and must release with free. NULL means that the resource was empty, could not be
    // loaded or memory ran out.
    void* copy = data ? malloc(size) : NULL;
    if (copy) memcpy(copy, data, size);
    return copy;
}

static void ProgramString(UINT id, const char* fallback, char* buffer, int size) {
    if (LoadStringA(GetModuleHandleA(NULL), id, buffer, size) <= 0)
        xUtilCopyText(buffer, (size_t)size, fallback);
}

// The header texts of an interior page built from a section.
static void HeaderTexts(const WizDescription* wizard, const CfgSection* section,
                        const DeviceEntry* device, const char** title, const char** subtitle) {
    // Picks the most specific pair of texts that exists. A section with both texts shows its name
    // above its title; one with a name alone shows it below the wizard's title; one with neither
    // shows the device's name above the wizard's title. The results point into the wizard and the
    // device, so they must not be freed.
    if (section->title && *section->title) {
        *title = section->name ? section->name : "";
        *subtitle = section->title;
    } else if (section->name && *section->name) {
        *title = wizard->title ? wizard->title : "";
        *subtitle = section->name;
    } else {
        *title = device->name;
        *subtitle = wizard->title ? wizard->title : "";
    }
}

// The page handles added for the current wizard: a NULL-terminated array in the start page's
// DWLP_USER, grown 16 at a time.
static HPROPSHEETPAGE* PageArray(HWND startPage) {
    return (HPROPSHEETPAGE*)GetWindowLongPtrA(startPage, DWLP_USER);
}

// Appends behind the last handle and keeps the NULL end mark. Returns 0 when memory runs out, in
// which case the old array is still valid and unchanged.
static int AddToArray(HWND startPage, HPROPSHEETPAGE page) {
    HPROPSHEETPAGE* pages = PageArray(startPage);
    size_t count = 0;
    while (pages && pages[count])
        count++;
    // The first call gets 17 slots, enough for handles 0 to 15 and the end mark. At count 15 the
    // array grows to 32 slots before handle 15 is written, so there is room for the end mark each
    // time. An array emptied by RemoveWizardPages is not NULL and is simply filled again from slot
    // 0.
    if (!pages || (count + 1) % 16 == 0) {
        HPROPSHEETPAGE* grown =
            (HPROPSHEETPAGE*)realloc(pages, (count + 1 + 16) * sizeof(HPROPSHEETPAGE));
        if (!grown) return 0;
        pages = grown;
        // realloc may have moved the block, so the stored pointer has to be replaced at once.
        SetWindowLongPtrA(startPage, DWLP_USER, (LONG_PTR)pages);
    }
    pages[count] = page;
    pages[count + 1] = NULL;
    return 1;
}

// Reads the wizard and adds a page for each section that can be built. A NULL result means that
// the sheet was left untouched. The caller owns the returned wizard and must keep it until the
// pages are gone, because they point to its sections.
WizDescription* LoadWizardPages(HWND startPage, const char* wizardName, DeviceEntry* device) {
    if (!device) return NULL;
    // A device without a feature word is read with all 32 feature bits set.
    uint32_t features = (device->flags & DEVFLAG_FEATUREWORD) ? device->featureWord : 0xFFFFFFFFu;
    WizDescription* wizard =
        WizReadDescription(wizardName, device->deviceType, device->firmwareVersion,
                           DscGetLanguage(), features, device->hwMask);
    // The program's language is preferred; if that gives no wizard, a second read is made without
    // naming a language.
    if (!wizard)
        wizard = WizReadDescription(wizardName, device->deviceType, device->firmwareVersion, NULL,
                                    features, device->hwMask);
    if (!wizard) return NULL;
    printf("loading wizard %s\n", wizardName ? wizardName : "DEFAULT");
    fflush(stdout);

    HWND sheet = GetParent(startPage);
    int native = NativeStyle();
    WizSheetParam* param = (WizSheetParam*)GetPropA(startPage, WIZ_PARAM_PROP);
    const char* caption = param ? param->caption : "";
    HMODULE module = GetModuleHandleA(NULL);
    for (CfgSection* section = wizard->firstSection; section; section = section->next) {
        PROPSHEETPAGEA page = {};
        // The header title fields lie beyond the first version of the structure, so the emulated
        // style, which does not use them, passes the smaller size that old common controls accept.
        page.dwSize = native ? PROPSHEETPAGEA_V2_SIZE : PROPSHEETPAGEA_V1_SIZE;
        page.hInstance = module;
        if (section->module) {
            // A plug-in that fails costs only its own section; the loop goes on with the next one.
            if (!LoadWizardPluginPage(section, &page, device)) {
                printf("### can't load plugin %s\n", section->module);
                fflush(stdout);
                continue;
            }
            // The flag is added with |= because the plug-in has already filled in the record.
            page.dwFlags |= PSP_USETITLE;
            page.pszTitle = caption;
        } else {
            // Last goes by position in the list, not by skip conditions. That section gets the
            // exterior look without a header, and the others get the interior look with title and
            // subtitle.
            int last = section->next == NULL;
            void* t = BuildDlgTemplate(module, section->firstItem, caption,
                                       last ? DLG_KIND_WIZARD_LAST : DLG_KIND_WIZARD_PAGE);
            if (!t) continue;
            const char *title = "", *subtitle = "";
            HeaderTexts(wizard, section, device, &title, &subtitle);
            page.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
            if (native && last) {
                page.dwFlags |= PSP_HIDEHEADER;
            } else if (native) {
                page.dwFlags |= PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
                page.pszHeaderTitle = title;
                page.pszHeaderSubTitle = subtitle;
            } else {
                t = last ? xUtilPatchExteriorPage(t, IDB_WIZ_WATERMARK)
                         : xUtilPatchInteriorPage(t, title, subtitle);
                if (!t) continue;
            }
            // The sheet works from this template in memory, so it must stay allocated until the
            // release callback.
            page.pResource = (const DLGTEMPLATE*)t;
            page.pfnDlgProc = WizardPageProc;
            page.pfnCallback = FreeTemplatePageProc;
            // WizardPageProc picks the section up from here in WM_INITDIALOG.
            page.lParam = (LPARAM)section;
        }
        HPROPSHEETPAGE handle = CreatePropertySheetPageA(&page);
        if (!handle) {
            // A page that never became one still owns its record's resources.
            if (page.pfnCallback) page.pfnCallback(NULL, PSPCB_RELEASE, &page);
            continue;
        }
        // Pages are appended, so the sections follow the placeholder in their own order.
        PropSheet_AddPage(sheet, handle);
        AddToArray(startPage, handle);
    }
    return wizard;
}

// The pages go first and the wizard after them, because each built page keeps a pointer to its
// section. The wizard may be NULL or the marker -1, and then only the pages are removed.
void RemoveWizardPages(HWND startPage, WizDescription* wizard) {
    HPROPSHEETPAGE* pages = PageArray(startPage);
    HWND sheet = GetParent(startPage);
    for (size_t i = 0; pages && pages[i]; i++)
        PropSheet_RemovePage(sheet, 0, pages[i]);
    // The array is emptied but kept for the next wizard; the start page frees it when it is
    // destroyed.
    if (pages) pages[0] = NULL;
    if (wizard && wizard != (WizDescription*)-1) WizFreeDescription(wizard);
}

// Runs the sheet modally and returns a positive value only when a wizard was finished; cancelling,
// a failure or nothing to offer gives 0. Once the sheet has run, wizDescription holds -1 after a
// finished DEFAULT and NULL otherwise, and the next call reads that to decide whether DEFAULT is
// offered.
INT_PTR WizPropertySheet(HWND owner, DeviceEntry* device) {
    if (!device) return 0;
    WizSheetParam* param = (WizSheetParam*)calloc(1, sizeof(WizSheetParam));
    if (!param) return 0;
    param->device = device;
    // After a finished DEFAULT wizard the list is offered again without it, so that it is
    // neither offered nor started a second time.
    int defaultDone = device->wizDescription == (WizDescription*)-1;
    param->offerDefault = (device->flags & DEVFLAG_EMPTY_CONFIG) && !defaultDone;
    uint32_t features = (device->flags & DEVFLAG_FEATUREWORD) ? device->featureWord : 0xFFFFFFFFu;
    int count =
        WizListWizards(device->deviceType, device->firmwareVersion, DscGetLanguage(), features,
                       param->offerDefault, param->wizards, sizeof param->wizards);
    if (count <= 0 && param->offerDefault) {
        // No named wizard: DEFAULT alone still runs on an empty configuration.
        WizDescription* probe = WizReadDescription(
            NULL, device->deviceType, device->firmwareVersion, NULL, features, device->hwMask);
        if (probe) {
            // This only passes the check below. No entry is added to the list, and the start page
            // loads DEFAULT itself when it becomes active, so the probe can be freed.
            count = 1;
            WizFreeDescription(probe);
        }
    }
    if (count <= 0) {
        free(param);
        // With DEFAULT just finished and nothing else to offer, the call ends without a message.
        // Clearing the marker lets a later call offer DEFAULT again.
        if (defaultDone) {
            device->wizDescription = NULL;
            return 0;
        }
        CfgItemMessage(owner, IDS_WIZ_NONE, "No setup wizard available for this device type.", NULL,
                       NULL, IDS_ERROR, MB_OK, IDI_HAND);
        return 0;
    }

    char format[256];
    ProgramString(IDS_WIZ_CAPTION, "Setup Wizard for %s", format, sizeof format);
    // The text from the resources serves as the format, so it must contain one %s for the name and
    // no other conversion. A long device name is cut to fit the caption.
    snprintf(param->caption, sizeof param->caption, format, device->name);
    const char* caption = param->caption;
    int native = NativeStyle();
    HMODULE module = GetModuleHandleA(NULL);

    PROPSHEETPAGEA pages[2] = {};
    for (PROPSHEETPAGEA& p : pages) {
        p.dwSize = sizeof(PROPSHEETPAGEA); // the sheet steps through the array by it
        p.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
        p.hInstance = module;
        p.pfnCallback = FreeTemplatePageProc;
    }
    void* start = WizLoadTemplate(IDD_WIZ_START);
    void* placeholder = WizLoadTemplate(IDD_WIZ_PLACEHOLDER);
    if (!native) {
        start = start ? xUtilPatchExteriorPage(start, IDB_WIZ_WATERMARK) : NULL;
        placeholder = placeholder ? xUtilPatchInteriorPage(placeholder, "", "") : NULL;
    }
    // No page owns the templates yet, so both are freed here; free accepts the one that is NULL.
    if (!start || !placeholder) {
        free(start);
        free(placeholder);
        free(param);
        return 0;
    }
    pages[0].dwFlags |= PSP_USETITLE | (native ? PSP_HIDEHEADER : 0);
    pages[0].pszTitle = caption;
    pages[0].pResource = (const DLGTEMPLATE*)start;
    pages[0].pfnDlgProc = WizardStartPageProc;
    pages[0].lParam = (LPARAM)param;
    pages[1].pResource = (const DLGTEMPLATE*)placeholder;
    pages[1].pfnDlgProc = WizardFinishPageProc;

    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.hwndParent = owner;
    header.hInstance = module;
    header.pszCaption = "";
    header.nPages = 2;
    header.ppsp = pages;
    HBITMAP watermark = NULL, banner = NULL;
    if (native) {
        header.dwFlags |= PSH_WIZARD97 | PSH_WATERMARK | PSH_HEADER | PSH_STRETCHWATERMARK |
                          PSH_USEHBMWATERMARK | PSH_USEHBMHEADER;
        HBITMAP image = LoadBitmapA(module, MAKEINTRESOURCEA(IDB_WIZ_WATERMARK));
        // The placed bitmap is separate from the loaded one, which can go at once. The sheet uses
        // the placed one by its handle, so that is deleted only after PropertySheetA has returned.
        watermark = xUtilPlaceBitmap(owner, image, 503, 313, 0, 0);
        if (image) DeleteObject(image);
        image = LoadBitmapA(module, MAKEINTRESOURCEA(IDB_WIZ_HEADER));
        banner = xUtilPlaceBitmap(owner, image, 503, 58, 443, 5);
        if (image) DeleteObject(image);
        header.hbmWatermark = watermark;
        header.hbmHeader = banner;
    } else {
        header.dwFlags |= PSH_WIZARD;
    }

    // The marker from an earlier run must go before the sheet opens, so that whatever is found
    // here afterwards was put there by the start page.
    device->wizDescription = NULL;
    INT_PTR result = PropertySheetA(&header);
    // Read back from the device because the user may have changed to another wizard while the
    // sheet was open.
    WizDescription* wizard = device->wizDescription;
    int wasDefault = 0;
    // Cancelling gives 0 and a failure -1, so on_apply runs only after Finish.
    if (result > 0 && wizard && wizard != (WizDescription*)-1) {
        // The answers reach the configuration only through on_apply, so these actions must be
        // able to change it: they run without the wizard-only restriction.
        WizDeviceInfo info;
        WizGetDeviceInfo(device, &info);
        WizDoActions(wizard, device->cfgDescription, wizard->onApply, &info, 0);
        // Saved now because the wizard is freed before the marker is set.
        wasDefault = wizard->isDefault;
    }
    if (wizard && wizard != (WizDescription*)-1) WizFreeDescription(wizard);
    device->wizDescription = wasDefault ? (WizDescription*)-1 : NULL;
    if (watermark) DeleteObject(watermark);
    if (banner) DeleteObject(banner);
    free(param);
    return result > 0 && wizard ? result : 0;
}
