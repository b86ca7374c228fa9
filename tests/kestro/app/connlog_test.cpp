// The connection log and the value texts: durations in words, the file name preview, lines
// that go by the device's log keys into their files, and patterns that would leave the folder.
#include "apptest.h"

#include <fstream>
#include <sstream>

// Smaller units are cut off, not rounded: 90061 is one day, one hour, one minute and one second,
// and the last two are dropped. The largest value is 49710 days and 23295 seconds, which gives 6
// hours.
TEST(ValueTexts, DurationNamesTheTwoLargestUnits) {
    MonInstance = GetModuleHandleA(NULL);
    struct {
        uint32_t seconds;
        const char* text;
    } cases[] = {
        {0, "0 seconds"},
        {1, "One second"},
        {61, "One minute and one second"},
        {125, "2 minutes and 5 seconds"},
        {3600, "One hour and 0 minutes"},
        {7260, "2 hours and one minute"},
        {90061, "One day and one hour"},
        {172800, "2 days and 0 hours"},
        {4294967295u, "49710 days and 6 hours"},
    };
    for (const auto& c : cases) {
        char text[128];
        ASSERT_EQ(1, FormatDuration(c.seconds, text));
        EXPECT_STREQ(c.text, text) << c.seconds;
    }
    char text[256] = "x";
    // Time 0 means no time: the "x" put there before must give way to an empty text.
    FormatDateTime1900(0, text);
    EXPECT_STREQ("", text);
    // 2208988800 is the number of seconds from 1900 to 1970.
    FormatDateTime1900(2208988800u + 86400, text); // 2 January 1970, no time-zone shift
    EXPECT_NE(std::string::npos, std::string(text).find("1970")) << text;
}

static time_t LocalTime(int year, int month, int day) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // Noon keeps the date clear of clock changes around midnight, and -1 below lets mktime find
    // out whether daylight saving applies.
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return mktime(&t);
}

// Kind 1 steps by day and kind 0 by month, here across a leap day, a month's end and a year's end.
// Kind 2 has no next period and leaves the caller's text alone.
TEST(ValueTexts, PreviewNamesThisAndTheNextPeriod) {
    struct {
        int kind;
        time_t at;
        const char* text;
    } cases[] = {
        {1, LocalTime(2024, 2, 28), "1.2.3.4-2024-02-28.Log, 1.2.3.4-2024-02-29.Log ..."},
        {1, LocalTime(2023, 2, 28), "1.2.3.4-2023-02-28.Log, 1.2.3.4-2023-03-01.Log ..."},
        {1, LocalTime(2024, 12, 31), "1.2.3.4-2024-12-31.Log, 1.2.3.4-2025-01-01.Log ..."},
        {0, LocalTime(2024, 12, 31), "1.2.3.4-2024-12.Log, 1.2.3.4-2025-01.Log ..."},
        {2, LocalTime(2024, 1, 1), "unchanged"},
    };
    for (const auto& c : cases) {
        char text[128] = "unchanged";
        FormatLogFilePreviewAt(text, sizeof text, c.kind, "1.2.3.4", c.at);
        EXPECT_STREQ(c.text, text);
    }
    // Twelve bytes can't hold even the first name, so the text has to be cut and still end inside
    // the buffer.
    char small[12] = "";
    FormatLogFilePreviewAt(small, sizeof small, 0, "1.2.3.4", LocalTime(2024, 5, 1));
    EXPECT_LT(strlen(small), sizeof small);
}

// Binary mode keeps the CR LF pairs visible to the checks.
static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ConnectionLog, LinesGoByTheDeviceKeysIntoTheLogFolder) {
    TempDir dir;
    MonInstance = GetModuleHandleA(NULL);
    MonSetFileNames(dir.File("kestro.exe").c_str());
    ASSERT_EQ(1, InitConnectionLog(0));
    char logDir[MAX_PATH];
    GetLogDirectory(logDir);
    EXPECT_EQ(dir.File("Log"), std::string(logDir));
    // The second argument picks the starting mask: 1 gives 7, which covers categories 1, 2 and 4,
    // and 0 gives a mask that logs nothing.
    WriteDeviceLogKeys("10.0.0.1", 1);
    WriteDeviceLogKeys("10.0.0.2", 0);
    EXPECT_EQ("%N-%Y-%m.Log", IniValue(MonIniFile, "Logging", "10.0.0.1_Filename"));
    EXPECT_EQ("7", IniValue(MonIniFile, "Logging", "10.0.0.1_LogMask"));
    EXPECT_EQ("0", IniValue(MonIniFile, "Logging", "10.0.0.2_LogMask"));
    WritePrivateProfileStringA("Logging", "10.0.0.2_LogMask", "2", MonIniFile);
    // Profile keys ignore case, so FileName here and Filename elsewhere name the same key.
    WritePrivateProfileStringA("Logging", "10.0.0.2_FileName", "%N.Log", MonIniFile);
    WritePrivateProfileStringA("Logging", "10.0.0.3_LogMask", "1", MonIniFile);
    WritePrivateProfileStringA("Logging", "10.0.0.3_Filename", "..\\..\\%N.Log", MonIniFile);
    WritePrivateProfileStringA("Logging", "10.0.0.4_LogMask", "1", MonIniFile);
    WritePrivateProfileStringA("Logging", "10.0.0.4_Filename", "C:%N.Log", MonIniFile);

    // Mask 2 and category 1 share no bit, so the line is refused.
    EXPECT_EQ(0, WriteConnectionLog("10.0.0.2", 1, "category 1 is not logged"));
    // Two devices in turn: each line lands in its device's file.
    EXPECT_EQ(1, WriteConnectionLog("10.0.0.1", 1, "up"));
    // CR and LF each become a blank, so a text from a device can't begin a log line of its own.
    EXPECT_EQ(1, WriteConnectionLog("10.0.0.2", 2, "port\r\n[forged] line"));
    EXPECT_EQ(1, WriteConnectionLog("10.0.0.1", 4, "down"));
    EXPECT_EQ(0, WriteConnectionLog("10.0.0.3", 1, "outside the folder"));
    EXPECT_EQ(0, WriteConnectionLog("10.0.0.4", 1, "another drive"));
    EXPECT_EQ(0, WriteConnectionLog("10.0.0.9", 7, "no keys"));
    // Closed before the files are read back below.
    CloseConnectionLog();

    char monthly[64];
    time_t now = time(NULL);
    // Spells out the default pattern %N-%Y-%m.Log for the first device: its address, then the
    // current year and month.
    strftime(monthly, sizeof monthly, "10.0.0.1-%Y-%m.Log", localtime(&now));
    std::string first = ReadFile(dir.File("Log\\") + monthly);
    EXPECT_NE(std::string::npos, first.find("] up\r\n")) << first;
    EXPECT_NE(std::string::npos, first.find("] down\r\n")) << first;
    EXPECT_EQ('[', first[0]);
    std::string second = ReadFile(dir.File("Log\\10.0.0.2.Log"));
    EXPECT_NE(std::string::npos, second.find("] port  [forged] line\r\n")) << second;
    // One line end in all: the refused category 1 left nothing, and the text with the line break
    // stayed on one line.
    EXPECT_EQ(1, std::count(second.begin(), second.end(), '\n'));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir.File("10.0.0.3.Log").c_str()));

    DeleteDeviceLogKeys("10.0.0.1");
    // "\x01" is what IniValue gives for a missing key.
    EXPECT_EQ("\x01", IniValue(MonIniFile, "Logging", "10.0.0.1_LogMask"));
}

// Starting the log turns the single set of keys into one set per device. LogRouter=1 becomes mask
// 1, and calls.log becomes "%N-calls.log", which gives each device a file of its own.
TEST(ConnectionLog, OldCommonKeysBecomeKeysOfEveryListedDevice) {
    TempDir dir;
    MonSetFileNames(dir.File("kestro.exe").c_str());
    WriteText(MonIniFile, "[Logging]\r\nLogRouter=1\r\nFileName=calls.log\r\n");
    // The two lines differ in what follows the address, and both devices must still be found.
    WriteText(MonListFile, "T;10.0.0.1; ;0;Q\nT;10.0.0.2;x\n");
    ASSERT_EQ(1, InitConnectionLog(0));
    EXPECT_EQ("%N-calls.log", IniValue(MonIniFile, "Logging", "10.0.0.1_Filename"));
    EXPECT_EQ("1", IniValue(MonIniFile, "Logging", "10.0.0.2_LogMask"));
    // The common keys have to be gone afterwards, so that the next start finds nothing left to
    // convert.
    EXPECT_EQ("\x01", IniValue(MonIniFile, "Logging", "FileName"));
    EXPECT_EQ("\x01", IniValue(MonIniFile, "Logging", "LogRouter"));
}
