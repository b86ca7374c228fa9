// Plug-in pages: a section that names a library gets the page that the library's entry fills,
// and the library stays loaded until the page is released. The functions that plug-ins bind by
// name from the program live here too, so that linking the loader always brings them along.
#include "brontav/dialogs/cfgdlg.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// ---------------------------------------------------------------------------------------------
// Loading

// The library's file name in the program's folder: "*" is the program's own base name with
// ".dll". Only plain file names are loaded (xUtilLoadProgramLibrary): a name with a folder, a
// drive or ".." could load code from anywhere.
static int PluginLibraryName(const char* module, char* name, size_t size) {
    // Any name other than "*" is taken as it stands, and a length equal to the buffer size already
    // fails, because the terminator needs the last byte.
    if (!module || strcmp(module, "*") != 0) {
        if (!xUtilIsBareFileName(module) || strlen(module) >= size) return 0;
        xUtilCopyText(name, size, module);
        return 1;
    }
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, program, sizeof program);
    // On a path that does not fit, GetModuleFileNameA returns the buffer size, so a length of
    // sizeof program means a truncated path and is refused.
    if (length == 0 || length >= sizeof program) return 0;
    const char* base = program;
    for (const char* p = program; *p; p++)
        if (*p == '\\' || *p == '/') base = p + 1;
    // For C:\Tools\panel.exe, base points at "panel.exe", the cut at the last dot leaves "panel"
    // and the result is "panel.dll". A name without a dot just gets the ending appended.
    std::string own(base);
    size_t dot = own.rfind('.');
    if (dot != std::string::npos) own.resize(dot);
    own += ".dll";
    if (own.size() >= size) return 0;
    xUtilCopyText(name, size, own.c_str());
    return 1;
}

// On success the page owns the context and the library reference, and PluginPageCallback gives
// both back. On failure the result is 0, the page is unchanged and no library reference is kept.
static int LoadPluginPage(CfgSection* section, PROPSHEETPAGEA* page, DeviceEntry* device, int kind,
                          int mode, DWORD pageSize) {
    if (!section || !page || !section->module) return 0;
    // The module field is a list of strings: the library name first, then the entry name. A
    // missing or empty second string selects PLUGIN_DEFAULT_ENTRY.
    const char* entryName = xUtilMultiStrNth(section->module, 1);
    if (!entryName || !*entryName) entryName = PLUGIN_DEFAULT_ENTRY;
    char name[MAX_PATH];
    if (!PluginLibraryName(section->module, name, sizeof name)) {
        xUtilTraceError("plug-in name \"%s\" is not a file name in the program folder\n",
                        section->module);
        return 0;
    }
    HMODULE library = xUtilLoadProgramLibrary(name);
    if (!library) return 0;
    PluginEntryProc entry = (PluginEntryProc)(void*)GetProcAddress(library, entryName);
    // A missing entry and a failed allocation share one exit. The zeroed context also leaves
    // pluginCallback NULL until the plug-in is known to have one.
    PluginContext* context = entry ? (PluginContext*)calloc(1, sizeof(PluginContext)) : NULL;
    if (!context) {
        FreeLibrary(library);
        return 0;
    }
    context->library = library;
    context->device = device;
    context->kind = kind;
    context->section = section;

    // The plug-in fills a zeroed record of its own that is large enough for any preset size.
    PROPSHEETPAGEA filled;
    memset(&filled, 0, sizeof filled);
    filled.dwSize = pageSize;
    PluginPageRequest request;
    request.mode = mode;
    request.hostModule = GetModuleHandleA(NULL);
    request.page = &filled;
    // The context must be filled in before this call: the plug-in receives it here and can already
    // pass it to the BrontavCfg functions, which read its device, kind and section.
    entry(context, kind, &request);

    // The copy starts behind dwSize and ends at pageSize, so a size changed by the plug-in has no
    // effect. The configuration sheet packs its pages V1 size apart, and a longer copy would run
    // into the next page.
    const size_t start = offsetof(PROPSHEETPAGEA, dwFlags);
    memcpy((BYTE*)page + start, (const BYTE*)&filled + start, pageSize - start);
    page->dwSize = pageSize;
    // The plug-in's callback has to be saved before pfnCallback is overwritten below. It counts
    // only if the plug-in set the flag itself.
    if (page->dwFlags & PSP_USECALLBACK) context->pluginCallback = page->pfnCallback;
    page->dwFlags |= PSP_USECALLBACK;
    page->pfnCallback = PluginPageCallback;
    // This replaces any lParam the plug-in stored, since PluginPageCallback finds the context
    // through it.
    page->lParam = (LPARAM)context;
    return 1;
}

int LoadConfigPluginPage(CfgSection* section, PROPSHEETPAGEA* page, DeviceEntry* device,
                         int easyConfig) {
    return LoadPluginPage(section, page, device, PLUGIN_KIND_CONFIG,
                          easyConfig ? PLUGIN_MODE_SIMPLE : PLUGIN_MODE_COMPLETE,
                          PROPSHEETPAGEA_V1_SIZE);
}

// The caller must set dwSize beforehand, as it decides between the two record sizes. A null page
// gets the V1 size here and is then refused by LoadPluginPage.
int LoadWizardPluginPage(CfgSection* section, PROPSHEETPAGEA* page, DeviceEntry* device) {
    // Wizard97 pages carry the header texts; the emulated style has the plain record.
    DWORD size = page && page->dwSize >= PROPSHEETPAGEA_V2_SIZE ? PROPSHEETPAGEA_V2_SIZE
                                                                : PROPSHEETPAGEA_V1_SIZE;
    return LoadPluginPage(section, page, device, PLUGIN_KIND_WIZARD, PLUGIN_MODE_WIZARD, size);
}

// Runs for each page that LoadPluginPage filled and ends the life of its context at PSPCB_RELEASE.
// The result is 1 whatever the plug-in's callback returns, so a plug-in cannot refuse the creation
// of its page.
UINT CALLBACK PluginPageCallback(HWND window, UINT message, PROPSHEETPAGEA* page) {
    PluginContext* context = page ? (PluginContext*)page->lParam : NULL;
    if (!context) return 1;
    // The plug-in goes first, because its code is gone once the library is freed below.
    if (context->pluginCallback) context->pluginCallback(window, message, page);
    if (message == PSPCB_RELEASE) {
        // The order matters: the table index is released while the context still exists, and the
        // library handle is read from the context before that is freed. With lParam at 0, a
        // further call returns at the check above.
        CfgTabIndexRelease(context);
        page->lParam = 0;
        FreeLibrary(context->library);
        free(context);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Item lookup

static CfgItem* FindInSections(CfgSection* section, const char* name, int allSections) {
    // The first matching item in list order wins. Alias comes before name only within one item, so
    // an earlier item's name beats a later item's alias.
    for (; section; section = allSections ? section->next : NULL) {
        for (CfgItem* item = section->firstItem; item; item = item->next) {
            if (item->alias && _stricmp(item->alias, name) == 0) return item;
            if (item->name && _stricmp(item->name, name) == 0) return item;
        }
    }
    return NULL;
}

// A configuration plug-in sees only its own section, and prefixes are not stripped for it. For
// other kinds "wizard.ip" looks up "ip" in all wizard sections, while "config.ip" and plain "ip"
// both search all configuration sections.
CfgItem* FindCfgItemByName(PluginContext* context, const char* name) {
    if (!context || !name) return NULL;
    if (context->kind == PLUGIN_KIND_CONFIG) return FindInSections(context->section, name, 0);
    DeviceEntry* device = context->device;
    if (!device) return NULL;
    if (_strnicmp(name, "wizard.", 7) == 0) {
        WizDescription* wizard = device->wizDescription;
        // The value -1 is a marker and not an address, so it must be sorted out before the pointer
        // is followed.
        if (!wizard || wizard == (WizDescription*)-1) return NULL;
        return FindInSections(wizard->firstSection, name + 7, 1);
    }
    if (_strnicmp(name, "config.", 7) == 0) name += 7;
    if (!device->cfgDescription) return NULL;
    return FindInSections(device->cfgDescription->firstSection, name, 1);
}

// ---------------------------------------------------------------------------------------------
// Exported functions

// Copies into a caller's buffer; nothing is written for a missing buffer or a size below 1.
static void CopyOut(char* buffer, int size, const char* text) {
    if (buffer && size >= 1) xUtilCopyText(buffer, (size_t)size, text ? text : "");
}

// A value with a line break or another control character would begin a line of its own in the
// configuration text: plug-ins cannot set one.
static int HasControlChars(const char* text) {
    // The unsigned type keeps characters above 127 from turning negative and passing for control
    // characters. Tabs are refused as well, and a null text counts as clean of them.
    for (const unsigned char* p = (const unsigned char*)text; p && *p; p++)
        if (*p < 32 || *p == 127) return 1;
    return 0;
}

static CfgItem* FindTable(PluginContext* ctx, const char* table) {
    CfgItem* item = FindCfgItemByName(ctx, table);
    return item && item->kind == ITEM_TABLE ? item : NULL;
}

// Clamps the stored number to 0..CFG_MAX_COLUMNS, so that loops over a row's cells stay inside
// arrays of that size.
static int ColumnCount(const CfgItem* table) {
    int n = table->attr[CFG_TABLE_NUM_COLUMNS].n;
    return n < 0 ? 0 : (n > CFG_MAX_COLUMNS ? CFG_MAX_COLUMNS : n);
}

int BrontavCfgGetDeviceInfo(PluginContext* ctx, int what, char* buffer, int size) {
    DeviceEntry* device = ctx ? ctx->device : NULL;
    if (!device || !buffer || size < 1) return 0;
    switch (what) {
    case 1:
        CopyOut(buffer, size, device->deviceType);
        return 1;
    case 2:
        CopyOut(buffer, size, device->name);
        return 1;
    case 3:
        CopyOut(buffer, size, device->firmwareVersion);
        return 1;
    case 4:
        CopyOut(buffer, size, device->firmwareDate);
        return 1;
    case 5:
        // This is the one binary answer: four raw bytes without a terminator, so a smaller buffer
        // gets nothing.
        if (size < 4) return 0;
        memcpy(buffer, &device->featureWord, 4);
        return 1;
    default:
        return 0;
    }
}

int BrontavCfgGetPluginParam(PluginContext* ctx, const char* name, char* buffer, int size) {
    if (!ctx || !ctx->section || !ctx->section->moduleParams || !name) return 0;
    for (const char* entry = ctx->section->moduleParams; *entry; entry += strlen(entry) + 1) {
        if (_stricmp(entry, name) != 0) continue;
        const char* value = entry + strlen(entry) + 1;
        // An empty string ends the list, so a name in last place has no value and counts as not
        // found.
        if (!*value) return 0;
        CopyOut(buffer, size, value);
        // The length is that of the whole value, whatever the size of the buffer, so a caller can
        // tell when its buffer was too small.
        return (int)strlen(value);
    }
    return 0;
}

// The result tells whether the item exists: an item without a value gives an empty string and 1.
int BrontavCfgGetValue(PluginContext* ctx, const char* name, char* buffer, int size) {
    CfgItem* item = FindCfgItemByName(ctx, name);
    if (!item) return 0;
    CopyOut(buffer, size, item->value);
    return 1;
}

int BrontavCfgSetValue(PluginContext* ctx, const char* name, const char* text) {
    CfgItem* item = FindCfgItemByName(ctx, name);
    if (!item || HasControlChars(text)) return 0;
    char* copy = NULL;
    // The copy is made before the old value is freed, so a lack of memory changes nothing, and
    // text may even point into the old value. A null text clears the value.
    if (text && !(copy = _strdup(text))) return 0;
    free(item->value);
    item->value = copy;
    item->changed = 1;
    return 1;
}

// Returns the table's column count, not the number of cells copied. With four columns and
// lastColumn 1, cells 0 and 1 are copied and the result is 4; without buffers the call only asks
// for the count.
int BrontavCfgGetTabRow(PluginContext* ctx, const char* table, int row, int lastColumn,
                        char** buffers, int* sizes) {
    CfgItem* item = FindTable(ctx, table);
    CfgTableRow** link = item ? CfgTabRowLink(ctx, item, row) : NULL;
    if (!link) return 0;
    int count = ColumnCount(item);
    for (int c = 0; c <= lastColumn && c < count && buffers && sizes; c++)
        CopyOut(buffers[c], sizes[c], (*link)->cells[c]);
    return count;
}

// Replaces the whole row: columns after lastColumn and columns with a null text become empty. With
// four columns and lastColumn 1, cells 2 and 3 are cleared.
int BrontavCfgSetTabRow(PluginContext* ctx, const char* table, int row, int lastColumn,
                        const char** texts) {
    CfgItem* item = FindTable(ctx, table);
    CfgTableRow** link = item ? CfgTabRowLink(ctx, item, row) : NULL;
    if (!link) return 0;
    int count = ColumnCount(item);
    for (int c = 0; c < count && c <= lastColumn && texts; c++)
        if (HasControlChars(texts[c])) return 0;
    // All copies first, so that a lack of memory leaves the row as it was.
    char* cells[CFG_MAX_COLUMNS] = {};
    for (int c = 0; c < count; c++) {
        if (c > lastColumn || !texts || !texts[c]) continue;
        if (!(cells[c] = _strdup(texts[c]))) {
            for (int k = 0; k < c; k++)
                free(cells[k]);
            return 0;
        }
    }
    // This has to come before the loop below, while the old first cell can still be read next to
    // its replacement.
    CfgTabFirstCellChanging(ctx, item, row, (*link)->cells[0], cells[0]);
    for (int c = 0; c < count; c++) {
        free((*link)->cells[c]);
        (*link)->cells[c] = cells[c];
    }
    item->changed = 1;
    return count;
}

int BrontavCfgAddTabRow(PluginContext* ctx, const char* table, int position) {
    CfgItem* item = FindTable(ctx, table);
    if (!item) return -1;
    CfgTableRow* row = CfgNewRow();
    if (!row) return -1;
    int count = CfgTabRowCount(ctx, item);
    // With three rows, positions -1 and 5 both give index 3, which appends; position 1 inserts
    // before the present row 1.
    int index = position < 0 || position > count ? count : position;
    // The row before the new one exists whenever index is above 0, because index is at most the
    // row count. Index 0 has no such row and uses the table's head pointer.
    CfgTableRow** link = index == 0 ? &item->attr[CFG_TABLE_ROWS].rows
                                    : &(*CfgTabRowLink(ctx, item, index - 1))->next;
    row->next = *link;
    *link = row;
    CfgTabRowAdded(ctx, item, index);
    item->changed = 1;
    return index;
}

int BrontavCfgDelTabRow(PluginContext* ctx, const char* table, int row) {
    CfgItem* item = FindTable(ctx, table);
    CfgTableRow** link = item ? CfgTabRowLink(ctx, item, row) : NULL;
    if (!link) return 0;
    CfgTableRow* gone = *link;
    // Announced while the row is still linked and its cells are intact.
    CfgTabRowDeleting(ctx, item, row, gone);
    *link = gone->next;
    // Cutting the link keeps CfgFreeRows from going on into the rows that stay in the table.
    gone->next = NULL;
    CfgFreeRows(gone);
    item->changed = 1;
    return 1;
}

// Column 0 is answered by CfgTabFindFirstCell; other columns are scanned from the top, ignoring
// case, and the first hit wins. Empty cells are skipped there, so an empty text finds nothing in
// those columns.
int BrontavCfgFindTabRow(PluginContext* ctx, const char* table, int column, const char* text) {
    CfgItem* item = FindTable(ctx, table);
    if (!item || !text || column < 0 || column >= ColumnCount(item)) return -1;
    if (column == 0) return CfgTabFindFirstCell(ctx, item, text);
    int index = 0;
    for (CfgTableRow* row = item->attr[CFG_TABLE_ROWS].rows; row; row = row->next, index++) {
        const char* cell = row->cells[column];
        if (cell && *cell && _stricmp(cell, text) == 0) return index;
    }
    return -1;
}
