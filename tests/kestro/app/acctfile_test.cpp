// Accounting rows: the size texts, the shown user, accounting files written and read back,
// damaged lines skipped, and the column order of the view's sort.
#include "apptest.h"

#include <vector>

// Each pair of cases sits on both sides of a unit change: 1048575 stays in KB, while 1048576
// becomes 1024 MB. The quotient is rounded, not cut: 1073741823 / 1024 is just under 1048576 and
// 4294967295 / 1048576 just under 4096, and both expect the upper number.
TEST(Accounting, SizeTextsUseTheLocaleGroupingAndTheNextUnit) {
    MonInstance = GetModuleHandleA(NULL);
    struct {
        uint32_t kilobytes;
        const char* unit;
        const char* digits;
    } cases[] = {
        {0, "KB", "0"},
        {1048575, "KB", "1048575"},
        {1048576, "MB", "1024"},
        {1073741823, "MB", "1048576"},
        {1073741824, "GB", "1024"},
        {4294967295u, "GB", "4096"},
    };
    for (const auto& c : cases) {
        char grouped[64], expected[80], text[80];
        GetNumberFormatA(LOCALE_USER_DEFAULT, 0, c.digits, NULL, grouped, sizeof grouped);
        // The point stays as the separator if the locale query fails.
        char decimal[8] = ".";
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal);
        // With a NULL format the locale also sets the number of decimals, so "1024" may come back
        // as "1,024.00". Cutting at the decimal separator leaves just the grouped whole number.
        char* cut = strstr(grouped, decimal);
        if (cut) *cut = 0;
        snprintf(expected, sizeof expected, "%s %s", grouped, c.unit);
        AcctFormatKBytes(c.kilobytes, text, sizeof text);
        EXPECT_STREQ(expected, text) << c.kilobytes;
    }
}

TEST(Accounting, ShownUserDropsTheLanPrefixOrTakesTheStation) {
    AcctRecord r = {"00A057000001", "LANUSER-pc12"};
    EXPECT_STREQ("pc12", AcctShownUser(&r));
    // An empty user makes the station the shown text, so a row is not left without a name.
    r.user[0] = 0;
    EXPECT_STREQ("00A057000001", AcctShownUser(&r));
}

TEST(Accounting, FilesKeepTheirRowsAndDamagedLinesAreSkipped) {
    MonInstance = GetModuleHandleA(NULL);
    TempDir dir;
    // The rows hold the largest 32-bit count and empty texts in different columns, so a signed
    // conversion or a dropped empty field would show after reading back.
    std::vector<AcctRecord> rows = {
        {"00A057000001", "LANUSER-pc12", "", 1, 4294967295u, 2, 3, 4},
        {"000000000002", "", "HQ", 7, 10, 20, 30, 40},
    };
    std::string path = dir.File("a.acc");
    ASSERT_EQ(1, AcctWriteFile(path.c_str(), rows));
    std::vector<AcctRecord> back;
    ASSERT_EQ(1, AcctReadFile(path.c_str(), &back));
    ASSERT_EQ(2u, back.size());
    EXPECT_STREQ("", back[0].remote);
    EXPECT_EQ(4294967295u, back[0].received);
    EXPECT_STREQ("HQ", back[1].remote);
    EXPECT_EQ(40u, back[1].connections);

    std::string other = dir.File("b.acc");
    // The header carries a version of its own and still passes. The first and last rows alone
    // survive, so the long line has to be skipped as a whole for the one behind it to be read.
    WriteText(other, "KestroAccountingFile;9.99.9999\r\n"
                     "s;u;r;1;2;3;4;5\r\n"
                     "s;u;r;1;2x;3;4;5\n"          // not a number
                     "s;u;r;1;-2;3;4;5\n"          // negative
                     "s;u;r;1;99999999999;3;4;5\n" // beyond 32 bits
                     "s;u;r;1;2;3;4\n"             // seven fields
                     "s;u;r;" +
                         std::string(2000, 'x') +
                         ";2;3;4;5\n"
                         "0x10;;;0x7;0x10;010;0;1\n");
    back.clear();
    ASSERT_EQ(1, AcctReadFile(other.c_str(), &back));
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(2u, back[0].received);
    EXPECT_EQ(7, back[1].type);
    // Numbers take C prefixes: 0x10 reads as 16, and 010 is octal and reads as 8.
    EXPECT_EQ(16u, back[1].received);
    EXPECT_EQ(8u, back[1].transmitted);
    // The row itself is valid, so it is the first line that makes both calls refuse the file.
    WriteText(other, "OtherFile;1.00.0000\n" + AcctFormatLine(&rows[0]));
    EXPECT_EQ(0, AcctIsAccountingFile(other.c_str()));
    EXPECT_EQ(0, AcctReadFile(other.c_str(), &back));
}

TEST(Accounting, RowsFromTheDeviceReadBackFromTheirFile) {
    MonInstance = GetModuleHandleA(NULL);
    TempDir dir;
    // Texts with the file's separators, and a type beyond the signed range.
    std::vector<AcctRecord> rows = {
        {"00A0;57", "LANUSER-a;b", "HQ\r\nX", 1, 1, 2, 3, 4},
        {"000000000002", "u", "r", (int)3000000000u, 10, 20, 30, 40},
    };
    std::string path = dir.File("device.acc");
    ASSERT_EQ(1, AcctWriteFile(path.c_str(), rows));
    std::vector<AcctRecord> back;
    ASSERT_EQ(1, AcctReadFile(path.c_str(), &back));
    ASSERT_EQ(2u, back.size());
    // Separators turn into blanks one for one, which is why CR LF in the remote text leaves two.
    EXPECT_STREQ("00A0 57", back[0].station);
    EXPECT_STREQ("LANUSER-a b", back[0].user);
    EXPECT_STREQ("HQ  X", back[0].remote);
    EXPECT_EQ(4u, back[0].connections);
    // As a signed int the type is -1294967296, and it has to come back with the same bits.
    EXPECT_EQ((int)3000000000u, back[1].type);
    EXPECT_EQ(40u, back[1].connections);
}

TEST(Accounting, SortComparesNumbersUnsignedAndLocalStationsFirst) {
    AcctRecord big = {"00A057000001", "b", "", 1, 0xFFFFFFF0u, 0, 0, 0};
    AcctRecord small = {"000000000002", "LANUSER-zed", "", 2, 5, 0, 0, 0};
    // Column 4 compares the received counts. Read as signed, 0xFFFFFFF0 would be -16 and sort
    // before 5.
    EXPECT_GT(AcctCompare(&big, &small, 4), 0);
    EXPECT_LT(AcctCompare(&small, &big, 4), 0);
    // By name alone "zed" would follow "b", so it is the LANUSER- prefix that decides here.
    EXPECT_LT(AcctCompare(&small, &big, 0), 0) << "a local station comes first";
    AcctRecord prefix = {"00A057000003", "bob", "", 1, 0, 0, 0, 0};
    EXPECT_EQ(0, AcctCompare(&big, &prefix, 0)) << "b begins bob";
    EXPECT_LT(AcctCompare(&big, &small, 2), 0);
}
