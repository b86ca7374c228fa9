// Lookup of a table's rows by position and by first cell for the functions that plug-ins call.
// A plug-in that saves a filter looks up every object name it may write, and the row list is
// singly linked: walking it for each lookup and each row access made a save quadratic. The
// index mirrors the list in a vector (positions) and a hash of the first cells; the exported
// functions keep it up to date as they add, change and delete rows, the list itself stays the
// one the rest of the program reads, in the same order.
//
// Each page's context holds the indexes of the tables it used, built on first use and freed
// with the context when the page is released (the tree is freed only after its sheet). A
// change through one context marks the same table's index in every other live context for a
// rebuild. Each use also checks the cheap signs of a change made around the exported
// functions (another first row, rows behind the last one, a hit whose cell no longer matches)
// and rebuilds then.
#include "brontav/dialogs/cfgdlg.h"

#include <ctype.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct TabIndex {
    // Rows in list order from order[start]; removing the first row only moves start, so a
    // save that empties a table row by row stays linear.
    std::vector<CfgTableRow*> order;
    size_t start = 0;
    // Folded first cell -> positions in order (absolute, ascending). Empty cells are left out:
    // a lookup never matches them.
    std::unordered_map<std::string, std::vector<size_t>> byFirstCell;
    bool stale = true;
};

} // namespace

struct CfgTabIndexSet {
    std::unordered_map<CfgItem*, TabIndex> tables;
};

// Every context's set, so that a change through one context reaches the others.
static std::vector<CfgTabIndexSet*> g_liveSets;

static TabIndex& IndexOf(PluginContext* ctx, CfgItem* table) {
    if (!ctx->tabIndexes) {
        ctx->tabIndexes = new CfgTabIndexSet;
        g_liveSets.push_back(ctx->tabIndexes);
    }
    return ctx->tabIndexes->tables[table];
}

// The index of a table that is about to change through ctx; the other contexts' indexes of
// the table no longer mirror it.
static TabIndex& ChangingIndexOf(PluginContext* ctx, CfgItem* table) {
    TabIndex& index = IndexOf(ctx, table);
    for (CfgTabIndexSet* set : g_liveSets) {
        if (set == ctx->tabIndexes) continue;
        auto other = set->tables.find(table);
        if (other != set->tables.end()) other->second.stale = true;
    }
    return index;
}

// The same folding as the case-blind comparison of the lookup.
static std::string FoldCell(const char* cell) {
    std::string key(cell);
    for (char& c : key)
        c = (char)tolower((unsigned char)c);
    return key;
}

static CfgTableRow*& FirstRow(CfgItem* table) {
    return table->attr[CFG_TABLE_ROWS].rows;
}

static void AddKey(TabIndex& index, const char* cell, size_t at) {
    if (!cell || !*cell) return;
    std::vector<size_t>& at_ = index.byFirstCell[FoldCell(cell)];
    std::vector<size_t>::iterator p = at_.end();
    while (p != at_.begin() && *(p - 1) > at)
        --p;
    at_.insert(p, at);
}

static void RemoveKey(TabIndex& index, const char* cell, size_t at) {
    if (!cell || !*cell) return;
    auto found = index.byFirstCell.find(FoldCell(cell));
    if (found == index.byFirstCell.end()) return;
    std::vector<size_t>& positions = found->second;
    for (size_t i = 0; i < positions.size(); i++) {
        if (positions[i] == at) {
            positions.erase(positions.begin() + (std::ptrdiff_t)i);
            break;
        }
    }
    if (positions.empty()) index.byFirstCell.erase(found);
}

static void Rebuild(CfgItem* table, TabIndex& index) {
    index.order.clear();
    index.byFirstCell.clear();
    index.start = 0;
    for (CfgTableRow* row = FirstRow(table); row; row = row->next) {
        AddKey(index, row->cells[0], index.order.size());
        index.order.push_back(row);
    }
    index.stale = false;
}

// The table's index, rebuilt when it no longer mirrors the list.
static TabIndex& Current(PluginContext* ctx, CfgItem* table) {
    TabIndex& index = IndexOf(ctx, table);
    if (!index.stale) {
        CfgTableRow* head = FirstRow(table);
        bool empty = index.order.size() == index.start;
        if (empty ? head != NULL : (index.order[index.start] != head || index.order.back()->next))
            index.stale = true;
    }
    if (index.stale) Rebuild(table, index);
    return index;
}

CfgTableRow** CfgTabRowLink(PluginContext* ctx, CfgItem* table, int row) {
    if (row < 0) return NULL;
    if (row == 0) return FirstRow(table) ? &FirstRow(table) : NULL;
    TabIndex& index = Current(ctx, table);
    if ((size_t)row >= index.order.size() - index.start) return NULL;
    return &index.order[index.start + (size_t)row - 1]->next;
}

int CfgTabFindFirstCell(PluginContext* ctx, CfgItem* table, const char* text) {
    if (!text || !*text) return -1;
    for (int attempt = 0; attempt < 2; attempt++) {
        TabIndex& index = Current(ctx, table);
        auto found = index.byFirstCell.find(FoldCell(text));
        if (found == index.byFirstCell.end()) return -1;
        size_t at = found->second.front();
        const char* cell = index.order[at]->cells[0];
        if (cell && _stricmp(cell, text) == 0) return (int)(at - index.start);
        index.stale = true; // a cell changed behind the index
    }
    return -1;
}

void CfgTabRowAdded(PluginContext* ctx, CfgItem* table, int row) {
    TabIndex& index = ChangingIndexOf(ctx, table);
    if (index.stale) return;
    size_t count = index.order.size() - index.start;
    CfgTableRow* added = count ? index.order.back()->next : FirstRow(table);
    if ((size_t)row != count || !added || added->next) {
        // Inserted before the end: positions behind it move, rebuilt on the next use.
        index.stale = true;
        return;
    }
    index.order.push_back(added);
    AddKey(index, added->cells[0], index.order.size() - 1);
}

int CfgTabRowCount(PluginContext* ctx, CfgItem* table) {
    TabIndex& index = Current(ctx, table);
    return (int)(index.order.size() - index.start);
}

void CfgTabFirstCellChanging(PluginContext* ctx, CfgItem* table, int row, const char* oldCell,
                             const char* newCell) {
    TabIndex& index = ChangingIndexOf(ctx, table);
    if (index.stale) return;
    size_t at = index.start + (size_t)row;
    if (row < 0 || at >= index.order.size()) {
        index.stale = true;
        return;
    }
    RemoveKey(index, oldCell, at);
    AddKey(index, newCell, at);
}

void CfgTabRowDeleting(PluginContext* ctx, CfgItem* table, int row, const CfgTableRow* gone) {
    TabIndex& index = ChangingIndexOf(ctx, table);
    if (index.stale) return;
    size_t count = index.order.size() - index.start;
    size_t at = index.start + (size_t)row;
    if (row < 0 || (size_t)row >= count || index.order[at] != gone) {
        index.stale = true;
        return;
    }
    if (row == 0) {
        RemoveKey(index, gone->cells[0], at);
        index.start++;
    } else if ((size_t)row == count - 1) {
        RemoveKey(index, gone->cells[0], at);
        index.order.pop_back();
    } else {
        index.stale = true;
    }
    if (index.start == index.order.size()) {
        index.order.clear();
        index.start = 0;
    }
}

void CfgTabIndexRelease(PluginContext* ctx) {
    if (!ctx || !ctx->tabIndexes) return;
    for (size_t i = 0; i < g_liveSets.size(); i++) {
        if (g_liveSets[i] == ctx->tabIndexes) {
            g_liveSets.erase(g_liveSets.begin() + (std::ptrdiff_t)i);
            break;
        }
    }
    delete ctx->tabIndexes;
    ctx->tabIndexes = NULL;
}
