// Description reader: finds the version block of one device in the indexed description files
// and builds a configuration tree from its sections, items, columns and attributes.
#include "brontav/model/dscitems.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Copies up to the first NUL, so given an argument list it keeps just the first entry.
char* DupText(const char* text) {
    return text ? _strdup(text) : NULL;
}

// A one-entry multi-string.
char* OneEntryList(const char* text) {
    size_t len = strlen(text);
    char* list = (char*)malloc(len + 2);
    if (!list) return NULL;
    memcpy(list, text, len + 1);
    // The second NUL closes the list: "ab" takes 4 bytes, a, b, NUL, NUL.
    list[len + 1] = 0;
    return list;
}

// Walks the whole list because the callers know only the section, not its last item.
void AppendToSection(CfgSection* section, CfgItem* item) {
    CfgItem** link = &section->firstItem;
    while (*link)
        link = &(*link)->next;
    *link = item;
}

// The state of one read, passed as the user pointer through DscReadBlock. Accept creates the tree,
// then OnStatement fills it; the key, language, masks and mode must be set before the read starts.
struct Reader {
    char key[DSC_KEY_SIZE];
    const char* language;
    uint32_t featureWord;
    uint32_t hardwareMask;
    int configMode;
    CfgDescription* tree = NULL;
    DscItemReader items = DscNewItemReader("dsc", false, NULL);
    bool plugin = false;
    bool configShows = true;
    DscMaskFilters masks;

    void NewSection(const char* name, const char* title, bool isPlugin) {
        // If no section could be made, the previous one stays open, so its plugin flag must stay
        // as well.
        if (items.AppendSection(name, title)) plugin = isPlugin;
    }

    void PluginStatement(const char* keyword, const char* args);
    void Statement(const char* keyword, const char* args);

    // Pass 1 wants the language; pass 2 takes any. A read without a language takes any in
    // pass 1, as the index does.
    static int Accept(const char* keyword, const char* args, int pass, void* user) {
        Reader* r = (Reader*)user;
        if (strcmp(keyword, "version") != 0 || !DscMatchVersion(args, r->key, r->featureWord))
            return 0;
        const char* lang = xUtilMultiStrNth(args, 1);
        // A block that names no language is taken in pass 1 too. For "de", pass 1 skips an "en"
        // block, and pass 2 takes the first matching block whatever its language.
        if (pass == 1 && r->language && lang && strcmp(lang, r->language) != 0) return 0;
        r->tree = (CfgDescription*)calloc(1, sizeof(CfgDescription));
        if (!r->tree) return -1;
        r->tree->versionPattern = DupText(args);
        // The item reader was built with a NULL link; it must point into the new tree before the
        // first section is appended.
        r->items.firstLink = &r->tree->firstSection;
        return 1;
    }
    static void OnStatement(const char* keyword, const char* args, void* user) {
        ((Reader*)user)->Statement(keyword, args);
    }
};

void Reader::PluginStatement(const char* keyword, const char* args) {
    CfgSection* s = items.lastSection;
    CfgItem*& current = items.current;
    if (strcmp(keyword, "multicfg") == 0) {
        // In a plugin section multicfg belongs to the section itself, not to the current item.
        s->ownMulticfg = (int32_t)CfgPrefixNumber(args);
    } else if (strcmp(keyword, "module") == 0) {
        DscReplaceText(&s->module, DscCopyList(args));
    } else if (strcmp(keyword, "module_param") == 0) {
        DscAddModuleParam(s, args);
    } else if (strcmp(keyword, "uses") == 0) {
        // Replaces the current item even when NULL comes back, so a default_entry after uses is
        // reported instead of landing in an earlier table.
        current = DscAddUses(s, args);
    } else if (strcmp(keyword, "uses_table") == 0) {
        current = DscAddUsesTable(s, args);
    } else if (strcmp(keyword, "default_entry") == 0 && current && current->kind == ITEM_TABLE) {
        DscAddDefaultEntry(current, args);
    } else {
        items.Unexpected(keyword);
    }
}

void Reader::Statement(const char* keyword, const char* args) {
    // Filters nest: a hiding config_mode masks the other two.
    if (strcmp(keyword, "config_mode") == 0) {
        long n = strtol(args, NULL, 10);
        // 0 shows in either mode, 1 needs a nonzero configMode and 2 a zero one; other numbers
        // hide. Text without a number parses as 0 and shows.
        configShows = n == 0 || (n == 1 && configMode != 0) || (n == 2 && configMode == 0);
        return;
    }
    // Tested after config_mode, so that a later config_mode can end the hiding. A section
    // statement hidden here opens no section, and items shown later join the section before it.
    if (!configShows || masks.Consumes(keyword, args, featureWord, hardwareMask)) return;

    if (strcmp(keyword, "section") == 0) {
        NewSection(args, xUtilMultiStrNth(args, 1), false);
        return;
    }
    if (strcmp(keyword, "section_plugin") == 0) {
        NewSection("section_plugin", *args ? args : NULL, true);
        return;
    }
    // Both branches below dereference lastSection, so statements before the first section must
    // stop here.
    if (!items.lastSection) {
        items.Unexpected(keyword);
        return;
    }
    if (plugin)
        PluginStatement(keyword, args);
    else
        items.Statement(keyword, args);
}

} // namespace

// The first argument serves as both name and description, the optional second as alias: "a", "b"
// gives name a, description list a and alias list b.
CfgItem* DscAddUses(CfgSection* section, const char* args) {
    if (!section) return NULL;
    CfgItem* item = DscNewItem(ITEM_READONLY_TEXT);
    if (!item) return NULL;
    item->name = DupText(args);
    item->description = OneEntryList(args);
    const char* alias = xUtilMultiStrNth(args, 1);
    if (alias) item->alias = OneEntryList(alias);
    AppendToSection(section, item);
    return item;
}

CfgItem* DscAddUsesTable(CfgSection* section, const char* args) {
    // The count check guarantees that the second argument exists before strtol reads it.
    if (!section || xUtilMultiStrCount(args) < 2) return NULL;
    long count = strtol(xUtilMultiStrNth(args, 1), NULL, 10);
    if (count <= 0) return NULL;
    CfgItem* table = DscNewItem(ITEM_TABLE);
    if (!table) return NULL;
    table->name = DupText(args);
    table->description = OneEntryList(args);
    const char* alias = xUtilMultiStrNth(args, 2);
    if (alias) table->alias = OneEntryList(alias);
    table->attr[CFG_TABLE_MENU].text = OneEntryList("1");
    table->attr[CFG_TABLE_NUM_COLUMNS].n = (int32_t)count;
    // Columns beyond the last one with a cell would be ignored everywhere; none are made.
    CfgItem** link = &table->firstColumn;
    // Columns are named "1", "2" and so on. The table keeps the full count in its attribute even
    // when fewer columns are made here.
    for (long i = 1; i <= count && i <= CFG_MAX_COLUMNS; i++) {
        CfgItem* col = DscNewItem(ITEM_READONLY_TEXT);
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

// Parameters accumulate in one flat multi-string of alternating keys and values; a repeated key is
// added again, not replaced.
int DscAddModuleParam(CfgSection* section, const char* args) {
    if (!section || xUtilMultiStrCount(args) < 2) return 0;
    const char* key = args;
    const char* value = xUtilMultiStrNth(args, 1);
    size_t keyLen = strlen(key), valueLen = strlen(value);
    // Bytes of the entries so far, without the closing NUL.
    const char* old = section->moduleParams;
    size_t used = old && *old ? xUtilMultiStrSize(old) - 1 : 0;
    // The 3 covers the NULs after key and value and the closing one. Adding "bc", "23" to "a", "1"
    // gives used 4 and 4 + 2 + 2 + 3 = 11 bytes; the new key overwrites the old closing NUL.
    char* grown = (char*)realloc(section->moduleParams, used + keyLen + valueLen + 3);
    // On failure realloc leaves the old block valid, and the section still owns it.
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
    // A "*" still uses up its column: "5", "*", "x" fills cells 0 and 2 and leaves cell 1
    // untouched. Entries past CFG_MAX_COLUMNS are dropped.
    for (const char* a = args; *a && i < CFG_MAX_COLUMNS; a += strlen(a) + 1, i++)
        if (strcmp(a, "*") != 0) row->cells[i] = DupText(a);
    return 1;
}

CfgDescription* CfgReadDescription(const char* deviceType, const char* firmwareVersion,
                                   const char* language, uint32_t featureWord,
                                   uint32_t hardwareMask, int configMode) {
    Reader r;
    DscMakeKey(deviceType, firmwareVersion, r.key);
    // An empty language counts as none, so Accept takes any block in pass 1 and DscReadBlock skips
    // pass 2.
    if (language && !*language) language = NULL;
    FILE* file = DscOpenByHeader(r.key, language, DSC_HEADER_VERSION, featureWord);
    if (!file) return NULL;
    r.language = language;
    r.featureWord = featureWord;
    r.hardwareMask = hardwareMask;
    r.configMode = configMode;
    // Closes the file in every case. The result can be ignored because r.tree stays NULL unless a
    // block was accepted.
    DscReadBlock(file, language, &r.items.line, Reader::Accept, Reader::OnStatement, &r);
    CfgUpdateMulticfg(r.tree);
    return r.tree;
}
