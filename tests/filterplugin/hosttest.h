// A configuration tree with "RuleTable" and "ObjectTable" in a plug-in section, as the
// configuration program hands it to brontav.dll through its loader and exported functions
// (linked into the test program), and the filter page in a modeless property sheet.
#pragma once

#include "../brontav/dialogs/dlgtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Rows on the outside, cells on the inside, so that one comparison checks the number, the order
// and the contents of all rows.
typedef std::vector<std::vector<std::string>> Rows;

// GetModuleHandleA adds no reference, so asking does not itself keep the library loaded. The
// result is NULL when the library is not in the process.
inline HMODULE LoadedPlugin() {
    return GetModuleHandleA((ProgramFolder() + "brontav.dll").c_str());
}

// Replaces the whole table. The head is cleared after the old rows are freed, or the append would
// follow a dangling pointer. Cells are heap copies, and an empty string is stored as NULL.
inline void SetRows(CfgItem* table, const Rows& rows) {
    CfgFreeRows(table->attr[CFG_TABLE_ROWS].rows);
    table->attr[CFG_TABLE_ROWS].rows = NULL;
    for (const auto& cells : rows) {
        CfgTableRow* row = CfgAppendRow(&table->attr[CFG_TABLE_ROWS].rows);
        for (size_t c = 0; c < cells.size(); c++)
            row->cells[c] = cells[c].empty() ? NULL : _strdup(cells[c].c_str());
    }
}

// A NULL cell reads as "", the reverse of what SetRows does, so rows written there compare equal
// here. The columns asked for must not exceed what the rows hold.
inline Rows GetRows(CfgItem* table, int columns) {
    Rows rows;
    for (CfgTableRow* row = table->attr[CFG_TABLE_ROWS].rows; row; row = row->next) {
        std::vector<std::string> cells;
        for (int c = 0; c < columns; c++)
            cells.push_back(row->cells[c] ? row->cells[c] : "");
        rows.push_back(cells);
    }
    return rows;
}

// The text is cut at 127 characters plus the terminator.
inline std::string ListItemText(HWND list, int index, int column) {
    char text[128] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)index, (LPARAM)&item);
    return text;
}

inline std::vector<std::string> ListNames(HWND list) {
    std::vector<std::string> names;
    for (int i = 0; i < (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); i++)
        names.push_back(ListItemText(list, i, 0));
    return names;
}

// The device's description owns the section and both tables, so freeing the description ends them
// all. A derived fixture must destroy its sheet before calling this TearDown, which expects the
// plug-in library to be unloaded by then.
class FilterHostTest : public ::testing::Test {
  protected:
    DeviceEntry device = {};
    CfgSection* section = NULL;
    CfgItem* rules = NULL;
    CfgItem* objects = NULL;
    LCID savedLocale = 0;

    void SetUp() override {
        savedLocale = GetThreadLocale();
        SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT));
        section = NewTestSection("section_filter");
        section->module = TestList({"brontav.dll", "PluginIpFilterCfg"});
        rules = AddTestItem(section, ITEM_TABLE, "Rules", "RuleTable");
        rules->attr[CFG_TABLE_NUM_COLUMNS].n = 6;
        objects = AddTestItem(section, ITEM_TABLE, "Objects", "ObjectTable");
        objects->attr[CFG_TABLE_NUM_COLUMNS].n = 2;
        device.cfgDescription = (CfgDescription*)calloc(1, sizeof(CfgDescription));
        device.cfgDescription->firstSection = section;
    }
    void TearDown() override {
        CfgFreeDescription(device.cfgDescription);
        SetThreadLocale(savedLocale);
        EXPECT_EQ(LoadedPlugin(), nullptr) << "the page was not released";
    }

    // Must run before the page is loaded, since the loader is handed the section with its module
    // list.
    void UseEntry(const char* entry) {
        free(section->module);
        section->module = TestList({"brontav.dll", entry});
    }

    // The filter page alone in a modeless sheet; NULL when it could not be made.
    HWND OpenSheet(BYTE* record) {
        // The record is the caller's raw memory, which must be aligned for pointers and hold at
        // least a V1 record. Only the size is set here, and the loader is left to fill in the
        // rest.
        PROPSHEETPAGEA* page = (PROPSHEETPAGEA*)record;
        page->dwSize = PROPSHEETPAGEA_V1_SIZE;
        if (!LoadConfigPluginPage(section, page, &device, 0)) return NULL;
        PROPSHEETHEADERA header = {};
        header.dwSize = PROPSHEETHEADERA_V1_SIZE;
        // PSH_PROPSHEETPAGE makes ppsp an array of page records rather than of page handles, and
        // PSH_MODELESS makes the call return the sheet's window at once instead of running a loop.
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
        header.pszCaption = "Configuration";
        header.nPages = 1;
        header.ppsp = page;
        return (HWND)PropertySheetA(&header);
    }
    static HWND List(HWND sheet) {
        HWND page = (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        return GetDlgItem(page, 10300);
    }
};
