// Configuration tree: item kinds and their attribute slots, deep copy, clone and free.
#include "brontav/model/cfg.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Holds the static knowledge about item kinds and the memory management of the configuration tree.
// One table gives a kind's keyword and the type of its attribute slots, a second one maps an
// attribute keyword to a slot number per kind. Copying and freeing both ask the first table which
// slots own heap text, so an item's kind has to stay unchanged for as long as its slots are
// filled. Descriptions own sections, sections own items, and table items own their columns, which
// are items too, and their rows. Cloning builds a new tree from a matching source and then derives
// its multicfg flags.
struct KindInfo {
    int kind;
    const char* keyword;
    // Slot types 1 to 12: n number, t text, m multi-string, r rows, - unused.
    const char* slots;
};

// FindKind indexes this array by position, so the first twenty rows must stay in the order of the
// kind numbers, with the table row last at index 20. A new kind put in between would shift the
// rows behind it.
const KindInfo kKinds[] = {
    {ITEM_GROUP, "group", "------------"},
    {ITEM_GROUP_LOGO, "group_logo", "------------"},
    {ITEM_GROUP_END, "group_end", "------------"},
    {ITEM_SEPARATOR, "separator", "------------"},
    {ITEM_STATIC_TEXT, "static_text", "------------"},
    {ITEM_STATIC_ICON, "static_icon", "------------"},
    {ITEM_READONLY_TEXT, "readonly_text", "mmnnt-------"},
    {ITEM_ENTRYFIELD_TEXT, "entryfield_text", "tnn-nttnn---"},
    {ITEM_ENTRYFIELD_NUMBERS, "entryfield_numbers", "tnnnntt-----"},
    {ITEM_ENTRYFIELD_HEX, "entryfield_hex", "tnnnnt------"},
    {ITEM_ENTRYFIELD_IPADDRESS, "entryfield_ipaddress", "t----tnn----"},
    {ITEM_ENTRYFIELD_NUMERIC, "entryfield_numeric", "t----tnnnn--"},
    {ITEM_ENTRYFIELD_DATE, "entryfield_date", "t-n---tn----"},
    {ITEM_ENTRYFIELD_TIME, "entryfield_time", "t-----tnnn--"},
    {ITEM_ENTRYFIELD_DATETIME, "entryfield_datetime", "t-n---tnnnn-"},
    {ITEM_NUMERIC_SLIDER, "numeric_slider", "nnnnmt------"},
    {ITEM_SELECTION_BUTTONS, "selection_buttons", "mmmn--------"},
    {ITEM_SELECTION_LIST, "selection_list", "mmn---------"},
    {ITEM_SELECTION_LIST_FROM_TABLE, "selection_list_from_table", "tnn---tnmnn-"},
    {ITEM_ONOFF_SWITCH, "onoff_switch", "mmn---------"},
    {ITEM_TABLE, "table", "rrmnnnnnmmmm"},
};

// Kind numbers start at 1, so kind 7 is row 6, "readonly_text". The table kind lies outside that
// run and gets its row by a fixed index; any other number gives NULL.
const KindInfo* FindKind(int kind) {
    if (kind >= ITEM_GROUP && kind <= ITEM_ONOFF_SWITCH) return &kKinds[kind - 1];
    if (kind == ITEM_TABLE) return &kKinds[20];
    return NULL;
}

// Keyword -> slot per kind. A keyword has one row per group of kinds that store it alike.
struct SlotRule {
    const char* keyword;
    // The numbers are ITEM_ values, for example 7 for readonly_text and 16 for numeric_slider. A
    // row that uses all eight places, such as the first "default_value" row, has no closing 0.
    int kinds[8]; // ended by 0
    int slot;
};

// The slot has to agree in type with the kind's slot string above. "unit" of kind 8 goes to slot
// 6, for instance, and the sixth letter of "entryfield_text" is t, so it is copied and freed as
// text.
const SlotRule kSlotRules[] = {
    {"item_text", {7, 18}, 1},
    {"item_text", {16}, 5},
    {"item_value", {7, 18}, 2},
    {"default_value", {8, 9, 10, 11, 12, 13, 14, 15}, 1},
    {"default_value", {16, 19}, 1},
    {"max_len", {8, 9, 10, 19}, 2},
    {"never_empty", {8, 9, 10, 13, 15, 19}, 3},
    {"hidden", {8, 9, 10}, 5},
    {"hidden", {7}, 3},
    {"hidden", {ITEM_TABLE}, 8},
    {"fill", {9, 10}, 4},
    {"add_to_charset", {8, 9, 19}, 7},
    {"convert_to_upper", {7}, 4},
    {"convert_to_upper", {8, 19}, 8},
    {"sort", {19}, 10},
    {"no_duplicates", {19}, 11},
    {"never_zero", {11}, 7},
    {"very_important", {8}, 9},
    {"very_important", {11}, 8},
    {"range_min", {12}, 7},
    {"range_min", {16}, 2},
    {"range_max", {12}, 8},
    {"range_max", {16}, 3},
    {"step", {12}, 9},
    {"step", {16}, 4},
    {"factor", {12}, 10},
    {"year_is_wildcard", {13, 15}, 8},
    {"show_seconds", {14}, 8},
    {"show_seconds", {15}, 9},
    {"lower_buddy", {14}, 9},
    {"lower_buddy", {15}, 10},
    {"upper_buddy", {14}, 10},
    {"upper_buddy", {15}, 11},
    {"format", {13, 14, 15}, 7},
    {"unit", {8, 9, 10, 11, 12, 16}, 6},
    {"unit", {7}, 5},
    {"button_text", {17}, 1},
    {"bshort_text", {17}, 2},
    {"button_value", {17}, 3},
    {"default_selection", {17}, 4},
    {"default_selection", {18, 20}, 3},
    {"items_from_table", {19}, 9},
    {"value_list", {20}, 1},
    {"value_text", {20}, 2},
    {"static_table_menu", {ITEM_TABLE}, 3},
    {"static_table_overlay", {ITEM_TABLE}, 4},
    {"static_table_join", {ITEM_TABLE}, 5},
    {"max_items", {ITEM_TABLE}, 6},
    {"num_columns", {ITEM_TABLE}, 7},
    {"auto_sort", {ITEM_TABLE}, 9},
    {"auto_index", {ITEM_TABLE}, 10},
    {"merge_entrys", {ITEM_TABLE}, 11},
    {"default_add", {ITEM_TABLE}, 12},
};

// NULL stays NULL, so a copied tree still tells a missing text from an empty one; CfgPruneSections
// depends on that for section titles.
char* DupText(const char* text) {
    return text ? _strdup(text) : NULL;
}

// A copy of a multi-string that keeps an empty list in two NULs, as every list reader expects.
char* DupList(const char* list) {
    if (!list) return NULL;
    size_t size = xUtilMultiStrSize(list);
    char* copy = (char*)malloc(size);
    if (copy) memcpy(copy, list, size);
    return copy;
}

// The caller starts with a NULL tail for an empty list and passes the same tail on each call,
// which saves walking the list. The item's own next pointer is not touched and must already be
// NULL.
void AppendItem(CfgItem** head, CfgItem** tail, CfgItem* item) {
    if (*tail)
        (*tail)->next = item;
    else
        *head = item;
    *tail = item;
}

// Declared ahead because the two functions call each other: a table item frees its columns through
// FreeItemList.
void FreeItem(CfgItem* item);

void FreeItemList(CfgItem* item) {
    while (item) {
        CfgItem* next = item->next;
        FreeItem(item);
        item = next;
    }
}

void FreeItem(CfgItem* item) {
    // Rows and columns have to go here, because CfgFreeItemStrings releases text and list slots
    // but neither rows nor columns.
    if (item->kind == ITEM_TABLE) {
        CfgFreeRows(item->attr[CFG_TABLE_ROWS].rows);
        CfgFreeRows(item->attr[CFG_TABLE_DEFAULT_ROWS].rows);
        item->attr[CFG_TABLE_ROWS].rows = item->attr[CFG_TABLE_DEFAULT_ROWS].rows = NULL;
        FreeItemList(item->firstColumn);
        item->firstColumn = NULL;
    }
    CfgFreeItemStrings(item);
    free(item);
}

} // namespace

// Slots count from 1, so the letter for slot 1 is at index 0. The letter itself is returned, which
// means that the CFG_ATTR_ constants compared with it must equal the letters of the slot strings.
int CfgAttrType(int kind, int slot) {
    const KindInfo* info = FindKind(kind);
    if (!info || slot < 1 || slot > CFG_ATTR_SLOTS) return CFG_ATTR_NONE;
    char c = info->slots[slot - 1];
    return c == '-' ? CFG_ATTR_NONE : c;
}

// Returns 0 when the kind does not store the keyword; 0 is never a valid slot. Keywords are
// compared with case.
int CfgAttrSlot(int kind, const char* keyword) {
    if (!keyword) return 0;
    for (const SlotRule& rule : kSlotRules) {
        // A keyword match without a kind match must go on to later rows. "hidden" for a table
        // passes the rows for 8, 9, 10 and for 7 before the third one gives slot 8.
        if (strcmp(rule.keyword, keyword) != 0) continue;
        // The bound of 8 is needed besides the 0 check, since a full row has no terminator.
        for (int i = 0; i < 8 && rule.kinds[i]; i++)
            if (rule.kinds[i] == kind) return rule.slot;
    }
    return 0;
}

const char* CfgKindKeyword(int kind) {
    const KindInfo* info = FindKind(kind);
    return info ? info->keyword : NULL;
}

// The reverse of CfgKindKeyword; 0 means unknown, as kinds start at 1.
int CfgKindOfKeyword(const char* keyword) {
    if (!keyword) return 0;
    for (const KindInfo& info : kKinds)
        if (strcmp(info.keyword, keyword) == 0) return info.kind;
    return 0;
}

CfgTableRow* CfgNewRow(void) {
    return (CfgTableRow*)calloc(1, sizeof(CfgTableRow));
}

// The new row belongs to the list, and the returned pointer is for filling its cells. On a failed
// allocation the list stays as it was.
CfgTableRow* CfgAppendRow(CfgTableRow** list) {
    CfgTableRow* row = CfgNewRow();
    if (!row) return NULL;
    // Moves the link pointer to the NULL link at the end, which is the head itself for an empty
    // list, so that case needs no branch. The walk makes an append cost as much as the list is
    // long.
    while (*list)
        list = &(*list)->next;
    *list = row;
    return row;
}

void CfgFreeRows(CfgTableRow* rows) {
    while (rows) {
        CfgTableRow* next = rows->next;
        // Most of a row's cells are empty, and freeing NULL is still a call into the heap.
        for (char* cell : rows->cells)
            if (cell) free(cell);
        free(rows);
        rows = next;
    }
}

// The destination must be zeroed memory: old pointers are overwritten without being freed, and its
// row and column pointers are not reset here. Returns 0 if a column cannot be allocated; the
// columns copied so far stay attached to the destination.
int CfgCopyItem(CfgItem* dest, const CfgItem* source) {
    dest->changed = source->changed;
    dest->uiFlags = source->uiFlags;
    dest->kind = source->kind;
    dest->bitMask = source->bitMask;
    dest->helpId = source->helpId;
    dest->multicfg = source->multicfg;
    dest->arrange = source->arrange;
    dest->name = DupText(source->name);
    dest->value = DupText(source->value);
    dest->alias = DupList(source->alias);
    dest->description = DupList(source->description);
    dest->changeItem = DupList(source->changeItem);
    dest->enableItem = DupList(source->enableItem);
    // Both links lead to neighbours of the source or into another tree, so the copy starts
    // unlinked; the caller appends it and CfgLinkTwinItems may set the twin.
    dest->next = dest->twin = NULL;
    for (int slot = 1; slot <= CFG_ATTR_SLOTS; slot++) {
        switch (CfgAttrType(source->kind, slot)) {
        case CFG_ATTR_NUMBER:
            dest->attr[slot].n = source->attr[slot].n;
            break;
        case CFG_ATTR_TEXT:
            dest->attr[slot].text = DupText(source->attr[slot].text);
            break;
        case CFG_ATTR_LIST:
            dest->attr[slot].text = DupList(source->attr[slot].text);
            break;
        default:
            break; // rows are not copied: a copy's table starts empty
        }
    }
    if (source->kind == ITEM_TABLE) {
        CfgItem* tail = NULL;
        for (const CfgItem* col = source->firstColumn; col; col = col->next) {
            CfgItem* copy = (CfgItem*)calloc(1, sizeof(CfgItem));
            if (!copy) return 0;
            CfgCopyItem(copy, col);
            AppendItem(&dest->firstColumn, &tail, copy);
        }
    }
    return 1;
}

// Frees what the item points to but not the item. The pointers are set to NULL, so a second call
// does no harm. The kind must still be the one the slots were filled under, because it decides
// which of them are treated as heap text.
void CfgFreeItemStrings(CfgItem* item) {
    if (!item) return;
    free(item->name);
    free(item->value);
    free(item->alias);
    free(item->description);
    free(item->changeItem);
    free(item->enableItem);
    item->name = item->value = item->alias = item->description = NULL;
    item->changeItem = item->enableItem = NULL;
    for (int slot = 1; slot <= CFG_ATTR_SLOTS; slot++) {
        int type = CfgAttrType(item->kind, slot);
        if (type == CFG_ATTR_TEXT || type == CFG_ATTR_LIST) {
            if (item->attr[slot].text) free(item->attr[slot].text);
            item->attr[slot].text = NULL;
        }
    }
}

void WizFreeConditions(WizCondition* conditions) {
    while (conditions) {
        WizCondition* next = conditions->next;
        free(conditions->operand1);
        free(conditions->operand2);
        free(conditions->operation);
        free(conditions);
        conditions = next;
    }
}

void WizFreeActions(WizAction* actions) {
    while (actions) {
        WizAction* next = actions->next;
        WizFreeConditions(actions->skipWhen);
        free(actions->command);
        free(actions->args);
        free(actions);
        actions = next;
    }
}

// Frees this one section and leaves its successors alone, so a caller that removes it from a list
// has to unlink it first.
void CfgFreeSection(CfgSection* section) {
    if (!section) return;
    free(section->name);
    free(section->title);
    free(section->module);
    free(section->moduleParams);
    FreeItemList(section->firstItem);
    WizFreeConditions(section->skipWhen);
    WizFreeActions(section->onShow);
    WizFreeActions(section->onBack);
    WizFreeActions(section->onNext);
    free(section);
}

static void FreeSections(CfgSection* section) {
    while (section) {
        CfgSection* next = section->next;
        CfgFreeSection(section);
        section = next;
    }
}

void CfgFreeDescription(CfgDescription* description) {
    if (!description) return;
    free(description->versionPattern);
    FreeSections(description->firstSection);
    free(description);
}

void WizFreeDescription(WizDescription* wizard) {
    if (!wizard) return;
    free(wizard->name);
    free(wizard->title);
    FreeSections(wizard->firstSection);
    WizFreeActions(wizard->onInit);
    WizFreeActions(wizard->onApply);
    free(wizard);
}

// Works the flags out afresh: a section counts as multicfg by its own mark or by one of its items,
// and the description by one of its sections. Run it after changing item marks and before
// CfgPruneSections, which reads the result. Table columns are not looked at.
void CfgUpdateMulticfg(CfgDescription* description) {
    if (!description) return;
    description->hasMulticfg = 0;
    for (CfgSection* s = description->firstSection; s; s = s->next) {
        s->multicfg = s->ownMulticfg != 0;
        for (CfgItem* item = s->firstItem; item && !s->multicfg; item = item->next)
            if (item->multicfg) s->multicfg = 1;
        if (s->multicfg) description->hasMulticfg = 1;
    }
}

// Returns a separate tree that the caller releases with CfgFreeDescription, or NULL if the source
// has no pattern or the pattern does not match the device key and feature word. Table rows are not
// taken over.
CfgDescription* CfgCloneDescription(const CfgDescription* source, const char* deviceType,
                                    const char* firmwareVersion, uint32_t featureWord) {
    if (!source || !source->versionPattern) return NULL;
    char key[DSC_KEY_SIZE];
    DscMakeKey(deviceType, firmwareVersion, key);
    if (!DscMatchVersion(source->versionPattern, key, featureWord)) return NULL;

    CfgDescription* clone = (CfgDescription*)calloc(1, sizeof(CfgDescription));
    if (!clone) return NULL;
    clone->versionPattern = DupText(source->versionPattern);
    clone->origin = source->origin;
    CfgSection* lastSection = NULL;
    for (const CfgSection* s = source->firstSection; s; s = s->next) {
        CfgSection* copy = (CfgSection*)calloc(1, sizeof(CfgSection));
        if (!copy) break;
        copy->name = DupText(s->name);
        copy->title = DupText(s->title);
        if (lastSection)
            lastSection->next = copy;
        else
            clone->firstSection = copy;
        lastSection = copy;
        // Must point to the head of the clone, not of the source. The head is set just above, so
        // the first section points to itself.
        copy->firstSection = clone->firstSection;
        CfgItem* tail = NULL;
        for (const CfgItem* item = s->firstItem; item; item = item->next) {
            CfgItem* itemCopy = (CfgItem*)calloc(1, sizeof(CfgItem));
            if (!itemCopy) break;
            CfgCopyItem(itemCopy, item);
            AppendItem(&copy->firstItem, &tail, itemCopy);
        }
    }
    CfgUpdateMulticfg(clone);
    return clone;
}
