// Table entry merging: a device keeps a text longer than its column as several rows whose
// keys carry a separator and a suffix ("DNS#0", "DNS#1"); the table dialog shows them as one.
#include "brontav/model/cfg.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

static const char kSuffixes[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
static const int kMaxParts = 36;

struct MergeRule {
    int column;          // position from 2 (cell index column - 1)
    char separator;      // between key and suffix
    const char* split;   // a part preferably ends just after one of these, or NULL
    char joiner;         // put between joined parts, or 0
    CfgItem* columnItem; // the merge column, whose max_len holds the joined mark
};

// Reads merge_entrys; 0 when the table has none or it does not apply.
static int GetMergeRule(const CfgItem* table, MergeRule* rule) {
    if (!table || table->kind != ITEM_TABLE) return 0;
    const char* entries = table->attr[CFG_TABLE_MERGE_ENTRYS].text;
    if (!entries) return 0;
    int position = atoi(xUtilMultiStrNth(entries, 0));
    int columns = table->attr[CFG_TABLE_NUM_COLUMNS].n;
    if (position < 2 || position > columns || position > CFG_MAX_COLUMNS) return 0;
    CfgItem* column = table->firstColumn;
    for (int i = 1; column && i < position; i++)
        column = column->next;
    if (!column) return 0;
    switch (column->kind) {
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX:
    case ITEM_ENTRYFIELD_IPADDRESS:
    case ITEM_ENTRYFIELD_NUMERIC:
        break;
    default:
        return 0;
    }
    if (((uint32_t)column->attr[2].n & ~CFG_MAXLEN_JOINED) == 0) return 0;
    const char* separator = xUtilMultiStrNth(entries, 1);
    const char* joiner = xUtilMultiStrNth(entries, 3);
    rule->column = position;
    rule->separator = separator ? separator[0] : '#';
    rule->split = xUtilMultiStrNth(entries, 2);
    rule->joiner = joiner ? joiner[0] : 0;
    rule->columnItem = column;
    return 1;
}

static size_t PartLength(const MergeRule* rule) {
    return (uint32_t)rule->columnItem->attr[2].n & ~CFG_MAXLEN_JOINED;
}

static void SetJoined(const MergeRule* rule, int joined) {
    uint32_t v = (uint32_t)rule->columnItem->attr[2].n;
    v = joined ? (v | CFG_MAXLEN_JOINED) : (v & ~CFG_MAXLEN_JOINED);
    rule->columnItem->attr[2].n = (int32_t)v;
}

// Where the first part of a text ends: just after the last split character before the
// part length (not at the first position), else at exactly the part length.
static size_t CutPoint(const char* text, size_t length, const char* split) {
    if (split)
        for (size_t cut = length; cut > 1; cut--)
            if (strchr(split, text[cut - 1])) return cut;
    return length;
}

static char* Dup(const char* text, size_t n) {
    char* copy = (char*)malloc(n + 1);
    if (!copy) return NULL;
    memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

void CfgTableJoinEntries(CfgItem* table) {
    MergeRule rule;
    if (!GetMergeRule(table, &rule)) return;
    SetJoined(&rule, 1);
    int m = rule.column - 1;
    // The parts of one entry are the rows whose keys share the text up to the first separator;
    // the first of them keeps the joined text, the later ones go. Each row is looked up once by
    // that prefix, so that long tables join in linear time.
    struct Head {
        CfgTableRow* row;
        std::string text;
    };
    std::vector<Head> heads;
    std::unordered_map<std::string, size_t> byPrefix;
    for (CfgTableRow** link = &table->attr[CFG_TABLE_ROWS].rows; *link;) {
        CfgTableRow* row = *link;
        const char* key = row->cells[0];
        const char* sep = key ? strchr(key, rule.separator) : NULL;
        if (!sep) {
            link = &row->next;
            continue;
        }
        std::string prefix(key, (size_t)(sep - key) + 1);
        auto found = byPrefix.find(prefix);
        if (found == byPrefix.end()) {
            byPrefix.emplace(std::move(prefix), heads.size());
            heads.push_back({row, row->cells[m] ? row->cells[m] : ""});
            link = &row->next;
            continue;
        }
        std::string& text = heads[found->second].text;
        const char* part = row->cells[m];
        if (part && *part) {
            if (rule.joiner && !text.empty() && text.back() != rule.joiner &&
                part[0] != rule.joiner)
                text += rule.joiner;
            text += part;
        }
        *link = row->next;
        row->next = NULL;
        CfgFreeRows(row);
    }
    for (Head& head : heads) {
        *strchr(head.row->cells[0], rule.separator) = 0;
        char* joined = Dup(head.text.c_str(), head.text.size());
        if (joined) {
            free(head.row->cells[m]);
            head.row->cells[m] = joined;
        }
    }
}

void CfgTableSplitEntries(CfgItem* table) {
    MergeRule rule;
    if (!GetMergeRule(table, &rule)) return;
    SetJoined(&rule, 0);
    int m = rule.column - 1;
    size_t length = PartLength(&rule);
    for (CfgTableRow* row = table->attr[CFG_TABLE_ROWS].rows; row; row = row->next) {
        if (!row->cells[0] || !row->cells[m] || strlen(row->cells[m]) <= length) continue;
        size_t keyLength = strlen(row->cells[0]);
        char* key = (char*)realloc(row->cells[0], keyLength + 3);
        if (!key) continue;
        key[keyLength] = rule.separator;
        key[keyLength + 1] = kSuffixes[0];
        key[keyLength + 2] = 0;
        row->cells[0] = key;
        // A text that would need more than 36 parts keeps its rest in the last part, so that
        // nothing is lost.
        for (int part = 1; part < kMaxParts && strlen(row->cells[m]) > length; part++) {
            char* text = row->cells[m];
            size_t cut = CutPoint(text, length, rule.split);
            CfgTableRow* next = CfgNewRow();
            if (!next) break;
            char* rest = Dup(text + cut, strlen(text + cut));
            int ok = rest != NULL;
            for (int c = 0; ok && c < CFG_MAX_COLUMNS; c++) {
                if (c == m || !row->cells[c]) continue;
                next->cells[c] = Dup(row->cells[c], strlen(row->cells[c]));
                ok = next->cells[c] != NULL;
            }
            if (!ok) {
                free(rest);
                CfgFreeRows(next);
                break;
            }
            next->cells[m] = rest;
            text[cut] = 0;
            char* nextKey = next->cells[0];
            nextKey[strlen(nextKey) - 1] = kSuffixes[part];
            next->next = row->next;
            row->next = next;
            row = next;
        }
    }
}

int CfgTableCountEntries(const CfgItem* table, char* const* cells) {
    MergeRule rule;
    if (!GetMergeRule(table, &rule)) return 1;
    if (!((uint32_t)rule.columnItem->attr[2].n & CFG_MAXLEN_JOINED)) return 1;
    const char* text = cells ? cells[rule.column - 1] : NULL;
    if (!text) return 1;
    size_t length = PartLength(&rule);
    int parts = 1;
    while (strlen(text) > length && parts < kMaxParts) {
        text += CutPoint(text, length, rule.split);
        parts++;
    }
    return parts;
}
