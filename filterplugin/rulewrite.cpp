// Writes a FilterRule as a "RuleTable" row with the "ObjectTable" rows its columns name:
// fixed objects for the common cases, generated objects for long station columns.
#include "filterplugin/filter.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "xutil/xutil.h"

static const char kAnyHostDefinition[] = "%A0.0.0.0 %M0.0.0.0";

// Generated names are tried with the rule's full name first; when a column cannot be packed
// with names that long, with shorter ones, so that every rule that could be read is written.
static const size_t kNameLimits[] = {FILTER_NAME_MAX, 12, 6};
// Counters stay below 6 digits, so names made from a rule name of up to 26 characters are
// at most 31 long and any two of them share a definition.
enum { kMaxNameCounter = 100000, kShortNameBase = 26 };

namespace {

struct ColumnPart {
    std::string text;
    bool generated; // a name made by an earlier packing pass of this column
};

} // namespace

static bool IsRuleTextSpecial(char c) {
    return c == ',' || c == '+' || c == ' ' || (c >= '\t' && c <= '\r');
}

// The rule's name made safe as a token: separators become "_", and the name begins neither
// with "%" (an escape) or "-" (after an address it reads as the end of a range) nor with a
// digit (a protocol column would read it as a number).
static std::string ObjectNameBase(const char* ruleName) {
    std::string base;
    for (size_t i = 0; i < FILTER_NAME_MAX && ruleName[i]; ++i)
        base += IsRuleTextSpecial(ruleName[i]) ? '_' : ruleName[i];
    if (!base.empty() && (base[0] == '%' || base[0] == '-')) base[0] = '_';
    if (base.empty() || (base[0] >= '0' && base[0] <= '9')) base.insert(0, "_");
    return base;
}

static bool NameTaken(PluginContext* ctx, const std::string& name,
                      const std::vector<std::string>* planned) {
    if (FilterHostFindTabRow(ctx, kObjectTable, 0, name.c_str()) >= 0) return true;
    if (planned) {
        for (const std::string& p : *planned)
            if (_stricmp(p.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

// The rule's name with a decimal counter, at most maxLength characters; the counter's digits
// replace the end of a name that is too long. planned holds names a dry run has taken. The
// counter starts at *counter and is left behind the name found: as rows are only added while
// a rule is written, every lower candidate is still taken, so the next name of the same rule
// is the same as when counting from 0 again, without asking the host for each candidate.
static int MakeObjectName(PluginContext* ctx, const char* ruleName, size_t maxLength,
                          const std::vector<std::string>* planned, unsigned* counter, char* out,
                          size_t outSize) {
    if (outSize == 0) return 0;
    out[0] = 0;
    maxLength = std::min(maxLength, std::min((size_t)FILTER_NAME_MAX, outSize - 1));
    std::string base = ObjectNameBase(ruleName);
    for (; *counter < kMaxNameCounter; ++*counter) {
        char digits[12];
        size_t d = (size_t)snprintf(digits, sizeof(digits), "%u", *counter);
        if (d >= maxLength) return 0; // no room left for the name's first character
        std::string candidate = base.substr(0, std::min(base.size(), maxLength - d)) + digits;
        if (!NameTaken(ctx, candidate, planned)) {
            ++*counter;
            return (int)xUtilCopyText(out, outSize, candidate.c_str());
        }
    }
    return 0;
}

int MakeUniqueObjectName(PluginContext* ctx, const FilterRule* rule, char* out, size_t outSize) {
    char name[FILTER_NAME_MAX + 1];
    xUtilCopyText(name, sizeof(name), rule->name);
    unsigned counter = 0;
    return MakeObjectName(ctx, name, FILTER_NAME_MAX, NULL, &counter, out, outSize);
}

// Appends an object whose name no row has (one just made by MakeObjectName).
static int AddFilterObject(PluginContext* ctx, const char* name, const char* definition) {
    int row = FilterHostAddTabRow(ctx, kObjectTable, -1);
    if (row < 0) return 0;
    const char* cells[2] = {name, definition};
    return FilterHostSetTabRow(ctx, kObjectTable, row, OBJECT_TABLE_LAST_COLUMN, cells) != 0;
}

int PutFilterObject(PluginContext* ctx, const char* name, const char* definition) {
    int row = FilterHostFindTabRow(ctx, kObjectTable, 0, name);
    if (row < 0) return AddFilterObject(ctx, name, definition);
    const char* cells[2] = {name, definition};
    return FilterHostSetTabRow(ctx, kObjectTable, row, OBJECT_TABLE_LAST_COLUMN, cells) != 0;
}

// ---------------------------------------------------------------------------------------------
// Protocol column

int ComposeProtocolColumn(PluginContext* ctx, const FilterRule* rule, char* out, size_t outSize) {
    if (outSize == 0) return 0;
    out[0] = 0;
    bool all = rule->protocols[0] == 0, other = false;
    bool tcp = false, udp = false, icmp = false;
    std::string names;
    for (const char* p = rule->protocols; !all && !other && *p;) {
        uint32_t value;
        FilterListNumber(p, 0xFFFFFFFFu, &value, NULL);
        const char* name = NULL;
        if (value == 0)
            all = true;
        else if (value == 1)
            name = "ICMP", icmp = true;
        else if (value == 6)
            name = "TCP", tcp = true;
        else if (value == 17)
            name = "UDP", udp = true;
        else
            other = true;
        if (name) names += (names.empty() ? "" : ",") + std::string(name);
        const char* comma = strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    if (all) {
        xUtilCopyText(out, outSize, "ANY");
        PutFilterObject(ctx, "ANY", ""); // its result does not count
        return 1;
    }
    if (!other && names.size() + 2 < outSize) {
        xUtilCopyText(out, outSize, names.c_str());
        bool ok = true;
        if (tcp) ok = PutFilterObject(ctx, "TCP", "%P6") && ok;
        if (udp) ok = PutFilterObject(ctx, "UDP", "%P17") && ok;
        if (icmp) ok = PutFilterObject(ctx, "ICMP", "%P1") && ok;
        return ok;
    }
    // The generated name must fit the column, so it is cut to the column's width.
    char ruleName[FILTER_NAME_MAX + 1], name[FILTER_NAME_MAX + 1];
    char definition[FILTER_DEFINITION_MAX + 1];
    xUtilCopyText(ruleName, sizeof(ruleName), rule->name);
    unsigned counter = 0;
    if (!MakeObjectName(ctx, ruleName, outSize - 1, NULL, &counter, name, sizeof(name))) return 0;
    snprintf(definition, sizeof(definition), "%%P%s", rule->protocols);
    xUtilCopyText(out, outSize, name);
    return AddFilterObject(ctx, name, definition);
}

// ---------------------------------------------------------------------------------------------
// Station columns

// The text of one station; empty for a station that the rule text cannot express (a name
// that is empty, holds a separator or begins with white space would read back as other
// stations or objects).
static std::string StationPart(const FilterStation& station) {
    char a[16], b[16];
    switch (station.kind) {
    case FILTER_STATION_LOCAL:
        return "%L";
    case FILTER_STATION_NAME: {
        size_t len = strnlen(station.name, sizeof(station.name));
        if (len == 0 || len == sizeof(station.name)) return "";
        // The reader ends a name only at ",", "+" or a blank, and skips white space before it.
        for (size_t i = 0; i < len; ++i) {
            char c = station.name[i];
            if (c == ',' || c == '+' || c == ' ' || (i == 0 && IsRuleTextSpecial(c))) return "";
        }
        return "%H" + std::string(station.name, len);
    }
    case FILTER_STATION_MAC:
        return std::string("%E") + FormatMacAddress(station.mac);
    case FILTER_STATION_RANGE:
        FormatIpAddress(station.range.from, a, sizeof(a));
        FormatIpAddress(station.range.to, b, sizeof(b));
        if (station.range.from == station.range.to) return std::string("%A") + a;
        return std::string("%A") + a + "-" + b;
    case FILTER_STATION_NETWORK:
        FormatIpAddress(station.net.address, a, sizeof(a));
        if (station.net.mask == 0xFFFFFFFFu) return std::string("%A") + a;
        FormatIpAddress(station.net.mask, b, sizeof(b));
        return std::string("%A") + a + " %M" + b;
    default:
        return "";
    }
}

// Orders the sorted parts so that the front falls into groups that fill a definition: each
// group is some short parts followed by the longest part left.
static void GroupParts(std::vector<ColumnPart>& parts) {
    size_t n = parts.size(), i = 0;
    while (n > 1) {
        size_t len = parts[n - 1].text.size(), start = i;
        while (len <= FILTER_DEFINITION_MAX && i < n - 1)
            len += parts[i++].text.size() + 1;
        if (i + 1 >= n || i == start) break;
        ColumnPart last = parts.back();
        parts.pop_back();
        parts.insert(parts.begin() + (ptrdiff_t)(i - 1), last);
    }
}

// Packs parts from the front into generated objects until the column fits (total, the joined
// length plus 1, at most capacity + 1). With planned set nothing is written: the run only
// tells whether names of nameLimit characters can pack the column.
static bool PackParts(PluginContext* ctx, const FilterRule* rule, std::vector<ColumnPart>& parts,
                      size_t total, size_t capacity, size_t nameLimit,
                      std::vector<std::string>* planned) {
    char ruleName[FILTER_NAME_MAX + 1];
    xUtilCopyText(ruleName, sizeof(ruleName), rule->name);
    unsigned counter = 0;
    while (total > capacity + 1) {
        // Once only generated names are left and the first two do not share a definition,
        // no pass can shorten the column.
        if (parts.size() > 1 && parts[0].generated &&
            parts[0].text.size() + 1 + parts[1].text.size() > FILTER_DEFINITION_MAX)
            return false;
        char name[FILTER_NAME_MAX + 1];
        int nameLength =
            MakeObjectName(ctx, ruleName, nameLimit, planned, &counter, name, sizeof(name));
        if (nameLength == 0) return false;
        total += (size_t)nameLength + 1;
        std::string definition;
        while (total > capacity + 1 && !parts.empty()) {
            const std::string& first = parts[0].text;
            size_t joined = definition.size() + (definition.empty() ? 0 : 1) + first.size();
            if (joined > FILTER_DEFINITION_MAX) break;
            if (!definition.empty()) definition += ' ';
            definition += first;
            total -= first.size() + 1;
            parts.erase(parts.begin());
        }
        if (definition.empty()) return false; // a part longer than any definition
        if (planned)
            planned->push_back(name);
        else if (!AddFilterObject(ctx, name, definition.c_str()))
            return false;
        parts.push_back({name, true});
    }
    return true;
}

int ComposeStationColumn(PluginContext* ctx, const FilterRule* rule, const char* portList,
                         const FilterStation* stations, uint32_t stationCount, char* out,
                         size_t outSize) {
    if (outSize == 0) return 0;
    out[0] = 0;
    bool ok = true;
    std::vector<ColumnPart> parts;
    if (portList && *portList) parts.push_back({std::string("%S") + portList, false});
    if (stationCount == 0) {
        parts.push_back({"ANYHOST", false});
        ok = PutFilterObject(ctx, "ANYHOST", kAnyHostDefinition) != 0;
    }
    for (uint32_t i = 0; i < stationCount; ++i) {
        std::string part = StationPart(stations[i]);
        if (part.empty()) return 0;
        parts.push_back({part, false});
    }
    std::stable_sort(parts.begin(), parts.end(), [](const ColumnPart& a, const ColumnPart& b) {
        return a.text.size() < b.text.size();
    });
    GroupParts(parts);

    size_t total = 0;
    for (const ColumnPart& part : parts)
        total += part.text.size() + 1;
    size_t capacity = outSize - 1;
    if (total > capacity + 1) {
        // Short rule names always pack; longer ones are first tried without writing anything,
        // so that a failed try leaves no objects behind.
        char ruleName[FILTER_NAME_MAX + 1];
        xUtilCopyText(ruleName, sizeof(ruleName), rule->name);
        bool tryFirst = ObjectNameBase(ruleName).size() > kShortNameBase;
        bool packed = false;
        for (size_t limit : kNameLimits) {
            std::vector<ColumnPart> trial = parts;
            std::vector<std::string> planned;
            if (tryFirst && !PackParts(ctx, rule, trial, total, capacity, limit, &planned))
                continue;
            if (!PackParts(ctx, rule, parts, total, capacity, limit, NULL)) return 0;
            packed = true;
            break;
        }
        if (!packed) return 0;
    }
    std::string column;
    for (const ColumnPart& part : parts)
        column += (column.empty() ? "" : " ") + part.text;
    if (column.size() > capacity) return 0;
    xUtilCopyText(out, outSize, column.c_str());
    return ok;
}

int WriteFilterRule(const FilterRule* rule, PluginContext* ctx) {
    char protocol[11], source[41], dest[41];
    // All three columns are composed, so their objects are all written even when one fails.
    bool ok = ComposeProtocolColumn(ctx, rule, protocol, sizeof(protocol)) != 0;
    ok = ComposeStationColumn(ctx, rule, rule->sourcePorts, rule->sources, rule->sourceCount,
                              source, sizeof(source)) &&
         ok;
    ok = ComposeStationColumn(ctx, rule, rule->destPorts, rule->dests, rule->destCount, dest,
                              sizeof(dest)) &&
         ok;
    if (!ok) return 0;
    int row = FilterHostAddTabRow(ctx, kRuleTable, -1);
    if (row < 0) return 0;
    char name[FILTER_NAME_MAX + 1], action[12], vpn[12];
    xUtilCopyText(name, sizeof(name), rule->name);
    snprintf(action, sizeof(action), "%d", (int)rule->action);
    snprintf(vpn, sizeof(vpn), "%d", (int)rule->vpn);
    const char* cells[6] = {name, protocol, source, dest, action, vpn};
    FilterHostSetTabRow(ctx, kRuleTable, row, RULE_TABLE_LAST_COLUMN, cells);
    return 1;
}
