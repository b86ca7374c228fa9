// The run-time product list: the products of setup.inf that may be installed or removed, with
// the selected flag that the product page and the plug-ins share.
#include "setup/setupinternal.h"

#include <string.h>
#include <stdlib.h>

// One list holds all products and owns their entries, which are allocated in AddProduct and
// released through FreeProduct. BuildAvailableProductList starts a new list and adds the lines of
// the products section that qualify; the other functions then read or change entries by index or
// key. Pointers obtained from GetProduct lead into the entries and are valid only until the list
// is freed or created again.
static XUtilList* g_products;

static void FreeProduct(void* data) {
    free(data);
}

int ProductListCreate(void) {
    ProductListFree();
    g_products = xUtilListNew();
    if (!g_products) return 0;
    xUtilListSetFreeFn(g_products, FreeProduct);
    return 1;
}

int AddProduct(const char* key, int selected) {
    if (!g_products && !ProductListCreate()) return 0;
    ProductEntry* entry = (ProductEntry*)calloc(1, sizeof *entry);
    if (!entry) return 0;
    xUtilCopyText(entry->key, sizeof entry->key, key);
    entry->selected = selected ? 1 : 0;
    // The list takes ownership only when the append succeeds, so a failed one frees the entry
    // here.
    if (!xUtilListAppend(g_products, entry, 0)) {
        free(entry);
        return 0;
    }
    return 1;
}

// Either output may be NULL. Writing through selected changes the entry itself, and a result of 0
// ends a loop that counts the index up.
int GetProduct(int index, const char** key, int** selected) {
    ProductEntry* entry = (ProductEntry*)xUtilListGetAt(g_products, index);
    if (!entry) return 0;
    if (key) *key = entry->key;
    if (selected) *selected = &entry->selected;
    return 1;
}

int SetProductSelected(int index, int value) {
    ProductEntry* entry = (ProductEntry*)xUtilListGetAt(g_products, index);
    if (!entry) return 0;
    entry->selected = value;
    return 1;
}

// Returns how many entries matched, including those that already had the value.
int SetProductSelectedByKey(const char* key, int value) {
    int changed = 0;
    for (XUtilListNode* node = g_products ? g_products->head : NULL; node; node = node->next) {
        ProductEntry* entry = (ProductEntry*)node->data;
        if (_stricmp(entry->key, key) == 0) {
            entry->selected = value;
            changed++;
        }
    }
    return changed;
}

int GetProductCount(void) {
    return xUtilListCount(g_products);
}

void ProductListFree(void) {
    if (g_products) xUtilListFree(g_products);
    g_products = NULL;
}

void ShowFailureBox(HWND window, HMODULE module, const char* text) {
    std::string caption =
        SetupLoadString(module, IDS_SETUP_CANNOT_RUN, "The installation cannot be executed");
    std::string shown = text && *text ? std::string(text)
                                      : SetupLoadString(module, IDS_SETUP_UNKNOWN_ERROR,
                                                        "An unknown error occured. Please "
                                                        "contact our support.");
    MessageBoxA(window, shown.c_str(), caption.c_str(), MB_ICONERROR | MB_OK);
}

int BuildAvailableProductList(HINF inf, HWND window, HMODULE module, const char* productsSection,
                              int mode) {
    ProductListCreate();
    INFCONTEXT line;
    // Returns 1 although the list is empty, so the result isn't a product count; GetProductCount
    // gives that.
    if (!productsSection || !*productsSection || SetupGetLineCountA(inf, productsSection) <= 0 ||
        !SetupFindFirstLineA(inf, productsSection, NULL, &line))
        return 1; // the base sections alone are installed
    char failure[1024] = "";
    do {
        std::string key, installSection, flags;
        if (!SetupInfField(&line, 0, key) || key.empty()) continue;
        SetupInfField(&line, 2, installSection);
        SetupInfField(&line, 4, flags);
        int selected = (strtol(flags.c_str(), NULL, 10) & 1) != 0;
        // Only mode 0 demands an install section and tests its conditions. Other modes accept
        // every line that has a key.
        if (mode == 0) {
            if (installSection.empty()) continue;
            char text[1024];
            if (!CheckConditions(inf, installSection.c_str(), text, sizeof text)) {
                // Each failed product overwrites the text, so the last reason is the one shown,
                // and only if no product remains. If lines were skipped without a reason, it stays
                // empty and ShowFailureBox uses its general message.
                xUtilCopyText(failure, sizeof failure, text);
                continue;
            }
        }
        AddProduct(key.c_str(), selected);
    } while (SetupFindNextLine(&line, &line));
    int count = GetProductCount();
    if (count > 0) return count;
    ShowFailureBox(window, module, failure);
    return 0;
}
