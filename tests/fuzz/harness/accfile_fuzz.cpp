// Accounting files (.acc) and rows: any file reads without a read past a buffer, every text of
// a row terminated in its field; the rows read, written to a file, read back as the same rows
// and write the same file; a row made from a table walk's column texts (which the device
// fills) reads back from its file line as itself; a size text never runs past its buffer; the
// view's order is consistent.
// The first byte chooses: even, the rest is a file; odd, eight column texts, one per line.
#include "fuzzfiles.h"
#include "fuzzsupport.h"
#include "kestro/app/kestro.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

HINSTANCE MonInstance;

static std::string Describe(const AcctRecord& r) {
    char text[1024];
    snprintf(text, sizeof text, "[%s] [%s] [%s] %d %u %u %u %u", r.station, r.user, r.remote,
             r.type, r.received, r.transmitted, r.online, r.connections);
    return text;
}

static void CheckTexts(const AcctRecord& r) {
    FUZZ_CHECK(memchr(r.station, 0, sizeof r.station), "station not terminated");
    FUZZ_CHECK(memchr(r.user, 0, sizeof r.user), "user not terminated");
    FUZZ_CHECK(memchr(r.remote, 0, sizeof r.remote), "remote site not terminated");
}

static void CheckSame(const std::vector<AcctRecord>& a, const std::vector<AcctRecord>& b) {
    FUZZ_CHECK(a.size() == b.size(), "%zu rows read back as %zu", a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        std::string was = Describe(a[i]), now = Describe(b[i]);
        FUZZ_CHECK(was == now, "row %zu\n  %s\nread back as\n  %s", i + 1, was.c_str(),
                   now.c_str());
    }
}

// The rows written to a file read back as themselves, and that file writes the same again.
static void CheckWrittenFile(const std::vector<AcctRecord>& rows) {
    static const std::string first = FuzzFilePath("first.acc"), second = FuzzFilePath("second.acc");
    FUZZ_CHECK(AcctWriteFile(first.c_str(), rows) == 1, "file not written");
    std::vector<AcctRecord> back;
    FUZZ_CHECK(AcctReadFile(first.c_str(), &back) == 1, "written file not an accounting file");
    CheckSame(rows, back);
    FUZZ_CHECK(AcctWriteFile(second.c_str(), back) == 1, "file not written again");
    FUZZ_CHECK(FuzzReadFile(first) == FuzzReadFile(second), "the file writes differently");
}

// Size texts of a count in buffers from one byte to more than they need.
static void CheckSizeText(uint32_t kilobytes) {
    for (size_t size = 1; size <= 40; size += 3) {
        char* room = (char*)malloc(size);
        AcctFormatKBytes(kilobytes, room, size);
        FUZZ_CHECK(memchr(room, 0, size), "size text of %u not terminated in %zu", kilobytes, size);
        free(room);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<AcctRecord> rows;
    if (data[0] % 2 == 0) {
        static const std::string input = FuzzFilePath("input.acc");
        FuzzWriteFile(input, data + 1, size - 1);
        if (!AcctReadFile(input.c_str(), &rows)) return 0;
    } else {
        // Eight texts of a walked row, as the walk fills them (cut to their room).
        std::vector<SnmpTableColumn> columns(8);
        std::string text((const char*)data + 1, size - 1);
        size_t at = 0;
        for (SnmpTableColumn& c : columns) {
            size_t end = std::min(text.find('\n', at), text.size());
            xUtilCopyText(c.text, sizeof c.text, text.substr(at, end - at).c_str());
            at = std::min(end + 1, text.size());
        }
        AcctRecord r;
        FUZZ_CHECK(AcctRecordFromColumns(columns.data(), 8, &r) == 1, "no row from the columns");
        rows.push_back(r);
    }
    for (AcctRecord& r : rows) {
        CheckTexts(r);
        // The file holds a text's separators as blanks.
        for (char* text : {r.station, r.user, r.remote})
            for (char* c = text; *c; c++)
                if (*c == ';' || *c == '\r' || *c == '\n') *c = ' ';
        AcctRecord back;
        std::string line = AcctFormatLine(&r);
        FUZZ_CHECK(AcctParseLine(line.c_str(), &back), "row's line not read: %s", line.c_str());
        CheckSame({r}, {back});
    }
    CheckWrittenFile(rows);
    // The view's texts and order: the shown user is one of the row's texts, a row sorts equal
    // to itself in every column, and the number columns order two rows one way only.
    for (size_t i = 0; i < rows.size(); i++) {
        const AcctRecord &a = rows[i], &b = rows[(i + 1) % rows.size()];
        const char* shown = AcctShownUser(&a);
        FUZZ_CHECK((shown >= a.user && shown < a.user + sizeof a.user) ||
                       (shown >= a.station && shown < a.station + sizeof a.station),
                   "shown user outside the row");
        int type = AcctTypeString(a.type);
        FUZZ_CHECK(type >= IDS_ACC_TYPE_FIRST && type <= IDS_ACC_TYPE_FIRST + 7, "type string %d",
                   type);
        for (int column = 0; column < 7; column++) {
            FUZZ_CHECK(AcctCompare(&a, &a, column) == 0, "a row unequal to itself in %d", column);
            int ab = AcctCompare(&a, &b, column), ba = AcctCompare(&b, &a, column);
            if (column >= 2)
                FUZZ_CHECK((ab > 0) == (ba < 0) && (ab == 0) == (ba == 0),
                           "column %d orders both ways: %d, %d", column, ab, ba);
        }
    }
    if (!rows.empty()) CheckSizeText(rows[0].received);
    return 0;
}
