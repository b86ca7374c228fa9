// Tables of the configuration printout as ruled grids, cut into column blocks that repeat the
// key column when the table is wider than the page.
#include "brontav/dialogs/cfgdlg.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

static void DrawLine(HDC printer, HPEN pen, int x1, int y1, int x2, int y2) {
    // The old pen is put back so that the caller can delete the one it passed.
    HGDIOBJ old = SelectObject(printer, pen);
    MoveToEx(printer, x1, y1, NULL);
    // LineTo leaves out the end point, which is why the cell borders are drawn to one pixel beyond
    // their corner.
    LineTo(printer, x2, y2);
    SelectObject(printer, old);
}

int PrintGridCell(HDC printer, PrintPage* page, HFONT font, const char* text, int x, int width,
                  unsigned flags) {
    // Draws one cell at page->y and returns the line height without moving down, so the cells of a
    // row can be printed side by side; the caller advances page->y after the last one.
    int h = PrintLineHeight(printer, font);
    // This may start a new page, so y is read only afterwards.
    PrintNeedRoom(printer, page, h);
    if (page->failed) return h;
    int y = page->y;
    HGDIOBJ old = SelectObject(printer, font);
    SetBkMode(printer, TRANSPARENT);
    // Cut at the cell (and the content's right edge) so that a block too wide for the page
    // stays inside it.
    int right = x + width < page->right ? x + width : page->right;
    RECT clip = {x, y, right, y + h};
    // NULL stands for the continuation column, unlike an empty string, which prints an empty cell.
    const char* shown = text ? text : PRINT_MORE_TEXT;
    int cx = PrintMmX(page, 10);
    ExtTextOutA(printer, x + cx, y, ETO_CLIPPED, &clip, shown, (UINT)strnlen(shown, 4096), NULL);
    if (page->onText) page->onText(page->user, page, x + cx, y, shown);
    if (page->onCell) page->onCell(page->user, page, x, width, flags, shown);
    SelectObject(printer, old);

    HPEN solid = (HPEN)GetStockObject(BLACK_PEN);
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    if (!dotted) dotted = solid;
    int r = x + width, b = y + h;
    // When both styles are given for one edge, solid wins.
    if (flags & (PRINT_CELL_LEFT | PRINT_CELL_LEFT_DOTTED))
        DrawLine(printer, flags & PRINT_CELL_LEFT ? solid : dotted, x, y, x, b + 1);
    if (flags & (PRINT_CELL_RIGHT | PRINT_CELL_RIGHT_DOTTED))
        DrawLine(printer, flags & PRINT_CELL_RIGHT ? solid : dotted, r, y, r, b + 1);
    if (flags & (PRINT_CELL_TOP | PRINT_CELL_TOP_DOTTED))
        DrawLine(printer, flags & PRINT_CELL_TOP ? solid : dotted, x, y, r + 1, y);
    if (flags & (PRINT_CELL_BOTTOM | PRINT_CELL_BOTTOM_DOTTED))
        DrawLine(printer, flags & PRINT_CELL_BOTTOM ? solid : dotted, x, b, r + 1, b);
    // The stock pen used as a fallback is not ours to delete.
    if (dotted != solid) DeleteObject(dotted);
    return h;
}

// A block of columns: indexes into the matrix, -1 for the ". . ." column.
typedef std::vector<int> Block;

static const char* BlockCell(char** matrix, int columns, int row, int column) {
    // Rows lie one after another: with 5 columns, row 2 and column 3 are entry 13. Callers pass
    // the full column count even when they print fewer.
    return column < 0 ? NULL : matrix[(size_t)row * columns + column];
}

static int TextWidth(HDC printer, const char* text) {
    SIZE size = {};
    // Measures in the font selected at the time, with the same replacement text and length limit
    // as PrintGridCell, so the width fits what is printed.
    const char* shown = text ? text : PRINT_MORE_TEXT;
    GetTextExtentPoint32A(printer, shown, (int)strnlen(shown, 4096), &size);
    return size.cx;
}

static int IsMoreColumn(char** matrix, int columns, int column) {
    const char* title = BlockCell(matrix, columns, 0, column);
    // A real column whose title is the continuation text counts as well.
    return !title || !strcmp(title, PRINT_MORE_TEXT);
}

// Prints the block's rows as one grid, with page breaks that repeat the title row.
static void PrintBlockGrid(HDC printer, PrintPage* page, HFONT font, char** matrix, int columns,
                           int rows, const Block& block, const std::vector<int>& widths) {
    int h = PrintLineHeight(printer, font);
    int x0 = page->left + PrintMmX(page, 90);
    int n = (int)block.size();
    // A grid of more than two rows starts on a new page when fewer than three lines are left, so
    // the title is not stranded with a single row.
    if (page->bottom - page->y < 3 * h && rows > 2) PrintNewPage(printer, page);
    auto printRow = [&](int row, int top, int bottom) {
        int x = x0;
        for (int i = 0; i < n && !page->failed; i++) {
            unsigned flags = top | bottom;
            // The title row has solid separators between its columns, data rows dotted ones.
            flags |= (i == 0 || row == 0) ? PRINT_CELL_LEFT : PRINT_CELL_LEFT_DOTTED;
            // A dotted right edge tells the reader that the table goes on in the next block.
            if (i == n - 1)
                flags |= IsMoreColumn(matrix, columns, block[i]) ? PRINT_CELL_RIGHT_DOTTED
                                                                 : PRINT_CELL_RIGHT;
            PrintGridCell(printer, page, font, BlockCell(matrix, columns, row, block[i]), x,
                          widths[i], flags);
            x += widths[i];
        }
        // Moves down once per row, after all cells were drawn at the same height.
        page->y += h;
    };
    int afterTitle = 0;
    for (int row = 0; row < rows && !page->failed; row++) {
        // The freshY test allows a break only when something is already on the page; otherwise a
        // line higher than the page would produce blank pages.
        if (row > 0 && page->bottom - page->y < h && page->y > page->freshY) {
            PrintNewPage(printer, page);
            printRow(0, PRINT_CELL_TOP, PRINT_CELL_BOTTOM);
            afterTitle = 1;
        }
        // The first row under a title gets no top line, since the title's solid bottom line is
        // already there.
        int top = row == 0 ? PRINT_CELL_TOP : (row == 1 || afterTitle) ? 0 : PRINT_CELL_TOP_DOTTED;
        int bottom = 0;
        if (row == 0 || row == rows - 1)
            bottom = PRINT_CELL_BOTTOM;
        else if (page->bottom - page->y < 2 * h)
            bottom = PRINT_CELL_BOTTOM_DOTTED;
        printRow(row, top, bottom);
        afterTitle = 0;
    }
}

void PrintTableGrid(HDC printer, PrintPage* page, char** matrix, int columns, int rows) {
    if (!matrix || columns <= 0 || rows <= 0 || page->failed) return;
    int used = columns < CFG_MAX_COLUMNS ? columns : CFG_MAX_COLUMNS;
    HFONT font = PrintCreateFont(page, page->fontSize[PRINT_FONT_ROW], 0, 0);
    // TextWidth measures with the selected font. The old one returns before the loop below, so the
    // font can be deleted at the end.
    HGDIOBJ old = SelectObject(printer, font);
    int pad = PrintMmX(page, 20);
    std::vector<int> width(used);
    for (int c = 0; c < used; c++) {
        int widest = 0;
        for (int r = 0; r < rows; r++) {
            int w = TextWidth(printer, matrix[(size_t)r * columns + c]);
            if (w > widest) widest = w;
        }
        width[c] = widest + pad;
    }
    int moreWidth = TextWidth(printer, PRINT_MORE_TEXT) + pad;
    SelectObject(printer, old);
    // The inset is the same as the one PrintBlockGrid starts its rows at; the two must stay equal.
    int available = page->right - page->left - PrintMmX(page, 90);

    Block block;
    for (int c = 0; c < used; c++)
        block.push_back(c);
    int fixed = 0; // leading columns repeated from an earlier block (key, ". . .")
    for (;;) {
        std::vector<int> widths;
        for (int column : block)
            widths.push_back(column < 0 ? moreWidth : width[column]);
        int fit = 0, sum = 0;
        // Counts the leading columns that fit. When that is all of them, this block is the last.
        while (fit < (int)block.size() && sum + widths[fit] < available)
            sum += widths[fit++];
        if (fit == (int)block.size()) {
            PrintBlockGrid(printer, page, font, matrix, columns, rows, block, widths);
            break;
        }
        // The block keeps the columns that fit but one, and at least one column that no
        // earlier block printed, so that every round makes progress.
        int keep = fit - 1 > fixed ? fit - 1 : fixed + 1;
        // Nothing would be left for a further block, so the rest is printed as it is and the cells
        // are clipped.
        if (keep >= (int)block.size()) {
            PrintBlockGrid(printer, page, font, matrix, columns, rows, block, widths);
            break;
        }
        Block first(block.begin(), block.begin() + keep);
        first.push_back(-1);
        std::vector<int> firstWidths(widths.begin(), widths.begin() + keep);
        firstWidths.push_back(moreWidth);
        PrintBlockGrid(printer, page, font, matrix, columns, rows, first, firstWidths);
        if (page->failed) break;
        PrintSkipLine(printer, page, 2);

        Block rest(block.begin() + keep, block.end());
        int hasMore = 0;
        for (int column : rest)
            if (IsMoreColumn(matrix, columns, column)) hasMore = 1;
        // The next block starts with the key column and a continuation column, then the rest. From
        // columns 0 to 5 with 4 kept, 0 1 2 3 -1 is printed and 0 -1 4 5 follows, with fixed at 2.
        // If the rest already holds a continuation column, none is added.
        Block next;
        next.push_back(block[0]);
        if (!hasMore) next.push_back(-1);
        fixed = (int)next.size();
        next.insert(next.end(), rest.begin(), rest.end());
        block.swap(next);
    }
    DeleteObject(font);
    PrintSkipLine(printer, page, 2);
    page->flags = PRINT_LAST_VALUE_ROW | PRINT_LAST_TABLE;
}

void PrintTable(HDC printer, PrintPage* page, const CfgItem* table, int hidePasswords) {
    char on[64], off[64];
    PrintLoadString(page->module, IDS_CFG_ON, "On", on, sizeof on);
    PrintLoadString(page->module, IDS_CFG_OFF, "Off", off, sizeof off);
    int numColumns = table->attr[CFG_TABLE_NUM_COLUMNS].n;
    int hiddenSlot = CfgAttrSlot(ITEM_READONLY_TEXT, "hidden");

    // Printed columns with their place in the table (cell index).
    std::vector<const CfgItem*> items;
    std::vector<int> places;
    // The place counts skipped columns too, because it is the index into a row's cells.
    int place = 0;
    for (const CfgItem* c = table->firstColumn; c && place < CFG_MAX_COLUMNS;
         c = c->next, place++) {
        if (numColumns > 0 && place >= numColumns) break;
        if (c->name && !strcmp(c->name, "0")) continue;
        if (c->kind == ITEM_READONLY_TEXT && hiddenSlot > 0 && c->attr[hiddenSlot].n == 1) continue;
        items.push_back(c);
        places.push_back(place);
    }
    // This also keeps the row count below from dividing by zero.
    if (items.empty()) return;

    // The menu's key column: rows without a value there are not in use.
    int keyPlace = -1;
    const char* menu = table->attr[CFG_TABLE_MENU].text;
    if (menu) {
        long n = xUtilReadNumber(menu);
        // The menu counts columns from 1, so 3 gives place 2; zero or less means the first column.
        // Without a menu the place stays -1 and no row is filtered.
        keyPlace = (n <= 0 ? 1 : (int)n) - 1;
    }
    const CfgItem* keyColumn = NULL;
    if (keyPlace >= 0) {
        int p = 0;
        // Searched among all columns, so the key works even when its column is not printed.
        for (const CfgItem* c = table->firstColumn; c; c = c->next, p++)
            if (p == keyPlace) keyColumn = c;
    }

    size_t columns = items.size();
    std::vector<std::string> texts;
    for (size_t i = 0; i < columns; i++) {
        const char* title = PrintDescriptionEntry(items[i], 1);
        if (!title) title = PrintDescriptionEntry(items[i], 0);
        char number[16];
        // The fallback title is the column's number in the table, not on paper: the third column
        // is "3" even if the second is hidden.
        snprintf(number, sizeof number, "%d", places[i] + 1);
        texts.push_back(title ? title : number);
    }
    for (CfgTableRow* row = table->attr[CFG_TABLE_ROWS].rows; row; row = row->next) {
        if (keyColumn && keyPlace < CFG_MAX_COLUMNS) {
            const char* cell = row->cells[keyPlace];
            // The key's text is only tested for being blank, not printed, so hidePasswords plays
            // no part here.
            const char* key = cell ? CfgFormatValue(keyColumn, cell, on, off, 1) : NULL;
            if (!key || !*key || !strcmp(key, " ")) continue;
        }
        for (size_t i = 0; i < columns; i++) {
            const char* cell = row->cells[places[i]];
            // A missing cell becomes an empty string, as NULL would print as the continuation
            // text.
            const char* text = cell ? CfgFormatValue(items[i], cell, on, off, hidePasswords) : "";
            texts.push_back(text ? text : "");
        }
    }
    int rows = (int)(texts.size() / columns);
    std::vector<char*> matrix;
    // The pointers are taken only once texts is complete, because a growing vector moves its
    // strings. They stay valid until this function returns.
    for (std::string& t : texts)
        matrix.push_back(&t[0]);
    PrintTableGrid(printer, page, matrix.data(), (int)columns, rows);
}
