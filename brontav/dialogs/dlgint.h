// Small helpers that the dialog files share: the item that a control carries, entries of
// multi-strings and the program's strings. Not part of the folder's interface.
#pragma once

#include "brontav/dialogs/cfgdlg.h"

#include <string>

// The program module, whose resources the dialogs use.
inline HINSTANCE DlgModule() {
    return GetModuleHandleA(NULL);
}

// The item whose pointer the control keeps in its user data, or NULL.
inline CfgItem* DlgCarried(HWND control) {
    return control ? (CfgItem*)GetWindowLongPtrA(control, GWLP_USERDATA) : NULL;
}

// Entry n of a multi-string, NULL past its end or for no list.
inline const char* DlgEntry(const char* list, int n) {
    return list ? xUtilMultiStrNth(list, n) : NULL;
}

// A string of the program in the UI language, or the English text when there is none.
inline std::string DlgLoadText(UINT id, const char* fallback) {
    char text[2048];
    if (LoadStringA(DlgModule(), id, text, sizeof text) <= 0) return fallback;
    return text;
}

// The cell index (from 0) of a column item in its table, or -1.
inline int DlgColumnIndex(const CfgItem* table, const CfgItem* column) {
    int n = 0;
    for (const CfgItem* c = table->firstColumn; c && n < CFG_MAX_COLUMNS; c = c->next, n++)
        if (c == column) return n;
    return -1;
}

// The unattended update's run that a dialog keeps in DWLP_USER.
inline AutoUpdateRun* DlgAutoUpdateRun(HWND dialog) {
    return (AutoUpdateRun*)GetWindowLongPtrA(dialog, DWLP_USER);
}
