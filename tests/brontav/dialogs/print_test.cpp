// The configuration printout drawn into a memory bitmap of a chosen page size (real GDI text
// metrics), observed through the text and cell observers and the page steps.
#include "dlgtest.h"

#include <gtest/gtest.h>

#include <commdlg.h>
#include <stdio.h>

#include <algorithm>

namespace {

// One text as the text observer reported it. PaperRecorder::texts keeps these in drawing order,
// and the tests rely on that order, for example to find the footer as the first text of a page.
struct Drawn {
    int page, x, y;
    std::string text;
};
// One grid cell as the cell observer reported it. The observer passes no y, so rows have to be
// told apart by x, by the edge bits in flags and by drawing order. The cell's text also arrives in
// PaperRecorder::texts.
struct Cell {
    int page, x, width;
    unsigned flags;
    std::string text;
};

// A page-sized bitmap DC that records what is drawn on it.
struct PaperRecorder {
    HDC dc = NULL;
    HBITMAP bitmap = NULL;
    HGDIOBJ oldBitmap = NULL;
    void* bits = NULL;
    int width, height;
    std::vector<Drawn> texts;
    std::vector<Cell> cells;
    int pagesStarted = 0, pagesEnded = 0, docsStarted = 0, docsEnded = 0;
    std::string docName;
    const char* savePage1 = NULL; // BMP path for the first page, to look at

    PaperRecorder(int w, int h) : width(w), height(h) {
        dc = CreateCompatibleDC(NULL);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height makes the bitmap top-down. SaveBmp writes the same negative height
        // into its header, so it can store the rows in memory order.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
        // The DC's original bitmap is kept because a bitmap cannot be deleted while it is selected
        // into a DC. The destructor selects the old one back first, then deletes the bitmap and
        // last the DC.
        oldBitmap = SelectObject(dc, bitmap);
        Clear();
    }
    ~PaperRecorder() {
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Clear() {
        RECT r = {0, 0, width, height};
        // A new DIB section is zeroed, which shows as black, so the constructor calls this too.
        // The brush is a stock object and needs no deletion.
        FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
    }
    // Routes a page's steps and observers to this recorder. The callers run it after
    // PrintPageInit, so the size and resolution set here are the ones that count. The page keeps a
    // plain pointer to the recorder, which must outlive the drawing.
    void Attach(PrintPage* page) {
        page->width = width;
        page->height = height;
        page->dpiX = page->dpiY = 96;
        page->startPage = StartStep;
        page->endPage = EndStep;
        page->onText = OnText;
        page->onCell = OnCell;
        page->user = this;
    }
    // Gives the same observers to a whole print job instead of a single page. The lambdas capture
    // nothing, since they must convert to plain function pointers; the recorder comes back to them
    // through user.
    PrintJobHooks Hooks() {
        PrintJobHooks h = {};
        h.startDoc = [](HDC, const DOCINFOA* info, void* user) {
            PaperRecorder* r = (PaperRecorder*)user;
            r->docsStarted++;
            // A document name may be null, and building a std::string from a null pointer is
            // undefined, so null becomes an empty name.
            r->docName = info->lpszDocName ? info->lpszDocName : "";
            return 1;
        };
        h.endDoc = [](HDC, void* user) {
            ((PaperRecorder*)user)->docsEnded++;
            return 1;
        };
        h.startPage = StartStep;
        h.endPage = EndStep;
        h.onText = OnText;
        h.onCell = OnCell;
        h.user = this;
        h.width = width;
        h.height = height;
        h.dpiX = h.dpiY = 96;
        return h;
    }
    // Clears the bitmap for the coming page, so the pixels are those of one page at a time while
    // texts and cells go on collecting over the whole job.
    static int StartStep(HDC, PrintPage* page) {
        PaperRecorder* r = (PaperRecorder*)page->user;
        r->pagesStarted++;
        r->Clear();
        return 1;
    }
    static int EndStep(HDC, PrintPage* page) {
        PaperRecorder* r = (PaperRecorder*)page->user;
        // The count is raised after this test, so zero means that the first page is just ending.
        // Its pixels are still there because the bitmap is cleared when the next page starts.
        if (r->pagesEnded == 0 && r->savePage1) r->SaveBmp(r->savePage1);
        r->pagesEnded++;
        return 1;
    }
    // The text is copied into a std::string, so the caller's buffer may change afterwards. The
    // page number is the one in force at the moment of drawing.
    static void OnText(void* user, const PrintPage* page, int x, int y, const char* text) {
        ((PaperRecorder*)user)->texts.push_back({page->pageNumber, x, y, text});
    }
    static void OnCell(void* user, const PrintPage* page, int x, int width, unsigned flags,
                       const char* text) {
        ((PaperRecorder*)user)->cells.push_back({page->pageNumber, x, width, flags, text});
    }
    void SaveBmp(const char* path) {
        // Rows of a 24-bit DIB are padded to a multiple of 4 bytes. For a width of 794 that is 794
        // * 3 = 2382, plus 3 is 2385, rounded down to 2384.
        int stride = (width * 3 + 3) & ~3;
        BITMAPFILEHEADER fh = {};
        BITMAPINFOHEADER ih = {};
        ih.biSize = sizeof ih;
        ih.biWidth = width;
        ih.biHeight = -height;
        ih.biPlanes = 1;
        ih.biBitCount = 24;
        fh.bfType = 0x4d42;
        // The pixels follow the two headers directly, at 14 + 40 = 54 bytes, with no palette
        // between them at 24 bits.
        fh.bfOffBits = sizeof fh + sizeof ih;
        fh.bfSize = fh.bfOffBits + stride * height;
        FILE* f = fopen(path, "wb");
        // A path that cannot be opened just means no picture; the test result does not depend on
        // it.
        if (!f) return;
        fwrite(&fh, sizeof fh, 1, f);
        fwrite(&ih, sizeof ih, 1, f);
        fwrite(bits, stride, height, f);
        fclose(f);
    }
    std::vector<std::string> TextsOfPage(int page) const {
        std::vector<std::string> out;
        for (const Drawn& d : texts)
            if (d.page == page) out.push_back(d.text);
        return out;
    }
    // Counts whole-text matches, so "v1.1" does not count "v1.10", and a label has to be asked for
    // with its colon and space.
    int Count(const std::string& text) const {
        int n = 0;
        for (const Drawn& d : texts)
            n += d.text == text;
        return n;
    }
    // Returns the first match in drawing order, or NULL. The pointer goes into the texts vector,
    // so drawing anything more may invalidate it; the tests search after the drawing is done.
    const Drawn* Find(const std::string& text) const {
        for (const Drawn& d : texts)
            if (d.text == text) return &d;
        return NULL;
    }
};

// A4 at 96 dpi.
const int kWidth = 794, kHeight = 1123;

// Converts tenths of a millimetre to pixels at 96 dpi, an inch being 254 tenths. MulDiv rounds to
// the nearest pixel: Px(50) is 18.9, so 19, and Px(600) is 226.8, so 227.
int Px(int tenths) {
    return MulDiv(tenths, 96, 254);
}

// Brings a page to the state in which blocks can be drawn. PrintPageInit comes first, then the
// recorder's size and observers, then the header texts, and last the frame, which needs all of
// them. The frame draws the footer, so texts already holds one entry when this returns. No
// startPage step is run for this first page.
void StartPaper(PaperRecorder& paper, PrintPage& page, int largeFonts = 0) {
    PrintPageInit(&page, paper.dc, largeFonts);
    page.module = GetModuleHandleA(NULL);
    paper.Attach(&page);
    xUtilCopyText(page.header[0], sizeof page.header[0], "Configuration of 'r1'");
    xUtilCopyText(page.header[1], sizeof page.header[1], "R200 with firmware version 4.12");
    xUtilCopyText(page.header[2], sizeof page.header[2], "Saturday, 19 December 2026");
    PrintPageFrame(paper.dc, &page);
}

// Measures a line with the functions the printout itself uses, so expected heights follow the real
// font metrics of the machine instead of fixed pixel numbers.
int RowLine(PaperRecorder& paper, const PrintPage& page, int points) {
    HFONT f = PrintCreateFont(&page, points, 0, 0);
    int h = PrintLineHeight(paper.dc, f);
    DeleteObject(f);
    return h;
}

} // namespace

TEST(PrintLayout, FontSizesGrowByTwoPointsWithLargeFonts) {
    PaperRecorder paper(100, 100);
    struct {
        int large;
        int sizes[PRINT_FONT_COUNT];
    } cases[] = {{0, {12, 10, 10, 8, 8}}, {1, {14, 12, 12, 10, 10}}};
    for (auto& c : cases) {
        PrintPage page;
        PrintPageInit(&page, paper.dc, c.large);
        EXPECT_EQ(page.pageNumber, 1);
        for (int i = 0; i < PRINT_FONT_COUNT; i++)
            EXPECT_EQ(page.fontSize[i], c.sizes[i]) << c.large << " " << i;
    }
}

// Checks the frame at three paper sizes and two resolutions. At 96 dpi on 794 pixels the left edge
// is 16 mm or 60 pixels, and the right edge is 794 - 8 = 786; at 300 dpi the same 16 mm are 189
// pixels.
TEST(PrintLayout, PageFrameSetsContentAreaBelowTheFooterOfEachResolution) {
    struct {
        int width, height, dpi;
    } cases[] = {{794, 1123, 96}, {400, 300, 96}, {2480, 3508, 300}};
    for (auto& c : cases) {
        PaperRecorder paper(c.width, c.height);
        PrintPage page;
        PrintPageInit(&page, paper.dc, 0);
        paper.Attach(&page);
        // Attach has just set 96 dpi, so the resolution of the case must be put in after it and
        // before the frame is drawn.
        page.dpiX = page.dpiY = c.dpi;
        page.pageNumber = 3;
        xUtilCopyText(page.header[2], sizeof page.header[2], "today");
        PrintPageFrame(paper.dc, &page);
        HFONT f = PrintCreateFont(&page, 8, 0, 0);
        int F = PrintLineHeight(paper.dc, f);
        DeleteObject(f);
        auto mm = [&](int tenths) { return MulDiv(tenths, c.dpi, 254); };
        EXPECT_EQ(page.left, mm(160));
        EXPECT_EQ(page.y, mm(20));
        EXPECT_EQ(page.right, c.width - mm(20));
        // The content area ends two footer lines and 7 mm above the paper edge. The footer itself
        // takes the last line, at height - F, which leaves room for the continued note in between.
        EXPECT_EQ(page.bottom, c.height - 2 * F - mm(70));
        EXPECT_EQ(page.flags, 0u);
        ASSERT_EQ(paper.texts.size(), 1u);
        // rfind with position 0 can match at the start only, which makes it a prefix test. The
        // text between this prefix and the date at the end is left open.
        EXPECT_EQ(paper.texts[0].text.rfind("Page 3 - Printed with ", 0), 0u)
            << paper.texts[0].text;
        EXPECT_EQ(paper.texts[0].text.substr(paper.texts[0].text.size() - 8), " - today");
        EXPECT_EQ(paper.texts[0].x, mm(50));
        EXPECT_EQ(paper.texts[0].y, c.height - F);
    }
}

TEST(PrintLayout, SkipLineAdvancesByALineButNotPastTheBottom) {
    PaperRecorder paper(kWidth, kHeight);
    PrintPage page;
    StartPaper(paper, page);
    int h12 = RowLine(paper, page, 12);
    // Room and result are both distances up from the bottom. With exactly one line of room the
    // position lands on the bottom; with one pixel less, or with none, it stops there instead of
    // passing it.
    struct {
        int roomBefore, points, expectedY; // relative to the bottom
    } cases[] = {{500, 12, 500 - h12}, {h12, 12, 0}, {h12 - 1, 12, 0}, {0, 4, 0}};
    for (auto& c : cases) {
        page.y = page.bottom - c.roomBefore;
        PrintSkipLine(paper.dc, &page, c.points);
        EXPECT_EQ(page.bottom - page.y, c.expectedY) << c.roomBefore;
    }
}

// Values line up in a column 60 mm right of the label, unless the label with its ": " is wider
// than that; then the value follows directly after it. A NULL value draws the label alone, with no
// second text.
TEST(PrintLayout, ValueRowPutsValueAtSixtyMillimetresOrRightAfterALongLabel) {
    PaperRecorder paper(kWidth, kHeight);
    PrintPage page;
    StartPaper(paper, page);
    std::string longLabel(60, 'W');
    PrintValueRow(paper.dc, &page, "Name", "router");
    PrintValueRow(paper.dc, &page, longLabel.c_str(), "value");
    PrintValueRow(paper.dc, &page, "Alone", NULL);
    EXPECT_EQ(page.flags, (unsigned)PRINT_LAST_VALUE_ROW);
    int labelX = page.left + Px(50);
    const Drawn* name = paper.Find("Name: ");
    const Drawn* router = paper.Find("router");
    ASSERT_TRUE(name && router);
    EXPECT_EQ(name->x, labelX);
    EXPECT_EQ(router->x, labelX + Px(600));
    EXPECT_EQ(router->y, name->y);

    // The label is measured in the 8 point font of the row, with the ": " that is drawn after it.
    // The old font goes back into the DC before this one is deleted.
    HFONT f = PrintCreateFont(&page, 8, 0, 0);
    HGDIOBJ old = SelectObject(paper.dc, f);
    std::string shown = longLabel + ": ";
    SIZE size;
    GetTextExtentPoint32A(paper.dc, shown.c_str(), (int)shown.size(), &size);
    SelectObject(paper.dc, old);
    DeleteObject(f);
    // Guards the check below: if sixty W did not reach past 60 mm, the value would sit in the
    // normal column and the long-label case would go untested.
    ASSERT_GT(size.cx, Px(600));
    const Drawn* value = paper.Find("value");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->x, labelX + size.cx);
    EXPECT_EQ(paper.Count("Alone: "), 1);
    EXPECT_EQ(paper.texts.size(), 1u + 5u); // footer and five texts
}

// The space above a block comes from what page.flags says was drawn before it, so each case sets
// the flags by hand, draws one block and compares both the advance and the flags left behind.
TEST(PrintLayout, GapsDependOnTheBlockBefore) {
    PaperRecorder paper(kWidth, kHeight);
    PrintPage page;
    StartPaper(paper, page);
    int row = RowLine(paper, page, 8), section = RowLine(paper, page, 10);
    HFONT bold = PrintCreateFont(&page, 10, 1, 0);
    int sectionBold = PrintLineHeight(paper.dc, bold);
    DeleteObject(bold);
    (void)section;
    int gap12 = RowLine(paper, page, 12), gap4 = RowLine(paper, page, 4);
    HFONT rowBoldFont = PrintCreateFont(&page, 8, 1, 0);
    int rowBold = PrintLineHeight(paper.dc, rowBoldFont);
    DeleteObject(rowBoldFont);

    // After a value row, a section heading advances by a 12 point line, its own 10 point bold line
    // and a 4 point line below it. A value row directly after another adds no gap, but after a
    // table it adds a 4 point line. Headings leave the flags at 0, and a value row leaves
    // PRINT_LAST_VALUE_ROW without the table bit.
    struct {
        uint32_t flagsBefore;
        int what; // 0 section heading, 1 group heading, 2 value row
        int expectedAdvance;
        uint32_t flagsAfter;
    } cases[] = {
        {0, 0, sectionBold + gap4, 0},
        {PRINT_LAST_VALUE_ROW, 0, gap12 + sectionBold + gap4, 0},
        {0, 1, rowBold, 0},
        {PRINT_LAST_VALUE_ROW, 1, gap4 + rowBold, 0},
        {PRINT_LAST_VALUE_ROW, 2, row, PRINT_LAST_VALUE_ROW},
        {PRINT_LAST_VALUE_ROW | PRINT_LAST_TABLE, 2, gap4 + row, PRINT_LAST_VALUE_ROW},
    };
    for (auto& c : cases) {
        // Every case starts again near the top of the page, so there is room for its block. The
        // page number check after the loop confirms that no page break got into the measured
        // advances.
        page.y = page.freshY + 10;
        page.flags = c.flagsBefore;
        int before = page.y;
        if (c.what == 0) PrintSectionHeading(paper.dc, &page, "S");
        if (c.what == 1) PrintGroupHeading(paper.dc, &page, "G");
        if (c.what == 2) PrintValueRow(paper.dc, &page, "L", "v");
        EXPECT_EQ(page.y - before, c.expectedAdvance) << c.what << " " << c.flagsBefore;
        EXPECT_EQ(page.flags, c.flagsAfter);
    }
    EXPECT_EQ(page.pageNumber, 1);
}

TEST(PrintLayout, TitleBoxWithoutRoomStartsANewPageWithTheContinuedNote) {
    PaperRecorder paper(kWidth, kHeight);
    PrintPage page;
    StartPaper(paper, page);
    PrintValueRow(paper.dc, &page, "Row", "1");
    page.y = page.bottom - 20; // less than a title box
    PrintTitleBox(paper.dc, &page);
    EXPECT_EQ(page.pageNumber, 2);
    EXPECT_EQ(paper.pagesEnded, 1);
    // One start and one end for two pages: StartPaper drew the frame of page 1 without a start
    // step, so just the break between the pages is counted.
    EXPECT_EQ(paper.pagesStarted, 1);
    const Drawn* note = paper.Find("Continued on the next page");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->page, 1);
    // The note goes directly below the content area. page.bottom can be read after the break
    // because both pages have the same size and footer font.
    EXPECT_EQ(note->y, page.bottom);
    // Page 2: footer, continuation box, then the title box.
    std::vector<std::string> second = paper.TextsOfPage(2);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0].rfind("Page 2 - Printed with ", 0), 0u);
    EXPECT_EQ(second[1], "Configuration of 'r1'");
    EXPECT_EQ(second[2], "Configuration of 'r1'");
    EXPECT_EQ(second[3], "R200 with firmware version 4.12");
    // The value row on page 1 had set PRINT_LAST_VALUE_ROW. After the break and the title box
    // nothing of it remains, so the next block gets no gap for a row on the old page.
    EXPECT_EQ(page.flags, 0u);
}

TEST(PrintLayout, ALineTallerThanAPageIsPrintedWithoutEndlessPageBreaks) {
    PaperRecorder paper(400, 200); // content shorter than one section line
    PrintPage page;
    StartPaper(paper, page, 1);
    // Set after StartPaper because PrintPageInit fills in the font sizes. At 96 dpi, 200 points
    // are about 267 pixels, more than the whole 200 pixel paper, so no page break can ever make
    // enough room.
    page.fontSize[PRINT_FONT_SECTION] = 200;
    for (int i = 0; i < 3; i++)
        PrintSectionHeading(paper.dc, &page, "Huge");
    // Three headings may cause one break each at most, so page 4 is the limit when starting from
    // page 1. The count below shows that each heading was still drawn although it does not fit.
    EXPECT_LE(page.pageNumber, 4);
    EXPECT_EQ(paper.Count("Huge"), 3);
}

// ---------------------------------------------------------------------------------------------
// Grids

namespace {

// A grid in the form PrintTableGrid takes: cell pointers row by row, with the titles T1, T2 and so
// on in row 0. Column x of row y is at y * columns + x, so with 3 columns cells[5] is the third
// cell of the first data row, "v3.1". The pointers lead into this object's own strings, so a copy
// would still point into the source.
struct Matrix {
    std::vector<std::string> texts;
    std::vector<char*> cells;
    int columns = 0, rows = 0;
    Matrix(int c, int r, const std::string& stem) : columns(c), rows(r) {
        for (int y = 0; y < r; y++)
            for (int x = 0; x < c; x++)
                texts.push_back(y == 0 ? "T" + std::to_string(x + 1)
                                       : stem + std::to_string(x + 1) + "." + std::to_string(y));
        // The pointers are taken once texts is complete. Taken while it grows, they would dangle
        // at the next reallocation, which moves the strings.
        for (std::string& t : texts)
            cells.push_back(&t[0]);
    }
};

// Title texts of each block: the cells printed with the title row's solid top edge.
std::vector<std::vector<std::string>> TitleRows(const PaperRecorder& paper) {
    std::vector<std::vector<std::string>> rows;
    // Larger than any x on the paper, so the next title cell opens a new row. Each data cell
    // resets it, which separates the title rows of successive blocks; the x comparison separates
    // title rows that follow each other directly.
    int lastX = 1 << 30;
    for (const Cell& c : paper.cells) {
        if (!(c.flags & PRINT_CELL_TOP)) {
            lastX = 1 << 30;
            continue;
        }
        if (c.x < lastX) rows.push_back({});
        rows.back().push_back(c.text);
        lastX = c.x;
    }
    return rows;
}

} // namespace

TEST(PrintGrid, NarrowTableIsOneGridWithItsBorders) {
    PaperRecorder paper(kWidth, kHeight);
    PrintPage page;
    StartPaper(paper, page);
    Matrix m(3, 3, "v");
    // This is "v3.1". The grid draws ". . ." in its place, and the cell keeps its width and
    // borders.
    m.cells[5] = NULL; // a missing cell
    PrintTableGrid(paper.dc, &page, m.cells.data(), 3, 3);
    ASSERT_EQ(paper.cells.size(), 9u);
    const unsigned L = PRINT_CELL_LEFT, LD = PRINT_CELL_LEFT_DOTTED, R = PRINT_CELL_RIGHT,
                   T = PRINT_CELL_TOP, TD = PRINT_CELL_TOP_DOTTED, B = PRINT_CELL_BOTTOM;
    // The title row's bottom serves the first data row; later rows are parted by dots.
    unsigned expected[9] = {L | T | B,  L | T | B,   L | T | B | R,  L, LD, LD | R,
                            L | TD | B, LD | TD | B, LD | TD | B | R};
    const char* texts[9] = {"T1", "T2", "T3", "v1.1", "v2.1", ". . .", "v1.2", "v2.2", "v3.2"};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(paper.cells[i].flags, expected[i]) << i;
        EXPECT_EQ(paper.cells[i].text, texts[i]);
    }
    EXPECT_EQ(paper.cells[0].x, page.left + Px(90));
    EXPECT_EQ(paper.cells[1].x, paper.cells[0].x + paper.cells[0].width);
    // Both bits stay set after a grid. They are the state in which PrintValueRow puts a 4 point
    // gap before the next row.
    EXPECT_EQ(page.flags, (unsigned)(PRINT_LAST_VALUE_ROW | PRINT_LAST_TABLE));
}

TEST(PrintGrid, WideTableSplitsIntoBlocksThatRepeatTheKeyColumn) {
    PaperRecorder paper(kWidth, kHeight);
    PrintPage page;
    StartPaper(paper, page);
    Matrix m(12, 2, "a-rather-wide-value-");
    PrintTableGrid(paper.dc, &page, m.cells.data(), 12, 2);
    std::vector<std::vector<std::string>> titles = TitleRows(paper);
    // At least three blocks are needed so that one in the middle has columns left out on both
    // sides and shows a ". . ." at each end.
    ASSERT_GE(titles.size(), 3u);
    // Indexed by the column number in the title, so "T7" counts in seen[7]; index 0 stays unused.
    // The key column and the ". . ." markers are not counted because they repeat, and each other
    // column must appear exactly once.
    std::vector<int> seen(13, 0);
    // The grid begins 9 mm right of page.left. On this paper that leaves 786 - 60 - 34 = 692
    // pixels for a block.
    int available = page.right - page.left - Px(90);
    for (size_t b = 0; b < titles.size(); b++) {
        const std::vector<std::string>& t = titles[b];
        EXPECT_EQ(t[0], "T1");
        if (b > 0) {
            EXPECT_EQ(t[1], ". . .") << b;
        }
        if (b + 1 < titles.size()) {
            EXPECT_EQ(t.back(), ". . .") << b;
        }
        for (const std::string& s : t)
            if (s != ". . ." && s != "T1") seen[atoi(s.c_str() + 1)]++;
    }
    for (int c = 2; c <= 12; c++)
        EXPECT_EQ(seen[c], 1) << "column " << c;
    // Every block stays inside the available width.
    int blockStart = 0;
    for (size_t i = 0; i < paper.cells.size(); i++) {
        if (paper.cells[i].x == page.left + Px(90)) blockStart = paper.cells[i].x;
        EXPECT_LE(paper.cells[i].x + paper.cells[i].width - blockStart, available);
    }
}

// No cell of 150 M characters fits in a block, so splitting by width alone could go on forever.
// Reaching T3 within four title rows shows that each block still moves on through the columns.
TEST(PrintGrid, AColumnWiderThanThePageStillEnds) {
    PaperRecorder paper(kWidth, kHeight);
    PrintPage page;
    StartPaper(paper, page);
    Matrix m(3, 2, std::string(150, 'M'));
    PrintTableGrid(paper.dc, &page, m.cells.data(), 3, 2);
    std::vector<std::vector<std::string>> titles = TitleRows(paper);
    ASSERT_FALSE(titles.empty());
    EXPECT_LE(titles.size(), 4u);
    EXPECT_EQ(titles.back().back(), "T3");
}

TEST(PrintGrid, RowsPastThePageBottomRepeatTheTitleRowOnTheNextPage) {
    PaperRecorder paper(kWidth, 500);
    PrintPage page;
    StartPaper(paper, page);
    Matrix m(2, 40, "v");
    PrintTableGrid(paper.dc, &page, m.cells.data(), 2, 40);
    ASSERT_GE(page.pageNumber, 2);
    // The last data row on page 1 has a dotted bottom; page 2 starts with the title row
    // and its first data row has no top edge.
    const Cell* lastOnFirst = NULL;
    // Zero stands for not found. That is unambiguous, since the grid starts on page 1 and cell 0
    // can therefore not be on page 2.
    size_t firstOnSecond = 0;
    for (size_t i = 0; i < paper.cells.size(); i++) {
        if (paper.cells[i].page == 1) lastOnFirst = &paper.cells[i];
        if (paper.cells[i].page == 2 && !firstOnSecond) firstOnSecond = i;
    }
    ASSERT_TRUE(lastOnFirst && firstOnSecond);
    EXPECT_TRUE(lastOnFirst->flags & PRINT_CELL_BOTTOM_DOTTED);
    EXPECT_EQ(paper.cells[firstOnSecond].text, "T1");
    EXPECT_EQ(paper.cells[firstOnSecond + 1].text, "T2");
    EXPECT_EQ(paper.cells[firstOnSecond].flags,
              (unsigned)(PRINT_CELL_LEFT | PRINT_CELL_TOP | PRINT_CELL_BOTTOM));
    // With two columns, the cell two places after the repeated title is the first data cell of
    // page 2. The solid bottom of the title row serves as its top edge, as it does on page 1.
    EXPECT_EQ(paper.cells[firstOnSecond + 2].flags & (PRINT_CELL_TOP | PRINT_CELL_TOP_DOTTED), 0u);
    EXPECT_EQ(paper.Count("Continued on the next page"), page.pageNumber - 1);
    // Every data row was printed once.
    for (int r = 1; r < 40; r++)
        EXPECT_EQ(paper.Count("v1." + std::to_string(r)), 1) << r;
    EXPECT_TRUE(paper.cells.back().flags & PRINT_CELL_BOTTOM);
}

// ---------------------------------------------------------------------------------------------
// Tables and the whole printout

namespace {

// Appends a column to a table, so the order of calls is the order of the columns. calloc leaves
// all unset members zero, and the strings are heap copies. Without a description the column is
// titled by its number when printed, as the "1" in the expected titles shows.
CfgItem* AddColumn(CfgItem* table, int kind, const char* description, const char* name) {
    CfgItem* column = (CfgItem*)calloc(1, sizeof(CfgItem));
    column->kind = kind;
    if (description) column->description = TestList({description});
    column->name = _strdup(name);
    // Walking the address of the link instead of the column lets an empty table and a filled one
    // take the same path.
    CfgItem** link = &table->firstColumn;
    while (*link)
        link = &(*link)->next;
    *link = column;
    return column;
}

// Cells are matched to columns by position, and NULL stays NULL to stand for a missing cell. The
// list must not be longer than row->cells.
void AddRow(CfgItem* table, std::initializer_list<const char*> cells) {
    CfgTableRow* row = CfgAppendRow(&table->attr[CFG_TABLE_ROWS].rows);
    int i = 0;
    for (const char* c : cells) {
        row->cells[i++] = c ? _strdup(c) : NULL;
    }
}

// The route table: a key, an address, a hidden key column, a hidden read-only column and a
// column named "0"; the last two are never printed.
CfgItem* AddRouteTable(TestSection& s) {
    CfgItem* table = s.Add(ITEM_TABLE, NULL, "routes");
    free(table->description);
    // The two entries come out as the heading "Routes (static): ". The description from Add is
    // freed before it is replaced.
    table->description = TestList({"Routes", "static"});
    AddColumn(table, ITEM_ENTRYFIELD_TEXT, NULL, "name");
    CfgItem* ip = AddColumn(table, ITEM_ENTRYFIELD_IPADDRESS, "Network", "net");
    free(ip->description);
    // With two entries the column title is the second one, "Network"; the longer first text does
    // not show up in the printed grid.
    ip->description = TestList({"Network address", "Network"});
    CfgItem* key = AddColumn(table, ITEM_ENTRYFIELD_TEXT, "Key", "key");
    // A hidden entry field keeps its column, with a star in place of each value. The hidden
    // read-only column below is dropped completely, title included.
    SetAttrNumber(key, "hidden", 1);
    CfgItem* internal = AddColumn(table, ITEM_READONLY_TEXT, "Internal", "internal");
    SetAttrNumber(internal, "hidden", 1);
    AddColumn(table, ITEM_ENTRYFIELD_TEXT, "Zero", "0");
    AddRow(table, {"office", "10.1.0.0", "s3cret", "x", "z"});
    // The missing key must print as empty, not as a star, while "y" and "z" are there to show up
    // if one of the two unprinted columns were let through.
    AddRow(table, {"lab", NULL, NULL, "y", "z"});
    return table;
}

std::vector<std::string> CellTexts(const PaperRecorder& paper) {
    std::vector<std::string> out;
    for (const Cell& c : paper.cells)
        out.push_back(c.text);
    return out;
}

} // namespace

TEST(PrintTable, PrintsVisibleColumnsWithTitlesAndHidesSecretCells) {
    PaperRecorder paper(kWidth, kHeight);
    PrintPage page;
    StartPaper(paper, page);
    TestSection s;
    CfgItem* table = AddRouteTable(s);
    PrintTable(paper.dc, &page, table, 1);
    // Missing cells come out as empty text here, not as the ". . ." that PrintTableGrid draws for
    // a NULL cell. With three of the five columns visible, two rows and the titles make nine
    // cells.
    std::vector<std::string> expected = {"1",      "Network",  "Key", // title row
                                         "office", "10.1.0.0", "*",   // hidden key starred
                                         "lab",    "",         ""};   // missing cells empty
    EXPECT_EQ(CellTexts(paper), expected);
    EXPECT_EQ(paper.Count("s3cret"), 0);
}

// The first entry of the menu list is the number of a column, and a row is printed if it has a
// value there. With "2", row b holds a single space and row c nothing, so just row a is left. "0"
// and an empty entry both fall back to column 1, where all three rows have a key.
TEST(PrintTable, StaticTableMenuPrintsOnlyRowsWhoseKeyColumnHasAValue) {
    struct {
        const char* menu;
        std::vector<std::string> expected;
    } cases[] = {
        {"2", {"1", "2", "a", "used"}},
        {"0", {"1", "2", "a", "used", "b", " ", "c", ""}}, // column 1: every row has a key
        {"", {"1", "2", "a", "used", "b", " ", "c", ""}},
    };
    for (auto& c : cases) {
        PaperRecorder paper(kWidth, kHeight);
        PrintPage page;
        StartPaper(paper, page);
        TestSection s;
        CfgItem* table = s.Add(ITEM_TABLE, "T", "t");
        AddColumn(table, ITEM_ENTRYFIELD_TEXT, NULL, "k");
        AddColumn(table, ITEM_ENTRYFIELD_TEXT, NULL, "v");
        AddRow(table, {"a", "used"});
        AddRow(table, {"b", " "});
        AddRow(table, {"c", NULL});
        table->attr[CFG_TABLE_MENU].text = TestList({c.menu, "menu text"});
        PrintTable(paper.dc, &page, table, 1);
        EXPECT_EQ(CellTexts(paper), c.expected) << c.menu;
    }
}

namespace {

// Two sections: a titled one with a group, values of several kinds and items that print
// nothing, and an untitled one with a table, an empty table and a hidden table.
struct FixtureTree {
    TestSection basics{"basics"}, lan{"lan"};
    FixtureTree() {
        basics.section->title = _strdup("General");
        basics.Add(ITEM_GROUP, "Identity");
        basics.Add(ITEM_ENTRYFIELD_TEXT, "Device name", "name")->value = _strdup("r1");
        CfgItem* pw = basics.Add(ITEM_ENTRYFIELD_TEXT, "Password", "pw");
        pw->value = _strdup("hunter2");
        SetAttrNumber(pw, "hidden", 1);
        basics.Add(ITEM_ONOFF_SWITCH, "Remote access", "remote")->value = _strdup("1");
        basics.Add(ITEM_STATIC_TEXT, "Some explanation");
        basics.Add(ITEM_SEPARATOR);
        // Without a description the label falls back to the item's name, which gives "contact: ".
        basics.Add(ITEM_ENTRYFIELD_TEXT, NULL, "contact")->value = _strdup("admin");
        AddRouteTable(lan);
        lan.Add(ITEM_TABLE, "Filters", "filters");
        CfgItem* hidden = lan.Add(ITEM_TABLE, "Secret table", "secrets");
        SetAttrNumber(hidden, "hidden", 1);
        AddRow(hidden, {"never"});
        // Puts the sections in one list, basics before lan, and gives lan the same head as a
        // parsed tree would have.
        basics.section->next = lan.section;
        lan.section->firstSection = basics.section;
    }
    // Runs before the members are destroyed. lan goes first, being declared last, so without this
    // basics.section->next would still point to it while basics is cleaned up.
    ~FixtureTree() { basics.section->next = NULL; }
};

std::string Today() {
    char date[256] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, NULL, NULL, date, sizeof date);
    return date;
}

} // namespace

TEST(PrintConfiguration, WholePrintoutDrawsTheTreeInOrder) {
    PaperRecorder paper(kWidth, kHeight);
    PrintJobHooks hooks = paper.Hooks();
    PrintSetJobHooks(&hooks);
    FixtureTree tree;
    // Set OLVARN_PRINT_BMP to a path to keep the first page for a look.
    paper.savePage1 = getenv("OLVARN_PRINT_BMP");
    int pages = PrintConfigurationPages("r1", "R200", "4.12", 0, NULL, tree.basics.section, 1, 0,
                                        paper.dc, NULL);
    // The hooks lead to a recorder on this test's stack, so they are taken out before the checks,
    // where a failing ASSERT would leave the test early and keep them installed for later ones.
    PrintSetJobHooks(NULL);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(paper.docsStarted, 1);
    EXPECT_EQ(paper.docsEnded, 1);
    EXPECT_EQ(paper.pagesEnded, 1);
    EXPECT_EQ(paper.docName, "Configuration of 'r1'");
    std::vector<std::string> texts = paper.TextsOfPage(1);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].rfind("Page 1 - Printed with ", 0), 0u);
    EXPECT_EQ(texts[0].substr(texts[0].size() - Today().size() - 3), " - " + Today());
    std::vector<std::string> body(texts.begin() + 1, texts.end());
    // A field gives two texts, label and value, and the switch value "1" reads "On". A titled
    // section is headed by title and name, an untitled one by its name. The static text, the
    // separator and the hidden table leave no entry, while the empty table prints a line saying
    // so.
    std::vector<std::string> expected = {
        "Configuration of 'r1'",
        "R200 with firmware version 4.12",
        "General - basics",
        "Identity",
        "Device name: ",
        "r1",
        "Password: ",
        "*",
        "Remote access: ",
        "On",
        "contact: ",
        "admin",
        "lan",
        "Routes (static): ",
        "1",
        "Network",
        "Key",
        "office",
        "10.1.0.0",
        "*",
        "lab",
        "",
        "",
        "Filters: ",
        "(no entries in this table)",
    };
    EXPECT_EQ(body, expected);
    // Counts cannot be negative, so a sum of zero means that none of the three hidden values was
    // drawn on any page.
    EXPECT_EQ(paper.Count("hunter2") + paper.Count("s3cret") + paper.Count("never"), 0);
}

TEST(PrintConfiguration, LongTreeBreaksPagesWithFootersAndContinuationBoxes) {
    PaperRecorder paper(kWidth, 600);
    PrintJobHooks hooks = paper.Hooks();
    PrintSetJobHooks(&hooks);
    TestSection s("long");
    for (int i = 0; i < 80; i++) {
        std::string label = "Value " + std::to_string(i);
        s.Add(ITEM_ENTRYFIELD_TEXT, label.c_str(), "v")->value = _strdup(std::to_string(i).c_str());
    }
    int pages = PrintConfigurationPages("r1", "R200", "4.12", 1, "office.qvf", s.section, 1, 1,
                                        paper.dc, NULL);
    PrintSetJobHooks(NULL);
    // More than two pages are needed so that one of them is both reached by a break and ended by
    // one.
    ASSERT_GT(pages, 2);
    EXPECT_EQ(paper.pagesEnded, pages);
    // Here the job runs a start step for page 1 as well, so starts equal pages, unlike in the
    // tests that begin with StartPaper.
    EXPECT_EQ(paper.pagesStarted, pages);
    EXPECT_EQ(paper.Count("Continued on the next page"), pages - 1);
    for (int p = 1; p <= pages; p++) {
        std::vector<std::string> t = paper.TextsOfPage(p);
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[0].rfind("Page " + std::to_string(p) + " - ", 0), 0u);
        // The footer is the first text of each page and the header line comes next, from the title
        // box on page 1 and from the continuation box on later ones. With a file name given, that
        // line names the file instead of the device.
        EXPECT_EQ(t[1], "Configuration file 'office.qvf'");
    }
    for (int i = 0; i < 80; i++)
        EXPECT_EQ(paper.Count("Value " + std::to_string(i) + ": "), 1) << i;
}

TEST(PrintConfiguration, PrintToNamedPrinterTitlesWithTheFileNameOrFailsWithoutPrinter) {
    PaperRecorder paper(kWidth, kHeight);
    // Static so that the captureless openPrinter lambda can reach it. It is assigned in a separate
    // statement because a static initialiser would run once and keep the DC of the first run if
    // the test is repeated.
    static HDC printerDc;
    printerDc = paper.dc;
    PrintJobHooks hooks = paper.Hooks();
    FixtureTree tree;
    CfgDescription description = {};
    description.firstSection = tree.basics.section;
    DeviceEntry device = {};
    xUtilCopyText(device.name, sizeof device.name, "r1");
    xUtilCopyText(device.deviceType, sizeof device.deviceType, "R200");
    xUtilCopyText(device.firmwareVersion, sizeof device.firmwareVersion, "4.12");
    device.cfgDescription = &description;
    char path[] = "C:\\configs\\office.qvf";
    device.filePath = path;

    // Counts open attempts minus closes. "Missing" adds 1, "Office printer" adds 1 and its close
    // takes 1 away, which leaves 1; closing the failed open as well would give 0.
    static int opened;
    opened = 0;
    hooks.openPrinter = [](const char* name, const char*, const char*, void*) -> HDC {
        opened++;
        return strcmp(name, "Office printer") ? NULL : printerDc;
    };
    hooks.closePrinter = [](HDC, void*) { opened--; };
    PrintSetJobHooks(&hooks);
    EXPECT_EQ(PrintConfigurationTo(NULL, &device, "Missing", "winspool", "LPT1:"), 0);
    EXPECT_EQ(paper.docsStarted, 0);
    EXPECT_EQ(PrintConfigurationTo(NULL, &device, "Office printer", "winspool", "LPT1:"), 1);
    PrintSetJobHooks(NULL);
    EXPECT_EQ(opened, 1); // the failed open was not closed, the good one was
    EXPECT_EQ(paper.docName, "Configuration file 'office.qvf'");
    EXPECT_EQ(paper.Count("hunter2"), 0);
    // One star for the password and one for the key of the office route, although the caller asked
    // for no hiding. The lab route has no key and gets no star.
    EXPECT_EQ(paper.Count("*"), 2);
}

// ---------------------------------------------------------------------------------------------
// Print dialog options and the range of sections

namespace {

// Five titled sections (one title twice) and an untitled one, linked as a tree.
struct RangeTree {
    CfgSection* first = NULL;
    RangeTree() {
        const char* titles[] = {"Basics", "LAN", NULL, "WAN", "LAN", "Firewall", "Time"};
        CfgSection** link = &first;
        int i = 0;
        for (const char* t : titles) {
            std::string name = "s" + std::to_string(i++);
            CfgSection* s = NewTestSection(name.c_str());
            if (t) s->title = _strdup(t);
            AddTestItem(s, ITEM_ENTRYFIELD_TEXT, "Item", "item");
            *link = s;
            link = &s->next;
        }
        for (CfgSection* s = first; s; s = s->next)
            s->firstSection = first;
    }
    // Frees whatever hangs on first at that moment. A test that shortens the list must therefore
    // store the new head in first, as the range test does. next is read before its section is
    // freed.
    ~RangeTree() {
        while (first) {
            CfgSection* next = first->next;
            CfgFreeSection(first);
            first = next;
        }
    }
    // Lists the section names in order and puts "!" after one whose firstSection is not the
    // current head, so a single string comparison checks both kinds of link.
    std::string Names() const {
        std::string out;
        for (CfgSection* s = first; s; s = s->next)
            out += std::string(s->name) + (s->firstSection == first ? " " : "! ");
        return out;
    }
};

// Splits a list in which each entry ends with a zero and an empty entry ends the whole. The step
// of strlen + 1 moves over the terminator to the next entry.
std::vector<std::string> Entries(const char* list) {
    std::vector<std::string> out;
    for (const char* p = list; *p; p += strlen(p) + 1)
        out.push_back(p);
    return out;
}

} // namespace

TEST(PrintOptions, TitlesAreCollectedOnceInTreeOrderAndOverflowIsLeftOut) {
    RangeTree tree;
    PrintOptions options;
    // Seven sections give five titles: the untitled one is skipped and the second "LAN" is already
    // in the list.
    EXPECT_EQ(PrintCollectTitles(tree.first, &options), 5);
    EXPECT_EQ(Entries(options.titles),
              (std::vector<std::string>{"Basics", "LAN", "WAN", "Firewall", "Time"}));

    // A long title leaves room for the two short ones that follow; the later ones are left out.
    std::string big(PRINT_TITLES_SIZE - 20, 'x');
    free(tree.first->next->title);
    tree.first->next->title = _strdup(big.c_str());
    // With their terminators, "Basics" and the long title take PRINT_TITLES_SIZE - 12 bytes, and
    // "WAN" and "LAN" bring that to PRINT_TITLES_SIZE - 4. "Firewall" needs 9 more and "Time"
    // needs 5, so both stay out. "LAN" now follows "WAN" because its first holder was renamed and
    // the later section supplies it.
    EXPECT_EQ(PrintCollectTitles(tree.first, &options), 4);
    EXPECT_EQ(Entries(options.titles), (std::vector<std::string>{"Basics", big, "WAN", "LAN"}));
}

// Ticking goes by title, so "LAN" keeps both s1 and s4. The untitled s2 cannot be ticked and stays
// in every case, even when no title matches.
TEST(PrintOptions, RangeKeepsTheTickedAndUntitledSections) {
    struct {
        std::vector<const char*> ticked;
        const char* expected;
    } cases[] = {
        {{"LAN", "Time"}, "s1 s2 s4 s6 "},
        {{"Basics"}, "s0 s2 "},
        {{"Nothing"}, "s2 "},
    };
    for (auto& c : cases) {
        RangeTree tree;
        std::string list;
        for (const char* t : c.ticked)
            list += std::string(t) + '\0';
        list += '\0';
        // The first section may be among those dropped, so the head can change and has to be
        // stored back before Names and the destructor use it.
        tree.first = PrintApplyRange(tree.first, list.c_str());
        EXPECT_EQ(tree.Names(), c.expected);
    }
}

namespace {

HWND messageBoxSeen;
// Timer callback that closes the expected message box. The click on OK does not return while the
// box is open, but the box's own message loop still dispatches timers, which lets this run. A
// timer callback has no user argument, hence the global.
void CALLBACK CloseMessageBox(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindWindowA("#32770", "Print");
    // The dialog under test can have the same window class and title, but it was created without
    // an owner. The owner check singles out the message box.
    for (; box; box = FindWindowExA(NULL, box, "#32770", "Print"))
        if (GetWindow(box, GW_OWNER)) {
            messageBoxSeen = box;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
}

INT_PTR CALLBACK HookAsDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return (INT_PTR)PrintHookProc(dialog, message, wParam, lParam);
}

} // namespace

TEST(PrintOptions, HookAddsOptionsAndTakesTheTickedSections) {
    TestSection s;
    s.Add(ITEM_ENTRYFIELD_TEXT, "Copies", "copies");
    DLGTEMPLATE* tpl =
        BuildDlgTemplate(GetModuleHandleA(NULL), s.first(), "Print", DLG_KIND_TABLE_ENTRY);
    ASSERT_TRUE(tpl);
    PrintOptions options = {};
    options.flags = PRINT_HIDE_PASSWORDS;
    // The 16 bytes are 7 for "Basics", 4 for "LAN" and 4 for "WAN", each with its terminator, plus
    // the final zero that ends the list.
    memcpy(options.titles, "Basics\0LAN\0WAN\0\0", 16);
    PRINTDLGA pd = {};
    pd.lStructSize = sizeof pd;
    pd.lCustData = (LPARAM)&options;
    // With no PRINTDLG in the parameter the hook has no options to add, so this first dialog gives
    // the plain size to compare with.
    HWND before = CreateDialogIndirectParamA(GetModuleHandleA(NULL), tpl, NULL, HookAsDialog, 0);
    RECT plain;
    GetWindowRect(before, &plain);
    DestroyWindow(before);
    HWND dialog =
        CreateDialogIndirectParamA(GetModuleHandleA(NULL), tpl, NULL, HookAsDialog, (LPARAM)&pd);
    // Read before free, which could change the last error.
    DWORD error = GetLastError();
    free(tpl);
    ASSERT_TRUE(dialog) << error;
    // The bottom value is in dialog units. MapDialogRect turns it into pixels for the dialog's
    // font, which makes the expected growth independent of the system font.
    RECT grown, extra = {0, 0, 0, 69};
    GetWindowRect(dialog, &grown);
    MapDialogRect(dialog, &extra);
    EXPECT_EQ((grown.bottom - grown.top) - (plain.bottom - plain.top), extra.bottom);

    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_PRINT_HIDE), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_PRINT_LARGE), BST_UNCHECKED);
    HWND list = GetDlgItem(dialog, IDC_PRINT_SECTIONS);
    ASSERT_TRUE(list);
    EXPECT_FALSE(IsWindowVisible(list));
    // The options sit below the dialog's own controls.
    RECT field, group;
    GetWindowRect(GetDlgItem(dialog, DLG_FIRST_ITEM_ID + 1), &field);
    GetWindowRect(GetDlgItem(dialog, IDC_PRINT_OPTIONS), &group);
    EXPECT_GE(group.top, field.bottom);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);

    // Range on, nothing ticked: the message keeps the options as they were.
    CheckDlgButton(dialog, IDC_PRINT_RANGE, BST_CHECKED);
    // CheckDlgButton changes the mark without notifying the dialog, so the click is sent by hand
    // to make the hook show the list.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PRINT_RANGE, BN_CLICKED),
                 (LPARAM)GetDlgItem(dialog, IDC_PRINT_RANGE));
    EXPECT_TRUE(IsWindowVisible(list));
    messageBoxSeen = NULL;
    // Started before the OK command, because that call blocks in the message box. The timer
    // repeats every 100 ms, so a box that opens late is caught by a later tick.
    UINT_PTR timer = SetTimer(NULL, 0, 100, CloseMessageBox);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    KillTimer(NULL, timer);
    EXPECT_TRUE(messageBoxSeen);
    EXPECT_EQ(options.flags, (uint32_t)PRINT_HIDE_PASSWORDS);

    // Space ticks the current line; large fonts on, passwords off.
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
    CheckDlgButton(dialog, IDC_PRINT_LARGE, BST_CHECKED);
    CheckDlgButton(dialog, IDC_PRINT_HIDE, BST_UNCHECKED);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(options.flags, (uint32_t)(PRINT_LARGE_FONTS | PRINT_SELECTED_RANGE));
    // A successful OK replaces the list of all titles in options with just the ticked ones.
    EXPECT_EQ(Entries(options.titles), (std::vector<std::string>{"LAN"}));

    // A click on a line's check image toggles it; a click on its text only selects it.
    RECT line;
    SendMessageA(list, LB_GETITEMRECT, 2, (LPARAM)&line);
    LPARAM onCheck = MAKELPARAM(line.left + 4, (line.top + line.bottom) / 2);
    LPARAM onText = MAKELPARAM(line.left + 40, (line.top + line.bottom) / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, onCheck);
    SendMessageA(list, WM_LBUTTONUP, 0, onCheck);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, onText);
    SendMessageA(list, WM_LBUTTONUP, 0, onText);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    // "WAN" was ticked by the click on its check image. Had the click on the text toggled it too,
    // it would be off again and missing here.
    EXPECT_EQ(Entries(options.titles), (std::vector<std::string>{"LAN", "WAN"}));
    DestroyWindow(dialog);
}
