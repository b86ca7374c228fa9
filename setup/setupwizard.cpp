// setup.exe's wizard: the run data of the pages, the sheet assembled in its fixed order with the
// plug-ins' pages at their positions, and the hidden main window that owns it.
#include "setup/setupinternal.h"

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>

#include "setup/res/setupres.h"

// The Wizard97 flag of the version 4.71 headers; later headers give the name another value.
#define SETUP_PSH_WIZARD97_471 0x00002000

// Works out the sheet's layout for RunSheet, which adds the pages in the order assumed here. There
// are eight built-in pages; at positions 0, 2, 6 and 9 the first plug-in page takes a built-in
// page's place, so just the further ones count as extra. Three pages at position 0 and one at
// position 4 give 2 + 1 extras: finish 8, remove 9, remove-complete 10, and 11 pages. finishIndex
// leaves out position 8, so it is the index of the first page there, if there is one.
int CountWizardPages(const int counts[SETUP_PLUGIN_POSITIONS], int* finishIndex, int* removeIndex,
                     int* removeCompleteIndex) {
    int c[SETUP_PLUGIN_POSITIONS];
    for (int p = 0; p < SETUP_PLUGIN_POSITIONS; p++) {
        c[p] = counts[p] > 0 ? counts[p] : 0;
        // Positions 0, 2, 6 and 9 replace a built-in page.
        if (p == 0 || p == 2 || p == 6 || p == 9) c[p] = c[p] > 0 ? c[p] - 1 : 0;
    }
    int beforeFinish = 0;
    for (int p = 0; p <= 7; p++)
        beforeFinish += c[p];
    int total = beforeFinish + c[8] + c[9];
    if (finishIndex) *finishIndex = 5 + beforeFinish;
    if (removeIndex) *removeIndex = total + 6;
    if (removeCompleteIndex) *removeCompleteIndex = total + 7;
    return total + 8;
}

// Gathers what the pages share. Several fields are pointers into SetupState rather than copies, so
// a page that sets busy or restart through them changes what SetupMainWndProc and SetupWizard
// read. The image list, icons and fonts belong to this data until FreeWizardData.
int InitWizardData(SetupWizardData* data, HINF inf) {
    memset(data, 0, sizeof *data);
    data->inf = inf;
    data->images = ImageList_LoadImageA(SetupInstance, MAKEINTRESOURCEA(IDB_IMAGES), 16, 0,
                                        RGB(0, 128, 128), IMAGE_BITMAP, 0);
    HDC dc = GetDC(NULL);
    data->exteriorTitleFont = xUtilCreateShellFont(dc, 1);
    data->interiorTitleFont = xUtilCreateShellFont(dc, 2);
    ReleaseDC(NULL, dc);
    if (data->images) {
        data->icons[0] = ImageList_GetIcon(data->images, 70, ILD_NORMAL);
        data->icons[1] = ImageList_GetIcon(data->images, 69, ILD_NORMAL);
    }
    xUtilLoadStringEx(SetupInstance, IDS_WELCOME_TITLE, data->welcomeTitle,
                      sizeof data->welcomeTitle);
    xUtilLoadStringEx(SetupInstance, IDS_WELCOME_TEXT, data->welcomeText, sizeof data->welcomeText);
    data->unattended = SetupState.unattended;
    data->requestedKeys = SetupState.requestedKeys;
    InitPlatformSectionNames(inf, &data->sections);
    data->language = SetupState.language;
    // Works on the names that InitPlatformSectionNames has just filled in, so the order of the two
    // calls matters.
    ChooseLanguageProductsSection(inf, &data->sections, data->language);
    data->busy = &SetupState.busy;
    data->restart = &SetupState.restart;
    data->finishIndex = &SetupState.finishIndex;
    data->removeCompleteIndex = &SetupState.removeCompleteIndex;
    return 1;
}

// Handles are cleared once freed, so a second call does nothing. The sheet must be closed first,
// since its pages hold a pointer to this data.
void FreeWizardData(SetupWizardData* data) {
    for (HICON& icon : data->icons)
        if (icon) DestroyIcon(icon), icon = NULL;
    if (data->images) ImageList_Destroy(data->images);
    if (data->exteriorTitleFont) DeleteObject(data->exteriorTitleFont);
    if (data->interiorTitleFont) DeleteObject(data->interiorTitleFont);
    data->images = NULL;
    data->exteriorTitleFont = data->interiorTitleFont = NULL;
}

struct BuiltInPage {
    DLGPROC proc;
    int dialog;
    int title, subtitle; // 0 for exterior pages
};

static void AddPage(BYTE** cursor, const BuiltInPage& page, SetupWizardData* data) {
    int exterior = page.title == 0;
    PROPSHEETPAGEA* record = xUtilBuildWizardPage(
        cursor, page.proc, page.dialog, exterior ? NULL : MAKEINTRESOURCEA(page.title),
        exterior ? NULL : MAKEINTRESOURCEA(page.subtitle), !SetupState.wizard97, SetupInstance,
        data->welcomeTitle, exterior, IDB_WATERMARK);
    // The page's procedure gets this record with WM_INITDIALOG and finds the shared data through
    // it.
    record->lParam = (LPARAM)data;
}

// Position p's plug-in pages, or the built-in page they replace when there are none.
static void AddPositionOrPage(BYTE** cursor, int position, const BuiltInPage& page,
                              SetupWizardData* data) {
    // Used for just the four positions that CountWizardPages treats as replacing; another position
    // here would make the page count wrong.
    if (CountPluginPages(position) > 0)
        *cursor = AddPluginPages(position, *cursor, SetupState.wizard97);
    else
        AddPage(cursor, page, data);
}

static HBITMAP PlaceBitmapResource(HWND window, int id, int width, int height, int x, int y) {
    HBITMAP source = LoadBitmapA(SetupInstance, MAKEINTRESOURCEA(id));
    if (!source) return NULL;
    HBITMAP placed = xUtilPlaceBitmap(window, source, width, height, x, y);
    DeleteObject(source);
    return placed;
}

static void RunSheet(HWND mainWindow, SetupWizardData* data) {
    int counts[SETUP_PLUGIN_POSITIONS];
    for (int p = 0; p < SETUP_PLUGIN_POSITIONS; p++)
        counts[p] = CountPluginPages(p);
    int removeIndex = 0;
    int pageCount = CountWizardPages(counts, &SetupState.finishIndex, &removeIndex,
                                     &SetupState.removeCompleteIndex);
    // The common controls step from page to page by each record's dwSize, so the stride of the
    // array must be the record size for the chosen wizard style.
    size_t record = (size_t)PluginPageRecordSize(SetupState.wizard97);
    BYTE* pages = (BYTE*)calloc((size_t)pageCount, record);
    if (!pages) return;
    BYTE* cursor = pages;
    const BuiltInPage welcome = {WizWelcomePageProc, IDD_WELCOME, 0, 0};
    const BuiltInPage license = {WizLicensePageProc, IDD_LICENSE, IDS_LICENSE_TITLE,
                                 IDS_LICENSE_SUBTITLE};
    const BuiltInPage products = {WizProdListPageProc, IDD_PRODUCTS, IDS_PRODUCTS_TITLE,
                                  IDS_PRODUCTS_SUBTITLE};
    const BuiltInPage target = {WizTargetDirPageProc, IDD_TARGETDIR, IDS_TARGET_TITLE,
                                IDS_TARGET_SUBTITLE};
    const BuiltInPage install = {WizInstallPageProc, IDD_INSTALL, IDS_INSTALL_TITLE,
                                 IDS_INSTALL_SUBTITLE};
    const BuiltInPage finish = {WizFinishPageProc, IDD_FINISH, 0, 0};
    const BuiltInPage remove = {WizRemovePageProc, IDD_REMOVE, 0, 0};
    const BuiltInPage removeFinish = {WizFinishPageProc, IDD_REMOVEFINISH, 0, 0};
    // From here to removeFinish the order must match CountWizardPages: a page added or moved here
    // alone would shift the indexes, or overrun or underfill the array.
    AddPositionOrPage(&cursor, 0, welcome, data);
    cursor = AddPluginPages(1, cursor, SetupState.wizard97);
    AddPositionOrPage(&cursor, 2, license, data);
    cursor = AddPluginPages(3, cursor, SetupState.wizard97);
    AddPage(&cursor, products, data);
    cursor = AddPluginPages(4, cursor, SetupState.wizard97);
    AddPage(&cursor, target, data);
    cursor = AddPluginPages(5, cursor, SetupState.wizard97);
    AddPositionOrPage(&cursor, 6, install, data);
    cursor = AddPluginPages(7, cursor, SetupState.wizard97);
    cursor = AddPluginPages(8, cursor, SetupState.wizard97);
    AddPositionOrPage(&cursor, 9, finish, data);
    AddPage(&cursor, remove, data);
    AddPage(&cursor, removeFinish, data);

    PROPSHEETHEADERA header;
    memset(&header, 0, sizeof header);
    HBITMAP watermark = NULL, banner = NULL;
    if (SetupState.wizard97) {
        header.dwSize = sizeof header;
        header.dwFlags = PSH_PROPSHEETPAGE | SETUP_PSH_WIZARD97_471 | PSH_WATERMARK |
                         PSH_USEHBMWATERMARK | PSH_STRETCHWATERMARK | PSH_HEADER | PSH_USEHBMHEADER;
        watermark = PlaceBitmapResource(mainWindow, IDB_WATERMARK, 503, 313, 0, 0);
        banner = PlaceBitmapResource(mainWindow, IDB_HEADER, 503, 58, 443, 5);
        header.hbmWatermark = watermark;
        header.hbmHeader = banner;
    } else {
        // Common controls older than the longer structure accept just the size of its first
        // version.
        header.dwSize = PROPSHEETHEADERA_V1_SIZE;
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD;
    }
    header.hwndParent = mainWindow;
    header.hInstance = SetupInstance;
    header.pszCaption = data->welcomeTitle;
    header.nPages = (UINT)pageCount;
    header.nStartPage = SetupState.mode == 1 ? (UINT)removeIndex : 0;
    header.ppsp = (LPCPROPSHEETPAGEA)pages;
    // The call is modal and returns when the wizard has closed, so the bitmaps and page records
    // can be freed right after it.
    PropertySheetA(&header);
    if (watermark) DeleteObject(watermark);
    if (banner) DeleteObject(banner);
    free(pages);
}

// Runs one whole session: open setup.inf, fill the shared data, check the conditions, build the
// product list, read the plug-ins, show the sheet, then restart if asked. It returns 1 on each
// path, so the result says nothing about success.
int SetupWizard(HWND mainWindow) {
    HINF inf = OpenSetupInf(NULL, SetupInstance);
    if (inf == INVALID_HANDLE_VALUE) return 1;
    SetupWizardData data;
    InitWizardData(&data, inf);
    if (CheckGlobalConditions(inf, SetupInstance, NULL, data.sections.install) &&
        BuildAvailableProductList(inf, NULL, SetupInstance, data.sections.products,
                                  SetupState.mode)) {
        ReadPlugin(inf, SetupState.mode != 1, data.sections.products,
                   SetupState.mode == 1 ? data.sections.remove : data.sections.install);
        RunSheet(mainWindow, &data);
        // Looked at after the sheet has closed, when the install or remove run is over. Restart
        // modes other than 1 and 2 leave the request unanswered.
        if (SetupState.restart) {
            if (SetupState.restartMode == 2)
                RebootSystem();
            else if (SetupState.restartMode == 1)
                SetupPromptReboot(NULL, mainWindow, FALSE);
        }
    }
    // Plug-ins go after the sheet that shows their pages, and setup.inf is closed last because the
    // wizard data refers to it.
    FreePlugins();
    FreeWizardData(&data);
    SetupCloseInfFile(inf);
    return 1;
}

LRESULT CALLBACK SetupMainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The whole wizard runs inside window creation, so CreateWindowExA returns only after it
        // has closed. WM_CLOSE is posted, not sent, so that it is handled once creation is
        // finished and messages are fetched again.
        SetupWizard(window);
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_QUERYENDSESSION:
        // Windows must not end while files, services and entries are half done.
        if (SetupState.busy) {
            // The refused shutdown is remembered: after the sheet, SetupWizard restarts or asks,
            // as the restart mode says.
            SetupState.restart = 1;
            return 0;
        }
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateMainWindow(HINSTANCE instance) {
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SetupMainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_SETUP));
    // PreviousInstance looks for the window by this class name, so the two must agree.
    windowClass.lpszClassName = "SETUP";
    if (!RegisterClassA(&windowClass)) return NULL;
    // Without WS_VISIBLE the window stays hidden; it owns the sheet and receives the
    // end-of-session messages.
    return CreateWindowExA(0, "SETUP", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL,
                           instance, NULL);
}
