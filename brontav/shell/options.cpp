// The options sheet: the General, Search and Tools pages. Each page reads its [Options] keys
// when it opens and writes them only when the sheet is confirmed; the rest of the program reads
// the same keys at their next use.
#include "brontav/shell/shell.h"

#include <prsht.h>

int OptionsWriteFlag(const char* key, int on) {
    return WritePrivateProfileStringA(kOptionsSection, key, on ? "1" : "0", ShellIniFile) ? 1 : 0;
}

INT_PTR OptionsSheet(HWND owner) {
    const int ids[3] = {IDD_OPTIONS_GENERAL, IDD_OPTIONS_SEARCH, IDD_OPTIONS_TOOLS};
    const DLGPROC procs[3] = {OptionsGeneralPageProc, OptionsSearchPageProc, OptionsToolsPageProc};
    PROPSHEETPAGEA pages[3] = {};
    for (int i = 0; i < 3; i++) {
        // The templates of the UI language, whatever language the thread has.
        pages[i].dwSize = sizeof(PROPSHEETPAGEA); // the sheet steps through the array by it
        pages[i].dwFlags = PSP_DLGINDIRECT;
        pages[i].hInstance = ShellInstance;
        pages[i].pResource = ShellDialogTemplate(ids[i]);
        pages[i].pfnDlgProc = procs[i];
        if (!pages[i].pResource) return -1;
    }
    char caption[128];
    xUtilCopyText(caption, sizeof caption, ShellString(IDS_OPTIONS_TITLE));
    PROPSHEETHEADERA header = {};
    header.dwSize = PROPSHEETHEADERA_V1_SIZE;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = owner;
    header.hInstance = ShellInstance;
    header.pszCaption = caption;
    header.nPages = 3;
    header.ppsp = pages;
    return PropertySheetA(&header);
}
