// Accounting rows: the record of one row, its line in an accounting file, the size and type
// texts, and the row order of the view's columns. Files are text: a header line
// "KestroAccountingFile;major.minor.build" and one line per row.
#include "kestro/app/kestro.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#define ACC_HEADER "KestroAccountingFile"
#define ACC_LINE_MAX 1023

// Reads a whole unsigned 32-bit number in prefix notation; 0 when the text is anything else.
static int ReadUnsigned(const std::string& text, uint32_t* out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return 0;
    errno = 0;
    char* end = NULL;
    unsigned long long v = strtoull(text.c_str(), &end, 0);
    if (errno || !end || *end || end == text.c_str() || v > 0xFFFFFFFFull) return 0;
    *out = (uint32_t)v;
    return 1;
}

static void Cut(char* out, size_t size, const std::string& text) {
    xUtilCopyText(out, size, text.c_str());
}

int AcctParseLine(const char* line, AcctRecord* r) {
    std::vector<std::string> fields;
    std::string text(line ? line : "");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    size_t at = 0;
    for (;;) {
        size_t end = text.find(';', at);
        fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (fields.size() < 8) return 0;
    AcctRecord rec = {};
    uint32_t type, numbers[4];
    // The numbers must be whole numbers that fit: a damaged line is skipped, not misread.
    if (!ReadUnsigned(fields[3], &type)) return 0;
    for (int i = 0; i < 4; i++)
        if (!ReadUnsigned(fields[4 + i], &numbers[i])) return 0;
    Cut(rec.station, sizeof rec.station, fields[0]);
    Cut(rec.user, sizeof rec.user, fields[1]);
    Cut(rec.remote, sizeof rec.remote, fields[2]);
    rec.type = (int)type;
    rec.received = numbers[0];
    rec.transmitted = numbers[1];
    rec.online = numbers[2];
    rec.connections = numbers[3];
    *r = rec;
    return 1;
}

// A row's text in its line, with the file's separators (";" and line ends) as blanks: a user
// name from the device holding a ";" would shift the fields and lose the row on reading.
static std::string FieldText(const char* text) {
    std::string field(text);
    for (char& c : field)
        if (c == ';' || c == '\r' || c == '\n') c = ' ';
    return field;
}

std::string AcctFormatLine(const AcctRecord* r) {
    char line[ACC_LINE_MAX + 64];
    // The type as the unsigned number the reader takes: the same digits for every real type,
    // and a number beyond them (read from a file or a device) reads back as itself.
    snprintf(line, sizeof line, "%s;%s;%s;%u;%lu;%lu;%lu;%lu\n", FieldText(r->station).c_str(),
             FieldText(r->user).c_str(), FieldText(r->remote).c_str(), (unsigned)r->type,
             (unsigned long)r->received, (unsigned long)r->transmitted, (unsigned long)r->online,
             (unsigned long)r->connections);
    return line;
}

int AcctIsAccountingFile(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    char line[ACC_LINE_MAX + 1] = "";
    int ok = fgets(line, sizeof line, f) != NULL;
    fclose(f);
    char* semicolon = strchr(line, ';');
    if (semicolon) *semicolon = 0;
    return ok && strcmp(line, ACC_HEADER) == 0;
}

int AcctReadFile(const char* path, std::vector<AcctRecord>* rows) {
    if (!AcctIsAccountingFile(path)) return 0;
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    char line[ACC_LINE_MAX + 1];
    int first = 1;
    while (fgets(line, sizeof line, f)) {
        size_t n = strlen(line);
        int whole = n > 0 && line[n - 1] == '\n';
        if (!whole && !feof(f)) {
            // A line longer than the reader's room: the rest of it is skipped with it.
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
            first = 0;
            continue;
        }
        if (first) {
            first = 0;
            continue;
        }
        AcctRecord r;
        if (AcctParseLine(line, &r)) rows->push_back(r);
    }
    fclose(f);
    return 1;
}

int AcctWriteFile(const char* path, const std::vector<AcctRecord>& rows) {
    XUtilModuleVersion version = {};
    xUtilGetModuleVersion(MonInstance, &version);
    // A new file that replaces the old one only once it is whole.
    std::string fresh = std::string(path) + ".new";
    FILE* f = fopen(fresh.c_str(), "wb");
    if (!f) return 0;
    int ok = fprintf(f, "%s;%d.%02d.%04d\n", ACC_HEADER, version.major, version.minor,
                     version.build) > 0;
    for (const AcctRecord& r : rows) {
        std::string line = AcctFormatLine(&r);
        ok &= fwrite(line.data(), 1, line.size(), f) == line.size();
    }
    ok &= fclose(f) == 0;
    if (!ok || !MoveFileExA(fresh.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(fresh.c_str());
        return 0;
    }
    return 1;
}

void AcctFormatKBytes(uint32_t kilobytes, char* buffer, size_t size) {
    UINT id = IDS_ACC_KB;
    uint32_t n = kilobytes;
    if (kilobytes >= 0x40000000u) {
        id = IDS_ACC_GB;
        n = (uint32_t)(((uint64_t)kilobytes + 1048575) / 1048576);
    } else if (kilobytes >= 0x100000u) {
        id = IDS_ACC_MB;
        n = (kilobytes + 1023) / 1024;
    }
    char digits[16], grouped[64] = "", decimal[8] = ".";
    snprintf(digits, sizeof digits, "%lu", (unsigned long)n);
    GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, NULL, grouped, sizeof grouped);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal);
    // The formatted number comes with decimals: they are cut at the last decimal separator.
    char* cut = decimal[0] ? strstr(grouped, decimal) : NULL;
    for (char* p = cut; p; p = strstr(p + 1, decimal))
        cut = p;
    if (cut) *cut = 0;
    if (!grouped[0]) xUtilCopyText(grouped, sizeof grouped, "0");
    char format[64] = "%s";
    LoadStringA(MonInstance, id, format, sizeof format);
    snprintf(buffer, size, format, grouped);
}

int AcctTypeString(int type) {
    switch (type) {
    case 1:
        return IDS_ACC_TYPE_FIRST + 1;
    case 2:
        return IDS_ACC_TYPE_FIRST + 2;
    case 4:
        return IDS_ACC_TYPE_FIRST + 3;
    case 5:
        return IDS_ACC_TYPE_FIRST + 4;
    case 6:
        return IDS_ACC_TYPE_FIRST + 5;
    case 7:
        return IDS_ACC_TYPE_FIRST + 6;
    case 8:
        return IDS_ACC_TYPE_FIRST + 7;
    }
    return IDS_ACC_TYPE_FIRST;
}

const char* AcctShownUser(const AcctRecord* r) {
    const char* user = strncmp(r->user, "LANUSER-", 8) == 0 ? r->user + 8 : r->user;
    return user[0] ? user : r->station;
}

static int Local(const AcctRecord* r) {
    return strncmp(r->station, "000000", 6) == 0;
}

// Byte-wise over the length of the first text: a text that begins with the other one's whole
// text counts as equal to it.
static int ComparePrefix(const char* a, const char* b) {
    return strncmp(a, b, strlen(a));
}

static int CompareUnsigned(uint32_t a, uint32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

int AcctCompare(const AcctRecord* a, const AcctRecord* b, int column) {
    switch (column) {
    case 0: {
        int la = Local(a), lb = Local(b);
        if (la != lb) return la ? -1 : 1;
        const char* ua = strncmp(a->user, "LANUSER-", 8) == 0 ? a->user + 8 : a->user;
        const char* ub = strncmp(b->user, "LANUSER-", 8) == 0 ? b->user + 8 : b->user;
        return ComparePrefix(ua, ub);
    }
    case 1:
        return ComparePrefix(a->remote, b->remote);
    case 2:
        return a->type < b->type ? -1 : a->type > b->type ? 1 : 0;
    case 3:
        return CompareUnsigned(a->connections, b->connections);
    case 4:
        return CompareUnsigned(a->received, b->received);
    case 5:
        return CompareUnsigned(a->transmitted, b->transmitted);
    case 6:
        return CompareUnsigned(a->online, b->online);
    }
    return 0;
}

// A row from the walk's column texts (columns 2, 1, 3, 4, 5, 6, 8, 9 of the table).
int AcctRecordFromColumns(const SnmpTableColumn* columns, int count, AcctRecord* r) {
    if (count < 8) return 0;
    AcctRecord rec = {};
    xUtilCopyText(rec.station, sizeof rec.station, columns[0].text);
    xUtilCopyText(rec.user, sizeof rec.user, columns[1].text);
    xUtilCopyText(rec.remote, sizeof rec.remote, columns[2].text);
    rec.type = (int)strtoul(columns[3].text, NULL, 10);
    rec.received = (uint32_t)strtoul(columns[4].text, NULL, 10);
    rec.transmitted = (uint32_t)strtoul(columns[5].text, NULL, 10);
    rec.online = (uint32_t)strtoul(columns[6].text, NULL, 10);
    rec.connections = (uint32_t)strtoul(columns[7].text, NULL, 10);
    *r = rec;
    return 1;
}
