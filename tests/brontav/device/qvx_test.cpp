// Firmware file header.
#include "devtest.h"

namespace {

// Puts one header into a real file, because ReadQvxHeader takes a path. The destructor deletes the
// file, so path is good only while the object lives.
struct QvxFile {
    char path[MAX_PATH];
    explicit QvxFile(const std::string& bytes) {
        char dir[MAX_PATH];
        GetTempPathA(sizeof dir, dir);
        GetTempFileNameA(dir, "QVX", 0, path);
        // Text mode would turn each 0x0A byte into CR LF and shift the fields behind it, which sit
        // at fixed offsets.
        FILE* f = fopen(path, "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    ~QvxFile() { DeleteFileA(path); }
};

// A header: kind letter, wait byte, bytes 77-79, version, description, from-version.
std::string Header(char kind, unsigned char wait, const std::string& at77, const char* version,
                   const char* description, const char* from) {
    // Bytes not written stay zero and so end the shorter texts. The description has 39 bytes (84
    // to 122) before it runs into the from-version at 123, which has the last 5.
    std::string h(128, '\0');
    memcpy(&h[62], "ORD", 3);
    h[65] = kind;
    h[66] = (char)wait;
    memcpy(&h[69], "31122004", 8);
    memcpy(&h[77], at77.data(), 3);
    memcpy(&h[80], version, 4);
    memcpy(&h[84], description, strlen(description));
    memcpy(&h[123], from, strlen(from));
    return h;
}

TEST(QvxHeader, KindsAndFields) {
    struct {
        char letter;
        int kind;
    } kinds[] = {{'L', 2}, {'F', 3}, {'U', 4}, {'D', 5}, {'X', 1}, {0, 1}};
    for (const auto& k : kinds) {
        // The length is passed because the three bytes begin with NUL; the literal alone would
        // make an empty string. 0x0c is build 12, shown as 0012.
        QvxFile f(
            Header(k.letter, 5, std::string("\0\0\x0c", 3), "3.42", "Router_Firmware", "3.10"));
        char desc[41], version[10], from[5], date[9], lang[256];
        int wait = -7;
        EXPECT_EQ(ReadQvxHeader(f.path, desc, version, from, date, lang, &wait), k.kind);
        EXPECT_STREQ(desc, "Router Firmware");
        EXPECT_STREQ(version, "3.42.0012");
        EXPECT_STREQ(from, "3.10");
        EXPECT_STREQ(date, "31122004");
        EXPECT_STREQ(lang, "");
        EXPECT_EQ(wait, 5);
    }
}

TEST(QvxHeader, NotAFirmwareFile) {
    std::string noMagic = Header('F', 0, "049", "1.00", "", "");
    noMagic[62] = 'X';
    // Cutting at 65 bytes keeps the magic at 62 to 64 but loses the kind letter at 65, so this
    // file is one byte too short to be recognised.
    QvxFile bad(noMagic), empty(""), shortFile(Header('F', 0, "049", "1.0", "", "").substr(0, 65));
    char version[10] = "unchanged";
    EXPECT_EQ(ReadQvxHeader(bad.path, NULL, version, NULL, NULL, NULL, NULL), 0);
    EXPECT_STREQ(version, "unchanged") << "outputs are left alone for kind 0";
    EXPECT_EQ(ReadQvxHeader(empty.path, NULL, NULL, NULL, NULL, NULL, NULL), 0);
    EXPECT_EQ(ReadQvxHeader(shortFile.path, NULL, NULL, NULL, NULL, NULL, NULL), 0);
    EXPECT_EQ(ReadQvxHeader("Z:/no/such/file.qvx", NULL, NULL, NULL, NULL, NULL, NULL), 0);
    // Magic and kind alone make a firmware file; the rest reads as empty.
    QvxFile minimal(Header('F', 0, std::string(3, '\0'), "", "", "").substr(0, 66));
    // version still holds "unchanged" here, so the empty text below shows that a recognised file
    // writes its outputs even when it ends before those fields.
    EXPECT_EQ(ReadQvxHeader(minimal.path, NULL, version, NULL, NULL, NULL, NULL), 3);
    EXPECT_STREQ(version, "");
}

// Bytes 78 and 79 form the build number, high byte first: 0x27 0x0f is 9999. "3.42." takes five of
// the ten bytes and the final NUL one, which leaves four digits, so 65535 shows as 6553. The
// digits "049" add no build.
TEST(QvxHeader, VersionTextNeverOverflowsItsTenBytes) {
    struct {
        std::string at77;
        const char* version;
    } cases[] = {
        {std::string("\0\0\0", 3), "3.42"},
        {std::string("\0\0\x0c", 3), "3.42.0012"},
        {std::string("\0\x27\x0f", 3), "3.42.9999"},
        {std::string("\0\x27\x10", 3), "3.42.1000"}, // build 10000 cut at the record's room
        {std::string("\0\xff\xff", 3), "3.42.6553"},
        {"049", "3.42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        QvxFile f(Header('F', 0, c.at77, "3.42", "", ""));
        char version[10 + 4];
        memset(version, 'Z', sizeof version);
        EXPECT_EQ(ReadQvxHeader(f.path, NULL, version, NULL, NULL, NULL, NULL), 3);
        EXPECT_STREQ(version, c.version);
        EXPECT_EQ(memcmp(version + 10, "ZZZZ", 4), 0) << "written past 10 bytes";
    }
}

// 0x7F is the largest byte here that counts as minutes; 0x80, which a signed char holds as -128,
// has to come out as 0.
TEST(QvxHeader, WaitMinutesNeverNegative) {
    struct {
        unsigned char byte;
        int minutes;
    } cases[] = {{0, 0}, {1, 1}, {0x7F, 127}, {0x80, 0}, {0xFF, 0}};
    for (const auto& c : cases) {
        QvxFile f(Header('U', c.byte, "000", "1.00", "", ""));
        int wait = 99;
        EXPECT_EQ(ReadQvxHeader(f.path, NULL, NULL, NULL, NULL, NULL, &wait), 4);
        EXPECT_EQ(wait, c.minutes) << (int)c.byte;
    }
}

TEST(QvxHeader, LanguageFromTheCountryCode) {
    QvxFile german(Header('F', 0, "049", "1.00", "", ""));
    char lang[256];
    ASSERT_EQ(ReadQvxHeader(german.path, NULL, NULL, NULL, NULL, lang, NULL), 3);
    EXPECT_STREQ(lang, CountryLanguageName(49));
    EXPECT_NE(lang[0], 0);
    EXPECT_EQ(strchr(lang, '('), nullptr) << lang;
    EXPECT_STREQ(CountryLanguageName(999), "");
    QvxFile none(Header('F', 0, "000", "1.00", "", ""));
    // lang still holds the name from the first file, so the empty text shows that code 000 clears
    // it.
    ASSERT_EQ(ReadQvxHeader(none.path, NULL, NULL, NULL, NULL, lang, NULL), 3);
    EXPECT_STREQ(lang, "");
}

} // namespace
