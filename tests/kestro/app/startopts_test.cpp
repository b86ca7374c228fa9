// Command line, file names, instance names and the hand-over records.
#include "apptest.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

// Checks the start-up helpers without starting the program: option parsing into globals, file
// names derived from the program path, and the records that carry /add devices to a running
// instance. Such a record is a 4-byte length, a 4-byte address and a NUL-ended password with
// padding, its length covering all of it. The builder's output and hand-made blocks both go
// through the same walk, whose callback collects what was accepted.
TEST(MonitorOptions, ReadLanguagePortAndStdout) {
    struct {
        const char* line;
        // Words match in either case and numbers may be hex: GER and 0x407 both give 1031. Without
        // the option the preset 0x409 stays.
        LANGID language;
        // Kept in 16 bits, so 65537 wraps to 1.
        unsigned short port;
        // The start of the word is enough: /log2stdoutx switches it on too.
        int toStdout;
    } cases[] = {
        {"-LANG:GER", 1031, 0, 0},
        {"/lang:0x407", 1031, 0, 0},
        {"/lang:spa", 10, 0, 0},
        {"/lang:ita /port:161", 1040, 161, 0},
        {"/lang:german", 0, 0, 0}, // no named word, no number: 0
        {"/port:65537 /log2stdout", 0x409, 1, 1},
        {"lang:ger port:99", 0x409, 0, 0}, // not options without "/" or "-"
        {"/log2stdoutx /add:1.2.3.4:", 0x409, 0, 1},
    };
    for (const auto& c : cases) {
        // The parser leaves a global alone when its option is absent, so each case starts from
        // known values.
        MonUiLanguage = 0x409;
        MonSnmpPort = 0;
        MonLogToStdout = 0;
        ParseMonitorOptions(c.line);
        EXPECT_EQ(c.language, MonUiLanguage) << c.line;
        EXPECT_EQ(c.port, MonSnmpPort) << c.line;
        EXPECT_EQ(c.toStdout, MonLogToStdout) << c.line;
    }
    MonUiLanguage = 0x409;
}

TEST(MonitorFiles, NamesComeFromTheProgramPath) {
    MonInstance = GetModuleHandleA(NULL);
    ASSERT_TRUE(MonSetFileNames("C:\\Program Files\\Olvarn\\kestro.exe"));
    EXPECT_STREQ("C:\\Program Files\\Olvarn\\kestro.ini", MonIniFile);
    EXPECT_STREQ("C:\\Program Files\\Olvarn\\kestro.lst", MonListFile);
    // The pattern takes at most the first four characters of the base name: kestro gives kest*, m
    // gives m*.
    EXPECT_STREQ("C:\\Program Files\\Olvarn\\kest*.dsc", MonDscPattern);
    EXPECT_STREQ("C:\\Program Files\\Olvarn\\kestro0.hlp", MonHelpFile);
    // The base name ends at its first dot; a short one gives a short pattern.
    ASSERT_TRUE(MonSetFileNames("D:\\m.v2.exe"));
    EXPECT_STREQ("D:\\m.ini", MonIniFile);
    EXPECT_STREQ("D:\\m*.dsc", MonDscPattern);
    // 307 characters, more than MAX_PATH; the call has to report failure.
    std::string tooLong = "C:\\" + std::string(300, 'a') + ".exe";
    EXPECT_FALSE(MonSetFileNames(tooLong.c_str()));
}

// The password is copied into a string, so the results stay valid after the block is freed.
struct Taken {
    uint32_t address;
    std::string password;
};

static int Collect(uint32_t address, const char* password, void* user) {
    ((std::vector<Taken>*)user)->push_back({address, password});
    return 1;
}

static std::vector<Taken> Walk(const void* block, size_t size) {
    std::vector<Taken> taken;
    MonWalkAddRecords(block, size, Collect, &taken);
    return taken;
}

TEST(AddRecords, CommandLineGivesOneRecordPerAddOption) {
    std::string stored = "public";
    std::string line = "/add:10.0.0.1: -ADD:10.0.0.2 /add:10.0.0.3:" + stored +
                       ":rest /lang:ger /add:no.such.host:" + stored + " add:10.0.0.9:";
    size_t size = 0;
    unsigned char* block = MonBuildAddRecords(line.c_str(), &size);
    ASSERT_TRUE(block != NULL);
    // A record takes 12 bytes plus its password: 12 for each empty one, 18 for each "public". The
    // last word has no "/" or "-" and adds nothing.
    EXPECT_EQ(12u + 12u + 18u + 18u, size);
    uint32_t first;
    memcpy(&first, block, 4);
    EXPECT_EQ(12u, first);
    std::vector<Taken> taken = Walk(block, size);
    ASSERT_EQ(4u, taken.size());
    EXPECT_EQ(inet_addr("10.0.0.1"), taken[0].address);
    EXPECT_EQ("", taken[0].password);
    EXPECT_EQ(inet_addr("10.0.0.2"), taken[1].address);
    EXPECT_EQ("", taken[1].password);
    EXPECT_EQ(inet_addr("10.0.0.3"), taken[2].address);
    EXPECT_EQ("public", taken[2].password); // plain text, cut at its colon
    // A host that cannot be resolved still gets its record, marked by INADDR_NONE.
    EXPECT_EQ(INADDR_NONE, taken[3].address);
    // The block belongs to the caller and is released with free.
    free(block);

    EXPECT_TRUE(MonBuildAddRecords("/lang:ger /port:5", &size) == NULL);
    EXPECT_EQ(0u, size);
    // Over-long parts are cut to 127 characters instead of overrunning.
    std::string longLine = "/add:" + std::string(400, '1') + ":" + std::string(600, '4');
    block = MonBuildAddRecords(longLine.c_str(), &size);
    ASSERT_TRUE(block != NULL);
    taken = Walk(block, size);
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ(INADDR_NONE, taken[0].address);
    EXPECT_LE(taken[0].password.size(), 127u);
    free(block);
}

// A block as another process might send it: records by hand.
static std::vector<unsigned char> Record(uint32_t length, uint32_t address, const char* text,
                                         size_t textBytes) {
    // The length field is written as given and need not match the real size, which is how the
    // broken records are made. textBytes is passed separately because the text may contain NULs.
    std::vector<unsigned char> r(8 + textBytes, 0);
    memcpy(&r[0], &length, 4);
    memcpy(&r[4], &address, 4);
    memcpy(&r[8], text, textBytes);
    return r;
}

TEST(AddRecords, MalformedRecordsEndTheWalk) {
    // 8 bytes of header and 7 of text make 15, so the next record starts at an odd offset and the
    // walk must step by the exact length.
    std::vector<unsigned char> good = Record(15, 1, "abc\0\0\0\0", 7); // 12 + 3, padded
    struct {
        const char* what;
        std::vector<unsigned char> tail;
        // Counts the leading good record too, so 1 means the tail was refused and 2 that it was
        // accepted.
        size_t taken;
    } cases[] = {
        {"only good", {}, 1},
        {"length below 12", Record(11, 2, "\0\0\0", 4), 1},
        {"length beyond the block", Record(400, 2, "x\0\0", 4), 1},
        {"password without its NUL", Record(12, 2, "abcd", 4), 1},
        {"short tail", {1, 2, 3}, 1},
        {"second good", Record(12, 2, "\0\0\0", 4), 2},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> block = good;
        block.insert(block.end(), c.tail.begin(), c.tail.end());
        std::vector<Taken> taken = Walk(block.data(), block.size());
        ASSERT_EQ(c.taken, taken.size()) << c.what;
        EXPECT_EQ("abc", taken[0].password) << c.what;
    }
    // A NULL block gives 0 even when a size is claimed.
    EXPECT_EQ(0, MonWalkAddRecords(NULL, 100, Collect, NULL));
}
