// The product page: setup.inf's products in a check list, with their pictures, descriptions and
// the warning before an installed newer version is replaced; and the unattended product choice.
#include "setup/setupinternal.h"

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "setup/res/setupres.h"

// The page procedure fills a check list from the run-time product list and keeps a vector in the
// window's user data that leads from each list item back to its product index. Checking an item
// can first raise a question about a newer installed version, then updates the selected flag in
// the product list and refreshes the wizard buttons. When the page is left, or passed over in an
// unattended run, the choice is written as a multi-string of keys to data->requestedKeys, which
// the install and remove workers read.
int GetProductDescription(HINF inf, int index, char* buffer, size_t size,
                          const char* productsSection) {
    return GetProductField(inf, index, 6, buffer, size, productsSection);
}

// Compares number by number, so "1.10" against "1.9" gives 1: the first parts match and 10 exceeds
// 9. A missing or empty text on either side counts as equal.
int CompareVersionTexts(const char* newVersion, const char* installedVersion) {
    if (!newVersion || !*newVersion || !installedVersion || !*installedVersion) return 0;
    const char* a = newVersion;
    const char* b = installedVersion;
    for (;;) {
        long na = strtol(a, NULL, 10), nb = strtol(b, NULL, 10);
        if (na != nb) return na < nb ? -1 : 1;
        a = strchr(a, '.');
        b = strchr(b, '.');
        // The comparison ends with the shorter text, so "1.2" and "1.2.5" count as equal.
        if (!a || !b) return 0;
        a++, b++;
    }
}

// A key that can't be opened, or a ProductVersion that is missing or not REG_SZ, gives an empty
// string. CompareVersionTexts turns that into 0, so such a product isn't treated as newer.
static std::string InstalledVersion(const char* key) {
    std::string subKey = std::string(SETUP_UNINSTALL_KEY) + "\\" + key;
    HKEY handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return std::string();
    char value[256];
    // One byte is held back for the terminator, because registry strings may be stored without
    // one.
    DWORD type = 0, size = sizeof value - 1;
    LONG result = RegQueryValueExA(handle, "ProductVersion", NULL, &type, (BYTE*)value, &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS || type != REG_SZ) return std::string();
    value[size < sizeof value ? size : sizeof value - 1] = 0;
    return value;
}

// Negative means the installed version is newer than the one in setup.inf. Zero stands for equal
// versions and also for an unknown product or an unreadable version.
int GetProductVersionDiff(HINF inf, int index, const char* productsSection) {
    const char* key = NULL;
    if (!GetProduct(index, &key, NULL)) return 0;
    char version[1024] = "";
    GetProductField(inf, index, 7, version, sizeof version, productsSection);
    // After '@' comes the name of a source file, and the version is taken from that file instead
    // of from the field itself.
    if (version[0] == '@') {
        char fileVersion[64] = "";
        if (!GetSourceFileVersion(inf, version + 1, fileVersion, sizeof fileVersion)) return 0;
        xUtilCopyText(version, sizeof version, fileVersion);
    }
    return CompareVersionTexts(version, InstalledVersion(key).c_str());
}

// Appends a key unless it is there already or there is no room for it.
static int AppendKey(char* keys, const char* key) {
    if (!*key || xUtilMultiStrIndexI(keys, key) >= 0) return 0;
    // The room is checked before the append, which is given no buffer size. A key that doesn't fit
    // is traced and left out, and the keys already stored stay as they are.
    if (xUtilMultiStrSize(keys) + strlen(key) + 1 > SETUP_KEYS_SIZE) {
        xUtilTraceError("Setup.ProductKeys(); no room for product %s\n", key);
        return 0;
    }
    xUtilMultiStrAppend(keys, key);
    return 1;
}

// Names are matched without regard to case and stored in the product list's own spelling. With
// products A and B, the list "a,,x,B,a" yields A and B and returns 2: empty, unknown and repeated
// names add nothing.
int SelectProductsFromList(const char* list, char* keys) {
    // Two zero bytes form an empty multi-string, which AppendKey needs before it can search or
    // measure the buffer.
    memset(keys, 0, 2);
    int count = 0;
    const char* p = list ? list : "";
    while (*p) {
        const char* end = strchr(p, ',');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        std::string name(p, n);
        const char* key;
        for (int i = 0; GetProduct(i, &key, NULL); i++)
            if (!name.empty() && _stricmp(name.c_str(), key) == 0) {
                count += AppendKey(keys, key);
                break;
            }
        p += n;
        if (*p == ',') p++;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// The list: item i shows product map[i] of the product list.

static std::vector<int>* ProductMap(HWND page) {
    return (std::vector<int>*)GetWindowLongPtrA(page, GWLP_USERDATA);
}

// Gives -1 for an item outside the map, such as LB_ERR when no item is selected, and while the
// page has no map.
static int ProductOfItem(HWND page, int item) {
    std::vector<int>* map = ProductMap(page);
    return map && item >= 0 && (size_t)item < map->size() ? (*map)[(size_t)item] : -1;
}

// Each added item gets one map entry, pushed in the same order, so the list box must append and
// not sort. Returns the number of items shown.
int FillProductList(HWND page, HINF inf, const char* productsSection) {
    HWND list = GetDlgItem(page, IDC_PRODLIST);
    std::vector<int>* map = ProductMap(page);
    if (!list || !map) return 0;
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    map->clear();
    for (int i = 0; i < GetProductCount(); i++) {
        char section[256] = "", name[1024] = "", flags[32] = "", image[32] = "";
        GetProductField(inf, i, 2, section, sizeof section, productsSection);
        // Products without an install section stay off the list, so item and product numbers can
        // differ. If product 1 of 0, 1 and 2 has none, the map is {0, 2} and item 1 shows product
        // 2.
        if (!section[0]) continue;
        GetProductField(inf, i, 1, name, sizeof name, productsSection);
        GetProductField(inf, i, 4, flags, sizeof flags, productsSection);
        GetProductField(inf, i, 5, image, sizeof image, productsSection);
        int newer = GetProductVersionDiff(inf, i, productsSection) < 0;
        // Bit 0 of the flags asks for a check mark at the start, so "3" checks the item and "2"
        // doesn't. A newer installed version overrides it, as replacing that needs the user's
        // consent.
        int checked = (strtol(flags, NULL, 10) & 1) && !newer;
        LRESULT item = SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)name);
        // A negative result means the item wasn't added; pushing its product anyway would shift
        // the map for the items after it.
        if (item < 0) continue;
        // Bit 0 holds the check mark, bits 16 to 23 the image number and bit 24 the newer mark. A
        // checked item with image 2 gives 0x00020001, an unchecked newer one 0x01020000.
        DWORD itemData = (DWORD)(checked ? 1 : 0) |
                         (((DWORD)strtol(image, NULL, 10) & 0xFF) << 16) |
                         ((DWORD)(newer ? 1 : 0) << 24);
        SendMessageA(list, LB_SETITEMDATA, (WPARAM)item, (LPARAM)itemData);
        map->push_back(i);
    }
    return (int)map->size();
}

// Goes by the check marks in the list, not by the products' selected flags. Without a list the
// result is an empty multi-string.
void BuildSelectedProductList(HWND page, HINF inf, char* keys, const char* productsSection) {
    (void)inf, (void)productsSection;
    memset(keys, 0, 2);
    HWND list = GetDlgItem(page, IDC_PRODLIST);
    int count = list ? (int)SendMessageA(list, LB_GETCOUNT, 0, 0) : 0;
    for (int item = 0; item < count; item++) {
        const char* key;
        if (xUtilCheckListGetState(list, item) && GetProduct(ProductOfItem(page, item), &key, NULL))
            AppendKey(keys, key);
    }
}

static void ShowDescription(HWND page, SetupWizardData* data) {
    HWND list = GetDlgItem(page, IDC_PRODLIST);
    int item = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
    char text[1024] = "";
    int product = ProductOfItem(page, item);
    if (product >= 0)
        GetProductDescription(data->inf, product, text, sizeof text, data->sections.products);
    SetDlgItemTextA(page, IDC_TITLE, text);
}

// Next is offered only while at least one item is checked; the loop stops at the first one found.
static void UpdateButtons(HWND page) {
    HWND list = GetDlgItem(page, IDC_PRODLIST);
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0), checked = 0;
    for (int item = 0; item < count && !checked; item++)
        checked = xUtilCheckListGetState(list, item) != 0;
    WizSetButtons(page, checked ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

// A greyed product has a newer version installed: replacing it needs a Yes.
static int ConfirmChecking(HWND page, int item) {
    HWND list = GetDlgItem(page, IDC_PRODLIST);
    if (!xUtilCheckListGetFlag(list, item)) return 1;
    char name[1024] = "";
    // LB_GETTEXT takes no buffer size, so the length is asked first; a name too long for the
    // buffer is left empty.
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, (WPARAM)item, 0);
    if (length >= 0 && (size_t)length < sizeof name)
        SendMessageA(list, LB_GETTEXT, (WPARAM)item, (LPARAM)name);
    std::string format = WizString(IDS_NEWER_INSTALLED);
    char text[2048 + 1024];
    // Our own format with one %s; the name is an argument, never a format.
    snprintf(text, sizeof text, format.empty() ? "%s" : format.c_str(), name);
    std::string caption = WizString(IDS_WARNING);
    // No is the default button, so pressing Enter keeps the newer version.
    return MessageBoxA(GetParent(page), text, caption.c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

INT_PTR CALLBACK WizProdListPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetupWizardData* data = WizTakePageData(page, lParam);
        HWND list = GetDlgItem(page, IDC_PRODLIST);
        if (!data || !list || data->requestedKeys[0] || GetProductCount() == 0) {
            SetWindowLongPtrA(page, DWLP_USER, 0); // nothing to choose: the page skips itself
            return TRUE;
        }
        // FillProductList does nothing without this map, so it is created first. The page owns it
        // until WM_DESTROY.
        SetWindowLongPtrA(page, GWLP_USERDATA, (LONG_PTR) new std::vector<int>());
        xUtilCheckListAttach(list, 15, 14);
        // WM_MEASUREITEM can arrive while the dialog is still being created, before the page data
        // is set, so the height is measured again here with the images at hand.
        MEASUREITEMSTRUCT measure;
        memset(&measure, 0, sizeof measure);
        xUtilCheckListMeasureItem(list, &measure, data->images);
        SendMessageA(list, LB_SETITEMHEIGHT, 0, (LPARAM)measure.itemHeight);
        FillProductList(page, data->inf, data->sections.products);
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        ShowDescription(page, data);
        return TRUE;
    }
    case WM_DESTROY:
        delete ProductMap(page);
        SetWindowLongPtrA(page, GWLP_USERDATA, 0);
        return FALSE;
    case WM_MEASUREITEM: {
        SetupWizardData* data = WizPageData(page);
        xUtilCheckListMeasureItem(GetDlgItem(page, IDC_PRODLIST), (MEASUREITEMSTRUCT*)lParam,
                                  data ? data->images : NULL);
        return TRUE;
    }
    case WM_DRAWITEM:
        xUtilCheckListDrawItem(GetDlgItem(page, IDC_PRODLIST), (const DRAWITEMSTRUCT*)lParam);
        return TRUE;
    case WM_COMMAND: {
        SetupWizardData* data = WizPageData(page);
        if (LOWORD(wParam) != IDC_PRODLIST || !data) break;
        // This split fits the SLBN_ codes; for LBN_SELCHANGE lParam is the list's window handle
        // and neither value is used.
        int item = (int)LOWORD(lParam), state = (int)HIWORD(lParam);
        switch (HIWORD(wParam)) {
        case LBN_SELCHANGE:
            ShowDescription(page, data);
            return TRUE;
        case SLBN_CHECKING:
            // A declined question answers 1 and leaves the selected flag unchanged. Unchecking
            // asks nothing.
            if (state && !ConfirmChecking(page, item)) return WizAnswer(page, 1);
            SetProductSelected(ProductOfItem(page, item), state ? 1 : 0);
            return WizAnswer(page, 0);
        case SLBN_CHECKED:
            UpdateButtons(page);
            return TRUE;
        }
        break;
    }
    case WM_NOTIFY: {
        SetupWizardData* data = WizPageData(page);
        NMHDR* header = (NMHDR*)lParam;
        if (header->code == PSN_SETACTIVE) {
            // Answering -1 to PSN_SETACTIVE makes the property sheet pass over this page.
            if (!data) return WizAnswer(page, -1);
            if (data->unattended) {
                // A non-empty unattended text names the products; an empty one accepts the items
                // that are checked by default.
                if (data->unattended[0])
                    SelectProductsFromList(data->unattended, data->requestedKeys);
                else
                    BuildSelectedProductList(page, data->inf, data->requestedKeys,
                                             data->sections.products);
                return WizAnswer(page, -1);
            }
            UpdateButtons(page);
            return WizAnswer(page, 0);
        }
        if (header->code == PSN_KILLACTIVE && data) {
            // The keys are rebuilt from nothing, so a product unchecked after coming back to this
            // page drops out.
            BuildSelectedProductList(page, data->inf, data->requestedKeys, data->sections.products);
            return WizAnswer(page, FALSE);
        }
        break;
    }
    }
    return FALSE;
}
