// Several devices edited in one sheet: every item of the first device's tree is linked to the
// item at the same place in the next device's tree (its twin). Here a change to a value that
// differs among the devices is confirmed, differing tables are merged before they are edited,
// and edited tables are copied to every device.
#include "brontav/dialogs/cfgdlg.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_set>
#include <vector>

int CfgRowCellsEqual(const CfgTableRow* a, const CfgTableRow* b, int n) {
    if (n > CFG_MAX_COLUMNS) n = CFG_MAX_COLUMNS;
    for (int c = 0; c < n; c++) {
        const char* x = a->cells[c];
        const char* y = b->cells[c];
        if (!x || !y) {
            if (x != y) return 0;
            continue;
        }
        // Letter case counts: "Office" and "office" may be different passwords or names.
        if (strcmp(x, y) != 0) return 0;
    }
    return 1;
}

int CfgCopyRowCells(CfgTableRow* dest, const CfgTableRow* source) {
    char* cells[CFG_MAX_COLUMNS] = {};
    for (int c = 0; c < CFG_MAX_COLUMNS; c++) {
        if (!source->cells[c]) continue;
        if (!(cells[c] = _strdup(source->cells[c]))) {
            for (int k = 0; k < c; k++)
                free(cells[k]);
            return 0;
        }
    }
    for (int c = 0; c < CFG_MAX_COLUMNS; c++) {
        free(dest->cells[c]);
        dest->cells[c] = cells[c];
    }
    return 1;
}

void CfgFreeRow(CfgTableRow* row) {
    if (!row) return;
    row->next = NULL;
    CfgFreeRows(row);
}

static int IsTable(const CfgItem* item) {
    return item && item->kind == ITEM_TABLE;
}

void CfgTableGroup(CfgItem* table, std::vector<CfgItem*>& group) {
    // A menu table brings the overlay tables after it and the tables joined to them.
    for (CfgItem* current = table; IsTable(current);) {
        group.push_back(current);
        CfgItem* next = current->next;
        while (IsTable(next) &&
               (next->attr[CFG_TABLE_MENU].text || next->attr[CFG_TABLE_OVERLAY].n) &&
               !next->attr[CFG_TABLE_JOIN].n) {
            group.push_back(next);
            next = next->next;
        }
        current = IsTable(next) && next->attr[CFG_TABLE_JOIN].n ? next : NULL;
    }
}

static int TablesDiffer(const CfgItem* a, const CfgItem* b) {
    const CfgTableRow* x = a->attr[CFG_TABLE_ROWS].rows;
    const CfgTableRow* y = b->attr[CFG_TABLE_ROWS].rows;
    for (; x && y; x = x->next, y = y->next)
        if (!CfgRowCellsEqual(x, y, CFG_MAX_COLUMNS)) return 1;
    return x != NULL || y != NULL;
}

int TwinTablesDiffer(const CfgItem* table) {
    for (const CfgItem* t = table->twin; t && t != table; t = t->twin)
        if (TablesDiffer(table, t)) return 1;
    return 0;
}

// A row's first n cells as one text that is equal exactly when CfgRowCellsEqual is: each cell
// is marked missing, or present and followed by its end, so no two different rows give one
// text. Merges look rows up by it: long tables merged by a walk of the other table for every
// row took minutes.
static std::string RowKey(const CfgTableRow* row, int n) {
    std::string key;
    for (int c = 0; c < n; c++) {
        const char* cell = row->cells[c];
        if (!cell) {
            key += '\1';
            continue;
        }
        key += '\2';
        key += cell;
        key += '\0';
    }
    return key;
}

// Merge (1): the twins' rows whose first cell the table does not have yet are appended.
static int MergeAll(CfgItem* table) {
    std::unordered_set<std::string> firstCells; // the table's own and those appended
    CfgTableRow** tail = &table->attr[CFG_TABLE_ROWS].rows;
    for (; *tail; tail = &(*tail)->next)
        firstCells.insert(RowKey(*tail, 1));
    for (const CfgItem* t = table->twin; t && t != table; t = t->twin) {
        for (const CfgTableRow* r = t->attr[CFG_TABLE_ROWS].rows; r; r = r->next) {
            if (!firstCells.insert(RowKey(r, 1)).second) continue;
            CfgTableRow* copy = CfgCopyRow(r);
            if (!copy) return 0;
            *tail = copy;
            tail = &copy->next;
        }
    }
    return 1;
}

// Identical only (2): a row stays when every twin has the same row.
static void KeepCommon(CfgItem* table) {
    std::vector<std::unordered_set<std::string>> twinRows;
    for (const CfgItem* t = table->twin; t && t != table; t = t->twin) {
        twinRows.emplace_back();
        for (const CfgTableRow* r = t->attr[CFG_TABLE_ROWS].rows; r; r = r->next)
            twinRows.back().insert(RowKey(r, CFG_MAX_COLUMNS));
    }
    CfgTableRow** link = &table->attr[CFG_TABLE_ROWS].rows;
    while (*link) {
        CfgTableRow* row = *link;
        std::string key = RowKey(row, CFG_MAX_COLUMNS);
        bool everywhere = true;
        for (const auto& rows : twinRows)
            if (!rows.count(key)) {
                everywhere = false;
                break;
            }
        if (everywhere) {
            link = &row->next;
        } else {
            *link = row->next;
            CfgFreeRow(row);
        }
    }
}

int MergeTwinTables(HWND owner, CfgItem* table) {
    if (!table) return 0;
    std::vector<CfgItem*> group;
    CfgTableGroup(table, group);
    int differ = 0;
    for (CfgItem* t : group)
        differ |= TwinTablesDiffer(t);
    if (!differ) return 1;
    INT_PTR choice = DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_MERGE_TABLES),
                                     owner, MergeTablesDlgProc, 0);
    if (choice <= 0 || choice > 3) return 0;
    for (CfgItem* t : group) {
        if (choice == 1 && !MergeAll(t)) return 0;
        if (choice == 2) KeepCommon(t);
        if (choice == 3) {
            CfgFreeRows(t->attr[CFG_TABLE_ROWS].rows);
            t->attr[CFG_TABLE_ROWS].rows = NULL;
        }
        t->changed = 1;
    }
    return 1;
}

int CopyTableToTwins(CfgItem* table) {
    if (!table) return 0;
    std::vector<CfgItem*> group;
    CfgTableGroup(table, group);
    for (CfgItem* t : group) {
        for (CfgItem* twin = t->twin; twin && twin != t; twin = twin->twin) {
            int ok;
            CfgTableRow* rows = CfgCopyRows(t->attr[CFG_TABLE_ROWS].rows, &ok);
            if (!ok) return 0;
            CfgFreeRows(twin->attr[CFG_TABLE_ROWS].rows);
            twin->attr[CFG_TABLE_ROWS].rows = rows;
            twin->changed = t->changed;
        }
    }
    return 1;
}

int ConfirmTwinChange(HWND owner, CfgItem* item) {
    if (!item) return 0;
    const char* description = item->description && *item->description
                                  ? item->description
                                  : (item->name ? item->name : "");
    int answer = CfgItemMessage(owner, IDS_TWIN_CHANGE,
                                "The selected devices have different settings for the '%s' "
                                "parameter. A change will affect all selected devices.\r\r"
                                "Are you sure that you want to make this change?",
                                description, NULL, IDS_WARNING, MB_YESNO, IDI_EXCLAMATION);
    if (answer != IDYES) return 0;
    // The values no longer differ: the one entered now is stored into every device.
    for (CfgItem* t = item; t; t = t->twin) {
        free(t->value);
        t->value = NULL;
        if (t->twin == item) break;
    }
    return 1;
}
