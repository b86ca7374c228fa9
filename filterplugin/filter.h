// IP filter plug-in: the filter rule model, its compact text form in the rows of "RuleTable"
// and "ObjectTable", the parser, the writer with object packing, and the normal form of a rule.
// The rule text core needs no window; it reaches the configuration tables only through the
// host's exported table functions, bound into g_filterHost.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "filterplugin/rulestrings.h"

// The host's per-page context; opaque to the plug-in, passed back to every host function.
struct PluginContext;

// ---------------------------------------------------------------------------------------------
// Rule model

enum FilterAction : uint32_t {
    FILTER_ACTION_TRANSFER = 1,
    FILTER_ACTION_DROP = 256,
    FILTER_ACTION_DROP_NOT_CONNECTED = 512,
    FILTER_ACTION_DROP_DEFAULT_ROUTE = 1024,
};

enum FilterVpnMode : uint32_t {
    FILTER_VPN_ON_DEMAND = 0,
    FILTER_VPN_ENCRYPTED_ONLY = 1,
    FILTER_VPN_UNENCRYPTED_ONLY = 512,
};

enum FilterStationKind : uint32_t {
    FILTER_STATION_LOCAL = 0,   // all stations in the local network
    FILTER_STATION_NAME = 1,    // station (remote site) by name
    FILTER_STATION_MAC = 2,     // physical address
    FILTER_STATION_RANGE = 3,   // IP address (from = to) or range
    FILTER_STATION_NETWORK = 4, // IP network
};

// Addresses and masks are IPv4 in network byte order.
struct FilterStation {
    uint32_t kind;
    union {
        char name[64];
        uint8_t mac[6];
        struct {
            uint32_t from;
            uint32_t to;
        } range;
        struct {
            uint32_t address;
            uint32_t mask;
        } net;
    };
};

// Empty station lists mean all stations, empty protocol and port lists all protocols or ports.
struct FilterRule {
    char name[36]; // at most 32 characters
    uint32_t action;
    uint32_t vpn;
    uint32_t sourceCount;
    FilterStation* sources; // malloc'ed, owned by the rule
    uint32_t destCount;
    FilterStation* dests;
    char protocols[63];   // "6,17": decimal protocol numbers
    char sourcePorts[63]; // "20-22,80": ports and ranges
    char destPorts[63];
};

enum { FILTER_LIST_MAX = 62, FILTER_NAME_MAX = 32, FILTER_DEFINITION_MAX = 64 };

// A new rule: all zero, action Drop. NULL when out of memory.
FilterRule* NewFilterRule(void);
// Frees the station arrays and the record (NULL is fine).
void FreeFilterRule(FilterRule* rule);
// Frees the station arrays and makes the rule a new one again.
void ResetFilterRule(FilterRule* rule);
// Appends a copy of station to a rule's array; 0 when out of memory (the array is unchanged).
int AppendFilterStation(FilterStation** stations, uint32_t* count, const FilterStation* station);

// ---------------------------------------------------------------------------------------------
// Parse errors, for the correction dialog

enum { RULE_ERROR_NONE = 0, RULE_ERROR_COLUMN = 1, RULE_ERROR_OBJECT = 2 };
enum { RULE_COLUMN_PROTOCOL = 0, RULE_COLUMN_SOURCE = 1, RULE_COLUMN_DEST = 2 };

struct RuleParseError {
    uint32_t kind;
    uint32_t column;
    char ruleName[33];    // filled by the caller
    char objectName[33];  // innermost object whose definition holds the error
    char text[65];        // the column text or object definition holding the error
    uint32_t errorOffset; // offset in text where reading stopped
};

// ---------------------------------------------------------------------------------------------
// Host table functions. The plug-in binds them by name from the host program; tests bind their
// own table store. A missing function counts as failing (0, or -1 for Add and Find).

typedef int (*BrontavCfgGetDeviceInfoFn)(PluginContext* ctx, int what, char* buffer, int size);
typedef int (*BrontavCfgGetPluginParamFn)(PluginContext* ctx, const char* name, char* buffer,
                                          int size);
typedef int (*BrontavCfgGetValueFn)(PluginContext* ctx, const char* name, char* buffer, int size);
typedef int (*BrontavCfgSetValueFn)(PluginContext* ctx, const char* name, const char* text);
typedef int (*BrontavCfgGetTabRowFn)(PluginContext* ctx, const char* table, int row, int lastColumn,
                                     char** buffers, int* sizes);
typedef int (*BrontavCfgSetTabRowFn)(PluginContext* ctx, const char* table, int row, int lastColumn,
                                     const char** texts);
typedef int (*BrontavCfgAddTabRowFn)(PluginContext* ctx, const char* table, int position);
typedef int (*BrontavCfgDelTabRowFn)(PluginContext* ctx, const char* table, int row);
typedef int (*BrontavCfgFindTabRowFn)(PluginContext* ctx, const char* table, int column,
                                      const char* text);
// The host does not export the single-cell functions; they are bound only.
typedef int (*BrontavCfgTabValueFn)(void);

struct FilterHostApi {
    BrontavCfgGetDeviceInfoFn getDeviceInfo;
    BrontavCfgGetPluginParamFn getPluginParam;
    BrontavCfgGetValueFn getValue;
    BrontavCfgSetValueFn setValue;
    BrontavCfgGetTabRowFn getTabRow;
    BrontavCfgSetTabRowFn setTabRow;
    BrontavCfgTabValueFn getTabValue;
    BrontavCfgTabValueFn setTabValue;
    BrontavCfgAddTabRowFn addTabRow;
    BrontavCfgDelTabRowFn delTabRow;
    BrontavCfgFindTabRowFn findTabRow;
};

extern FilterHostApi g_filterHost;

// The host's row functions take the last column to transfer, not a count: 5 for the six cells
// of a "RuleTable" row, 1 for the two of an "ObjectTable" row.
enum { RULE_TABLE_LAST_COLUMN = 5, OBJECT_TABLE_LAST_COLUMN = 1 };

extern const char* const kRuleTable;   // "RuleTable"
extern const char* const kObjectTable; // "ObjectTable"

// Calls through g_filterHost with the missing-function results.
int FilterHostGetTabRow(PluginContext* ctx, const char* table, int row, int lastColumn,
                        char** buffers, int* sizes);
int FilterHostSetTabRow(PluginContext* ctx, const char* table, int row, int lastColumn,
                        const char** texts);
int FilterHostAddTabRow(PluginContext* ctx, const char* table, int position);
int FilterHostDelTabRow(PluginContext* ctx, const char* table, int row);
int FilterHostFindTabRow(PluginContext* ctx, const char* table, int column, const char* text);

// ---------------------------------------------------------------------------------------------
// Text helpers of the rule language

// Reads an unsigned number in prefix notation ("0x" hex, leading "0" octal, else decimal) at
// text, which must begin with a digit. Returns 1 with *value and *end set, 0 when there is no
// digit (*end = text), -1 when the value exceeds limit (*end behind the digits).
int FilterReadNumber(const char* text, uint32_t limit, uint32_t* value, const char** end);
// The same for an element of a stored list: white space before the number is skipped, *value
// is 0 without digits, end may be NULL.
int FilterListNumber(const char* text, uint32_t limit, uint32_t* value, const char** end);
// Reads up to 12 hex digits, paired from the right; returns 1 when a digit was read.
int ParseMacAddress(const char* text, uint8_t mac[6], const char** end);
// Reads digits and up to three dots and converts them with inet_addr (a rejected text gives
// 255.255.255.255).
// Returns 1 when something was read.
int ParseIpAddress(const char* text, uint32_t* address, const char** end);
// 12 upper-case hex digits in a static buffer that the next call overwrites.
const char* FormatMacAddress(const uint8_t mac[6]);
// The dotted form; returns its length.
int FormatIpAddress(uint32_t address, char* out, size_t outSize);
// Network byte order to a number whose high byte is the first byte, and back.
uint32_t FilterNetToHost(uint32_t address);
uint32_t FilterHostToNet(uint32_t value);

// Display texts; both return the length written.
int FormatStationText(const FilterStation* station, char* out, size_t outSize);
int FormatProtocolText(const char* protocols, char* out, size_t outSize);

// String resources of the plug-in. The plug-in points g_filterLoadString at its resource
// loader; without one the English texts are used. Returns the length written.
typedef int (*FilterLoadStringFn)(unsigned id, char* buffer, int size);
extern FilterLoadStringFn g_filterLoadString;
int FilterLoadString(unsigned id, char* buffer, int size);

// ---------------------------------------------------------------------------------------------
// Parser

extern const char* const kRuleSeparators; // ",+ "

// Clears error, then reads the protocol, source and destination column into rule; stops at
// the first column that fails. 1 on success.
int ParseRuleColumns(PluginContext* ctx, const char* protocolText, const char* sourceText,
                     const char* destText, FilterRule* rule, RuleParseError* error);
// Reads one column text or object definition in the context of column. 1 on success.
int ParseRuleText(PluginContext* ctx, const char* text, const char* separators, int column,
                  FilterRule* rule, RuleParseError* error);
// Looks up an object in "ObjectTable" and reads its definition in the same column context.
int ResolveFilterObject(PluginContext* ctx, const char* name, int column, FilterRule* rule,
                        RuleParseError* error);

// ---------------------------------------------------------------------------------------------
// Writer and normal form

// Composes the three columns (with their objects) and appends the rule's row to "RuleTable".
// 1 when the row was appended.
int WriteFilterRule(const FilterRule* rule, PluginContext* ctx);
// out holds at most outSize - 1 characters (the column is 10 wide: outSize 11).
int ComposeProtocolColumn(PluginContext* ctx, const FilterRule* rule, char* out, size_t outSize);
// out holds at most outSize - 1 characters (the columns are 40 wide: outSize 41).
int ComposeStationColumn(PluginContext* ctx, const FilterRule* rule, const char* portList,
                         const FilterStation* stations, uint32_t stationCount, char* out,
                         size_t outSize);
// A name no "ObjectTable" row has, made of the rule's name and a counter, at most
// min(32, outSize - 1) characters, never beginning with a digit and holding no separator.
// Returns its length, 0 when no name fits.
int MakeUniqueObjectName(PluginContext* ctx, const FilterRule* rule, char* out, size_t outSize);
// Inserts or replaces one object. 1 on success.
int PutFilterObject(PluginContext* ctx, const char* name, const char* definition);
// Sorts and merges protocols, ports and stations; "all" wins over everything else.
void NormalizeFilterRule(FilterRule* rule);
