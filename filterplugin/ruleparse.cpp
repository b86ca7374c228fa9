// Reads the rule text of the rule columns and object definitions into a FilterRule.
#include "filterplugin/filter.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "xutil/xutil.h"

const char* const kRuleSeparators = ",+ ";

// Object references nest through ParseRuleText; the depth stops self-referencing objects.
enum { kMaxParseDepth = 16 };
static int g_parseDepth; // 0 between top-level calls

namespace {

struct DepthGuard {
    DepthGuard() { ++g_parseDepth; }
    ~DepthGuard() { --g_parseDepth; }
};

struct ParseState {
    const char* separators;
    int column;
    FilterRule* rule;
    const char* failAt; // set by an element that fails the whole text
};

} // namespace

static bool IsWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static const char* SkipWhite(const char* p) {
    while (IsWhite(*p))
        ++p;
    return p;
}

static bool IsSeparator(const ParseState& s, char c) {
    return c && strchr(s.separators, c);
}

static FilterStation** ColumnStations(ParseState& s, uint32_t** count) {
    if (s.column == RULE_COLUMN_SOURCE) {
        *count = &s.rule->sourceCount;
        return &s.rule->sources;
    }
    *count = &s.rule->destCount;
    return &s.rule->dests;
}

// Appends an element to a comma-separated list of at most FILTER_LIST_MAX characters.
static bool AppendListText(char* list, const char* element) {
    size_t used = strlen(list), add = strlen(element) + (used ? 1 : 0);
    if (used + add > FILTER_LIST_MAX) return false;
    snprintf(list + used, FILTER_LIST_MAX + 1 - used, used ? ",%s" : "%s", element);
    return true;
}

static int AddStation(ParseState& s, const FilterStation& station, const char* at) {
    uint32_t* count;
    FilterStation** stations = ColumnStations(s, &count);
    if (AppendFilterStation(stations, count, &station)) return 1;
    s.failAt = at;
    return -1;
}

// List elements: 1 read and stored, 0 unreadable (the list ends in front of it), -1 the text
// fails at s.failAt. A number out of range fails rather than being cut to its low bits, which
// would turn a narrow rule into one for all protocols or ports.
typedef int (*ElementFn)(ParseState& s, const char* p, const char** end);

static int ReadProtocolElement(ParseState& s, const char* p, const char** end) {
    uint32_t value;
    int r = FilterReadNumber(p, 255, &value, end);
    if (r < 0) s.failAt = p;
    if (r <= 0) return r;
    char text[4];
    snprintf(text, sizeof(text), "%u", value);
    return AppendListText(s.rule->protocols, text) ? 1 : 0;
}

static int ReadPortElement(ParseState& s, const char* p, const char** end) {
    uint32_t lo, hi;
    const char* e;
    int r = FilterReadNumber(p, 65535, &lo, &e);
    if (r < 0) s.failAt = p;
    if (r <= 0) return r;
    char text[12];
    snprintf(text, sizeof(text), "%u", lo);
    const char* dash = SkipWhite(e);
    if (*dash == '-') {
        const char* second = SkipWhite(dash + 1);
        r = FilterReadNumber(second, 65535, &hi, &e);
        if (r < 0) s.failAt = second;
        if (r <= 0) return r;
        snprintf(text, sizeof(text), "%u-%u", lo, hi);
    }
    *end = e;
    char* list = s.column == RULE_COLUMN_SOURCE ? s.rule->sourcePorts : s.rule->destPorts;
    return AppendListText(list, text) ? 1 : 0;
}

static int ReadNameElement(ParseState& s, const char* p, const char** end) {
    const char* e = p;
    while (*e && *e != ',' && !IsSeparator(s, *e))
        ++e;
    size_t len = (size_t)(e - p);
    FilterStation station = {};
    if (len == 0 || len >= sizeof(station.name)) return 0;
    station.kind = FILTER_STATION_NAME;
    memcpy(station.name, p, len);
    *end = e;
    return AddStation(s, station, p);
}

static int ReadMacElement(ParseState& s, const char* p, const char** end) {
    FilterStation station = {};
    station.kind = FILTER_STATION_MAC;
    if (!ParseMacAddress(p, station.mac, end)) return 0;
    return AddStation(s, station, p);
}

static int ReadAddressElement(ParseState& s, const char* p, const char** end) {
    FilterStation station = {};
    station.kind = FILTER_STATION_RANGE;
    const char* e;
    if (!ParseIpAddress(p, &station.range.from, &e)) return 0;
    station.range.to = station.range.from;
    const char* dash = SkipWhite(e);
    if (*dash == '-') {
        const char* second = SkipWhite(dash + 1);
        if (!ParseIpAddress(second, &station.range.to, &e)) {
            s.failAt = second;
            return -1;
        }
    }
    *end = e;
    return AddStation(s, station, p);
}

// Reads "element {, element}" at p. Returns the number of elements read, -1 when the text
// fails; *next is where reading goes on. When the element behind a comma cannot be read the
// list ends in front of that comma, which is then read as a separator.
static int ReadList(ParseState& s, const char* p, ElementFn element, const char** next) {
    const char* end;
    int r = element(s, p, &end);
    *next = p;
    if (r <= 0) return r;
    int count = 1;
    for (;;) {
        const char* comma = SkipWhite(end);
        *next = comma;
        if (*comma != ',') return count;
        r = element(s, SkipWhite(comma + 1), &end);
        if (r < 0) return -1;
        if (r == 0) return count;
        ++count;
    }
}

// %M: turns the column's last station into a network when it is a single address.
static bool ApplyMask(ParseState& s, const char* p, const char** next) {
    uint32_t* count;
    FilterStation* stations = *ColumnStations(s, &count);
    if (*count == 0) return false;
    FilterStation& last = stations[*count - 1];
    if (last.kind != FILTER_STATION_RANGE || last.range.from != last.range.to) return false;
    uint32_t mask;
    if (!ParseIpAddress(p, &mask, next)) return false;
    if (mask != 0xFFFFFFFFu) {
        uint32_t address = last.range.from;
        last.kind = FILTER_STATION_NETWORK;
        last.net.address = address;
        last.net.mask = mask;
    }
    return true;
}

// Reads the escape whose letter is at q; returns 1 and sets *next, or 0 with *failAt set.
static int ReadEscape(ParseState& s, const char* q, const char** next, const char** failAt) {
    char letter = (char)toupper((unsigned char)*q);
    bool stationColumn = s.column == RULE_COLUMN_SOURCE || s.column == RULE_COLUMN_DEST;
    if (letter != 'P' && !(stationColumn && letter && strchr("SHEAML", letter))) {
        *failAt = q;
        return 0;
    }
    const char* after = SkipWhite(q + 1);
    *next = after;
    if (letter == 'L') {
        FilterStation station = {};
        station.kind = FILTER_STATION_LOCAL;
        if (AddStation(s, station, q) > 0) return 1;
        *failAt = q;
        return 0;
    }
    if (!*after) return 1; // an escape letter with nothing behind it is ignored
    int r = 0;
    switch (letter) {
    case 'P':
        r = ReadList(s, after, ReadProtocolElement, next);
        break;
    case 'S':
        r = ReadList(s, after, ReadPortElement, next);
        break;
    case 'H':
        r = ReadList(s, after, ReadNameElement, next);
        break;
    case 'E':
        r = ReadList(s, after, ReadMacElement, next);
        break;
    case 'A':
        r = ReadList(s, after, ReadAddressElement, next);
        break;
    case 'M':
        if (!ApplyMask(s, after, next)) *next = after; // read as the next item
        break;
    }
    if (r >= 0) return 1;
    *failAt = s.failAt;
    return 0;
}

int ParseRuleText(PluginContext* ctx, const char* text, const char* separators, int column,
                  FilterRule* rule, RuleParseError* error) {
    if (g_parseDepth >= kMaxParseDepth) return 0;
    DepthGuard depth;
    if (!text) text = "";
    ParseState s = {separators, column, rule, NULL};
    const char* failAt = NULL;
    const char* p = SkipWhite(text);
    while (*p && !failAt) {
        if (IsSeparator(s, *p)) {
            p = SkipWhite(p + 1);
            continue;
        }
        if (*p == '%') {
            const char* q = SkipWhite(p + 1);
            if (!*q) break; // a "%" at the end is ignored
            ReadEscape(s, q, &p, &failAt);
            continue;
        }
        if (column == RULE_COLUMN_PROTOCOL) {
            int r = ReadList(s, p, ReadProtocolElement, &p);
            if (r < 0) failAt = s.failAt;
            if (r != 0) continue;
        }
        const char* end = p;
        while (*end && !IsSeparator(s, *end))
            ++end;
        std::string name(p, (size_t)(end - p));
        if (!ResolveFilterObject(ctx, name.c_str(), column, rule, error))
            failAt = p;
        else
            p = end;
    }
    if (!failAt) return 1;
    if (error->kind == RULE_ERROR_NONE) {
        error->kind = RULE_ERROR_COLUMN;
        error->column = (uint32_t)column;
        error->errorOffset = (uint32_t)(failAt - text);
        xUtilCopyText(error->text, sizeof(error->text), text);
    }
    return 0;
}

int ResolveFilterObject(PluginContext* ctx, const char* name, int column, FilterRule* rule,
                        RuleParseError* error) {
    int row = FilterHostFindTabRow(ctx, kObjectTable, 0, name);
    if (row < 0) return 0;
    char objectName[FILTER_NAME_MAX + 1] = "", definition[FILTER_DEFINITION_MAX + 1] = "";
    char* cells[2] = {objectName, definition};
    int sizes[2] = {sizeof(objectName), sizeof(definition)};
    if (FilterHostGetTabRow(ctx, kObjectTable, row, OBJECT_TABLE_LAST_COLUMN, cells, sizes) < 2)
        return 0;
    if (ParseRuleText(ctx, definition, kRuleSeparators, column, rule, error)) return 1;
    // The innermost object holding the error is named; outer objects keep that name.
    if (error->kind == RULE_ERROR_COLUMN) {
        error->kind = RULE_ERROR_OBJECT;
        xUtilCopyText(error->objectName, sizeof(error->objectName),
                      objectName[0] ? objectName : name);
    }
    return 0;
}

int ParseRuleColumns(PluginContext* ctx, const char* protocolText, const char* sourceText,
                     const char* destText, FilterRule* rule, RuleParseError* error) {
    memset(error, 0, sizeof(*error));
    return ParseRuleText(ctx, protocolText, kRuleSeparators, RULE_COLUMN_PROTOCOL, rule, error) &&
           ParseRuleText(ctx, sourceText, kRuleSeparators, RULE_COLUMN_SOURCE, rule, error) &&
           ParseRuleText(ctx, destText, kRuleSeparators, RULE_COLUMN_DEST, rule, error);
}
