// The connection log: lines that the descriptions' "log" function hands over go, by the
// device's log keys in [Logging], into a file of the "Log" folder beside the program whose name
// follows a date pattern. Also the per-device log keys, the conversion of the old common keys,
// the file name preview of the Logging page, and the duration and date-time value texts.
#include "kestro/app/kestro.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

// Turns each log line into an append to a file whose name is worked out afresh from the device's
// pattern and the current time. One file is open at a time for all devices: WriteConnectionLog
// keeps it while the name stays the same and changes it when the month, day or device gives
// another name. InitConnectionLog must run first, as it sets the folder and converts old settings;
// CloseConnectionLog ends the file, though a later write opens it again. The log keys are read
// from the ini file on every write, so changes to them take effect at the next line.
#define MON_LOGGING "Logging"
#define MON_MONTHLY "%N-%Y-%m.Log"
#define MON_DAILY "%N-%Y-%m-%d.Log"

// Guards g_fileName and g_logFile as a pair, since the name must describe the open file.
static CRITICAL_SECTION* g_logLock = xUtilCritNew();
static int g_toStdout;
static char g_logPath[MAX_PATH]; // the log folder with its final backslash
static char g_fileName[64];      // the current file name
static FILE* g_logFile;

static std::string ReplaceAddress(const char* pattern, const char* address) {
    std::string out;
    for (const char* p = pattern; *p; p++) {
        if (p[0] == '%' && p[1] == 'N') {
            out += address;
            p++;
        } else {
            out += *p;
            // Taking both characters at once keeps "%%N" intact: strftime later makes it a literal
            // "%N", where a plain search for "%N" would have put the address there.
            if (p[0] == '%' && p[1]) out += *++p; // "%%" and the others stay for strftime
        }
    }
    return out;
}

static void LogKey(char* key, size_t size, const char* address, const char* name) {
    snprintf(key, size, "%s_%s", address, name);
}

int InitConnectionLog(int toStdout) {
    g_toStdout = toStdout;
    const char* slash = strrchr(MonProgramPath, '\\');
    int dir = slash ? (int)(slash - MonProgramPath + 1) : 0;
    // For a program at "C:\Kestro\kestro.exe" dir is 10 and the path becomes "C:\Kestro\Log".
    // Without a backslash dir is 0 and the folder is relative to the current directory.
    snprintf(g_logPath, sizeof g_logPath, "%.*sLog", dir, MonProgramPath);
    CreateDirectoryA(g_logPath, NULL);
    // Added after the folder is created, so that file names can simply be appended.
    xUtilCopyText(g_logPath + strlen(g_logPath), sizeof g_logPath - strlen(g_logPath), "\\");
    MigrateLogSettings();
    return 1;
}

int GetLogDirectory(char* buffer) {
    // The buffer must hold the path and its terminator, at most MAX_PATH bytes; the final
    // backslash is left out of both the text and the returned length.
    size_t n = strlen(g_logPath);
    if (n && g_logPath[n - 1] == '\\') n--;
    memcpy(buffer, g_logPath, n);
    buffer[n] = 0;
    return (int)n;
}

// A file name from a pattern stays inside the log folder: no folder parts, drives or "..".
static int IsPlainFileName(const char* name) {
    return name[0] && !strpbrk(name, "\\/:") && !strstr(name, "..");
}

// Control characters of a value would start new lines in the file: they become blanks.
static std::string BlankControls(const char* text) {
    std::string out(text ? text : "");
    for (char& c : out)
        if ((unsigned char)c < 32 || c == 127) c = ' ';
    return out;
}

int WriteConnectionLog(const char* address, uint32_t category, const char* text) {
    if (!address) return 0;
    char key[64], pattern[64];
    LogKey(key, sizeof key, address, "LogMask");
    uint32_t mask = (uint32_t)GetPrivateProfileIntA(MON_LOGGING, key, 0, MonIniFile);
    LogKey(key, sizeof key, address, "Filename");
    GetPrivateProfileStringA(MON_LOGGING, key, "", pattern, sizeof pattern, MonIniFile);
    // The mask holds one bit per category: 5 lets categories 1 and 4 through and drops 2. A
    // missing mask reads as 0 and a missing name as empty, so a device without keys logs nothing.
    if (!(mask & category) || !pattern[0]) return 0;
    std::string named = ReplaceAddress(pattern, address);
    time_t now = time(NULL);
    char fileName[64];
    // strftime gives 0 when the name does not fit the 64 bytes, and the line is dropped.
    if (!strftime(fileName, sizeof fileName, named.c_str(), localtime(&now))) return 0;
    // The expanded name is checked, not the pattern, because a specifier such as %D brings in
    // slashes of its own.
    if (!IsPlainFileName(fileName)) return 0;
    char date[64] = "", clock[64] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, NULL, NULL, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, NULL, NULL, clock, sizeof clock);
    std::string line = BlankControls(text);
    xUtilCritEnter(g_logLock);
    if (strcmp(fileName, g_fileName) != 0) {
        if (g_logFile) fclose(g_logFile);
        g_logFile = NULL;
        xUtilCopyText(g_fileName, sizeof g_fileName, fileName);
    }
    // Also true after an earlier open failed under the same name, so each new line tries again.
    if (!g_logFile) {
        std::string path = std::string(g_logPath) + g_fileName;
        g_logFile = fopen(path.c_str(), "a+");
    }
    int written = 0;
    if (g_logFile) {
        written = fprintf(g_logFile, "[%s %s] %s\n", date, clock, line.c_str()) > 0;
        // Flushed per line, so the file is current for other readers although it stays open.
        fflush(g_logFile);
    }
    xUtilCritLeave(g_logLock);
    if (written && g_toStdout) {
        printf("%s\n", line.c_str());
        fflush(stdout);
    }
    return written;
}

int CloseConnectionLog(void) {
    xUtilCritEnter(g_logLock);
    if (g_logFile) fclose(g_logFile);
    g_logFile = NULL;
    // With the name cleared as well, the next write starts from the same state as the first one.
    g_fileName[0] = 0;
    xUtilCritLeave(g_logLock);
    return 1;
}

void WriteDeviceLogKeys(const char* address, int logAll) {
    char key[64];
    LogKey(key, sizeof key, address, "Filename");
    // An empty name alone already stops WriteConnectionLog; "7" sets all three category bits, 1, 2
    // and 4.
    WritePrivateProfileStringA(MON_LOGGING, key, logAll ? MON_MONTHLY : "", MonIniFile);
    LogKey(key, sizeof key, address, "LogMask");
    WritePrivateProfileStringA(MON_LOGGING, key, logAll ? "7" : "0", MonIniFile);
}

void DeleteDeviceLogKeys(const char* address) {
    char key[64];
    LogKey(key, sizeof key, address, "Filename");
    // A null value removes the key itself rather than leaving it empty.
    WritePrivateProfileStringA(MON_LOGGING, key, NULL, MonIniFile);
    LogKey(key, sizeof key, address, "LogMask");
    WritePrivateProfileStringA(MON_LOGGING, key, NULL, MonIniFile);
}

void MigrateLogSettings(void) {
    static const struct {
        const char* key;
        int bit;
    } old[] = {{"LogRouter", 1}, {"LogAbPorts", 2}, {"LogQuasolt", 4}};
    int mask = 0;
    for (const auto& o : old)
        if (GetPrivateProfileIntA(MON_LOGGING, o.key, 0, MonIniFile)) mask |= o.bit;
    char fileName[260];
    GetPrivateProfileStringA(MON_LOGGING, "FileName", "", fileName, sizeof fileName, MonIniFile);
    // The common file name marks settings still to be converted. It is deleted below, so later
    // starts return here and leave the device keys alone.
    if (!fileName[0]) return;
    for (const auto& o : old)
        WritePrivateProfileStringA(MON_LOGGING, o.key, NULL, MonIniFile);
    WritePrivateProfileStringA(MON_LOGGING, "FileName", NULL, MonIniFile);
    FILE* list = fopen(MonListFile, "rb");
    if (!list) return;
    char line[1024], pattern[300], maskText[16];
    // The doubled percent sign yields a literal one: an old name "%Y.log" becomes "%N-%Y.log",
    // which gives each device its own file.
    snprintf(pattern, sizeof pattern, "%%N-%s", fileName);
    snprintf(maskText, sizeof maskText, "%d", mask);
    while (fgets(line, sizeof line, list)) {
        char* first = strtok(line, ";\r\n");
        char* address = first ? strtok(NULL, ";\r\n") : NULL;
        uint32_t ip;
        // The address is taken from the second field; lines without a valid IPv4 address there are
        // skipped.
        if (!address || !xUtilParseIPv4(address, &ip)) continue;
        char key[64];
        LogKey(key, sizeof key, address, "Filename");
        WritePrivateProfileStringA(MON_LOGGING, key, pattern, MonIniFile);
        LogKey(key, sizeof key, address, "LogMask");
        WritePrivateProfileStringA(MON_LOGGING, key, maskText, MonIniFile);
    }
    fclose(list);
}

static int DaysInMonth(int month, int year) { // month 0-11, year as in tm (since 1900)
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = year + 1900;
    int leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // February 2024, month 1 and year 124, gives 29; 2100 divides by 100 but not by 400, so it
    // gives 28.
    return month == 1 && leap ? 29 : days[month];
}

void FormatLogFilePreviewAt(char* buffer, size_t size, int kind, const char* address, time_t at) {
    if ((kind != 0 && kind != 1) || size == 0) return;
    std::string pattern = ReplaceAddress(kind == 0 ? MON_MONTHLY : MON_DAILY, address);
    // Copied because localtime returns shared storage and the date is advanced below.
    struct tm t = *localtime(&at);
    buffer[0] = 0;
    strftime(buffer, size, pattern.c_str(), &t);
    size_t used = strlen(buffer);
    // Too little room for the separator and at least one more character leaves just the first
    // name.
    if (size - used < 3 + 1) return;
    memcpy(buffer + used, ", ", 3);
    used += 2;
    if (kind == 0) {
        if (++t.tm_mon > 11) {
            t.tm_mon = 0;
            t.tm_year++;
        }
        // Without this, January 31 would turn into February 31, which is no valid date.
        if (t.tm_mday > 28) t.tm_mday = 28; // the name shows no day
    } else if (t.tm_mday < DaysInMonth(t.tm_mon, t.tm_year)) {
        t.tm_mday++;
    } else {
        t.tm_mday = 1;
        if (++t.tm_mon > 11) {
            t.tm_mon = 0;
            t.tm_year++;
        }
    }
    size_t n = strftime(buffer + used, size - used, pattern.c_str(), &t);
    // On failure strftime leaves the buffer contents undefined, so the text is ended again after
    // the separator.
    if (!n) buffer[used] = 0;
    used += n;
    if (size - used >= 5 + 1) memcpy(buffer + used, " ...", 5);
}

void FormatLogFilePreview(char* buffer, size_t size, int kind, const char* address) {
    FormatLogFilePreviewAt(buffer, size, kind, address, time(NULL));
}

// Shows the two largest units and drops the rest: 7320 seconds are 2 hours and 2 minutes, so
// string 2034 gets 2 and 2. A count of exactly 1 selects a string that takes no number for it:
// 90000 seconds, one day and one hour, use 2035 with no arguments. The buffer must hold 128 bytes.
int FormatDuration(uint32_t seconds, char* buffer) {
    uint32_t d = seconds / 86400, h = seconds % 86400 / 3600, m = seconds % 3600 / 60,
             s = seconds % 60;
    UINT id;
    uint32_t a = 0, b = 0;
    int args = 0;
    if (d >= 2) {
        id = h == 1 ? 2037 : 2038, a = d, b = h, args = h == 1 ? 1 : 2;
    } else if (d == 1) {
        id = h == 1 ? 2035 : 2036, a = h, args = h == 1 ? 0 : 1;
    } else if (h >= 2) {
        id = m == 1 ? 2033 : 2034, a = h, b = m, args = m == 1 ? 1 : 2;
    } else if (h == 1) {
        id = m == 1 ? 2031 : 2032, a = m, args = m == 1 ? 0 : 1;
    } else if (m >= 2) {
        id = s == 1 ? 2029 : 2030, a = m, b = s, args = s == 1 ? 1 : 2;
    } else if (m == 1) {
        id = s == 1 ? 2027 : 2028, a = s, args = s == 1 ? 0 : 1;
    } else {
        id = s == 1 ? 2025 : 2026, a = s, args = s == 1 ? 0 : 1;
    }
    char format[128] = "";
    LoadStringA(MonInstance, id, format, sizeof format);
    // The strings hold at most two "%d"; anything else in them is not a format.
    if (args == 0)
        xUtilCopyText(buffer, 128, format);
    else if (args == 1)
        snprintf(buffer, 128, format, (int)a);
    else
        snprintf(buffer, 128, format, (int)a, (int)b);
    return 1;
}

int FormatDateTime1900(uint32_t seconds1900, char* buffer) {
    buffer[0] = 0;
    if (seconds1900 == 0) return 1;
    // 2208988800 is the number of seconds from 1900 to 1970. The difference wraps and is read as
    // signed, so times before 1970 come out negative, and inputs below 61505152 land in 2036 to
    // 2038 instead of the first years after 1900.
    int32_t unixTime = (int32_t)(seconds1900 - 2208988800u);
    ULARGE_INTEGER ticks;
    // FILETIME counts 100-nanosecond steps from 1601, and the constant is 1970 on that scale. An
    // input of 2208988800 therefore gives January 1, 1970; no time zone is applied.
    ticks.QuadPart = (ULONGLONG)((LONGLONG)unixTime * 10000000LL + 116444736000000000LL);
    FILETIME ft = {ticks.LowPart, ticks.HighPart};
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&ft, &st)) return 1;
    char date[64] = "", clock[64] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, NULL, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, NULL, clock, sizeof clock);
    snprintf(buffer, 256, "%s %s", date, clock);
    return 1;
}
