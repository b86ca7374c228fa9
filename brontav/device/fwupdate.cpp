// Firmware update description: which firmware file applies to a device, and which file to send
// first when conditions call for an intermediate update.
#include "brontav/device/device.h"

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

// Longest chain of "Qvx.<condition>" keys followed; a description whose keys refer to each
// other in a circle would otherwise never end.
#define MAX_CONDITION_STEPS 16

// Loads a firmware description, an INI file whose section names are device patterns, and picks
// from it what applies to a device. ReadUpdateIni turns the sections into a heap array owned by
// the UpdateIni, FindUpdateEntry returns a pointer into that array, and SelectUpdateFile goes back
// to the INI file to follow a section's file keys. The entries pointer must be NULL or valid
// before reading, because reading starts by freeing it; rereading or freeing also ends the life of
// entry pointers handed out earlier.
void FreeUpdateIni(UpdateIni* ini) {
    free(ini->entries);
    ini->entries = NULL;
    ini->count = 0;
}

// The byte 1 is the default because an empty default could not tell a missing key from a key
// without a value; Missing tests for it.
static std::string IniValue(const char* ini, const char* section, const char* key) {
    char value[1024];
    GetPrivateProfileStringA(section, key, "\x01", value, sizeof value, ini);
    if (strcmp(value, "\x01") == 0) return std::string("\x01", 1); // missing key
    return value;
}

static int Missing(const std::string& value) {
    return value.size() == 1 && value[0] == '\x01';
}

// The file a key names: its value up to the first comma without trailing blanks, inside the
// description's folder. Only a bare file name is taken, so a description cannot send a file
// from elsewhere; anything else gives no file.
static int KeyFile(const char* iniPath, const std::string& value, char* path, size_t size) {
    if (Missing(value)) return 0;
    std::string name = value.substr(0, value.find(','));
    size_t end = name.find_last_not_of(" \t");
    name = end == std::string::npos ? std::string() : name.substr(0, end + 1);
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/:") != name.npos)
        return 0;
    const char* slash = strrchr(iniPath, '\\');
    const char* other = strrchr(iniPath, '/');
    if (other > slash) slash = other;
    std::string full = slash ? std::string(iniPath, (size_t)(slash - iniPath) + 1) + name : name;
    if (full.size() >= size) return 0;
    xUtilCopyText(path, size, full.c_str());
    return 1;
}

static std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

int ReadUpdateIni(const char* path, UpdateIni* ini) {
    FreeUpdateIni(ini);
    ini->path[0] = 0;
    // The profile functions look for a bare file name in the Windows directory, so the path is
    // made absolute first.
    if (!path || !GetFullPathNameA(path, sizeof ini->path, ini->path, NULL)) return 0;

    std::vector<char> names(1024);
    for (;;) {
        // A list that does not fit makes the call return the buffer size minus 2, so 1022 for 1024
        // bytes means "cut" and the buffer grows.
        DWORD n = GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), ini->path);
        if (n + 2 < names.size()) break;
        if (names.size() >= (1u << 24)) return 0;
        names.resize(names.size() + 1024);
    }
    for (const char* section = names.data(); *section; section += strlen(section) + 1) {
        UpdateIniEntry* grown =
            (UpdateIniEntry*)realloc(ini->entries, (size_t)(ini->count + 1) * sizeof *grown);
        if (!grown) break;
        ini->entries = grown;
        UpdateIniEntry* e = &ini->entries[ini->count++];
        memset(e, 0, sizeof *e);
        xUtilCopyText(e->pattern, sizeof e->pattern, section);

        char file[MAX_PATH];
        if (KeyFile(ini->path, IniValue(ini->path, section, "QvxFile"), file, sizeof file)) {
            char version[10] = "", date[9] = "";
            if (ReadQvxHeader(file, NULL, version, NULL, date, NULL, NULL)) {
                xUtilCopyText(e->version, sizeof e->version, version);
                if (strlen(date) == 8 && !strchr(date, '.'))
                    snprintf(e->date, sizeof e->date, "%.2s.%.2s.%.4s", date, date + 2, date + 4);
                else
                    xUtilCopyText(e->date, sizeof e->date, date);
            }
        }
        // Read after the file header so that a Version key overrides it; a key without a comma
        // also clears the date taken from the header.
        std::string version = IniValue(ini->path, section, "Version");
        if (!Missing(version)) {
            size_t comma = version.find(',');
            xUtilCopyText(e->version, sizeof e->version, Trimmed(version.substr(0, comma)).c_str());
            std::string date = comma == std::string::npos ? "" : version.substr(comma + 1);
            xUtilCopyText(e->date, sizeof e->date, Trimmed(date).c_str());
        }
        // Without this key mask and value stay 0 from the memset, and the feature test in
        // FindUpdateEntry then passes for every device.
        std::string feature = IniValue(ini->path, section, "Feature");
        if (!Missing(feature)) {
            size_t comma = feature.find(',');
            e->featureMask = (uint32_t)xUtilReadNumber(feature.substr(0, comma).c_str());
            if (comma != std::string::npos)
                e->featureValue = (uint32_t)xUtilReadNumber(feature.c_str() + comma + 1);
        }
    }
    return ini->count;
}

// ---------------------------------------------------------------------------------------------

static int MatchOnePattern(const char* text, const char* p) {
    // Literal stretches must match exactly and a bracket group consumes one of its alternatives:
    // "AB[1;12]C" accepts "AB12C" by taking "12".
    while (*p) {
        if (*p != '[') {
            size_t n = strcspn(p, "[");
            if (strncmp(text, p, n) != 0) return 0;
            text += n;
            p += n;
            continue;
        }
        const char* close = strchr(p, ']');
        if (!close) return 0;
        // The longest alternative that fits here; the choice is not revisited later.
        size_t best = 0;
        int fits = 0;
        for (const char* alt = p + 1; alt <= close;) {
            size_t n = strcspn(alt, ";]");
            if (alt + n > close) n = (size_t)(close - alt);
            // An empty alternative, as in "[;x]", fits with length 0, so best alone could not show
            // that something fitted.
            if (strncmp(text, alt, n) == 0 && (!fits || n > best)) {
                best = n;
                fits = 1;
            }
            alt += n + 1;
        }
        if (!fits) return 0;
        text += best;
        p = close + 1;
    }
    return *text == 0;
}

int MatchDevicePattern(const char* text, const char* patterns) {
    if (!text || !patterns) return 0;
    for (const char* p = patterns; *p; p += strlen(p) + 1)
        if (MatchOnePattern(text, p)) return 1;
    return 0;
}

// Returns 0 when no pattern matches, 2 when one matches and the device's date compares as equal to
// or before the firmware's, otherwise 1. A pattern may cover the type alone or "type#release".
int MatchFirmwareToDevice(const char* deviceType, const char* deviceDate, const char* hwRelease,
                          const char* patterns, const char* firmwareDate) {
    std::string combined = std::string(deviceType) + "#" + hwRelease;
    if (!MatchDevicePattern(combined.c_str(), patterns) &&
        !MatchDevicePattern(deviceType, patterns))
        return 0;
    return xUtilCompareDates(deviceDate, firmwareDate, NULL) <= 0 ? 2 : 1;
}

// The first fitting entry wins, so the section order in the description matters. With mask 0x0C
// and value 0x04 a feature word of 0x16 passes, since 0x16 & 0x0C is 0x04.
const UpdateIniEntry* FindUpdateEntry(const UpdateIni* ini, const DeviceEntry* d) {
    for (int i = 0; i < ini->count; i++) {
        const UpdateIniEntry* e = &ini->entries[i];
        char list[sizeof e->pattern + 1];
        memcpy(list, e->pattern, sizeof e->pattern);
        list[strlen(list) + 1] = 0; // one pattern as a multi-string
        if (MatchFirmwareToDevice(d->deviceType, d->firmwareDate, d->hwRelease, list, e->date) ==
                2 &&
            (d->featureWord & e->featureMask) == e->featureValue)
            return e;
    }
    return NULL;
}

static int ConditionHolds(const std::string& c, const DeviceEntry* d) {
    if (_stricmp(c.c_str(), "ATN") == 0) return !(d->flags & DEVFLAG_ASYMMETRIC_IMAGES);
    if (_stricmp(c.c_str(), "STN") == 0) return !(d->flags & DEVFLAG_MULTI_IMAGE);
    // Any other condition is a version limit that holds while the device is below it: "7.1" holds
    // for 6.3 but not for 7.1.
    return CompareDottedNumbers(c.c_str(), d->firmwareVersion) > 0;
}

// Returns 1 only when a condition led to another file. A result of 0 can still leave the plain
// QvxFile in path; path is empty when that key gives no usable file.
int SelectUpdateFile(const char* iniPath, const char* section, const DeviceEntry* d, char* path,
                     size_t pathSize) {
    if (!pathSize) return 0;
    path[0] = 0;
    std::string value = IniValue(iniPath, section, "QvxFile");
    if (!KeyFile(iniPath, value, path, pathSize)) return 0;
    int steps = 1;
    while (steps < MAX_CONDITION_STEPS && !Missing(value)) {
        size_t comma = value.find(',');
        if (comma == std::string::npos) break;
        std::string holding;
        // The first condition that holds wins: "a.qvx,7.1,6.0" on a device with 5.0 leads to the
        // key "Qvx.7.1", whose value may carry further conditions.
        for (size_t p = comma + 1; p <= value.size() && holding.empty();) {
            size_t next = value.find(',', p);
            if (next == std::string::npos) next = value.size();
            std::string c = Trimmed(value.substr(p, next - p));
            if (!c.empty() && ConditionHolds(c, d)) holding = c;
            p = next + 1;
        }
        if (holding.empty()) break;
        std::string key = "Qvx." + holding;
        value = IniValue(iniPath, section, key.c_str());
        char next[MAX_PATH];
        // A key that is missing or gives no usable file ends the chain, and path keeps the file
        // found one step earlier.
        if (!KeyFile(iniPath, value, next, sizeof next) || strlen(next) >= pathSize) break;
        xUtilCopyText(path, pathSize, next);
        steps++;
    }
    return steps > 1;
}

// Parts compare as numbers, so 7.10 is above 7.9. The comparison ends when either text runs out of
// digits, which makes 7.1 and 7.1.5 equal.
int CompareDottedNumbers(const char* a, const char* b) {
    int diff = 0;
    while (*a >= '0' && *a <= '9' && *b >= '0' && *b <= '9') {
        unsigned long x = strtoul(a, (char**)&a, 10);
        unsigned long y = strtoul(b, (char**)&b, 10);
        if (x != y) {
            // The unsigned difference is capped so that the conversion to int cannot turn its
            // sign.
            diff = x > y ? (int)(x - y > 0x7FFFFFFF ? 0x7FFFFFFF : x - y)
                         : -(int)(y - x > 0x7FFFFFFF ? 0x7FFFFFFF : y - x);
            break;
        }
        if (*a == '.') a++;
        if (*b == '.') b++;
    }
    return diff;
}
