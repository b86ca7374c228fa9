// The description index: its thread, lookups by header and language, device type, version
// and wizard lists, and the room their output buffers have.
#include "dsctest.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// Puts each test of this fixture on the shared "index" folder. The plain tests further down switch
// to scratch folders and therefore have to switch back themselves.
struct DscIndex : ::testing::Test {
    void SetUp() override { DscTestUseFolder("index"); }
};

// Works on string literals only: sizeof counts the embedded zeros at which a normal string
// construction would stop, and the 1 removes the terminator added by the language. The two zeros
// at the end of a list thus end the last string and the list.
#define LIST(text) std::string(text, sizeof text - 1)

// Steps over count strings and includes one more byte, the zero that closes the list, so a missing
// terminator shows up in the comparison. The list must really hold that many strings; with a count
// of 0 the result is just the first byte.
std::string Bytes(const char* list, int count) {
    const char* p = list;
    for (int i = 0; i < count; i++)
        p += strlen(p) + 1;
    return std::string(list, (size_t)(p - list + 1));
}

// The first statement of a stream, as "keyword arg1|arg2".
std::string FirstStatement(FILE* f) {
    // Takes over the stream and closes it. No stream gives "(none)", while a stream without a
    // statement gives an empty string, so the two can be told apart.
    if (!f) return "(none)";
    char keyword[DSC_STATEMENT_SIZE], args[DSC_STATEMENT_SIZE];
    int line = 0;
    std::string s;
    if (DscReadLine(f, keyword, args, &line)) {
        s = keyword;
        // The arguments lie one after another, each with its own zero, and an empty string ends
        // them. An empty argument would therefore end the loop early.
        for (const char* a = args; *a; a += strlen(a) + 1)
            s += std::string(a == args ? " " : "|") + a;
    }
    fclose(f);
    return s;
}

} // namespace

TEST_F(DscIndex, ListsDeviceTypesAndVersionsOfHardwareHeaders) {
    char out[256];
    ASSERT_EQ(3, DscListDeviceTypes(out, sizeof out));
    EXPECT_EQ(LIST("R-200\0R-300\0R-3000\0\0"), Bytes(out, 3));
    struct {
        size_t size;
        // "R-200" and "R-300" take 6 bytes each and the closing zero one more. So 13 bytes hold
        // two types, 12 just one, 7 exactly one, and 6 none because the closing zero no longer
        // fits.
        int count;
    } room[] = {{14, 2}, {13, 2}, {12, 1}, {7, 1}, {6, 0}};
    for (const auto& r : room) {
        // Fills the buffer with a visible character, so a zero left over from the previous round
        // cannot pass for the closing one.
        memset(out, 'x', sizeof out);
        EXPECT_EQ(r.count, DscListDeviceTypes(out, r.size)) << r.size;
        EXPECT_EQ(0, Bytes(out, r.count).back()) << "closed within " << r.size;
    }

    ASSERT_EQ(2, DscListVersions("R-200", out, sizeof out));
    // The literal is split because \0 followed by a digit would be read as a longer octal escape:
    // "\03" is a single character. Joining the pieces would change the expected bytes.
    EXPECT_EQ(LIST("3.42\0"
                   "3.50\0\0"),
              Bytes(out, 2));
    ASSERT_EQ(2, DscListVersions("R-300", out, sizeof out));
    // 2.10 comes before 1200, which is not the order of a plain text comparison.
    EXPECT_EQ(LIST("2.10\0"
                   "1200\0\0"),
              Bytes(out, 2));
    EXPECT_EQ(0, DscListVersions("R-999", out, sizeof out)) << "only .dsc and .wiz files";
}

TEST_F(DscIndex, FindsHeadersByKindKeyAndFeatureWord) {
    DscIndexEntry* e = DscFindHeader("R-200 3.5", NULL, DSC_HEADER_HARDWARE, 0x10);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("R-200 3.5#0x10", e->args);
    EXPECT_NE(nullptr, strstr(e->path, "hw.dsc"));
    // The feature word is part of the match: the same key is found with 0x10 above but not with 0.
    EXPECT_EQ(nullptr, DscFindHeader("R-200 3.5", NULL, DSC_HEADER_HARDWARE, 0));
    e = DscFindHeader("R-200 3.42.0010", "English", DSC_HEADER_INIT_DATA, 0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(DSC_HEADER_INIT_DATA, e->kind);
    EXPECT_EQ(nullptr, DscFindHeader("R-200 3.42", NULL, DSC_HEADER_VERSION, 0));
    EXPECT_EQ("stringtable English",
              FirstStatement(DscOpenByHeader("R-200 3.42", NULL, DSC_HEADER_HARDWARE, 0)));
}

TEST_F(DscIndex, FeaturesAreReadOnceAndCountedByTheFeatureWord) {
    CapturedMessages messages;
    struct {
        const char* type;
        uint32_t features;
        // Counts from zero among the features whose bit is set, not among those described. With
        // 0x04 number 0 is already "ISDN" and number 1 does not exist. A negative number finds
        // nothing.
        int n;
        int found;
        uint32_t mask;
        const char* name;
    } cases[] = {
        {"R-200", 0x07, 0, 1, 0x01, "VPN"},  {"R-200", 0x07, 1, 1, 0x02, "Firewall"},
        {"R-200", 0x07, 2, 1, 0x04, "ISDN"}, {"R-200", 0x07, 3, 0, 0, ""},
        {"R-200", 0x04, 0, 1, 0x04, "ISDN"}, {"R-200", 0x04, 1, 0, 0, ""},
        {"R-200", 0x07, -1, 0, 0, ""},       {"R-300", 0x01, 0, 1, 0x01, "Other"},
        {"R-999", 0x01, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        DscFeature f = {};
        EXPECT_EQ(c.found, DscGetFeature(c.type, "3.42", "English", c.features, c.n, &f))
            << c.type << " " << c.n;
        EXPECT_EQ(c.mask, f.mask);
        EXPECT_STREQ(c.name, f.name);
    }
    // The unknown statement is reported once although the loop asks for R-200 many times. A second
    // reading of the description would repeat the message.
    EXPECT_EQ("reading dsc, line 18 - unexpected token \"bogus_statement\"\n", messages.Text());
}

TEST_F(DscIndex, ListsWizardsSortedWithTheWantedLanguage) {
    char out[512];
    // The return value counts wizards, but the buffer holds a name and a title for each, so 3
    // wizards are 6 strings. The pairs are sorted by name, and the title follows the language, as
    // with "Schnelleinrichtung" for Setup.
    ASSERT_EQ(3, WizListWizards("R-200", "3.42", "Deutsch", 0, 0, out, sizeof out));
    EXPECT_EQ(LIST("Alpha\0Erste\0Setup\0Schnelleinrichtung\0Zeta\0Last\0\0"), Bytes(out, 6));
    // The 1 adds the pair "DEFAULT" and "Default wizard", which is sorted in with the others and
    // counted.
    ASSERT_EQ(4, WizListWizards("R-200", "3.42", "English", 0, 1, out, sizeof out));
    EXPECT_EQ(LIST("Alpha\0First\0DEFAULT\0Default wizard\0Setup\0Quick setup\0Zeta\0"
                   "Last\0\0"),
              Bytes(out, 8));
    ASSERT_EQ(3, WizListWizards("R-400", "1", "English", 0, 0, out, sizeof out));
    EXPECT_STREQ("Isdn", xUtilMultiStrNth(out, 2));

    // Names match regardless of case, and the language picks between the two Setup wizards.
    EXPECT_EQ("wizard Setup|Schnelleinrichtung|Deutsch|R-200",
              FirstStatement(WizOpenFile("setup", "R-200 3.42", "Deutsch", 0)));
    EXPECT_EQ("wizard Setup|Quick setup|English|R-200",
              FirstStatement(WizOpenFile("SETUP", "R-200 3.42", "English", 0)));
    EXPECT_EQ("wizard Setup|Quick setup|English|R-200",
              FirstStatement(WizOpenFile("Default", "R-200 3.42", "Deutsch", 0)))
        << "the language * fits every language";
    EXPECT_EQ("(none)", FirstStatement(WizOpenFile("Isdn", "R-200 3.42", "English", 0)));
    // Isdn is found for this type, but the first statement read is that of Setup, so a returned
    // stream must not be taken to start at the wizard asked for.
    EXPECT_EQ("wizard Setup|Quick setup|English|R-200",
              FirstStatement(WizOpenFile("Isdn", "R-400 1.0", "English", 0)));
}

TEST(DscIndexRoom, WizardListingStopsAtThePairThatDoesNotFit) {
    ScratchFolder dir;
    dir.Write("w.wiz", "wizard B, bb\nwizard AAAA, aaaa\nwizard C, c\n");
    DscTestUseFolder(dir.path);
    char out[64];
    EXPECT_EQ(3, WizListWizards("X", "1", NULL, 0, 0, out, sizeof out));
    EXPECT_EQ(LIST("AAAA\0aaaa\0B\0bb\0C\0c\0\0"), Bytes(out, 6));
    memset(out, 'x', sizeof out);
    // Entries are taken in file order and sorted afterwards. B needs 5 bytes plus the closing
    // zero; AAAA would need 10 more and ends the listing. C would bring the total to exactly 10,
    // yet is no longer tried.
    EXPECT_EQ(1, WizListWizards("X", "1", NULL, 0, 0, out, 10)) << "C would fit, but the "
                                                                   "listing has stopped";
    EXPECT_EQ(LIST("B\0bb\0\0"), Bytes(out, 2));
    DscTestUseFolder("index");
}

TEST(DscIndexLanguage, HeaderArgumentsUseTheProgramLanguage) {
    ScratchFolder dir;
    dir.Write("t.wiz", "stringtable English\nstring w, Title EN\nstringtable Deutsch\n"
                       "string w, Titel DE\nwizard A, str.w\n");
    char out[64];
    // The language is set before the folder is opened, here and again below, so that the index is
    // built with it in force. The listing itself passes NULL as language, which leaves the program
    // language to choose between the two string tables.
    DscSetLanguage("Deutsch");
    DscTestUseFolder(dir.path);
    EXPECT_EQ(1, WizListWizards("X", "1", NULL, 0, 0, out, sizeof out));
    EXPECT_EQ(LIST("A\0Titel DE\0\0"), Bytes(out, 2));
    // Returning to no language also keeps the setting from leaking into later tests.
    DscSetLanguage(NULL);
    DscTestUseFolder(dir.path);
    EXPECT_EQ(1, WizListWizards("X", "1", NULL, 0, 0, out, sizeof out));
    EXPECT_EQ(LIST("A\0Title EN\0\0"), Bytes(out, 2)) << "the first table serves any language";
    DscTestUseFolder("index");
}

namespace {

// A folder of many description files with a known number of headers.
struct BigFolder {
    ScratchFolder dir;
    int headers = 0;
    BigFolder(int files, int blocks) {
        for (int f = 0; f < files; f++) {
            std::string text = "stringtable English\nstring k, v\n";
            for (int b = 0; b < blocks; b++) {
                // The file and block numbers make each key unique, and only these version lines
                // are counted. The section and field that follow add text to read without adding
                // to the expected number of entries.
                text += "version \"B" + std::to_string(f) + " " + std::to_string(b) + "\"\n";
                text += "section s, str.k\nentryfield_text x\n  max_len 3\n";
                headers++;
            }
            dir.Write(("big" + std::to_string(f) + ".dsc").c_str(), text);
        }
    }
};

struct CountingReader {
    int seen = 0;
    DscIndexEntry* result = nullptr;
    HANDLE done = nullptr;
    // Returning 0 rejects the entry and lets the search go on, so the callback visits the whole
    // index and DscIndexFind ends with NULL.
    static int Count(const DscIndexEntry*, void* user) {
        ((CountingReader*)user)->seen++;
        return 0;
    }
    static void Run(void* user) {
        // The reader belongs to the caller and must outlive the thread. Its counter needs no lock,
        // because each thread has its own reader and the test looks at it after the thread has
        // ended.
        CountingReader* r = (CountingReader*)user;
        r->result = DscIndexFind(Count, r);
    }
};

} // namespace

TEST(DscIndexThread, ReadersWaitingAtTheEndSeeEveryEntry) {
    BigFolder big(40, 300);
    DscTestUseFolder(big.dir.path, false);
    CountingReader a, b;
    HANDLE ta = xUtilStartThread(CountingReader::Run, &a);
    HANDLE tb = xUtilStartThread(CountingReader::Run, &b);
    ASSERT_TRUE(ta && tb);
    // Both waits must succeed before the counters are read. The limit of a minute turns a reader
    // that hangs at the end of the index into a failed check.
    EXPECT_EQ(1, xUtilWaitEvent(ta, 60000));
    EXPECT_EQ(1, xUtilWaitEvent(tb, 60000));
    xUtilCloseHandle(ta);
    xUtilCloseHandle(tb);
    // 40 files with 300 blocks make 12000 entries, and each reader has to see the full number:
    // fewer would mean that it took the end reached so far for the final one.
    EXPECT_EQ(big.headers, a.seen);
    EXPECT_EQ(big.headers, b.seen);
    EXPECT_EQ(nullptr, a.result);

    // A file added after the index was built is found only after a restart.
    big.dir.Write("late.dsc", "version \"LATE 1\"\n");
    EXPECT_EQ(nullptr, DscFindHeader("LATE 1", NULL, DSC_HEADER_VERSION, 0));
    DscTestUseFolder(big.dir.path);
    EXPECT_NE(nullptr, DscFindHeader("LATE 1", NULL, DSC_HEADER_VERSION, 0));
    DscTestUseFolder("index");
}

TEST(DscIndexThread, ExitWhileIndexingStopsTheThread) {
    BigFolder big(40, 300);
    {
        // The block limits the capture to the stopped run, so messages of the complete index built
        // afterwards do not mix in.
        CapturedMessages messages;
        DscTestUseFolder(big.dir.path, false);
        DscIndexStart();
        DWORD start = xUtilGetTickCount();
        DscIndexExit();
        // Unsigned subtraction gives the right span even if the tick count wraps around to zero in
        // between.
        EXPECT_LT(xUtilGetTickCount() - start, 5000u);
        // regex_match has to cover the whole text, so these two lines must be the only messages.
        // The closing line with the time appears for a stopped run too.
        EXPECT_TRUE(std::regex_match(messages.Text(),
                                     std::regex("building index \\.\\.\\.\\.\n"
                                                "index finished, time: [0-9]+ milliseconds\n")))
            << messages.Text();
    }
    // The next operation starts a complete index again.
    CountingReader r;
    DscTestUseFolder(big.dir.path);
    DscIndexFind(CountingReader::Count, &r);
    // The full count shows that nothing of the interrupted index is taken for a finished one.
    EXPECT_EQ(big.headers, r.seen);
    DscTestUseFolder("index");
}
