// The configuration printout: the walk over a configuration tree into headings, value rows and
// table grids, and the print job on a named printer.
#include "brontav/dialogs/cfgdlg.h"

#include <string.h>

// Turns a configuration tree into a print job: PrintConfigurationTo opens the printer and picks
// the title's source, PrintConfigurationPages opens the document, draws the first frame and title
// box and walks the sections and their items, and PrintItem chooses the layout by kind. Page
// breaks happen inside the layout calls, so the walk checks page.failed between items. The hooks
// kept here replace single printer calls and have to be set before a job starts, since the page
// copies some of them at its beginning.
static PrintJobHooks g_jobHooks;

void PrintSetJobHooks(const PrintJobHooks* hooks) {
    if (hooks)
        g_jobHooks = *hooks;
    else
        memset(&g_jobHooks, 0, sizeof g_jobHooks);
}

static void PrintItem(HDC printer, PrintPage* page, const CfgItem* item, const char* on,
                      const char* off, const char* noEntries) {
    switch (item->kind) {
    case ITEM_GROUP: {
        const char* text = PrintDescriptionEntry(item, 0);
        PrintGroupHeading(printer, page, text ? text : "");
        return;
    }
    // These kinds have to be named, as the default branch would print a row for them.
    case ITEM_GROUP_LOGO:
    case ITEM_GROUP_END:
    case ITEM_SEPARATOR:
    case ITEM_STATIC_TEXT:
    case ITEM_STATIC_ICON:
        return;
    case ITEM_TABLE: {
        if (item->attr[CFG_TABLE_HIDDEN].n == 1) return;
        char label[512];
        const char* first = PrintDescriptionEntry(item, 0);
        const char* second = PrintDescriptionEntry(item, 1);
        if (second)
            snprintf(label, sizeof label, "%s (%s)", first ? first : "", second);
        else
            xUtilCopyText(label, sizeof label, first ? first : "");
        // A table without rows becomes a plain row with the no-entries text. Otherwise the label
        // is printed without a value as a caption, and the grid follows after a gap of one 1-point
        // line.
        if (!item->attr[CFG_TABLE_ROWS].rows) {
            PrintValueRow(printer, page, label, noEntries);
            return;
        }
        PrintValueRow(printer, page, label, NULL);
        PrintSkipLine(printer, page, 1);
        // Hidden cells never reach paper in the clear.
        PrintTable(printer, page, item, 1);
        return;
    }
    default: {
        // The label falls back to the item's name and then to an empty string, so the row is
        // printed even for an item with no description.
        const char* label = PrintDescriptionEntry(item, 0);
        if (!label) label = item->name ? item->name : "";
        const char* value = CfgFormatValue(item, item->value, on, off, 1);
        PrintValueRow(printer, page, label, value ? value : "");
        return;
    }
    }
}

// Returns the number of pages, or 0 when the job could not be started or broke off. The printer DC
// stays with the caller.
int PrintConfigurationPages(const char* deviceName, const char* deviceType,
                            const char* firmwareVersion, int fromFile, const char* fileDisplayName,
                            CfgSection* firstSection, int hidePasswords, int largeFonts,
                            HDC printer, const char* outputFile) {
    (void)hidePasswords; // hidden values are printed as stars in any case
    if (!printer) return 0;
    PrintPage page;
    // Comes before the assignments below, since it clears the page. Only positive hook measures
    // replace the printer's own; the font sizes are in points, so a changed dpiY also changes
    // their pixels.
    PrintPageInit(&page, printer, largeFonts);
    HINSTANCE module = GetModuleHandleA(NULL);
    page.module = module;
    if (g_jobHooks.width > 0) page.width = g_jobHooks.width;
    if (g_jobHooks.height > 0) page.height = g_jobHooks.height;
    if (g_jobHooks.dpiX > 0) page.dpiX = g_jobHooks.dpiX;
    if (g_jobHooks.dpiY > 0) page.dpiY = g_jobHooks.dpiY;
    page.startPage = g_jobHooks.startPage;
    page.endPage = g_jobHooks.endPage;
    page.onText = g_jobHooks.onText;
    page.onCell = g_jobHooks.onCell;
    page.user = g_jobHooks.user;

    char format[256];
    if (fromFile && fileDisplayName && *fileDisplayName) {
        PrintLoadString(module, IDS_PRINT_TITLE_FILE, "Configuration file '%s'", format,
                        sizeof format);
        snprintf(page.header[0], sizeof page.header[0], format, fileDisplayName);
    } else {
        PrintLoadString(module, IDS_PRINT_TITLE_DEVICE, "Configuration of '%s'", format,
                        sizeof format);
        snprintf(page.header[0], sizeof page.header[0], format, deviceName ? deviceName : "");
    }
    PrintLoadString(module, IDS_PRINT_SUBTITLE, "%s with firmware version %s", format,
                    sizeof format);
    snprintf(page.header[1], sizeof page.header[1], format, deviceType ? deviceType : "",
             firmwareVersion ? firmwareVersion : "");
    if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, NULL, NULL, page.header[2],
                       sizeof page.header[2]) <= 0)
        page.header[2][0] = 0;

    char on[64], off[64], noEntries[256];
    PrintLoadString(module, IDS_CFG_ON, "On", on, sizeof on);
    PrintLoadString(module, IDS_CFG_OFF, "Off", off, sizeof off);
    PrintLoadString(module, IDS_PRINT_NO_ENTRIES, "(no entries in this table)", noEntries,
                    sizeof noEntries);

    DOCINFOA doc = {};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = page.header[0];
    doc.lpszOutput = outputFile && *outputFile ? outputFile : NULL;
    int started = g_jobHooks.startDoc ? g_jobHooks.startDoc(printer, &doc, g_jobHooks.user)
                                      : StartDocA(printer, &doc) > 0;
    if (!started) return 0;
    int pageStarted = page.startPage ? page.startPage(printer, &page) : StartPage(printer) > 0;
    if (!pageStarted) {
        // The document is already open here, so it has to be closed even though no page was drawn.
        // The endDoc hook stands in for AbortDoc as well as EndDoc.
        if (g_jobHooks.endDoc)
            g_jobHooks.endDoc(printer, g_jobHooks.user);
        else
            AbortDoc(printer);
        return 0;
    }
    // The frame must come first: it sets left, right, y and bottom, which the title box uses.
    PrintPageFrame(printer, &page);
    PrintTitleBox(printer, &page);

    for (CfgSection* section = firstSection; section && !page.failed; section = section->next) {
        char heading[512];
        if (section->title && *section->title)
            snprintf(heading, sizeof heading, "%s - %s", section->title,
                     section->name ? section->name : "");
        else
            xUtilCopyText(heading, sizeof heading, section->name ? section->name : "");
        PrintSectionHeading(printer, &page, heading);
        for (CfgItem* item = section->firstItem; item && !page.failed; item = item->next)
            PrintItem(printer, &page, item, on, off, noEntries);
    }

    // After a failure there may be no open page, since PrintNewPage can fail between ending one
    // and starting the next.
    if (!page.failed) {
        if (page.endPage)
            page.endPage(printer, &page);
        else
            EndPage(printer);
    }
    if (g_jobHooks.endDoc)
        g_jobHooks.endDoc(printer, g_jobHooks.user);
    else if (page.failed)
        AbortDoc(printer);
    else
        EndDoc(printer);
    // pageNumber starts at 1 and grows with each break, so the last number is the count.
    return page.failed ? 0 : page.pageNumber;
}

int PrintConfigurationTo(HWND owner, DeviceEntry* device, const char* printer, const char* driver,
                         const char* port) {
    (void)owner;
    if (!device || !device->cfgDescription || !printer) return 0;
    // The hook takes the printer name first, CreateDCA the driver.
    HDC dc = g_jobHooks.openPrinter ? g_jobHooks.openPrinter(printer, driver, port, g_jobHooks.user)
                                    : CreateDCA(driver, printer, port, NULL);
    if (!dc) return 0;
    // A device with a file path is titled by the file's name, otherwise by its own name.
    const char* fileName =
        device->filePath && *device->filePath ? PrintFileNamePart(device->filePath) : NULL;
    int pages = PrintConfigurationPages(device->name, device->deviceType, device->firmwareVersion,
                                        fileName != NULL, fileName,
                                        device->cfgDescription->firstSection, 1, 0, dc, NULL);
    // The DC is released whether or not the pages succeeded.
    if (g_jobHooks.closePrinter)
        g_jobHooks.closePrinter(dc, g_jobHooks.user);
    else
        DeleteDC(dc);
    return pages > 0;
}
