// Resources in the UI language: strings, dialogs and menus looked up by language first, so the
// choice does not depend on how the system picks among the languages of a resource.
#include "brontav/shell/shell.h"

#include <string.h>

// Finds a resource in four steps (the UI language, its neutral form, US English, then whatever the
// system picks) and hands locked templates or converted strings to the rest of the program.
// FindInLanguage and LockFound pass a missing resource on as NULL, so a loader needs only one test
// at the end. Locked resource memory belongs to the module and is not freed here.
static HRSRC FindInLanguage(LPCSTR type, LPCSTR name) {
    HRSRC found = FindResourceExA(ShellInstance, type, name, ShellUiLanguage);
    if (!found)
        found = FindResourceExA(ShellInstance, type, name,
                                MAKELANGID(PRIMARYLANGID(ShellUiLanguage), SUBLANG_NEUTRAL));
    if (!found)
        found = FindResourceExA(ShellInstance, type, name,
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (!found) found = FindResourceA(ShellInstance, name, type);
    return found;
}

static const void* LockFound(HRSRC found, DWORD* size) {
    if (!found) return NULL;
    HGLOBAL data = LoadResource(ShellInstance, found);
    if (size) *size = SizeofResource(ShellInstance, found);
    return data ? LockResource(data) : NULL;
}

// String id's text from its table block in the UI language; 0 when missing.
static int LoadStringInLanguage(UINT id, char* buffer, int size) {
    DWORD total = 0;
    // Strings are stored in blocks of 16 numbered from 1: id 1607 lies in block 101 (1607 / 16 +
    // 1) at position 7.
    const WCHAR* p =
        (const WCHAR*)LockFound(FindInLanguage(RT_STRING, MAKEINTRESOURCEA(id / 16 + 1)), &total);
    buffer[0] = 0;
    if (!p) return 0;
    const WCHAR* end = p + total / sizeof(WCHAR);
    // An entry is a length word followed by that many characters without a terminator, and an
    // unused id is a lone 0, so entries are skipped by their length.
    for (UINT i = 0; i < id % 16 && p < end; i++)
        p += 1 + *p;
    if (p >= end || *p == 0) return 0;
    int length = *p;
    if (p + 1 + length > end) return 0;
    int n = WideCharToMultiByte(CP_ACP, 0, p + 1, length, buffer, size - 1, NULL, NULL);
    // A text that does not fit makes the conversion return 0, so the buffer ends up empty instead
    // of holding a cut text.
    buffer[n > 0 ? n : 0] = 0;
    return n;
}

const char* ShellString(UINT id) {
    static char buffers[8][1024];
    static int next;
    // The ninth call overwrites the first result; a caller that keeps a text longer must copy it,
    // as ShellProductName does.
    char* buffer = buffers[next];
    next = (next + 1) % 8;
    LoadStringInLanguage(id, buffer, sizeof buffers[0]);
    return buffer;
}

const char* ShellProductName(void) {
    static char name[64];
    if (!name[0]) xUtilCopyText(name, sizeof name, ShellString(IDS_PRODUCT));
    return name[0] ? name : "Brontavel";
}

INT_PTR ShellDialogBox(HWND owner, int id, DLGPROC proc, LPARAM param) {
    const DLGTEMPLATE* t =
        (const DLGTEMPLATE*)LockFound(FindInLanguage(RT_DIALOG, MAKEINTRESOURCEA(id)), NULL);
    // The same value as a failed DialogBoxIndirectParamA, so callers have one number to test.
    if (!t) return -1;
    return DialogBoxIndirectParamA(ShellInstance, t, owner, proc, param);
}

HMENU ShellLoadMenu(int id) {
    const void* t = LockFound(FindInLanguage(RT_MENU, MAKEINTRESOURCEA(id)), NULL);
    return t ? LoadMenuIndirectA(t) : NULL;
}

const DLGTEMPLATE* ShellDialogTemplate(int id) {
    return (const DLGTEMPLATE*)LockFound(FindInLanguage(RT_DIALOG, MAKEINTRESOURCEA(id)), NULL);
}

void ShellAnsiToOem(const char* ansi, char* oem, size_t size) {
    xUtilCopyText(oem, size, ansi);
    CharToOemBuffA(oem, oem, (DWORD)strlen(oem));
}

void ShellOemToAnsi(const char* oem, char* ansi, size_t size) {
    xUtilCopyText(ansi, size, oem);
    OemToCharBuffA(ansi, ansi, (DWORD)strlen(ansi));
}
