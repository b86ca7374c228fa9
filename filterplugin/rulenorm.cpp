// The normal form of a rule: sorted, merged protocol and port lists and sorted stations, with
// "all" taking the place of any list that holds it.
#include "filterplugin/filter.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "xutil/xutil.h"

namespace {

struct PortRange {
    uint32_t lo, hi;
};

} // namespace

// Calls fn for each comma-separated element of list.
template <typename Fn> static void ForEachElement(const char* list, Fn fn) {
    for (const char* p = list; *p;) {
        if (!fn(p)) return;
        const char* comma = strchr(p, ',');
        if (!comma) return;
        p = comma + 1;
    }
}

// A value above the field's range is left out rather than cut to its low bits, which could
// make it 0 and so widen the list to "all"; a list of nothing but such values is left as it is
// (it cannot be written narrower, and reading it back reports it).
static void NormalizeProtocols(char* protocols) {
    std::vector<uint32_t> values;
    bool all = false, outOfRange = false;
    ForEachElement(protocols, [&](const char* p) {
        uint32_t value;
        int r = FilterListNumber(p, 255, &value, NULL);
        outOfRange = outOfRange || r < 0;
        all = r >= 0 && value == 0;
        if (r > 0 && value != 0) values.push_back(value);
        return !all;
    });
    if (!all && values.empty() && outOfRange) return;
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::string text;
    for (size_t i = 0; i < values.size() && !all; ++i) {
        char number[4];
        snprintf(number, sizeof(number), "%u", values[i]);
        if (text.size() + (text.empty() ? 0 : 1) + strlen(number) > FILTER_LIST_MAX) break;
        text += (text.empty() ? "" : ",") + std::string(number);
    }
    xUtilCopyText(protocols, FILTER_LIST_MAX + 1, all ? "" : text.c_str());
}

// Ports as the protocols above.
static void NormalizePorts(char* ports) {
    std::vector<PortRange> ranges;
    bool all = false, outOfRange = false;
    ForEachElement(ports, [&](const char* p) {
        PortRange r;
        const char* end;
        r.hi = 0;
        int lo = FilterListNumber(p, 65535, &r.lo, &end);
        int hi = *end == '-' ? FilterListNumber(end + 1, 65535, &r.hi, NULL) : 1;
        if (lo < 0 || hi < 0) {
            outOfRange = true;
            return true;
        }
        if (r.hi < r.lo) r.hi = r.lo;
        all = r.lo == 0;
        if (!all) ranges.push_back(r);
        return !all;
    });
    if (!all && ranges.empty() && outOfRange) return;
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const PortRange& a, const PortRange& b) { return a.lo < b.lo; });
    std::string text;
    for (size_t i = 0; i < ranges.size() && !all; ++i) {
        PortRange current = ranges[i];
        while (i + 1 < ranges.size() && ranges[i + 1].lo <= current.hi + 1)
            current.hi = std::max(current.hi, ranges[++i].hi);
        char range[12];
        if (current.lo == current.hi)
            snprintf(range, sizeof(range), "%u", current.lo);
        else
            snprintf(range, sizeof(range), "%u-%u", current.lo, current.hi);
        if (text.size() + (text.empty() ? 0 : 1) + strlen(range) > FILTER_LIST_MAX) break;
        text += (text.empty() ? "" : ",") + std::string(range);
    }
    xUtilCopyText(ports, FILTER_LIST_MAX + 1, all ? "" : text.c_str());
}

static int TrailingZeroBits(uint32_t mask) {
    if (mask == 0) return 32;
    int n = 0;
    while (!(mask & 1))
        mask >>= 1, ++n;
    return n;
}

// Strict weak order of the station kinds; entries it finds equal keep their order.
static bool StationBefore(const FilterStation& a, const FilterStation& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    switch (a.kind) {
    case FILTER_STATION_NAME:
        return strncmp(a.name, b.name, sizeof(a.name)) < 0; // strncmp compares unsigned bytes
    case FILTER_STATION_MAC:
        return memcmp(a.mac, b.mac, sizeof(a.mac)) < 0;
    case FILTER_STATION_RANGE: {
        bool singleA = a.range.from == a.range.to, singleB = b.range.from == b.range.to;
        if (singleA != singleB) return singleA;
        return FilterNetToHost(a.range.from) < FilterNetToHost(b.range.from);
    }
    case FILTER_STATION_NETWORK: {
        uint32_t addressA = FilterNetToHost(a.net.address),
                 addressB = FilterNetToHost(b.net.address);
        if (addressA != addressB) return addressA < addressB;
        return TrailingZeroBits(FilterNetToHost(a.net.mask)) <
               TrailingZeroBits(FilterNetToHost(b.net.mask));
    }
    default:
        return false;
    }
}

static void NormalizeStations(FilterStation** stations, uint32_t* count) {
    for (uint32_t i = 0; i < *count; ++i) {
        const FilterStation& s = (*stations)[i];
        if (s.kind == FILTER_STATION_NETWORK && s.net.address == 0 && s.net.mask == 0) {
            free(*stations);
            *stations = NULL;
            *count = 0;
            return;
        }
    }
    if (*count > 1) std::stable_sort(*stations, *stations + *count, StationBefore);
}

void NormalizeFilterRule(FilterRule* rule) {
    NormalizeProtocols(rule->protocols);
    NormalizePorts(rule->sourcePorts);
    NormalizePorts(rule->destPorts);
    NormalizeStations(&rule->sources, &rule->sourceCount);
    NormalizeStations(&rule->dests, &rule->destCount);
}
