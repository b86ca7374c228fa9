// Pieces shared by the configuration text reader, writer and file converters; not part of the
// model's interface.
#pragma once

#include "brontav/model/cfg.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Reads the next line, whatever its length, without its CR and LF; false at the end.
bool CfgTextReadLine(FILE* stream, std::string& line);
// The lines of a stream read to its end in large blocks, each as CfgTextReadLine gives it; for
// the passes that read a whole text (the stream's position is left anywhere behind). A line
// is handed out in place, NUL-terminated, valid until the next call.
struct CfgTextLines {
    FILE* stream;
    std::string block;
    size_t pos = 0;
    bool end = false;
    explicit CfgTextLines(FILE* f) : stream(f) {}
    bool Next(std::string_view& line);
};
// Skips blanks and tabs.
const char* CfgTextSkipBlanks(const char* p);
// "[" ... "]": a device type line.
bool CfgTextIsTypeLine(const char* p);
// A new temporary stream ("QVF", binary) from the unit's stream function.
FILE* CfgTextTempStream(void);

// An item line split at its first "=": the name before it (blanks removed), and the value
// after "=" or "==" with leading blanks skipped. A line is encoded only when that first "="
// is directly followed by a second one ("name == hex", "name==hex"); a plain value that
// holds "==" (base64 padding) stays plain.
struct CfgTextItemLine {
    std::string_view name; // into the line
    const char* value;     // into the line
    size_t nameEnd;        // offset of the first "=" in the line
    bool encoded;
};
bool CfgTextSplitItemLine(const char* line, CfgTextItemLine* out);
// The decoded text of an encoded value, up to its first line break: a value of this text
// never holds one, and written plain it would end the line and begin another.
std::string CfgTextDecodeValue(const char* stored);
// The line (text, whose item part starts at p and splits as l) with its "==" and encoded value
// replaced by "= " and the decoded value.
std::string CfgTextDecodedLine(std::string_view text, const char* p, const CfgTextItemLine& l);

// The part of a line name that names the item or table: before the first "-" of a cell line,
// between "(" and the second-last "." of a "(table.row.column)" line, else the name.
std::string_view CfgTextBaseName(std::string_view name);

// CfgFindItem and CfgFindNextItem over one hash table, for texts of many thousand lines: built
// once per read or write in a table sized for every item up front (open addressing, no node per
// name), names compared without regard to (ASCII) case as CfgFindItem compares them. The keys
// point into the tree's names, which must not change while the index is used.
struct CfgItemIndex {
    struct Entry {
        std::string_view key;
        CfgItem* alias = NULL; // first item with this alias
        int first = -1;        // items of this name, in tree order: a chain through `next`
        int last = -1;
    };
    std::vector<Entry> entries;
    // A power of two, at most half full: the key's hash in the high half, its entry + 1 in the
    // low half (0 = free). Small enough to stay in the cache while a text is read.
    std::vector<uint64_t> slots;
    std::vector<CfgItem*> named;
    std::vector<int> next;    // the next item of the same name in `named`, or -1
    std::vector<int> entryOf; // the entry of each item in `named`
    explicit CfgItemIndex(const CfgDescription* tree);
    CfgItem* Find(std::string_view key) const;
    // Where the item stands in `named`: the start of a walk through `next` over it and the
    // later items of its name (ignoring case), as CfgFindNextItem finds them one by one; -1
    // when it has no name.
    int Position(const CfgItem* item) const;
    const Entry* Lookup(std::string_view key) const;
    Entry& Insert(std::string_view key);
};

// 1 when the item's value is a secret (hidden entry field, hidden readonly text or column of
// a hidden table): messages show "*" for it.
int CfgTextIsSecret(const CfgItem* item, const CfgItem* table);
// The first entry of an item's description, or "".
const char* CfgTextDescription(const CfgItem* item);
