// Firmware update description: device patterns, dates, feature words, conditions and the
// dotted version order.
#include "fwtest.h"

namespace {

// Checks how a firmware update is chosen for a device, from single comparisons up to the file on
// disk. Table tests cover device patterns, dates and version order; the fixture tests then write
// an update.ini and firmware files into a temporary folder. There ReadUpdateIni turns sections
// into entries, FindUpdateEntry picks one by pattern, feature word and date, and SelectUpdateFile
// reads the file again by path and section to name the firmware. Pattern lists are strings each
// closed by a NUL, with one more NUL ending the list, and Multi builds that form.
std::string Multi(std::initializer_list<const char*> patterns) {
    std::string out;
    for (const char* p : patterns)
        out.append(p).push_back('\0');
    return out + '\0';
}

DeviceEntry Device(const char* type, const char* hw, const char* version, const char* date,
                   uint32_t flags = 0, uint32_t featureWord = 0) {
    DeviceEntry d = {};
    xUtilCopyText(d.deviceType, sizeof d.deviceType, type);
    xUtilCopyText(d.hwRelease, sizeof d.hwRelease, hw);
    xUtilCopyText(d.firmwareVersion, sizeof d.firmwareVersion, version);
    xUtilCopyText(d.firmwareDate, sizeof d.firmwareDate, date);
    d.flags = flags;
    d.featureWord = featureWord;
    return d;
}

// Without a backslash the whole text is returned, so an empty path stays empty.
std::string Base(const char* path) {
    const char* s = strrchr(path, '\\');
    return s ? s + 1 : path;
}

TEST(DevicePattern, GroupsLiteralsAndLists) {
    // Text outside brackets must match literally; a group takes one of its alternatives, and an
    // empty one is allowed. The longest fitting alternative wins whatever its position: "XY" takes
    // "Y" although the empty choice comes first. For "Box 100x" the group takes "10", and "0x" is
    // left for the literal part.
    struct {
        const char* text;
        // A std::string keeps the embedded NULs and owns them as long as the table lives; a plain
        // pointer to the result of Multi would dangle.
        std::string patterns;
        int expected;
    } cases[] = {
        {"Box 11#B", Multi({"Box [10;11]#[A;B]"}), 1},
        {"Box 10#C", Multi({"Box [10;11]#[A;B]"}), 0},
        {"X", Multi({"X[;Y]"}), 1},
        {"XY", Multi({"X[;Y]"}), 1},
        {"XZ", Multi({"X[;Y]"}), 0},
        {"box 11#B", Multi({"Box [10;11]#[A;B]"}), 0}, // case-sensitive
        {"Box 1", Multi({"Box [1;10]"}), 1},
        {"Box 10", Multi({"Box [1;10]"}), 1}, // the longest alternative wins
        {"Box 10x", Multi({"Box [1;10]x"}), 1},
        // Alternatives are not retried: "10" is taken, then "0x" does not follow.
        {"Box 10x", Multi({"Box [1;10]0x"}), 0},
        {"Box 100x", Multi({"Box [1;10]0x"}), 1},
        {"Box [1", Multi({"Box [1"}), 0},    // a group without "]" fails
        {"Box", Multi({"Box 1", "Box"}), 1}, // any pattern of the list
        {"Box 1", Multi({"Box"}), 0},        // the text must be used up
        {"", Multi({"[;A]"}), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchDevicePattern(c.text, c.patterns.c_str()), c.expected) << c.text;
}

TEST(DevicePattern, DeviceMatchesByTypeAndHardwareOrTypeAlone) {
    std::string box = Multi({"Box [10;11]#[A;B]"});
    // 0 means no match, 2 a match whose file is as new as the device's firmware or newer, 1 a
    // match where the device is newer. The pattern is tried on type and hardware joined by "#",
    // such as "Box 11#B", and on the type alone. Dates come with or without dots and are ordered
    // by year first: 31.12.2002 is older than 01.02.2003, though its text sorts higher.
    struct {
        const char *type, *hw, *deviceDate, *fileDate;
        std::string patterns;
        int expected;
    } cases[] = {
        {"Box 11", "B", "01.02.2003", "01022003", box, 2},
        {"Box 10", "C", "01.02.2003", "01022003", box, 0},
        {"Box 10", "C", "01.02.2003", "01022003", Multi({"Box 10"}), 2}, // type alone
        {"Box 11", "A", "02.02.2003", "01022003", box, 1},               // device newer
        {"Box 11", "A", "01.02.2003", "01.02.2003", box, 2},             // same date
        {"Box 11", "A", "31.12.2002", "01.02.2003", box, 2},
        {"Box 11", "A", "01022004", "01.02.2003", box, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchFirmwareToDevice(c.type, c.deviceDate, c.hw, c.patterns.c_str(), c.fileDate),
                  c.expected)
            << c.type << "#" << c.hw << " " << c.deviceDate;
}

TEST(DottedVersion, ComparesNumberByNumber) {
    // Parts are whole numbers, not decimals, so 3.5 is below 3.42 because 5 is less than 42.
    // Comparison stops where either text runs out or a letter follows, which makes "" and "3.42a"
    // equal to 3.42.
    struct {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"3.42", "3.42.0012", 0}, {"3.5", "3.42", -1}, {"3.50", "3.42", 1}, {"4", "3.99", 1},
        {"", "3.42", 0},          {"3.42", "3.42", 0}, {"10.1", "9.9", 1},  {"3.42a", "3.42", 0},
    };
    for (const auto& c : cases) {
        int r = CompareDottedNumbers(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    // The result is the difference of the first unequal numbers, here 50 - 42; callers may rely on
    // its sign.
    EXPECT_EQ(CompareDottedNumbers("3.50", "3.42"), 8);
}

class UpdateIniTest : public ::testing::Test {
  protected:
    FwFolder dir;
    // Zeroed because the test of SelectUpdateFile never fills it, yet TearDown frees it all the
    // same.
    UpdateIni ini = {};
    void TearDown() override { FreeUpdateIni(&ini); }
    // The name is fixed, so a second call in one test replaces the first file.
    std::string Ini(const std::string& text) {
        dir.Write("update.ini", text);
        return dir.Path("update.ini");
    }
};

TEST_F(UpdateIniTest, ReadsEntriesWithHeaderDatesVersionOverrideAndFeatures) {
    // The firmware file must exist before the description is read, since version and date come
    // from its header. The ", 3.50" after the file name does not change the version, but a
    // "Version" line does.
    dir.Write("main.qvx", QvxBytes('F', "3.60", "15032004"));
    std::string path = Ini("[Box [10;11]]\r\nQvxFile = main.qvx   , 3.50\r\n"
                           "[Other]\r\nQvxFile=main.qvx\r\nVersion=  4.01 , 02.03.2005 \r\n"
                           "Feature=0x10,0x10\r\n"
                           "[Octal]\r\nFeature=010,8\r\n"
                           "[Bare]\r\n");
    ASSERT_EQ(ReadUpdateIni(path.c_str(), &ini), 4);
    EXPECT_STREQ(ini.path, path.c_str());
    struct {
        const char *pattern, *version, *date;
        uint32_t mask, value;
    } expected[] = {
        {"Box [10;11]", "3.60", "15.03.2004", 0, 0},
        {"Other", "4.01", "02.03.2005", 0x10, 0x10},
        {"Octal", "", "", 8, 8},
        {"Bare", "", "", 0, 0},
    };
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(ini.entries[i].pattern, expected[i].pattern);
        EXPECT_STREQ(ini.entries[i].version, expected[i].version) << i;
        EXPECT_STREQ(ini.entries[i].date, expected[i].date) << i;
        EXPECT_EQ(ini.entries[i].featureMask, expected[i].mask) << i;
        EXPECT_EQ(ini.entries[i].featureValue, expected[i].value) << i;
    }
}

TEST_F(UpdateIniTest, ManySectionsGrowTheNameBuffer) {
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "[Device type number " + std::to_string(i) + "]\r\nVersion=1.0,01.01.2000\r\n";
    // The 300 names take 6790 bytes with their NULs. The check of the last entry would show a list
    // cut short by a buffer that did not grow.
    ASSERT_EQ(ReadUpdateIni(Ini(text).c_str(), &ini), 300);
    EXPECT_STREQ(ini.entries[299].pattern, "Device type number 299");
}

TEST_F(UpdateIniTest, FeatureWordAndDateChooseTheEntry) {
    std::string path = Ini("[Box]\r\nVersion=3.60,01.01.2004\r\nFeature=0x10,0x10\r\n"
                           "[Box#[A;B]]\r\nVersion=3.55,01.06.2004\r\n"
                           "[Box 2]\r\nVersion=3.70,01.01.2005\r\n");
    ASSERT_EQ(ReadUpdateIni(path.c_str(), &ini), 3);
    // An entry fits if the feature word, masked, equals its value: 0x30 & 0x10 is 0x10 and fits,
    // 0x20 & 0x10 is 0 and does not. Of the fitting entries, the first in file order that is not
    // older than the device wins, so an equal date still counts. "[Box 2]" never fits the type
    // "Box".
    struct {
        uint32_t featureWord;
        const char *hw, *date, *expected;
    } cases[] = {
        {0x10, "A", "01.02.2003", "Box"},
        {0x30, "A", "01.02.2003", "Box"},
        {0x20, "A", "01.02.2003", "Box#[A;B]"}, // lacks bit 0x10
        {0x20, "C", "01.02.2003", NULL},
        {0x10, "A", "02.01.2004", "Box#[A;B]"}, // newer than the first entry's file
        {0x10, "A", "01.06.2004", "Box#[A;B]"},
        {0x10, "A", "02.06.2004", NULL}, // newer than both
    };
    for (const auto& c : cases) {
        DeviceEntry d = Device("Box", c.hw, "3.42", c.date, 0, c.featureWord);
        const UpdateIniEntry* e = FindUpdateEntry(&ini, &d);
        // Strings are compared by content here; two char pointers would be compared by address.
        // "(none)" stands for NULL.
        std::string got = e ? e->pattern : "(none)";
        EXPECT_EQ(got, c.expected ? c.expected : "(none)")
            << c.featureWord << " " << c.hw << " " << c.date;
    }
}

TEST_F(UpdateIniTest, ConditionsChooseTheIntermediateFile) {
    std::string path = Ini("[Box]\r\nQvxFile=main.qvx  ,3.50, ATN\r\nQvx.3.50=step.qvx\r\n"
                           "Qvx.ATN=sym.qvx , stn\r\nQvx.STN=single.qvx\r\n"
                           "[Loop]\r\nQvxFile=a.qvx,ATN\r\nQvx.ATN=b.qvx,ATN\r\n"
                           "[Unsafe]\r\nQvxFile=main.qvx,ATN,STN,9.0\r\nQvx.ATN=..\\up.qvx\r\n"
                           "Qvx.STN=sub/x.qvx\r\nQvx.9.0=C:x.qvx\r\n"
                           "[Escape]\r\nQvxFile=..\r\n"
                           "[Missing]\r\nQvxFile=main.qvx,ATN\r\n");
    // Each condition that holds leads to the file under "Qvx." plus its name, whose own conditions
    // are then tested. A version holds while the device's is lower, ATN while flag 0x20 is clear,
    // STN while 0x10 is clear. With 3.60 and flags 0, ATN leads to sym.qvx and "stn" on to
    // single.qvx, so case does not matter. Names with a folder or drive are refused, and the last
    // file accepted stays.
    struct {
        const char* section;
        const char* version;
        uint32_t flags;
        const char* file;
        int chained;
    } cases[] = {
        {"Box", "3.42", 0x20, "step.qvx", 1},
        {"Box", "3.60", 0x20, "main.qvx", 0},
        {"Box", "3.60", 0x10, "sym.qvx", 1}, // ATN, then "stn" does not hold
        {"Box", "3.60", 0x00, "single.qvx", 1},
        {"Loop", "1.0", 0, "b.qvx", 1}, // a circle of keys ends
        {"Unsafe", "1.0", 0, "main.qvx", 0},
        {"Escape", "1.0", 0, "", 0},
        {"Missing", "1.0", 0, "main.qvx", 0}, // "Qvx.ATN" absent
        {"Nothing", "1.0", 0, "", 0},
    };
    for (const auto& c : cases) {
        DeviceEntry d = Device("Box", "A", c.version, "01.01.2003", c.flags);
        // The junk shows that the buffer is emptied when no file is found.
        char file[MAX_PATH] = "junk";
        EXPECT_EQ(SelectUpdateFile(path.c_str(), c.section, &d, file, sizeof file), c.chained)
            << c.section << " " << c.version;
        EXPECT_EQ(Base(file), c.file) << c.section << " " << c.version;
        if (*c.file) {
            EXPECT_EQ(std::string(file), dir.Path(c.file));
        }
    }
    DeviceEntry d = Device("Box", "A", "3.42", "01.01.2003");
    char small[8] = "junk";
    // Eight bytes cannot hold the full path, so the result is 0 although step.qvx would otherwise
    // have been chosen with 1.
    EXPECT_EQ(SelectUpdateFile(path.c_str(), "Box", &d, small, sizeof small), 0);
    EXPECT_STREQ(small, ""); // never a cut path
}

} // namespace
