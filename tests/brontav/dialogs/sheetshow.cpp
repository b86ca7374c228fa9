// Shows the configuration sheet on the test fixture in a language, optionally with its table
// dialog, entry dialog or static table menu open, for tools/screenshot-cfgpages.sh; not a test.
// Arguments: language (en, de, fr, it), what (sheet, table, entry, menu), seconds, and a file
// that is created once the window to shoot is up.
#include "sheettest.h"

#include <stdlib.h>
#include <string.h>

// The match is exact and case-sensitive, so "en", "DE" and unknown codes all end at US English.
static LANGID LanguageOf(const char* code) {
    if (strcmp(code, "de") == 0) return MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
    if (strcmp(code, "fr") == 0) return MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);
    if (strcmp(code, "it") == 0) return MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN);
    return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

// Leaves an empty file whose existence is the signal. A path that can't be opened is passed over,
// and the window still shows.
static void Ready(const char* path) {
    FILE* f = fopen(path, "w");
    if (f) fclose(f);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char lang[8] = "en", what[16] = "sheet", ready[MAX_PATH] = "ready.txt";
    int seconds = 20;
    if (__argc > 1) xUtilCopyText(lang, sizeof lang, __argv[1]);
    if (__argc > 2) xUtilCopyText(what, sizeof what, __argv[2]);
    if (__argc > 3) seconds = atoi(__argv[3]);
    if (__argc > 4) xUtilCopyText(ready, sizeof ready, __argv[4]);
    // Set on the thread that later runs the sheet, before the fixture is read or any window
    // exists.
    SetThreadLocale(MAKELCID(LanguageOf(lang), SORT_DEFAULT));
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    CfgDescription* tree = ReadSheetFixture();
    if (!tree) return 1;
    DeviceEntry device = {};
    xUtilCopyText(device.name, sizeof device.name, "lab-dev");
    xUtilCopyText(device.deviceType, sizeof device.deviceType, "T-100");
    device.cfgDescription = tree;
    CfgItem* routes = CfgFindItem(tree->firstSection, "Routes");
    CfgItem* ports = CfgFindItem(tree->firstSection, "Ports");

    // The steps hold references to locals of this function, which stay valid because RunScripted
    // returns before they go out of scope.
    Script script;
    HWND sheet = NULL;
    DWORD shown = 0;
    script.Then("the sheet", [&] {
        HWND top = TopDialog();
        if (!top || !CfgSheetDescription(top) || !CurrentPage(top)) return false;
        sheet = top;
        if (strcmp(what, "sheet") != 0) ChooseGroup(sheet, 1);
        return true;
    });
    if (strcmp(what, "sheet") != 0) {
        int page = strcmp(what, "menu") == 0 ? PAGE_PORTS : PAGE_ROUTES;
        CfgItem* table = page == PAGE_PORTS ? ports : routes;
        // page and table are copied because they belong to the enclosing block, which has ended by
        // the time the step runs.
        script.Then("the table's page", [&, page, table] {
            HWND current = CurrentPage(sheet);
            // On another page the step only posts the selection and returns false. A later tick
            // checks again, so the click goes to the right page once it is current.
            if (SendMessageA(sheet, PSM_HWNDTOINDEX, (WPARAM)current, 0) != page) {
                PostMessageA(sheet, PSM_SETCURSEL, (WPARAM)page, 0);
                return false;
            }
            int id = ItemId(current, table);
            if (!id) return false;
            PostClick(current, id);
            return true;
        });
    }
    if (strcmp(what, "table") == 0 || strcmp(what, "entry") == 0)
        script.Then("the table dialog", [&] {
            HWND top = TopDialog();
            // The list control tells the table dialog from the sheet and from the entry dialog.
            if (!top || top == sheet || !GetDlgItem(top, IDC_CFG_TABLE_LIST)) return false;
            if (strcmp(what, "entry") == 0) PostClick(top, IDC_CFG_TABLE_EDIT);
            return true;
        });
    if (strcmp(what, "entry") == 0)
        script.Then("the entry dialog", [&] {
            HWND top = TopDialog();
            return top && top != sheet && !GetDlgItem(top, IDC_CFG_TABLE_LIST) &&
                   GetDlgItem(top, DLG_FIRST_ITEM_ID);
        });
    if (strcmp(what, "menu") == 0)
        script.Then("the menu", [&] { return FindMenuWindow() != NULL; });
    script.Then(
        "the time to look",
        [&] {
            // The first call starts the clock and creates the file, so a script that timed out
            // earlier never signals ready.
            if (!shown) {
                shown = GetTickCount();
                Ready(ready);
            }
            if (GetTickCount() - shown < (DWORD)seconds * 1000) return false;
            // Each later tick then cancels one window, innermost first, until the sheet call
            // returns.
            script.aborted = true; // closes every window
            return true;
        },
        (DWORD)seconds * 1000 + 5000);
    // The bound of the last step outlasts its wait: 20 seconds wait 20000 ms against a bound of
    // 25000, so it ends by itself.
    RunScripted(script, [&] { return CfgPropertySheet(NULL, &device); });
    CfgFreeDescription(tree);
    return 0;
}
