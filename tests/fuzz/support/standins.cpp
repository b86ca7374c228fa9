// Plain stand-ins for the system services that the portable parsers reach: temporary streams
// in memory, the description index as one text, INI reads that find nothing, and the C
// locale's number, date and time forms.
#include "brontav/model/cfg.h"
#include "fuzzsupport.h"
#include "kestro/engine/snmp.h"
#include "xutil/xutil.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

static std::string g_description;

void FuzzSetDescriptionText(const std::string& text) {
    g_description = text;
}

FILE* xUtilCreateTempStream(const char*, int) {
    return FuzzStream("", 0);
}

void xUtilCloseTempStream(FILE* stream) {
    if (stream) fclose(stream);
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

// The one INI file of a harness: sections "[name]" and "key=value" lines, names without regard
// to case, the first of equal names counting, values without their blanks and without the
// quotes that enclose them, as the system reads them. Kept as lines, so that the many reads
// and writes of a list cost no parse of the whole text each.
struct IniLine {
    enum Kind { OTHER, SECTION, KEY } kind;
    std::string section;  // the section a key belongs to; the name of a section line
    std::string key, raw; // a key line's key and value as written; any other line's text
};
static std::vector<IniLine> g_ini;
static std::string g_iniText;
static bool g_iniTextValid = true;

// The system's reads drop every kind of blank at both ends of a name or value.
static std::string TrimIni(const std::string& s) {
    static const char blanks[] = " \t\v\f\r";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

static std::string IniValue(const std::string& raw) {
    std::string v = TrimIni(raw);
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.substr(1, v.size() - 2);
    return v;
}

void FuzzSetIniText(const std::string& text) {
    g_ini.clear();
    g_iniText = text;
    g_iniTextValid = true;
    std::string section;
    bool inSection = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(start, end - start);
        std::string line = TrimIni(raw);
        start = end + 1;
        IniLine l = {IniLine::OTHER, section, "", raw};
        size_t eq = line.find('=');
        if (!line.empty() && line[0] == '[') {
            size_t close = line.find(']');
            section = TrimIni(line.substr(1, close == std::string::npos ? close : close - 1));
            inSection = true;
            l = {IniLine::SECTION, section, "", raw};
        } else if (!line.empty() && line[0] != ';' && inSection && eq != std::string::npos) {
            l = {IniLine::KEY, section, TrimIni(line.substr(0, eq)), line.substr(eq + 1)};
        }
        g_ini.push_back(l);
    }
}

const std::string& FuzzIniText(void) {
    if (!g_iniTextValid) {
        g_iniText.clear();
        for (const IniLine& l : g_ini) {
            if (l.kind == IniLine::SECTION)
                g_iniText += "[" + l.section + "]\r\n";
            else if (l.kind == IniLine::KEY)
                g_iniText += l.key + "=" + l.raw + "\r\n";
            else
                g_iniText += l.raw + "\n";
        }
        g_iniTextValid = true;
    }
    return g_iniText;
}

static const IniLine* FindIniKey(const char* section, const char* key) {
    for (const IniLine& l : g_ini)
        if (l.kind == IniLine::KEY && strcasecmp(l.section.c_str(), section) == 0 &&
            strcasecmp(l.key.c_str(), key) == 0)
            return &l;
    return NULL;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size,
                               LPCSTR) {
    const IniLine* l = section && key ? FindIniKey(section, key) : NULL;
    return CopyOut(l ? IniValue(l->raw).c_str() : def ? def : "", out, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int def, LPCSTR) {
    const IniLine* l = section && key ? FindIniKey(section, key) : NULL;
    // The decimal digits the value begins with; none: 0.
    return l ? (UINT)strtol(IniValue(l->raw).c_str(), NULL, 10) : (UINT)def;
}

// The keys of every block of the section, "key=value" each, ended by one more NUL; too small a
// buffer gets what fits and the size less two, as the system does.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR out, DWORD size, LPCSTR) {
    if (!out || size < 2) return 0;
    std::string keys;
    for (const IniLine& l : g_ini)
        if (l.kind == IniLine::KEY && strcasecmp(l.section.c_str(), section) == 0)
            keys.append(l.key + "=" + IniValue(l.raw)).push_back('\0');
    if (keys.size() + 1 > size) {
        memcpy(out, keys.data(), size - 2);
        out[size - 2] = out[size - 1] = 0;
        return size - 2;
    }
    memcpy(out, keys.data(), keys.size());
    out[keys.size()] = 0;
    if (keys.empty()) out[1] = 0;
    return (DWORD)keys.size();
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR) {
    if (!section) return TRUE; // the flush of cached writes
    g_iniTextValid = false;
    if (!key) {
        // Every section of that name goes, with its keys.
        std::vector<IniLine> kept;
        for (const IniLine& l : g_ini)
            if (l.kind == IniLine::OTHER || strcasecmp(l.section.c_str(), section) != 0)
                kept.push_back(l);
        g_ini.swap(kept);
        return TRUE;
    }
    // The key's line is replaced (or goes), or a new one ends its section's first block, or a
    // new section ends the text.
    size_t insertAt = g_ini.size();
    bool seen = false;
    for (size_t i = 0; i < g_ini.size(); i++) {
        IniLine& l = g_ini[i];
        if (l.kind == IniLine::SECTION) {
            if (seen) break;
            seen = strcasecmp(l.section.c_str(), section) == 0;
            if (seen) insertAt = i + 1;
        } else if (l.kind == IniLine::KEY && seen) {
            insertAt = i + 1;
            if (strcasecmp(l.key.c_str(), key) != 0) continue;
            if (value)
                l.raw = value;
            else
                g_ini.erase(g_ini.begin() + i);
            return TRUE;
        }
    }
    if (!value) return TRUE;
    if (!seen) {
        g_ini.push_back({IniLine::SECTION, section, "", ""});
        insertAt = g_ini.size();
    }
    g_ini.insert(g_ini.begin() + insertAt,
                 IniLine{IniLine::KEY, g_ini[insertAt - 1].section, key, value});
    return TRUE;
}

DWORD GetPrivateProfileSectionNamesA(LPSTR out, DWORD size, LPCSTR) {
    if (!out || size < 2) return 0;
    std::string names;
    for (const IniLine& l : g_ini)
        if (l.kind == IniLine::SECTION) names.append(l.section).push_back('\0');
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

DWORD GetFileAttributesA(LPCSTR path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? (S_ISDIR(st.st_mode) ? 0x10 : 0x80)
                                        : INVALID_FILE_ATTRIBUTES;
}

BOOL DeleteFileA(LPCSTR path) {
    return path && unlink(path) == 0;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (!from || !to) return FALSE;
    struct stat st;
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && stat(to, &st) == 0) return FALSE;
    return rename(from, to) == 0;
}

// A fixed version: files that carry the writer's version stay alike from run to run.
int xUtilGetModuleVersion(HMODULE, XUtilModuleVersion* version) {
    if (!version) return 0;
    memset(version, 0, sizeof *version);
    version->major = 2;
    version->minor = 10;
    version->build = 42;
    return 1;
}
