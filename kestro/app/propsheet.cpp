// The device property sheet (General, Logging, Advanced) and the program's options sheet
// (Confirmations), both built from heap copies of their page templates in the user's language.
#include "kestro/app/kestro.h"

#include <stdlib.h>

// Builds property sheets in three steps: AddPage loads a template copy and fills a page record,
// RunSheet shows the sheet modally and then frees the copies, and the two public functions choose
// pages and context. The context, page array and array of copies are locals of those functions,
// which works only because RunSheet returns after the sheet has closed.
static void AddPage(PROPSHEETPAGEA* page, void** copy, int templateId, DLGPROC proc,
                    MonPageContext* context) {
    *copy = xUtilLoadDialogTemplate(MonInstance, MAKEINTRESOURCEA(templateId));
    ZeroMemory(page, sizeof *page);
    // The sheet steps through the array by dwSize: it must be the element size.
    page->dwSize = sizeof(PROPSHEETPAGEA);
    page->dwFlags = PSP_DLGINDIRECT;
    page->hInstance = MonInstance;
    page->pResource = (LPCDLGTEMPLATEA)*copy;
    page->pfnDlgProc = proc;
    page->lParam = (LPARAM)context;
}

// Takes over the template copies and frees them in every case; free(NULL) does nothing for one
// that failed to load. If a template is missing, no sheet is shown and the result is -1, the value
// PropertySheetA itself gives on failure.
static INT_PTR RunSheet(HWND owner, const char* caption, PROPSHEETPAGEA* pages, void** copies,
                        int count, DWORD flags) {
    INT_PTR result = -1;
    int ready = 1;
    for (int i = 0; i < count; i++)
        ready &= copies[i] != NULL;
    if (ready) {
        PROPSHEETHEADERA header = {};
        header.dwSize = PROPSHEETHEADERA_V1_SIZE;
        // Without an Apply button, pages get PSN_APPLY through OK.
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | flags;
        header.hwndParent = owner;
        header.hInstance = MonInstance;
        header.pszCaption = caption;
        header.nPages = (UINT)count;
        header.ppsp = pages;
        result = PropertySheetA(&header);
    }
    for (int i = 0; i < count; i++)
        free(copies[i]);
    return result;
}

INT_PTR DevicePropertySheet(HWND mainWindow, const char* caption, MonDevice* device) {
    MonPageContext context = {caption, device};
    PROPSHEETPAGEA pages[3];
    void* copies[3];
    AddPage(&pages[0], &copies[0], IDD_PAGE_GENERAL, GeneralPageProc, &context);
    AddPage(&pages[1], &copies[1], IDD_PAGE_LOGGING, LoggingPageProc, &context);
    AddPage(&pages[2], &copies[2], IDD_PAGE_ADVANCED, AdvancedPageProc, &context);
    return RunSheet(mainWindow, caption, pages, copies, 3, PSH_PROPTITLE);
}

INT_PTR MonitorOptionsSheet(HWND mainWindow) {
    char caption[128];
    LoadStringA(MonInstance, IDS_OPTIONS, caption, sizeof caption);
    // No device here: a page that reads the context's device, as LoggingPageProc does, cannot go
    // on this sheet.
    MonPageContext context = {caption, NULL};
    PROPSHEETPAGEA page;
    void* copy;
    AddPage(&page, &copy, IDD_PAGE_CONFIRM, ConfirmPageProc, &context);
    return RunSheet(mainWindow, caption, &page, &copy, 1, 0);
}
