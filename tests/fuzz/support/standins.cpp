// Plain stand-ins for the system services that the portable parsers reach: temporary streams
// in memory, the description index as one text, INI reads that find nothing, and the C
// locale's number, date and time forms.
#include "brontav/model/cfg.h"
#include "fuzzsupport.h"
#include "kestro/engine/snmp.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

static std::string g_description;

void FuzzSetDescriptionText(const std::string& text) {
    g_description = text;
}

FILE* xUtilCreateTempStream(const char*, int) {
    return FuzzStream("", 0);
}

FILE* DscOpenByHeader(const char*, const char*, int, uint32_t) {
    return g_description.empty() ? NULL : FuzzStream(g_description);
}

FILE* WizOpenFile(const char*, const char*, const char*, uint32_t) {
    return g_description.empty() ? NULL : FuzzStream(g_description);
}

int TraceMsg(const char*, ...) {
    return 0;
}
int xUtilTraceError(const char*, ...) {
    return 0;
}

static DWORD CopyOut(const char* text, LPSTR out, DWORD size) {
    if (!out || !size) return 0;
    size_t n = strlen(text);
    if (n >= size) n = size - 1;
    memcpy(out, text, n);
    out[n] = 0;
    return (DWORD)n;
}

// The one INI file of a harness, as text: sections "[name]" and "key=value" lines, names
// without regard to case, the first of equal names counting, as the system reads them.
static std::string g_ini;

void FuzzSetIniText(const std::string& text) {
    g_ini = text;
}

static std::string TrimIni(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Calls visit(section, key, value) for every key line and (section, "", "") for every section.
template <typename Visit> static void WalkIni(Visit visit) {
    std::string section;
    bool inSection = false;
    size_t start = 0;
    while (start < g_ini.size()) {
        size_t end = g_ini.find('\n', start);
        if (end == std::string::npos) end = g_ini.size();
        std::string line = TrimIni(g_ini.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line = TrimIni(line.substr(0, line.size() - 1));
        start = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            section =
                TrimIni(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = true;
            if (!visit(section, std::string(), std::string())) return;
            continue;
        }
        size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) continue;
        if (!visit(section, TrimIni(line.substr(0, eq)), TrimIni(line.substr(eq + 1)))) return;
    }
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size,
                               LPCSTR) {
    std::string value = def ? def : "";
    if (section && key) {
        WalkIni([&](const std::string& s, const std::string& k, const std::string& v) {
            if (k.empty() || strcasecmp(s.c_str(), section) != 0 || strcasecmp(k.c_str(), key) != 0)
                return true;
            value = v;
            return false;
        });
    }
    return CopyOut(value.c_str(), out, size);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR out, DWORD size, LPCSTR) {
    if (!out || size < 2) return 0;
    std::string names;
    WalkIni([&](const std::string& s, const std::string& k, const std::string&) {
        if (k.empty()) names.append(s.c_str()).push_back('\0');
        return true;
    });
    // Too small a buffer gets the names that fit and the size less two, as the system does.
    if (names.size() + 1 > size) {
        memcpy(out, names.data(), size - 2);
        out[size - 2] = 0;
        out[size - 1] = 0;
        return size - 2;
    }
    memcpy(out, names.data(), names.size());
    out[names.size()] = 0;
    if (names.empty()) out[1] = 0;
    return (DWORD)names.size();
}

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR out, LPSTR* part) {
    if (part) *part = NULL;
    if (!name || strlen(name) >= size) return 0;
    return CopyOut(name, out, size);
}

UINT GetPrivateProfileIntA(LPCSTR, LPCSTR, int def, LPCSTR) {
    return (UINT)def;
}

int GetLocaleInfoA(LCID, DWORD type, LPSTR out, int size) {
    const char* text = "";
    switch (type) {
    case LOCALE_SDECIMAL:
        text = ".";
        break;
    case LOCALE_STHOUSAND:
        text = ",";
        break;
    case LOCALE_SGROUPING:
        text = "3;0";
        break;
    case LOCALE_IDIGITS:
        text = "2";
        break;
    case LOCALE_ILZERO:
        text = "1";
        break;
    case LOCALE_INEGNUMBER:
        text = "1";
        break;
    case LOCALE_SSHORTDATE:
        text = "M/d/yyyy";
        break;
    case LOCALE_STIMEFORMAT:
        text = "h:mm:ss tt";
        break;
    case LOCALE_ITIME:
        text = "0";
        break;
    case LOCALE_S1159:
        text = "AM";
        break;
    case LOCALE_S2359:
        text = "PM";
        break;
    default:
        return 0;
    }
    return (int)CopyOut(text, out, (DWORD)size) + 1;
}

void GetLocalTime(SYSTEMTIME* t) {
    // A fixed day keeps every run of an input alike.
    memset(t, 0, sizeof *t);
    t->wYear = 2024;
    t->wMonth = 2;
    t->wDay = 29;
    t->wHour = 12;
}

int GetDateFormatA(LCID, DWORD, const SYSTEMTIME* d, LPCSTR, LPSTR out, int size) {
    char text[32];
    snprintf(text, sizeof text, "%u/%u/%u", d ? d->wMonth : 0, d ? d->wDay : 0, d ? d->wYear : 0);
    return size ? (int)CopyOut(text, out, (DWORD)size) + 1 : (int)strlen(text) + 1;
}

int GetTimeFormatA(LCID, DWORD, const SYSTEMTIME* t, LPCSTR, LPSTR out, int size) {
    char text[32];
    snprintf(text, sizeof text, "%u:%02u:%02u", t ? t->wHour : 0, t ? t->wMinute : 0,
             t ? t->wSecond : 0);
    return size ? (int)CopyOut(text, out, (DWORD)size) + 1 : (int)strlen(text) + 1;
}

int GetNumberFormatA(LCID, DWORD, LPCSTR value, const struct _numberfmtA*, LPSTR out, int size) {
    return size ? (int)CopyOut(value ? value : "", out, (DWORD)size) + 1
                : (int)strlen(value ? value : "") + 1;
}

HMODULE GetModuleHandleA(LPCSTR) {
    return NULL;
}

int LoadStringA(HINSTANCE, UINT, LPSTR out, int size) {
    if (out && size) out[0] = 0;
    return 0;
}

// No locale has a country code here: the header's language stays its number.
BOOL EnumSystemLocalesA(LOCALE_ENUMPROCA, DWORD) {
    return TRUE;
}

// Object-tree files are loaded one by one (ObjTreLoadFile), never searched for.
const char* xUtilFindFile(const char*, int) {
    return NULL;
}

// No values are cached: the templates that would show one stay unresolved.
int SnmpGetCachedValue(const SnmpOid*, uint32_t, MonValue*) {
    return 0;
}

// Files replaced once complete: the same protocol with the C library's rename.
FILE* xUtilOpenReplacement(const char* path) {
    if (!path || !*path) return NULL;
    return fopen((std::string(path) + ".new").c_str(), "wb");
}

int xUtilCommitReplacement(FILE* file, const char* path) {
    if (!file) return 0;
    std::string work = std::string(path) + ".new";
    int ok = fflush(file) == 0 && !ferror(file);
    ok &= fclose(file) == 0;
    if (ok) ok = rename(work.c_str(), path) == 0;
    if (!ok) remove(work.c_str());
    return ok;
}
