// Wizard operands: items and table cells named by paths, device and host properties, and
// literals.
// winsock2.h must come before windows.h, which cfg.h brings in.
#include <winsock2.h>

#include "brontav/model/wiz.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Multi-string builder: entries, each with its NUL, then the closing NUL(s).
struct ValueList {
    std::string bytes;
    void Add(const char* text) {
        if (!text || !*text) return; // a multi-string holds no empty entry
        bytes += text;
        bytes += '\0';
    }
    // The list closed with two NULs, so that an empty list reads as an empty text too.
    const char* Close() {
        // Each call appends two more NULs, so a list is closed once after filling. "10" and "20"
        // take 6 bytes as entries and 8 once closed.
        bytes += '\0';
        bytes += '\0';
        return bytes.c_str();
    }
};

const char kEmptyList[2] = {0, 0};

// Prefix notation, but only when the whole text is that number (blanks around allowed).
bool WholeNumber(const char* text, long long* value) {
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    if (!*p) return false;
    char* end = NULL;
    // Base 0 reads "0x10" as 16 and "010" as 8.
    long long n = strtoll(p, &end, 0);
    if (end == p) return false;
    while (*end == ' ' || *end == '\t')
        end++;
    // Trailing text such as in "3a" makes it a name, not a number; value stays untouched.
    if (*end) return false;
    *value = n;
    return true;
}

// Gives the address of the head link, so that callers can insert or append through it as well as
// walk the rows.
CfgTableRow** RowsOf(CfgItem* table) {
    return &table->attr[CFG_TABLE_ROWS].rows;
}

int CellCount(const CfgItem* table) {
    // Clamped because the result bounds indexes into a row's cells.
    int n = table->attr[CFG_TABLE_NUM_COLUMNS].n;
    return n < 0 ? 0 : n > CFG_MAX_COLUMNS ? CFG_MAX_COLUMNS : n;
}

// An item key: the first item of the name part, then n - 1 further items of that name.
CfgItem* FindKeyedItem(CfgSection* first, const char* key) {
    const char* hash = strchr(key, '#');
    std::string name(key, hash ? (size_t)(hash - key) : strlen(key));
    // "name#3" asks for the third item of that name. "#0", or "#" without digits, reads as 0 and
    // finds nothing.
    unsigned long count = hash ? strtoul(hash + 1, NULL, 0) : 1;
    if (count == 0) return NULL;
    CfgItem* item = CfgFindItem(first, name.c_str());
    // The decrement comes before the test: a count of 3 takes two further steps, a count of 1
    // takes none.
    while (item && --count > 0)
        item = CfgFindNextItem(first, name.c_str(), item);
    return item;
}

// The sections a path reaches, with the key behind its prefix; NULL for no path (or no tree).
CfgSection* PathTree(CfgSection* wizardFirst, CfgSection* configFirst, const char* path,
                     const char** key) {
    if (strncmp(path, "wizard.", 7) == 0) {
        *key = path + 7;
        return wizardFirst;
    }
    if (strncmp(path, "config.", 7) == 0) {
        *key = path + 7;
        return configFirst;
    }
    // key stays unset here, so callers must check the result before using it.
    return NULL;
}

// The non-empty cells of a row among the first num_columns, or of a column in row order.
bool CollectRowCells(CfgItem* table, const char* rowPart, ValueList& out) {
    CfgTableRow* row = NULL;
    if (!WizFindRow(table, rowPart, 0, &row)) return false;
    for (int i = 0; i < CellCount(table); i++)
        out.Add(row->cells[i]);
    return true;
}

bool CollectColumnCells(CfgItem* table, const char* columnPart, ValueList& out) {
    int index = 0;
    if (!WizFindColumnIndex(table, columnPart, &index)) return false;
    // The index counts from 1 and is at most CFG_MAX_COLUMNS, so index - 1 stays within the cells.
    for (CfgTableRow* row = *RowsOf(table); row; row = row->next)
        out.Add(row->cells[index - 1]);
    return true;
}

int CopyList(ValueList& list, char* output, size_t size) {
    const char* text = list.Close();
    // The size compared includes the closing NULs; on failure output is left unwritten.
    if (!output || list.bytes.size() > size) return 0;
    memcpy(output, text, list.bytes.size());
    return 1;
}

int DefaultHostAddresses(uint32_t* addresses, int max) {
    char name[256];
    if (gethostname(name, sizeof name) != 0) return 0;
    name[sizeof name - 1] = 0;
    hostent* host = gethostbyname(name);
    // Other address families or lengths are refused because each entry is copied below as exactly
    // 4 bytes.
    if (!host || host->h_addrtype != AF_INET || host->h_length != 4) return 0;
    int count = 0;
    for (char** a = host->h_addr_list; *a && count < max; a++)
        memcpy(&addresses[count++], *a, 4);
    return count;
}

// Never NULL, since the setter puts the default back for a NULL argument; it is called without a
// check.
WizHostAddressFn g_hostAddresses = DefaultHostAddresses;

} // namespace

CfgItem* WizFindItemByPath(CfgSection* wizardFirst, CfgSection* configFirst, const char* path,
                           char* rowPart, char* columnPart) {
    bool wantCells = rowPart && columnPart;
    // Cleared before the first return: an empty row part is how callers tell an item or whole
    // table from a cell.
    if (wantCells) rowPart[0] = columnPart[0] = 0;
    if (!path) return NULL;
    const char* key = NULL;
    CfgSection* first = PathTree(wizardFirst, configFirst, path, &key);
    if (!first) return NULL;
    // The whole key is tried as an item first, so an item with dots in its name wins over a cell
    // path of the same spelling.
    CfgItem* item = FindKeyedItem(first, key);
    if (item || !wantCells) return item;

    // table "." row "." column, the parts taken off the end.
    const char* columnDot = strrchr(key, '.');
    if (!columnDot || columnDot == key) return NULL;
    // For "config.Routes.2.gateway" the key is "Routes.2.gateway": the scan back from the last dot
    // stops before "2", leaving "Routes" as the table. Working from the end lets the table name
    // contain dots itself.
    const char* rowDot = columnDot - 1;
    while (rowDot > key && *rowDot != '.')
        rowDot--;
    if (*rowDot != '.' || rowDot == key) return NULL;
    size_t rowLen = (size_t)(columnDot - rowDot - 1);
    size_t columnLen = strlen(columnDot + 1);
    // A length equal to the buffer size is refused too, as the NUL needs a byte.
    if (rowLen >= WIZ_PART_SIZE || columnLen >= WIZ_PART_SIZE) return NULL;
    // The table key may carry a "#" count of its own, handled by the same lookup.
    std::string tableKey(key, (size_t)(rowDot - key));
    CfgItem* table = FindKeyedItem(first, tableKey.c_str());
    if (!table || table->kind != ITEM_TABLE) return NULL;
    memcpy(rowPart, rowDot + 1, rowLen);
    rowPart[rowLen] = 0;
    memcpy(columnPart, columnDot + 1, columnLen + 1);
    return table;
}

const char* WizGetValueByPath(CfgSection* wizardFirst, CfgSection* configFirst, const char* path) {
    // One buffer serves all calls, so a returned value lasts only until the next path is read.
    static ValueList value;
    char row[WIZ_PART_SIZE], column[WIZ_PART_SIZE];
    CfgItem* item = WizFindItemByPath(wizardFirst, configFirst, path, row, column);
    if (!item) return NULL;
    value.bytes.clear();
    if (item->kind != ITEM_TABLE) {
        // An existing item without text gives an empty list rather than NULL; NULL is kept for
        // paths that yield no value.
        value.Add(item->value);
        return value.Close();
    }
    // "0" stands for all rows or all columns: "config.T.0.2" lists column 2 down the rows,
    // "config.T.3.0" the cells of row 3. The text must be exactly "0".
    bool allRows = strcmp(row, "0") == 0, allColumns = strcmp(column, "0") == 0;
    // A whole table has no value, nor does "0" for both parts; WizResolveOperand then passes the
    // path on as a literal.
    if (!*row || !*column || (allRows && allColumns)) return NULL;
    if (allRows) return CollectColumnCells(item, column, value) ? value.Close() : NULL;
    if (allColumns) return CollectRowCells(item, row, value) ? value.Close() : NULL;
    CfgTableRow* r = NULL;
    int index = 0;
    if (!WizFindRow(item, row, 0, &r) || !WizFindColumnIndex(item, column, &index)) return NULL;
    value.Add(r->cells[index - 1]);
    return value.Close();
}

int WizFindRow(CfgItem* table, const char* rowPart, int create, CfgTableRow** row) {
    if (row) *row = NULL;
    if (!table || table->kind != ITEM_TABLE || !rowPart || !row) return 0;
    // Keys are searched before numbers, so a row whose first cell is "3" is found ahead of the
    // third row.
    for (CfgTableRow* r = *RowsOf(table); r; r = r->next)
        if (r->cells[0] && _stricmp(r->cells[0], rowPart) == 0) {
            *row = r;
            return 1;
        }
    // With create, a number is a key and not a position: "2" appends a row keyed "2" when no first
    // cell matches, even if the table has two rows.
    if (create) {
        char* cell = _strdup(rowPart);
        CfgTableRow* r = cell ? CfgAppendRow(RowsOf(table)) : NULL;
        if (!r) {
            // Frees the key copy when the row could not be added; if the copy itself failed, this
            // is free(NULL), which does nothing.
            free(cell);
            return 0;
        }
        r->cells[0] = cell;
        *row = r;
        return 1;
    }
    long long n = 0;
    if (!WholeNumber(rowPart, &n) || n <= 0) return 0;
    // n counts down to the wanted row: for 2 the first row leaves 1 and the second reaches 0.
    for (CfgTableRow* r = *RowsOf(table); r; r = r->next)
        if (--n == 0) {
            *row = r;
            return 1;
        }
    return 0;
}

int WizFindColumnIndex(CfgItem* table, const char* columnPart, int* index) {
    if (!table || table->kind != ITEM_TABLE || !columnPart || !index) return 0;
    long long n = 0;
    // A number in range wins over a column name. One beyond the table's column count falls through
    // and can still match a column named that way.
    if (WholeNumber(columnPart, &n) && n > 0 && n <= CellCount(table)) {
        *index = (int)n;
        return 1;
    }
    int i = 1;
    // Column names are compared with case, unlike row keys.
    for (CfgItem* col = table->firstColumn; col && i <= CFG_MAX_COLUMNS; col = col->next, i++)
        if (col->name && strcmp(col->name, columnPart) == 0) {
            *index = i;
            return 1;
        }
    return 0;
}

int WizInsertRow(CfgItem* table, int position, CfgTableRow** row) {
    if (row) *row = NULL;
    if (!table || table->kind != ITEM_TABLE || !row) return 0;
    CfgTableRow* r = CfgNewRow();
    if (!r) return 0;
    CfgTableRow** link = RowsOf(table);
    // link holds the address of the pointer to change, so the head needs no special case. Position
    // 2 passes two rows and inserts third; 0 or less stays at the head, and a large position stops
    // at the end.
    for (int i = 0; i < position && *link; i++)
        link = &(*link)->next;
    r->next = *link;
    *link = r;
    *row = r;
    return 1;
}

int WizGetRowCells(CfgItem* table, const char* rowPart, char* output, size_t size) {
    // A local list keeps the static value of WizGetValueByPath intact.
    ValueList list;
    return CollectRowCells(table, rowPart, list) ? CopyList(list, output, size) : 0;
}

int WizGetColumnCells(CfgItem* table, const char* columnPart, char* output, size_t size) {
    ValueList list;
    if (!table || table->kind != ITEM_TABLE) return 0;
    return CollectColumnCells(table, columnPart, list) ? CopyList(list, output, size) : 0;
}

const char* WizDeviceProperty(const WizDeviceInfo* device, const char* property) {
    static char value[72]; // the device type and two NULs
    // Zeroing the buffer and giving writers one byte less than its size leaves the second NUL that
    // closes the multi-string.
    memset(value, 0, sizeof value);
    if (!device || !property) return value;
    // Stays -1 for text and unknown properties, so that no digit is written; an unknown property
    // reads as empty.
    int flag = -1;
    if (_stricmp(property, "type") == 0) {
        if (device->deviceType) xUtilCopyText(value, sizeof value - 1, device->deviceType);
    } else if (_stricmp(property, "ipaddr") == 0) {
        xUtilFormatIPv4(device->ipAddress, value, sizeof value - 1);
    } else if (_strnicmp(property, "feature.", 8) == 0) {
        // Without a reported feature word every feature counts as present.
        uint32_t word = device->hasFeatureWord ? device->featureWord : 0xffffffffu;
        // One shared bit is enough: a mask of 6 gives 1 when either bit 2 or bit 4 is set.
        flag = (word & CfgPrefixNumber(property + 8)) != 0;
    } else if (_stricmp(property, "flags.empty_cfg") == 0) {
        flag = device->emptyConfig != 0;
    } else if (_stricmp(property, "flags.auto_dhcp") == 0) {
        flag = device->autoDhcp != 0;
    } else if (_stricmp(property, "flags.dhcp_addr") == 0) {
        flag = device->dhcpAddress != 0;
    }
    // A cleared flag reads as "0", which is a value, so the empty condition does not hold for it.
    if (flag >= 0) value[0] = flag ? '1' : '0';
    return value;
}

void WizSetHostAddressFn(WizHostAddressFn fn) {
    g_hostAddresses = fn ? fn : DefaultHostAddresses;
}

const char* WizHostProperty(const char* property) {
    // Room for 32 addresses of up to 15 characters with their NUL, and the closing NULs.
    static char value[32 * 16 + 2];
    memset(value, 0, sizeof value);
    if (!property) return value;
    if (_stricmp(property, "ipaddr") == 0) {
        uint32_t addresses[32];
        int count = g_hostAddresses(addresses, 32);
        size_t used = 0;
        // The second bound guards the array against a replaced address function that returns more
        // than it was allowed.
        for (int i = 0; i < count && i < 32; i++) {
            xUtilFormatIPv4(addresses[i], value + used, 16);
            // Steps past the NUL so the next address becomes a separate entry; the zeroed rest
            // closes the list.
            used += strlen(value + used) + 1;
        }
    } else if (_stricmp(property, "language.name") == 0) {
        xUtilGetUiLanguage(value, sizeof value - 1);
    } else if (_stricmp(property, "country.name") == 0) {
        xUtilGetUserCountry(value, sizeof value - 1);
    } else if (_stricmp(property, "country.code") == 0) {
        snprintf(value, sizeof value - 1, "%d", xUtilGetUserCountry(NULL, 0));
    }
    return value;
}

const char* WizResolveOperand(CfgSection* wizardFirst, CfgSection* configFirst, const char* operand,
                              const WizDeviceInfo* device) {
    if (!operand || strcmp(operand, "*") == 0) return kEmptyList;
    // device. and host. operands never fall back to a literal: a misspelled property reads as
    // empty. The prefix is matched with case, the property names behind it without.
    if (strncmp(operand, "device.", 7) == 0) return WizDeviceProperty(device, operand + 7);
    if (strncmp(operand, "host.", 5) == 0) return WizHostProperty(operand + 5);
    const char* value = WizGetValueByPath(wizardFirst, configFirst, operand);
    // Returning the operand pointer itself marks a literal, and WizCheckSkip compares pointers to
    // detect it. A path that finds nothing, such as "config.missing", therefore comes back as its
    // own text.
    return value ? value : operand;
}
