// Firmware file header: the first 128 bytes of a .qvx file.
#include "brontav/device/device.h"

#include <string.h>

static int g_countryWanted;
static char g_countryLanguage[256];

static BOOL CALLBACK MatchLocale(LPSTR text) {
    LCID lcid = (LCID)strtoul(text, NULL, 16);
    char country[16];
    if (!GetLocaleInfoA(lcid, LOCALE_ICOUNTRY, country, sizeof country)) return TRUE;
    if (atoi(country) != g_countryWanted) return TRUE;
    if (!GetLocaleInfoA(lcid, LOCALE_SLANGUAGE, g_countryLanguage, sizeof g_countryLanguage))
        return TRUE;
    // "German (Germany)" names the bare language.
    char* bracket = strstr(g_countryLanguage, " (");
    if (bracket) *bracket = 0;
    return FALSE;
}

const char* CountryLanguageName(int countryCode) {
    g_countryLanguage[0] = 0;
    g_countryWanted = countryCode;
    if (countryCode > 0) EnumSystemLocalesA(MatchLocale, LCID_SUPPORTED);
    return g_countryLanguage;
}

int ReadQvxHeader(const char* path, char* description, char* version, char* fromVersion, char* date,
                  char* language, int* waitMinutes) {
    unsigned char h[QVX_HEADER_SIZE] = {};
    FILE* file = path ? fopen(path, "rb") : NULL;
    if (!file) return QVX_NONE;
    size_t n = fread(h, 1, sizeof h, file);
    fclose(file);
    // A shorter file counts when it holds the magic and the kind; the rest reads as zeros.
    if (n < 66 || memcmp(h + 62, "ORD", 3) != 0) return QVX_NONE;
    int kind;
    switch (h[65]) {
    case 'L':
        kind = QVX_LOADER;
        break;
    case 'F':
        kind = QVX_FIRMWARE;
        break;
    case 'U':
        kind = QVX_UPDATE;
        break;
    case 'D':
        kind = QVX_DATA;
        break;
    default:
        kind = QVX_UNKNOWN;
        break;
    }
    if (description) {
        memcpy(description, h + 84, 39);
        description[39] = 0;
        for (char* p = description; *p; p++)
            if (*p == '_') *p = ' ';
    }
    if (version) {
        char text[16];
        memcpy(text, h + 80, 4);
        text[4] = 0;
        unsigned build = ((unsigned)h[78] << 8) | h[79];
        size_t len = strlen(text);
        if (h[77] == 0 && build != 0) snprintf(text + len, sizeof text - len, ".%04u", build);
        // The record keeps 10 bytes: a build of five digits loses its last digit, never more.
        xUtilCopyText(version, 10, text);
    }
    if (fromVersion) {
        memcpy(fromVersion, h + 123, 4);
        fromVersion[4] = 0;
    }
    if (date) {
        memcpy(date, h + 69, 8);
        date[8] = 0;
    }
    if (language) {
        language[0] = 0;
        int code = 0, digits = 0;
        for (int i = 77; i < 80 && h[i] >= '0' && h[i] <= '9'; i++, digits++)
            code = code * 10 + (h[i] - '0');
        if (h[77] != 0 && digits == 3 && code != 0)
            xUtilCopyText(language, 256, CountryLanguageName(code));
    }
    // A negative byte would cut the wait after an upload below the check's own timeout.
    if (waitMinutes) *waitMinutes = h[66] < 0x80 ? h[66] : 0;
    return kind;
}
