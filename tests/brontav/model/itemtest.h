// Hand-built configuration items for the value and merging tests: an item of a kind with its
// attribute slots, table columns and rows, freed with the item.
#pragma once

#include "brontav/model/cfg.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>

// A multi-string from its entries.
inline char* TestList(std::initializer_list<const char*> entries) {
    std::string list;
    for (const char* e : entries) {
        list += e;
        list += '\0';
    }
    list += '\0';
    if (list.size() == 1) list += '\0';
    char* copy = (char*)malloc(list.size());
    memcpy(copy, list.data(), list.size());
    return copy;
}

struct TestItem {
    CfgItem* item;
    explicit TestItem(int kind, const char* name = "Item") {
        item = (CfgItem*)calloc(1, sizeof(CfgItem));
        item->kind = kind;
        item->name = _strdup(name);
    }
    ~TestItem() { Free(item); }
    TestItem(const TestItem&) = delete;
    TestItem& operator=(const TestItem&) = delete;

    static void Free(CfgItem* item) {
        if (item->kind == ITEM_TABLE) {
            CfgFreeRows(item->attr[CFG_TABLE_ROWS].rows);
            CfgFreeRows(item->attr[CFG_TABLE_DEFAULT_ROWS].rows);
            item->attr[CFG_TABLE_ROWS].rows = item->attr[CFG_TABLE_DEFAULT_ROWS].rows = NULL;
            for (CfgItem* c = item->firstColumn; c;) {
                CfgItem* next = c->next;
                Free(c);
                c = next;
            }
        }
        CfgFreeItemStrings(item);
        free(item);
    }
    TestItem& Text(int slot, const char* text) {
        free(item->attr[slot].text);
        item->attr[slot].text = text ? _strdup(text) : NULL;
        return *this;
    }
    TestItem& List(int slot, std::initializer_list<const char*> entries) {
        free(item->attr[slot].text);
        item->attr[slot].text = TestList(entries);
        return *this;
    }
    TestItem& Number(int slot, int32_t n) {
        item->attr[slot].n = n;
        return *this;
    }
    TestItem& Value(const char* value) {
        free(item->value);
        item->value = value ? _strdup(value) : NULL;
        return *this;
    }
    // Tables: a column of a kind (appended), which the caller may then set up.
    CfgItem* AddColumn(int kind, const char* name) {
        CfgItem* column = (CfgItem*)calloc(1, sizeof(CfgItem));
        column->kind = kind;
        column->name = _strdup(name);
        CfgItem** link = &item->firstColumn;
        while (*link)
            link = &(*link)->next;
        *link = column;
        item->attr[CFG_TABLE_NUM_COLUMNS].n++;
        return column;
    }
    // A row with the given cells (NULL = empty), appended.
    CfgTableRow* AddRow(std::initializer_list<const char*> cells) {
        CfgTableRow* row = CfgAppendRow(&item->attr[CFG_TABLE_ROWS].rows);
        int i = 0;
        for (const char* c : cells)
            row->cells[i++] = c ? _strdup(c) : NULL;
        return row;
    }
};

// The rows of a table as "cell1=cell2;..." with "-" for an empty cell, n cells each.
inline std::string TestRows(const CfgItem* table, int n) {
    std::string out;
    for (const CfgTableRow* r = table->attr[CFG_TABLE_ROWS].rows; r; r = r->next) {
        for (int i = 0; i < n; i++) {
            if (i) out += '=';
            out += r->cells[i] ? r->cells[i] : "-";
        }
        out += ';';
    }
    return out;
}
