// Static table menus: a table with a fixed set of rows gets a drop-down button whose menu lists
// the rows (and those of joined tables) with a text and an icon. A chosen row opens the entry
// dialog, or, when overlay tables follow, a small sheet with the same row of each table.
#include "brontav/dialogs/dlgint.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// StaticTableMenu fills one of these per menu line and hands its address to the menu as item data.
// The measure and draw handlers get it back from there, and a choice is mapped through it to a
// table and row number. The records and the shared image list must stay alive until the menu is
// destroyed.
typedef CfgMenuRecord MenuRecord;
const DWORD kMenuRecordMark = CFG_MENU_RECORD_MARK; // tells our records from anything else

// Entries count from 0. A missing entry and one that is not a number both give 0, which callers
// read as "not set".
int Number(const char* list, int n) {
    const char* e = DlgEntry(list, n);
    return e ? atoi(e) : 0;
}

// A single space counts as blank, but two spaces do not.
int Blank(const char* text) {
    return !text || !*text || strcmp(text, " ") == 0;
}

int IsTable(const CfgItem* item) {
    return item && item->kind == ITEM_TABLE;
}

int HasMenu(const CfgItem* item) {
    return IsTable(item) && item->attr[CFG_TABLE_MENU].text;
}

int HasOverlay(const CfgItem* item) {
    return IsTable(item) && item->attr[CFG_TABLE_OVERLAY].n;
}

int HasJoin(const CfgItem* item) {
    return IsTable(item) && item->attr[CFG_TABLE_JOIN].n;
}

// Columns count from 1, unlike the cells array: column 3 is two steps along the list and its text
// is in cells[2]. Zero, a negative number or one past the end gives NULL.
CfgItem* Column(CfgItem* table, int number) {
    CfgItem* c = table->firstColumn;
    for (int i = 1; c && i < number; i++)
        c = c->next;
    return number >= 1 ? c : NULL;
}

// Rows count from 1 in list order, so a number is valid only while no row is added or removed
// before it.
CfgTableRow* Row(CfgItem* table, int number) {
    CfgTableRow* r = table->attr[CFG_TABLE_ROWS].rows;
    for (int i = 1; r && i < number; i++)
        r = r->next;
    return number >= 1 ? r : NULL;
}

// The formatted cell of a column given by its number, "" when there is none.
std::string CellText(CfgItem* table, const CfgTableRow* row, int number, const char* on,
                     const char* off) {
    CfgItem* column = Column(table, number);
    // A found column implies number >= 1. The upper bound is checked separately because a table
    // may list more columns than a row has cells.
    if (!column || number > CFG_MAX_COLUMNS) return "";
    const char* text = CfgTableCellText(table, column, row->cells[number - 1], on, off);
    return text ? text : "";
}

void Redraw(HWND button) {
    // Invalidating alone would leave the painting to a later message. UpdateWindow paints at once,
    // so the button shows its new state before the menu opens.
    InvalidateRect(button, NULL, TRUE);
    UpdateWindow(button);
}

// The overlay sheet: the chosen row of the table and of the overlay tables after it.
int OverlaySheet(HWND page, CfgItem* table, int rowNumber, CfgSection* firstSection,
                 const char* title) {
    std::vector<CfgItem*> tables;
    tables.push_back(table);
    // The limit includes the chosen table itself. The run ends at the first item that is not an
    // overlay table.
    for (CfgItem* t = table->next; HasOverlay(t) && tables.size() < CFG_MAX_PAGES; t = t->next)
        tables.push_back(t);
    // Sized in full beforehand, because each page keeps the address of its element and a growing
    // vector would move them.
    std::vector<TableEntryParam> params(tables.size());
    // The pages lie back to back at the size given in dwSize, which is the step the property sheet
    // uses to walk them. The bytes start as zero, so fields not set below are zero.
    std::vector<BYTE> records(tables.size() * PROPSHEETPAGEA_V1_SIZE);
    size_t count = 0;
    for (size_t i = 0; i < tables.size(); i++) {
        CfgItem* t = tables[i];
        const char* second = DlgEntry(t->description, 1);
        const char* name = second && *second ? second : (t->name ? t->name : "");
        DLGTEMPLATE* tpl =
            BuildDlgTemplate(DlgModule(), t->firstColumn, name, DLG_KIND_CONFIG_PAGE);
        // A table without a template is left out. As count, not i, numbers the pages, no gap
        // arises in the array.
        if (!tpl) continue;
        // An overlay table with fewer rows than rowNumber gets NULL as its row here.
        params[count] = {NULL, t, Row(t, rowNumber), firstSection, 1, 0};
        PROPSHEETPAGEA* p = (PROPSHEETPAGEA*)&records[count * PROPSHEETPAGEA_V1_SIZE];
        p->dwSize = PROPSHEETPAGEA_V1_SIZE;
        p->dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
        p->hInstance = DlgModule();
        p->pResource = tpl;
        p->pfnDlgProc = TableRowPageProc;
        p->lParam = (LPARAM)&params[count];
        p->pfnCallback = FreeTemplatePageProc;
        count++;
    }
    if (!count) return 0;
    PROPSHEETHEADERA header = {};
    header.dwSize = PROPSHEETHEADERA_V1_SIZE;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    HWND sheet = GetParent(page);
    header.hwndParent = sheet ? sheet : page;
    header.hInstance = DlgModule();
    header.pszCaption = title;
    header.nPages = (UINT)count;
    header.ppsp = (PROPSHEETPAGEA*)records.data();
    // The sheet is modal, so params and records outlive its pages. A positive result means changes
    // were saved; zero means none and a negative one is an error.
    if (PropertySheetA(&header) <= 0) return 0;
    table->changed = 1;
    return 1;
}

} // namespace

// A hidden table hides all its columns, even when column is NULL. Otherwise read-only text is
// judged by its own "hidden" attribute and other kinds by CfgIsHiddenEntry.
int CfgTableColumnHidden(const CfgItem* table, const CfgItem* column) {
    if (table && table->kind == ITEM_TABLE && table->attr[CFG_TABLE_HIDDEN].n) return 1;
    if (!column) return 0;
    if (column->kind == ITEM_READONLY_TEXT) return CfgItemAttrNumber(column, "hidden") != 0;
    return CfgIsHiddenEntry(column);
}

const char* CfgTableCellText(CfgItem* table, CfgItem* column, const char* cell, const char* on,
                             const char* off) {
    // A filled hidden cell shows as one star whatever its length, and an empty one stays empty.
    // Menu lines and dialog titles get their text through here too.
    if (CfgTableColumnHidden(table, column)) return cell && *cell ? "*" : "";
    return CfgFormatValue(column, cell, on, off, 1);
}

// The list holds pairs of value and index: with "a", "3", "b", "5" the value "b" matches at i = 2
// and gives 5. A lone entry is the index for any value that is not NULL. No match gives -1, which
// is drawn without an icon.
int ValueListIndex(const char* list, const char* value) {
    if (!value || !list) return -1;
    int n = xUtilMultiStrCount(list);
    if (n == 1) return atoi(DlgEntry(list, 0));
    for (int i = 0; i + 1 < n; i += 2)
        if (strcmp(DlgEntry(list, i), value) == 0) return atoi(DlgEntry(list, i + 1));
    return -1;
}

int StaticTableMenu(HWND page, int buttonId, CfgItem* table, CfgSection* firstSection) {
    if (!HasMenu(table)) return 0;
    HWND button = GetDlgItem(page, buttonId);
    // Kept so that the binding can be put back once the menu has closed. StaticTableMenuDraw takes
    // a button without an item to be one whose menu is open.
    CfgItem* bound = DlgCarried(button);
    // Unbound, the button is drawn latched while its menu is up.
    if (button) {
        SetWindowLongPtrA(button, GWLP_USERDATA, 0);
        Redraw(button);
    }
    std::string on = DlgLoadText(IDS_CFG_ON, "On"), off = DlgLoadText(IDS_CFG_OFF, "Off");
    HIMAGELIST images = ImageList_LoadImageA(DlgModule(), MAKEINTRESOURCEA(IDB_CFG_ICONS), 16, 0,
                                             RGB(0, 128, 128), IMAGE_BITMAP, 0);
    HMENU popup = CreatePopupMenu();
    // Pointers to separate blocks, so the addresses given to the menu stay valid while the vector
    // grows.
    std::vector<MenuRecord*> records;
    const char* menuArgs = NULL;
    for (CfgItem* current = table; current;) {
        // A joined table without menu settings of its own uses those of the table before it. The
        // first table has passed HasMenu, so menuArgs is set before it is read.
        if (current->attr[CFG_TABLE_MENU].text) menuArgs = current->attr[CFG_TABLE_MENU].text;
        int textColumn = Number(menuArgs, 0) > 0 ? Number(menuArgs, 0) : 1;
        int detailColumn = Number(menuArgs, 1);
        int iconColumn = Number(menuArgs, 2);
        const char* icons = DlgEntry(menuArgs, 3);
        int number = 0;
        for (CfgTableRow* row = current->attr[CFG_TABLE_ROWS].rows; row; row = row->next) {
            number++;
            std::string text = CellText(current, row, textColumn, on.c_str(), off.c_str());
            if (detailColumn > 0) {
                std::string detail = CellText(current, row, detailColumn, on.c_str(), off.c_str());
                // Text "Office" with detail "12" becomes "Office (12)". A row with only a detail
                // still gets a line.
                if (!Blank(detail.c_str())) text += " (" + detail + ")";
            }
            if (Blank(text.c_str())) continue;
            MenuRecord* record = (MenuRecord*)calloc(1, sizeof(MenuRecord));
            if (!record) break;
            record->mark = kMenuRecordMark;
            record->images = images;
            record->icon = iconColumn > 0 && iconColumn <= CFG_MAX_COLUMNS
                               ? ValueListIndex(icons, row->cells[iconColumn - 1])
                               : -1;
            record->table = current;
            record->row = number;
            record->textColumn = textColumn;
            xUtilCopyText(record->text, sizeof record->text, text.c_str());
            records.push_back(record);
            // The command id is the record's index plus 1, since TrackPopupMenuEx returns 0 when
            // nothing is chosen.
            AppendMenuA(popup, MF_OWNERDRAW, (UINT_PTR)records.size(), (LPCSTR)record);
        }
        CfgItem* next = current->next;
        // Menu and overlay tables that are not joined are passed over; a joined table directly
        // after them continues the menu, and anything else ends it.
        while ((HasMenu(next) || HasOverlay(next)) && !HasJoin(next))
            next = next->next;
        current = HasJoin(next) ? next : NULL;
    }

    RECT r = {};
    if (button) GetWindowRect(button, &r);
    // The menu is kept off this rectangle, the button less two pixels at top and bottom, so it
    // opens above when there is no room below.
    TPMPARAMS exclude = {sizeof exclude, {r.left, r.top + 2, r.right, r.bottom - 2}};
    int chosen =
        (int)TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL | TPM_RIGHTALIGN,
                              r.right, r.bottom, page, &exclude);
    // The choice is copied out here because the records are freed before it is used.
    CfgItem* chosenTable = NULL;
    int rowNumber = 0, textColumn = 1;
    if (chosen >= 1 && (size_t)chosen <= records.size()) {
        chosenTable = records[chosen - 1]->table;
        rowNumber = records[chosen - 1]->row;
        textColumn = records[chosen - 1]->textColumn;
    }
    for (MenuRecord* record : records)
        free(record);
    DestroyMenu(popup);
    if (images) ImageList_Destroy(images);
    if (button) {
        SetWindowLongPtrA(button, GWLP_USERDATA, (LONG_PTR)bound);
        Redraw(button);
    }
    if (!chosenTable) return 0;

    const char* label = DlgEntry(chosenTable->description, 0);
    std::string title = label && *label ? label : (chosenTable->name ? chosenTable->name : "");
    CfgTableRow* row = Row(chosenTable, rowNumber);
    if (!row) return 0;
    if (Column(chosenTable, textColumn))
        title += " - " + CellText(chosenTable, row, textColumn, on.c_str(), off.c_str());
    // An overlay table directly after the chosen one calls for the sheet; otherwise the single row
    // is edited in the entry dialog.
    if (HasOverlay(chosenTable->next))
        return OverlaySheet(page, chosenTable, rowNumber, firstSection, title.c_str());
    TableEntryParam param = {NULL, chosenTable, row, firstSection, 1, 0};
    if (!CfgEditTableRow(page, &param, title.c_str())) return 0;
    chosenTable->changed = 1;
    return 1;
}

int StaticTableMenuMeasure(HWND page, MEASUREITEMSTRUCT* measure) {
    if (!measure || measure->CtlType != ODT_MENU) return FALSE;
    MenuRecord* record = (MenuRecord*)measure->itemData;
    // The mark keeps other owner-drawn menu items out, and FALSE tells the caller the item was not
    // handled.
    if (!record || record->mark != kMenuRecordMark) return FALSE;
    int cx = 16, cy = 16;
    if (record->images) ImageList_GetIconSize(record->images, &cx, &cy);
    HDC dc = GetDC(page);
    // The same font as in StaticTableMenuDraw, or the measured width would not fit the drawn text.
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size = {};
    GetTextExtentPoint32A(dc, record->text, (int)strlen(record->text), &size);
    SelectObject(dc, old);
    ReleaseDC(page, dc);
    measure->itemHeight = (UINT)(cx + 3);
    measure->itemWidth = (UINT)(3 * cy + size.cx);
    return TRUE;
}

// Serves both the menu lines and the button that opens them, told apart by CtlType. FALSE means
// nothing was drawn.
int StaticTableMenuDraw(HWND page, DRAWITEMSTRUCT* draw) {
    (void)page;
    if (!draw) return FALSE;
    HDC dc = draw->hDC;
    if (draw->CtlType == ODT_MENU) {
        MenuRecord* record = (MenuRecord*)draw->itemData;
        if (!record || record->mark != kMenuRecordMark) return FALSE;
        int selected = (draw->itemState & ODS_SELECTED) != 0;
        RECT r = draw->rcItem;
        FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
        int cx = 16, cy = 16;
        if (record->images) ImageList_GetIconSize(record->images, &cx, &cy);
        if (record->images && record->icon >= 0)
            ImageList_Draw(record->images, record->icon, dc, r.left + 2, r.top + 2,
                           ILD_TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        RECT text = r;
        text.left += cy + 7;
        // DT_NOPREFIX shows an ampersand in a cell as it is. The button's caption below is drawn
        // without it, so there an ampersand underlines the next letter.
        DrawTextA(dc, record->text, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SelectObject(dc, old);
        return TRUE;
    }
    if (draw->CtlType != ODT_BUTTON) return FALSE;
    HWND button = draw->hwndItem;
    CfgItem* item = DlgCarried(button);
    // A button carrying an item without a menu is left to the caller; one carrying nothing is
    // drawn as open.
    if (item && !HasMenu(item)) return FALSE;
    RECT r = draw->rcItem;
    int pushed = (draw->itemState & ODS_SELECTED) != 0;
    UINT state = DFCS_BUTTONPUSH;
    if (pushed) state |= DFCS_PUSHED;
    if (!item) state |= DFCS_PUSHED | DFCS_CHECKED; // the menu is open
    DrawFrameControl(dc, &r, DFC_BUTTON, state);

    // The drop-down arrow: a scroll-down frame drawn into a square and copied without its
    // border to the right end of the button.
    int side = (r.bottom - r.top) - 2;
    // A button 22 pixels high gives side 20: the inner 16 by 16 pixels are copied and the caption
    // loses 20 on the right. At 4 or less nothing would remain to copy, so the arrow is omitted.
    if (side > 4) {
        HDC memory = CreateCompatibleDC(dc);
        // Made from dc, not memory: a new memory DC holds a monochrome bitmap, and one compatible
        // with it would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, side, side);
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        RECT square = {0, 0, side, side};
        DrawFrameControl(memory, &square, DFC_SCROLL,
                         DFCS_SCROLLDOWN | ((draw->itemState & ODS_DISABLED) ? DFCS_INACTIVE : 0));
        BitBlt(dc, r.right - (side - 4) - 3, r.top + 3, side - 4, side - 4, memory, 2, 2, SRCCOPY);
        // A bitmap must be deselected before it can be deleted.
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    char text[256];
    GetWindowTextA(button, text, sizeof text);
    RECT area = r;
    area.right -= side > 4 ? side : 0;
    // The caption moves one pixel with the sunken frame, both while pressed and while the menu is
    // open.
    if (pushed || !item) OffsetRect(&area, 1, 1);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc,
                 GetSysColor((draw->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    DrawTextA(dc, text, -1, &area, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if ((draw->itemState & ODS_FOCUS) && !(draw->itemState & ODS_NOFOCUSRECT)) {
        RECT focus = r;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
    return TRUE;
}
