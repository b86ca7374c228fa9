// Device keys, the [OverrideVersion] setting and the version pattern language of headers.
#include "brontav/model/cfg.h"

#include <string.h>

int DscGetVersionOverride(const char* deviceType, const char* firmwareVersion, char* output) {
    output[0] = 0;
    const char* ini = CfgGetIniPath();
    if (!*ini || !deviceType || !firmwareVersion) return 0;
    // The INI key carries the version up to its second ".": "R1 3.42" for 3.42.0010.
    const char* dot = strchr(firmwareVersion, '.');
    if (dot) dot = strchr(dot + 1, '.');
    int versionLen = dot ? (int)(dot - firmwareVersion) : (int)strlen(firmwareVersion);
    char key[DSC_KEY_SIZE];
    snprintf(key, sizeof key, "%s %.*s", deviceType, versionLen, firmwareVersion);
    return (int)GetPrivateProfileStringA("OverrideVersion", key, "", output, DSC_OVERRIDE_SIZE,
                                         ini);
}

void DscMakeKey(const char* deviceType, const char* firmwareVersion, char* key) {
    char override[DSC_OVERRIDE_SIZE];
    if (DscGetVersionOverride(deviceType, firmwareVersion, override) > 0)
        firmwareVersion = override;
    snprintf(key, DSC_KEY_SIZE, "%s %s", deviceType ? deviceType : "",
             firmwareVersion ? firmwareVersion : "");
}

// Consumes the longest alternative of "[a;b;...]" that the key continues with; the pattern
// points at "[" and moves past "]". Returns 0 when nothing fits or "]" is missing.
static int MatchAlternatives(const char** pattern, const char** key) {
    const char* open = *pattern + 1;
    const char* close = strchr(open, ']');
    if (!close) return 0;
    size_t best = 0;
    bool found = false;
    for (const char* alt = open; alt <= close;) {
        const char* end = alt;
        while (end < close && *end != ';')
            end++;
        size_t len = (size_t)(end - alt);
        if ((!found || len > best) && strncmp(alt, *key, len) == 0) {
            best = len;
            found = true;
        }
        alt = end + 1;
    }
    if (!found) return 0;
    *key += best;
    *pattern = close + 1;
    return 1;
}

int DscMatchVersion(const char* pattern, const char* key, uint32_t featureWord) {
    if (!pattern || !key) return 0;
    for (;;) {
        char c = *pattern;
        if (c == 0) return 1;
        if (c == '#') {
            if (pattern[1] == '!') return (featureWord & CfgPrefixNumber(pattern + 2)) == 0;
            return (featureWord & CfgPrefixNumber(pattern + 1)) != 0;
        }
        if (c == '[') {
            if (!MatchAlternatives(&pattern, &key)) return 0;
            continue;
        }
        if (*key != c) return 0;
        pattern++;
        key++;
    }
}
