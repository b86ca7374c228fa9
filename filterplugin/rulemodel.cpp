// Filter rule records, the host table bindings and the address and display texts.
#include <winsock2.h>

#include "filterplugin/filter.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "xutil/xutil.h"

// As a global it starts out zeroed. The wrappers below test their entry before calling it and
// otherwise return their failure value.
FilterHostApi g_filterHost;
// While this is null, FilterLoadString uses the built-in English texts.
FilterLoadStringFn g_filterLoadString;

const char* const kRuleTable = "RuleTable";
const char* const kObjectTable = "ObjectTable";

// Returns null when memory runs out. Zeroed memory already means empty lists and no stations, so
// only the action is set. The record is released with FreeFilterRule.
FilterRule* NewFilterRule(void) {
    FilterRule* rule = (FilterRule*)calloc(1, sizeof(FilterRule));
    if (rule) rule->action = FILTER_ACTION_DROP;
    return rule;
}

// Brings a rule back to the state NewFilterRule gives, keeping the record itself so that pointers
// to it stay valid. The rule must have been initialized before, since its station pointers are
// freed.
void ResetFilterRule(FilterRule* rule) {
    free(rule->sources);
    free(rule->dests);
    memset(rule, 0, sizeof(*rule));
    rule->action = FILTER_ACTION_DROP;
}

void FreeFilterRule(FilterRule* rule) {
    if (!rule) return;
    free(rule->sources);
    free(rule->dests);
    free(rule);
}

// Appends a copy of *station. *stations may be null when *count is 0. The array can move, so
// pointers to its elements must not be kept across a call.
int AppendFilterStation(FilterStation** stations, uint32_t* count, const FilterStation* station) {
    FilterStation* grown =
        (FilterStation*)realloc(*stations, ((size_t)*count + 1) * sizeof(FilterStation));
    // A failed realloc leaves the old block alive, and neither *stations nor *count has changed
    // yet, so the caller still owns a valid list.
    if (!grown) return 0;
    grown[*count] = *station;
    *stations = grown;
    ++*count;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Host functions

int FilterHostGetTabRow(PluginContext* ctx, const char* table, int row, int lastColumn,
                        char** buffers, int* sizes) {
    return g_filterHost.getTabRow
               ? g_filterHost.getTabRow(ctx, table, row, lastColumn, buffers, sizes)
               : 0;
}

int FilterHostSetTabRow(PluginContext* ctx, const char* table, int row, int lastColumn,
                        const char** texts) {
    return g_filterHost.setTabRow ? g_filterHost.setTabRow(ctx, table, row, lastColumn, texts) : 0;
}

int FilterHostAddTabRow(PluginContext* ctx, const char* table, int position) {
    // Failure is -1 here and in FilterHostFindTabRow, because 0 is a valid row.
    return g_filterHost.addTabRow ? g_filterHost.addTabRow(ctx, table, position) : -1;
}

int FilterHostDelTabRow(PluginContext* ctx, const char* table, int row) {
    return g_filterHost.delTabRow ? g_filterHost.delTabRow(ctx, table, row) : 0;
}

int FilterHostFindTabRow(PluginContext* ctx, const char* table, int column, const char* text) {
    return g_filterHost.findTabRow ? g_filterHost.findTabRow(ctx, table, column, text) : -1;
}

// ---------------------------------------------------------------------------------------------
// Numbers and addresses

static int DigitValue(char c, uint32_t base) {
    return xUtilDigitValue((unsigned char)c, (int)base);
}

// Returns 1 for a number read, 0 when text does not begin with a digit, and -1 when the number
// exceeds limit; *value is then limit. With 0, *value is not written and *end is text.
int FilterReadNumber(const char* text, uint32_t limit, uint32_t* value, const char** end) {
    const char* p = text;
    *end = text;
    if (*p < '0' || *p > '9') return 0;
    uint32_t base = 10;
    // The prefix counts only with a hex digit behind it: "0x1F" gives 31, while a bare "0x" is
    // read as 0 and ends in front of the x.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2], 16) >= 0) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        // A leading 0 means octal, so "017" gives 15.
        base = 8;
    }
    uint64_t v = 0;
    bool over = false;
    int d;
    // Digits are consumed even after the limit is passed, so *end lies behind the whole number.
    // With limit 255, "300" goes 3, 30, 300; v is then held at 256, and the result is 255 with -1.
    while ((d = DigitValue(*p, base)) >= 0) {
        v = v * base + (uint32_t)d;
        if (v > limit) over = true, v = (uint64_t)limit + 1; // keeps v from wrapping
        ++p;
    }
    *end = p;
    *value = (uint32_t)(over ? limit : v);
    return over ? -1 : 1;
}

// Like FilterReadNumber, but skips leading white space, accepts a null end and sets *value to 0
// when there is no number. NormalizeProtocols relies on that 0: it takes an unreadable element as
// "all".
int FilterListNumber(const char* text, uint32_t limit, uint32_t* value, const char** end) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const char* stop;
    *value = 0;
    int result = FilterReadNumber(text, limit, value, &stop);
    if (end) *end = stop;
    return result;
}

int ParseMacAddress(const char* text, uint8_t mac[6], const char** end) {
    int n = 0;
    // At most 12 digits are taken, without separators; a further digit is left at *end.
    while (n < 12 && DigitValue(text[n], 16) >= 0)
        ++n;
    memset(mac, 0, 6);
    *end = text + n;
    // Pairs from the right: the last two digits are byte 5; an odd count leaves one digit.
    for (int i = n - 1, byte = 5; i >= 0; i -= 2, --byte) {
        // For "1A2" the first pass puts A2 in byte 5 and the second puts 01 in byte 4, while bytes
        // 0 to 3 stay 0.
        int lo = DigitValue(text[i], 16);
        int hi = i > 0 ? DigitValue(text[i - 1], 16) : 0;
        mac[byte] = (uint8_t)(hi * 16 + lo);
    }
    return n > 0;
}

// Lays the bytes out with the highest first whatever the machine's byte order: 0xC0A80001 becomes
// C0 A8 00 01 in memory.
uint32_t FilterHostToNet(uint32_t value) {
    uint8_t b[4] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8),
                    (uint8_t)value};
    uint32_t net;
    memcpy(&net, b, 4);
    return net;
}

uint32_t FilterNetToHost(uint32_t address) {
    uint8_t b[4];
    memcpy(b, &address, 4);
    // The casts come before the shifts because a byte of 128 or more, promoted to a signed int,
    // would not fit when shifted by 24.
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

// The result tells only whether text begins with a digit; if not, *address is not written.
int ParseIpAddress(const char* text, uint32_t* address, const char** end) {
    *end = text;
    if (*text < '0' || *text > '9') return 0;
    size_t n = 0;
    int dots = 0;
    while ((text[n] >= '0' && text[n] <= '9') || (text[n] == '.' && dots < 3)) {
        if (text[n] == '.') ++dots;
        ++n;
    }
    // Trailing dots are given back to the caller: "10.1." is converted as "10.1", and *end points
    // at the last dot.
    while (n > 0 && text[n - 1] == '.')
        --n;
    // The sockets interface's conversion: one to four parts, octal with a leading 0, the last
    // part filling the remaining low bytes; it gives 255.255.255.255 for a text it rejects.
    std::string dotted(text, n);
    *address = inet_addr(dotted.c_str());
    *end = text + n;
    return 1;
}

// The result lies in a static buffer that the next call overwrites, so it must be used or copied
// before then.
const char* FormatMacAddress(const uint8_t mac[6]) {
    static char text[13];
    for (int i = 0; i < 6; ++i)
        snprintf(text + 2 * i, sizeof(text) - 2 * i, "%02X", mac[i]);
    return text;
}

int FormatIpAddress(uint32_t address, char* out, size_t outSize) {
    uint32_t h = FilterNetToHost(address);
    int n =
        snprintf(out, outSize, "%u.%u.%u.%u", h >> 24, (h >> 16) & 255, (h >> 8) & 255, h & 255);
    return n < 0 ? 0 : (size_t)n < outSize ? n : (int)outSize - 1;
}

// ---------------------------------------------------------------------------------------------
// Display texts

static const struct {
    unsigned id;
    // The number and order of the %s must match the arguments FormatStationText passes for that
    // id.
    const char* text;
} kEnglishStrings[] = {
    {IDS_FILTER_ALL_LOCAL, "All stations in local network"},
    {IDS_FILTER_STATION, "Station %s"},
    {IDS_FILTER_MAC, "Physical address %s"},
    {IDS_FILTER_ADDRESS, "IP address %s"},
    {IDS_FILTER_RANGE, "IP addresses %s - %s"},
    {IDS_FILTER_NETWORK, "IP network %s / %s"},
};

int FilterLoadString(unsigned id, char* buffer, int size) {
    if (size < 1) return 0;
    // Emptied first, so that an id missing from the English table leaves an empty text.
    buffer[0] = 0;
    if (g_filterLoadString) return g_filterLoadString(id, buffer, size);
    for (const auto& s : kEnglishStrings) {
        if (s.id == id) {
            int n = snprintf(buffer, (size_t)size, "%s", s.text);
            return n < size ? n : size - 1;
        }
    }
    return 0;
}

// snprintf returns the length the full text would need; this turns it into the length stored. With
// outSize 16, a result of 20 becomes 15. outSize must not be 0.
static int Clamped(int n, size_t outSize) {
    if (n < 0) return 0;
    return (size_t)n < outSize ? n : (int)outSize - 1;
}

int FormatStationText(const FilterStation* station, char* out, size_t outSize) {
    if (outSize == 0) return 0;
    out[0] = 0;
    char format[256], a[16], b[16];
    switch (station->kind) {
    case FILTER_STATION_LOCAL:
        FilterLoadString(IDS_FILTER_ALL_LOCAL, format, sizeof(format));
        // This text takes no argument, so it goes through "%s"; a percent sign in it is then
        // copied as it stands.
        return Clamped(snprintf(out, outSize, "%s", format), outSize);
    case FILTER_STATION_NAME: {
        char name[64];
        memcpy(name, station->name, sizeof(name));
        // Ends the copy even if the stored name fills its field without a null.
        name[63] = 0;
        FilterLoadString(IDS_FILTER_STATION, format, sizeof(format));
        return Clamped(snprintf(out, outSize, format, name), outSize);
    }
    case FILTER_STATION_MAC:
        FilterLoadString(IDS_FILTER_MAC, format, sizeof(format));
        return Clamped(snprintf(out, outSize, format, FormatMacAddress(station->mac)), outSize);
    case FILTER_STATION_RANGE:
        FormatIpAddress(station->range.from, a, sizeof(a));
        FormatIpAddress(station->range.to, b, sizeof(b));
        // A single address is stored as a range with equal ends, so it gets its own wording.
        // Equality needs no byte order conversion.
        if (station->range.from == station->range.to) {
            FilterLoadString(IDS_FILTER_ADDRESS, format, sizeof(format));
            return Clamped(snprintf(out, outSize, format, a), outSize);
        }
        FilterLoadString(IDS_FILTER_RANGE, format, sizeof(format));
        return Clamped(snprintf(out, outSize, format, a, b), outSize);
    case FILTER_STATION_NETWORK:
        FormatIpAddress(station->net.address, a, sizeof(a));
        FormatIpAddress(station->net.mask, b, sizeof(b));
        FilterLoadString(IDS_FILTER_NETWORK, format, sizeof(format));
        return Clamped(snprintf(out, outSize, format, a, b), outSize);
    default:
        return 0;
    }
}

// Puts the protocols with a known name in front and the rest behind, each group in list order:
// "6,47,17" becomes "TCP,UDP,47". Duplicates are kept.
int FormatProtocolText(const char* protocols, char* out, size_t outSize) {
    if (outSize == 0) return 0;
    std::string names, others;
    for (const char* p = protocols; *p;) {
        const char* comma = strchr(p, ',');
        size_t len = comma ? (size_t)(comma - p) : strlen(p);
        std::string element(p, len);
        uint32_t value = 0;
        // The element is compared by value, so "0x6" also shows as TCP. An unreadable element
        // gives 0, matches no name and is shown as written.
        FilterListNumber(element.c_str(), 0xFFFFFFFFu, &value, NULL);
        const char* name = value == 1 ? "ICMP" : value == 6 ? "TCP" : value == 17 ? "UDP" : NULL;
        std::string& into = name ? names : others;
        if (!into.empty()) into += ',';
        into += name ? name : element;
        if (!comma) break;
        p = comma + 1;
    }
    // The groups were built separately, so the comma between them is added only when both hold
    // something.
    if (!names.empty() && !others.empty()) names += ',';
    names += others;
    return (int)xUtilCopyText(out, outSize, names.c_str());
}
