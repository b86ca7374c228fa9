// Pieces shared by the configuration text reader, writer and file converters; not part of the
// model's interface.
#pragma once

#include "brontav/model/cfg.h"

#include <string>
#include <unordered_map>
#include <vector>

// Reads the next line, whatever its length, without its CR and LF; false at the end.
bool CfgTextReadLine(FILE* stream, std::string& line);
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
    std::string name;
    const char* value; // into the line
    size_t nameEnd;    // offset of the first "=" in the line
    bool encoded;
};
bool CfgTextSplitItemLine(const char* line, CfgTextItemLine* out);

// The part of a line name that names the item or table: before the first "-" of a cell line,
// between "(" and the second-last "." of a "(table.row.column)" line, else the name.
std::string CfgTextBaseName(const std::string& name);

// CfgFindItem and CfgFindNextItem over hash maps, for texts of many thousand lines.
struct CfgItemIndex {
    std::unordered_map<std::string, CfgItem*> aliases;            // first entry, lower case
    std::unordered_map<std::string, std::vector<CfgItem*>> names; // lower case, tree order
    explicit CfgItemIndex(const CfgDescription* tree);
    CfgItem* Find(const char* key) const;
    // The next item after this one with the same name (ignoring case), or NULL.
    CfgItem* Next(const CfgItem* item) const;
};

// 1 when the item's value is a secret (hidden entry field, hidden readonly text or column of
// a hidden table): messages show "*" for it.
int CfgTextIsSecret(const CfgItem* item, const CfgItem* table);
// The first entry of an item's description, or "".
const char* CfgTextDescription(const CfgItem* item);
