// Description reader: finds the version block of one device in the indexed description files
// and builds a configuration tree from its sections, items, columns and attributes.
#include "brontav/model/cfg.h"

#include <stdlib.h>
#include <string.h>

namespace {

char* DupText(const char* text) {
    return text ? _strdup(text) : NULL;
}

// A copy of an argument list; NULL for a statement without arguments.
char* DupList(const char* list) {
    if (!*list) return NULL;
    size_t size = xUtilMultiStrSize(list);
    char* copy = (char*)malloc(size);
    if (copy) memcpy(copy, list, size);
    return copy;
}

// A one-entry multi-string.
char* OneEntryList(const char* text) {
    size_t len = strlen(text);
    char* list = (char*)malloc(len + 2);
    if (!list) return NULL;
    memcpy(list, text, len + 1);
    list[len + 1] = 0;
    return list;
}

void ReplaceText(char** field, char* text) {
    free(*field);
    *field = text;
}

CfgItem* NewItem(int kind) {
    CfgItem* item = (CfgItem*)calloc(1, sizeof(CfgItem));
    if (item) item->kind = kind;
    return item;
}

void AppendToSection(CfgSection* section, CfgItem* item) {
    CfgItem** link = &section->firstItem;
    while (*link)
        link = &(*link)->next;
    *link = item;
}

// "m" or "!m" against a word; a mask of 0 shows in both forms.
bool MaskShows(const char* arg, uint32_t word) {
    if (arg[0] == '!') return (word & CfgPrefixNumber(arg + 1)) == 0;
    uint32_t mask = CfgPrefixNumber(arg);
    return mask == 0 || (word & mask) != 0;
}

bool TakesCommonAttributes(int kind) {
    return (kind >= ITEM_STATIC_TEXT && kind <= ITEM_ONOFF_SWITCH) || kind == ITEM_TABLE;
}

struct Reader {
    const char* path;
    uint32_t featureWord;
    uint32_t hardwareMask;
    int configMode;
    CfgDescription* tree = NULL;
    CfgSection* lastSection = NULL;
    CfgItem* lastItem = NULL; // last top-level item of the current section
    bool plugin = false;
    CfgItem* current = NULL;
    CfgItem* table = NULL; // column mode while set
    CfgItem* lastColumn = NULL;
    int columnCounter = 0;
    bool configShows = true, featureShows = true, hardwareShows = true;
    int line = 0;

    void Unexpected(const char* keyword) {
        CfgReport("reading dsc, line %d - unexpected token \"%s\"\n", line, keyword);
    }

    void NewSection(const char* name, const char* title, bool isPlugin) {
        CfgSection* s = (CfgSection*)calloc(1, sizeof(CfgSection));
        if (!s) return;
        s->name = DupText(name);
        s->title = DupText(title);
        if (lastSection)
            lastSection->next = s;
        else
            tree->firstSection = s;
        s->firstSection = tree->firstSection;
        lastSection = s;
        lastItem = NULL;
        plugin = isPlugin;
        current = NULL;
        table = NULL;
    }

    void PluginStatement(const char* keyword, const char* args);
    void ItemStatement(int kind, const char* keyword, const char* args);
    void AttributeStatement(const char* keyword, const char* args);
    void Statement(const char* keyword, const char* args);
};

void Reader::PluginStatement(const char* keyword, const char* args) {
    CfgSection* s = lastSection;
    if (strcmp(keyword, "multicfg") == 0) {
        s->ownMulticfg = (int32_t)CfgPrefixNumber(args);
    } else if (strcmp(keyword, "module") == 0) {
        ReplaceText(&s->module, DupList(args));
    } else if (strcmp(keyword, "module_param") == 0) {
        DscAddModuleParam(s, args);
    } else if (strcmp(keyword, "uses") == 0) {
        current = DscAddUses(s, args);
    } else if (strcmp(keyword, "uses_table") == 0) {
        current = DscAddUsesTable(s, args);
    } else if (strcmp(keyword, "default_entry") == 0 && current && current->kind == ITEM_TABLE) {
        DscAddDefaultEntry(current, args);
    } else {
        Unexpected(keyword);
    }
}

void Reader::ItemStatement(int kind, const char* keyword, const char* args) {
    if (table && !CFG_IS_VALUE_KIND(kind)) {
        Unexpected(keyword); // column mode goes on
        return;
    }
    CfgItem* item = NewItem(kind);
    if (!item) return;
    if (kind <= ITEM_STATIC_ICON) {
        item->description = DupList(args);
    } else {
        item->name = DupText(args); // "" when there are no arguments
        const char* mask = xUtilMultiStrNth(args, 1);
        if (mask) item->bitMask = CfgPrefixNumber(mask);
    }
    current = item;
    if (table) {
        if (lastColumn)
            lastColumn->next = item;
        else
            table->firstColumn = item;
        lastColumn = item;
        if (++columnCounter > table->attr[CFG_TABLE_NUM_COLUMNS].n) table = NULL;
        return;
    }
    if (lastItem)
        lastItem->next = item;
    else
        lastSection->firstItem = item;
    lastItem = item;
    if (kind == ITEM_TABLE) {
        table = item;
        lastColumn = NULL;
        columnCounter = 1;
    }
}

void Reader::AttributeStatement(const char* keyword, const char* args) {
    CfgItem* item = current;
    if (!item || item->kind <= ITEM_SEPARATOR) {
        Unexpected(keyword);
        return;
    }
    if (strcmp(keyword, "default_entry") == 0) {
        if (item->kind == ITEM_TABLE) DscAddDefaultEntry(item, args);
        return; // other kinds ignore it silently
    }
    const char* first = *args ? args : "";
    char** list = NULL;
    int32_t* number = NULL;
    if (strcmp(keyword, "description") == 0)
        list = &item->description;
    else if (strcmp(keyword, "alias") == 0)
        list = &item->alias;
    else if (strcmp(keyword, "change_item") == 0)
        list = &item->changeItem;
    else if (strcmp(keyword, "enable_item") == 0)
        list = &item->enableItem;
    else if (strcmp(keyword, "help_id") == 0)
        number = &item->helpId;
    else if (strcmp(keyword, "arrange") == 0)
        number = &item->arrange;
    else if (strcmp(keyword, "multicfg") == 0)
        number = &item->multicfg;
    if (list || number) {
        if (!TakesCommonAttributes(item->kind)) {
            Unexpected(keyword);
        } else if (list) {
            ReplaceText(list, DupList(args));
        } else {
            *number = (int32_t)CfgPrefixNumber(first);
        }
        return;
    }
    int slot = CfgAttrSlot(item->kind, keyword);
    switch (slot ? CfgAttrType(item->kind, slot) : CFG_ATTR_NONE) {
    case CFG_ATTR_NUMBER:
        item->attr[slot].n = (int32_t)CfgPrefixNumber(first);
        break;
    case CFG_ATTR_TEXT:
        ReplaceText(&item->attr[slot].text, DupText(first));
        break;
    case CFG_ATTR_LIST:
        ReplaceText(&item->attr[slot].text, DupList(args));
        break;
    default:
        Unexpected(keyword);
        break;
    }
}

void Reader::Statement(const char* keyword, const char* args) {
    // Filters nest: a hiding config_mode masks the other two, a hiding feature_mask masks
    // hardware_mask.
    if (strcmp(keyword, "config_mode") == 0) {
        long n = strtol(args, NULL, 10);
        configShows = n == 0 || (n == 1 && configMode != 0) || (n == 2 && configMode == 0);
        return;
    }
    if (!configShows) return;
    if (strcmp(keyword, "feature_mask") == 0) {
        featureShows = MaskShows(args, featureWord);
        return;
    }
    if (!featureShows) return;
    if (strcmp(keyword, "hardware_mask") == 0) {
        hardwareShows = MaskShows(args, hardwareMask);
        return;
    }
    if (!hardwareShows) return;

    if (strcmp(keyword, "section") == 0) {
        NewSection(args, xUtilMultiStrNth(args, 1), false);
        return;
    }
    if (strcmp(keyword, "section_plugin") == 0) {
        NewSection("section_plugin", *args ? args : NULL, true);
        return;
    }
    if (!lastSection) {
        Unexpected(keyword);
        return;
    }
    if (plugin) {
        PluginStatement(keyword, args);
        return;
    }
    int kind = CfgKindOfKeyword(keyword);
    if (kind)
        ItemStatement(kind, keyword, args);
    else
        AttributeStatement(keyword, args);
}

} // namespace

CfgItem* DscAddUses(CfgSection* section, const char* args) {
    if (!section) return NULL;
    CfgItem* item = NewItem(ITEM_READONLY_TEXT);
    if (!item) return NULL;
    item->name = DupText(args);
    item->description = OneEntryList(args);
    const char* alias = xUtilMultiStrNth(args, 1);
    if (alias) item->alias = OneEntryList(alias);
    AppendToSection(section, item);
    return item;
}

CfgItem* DscAddUsesTable(CfgSection* section, const char* args) {
    if (!section || xUtilMultiStrCount(args) < 2) return NULL;
    long count = strtol(xUtilMultiStrNth(args, 1), NULL, 10);
    if (count <= 0) return NULL;
    CfgItem* table = NewItem(ITEM_TABLE);
    if (!table) return NULL;
    table->name = DupText(args);
    table->description = OneEntryList(args);
    const char* alias = xUtilMultiStrNth(args, 2);
    if (alias) table->alias = OneEntryList(alias);
    table->attr[CFG_TABLE_MENU].text = OneEntryList("1");
    table->attr[CFG_TABLE_NUM_COLUMNS].n = (int32_t)count;
    // Columns beyond the last one with a cell would be ignored everywhere; none are made.
    CfgItem** link = &table->firstColumn;
    for (long i = 1; i <= count && i <= CFG_MAX_COLUMNS; i++) {
        CfgItem* col = NewItem(ITEM_READONLY_TEXT);
        if (!col) break;
        char number[16];
        snprintf(number, sizeof number, "%ld", i);
        col->name = DupText(number);
        col->description = OneEntryList(number);
        *link = col;
        link = &col->next;
    }
    AppendToSection(section, table);
    return table;
}

int DscAddModuleParam(CfgSection* section, const char* args) {
    if (!section || xUtilMultiStrCount(args) < 2) return 0;
    const char* key = args;
    const char* value = xUtilMultiStrNth(args, 1);
    size_t keyLen = strlen(key), valueLen = strlen(value);
    // Bytes of the entries so far, without the closing NUL.
    const char* old = section->moduleParams;
    size_t used = old && *old ? xUtilMultiStrSize(old) - 1 : 0;
    char* grown = (char*)realloc(section->moduleParams, used + keyLen + valueLen + 3);
    if (!grown) return 0;
    memcpy(grown + used, key, keyLen + 1);
    memcpy(grown + used + keyLen + 1, value, valueLen + 1);
    grown[used + keyLen + valueLen + 2] = 0;
    section->moduleParams = grown;
    return 1;
}

int DscAddDefaultEntry(CfgItem* table, const char* args) {
    if (!table) return 0;
    CfgTableRow* row = CfgAppendRow(&table->attr[CFG_TABLE_DEFAULT_ROWS].rows);
    if (!row) return 0;
    int i = 0;
    for (const char* a = args; *a && i < CFG_MAX_COLUMNS; a += strlen(a) + 1, i++)
        if (strcmp(a, "*") != 0) row->cells[i] = DupText(a);
    return 1;
}

CfgDescription* CfgReadDescription(const char* deviceType, const char* firmwareVersion,
                                   const char* language, uint32_t featureWord,
                                   uint32_t hardwareMask, int configMode) {
    char key[DSC_KEY_SIZE];
    DscMakeKey(deviceType, firmwareVersion, key);
    if (language && !*language) language = NULL;
    FILE* file = DscOpenByHeader(key, language, DSC_HEADER_VERSION, featureWord);
    if (!file) return NULL;
    DscStringTables* tables = DscNewStringTables(language);
    char* keyword = (char*)malloc(DSC_STATEMENT_SIZE);
    char* args = (char*)malloc(DSC_STATEMENT_SIZE);
    Reader r;
    r.featureWord = featureWord;
    r.hardwareMask = hardwareMask;
    r.configMode = configMode;
    // Pass 1 wants the language; pass 2, only when a language was given, takes any. A read
    // without a language takes any in pass 1, as the index does.
    for (int pass = 1; pass <= 2 && tables && keyword && args && !r.tree; pass++) {
        if (pass == 2 && !language) break;
        rewind(file);
        DscResetStringTables(tables);
        r.line = 0;
        while (DscReadToken(file, keyword, args, &r.line, tables)) {
            if (!r.tree) {
                if (strcmp(keyword, "version") != 0 || !DscMatchVersion(args, key, featureWord))
                    continue;
                const char* lang = xUtilMultiStrNth(args, 1);
                if (pass == 1 && language && lang && strcmp(lang, language) != 0) continue;
                r.tree = (CfgDescription*)calloc(1, sizeof(CfgDescription));
                if (!r.tree) break;
                r.tree->versionPattern = DupText(args);
                continue;
            }
            if (DscHeaderKind(keyword) != DSC_HEADER_NONE) break;
            r.Statement(keyword, args);
        }
    }
    fclose(file);
    DscFreeStringTables(tables);
    free(keyword);
    free(args);
    CfgUpdateMulticfg(r.tree);
    return r.tree;
}
