// Configuration text: the reader that fills a tree from a device's name = value lines, and the
// writer that turns the tree back into text while keeping every line the tree does not know.
#include "brontav/model/cfgtextint.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

// Row numbers beyond this in "(table.row.column)" lines are refused: one bad line must not
// make the reader allocate millions of rows.
static const unsigned long kMaxRowNumber = 65536;

static int g_noCrypt;
static CfgTempStreamFn g_tempStreamFn;

void CfgSetNoCrypt(int on) {
    g_noCrypt = on ? 1 : 0;
}
int CfgGetNoCrypt(void) {
    return g_noCrypt;
}
void CfgSetTempStreamFn(CfgTempStreamFn fn) {
    g_tempStreamFn = fn;
}

FILE* CfgTextTempStream(void) {
    return g_tempStreamFn ? g_tempStreamFn("QVF", 1) : xUtilCreateTempStream("QVF", 1);
}

bool CfgTextReadLine(FILE* stream, std::string& line) {
    line.clear();
    if (!stream) return false;
    char buf[1024];
    bool any = false;
    while (fgets(buf, sizeof buf, stream)) {
        any = true;
        size_t n = strlen(buf);
        line.append(buf, n);
        if (n && buf[n - 1] == '\n') break;
    }
    if (!any) return false;
    size_t end = line.size();
    while (end && (line[end - 1] == '\r' || line[end - 1] == '\n'))
        end--;
    line.resize(end);
    size_t start = 0;
    while (start < end && (line[start] == '\r' || line[start] == '\n'))
        start++;
    if (start) line.erase(0, start);
    return true;
}

// The first LF in [p, p + n), eight bytes at a time: the C library's memchr of the platform
// this runs on tests one byte per step, and every byte of a text passes here.
static const char* FindLineFeed(const char* p, size_t n) {
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t feeds = ones * '\n';
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        memcpy(&word, p, 8);
        word ^= feeds; // a zero byte where a LF was
        if ((word - ones) & ~word & highs) break;
    }
    for (; n; p++, n--)
        if (*p == '\n') return p;
    return NULL;
}

bool CfgTextLines::Next(std::string_view& line) {
    if (!stream) return false;
    const char* nl;
    for (;;) {
        nl = FindLineFeed(block.data() + pos, block.size() - pos);
        if (nl || end) break;
        block.erase(0, pos);
        pos = 0;
        size_t had = block.size();
        block.resize(had + (1 << 16));
        size_t n = fread(&block[had], 1, 1 << 16, stream);
        block.resize(had + n);
        if (n == 0) end = true;
    }
    if (!nl && pos == block.size()) return false;
    size_t stop = nl ? (size_t)(nl - block.data()) : block.size();
    size_t start = pos;
    pos = nl ? stop + 1 : stop;
    while (stop > start && (block[stop - 1] == '\r' || block[stop - 1] == '\n'))
        stop--;
    while (start < stop && block[start] == '\r')
        start++;
    if (stop < block.size()) block[stop] = 0; // at the end, the string's own NUL
    line = std::string_view(block.data() + start, stop - start);
    return true;
}

// The first c in a line or name, or NULL / npos. Every line passes these searches, and the
// platform's strchr and memchr cost more as calls than the few bytes they look at.
static inline const char* FindChar(const char* p, char c) {
    for (; *p; p++)
        if (*p == c) return p;
    return NULL;
}

static inline size_t FindChar(std::string_view s, char c) {
    for (size_t i = 0; i < s.size(); i++)
        if (s[i] == c) return i;
    return std::string_view::npos;
}

const char* CfgTextSkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

bool CfgTextIsTypeLine(const char* p) {
    return *p == '[' && FindChar(p + 1, ']') != NULL;
}

static std::string_view TrimBlanks(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        begin++;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        end--;
    return std::string_view(begin, (size_t)(end - begin));
}

bool CfgTextSplitItemLine(const char* line, CfgTextItemLine* out) {
    const char* eq = FindChar(line, '=');
    if (!eq) return false;
    out->name = TrimBlanks(line, eq);
    out->nameEnd = (size_t)(eq - line);
    out->encoded = eq[1] == '=';
    out->value = CfgTextSkipBlanks(eq + (out->encoded ? 2 : 1));
    return true;
}

std::string CfgTextDecodeValue(const char* stored) {
    const char* decoded = xUtilDecodePassword(stored);
    return std::string(decoded, strcspn(decoded, "\r\n"));
}

std::string CfgTextDecodedLine(std::string_view text, const char* p, const CfgTextItemLine& l) {
    size_t eq = (size_t)(p - text.data()) + l.nameEnd;
    return std::string(text.substr(0, eq)) + "= " + CfgTextDecodeValue(l.value);
}

std::string_view CfgTextBaseName(std::string_view name) {
    size_t dash = FindChar(name, '-');
    if (dash != std::string_view::npos) return name.substr(0, dash);
    if (name.size() >= 2 && name[0] == '(' && name.back() == ')') {
        std::string_view inner = name.substr(1, name.size() - 2);
        size_t last = inner.rfind('.');
        size_t second = last == std::string_view::npos || last == 0 ? std::string_view::npos
                                                                    : inner.rfind('.', last - 1);
        return second == std::string_view::npos ? inner : inner.substr(0, second);
    }
    return name;
}

// The length of a name or value: short texts, where the platform's strlen costs more as a call
// than the loop does.
static inline size_t TextLength(const char* s) {
    const char* p = s;
    while (*p)
        p++;
    return (size_t)(p - s);
}

static inline std::string_view TextView(const char* s) {
    return std::string_view(s, TextLength(s));
}

// ASCII letters only, as the C library's case-insensitive compare of the tree queries.
static inline unsigned char AsciiLower(char c) {
    return (unsigned char)(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

static uint32_t NoCaseHash(std::string_view s) {
    uint32_t h = 2166136261u;
    for (char c : s)
        h = (h ^ AsciiLower(c)) * 16777619u;
    return h ^ (h >> 15); // the low bits pick the slot: fold the high ones in
}

static bool NoCaseEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

CfgItemIndex::CfgItemIndex(const CfgDescription* tree) {
    if (!tree) return;
    size_t items = 0, keys = 0;
    for (CfgSection* s = tree->firstSection; s; s = s->next)
        for (CfgItem* item = s->firstItem; item; item = item->next) {
            items++;
            keys += (item->name != NULL) + (item->alias && *item->alias);
        }
    // Sized for every key at once: no rehash, short probes.
    size_t size = 16;
    while (size < 2 * keys)
        size *= 2;
    slots.assign(size, 0);
    entries.reserve(keys);
    named.reserve(items);
    next.reserve(items);
    entryOf.reserve(items);
    for (CfgSection* s = tree->firstSection; s; s = s->next)
        for (CfgItem* item = s->firstItem; item; item = item->next) {
            if (item->alias && *item->alias) {
                Entry& e = Insert(TextView(item->alias));
                if (!e.alias) e.alias = item;
            }
            if (!item->name) continue;
            Entry& e = Insert(TextView(item->name));
            int n = (int)named.size();
            named.push_back(item);
            next.push_back(-1);
            entryOf.push_back((int)(&e - entries.data()));
            if (e.last < 0)
                e.first = n;
            else
                next[(size_t)e.last] = n;
            e.last = n;
        }
}

const CfgItemIndex::Entry* CfgItemIndex::Lookup(std::string_view key) const {
    if (slots.empty()) return NULL;
    uint32_t hash = NoCaseHash(key);
    size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        uint64_t slot = slots[i];
        if (!slot) return NULL;
        if ((uint32_t)(slot >> 32) != hash) continue;
        const Entry& e = entries[(size_t)(uint32_t)slot - 1];
        if (NoCaseEqual(e.key, key)) return &e;
    }
}

CfgItemIndex::Entry& CfgItemIndex::Insert(std::string_view key) {
    uint32_t hash = NoCaseHash(key);
    size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    for (; slots[i]; i = (i + 1) & mask)
        if ((uint32_t)(slots[i] >> 32) == hash) {
            Entry& e = entries[(size_t)(uint32_t)slots[i] - 1];
            if (NoCaseEqual(e.key, key)) return e;
        }
    entries.emplace_back();
    entries.back().key = key;
    slots[i] = ((uint64_t)hash << 32) | (uint64_t)entries.size();
    return entries.back();
}

CfgItem* CfgItemIndex::Find(std::string_view key) const {
    size_t hash = FindChar(key, '#');
    long count = 1;
    if (hash != std::string_view::npos) {
        std::string number(key.substr(hash + 1));
        count = strtol(number.c_str(), NULL, 10);
        key = key.substr(0, hash);
    }
    const Entry* e = Lookup(key);
    if (!e) return NULL;
    if (e->alias) return e->alias;
    int n = e->first;
    for (long i = 1; n >= 0 && i < count; i++)
        n = next[(size_t)n];
    return count > 0 && n >= 0 ? named[(size_t)n] : NULL;
}

int CfgItemIndex::Position(const CfgItem* item) const {
    if (!item || !item->name) return -1;
    const Entry* e = Lookup(TextView(item->name));
    int n = e ? e->first : -1;
    while (n >= 0 && named[(size_t)n] != item)
        n = next[(size_t)n];
    return n;
}

int CfgTextIsSecret(const CfgItem* item, const CfgItem* table) {
    if (table && table->kind == ITEM_TABLE && table->attr[CFG_TABLE_HIDDEN].n) return 1;
    if (!item) return 0;
    if (item->kind == ITEM_READONLY_TEXT) return item->attr[3].n != 0;
    return CfgIsHiddenEntry(item);
}

const char* CfgTextDescription(const CfgItem* item) {
    return item && item->description ? item->description : "";
}

// The messages of one read or write, handed to CfgReport in one piece when it ends: the same
// text, and one flush of the message stream instead of one per message.
struct MessageBatch {
    std::string text;
    MessageBatch* outer;
    MessageBatch();
    ~MessageBatch();
    // Passes on what it holds once that is a large piece: a text of many thousand rows gives
    // many megabytes of messages, and a string that size costs more to grow than to write.
    void Added() {
        if (text.size() >= (1 << 16)) {
            CfgReportText(text.data(), text.size());
            text.clear();
        }
    }
};

static thread_local MessageBatch* g_batch; // the innermost batch of this thread

MessageBatch::MessageBatch() : outer(g_batch) {
    g_batch = this;
}

MessageBatch::~MessageBatch() {
    g_batch = outer;
    if (!text.empty()) CfgReportText(text.data(), text.size());
}

// Formats a message straight onto the end of `text`.
static void AppendFormatted(std::string& text, const char* format, va_list args) {
    size_t had = text.size();
    va_list again;
    va_copy(again, args);
    text.resize(had + 256);
    int n = vsnprintf(&text[had], 256, format, args);
    if (n >= 256) {
        text.resize(had + (size_t)n + 1);
        vsnprintf(&text[had], (size_t)n + 1, format, again);
    }
    va_end(again);
    text.resize(n < 0 ? had : had + (size_t)n);
}

static void Report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (g_batch) {
        AppendFormatted(g_batch->text, format, args);
        g_batch->Added();
    } else {
        std::string message;
        AppendFormatted(message, format, args);
        CfgReportText(message.data(), message.size());
    }
    va_end(args);
}

// n in decimal, zero-padded to width digits, into buf (room for 48); its length.
static size_t FormatIndex(char* buf, unsigned long n, int width) {
    char digits[24];
    size_t count = 0;
    do
        digits[count++] = (char)('0' + n % 10);
    while ((n /= 10) != 0);
    size_t length = 0;
    for (size_t pad = count; pad < (size_t)width; pad++)
        buf[length++] = '0';
    while (count)
        buf[length++] = digits[--count];
    buf[length] = 0;
    return length;
}

// "writing config, table.row.column (description) - what detail": the message of a table cell,
// from its table's part ("writing config, table."), the row, and its column's part with what
// happened (".column (description) - what"), put together without a format, since a table may
// give one for every row.
static void ReportCell(const std::string& head, unsigned long row, const std::string& tail,
                       const char* detail) {
    MessageBatch* batch = g_batch;
    std::string own;
    std::string& text = batch ? batch->text : own;
    char number[24];
    text.append(head).append(number, FormatIndex(number, row, 0)).append(tail);
    if (detail) text.append(detail);
    text += '\n';
    if (batch)
        batch->Added();
    else
        CfgReportText(own.data(), own.size());
}

static void SetTextOfLength(char** slot, const char* text, size_t length) {
    char* copy = (char*)malloc(length + 1);
    if (!copy) return;
    memcpy(copy, text, length);
    copy[length] = 0;
    if (*slot) free(*slot); // most slots are empty, and the call costs
    *slot = copy;
}

static void SetText(char** slot, const char* text) {
    SetTextOfLength(slot, text, strlen(text));
}

// A value that an item or column with a bit mask owns: the number AND the mask.
static std::string MaskedValue(const char* value, uint32_t mask) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", (int)(CfgPrefixNumber(value) & mask));
    return buf;
}

// ---------------------------------------------------------------------------------------------
// Reading

struct Reader {
    CfgDescription* tree;
    CfgItemIndex index;
    int line;
    // Cell lines come table by table: the last table and each table's rows are kept, so that
    // long tables read in linear time.
    std::string lastName;
    CfgItem* lastTable = NULL;
    std::unordered_map<CfgItem*, std::vector<CfgTableRow*>> rowLists;
    explicit Reader(CfgDescription* t) : tree(t), index(t), line(0) {}
    CfgItem* Table(std::string_view name) {
        if (!lastTable || name != lastName) {
            lastTable = index.Find(name);
            lastName = name;
        }
        return lastTable;
    }
    CfgItem* rowsTable = NULL; // the table of the rows last asked for, and those rows
    std::vector<CfgTableRow*>* rowsOfTable = NULL;
    std::vector<CfgTableRow*>& Rows(CfgItem* table) {
        if (table == rowsTable) return *rowsOfTable;
        auto it = rowLists.find(table);
        std::vector<CfgTableRow*>* rows;
        if (it != rowLists.end()) {
            rows = &it->second;
        } else {
            rows = &rowLists[table];
            for (CfgTableRow* row = table->attr[CFG_TABLE_ROWS].rows; row; row = row->next)
                rows->push_back(row);
        }
        rowsTable = table;
        rowsOfTable = rows; // a map's values stay where they are while it grows
        return *rows;
    }
    // A new empty row at the end of the table, or NULL.
    CfgTableRow* AppendRow(CfgItem* table) {
        std::vector<CfgTableRow*>& rows = Rows(table);
        CfgTableRow* row = CfgNewRow();
        if (!row) return NULL;
        if (rows.empty())
            table->attr[CFG_TABLE_ROWS].rows = row;
        else
            rows.back()->next = row;
        rows.push_back(row);
        return row;
    }
};

static int IsDecimal(const char* p) {
    if (!*p) return 0;
    for (; *p; p++)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}

// A hexadecimal column position as strtoul reads it, digits straight away for the usual form.
static unsigned long ColumnPosition(const char* p) {
    unsigned long n = 0;
    const char* q = p;
    for (;; q++) {
        int digit = *q >= '0' && *q <= '9'   ? *q - '0'
                    : *q >= 'a' && *q <= 'f' ? *q - 'a' + 10
                    : *q >= 'A' && *q <= 'F' ? *q - 'A' + 10
                                             : -1;
        if (digit < 0 || q - p >= 7) break;
        n = n * 16 + (unsigned long)digit;
    }
    // Leading blanks, signs, "0x" and long numbers take the library's own way.
    if (q == p || *q == 'x' || *q == 'X' || (q - p >= 7)) return strtoul(p, NULL, 16);
    return n;
}

static void ReadCellByPosition(Reader& r, const CfgTextItemLine& l, size_t length,
                               const char* shown) {
    size_t dash = FindChar(l.name, '-');
    CfgItem* table = r.Table(l.name.substr(0, dash));
    if (!table || table->kind != ITEM_TABLE) {
        Report("reading config, line %d - table not found: %.*s = %s\n", r.line, (int)l.name.size(),
               l.name.data(), shown);
        return;
    }
    // The name is followed by blanks or "=", which end the number.
    unsigned long position = ColumnPosition(l.name.data() + dash + 1);
    if (position == 0 || position > CFG_MAX_COLUMNS) {
        Report("reading config, line %d - table entry invalid\n", r.line);
        return;
    }
    std::vector<CfgTableRow*>& rows = r.Rows(table);
    CfgTableRow* last = position == 1 ? r.AppendRow(table) : rows.empty() ? NULL : rows.back();
    if (!last) {
        Report("reading config, line %d - table entry invalid\n", r.line);
        return;
    }
    SetTextOfLength(&last->cells[position - 1], l.value, length);
}

// A decimal number as strtoul reads it, digits straight away for the usual form; numbers too
// large for any row or column stop at a value beyond them all.
static unsigned long DecimalNumber(const char* p) {
    if (*p < '0' || *p > '9') return strtoul(p, NULL, 10); // blanks and signs
    unsigned long n = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (n < 100000000ul) n = n * 10 + (unsigned long)(*p - '0');
    return n;
}

static void ReadCellByRow(Reader& r, const CfgTextItemLine& l, const char* value, size_t length) {
    std::string_view tableName = CfgTextBaseName(l.name);
    CfgItem* table = r.Table(tableName);
    if (!table || table->kind != ITEM_TABLE) {
        Report("reading config, line %d - table not found: %.*s\n", r.line, (int)tableName.size(),
               tableName.data());
        return;
    }
    // Behind the table name: "." row "." column ")".
    std::string rest(l.name.substr(1 + tableName.size()));
    unsigned long row = 0, column = 0;
    size_t last = rest.rfind('.');
    if (rest.size() > 1 && rest[0] == '.' && last != 0 && last != std::string::npos) {
        row = DecimalNumber(rest.c_str() + 1);
        column = DecimalNumber(rest.c_str() + last + 1);
    }
    if (row == 0 || row > kMaxRowNumber || column == 0 || column > CFG_MAX_COLUMNS) {
        Report("reading config, line %d - table entry invalid\n", r.line);
        return;
    }
    std::vector<CfgTableRow*>& rows = r.Rows(table);
    while (rows.size() < row)
        if (!r.AppendRow(table)) return;
    CfgTableRow* target = rows[row - 1];
    int position = 1;
    for (CfgItem* col = table->firstColumn; col && position <= CFG_MAX_COLUMNS;
         col = col->next, position++) {
        if (!col->name || !IsDecimal(col->name) || DecimalNumber(col->name) != column) continue;
        if (col->bitMask)
            SetText(&target->cells[position - 1], MaskedValue(value, col->bitMask).c_str());
        else
            SetTextOfLength(&target->cells[position - 1], value, length);
    }
}

static void ReadItem(Reader& r, const CfgTextItemLine& l, const char* value, size_t length,
                     const char* shown) {
    CfgItem* item = r.index.Find(l.name);
    if (!item) {
        Report("reading config, line %d - item not found: %.*s = %s\n", r.line, (int)l.name.size(),
               l.name.data(), shown);
        return;
    }
    // The item and every later item of its name, up to a table.
    int n = r.index.Position(item);
    for (CfgItem* it = item; it && it->kind != ITEM_TABLE;) {
        if (it->bitMask)
            SetText(&it->value, MaskedValue(value, it->bitMask).c_str());
        else
            SetTextOfLength(&it->value, value, length);
        n = n >= 0 ? r.index.next[(size_t)n] : -1;
        it = n >= 0 ? r.index.named[(size_t)n] : NULL;
    }
}

void CfgReadConfigFile(FILE* stream, CfgDescription* tree) {
    if (!stream) return;
    MessageBatch messages;
    Reader r(tree);
    std::string_view text;
    bool itemPart = false;
    CfgTextLines lines(stream);
    while (lines.Next(text)) {
        r.line++;
        const char* p = CfgTextSkipBlanks(text.data());
        if (CfgTextIsTypeLine(p)) {
            itemPart = true;
            continue;
        }
        if (!itemPart || !*p || *p == '{' || *p == '<') continue;
        CfgTextItemLine l;
        if (!CfgTextSplitItemLine(p, &l)) {
            Report("reading config, line %d - format error\n", r.line);
            continue;
        }
        std::string decoded;
        if (l.encoded) decoded = CfgTextDecodeValue(l.value);
        const char* value = l.encoded ? decoded.c_str() : l.value;
        size_t length = l.encoded ? decoded.size() : text.size() - (size_t)(l.value - text.data());
        // Messages never show a decoded value.
        const char* shown = l.encoded ? "*" : l.value;
        if (FindChar(l.name, '-') != std::string_view::npos) {
            CfgTextItemLine cell = l;
            cell.value = value;
            ReadCellByPosition(r, cell, length, shown);
        } else if (l.name.size() >= 2 && l.name[0] == '(' && l.name.back() == ')') {
            ReadCellByRow(r, l, value, length);
        } else {
            ReadItem(r, l, value, length, shown);
        }
    }
    rewind(stream);
}

// ---------------------------------------------------------------------------------------------
// Writing

// The new text, gathered in one buffer and written in large pieces. Lines are put together
// piece by piece straight into it; short pieces are copied here, not by the C library, whose
// call costs more than the copy of a name or a value.
struct Output {
    FILE* file;
    std::string buf;
    size_t used = 0;
    explicit Output(FILE* f) : file(f), buf(kSize + 256, 0) {}
    static const size_t kSize = 1 << 16;
    void Put(const char* text, size_t n) {
        if (used + n > buf.size()) {
            Flush();
            if (n > buf.size()) {
                fwrite(text, 1, n, file);
                return;
            }
        }
        char* to = &buf[used];
        if (n < 32)
            for (size_t i = 0; i < n; i++)
                to[i] = text[i];
        else
            memcpy(to, text, n);
        used += n;
    }
    void Put(std::string_view text) { Put(text.data(), text.size()); }
    // A name or value: copied as it is measured, in one pass.
    void Put(const char* text) {
        for (;;) {
            char* to = &buf[used];
            char* end = &buf[0] + buf.size();
            while (to < end && *text)
                *to++ = *text++;
            used = (size_t)(to - &buf[0]);
            if (!*text) return;
            Flush();
        }
    }
    // Ends the line put so far.
    void End() {
        Put("\r\n", 2);
        if (used >= kSize) Flush();
    }
    void Line(std::string_view line) {
        Put(line);
        End();
    }
    void Flush() {
        if (used) fwrite(buf.data(), 1, used, file);
        used = 0;
    }
};

// Index lookups of the old text: a table's lines all name it, one after another, so the last
// name's answer serves again.
struct LastFound {
    const CfgItemIndex& index;
    std::string name;
    CfgItem* item = NULL;
    bool valid = false;
    explicit LastFound(const CfgItemIndex& i) : index(i) {}
    CfgItem* Find(std::string_view key) {
        if (!valid || key != name) {
            item = index.Find(key);
            name.assign(key.data(), key.size());
            valid = true;
        }
        return item;
    }
};

// The old text's lines that the tree does not know, in their order.
static void CopyUnknownLines(FILE* old, Output& out, const CfgItemIndex& index, int acceptsHidden) {
    std::string_view text;
    bool itemPart = false;
    int line = 0;
    LastFound found(index);
    CfgTextLines lines(old);
    while (lines.Next(text)) {
        line++;
        const char* p = CfgTextSkipBlanks(text.data());
        if (CfgTextIsTypeLine(p)) {
            itemPart = true;
            out.Line(text);
            continue;
        }
        if (!itemPart) continue;
        if (*p == '{' && strncmp(p, "{Changed}", 9) == 0) continue;
        if (*p == '{' && FindChar(p, '}')) {
            out.Line(text);
            continue;
        }
        const char* close = *p == '<' ? FindChar(p, '>') : NULL;
        if (close) {
            if (!found.Find(std::string_view(p + 1, (size_t)(close - p - 1)))) out.Line(text);
            continue;
        }
        CfgTextItemLine l;
        if (!CfgTextSplitItemLine(p, &l)) {
            Report("writing config, line %d - format error\n", line);
            continue;
        }
        bool decode = l.encoded && !acceptsHidden;
        if (decode) Report("writing config, line %d - decrypting value\n", line);
        if (found.Find(CfgTextBaseName(l.name))) continue;
        out.Line(decode ? CfgTextDecodedLine(text, p, l) : text);
    }
}

static int32_t Decimal(const char* text) {
    return text ? (int32_t)strtol(text, NULL, 10) : 0;
}

// Folds one more value into the collected value of items (or columns) of one name: the last
// plain one wins, masked ones merge their bits into the number.
struct Collected {
    bool has = false;
    const char* value = ""; // the last plain value, or number
    char number[16];
    void Add(const CfgItem* item, const char* text) {
        if (!item->bitMask) {
            has = text != NULL;
            value = text ? text : "";
            return;
        }
        const char* own = text ? text : CfgGetDefaultValue(item);
        uint32_t before = has ? (uint32_t)Decimal(value) : 0;
        uint32_t merged = (before & ~item->bitMask) | ((uint32_t)Decimal(own) & item->bitMask);
        snprintf(number, sizeof number, "%d", (int)merged);
        value = number;
        has = true;
    }
};

// 1 when a line for this item or table name reads back as that name: a name holding "=" or
// "-" (a cell line) or "#" (a count), beginning like a line of another kind or with a blank at
// either end would read as something else, and is not written (no line can set it anyway).
static int WritableName(const char* name) {
    if (!name || !*name || strchr("([{< \t", name[0])) return 0;
    const char* p = name;
    for (; *p; p++)
        if (*p == '=' || *p == '-' || *p == '#') return 0;
    return p[-1] != ' ' && p[-1] != '\t';
}

static void WriteItems(Output& out, const CfgItemIndex& index, int acceptsHidden) {
    // The index holds every named item in tree order, each with its name's entry.
    for (size_t k = 0; k < index.named.size(); k++) {
        CfgItem* item = index.named[k];
        if (item->kind == ITEM_TABLE || !WritableName(item->name)) continue;
        // Written once, where the name first finds it, with the values of every item of
        // the name from this one on.
        const CfgItemIndex::Entry& e = index.entries[(size_t)index.entryOf[k]];
        if ((e.alias ? e.alias : index.named[(size_t)e.first]) != item) continue;
        int n = (int)k;
        Collected c;
        for (; n >= 0; n = index.next[(size_t)n]) {
            CfgItem* it = index.named[(size_t)n];
            if (it->kind != ITEM_TABLE) c.Add(it, it->value);
        }
        out.Put("    ", 4);
        out.Put(item->name);
        if (c.has) {
            if (CfgIsHiddenEntry(item) && *c.value && acceptsHidden) {
                Report("writing config, %s (%s) - encrypting value\n", item->name,
                       CfgTextDescription(item));
                out.Put(" == ", 4);
                out.Put(xUtilEncodePassword(c.value));
            } else {
                out.Put(" = ", 3);
                out.Put(c.value);
            }
        } else {
            const char* def = CfgGetDefaultValue(item);
            if (!def) def = "";
            Report("writing config, %s (%s) - item has no value, using default: %s\n", item->name,
                   CfgTextDescription(item), CfgTextIsSecret(item, NULL) && *def ? "*" : def);
            out.Put(" = ", 3);
            out.Put(def);
        }
        out.End();
    }
}

// What a table writes at each of its first num_columns positions, the same for every row.
struct ColumnPlan {
    CfgItem* column;
    int position;                // from 1
    bool dummy;                  // its name is no non-zero number: never written
    std::vector<int> same;       // positions of the columns of this exact name, this one first
    std::vector<CfgItem*> items; // their column items
    bool hidden;                 // written encoded for devices that take it
    std::string prefix;          // "      table-0n " (tables without "." in their name)
    // ".column (description) - " and what happened, for ReportCell
    std::string dummyMessage, encryptMessage, defaultMessage;
};

static std::vector<ColumnPlan> PlanColumns(CfgItem* table) {
    std::vector<ColumnPlan> plan;
    int columns = table->attr[CFG_TABLE_NUM_COLUMNS].n;
    if (columns > CFG_MAX_COLUMNS) columns = CFG_MAX_COLUMNS;
    int position = 1;
    for (CfgItem* col = table->firstColumn; col && position <= columns;
         col = col->next, position++) {
        if (!col->name || CfgFindColumn(table, col->name) != col) continue;
        ColumnPlan p;
        p.column = col;
        p.position = position;
        p.dummy = !IsDecimal(col->name) || strtoul(col->name, NULL, 10) == 0;
        p.hidden = CfgIsHiddenEntry(col) != 0;
        char number[16];
        snprintf(number, sizeof number, "-%02x ", position);
        p.prefix = std::string("      ") + table->name + number;
        std::string tail = std::string(".") + col->name + " (" + CfgTextDescription(col) + ") - ";
        p.dummyMessage = tail + "dummy item, ignoring";
        p.encryptMessage = tail + "encrypting table cell value";
        p.defaultMessage = tail + "table cell has no value, using default: ";
        int q = position;
        for (CfgItem* same = col; same && q <= CFG_MAX_COLUMNS; same = same->next, q++)
            if (same->name && strcmp(same->name, col->name) == 0) {
                p.same.push_back(q);
                p.items.push_back(same);
            }
        plan.push_back(p);
    }
    return plan;
}

static void WriteTable(Output& out, CfgItem* table, int acceptsHidden) {
    if (table->attr[CFG_TABLE_AUTO_INDEX].text) CfgAutoIndexTable(table);
    std::vector<ColumnPlan> plan = PlanColumns(table);
    bool dotted = strchr(table->name, '.') != NULL;
    std::string marker = std::string("    <") + table->name + ">";
    std::string messageHead = std::string("writing config, ") + table->name + ".";
    unsigned long rowNumber = 0;
    char number[32];
    for (CfgTableRow* row = table->attr[CFG_TABLE_ROWS].rows; row; row = row->next) {
        rowNumber++;
        out.Line(marker);
        for (const ColumnPlan& p : plan) {
            CfgItem* col = p.column;
            if (p.dummy) {
                ReportCell(messageHead, rowNumber, p.dummyMessage, NULL);
                continue;
            }
            Collected c;
            for (size_t i = 0; i < p.same.size(); i++)
                c.Add(p.items[i], row->cells[p.same[i] - 1]);
            if (dotted) {
                out.Put("      (", 7);
                out.Put(table->name);
                number[0] = '.';
                size_t n = 1 + FormatIndex(number + 1, rowNumber, 0);
                number[n++] = '.';
                out.Put(number, n);
                out.Put(col->name);
                out.Put(") ", 2);
            } else {
                out.Put(p.prefix);
            }
            if (c.has) {
                if (p.hidden && *c.value && acceptsHidden) {
                    ReportCell(messageHead, rowNumber, p.encryptMessage, NULL);
                    out.Put("== ", 3);
                    out.Put(xUtilEncodePassword(c.value));
                } else {
                    out.Put("= ", 2);
                    out.Put(c.value);
                }
            } else {
                const char* def = CfgGetDefaultValue(col);
                if (!def) def = "";
                ReportCell(messageHead, rowNumber, p.defaultMessage,
                           CfgTextIsSecret(col, table) && *def ? "*" : def);
                out.Put("= ", 2);
                out.Put(def);
            }
            out.End();
        }
    }
}

FILE* CfgWriteConfigFile(FILE* oldStream, CfgDescription* tree, int acceptsHidden) {
    FILE* file = CfgTextTempStream();
    if (!file) return NULL;
    MessageBatch messages;
    Output out(file);
    CfgItemIndex index(tree);
    if (oldStream) CopyUnknownLines(oldStream, out, index, acceptsHidden);
    out.Line("  {Changed}");
    if (tree) {
        WriteItems(out, index, acceptsHidden);
        for (CfgSection* s = tree->firstSection; s; s = s->next)
            for (CfgItem* item = s->firstItem; item; item = item->next)
                if (item->kind == ITEM_TABLE && WritableName(item->name))
                    WriteTable(out, item, acceptsHidden);
    }
    out.Flush();
    xUtilCloseTempStream(oldStream);
    fflush(file);
    rewind(file);
    return file;
}

// ---------------------------------------------------------------------------------------------
// Auto index

// The number whose index text (FormatIndex with this width) the key is, or 0.
static unsigned long IndexOfKey(const char* key, int width) {
    size_t length = strlen(key);
    if (length == 0 || length > 40) return 0;
    unsigned long long n = 0;
    for (size_t i = 0; i < length; i++) {
        if (key[i] < '0' || key[i] > '9') return 0;
        n = n * 10 + (unsigned)(key[i] - '0');
        if (n > 0xffffffffull) return 0; // beyond any number given
    }
    if (n == 0) return 0;
    char text[48];
    return FormatIndex(text, (unsigned long)n, width) == length ? (unsigned long)n : 0;
}

void CfgAutoIndexTable(CfgItem* table) {
    if (!table || table->kind != ITEM_TABLE) return;
    const char* list = table->attr[CFG_TABLE_AUTO_INDEX].text;
    const char* modeText = xUtilMultiStrNth(list, 0);
    const char* widthText = xUtilMultiStrNth(list, 1);
    int mode = modeText ? atoi(modeText) : 0;
    int width = widthText ? atoi(widthText) : 0;
    if (width < 0 || width > 32) width = 0;
    if (mode == 0) return;
    char buf[48];
    CfgTableRow* rows = table->attr[CFG_TABLE_ROWS].rows;
    if (mode == 2) {
        unsigned long n = 0;
        for (CfgTableRow* row = rows; row; row = row->next) {
            SetTextOfLength(&row->cells[0], buf, FormatIndex(buf, ++n, width));
        }
        return;
    }
    // Every empty key gets the smallest number whose text no row's key holds. Only keys that
    // are exactly such a text can clash, and with n rows no number beyond n + 1 is ever given:
    // those keys are marked once, and as each number given is marked too, the smallest free
    // number never falls, so one rising candidate serves all rows in linear time.
    // One walk of the list gathers the rows to number and the numbers in use; the rows are
    // then reached through the array, not link by link.
    std::vector<CfgTableRow*> empty;
    std::vector<unsigned long> keys;
    size_t count = 0;
    for (CfgTableRow* row = rows; row; row = row->next, count++) {
        if (row->cells[0] && row->cells[0][0]) {
            unsigned long n = IndexOfKey(row->cells[0], width);
            if (n) keys.push_back(n);
        } else {
            empty.push_back(row);
        }
    }
    std::vector<bool> used(count + 2);
    for (unsigned long n : keys)
        if (n < used.size()) used[n] = true;
    unsigned long n = 0;
    for (CfgTableRow* row : empty) {
        while (used[++n]) {
        }
        used[n] = true;
        SetTextOfLength(&row->cells[0], buf, FormatIndex(buf, n, width));
    }
}
