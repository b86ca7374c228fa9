// Items, table columns and attributes of the description and wizard languages: the part of a
// section's statements that both readers share.
#include "brontav/model/dscitems.h"

#include <stdlib.h>
#include <string.h>

// An empty argument list begins with its closing NUL, so the first byte alone tells whether there
// is anything to copy. NULL therefore means either no arguments or no memory.
char* DscCopyList(const char* list) {
    if (!*list) return NULL;
    size_t size = xUtilMultiStrSize(list);
    char* copy = (char*)malloc(size);
    if (copy) memcpy(copy, list, size);
    return copy;
}

// Takes ownership of text, which must be heap memory or NULL. The old value is freed even when the
// new copy failed, so the field then ends up NULL.
void DscReplaceText(char** field, char* text) {
    free(*field);
    *field = text;
}

CfgItem* DscNewItem(int kind) {
    // Zeroing matters: the next and firstColumn links must start out NULL, because the append code
    // relies on them to end the lists.
    CfgItem* item = (CfgItem*)calloc(1, sizeof(CfgItem));
    if (item) item->kind = kind;
    return item;
}

// With the word 5, "4" shows because 5 & 4 is 4, "2" hides and "!4" hides. "!0" shows because the
// AND gives 0.
static bool MaskShows(const char* arg, uint32_t word) {
    if (arg[0] == '!') return (word & CfgPrefixNumber(arg + 1)) == 0;
    uint32_t mask = CfgPrefixNumber(arg);
    return mask == 0 || (word & mask) != 0;
}

bool DscMaskFilters::Consumes(const char* keyword, const char* args, uint32_t featureWord,
                              uint32_t hardwareMask) {
    if (strcmp(keyword, "feature_mask") == 0) {
        featureShows = MaskShows(args, featureWord);
        return true;
    }
    // While feature_mask hides, a hardware_mask is swallowed without being evaluated, so
    // hardwareShows keeps its earlier value for when features show again.
    if (!featureShows) return true;
    if (strcmp(keyword, "hardware_mask") == 0) {
        hardwareShows = MaskShows(args, hardwareMask);
        return true;
    }
    return !hardwareShows;
}

int DscReadBlock(FILE* file, const char* language, int* line, DscAcceptFn accept,
                 DscStatementFn statement, void* user) {
    DscStringTables* tables = DscNewStringTables(language);
    // Both buffers are reused for each statement, so the callbacks must copy whatever they want to
    // keep.
    char* keyword = (char*)malloc(DSC_STATEMENT_SIZE);
    char* args = (char*)malloc(DSC_STATEMENT_SIZE);
    bool accepted = false;
    for (int pass = 1; pass <= 2 && tables && keyword && args && !accepted; pass++) {
        if (pass == 2 && !language) break;
        rewind(file);
        // Strings gathered in pass 1 must not carry over into pass 2, which reads the same file
        // again from its start.
        DscResetStringTables(tables);
        *line = 0;
        while (DscReadToken(file, keyword, args, line, tables)) {
            if (!accepted) {
                int verdict = accept(keyword, args, pass, user);
                // Giving up ends only this pass; with a language given, pass 2 still runs.
                if (verdict < 0) break;
                accepted = verdict > 0;
                continue;
            }
            // The accepted header itself went to accept, so a header met here begins the next
            // block and ends this one.
            if (DscHeaderKind(keyword) != DSC_HEADER_NONE) break;
            statement(keyword, args, user);
        }
    }
    fclose(file);
    DscFreeStringTables(tables);
    free(keyword);
    free(args);
    return accepted ? 1 : 0;
}

// Relies on the numeric order of the ITEM_ constants: a kind added inside this range takes the
// common attributes too.
static bool TakesCommonAttributes(int kind) {
    return (kind >= ITEM_STATIC_TEXT && kind <= ITEM_ONOFF_SWITCH) || kind == ITEM_TABLE;
}

DscItemReader DscNewItemReader(const char* language, bool wizard, CfgSection** firstLink) {
    DscItemReader r = {};
    r.language = language;
    r.wizard = wizard;
    r.firstLink = firstLink;
    return r;
}

void DscItemReader::Unexpected(const char* keyword) {
    CfgReport("reading %s, line %d - unexpected token \"%s\"\n", language, line, keyword);
}

CfgSection* DscItemReader::AppendSection(const char* name, const char* title) {
    CfgSection* s = (CfgSection*)calloc(1, sizeof(CfgSection));
    if (!s) return NULL;
    s->name = name ? _strdup(name) : NULL;
    s->title = title ? _strdup(title) : NULL;
    if (lastSection)
        lastSection->next = s;
    else
        *firstLink = s;
    // Must follow the linking above, so that the very first section points to itself as the head.
    s->firstSection = *firstLink;
    lastSection = s;
    // Without these resets, items and attributes of the new section would be attached to items of
    // the previous one.
    lastItem = NULL;
    current = NULL;
    table = NULL;
    return s;
}

void DscItemReader::Statement(const char* keyword, const char* args) {
    int kind = CfgKindOfKeyword(keyword);
    // group_logo is no statement of the wizard language: it falls through to the attributes,
    // which report it.
    if (kind && !(wizard && kind == ITEM_GROUP_LOGO))
        ItemStatement(kind, keyword, args);
    else
        AttributeStatement(keyword, args);
}

// Needs an open section: lastSection is dereferenced unchecked for the first item, so callers must
// test it beforehand.
void DscItemReader::ItemStatement(int kind, const char* keyword, const char* args) {
    if (table && !CFG_IS_VALUE_KIND(kind)) {
        Unexpected(keyword); // column mode goes on
        return;
    }
    CfgItem* item = DscNewItem(kind);
    if (!item) return;
    if (kind <= ITEM_STATIC_ICON) {
        item->description = DscCopyList(args);
    } else {
        item->name = _strdup(args); // "" when there are no arguments
        const char* mask = xUtilMultiStrNth(args, 1);
        if (mask) item->bitMask = CfgPrefixNumber(mask);
    }
    // Set for columns as well as for top-level items, so attributes after a column go to that
    // column. Attributes meant for the table must come before its first column.
    current = item;
    if (table) {
        if (lastColumn)
            lastColumn->next = item;
        else
            table->firstColumn = item;
        lastColumn = item;
        // The counter starts at 1 for the table. With 3 columns it reaches 2, 3 and 4, and 4 > 3
        // ends column mode after the third. A column count left at 0 ends it after the first.
        if (++columnCounter > table->attr[CFG_TABLE_NUM_COLUMNS].n) table = NULL;
        // Columns hang on the table and leave lastItem alone, so the next top-level item is linked
        // behind the table.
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

void DscItemReader::AttributeStatement(const char* keyword, const char* args) {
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
    else if (strcmp(keyword, "arrange") == 0)
        number = &item->arrange;
    else if (wizard)
        ; // wizards have no help ids and are never edited for several devices
    else if (strcmp(keyword, "help_id") == 0)
        number = &item->helpId;
    else if (strcmp(keyword, "multicfg") == 0)
        number = &item->multicfg;
    // A common keyword is settled here, even when the kind refuses it, and never reaches the
    // lookup of the kind's own attributes.
    if (list || number) {
        if (!TakesCommonAttributes(item->kind)) {
            Unexpected(keyword);
        } else if (list) {
            DscReplaceText(list, DscCopyList(args));
        } else {
            *number = (int32_t)CfgPrefixNumber(first);
        }
        return;
    }
    // Slot 0 means the kind has no such attribute and leads to the report below. In a wizard,
    // help_id and multicfg arrive here as well.
    int slot = CfgAttrSlot(item->kind, keyword);
    switch (slot ? CfgAttrType(item->kind, slot) : CFG_ATTR_NONE) {
    case CFG_ATTR_NUMBER:
        item->attr[slot].n = (int32_t)CfgPrefixNumber(first);
        break;
    case CFG_ATTR_TEXT:
        // Keeps the first argument only, and "" when there is none, whereas the list case keeps
        // all arguments and stores NULL for none.
        DscReplaceText(&item->attr[slot].text, _strdup(first));
        break;
    case CFG_ATTR_LIST:
        DscReplaceText(&item->attr[slot].text, DscCopyList(args));
        break;
    default:
        Unexpected(keyword);
        break;
    }
}
