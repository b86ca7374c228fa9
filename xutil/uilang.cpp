// The user-interface language and the choice of the resource language a program runs in.
#include "xutil/xutilinternal.h"

#include <stdlib.h>
#include <string.h>

// Determines the user's language and picks the closest one in which a given dialog resource
// exists. xUtilChooseLanguage drives this: it collects the dialog's languages through an
// enumeration callback, asks for the user's language if the caller named none, and leaves the
// decision to xUtilMatchLanguage. The system function behind this type is looked up at run time,
// because older Windows versions do not export it.
typedef LANGID(WINAPI* GetUserDefaultUILanguageFn)(void);

// A language id written as a hexadecimal text in a registry value; 0 when unreadable.
static LANGID ReadHexLanguage(HKEY root, const char* path, const char* value) {
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    char text[32];
    // One byte is held back because registry strings may be stored without a terminator.
    DWORD size = sizeof text - 1, type = 0;
    LONG status = RegQueryValueExA(key, value, NULL, &type, (BYTE*)text, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return 0;
    text[size < sizeof text ? size : sizeof text - 1] = 0;
    // Keeps the language half of a locale id: "00000409" gives 0x0409. Text that is not
    // hexadecimal gives 0, the same as a missing value.
    return (LANGID)(strtoul(text, NULL, 16) & 0xFFFF);
}

// The source depends on the system: an API call from NT 5 on, a registry value before that. The
// English language name is optional output and is left empty if it cannot be fetched.
LANGID xUtilGetUiLanguage(char* name, size_t size) {
    LANGID language = 0;
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5) {
        HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
        GetUserDefaultUILanguageFn get =
            kernel32 ? (GetUserDefaultUILanguageFn)(void*)GetProcAddress(kernel32,
                                                                         "GetUserDefaultUILanguage")
                     : NULL;
        if (get) language = get();
    } else if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        language = ReadHexLanguage(HKEY_USERS, ".DEFAULT\\Control Panel\\International", "Locale");
    } else {
        language = ReadHexLanguage(HKEY_CURRENT_USER, "Control Panel\\Desktop\\ResourceLocale", "");
    }
    // 1033 is 0x409, US English, the same fallback that xUtilMatchLanguage uses.
    if (!language) language = 1033;
    if (name && size > 0) {
        name[0] = 0;
        if (!GetLocaleInfoA(MAKELCID(language, SORT_DEFAULT), LOCALE_SENGLANGUAGE, name,
                            size > 0x7FFFFFFF ? 0x7FFFFFFF : (int)size))
            name[0] = 0;
    }
    return language;
}

int xUtilGetUserCountry(char* name, size_t size) {
    char code[16];
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, code, sizeof code)) code[0] = 0;
    if (name && size > 0) {
        name[0] = 0;
        if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, name,
                            size > 0x7FFFFFFF ? 0x7FFFFFFF : (int)size))
            name[0] = 0;
    }
    // An unreadable code was made empty above and gives 0.
    return atoi(code);
}

struct LanguageList {
    LANGID* languages;
    int count;
    int max;
};

BOOL CALLBACK xUtilEnumLangProc(HMODULE module, LPCSTR type, LPCSTR name, WORD language,
                                LONG_PTR param) {
    (void)module, (void)type, (void)name;
    LanguageList* list = (LanguageList*)param;
    // Returning FALSE ends the enumeration, so languages beyond the array's capacity are dropped.
    if (list->count >= list->max) return FALSE;
    list->languages[list->count++] = language;
    return TRUE;
}

int xUtilEnumDialogLanguages(HMODULE module, LPCSTR dialog, LANGID* languages, int max) {
    LanguageList list = {languages, 0, max};
    if (!languages || max <= 0) return 0;
    EnumResourceLanguagesA(module, (LPCSTR)RT_DIALOG, dialog, (ENUMRESLANGPROCA)xUtilEnumLangProc,
                           (LONG_PTR)&list);
    return list.count;
}

// An exact match wins over a related one, wherever it stands in the list. Wanted 0x0C07 with
// 0x0409 and 0x0407 available gives 0x0407, since both share the primary language 0x07. Among
// several relatives the first listed is taken.
LANGID xUtilMatchLanguage(const LANGID* languages, int count, LANGID wanted) {
    for (int i = 0; i < count; i++)
        if (languages[i] == wanted) return wanted;
    for (int i = 0; i < count; i++)
        if (PRIMARYLANGID(languages[i]) == PRIMARYLANGID(wanted)) return languages[i];
    // Returned even if the list is empty or lacks it, so the result is not proof that the resource
    // exists.
    return 0x409;
}

LANGID xUtilChooseLanguage(HMODULE module, LPCSTR dialog, LANGID wanted) {
    LANGID languages[256];
    int count = xUtilEnumDialogLanguages(module, dialog, languages, 256);
    if (!wanted) wanted = xUtilGetUiLanguage(NULL, 0);
    return xUtilMatchLanguage(languages, count, wanted);
}

LANGID xUtilChooseDialogLanguage(HMODULE module, LPCSTR dialog) {
    return xUtilChooseLanguage(module, dialog, 0);
}
