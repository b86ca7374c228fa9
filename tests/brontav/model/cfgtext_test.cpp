// Configuration text: reading a device's text into the tree, writing it back with the lines
// the tree does not know, hidden values, auto index, file headers, saved and default files.
#include "dsctest.h"
#include "itemtest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts the text into a temporary stream and rewinds it, so that the next reader starts at the
// first line. Returns NULL if no stream could be made.
FILE* StreamOf(const std::string& text) {
    FILE* f = xUtilCreateTempStream("TST", 1);
    if (!f) return NULL;
    fwrite(text.data(), 1, text.size(), f);
    rewind(f);
    return f;
}

// Reads from the current position to the end, not from the start, then rewinds so that the stream
// can be handed on or read again.
std::string ReadAll(FILE* f) {
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    rewind(f);
    return text;
}

// Binary mode keeps CR LF visible to the comparisons. A file that cannot be opened gives
// "(missing)", which then shows up in the failed comparison.
std::string ReadFile(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "(missing)";
    std::string text = ReadAll(f);
    fclose(f);
    return text;
}

// Lines joined with CR LF, each ended by one.
std::string Crlf(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* l : lines)
        text += std::string(l) + "\r\n";
    return text;
}

// An unknown key and an item without a value both give "(none)", so a test that expects "(none)"
// does not tell the two apart.
const char* Value(CfgDescription* tree, const char* key) {
    CfgItem* item = CfgFindItem(tree->firstSection, key);
    return item && item->value ? item->value : "(none)";
}

// Each test gets a freshly read tree, because reading a text changes the values and rows in it.
// The description folder is set once for the whole suite.
struct ConfigText : ::testing::Test {
    CfgDescription* tree = NULL;
    static void SetUpTestSuite() { DscTestUseFolder("cfgtext"); }
    void SetUp() override {
        tree = CfgReadDescription("R-200", "3.42.0010", NULL, 0, 0, 0);
        ASSERT_TRUE(tree != NULL);
    }
    void TearDown() override {
        CfgFreeDescription(tree);
        // The stream function and the no-crypt switch are not part of the tree and would outlast
        // the test. Resetting them here also covers a test that stops at a failed ASSERT.
        CfgSetTempStreamFn(NULL);
        CfgSetNoCrypt(0);
    }
    CfgItem* Item(const char* key) { return CfgFindItem(tree->firstSection, key); }
    // The device's text (data/cfgtext/device.txt) read into the tree; returns its stream.
    FILE* ReadDeviceText(std::string* messages = NULL) {
        FILE* f = fopen(DscTestData("cfgtext/device.txt").c_str(), "rb");
        // A missing data file gives an empty stream, so the tests fail at their comparisons
        // instead of crashing on a null FILE.
        FILE* stream = StreamOf(f ? ReadAll(f) : "");
        if (f) fclose(f);
        CapturedMessages captured;
        CfgReadConfigFile(stream, tree);
        if (messages) *messages = captured.Text();
        return stream;
    }
    // After a successful write no test reads or closes the old stream again; treat it as handed
    // over. After a failed write it still belongs to the caller. The messages are stored before
    // the result is checked, so they are there for a failed write too.
    std::string Write(FILE* old, int acceptsHidden, std::string* messages = NULL) {
        CapturedMessages captured;
        FILE* out = CfgWriteConfigFile(old, tree, acceptsHidden);
        if (messages) *messages = captured.Text();
        if (!out) return "(no stream)";
        std::string text = ReadAll(out);
        fclose(out);
        return text;
    }
};

// The text the device gets back, before its item part: the lines that the tree does not know.
const char* const kKeptAccepting[] = {
    "[R-200]",
    "VPN = 1",
    "{Info} kept",
    "    Ghost == 360e08",
    "      Nothing-01 = x",
    "      Nothing-02 == 360e08",
    "      (nofilter.1.1) = x",
    "Blob = YWJj==", // plain, though its value holds "=="
};

} // namespace

TEST_F(ConfigText, ReadsItemsTablesAndReportsBadLines) {
    std::string messages;
    FILE* stream = ReadDeviceText(&messages);
    // Line numbers count from the type line as 1. Values from lines with "==" appear as "*" in the
    // messages, so a secret does not reach the log; Blob is a plain value and is shown in full.
    EXPECT_EQ("reading config, line 3 - item not found: VPN = 1\n"
              "reading config, line 11 - format error\n"
              "reading config, line 12 - item not found: Ghost = *\n"
              "reading config, line 13 - table entry invalid\n"
              "reading config, line 20 - table entry invalid\n"
              "reading config, line 21 - table not found: Nothing-01 = x\n"
              "reading config, line 22 - table not found: Nothing-02 = *\n"
              "reading config, line 26 - table entry invalid\n"
              "reading config, line 27 - table not found: nofilter\n"
              "reading config, line 29 - item not found: Blob = YWJj==\n",
              messages);
    EXPECT_EQ(0, ftell(stream)); // rewound
    fclose(stream);
    EXPECT_STREQ("Lab", Value(tree, "Name"));
    EXPECT_STREQ("pw", Value(tree, "Password")); // decoded
    // Reading does not fill in defaults: Secret stays without a value here, and the writer puts in
    // "factory" later.
    EXPECT_STREQ("(none)", Value(tree, "Secret"));
    EXPECT_STREQ("1", Value(tree, "Options"));
    EXPECT_STREQ("2", Value(tree, "Options#2")); // 5 gave it 4; "Options#2 = 2" then 2
    // A plain value ending in "==" (base64 padding) is a plain value.
    EXPECT_STREQ("abc==", Value(tree, "Token"));
    EXPECT_STREQ("10.1.1.1", Value(tree, "Gateway")); // set through its alias
    // TestRows joins cells with "=", ends a row with ";" and prints an empty cell as "-". The
    // second route has no netmask, which the writer later replaces with 0.0.0.0.
    EXPECT_EQ("10.0.0.0=255.0.0.0=-;172.16.0.0=-=1.2.3.4;", TestRows(Item("Routes"), 3));
    // The row-and-column form finds the column by its number: "2" is the third column.
    EXPECT_EQ("permit=-=s3;", TestRows(Item("ip.filter"), 3));
    EXPECT_EQ("", TestRows(Item("Users"), 2));
}

TEST_F(ConfigText, WritesKeptLinesItemsAndTables) {
    FILE* old = ReadDeviceText();
    std::string messages;
    std::string text = Write(old, 1, &messages);
    // The kept lines come first, in their old order, and the tree's items follow after
    // "{Changed}". Old lines for items the tree knows are not repeated.
    std::string expected;
    for (const char* l : kKeptAccepting)
        expected += std::string(l) + "\r\n";
    // Options and Options#2 hold 1 and 2 and are written as one line with 3. Password is encoded,
    // but the default of Secret is written plain even for a device that accepts encoded values;
    // saving to a file encodes it, as the round trip test shows.
    expected += Crlf({
        "  {Changed}",
        "    Name = Lab",
        "    Password == 2416",
        "    Secret = factory",
        "    Options = 3",
        "    Token = abc==",
        "    Status = ",
        "    Gateway = 10.1.1.1",
        "    <Routes>",
        "      Routes-01 = 10.0.0.0",
        "      Routes-02 = 255.0.0.0",
        "    <Routes>",
        "      Routes-01 = 172.16.0.0",
        "      Routes-02 = 0.0.0.0",
        "    <ip.filter>",
        "      (ip.filter.1.1) = permit",
        "      (ip.filter.1.2) == 2752",
    });
    EXPECT_EQ(expected, text);
    // The pass over the old text reports first, with its line numbers; the items follow in tree
    // order. A table cell is named by table, row and column, so Routes.2.2 is the netmask of the
    // second route. The default of a hidden item is shown as "*".
    EXPECT_EQ("writing config, line 11 - format error\n"
              "writing config, Password (Password) - encrypting value\n"
              "writing config, Secret (Secret) - item has no value, using default: *\n"
              "writing config, Status (Status) - item has no value, using default: \n"
              "writing config, Routes.2.2 (Netmask) - table cell has no value, using default: "
              "0.0.0.0\n"
              "writing config, ip.filter.1.Key (Key column) - dummy item, ignoring\n"
              "writing config, ip.filter.1.2 (Secret cell) - encrypting table cell value\n",
              messages);
}

TEST_F(ConfigText, DecodesForDevicesWithoutEncodedValues) {
    FILE* old = ReadDeviceText();
    std::string messages;
    std::string text = Write(old, 0, &messages);
    // Ghost and Nothing-02 are unknown to the tree, yet their values are decoded too: 360e08
    // becomes "boo". The kept lines therefore need decoding apart from the items.
    EXPECT_EQ(0u, text.find(Crlf({"[R-200]", "VPN = 1", "{Info} kept", "    Ghost = boo",
                                  "      Nothing-01 = x", "      Nothing-02 = boo",
                                  "      (nofilter.1.1) = x", "Blob = YWJj==", "  {Changed}",
                                  "    Name = Lab", "    Password = pw"})));
    EXPECT_NE(std::string::npos, text.find("      (ip.filter.1.2) = s3\r\n"));
    // The spaces on both sides matter: "Token = abc==" and "Blob = YWJj==" hold "==" as part of a
    // plain value and must not match.
    EXPECT_EQ(std::string::npos, text.find(" == "));
    EXPECT_EQ(0u, messages.find("writing config, line 7 - decrypting value\n"
                                "writing config, line 11 - format error\n"
                                "writing config, line 12 - decrypting value\n"
                                "writing config, line 22 - decrypting value\n"
                                "writing config, line 25 - decrypting value\n"
                                "writing config, Secret (Secret) - item has no value"));
    EXPECT_EQ(std::string::npos, messages.find("encrypting"));
}

// An encoded value that decodes to a line break would, written plain, end its line and
// start another: a forged file could set any item that way. The value ends at the break.
TEST_F(ConfigText, DecodedValuesEndAtALineBreak) {
    // One value breaks with CR LF and the other with a bare LF, since either one ends a line for a
    // reader.
    std::string injected = std::string("pw\r\n    Name = Forged");
    std::string encoded = xUtilEncodePassword(injected.c_str());
    std::string lf = xUtilEncodePassword("lf\nName = Forged");
    FILE* old = StreamOf(Crlf({"[R-200]", ("    Password == " + encoded).c_str(),
                               ("    Ghost == " + lf).c_str(), "    Name = Lab"}));
    {
        CapturedMessages captured;
        CfgReadConfigFile(old, tree);
    }
    // Password is cut while it is read into the tree. Ghost never gets into the tree, so its value
    // is cut by the writer; the two values cover both paths.
    EXPECT_STREQ("pw", Value(tree, "Password"));
    std::string text = Write(old, 0);
    EXPECT_NE(std::string::npos, text.find("\r\n    Ghost = lf\r\n"));
    EXPECT_NE(std::string::npos, text.find("\r\n    Password = pw\r\n"));
    EXPECT_EQ(std::string::npos, text.find("Forged"));
}

// An item named "Routes-01" was written as "Routes-01 = ...", which reads as a cell of table
// Routes: every save of the text added a row to that table.
TEST(ConfigTextNames, ItemsAndTablesNoLineCanSetAreNotWritten) {
    DscTestUseFolder("cfgtext");
    CfgDescription* tree = CfgReadDescription("NAMES", "1.0", NULL, 0, 0, 0);
    ASSERT_TRUE(tree != NULL);
    // Every item gets a value and every table a row, so whatever is absent from the output was
    // left out because of its name and not because it was empty.
    for (CfgItem* item = tree->firstSection->firstItem; item; item = item->next) {
        if (item->kind == ITEM_TABLE) {
            CfgTableRow* row = CfgAppendRow(&item->attr[CFG_TABLE_ROWS].rows);
            ASSERT_TRUE(row != NULL);
            row->cells[0] = _strdup("c");
        } else {
            free(item->value);
            item->value = _strdup("v");
        }
    }
    CapturedMessages captured;
    // Without an old text there are no kept lines, and the output starts with "{Changed}".
    FILE* out = CfgWriteConfigFile(NULL, tree, 0);
    ASSERT_TRUE(out != NULL);
    std::string text = ReadAll(out);
    fclose(out);
    EXPECT_EQ(Crlf({"  {Changed}", "    Plain = v", "    Two words = v", "    <Routes>",
                    "      Routes-01 = c"}),
              text);
    CfgFreeDescription(tree);
}

TEST_F(ConfigText, NoTemporaryStreamIsAFailureAndKeepsTheOldText) {
    FILE* old = StreamOf(Crlf({"[R-200]", "Name = Old"}));
    // The lambda captures nothing, so it converts to the plain function pointer that is expected
    // here. The old stream is made first, while temporary streams still work.
    CfgSetTempStreamFn([](const char*, int) -> FILE* { return NULL; });
    EXPECT_TRUE(CfgWriteConfigFile(old, tree, 1) == NULL);
    // The old stream is still open and unread: the caller may keep or send nothing.
    EXPECT_EQ(Crlf({"[R-200]", "Name = Old"}), ReadAll(old));
    fclose(old);
    ScratchFolder folder;
    // The file is well formed, so the NULL below comes from the missing stream and not from its
    // content.
    folder.Write("a.qvf", Crlf({"()", "(1) (0x0;0x0)", "[R-200]"}));
    EXPECT_TRUE(CfgReadConfigPlain((folder.path + "\\a.qvf").c_str(), 1) == NULL);
}

TEST_F(ConfigText, SharedBitMasksMergeIntoOneNumber) {
    FILE* in = StreamOf(Crlf({"[R-200]", "Options = 7"}));
    CfgReadConfigFile(in, tree);
    fclose(in);
    // 7 is split by the masks of the two items: 1 goes to Options and 6 to Options#2. Each item
    // holds only its own bits, and the writer joins them with OR again: 1 and 4 give 5.
    EXPECT_STREQ("1", Value(tree, "Options"));
    EXPECT_STREQ("6", Value(tree, "Options#2"));
    free(Item("Options#2")->value);
    Item("Options#2")->value = _strdup("4");
    EXPECT_NE(std::string::npos, Write(NULL, 1).find("\r\n    Options = 5\r\n"));
    // A masked item without a value adds its default's bits (Option B defaults to 2).
    free(Item("Options#2")->value);
    Item("Options#2")->value = NULL;
    EXPECT_NE(std::string::npos, Write(NULL, 1).find("\r\n    Options = 3\r\n"));
}

TEST_F(ConfigText, TextWithoutTypeLineFillsNothing) {
    FILE* in = StreamOf(Crlf({"Name = X", "Routes-01 = 1.2.3.4"}));
    CapturedMessages captured;
    CfgReadConfigFile(in, tree);
    // Lines before a type line are passed over without a message, even though both names exist in
    // the tree.
    EXPECT_EQ("", captured.Text());
    EXPECT_STREQ("(none)", Value(tree, "Name"));
    std::string text = Write(in, 1);
    // The lines are not kept either: the output starts at once with "{Changed}", and Name comes
    // from the tree with its empty default.
    EXPECT_EQ(0u, text.find("  {Changed}\r\n    Name = \r\n"));
}

TEST_F(ConfigText, CellLinesStartRowsAndNeedOne) {
    // A first-column line starts a row and the later columns fill the newest one, so "Routes-02 =
    // early" has no row to go to. Column 0 does not exist, and row 99999999 is refused rather than
    // creating millions of empty rows.
    FILE* in = StreamOf(
        Crlf({"[R-200]", "Routes-02 = early", "Routes-01 = a", "Routes-01 = b", "Routes-02 = c",
              "Routes-00 = zero", "(ip.filter.3.1) = third", "(ip.filter.99999999.1) = huge"}));
    CapturedMessages captured;
    CfgReadConfigFile(in, tree);
    fclose(in);
    EXPECT_EQ("reading config, line 2 - table entry invalid\n"
              "reading config, line 6 - table entry invalid\n"
              "reading config, line 8 - table entry invalid\n",
              captured.Text());
    EXPECT_EQ("a=-;b=c;", TestRows(Item("Routes"), 2));
    // Rows up to the row number are added empty.
    EXPECT_EQ("-;-;third;", TestRows(Item("ip.filter"), 1));
}

TEST(ConfigAutoIndex, NumbersEmptyKeysOrEveryRow) {
    struct Case {
        std::initializer_list<const char*> autoIndex;
        const char* rows;
    } cases[] = {
        {{"1", "3"}, "001=a;002=b;003=c;"},
        {{"2"}, "1=a;2=b;3=c;"},
        {{"0"}, "001=a;-=b;003=c;"},
    };
    // With "1" only the empty key is numbered, padded to the width 3: "002". With "2" every row is
    // numbered anew, here without a width, so "001" becomes "1". With "0" the keys stay as they
    // are.
    for (const Case& c : cases) {
        TestItem table(ITEM_TABLE, "T");
        table.AddColumn(ITEM_ENTRYFIELD_NUMBERS, "1");
        table.AddColumn(ITEM_ENTRYFIELD_TEXT, "2");
        table.List(CFG_TABLE_AUTO_INDEX, c.autoIndex);
        table.AddRow({"001", "a"});
        table.AddRow({NULL, "b"});
        table.AddRow({"003", "c"});
        CfgAutoIndexTable(table.item);
        EXPECT_EQ(c.rows, TestRows(table.item, 2));
    }
}

TEST(ConfigAutoIndex, EachEmptyKeyTakesTheSmallestFreeNumber) {
    // 31 zeros and one digit make a key of 32 characters, the width of the last case. Both strings
    // have to outlive cases, which holds only a pointer to the text of wideOne.
    std::string wide(31, '0'), wideOne = wide + "1";
    struct Case {
        const char* width;
        std::vector<const char*> keys;
        std::string rows;
    } cases[] = {
        // "2" is not "002": only the text of the key counts.
        {"3", {NULL, "002", "", NULL, "004", "2", NULL}, "001;002;003;005;004;2;006;"},
        {"0", {NULL, "02", "1", NULL, "x3", "4294967296", NULL}, "2;02;1;3;x3;4294967296;4;"},
        {"32", {wideOne.c_str(), NULL, "1"}, wideOne + ";" + wide + "2;1;"},
    };
    // In the first case the empty rows take 1 and 3, then 5 because "004" exists further down,
    // then 6. So all keys must be known before the first number is given. In the second, "1" is
    // taken but "02" does not block 2, and 4294967296 must not wrap round to 0 in 32 bits.
    for (const Case& c : cases) {
        TestItem table(ITEM_TABLE, "T");
        table.AddColumn(ITEM_ENTRYFIELD_NUMBERS, "1");
        table.List(CFG_TABLE_AUTO_INDEX, {"1", c.width});
        for (const char* key : c.keys)
            table.AddRow({key});
        CfgAutoIndexTable(table.item);
        EXPECT_EQ(c.rows, TestRows(table.item, 1)) << "width " << c.width;
    }
}

// One line naming a high row of an auto-indexed table makes that many rows with empty keys;
// numbering them once took seconds for 2000 rows and minutes for the highest row.
TEST_F(ConfigText, AutoIndexNumbersTheHighestRowAtOnce) {
    for (unsigned long rows : {2000ul, 65536ul}) {
        CfgDescription* fresh = CfgReadDescription("R-200", "3.42.0010", NULL, 0, 0, 0);
        ASSERT_TRUE(fresh != NULL);
        // The fixture's tree is replaced by the fresh one, so each size starts without the rows of
        // the size before, and TearDown frees whichever tree is current.
        std::swap(tree, fresh);
        CfgFreeDescription(fresh);
        std::string text = "[R-200]\r\n(Users." + std::to_string(rows) + ".2) = x\r\n";
        FILE* stream = StreamOf(text);
        {
            CapturedMessages captured;
            CfgReadConfigFile(stream, tree);
        }
        // Only the write is timed. The unsigned difference stays right when the tick count wraps
        // round, and the limit of ten seconds is loose enough for a slow machine while still
        // catching quadratic work.
        DWORD start = GetTickCount();
        std::string written = Write(stream, 1);
        DWORD took = GetTickCount() - start;
        EXPECT_LT(took, 10000u) << rows << " rows";
        char last[64];
        // All keys are empty, so the last row gets its own row number. %03lu is a minimum width:
        // 2000 and 65536 are written in full, while row 1 becomes 001.
        snprintf(last, sizeof last, "\r\n      Users-01 = %03lu\r\n      Users-02 = x\r\n", rows);
        EXPECT_NE(std::string::npos, written.find(last)) << rows << " rows";
        EXPECT_NE(std::string::npos, written.find("\r\n      Users-01 = 001\r\n"));
        EXPECT_EQ(std::string::npos, written.find("Users-01 = \r\n"));
    }
}

// A large table gives hundreds of kilobytes of messages, passed on in pieces as they grow:
// every line arrives whole, once, in the order of the rows.
TEST_F(ConfigText, ManyMessagesArriveWholeAndInOrder) {
    const unsigned long rows = 3000;
    // Naming only the last row creates the 2999 rows before it with empty cells, and each of them
    // has something to report when it is written.
    FILE* stream = StreamOf("[R-200]\r\n(ip.filter." + std::to_string(rows) + ".2) = s\r\n");
    {
        CapturedMessages captured;
        CfgReadConfigFile(stream, tree);
    }
    std::string messages;
    Write(stream, 1, &messages);
    // Makes sure the test still produces enough output to be passed on in pieces; with less text
    // the checks below would prove little.
    ASSERT_GT(messages.size(), 256u * 1024);
    unsigned long lines = 0, tableLines = 0;
    size_t start = 0;
    while (start < messages.size()) {
        size_t end = messages.find('\n', start);
        // This must stop the test and not just record a failure: npos + 1 is 0, so the loop would
        // start again at the first message and never end.
        ASSERT_NE(std::string::npos, end) << "last message unended";
        std::string line = messages.substr(start, end - start);
        start = end + 1;
        lines++;
        ASSERT_EQ(0u, line.find("writing config, ")) << "line " << lines << ": " << line;
        const char* head = "writing config, ip.filter.";
        // Messages about other items are counted and checked for their beginning, but only those
        // of ip.filter take part in the row order.
        if (line.compare(0, strlen(head), head) != 0) continue;
        // Three messages per row, in the order of its columns.
        static const char* const kColumns[] = {".1 (Rule) - ", ".Key (Key column) - dummy",
                                               ".2 (Secret cell) - "};
        unsigned long row = strtoul(line.c_str() + strlen(head), NULL, 10);
        // Messages 0 to 2 belong to row 1, 3 to 5 to row 2, and number 8999 to row 3000. A lost,
        // doubled or swapped message shifts the count and fails at the first line affected.
        ASSERT_EQ(tableLines / 3 + 1, row) << line;
        EXPECT_NE(std::string::npos, line.find(kColumns[tableLines % 3])) << line;
        tableLines++;
    }
    EXPECT_EQ(3 * rows, tableLines);
}

TEST_F(ConfigText, FileRoundTripEncodesHiddenValues) {
    FILE* old = ReadDeviceText();
    // The text is first written plain, as for a device without encoded values. What is encoded in
    // the file below was therefore encoded by the save, which looks up the hidden items in the
    // description.
    FILE* plain = CfgWriteConfigFile(old, tree, 0);
    ASSERT_TRUE(plain != NULL);
    ScratchFolder folder;
    std::string path = folder.path + "\\office.qvf";
    ASSERT_EQ(1,
              CfgConvertConfigFile(plain, "R-200", "3.42.0010", 0x11, 2, path.c_str(), "Office"));
    std::string file = ReadFile(path);
    // Ghost was encoded on the device but is unknown to the description. Once it is plain, nothing
    // marks it as hidden, so it is saved as "boo".
    EXPECT_EQ(0u, file.find(Crlf({"(Office)", "(3.42.0010) (0x00000011;0x00000002)", "[R-200]",
                                  "VPN = 1", "{Info} kept", "    Ghost = boo"})));
    // An encoded value has two hex digits for each character: "pw" gives 2416, and the seven
    // letters of "factory" give fourteen digits. The default of Secret, plain in the text, is
    // encoded here because the item is hidden.
    EXPECT_NE(std::string::npos,
              file.find(Crlf({"  {Changed}", "    Name = Lab", "    Password == 2416",
                              "    Secret == 320004120e1e0d", "    Options = 3",
                              "    Token = abc==", "    Status = "})));
    EXPECT_NE(std::string::npos, file.find("\r\n      (ip.filter.1.2) == 2752\r\n"));
    EXPECT_NE(std::string::npos, file.find("\r\nBlob = YWJj==\r\n"));
    // Saving leaves the stream open and rewound, so the caller can use it again and has to close
    // it.
    EXPECT_EQ(0, ftell(plain));
    fclose(plain);

    char description[CFG_HEADER_DESCRIPTION_SIZE], type[CFG_HEADER_FIELD_SIZE],
        version[CFG_HEADER_FIELD_SIZE];
    uint32_t feature = 0, mask = 0;
    // A saved file's header has no type line of its own: the text's type line is the third.
    EXPECT_EQ(1, CfgReadFileHeader(path.c_str(), description, type, version, &feature, &mask));
    EXPECT_STREQ("Office", description);
    EXPECT_STREQ("3.42.0010", version);
    EXPECT_STREQ("R-200", type);
    EXPECT_EQ(0x11u, feature);
    EXPECT_EQ(2u, mask);

    FILE* forDevice = CfgReadConfigPlain(path.c_str(), 0);
    ASSERT_TRUE(forDevice != NULL);
    std::string restored = ReadAll(forDevice);
    fclose(forDevice);
    // The two header lines in brackets belong to the file and not to the device's text, so the
    // returned stream starts at the type line.
    EXPECT_EQ(0u, restored.find("[R-200]\r\nVPN = 1\r\n"));
    EXPECT_NE(std::string::npos, restored.find("\r\n    Password = pw\r\n"));
    EXPECT_NE(std::string::npos, restored.find("\r\n    Secret = factory\r\n"));
    EXPECT_EQ(std::string::npos, restored.find(" == "));
    EXPECT_NE(std::string::npos, restored.find("\r\nBlob = YWJj==\r\n"));
    // With 1 the values stay as they are stored, and only the header is taken off.
    FILE* asIs = CfgReadConfigPlain(path.c_str(), 1);
    ASSERT_TRUE(asIs != NULL);
    EXPECT_EQ(file.substr(file.find("[R-200]")), ReadAll(asIs));
    fclose(asIs);
    EXPECT_TRUE(CfgReadConfigPlain((folder.path + "\\missing.qvf").c_str(), 1) == NULL);
}

TEST_F(ConfigText, NoCryptSavesEveryValuePlain) {
    FILE* old = ReadDeviceText();
    // The encoded text has to be written before no-crypt is switched on, so that the save gets
    // encoded values to decode. Ghost shows that this includes lines without an item in the
    // description.
    FILE* encoded = CfgWriteConfigFile(old, tree, 1);
    ASSERT_TRUE(encoded != NULL);
    CfgSetNoCrypt(1);
    ScratchFolder folder;
    std::string path = folder.path + "\\plain.qvf";
    ASSERT_EQ(1, CfgConvertConfigFile(encoded, "R-200", "3.42.0010", 0, 0, path.c_str(), "x"));
    fclose(encoded);
    CfgSetNoCrypt(0);
    std::string file = ReadFile(path);
    EXPECT_EQ(std::string::npos, file.find(" == "));
    EXPECT_NE(std::string::npos, file.find("\r\n    Password = pw\r\n"));
    EXPECT_NE(std::string::npos, file.find("\r\n    Ghost = boo\r\n"));
    // The folder does not exist, so the file cannot be created and the result is 0.
    EXPECT_EQ(0, CfgConvertConfigFile(NULL, "R-200", "3.42.0010", 0, 0,
                                      (folder.path + "\\no\\such\\dir.qvf").c_str(), "x"));
}

TEST(ConfigFileSave, ReplacesAnExistingFileOnlyWithCompleteContent) {
    ScratchFolder folder;
    std::string path = folder.path + "\\kept.qvf";
    FILE* old = fopen(path.c_str(), "wb");
    ASSERT_TRUE(old != NULL);
    fputs("(old)\r\n", old);
    fclose(old);
    // The new content cannot be written: the old file stays whole.
    std::string work = path + ".new";
    ASSERT_TRUE(CreateDirectoryA(work.c_str(), NULL));
    FILE* text = StreamOf(Crlf({"[R-777]", "Pin = 1234"}));
    EXPECT_EQ(0, CfgConvertConfigFile(text, "R-777", "1.0", 0, 0, path.c_str(), "new"));
    EXPECT_EQ("(old)\r\n", ReadFile(path));
    RemoveDirectoryA(work.c_str());
    // Now it can: the file holds the new content and no work file is left.
    EXPECT_EQ(1, CfgConvertConfigFile(text, "R-777", "1.0", 0, 0, path.c_str(), "new"));
    fclose(text);
    EXPECT_EQ(0u, ReadFile(path).find("(new)\r\n"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(work.c_str()));
}

TEST_F(ConfigText, ConvertWithoutLanguageStillFindsHiddenItems) {
    // The description's only block is in Deutsch; saving reads it without a language.
    FILE* text = StreamOf(Crlf({"[R-9]", "Pin = 1234"}));
    ScratchFolder folder;
    std::string path = folder.path + "\\r9.qvf";
    ASSERT_EQ(1, CfgConvertConfigFile(text, "R-9", "1.0", 0, 0, path.c_str(), "nine"));
    fclose(text);
    // Saving goes through the text line by line and does not write the tree: Pin keeps its missing
    // indent and there is no "{Changed}" line. Only the value changes.
    EXPECT_EQ(Crlf({"(nine)", "(1.0) (0x00000000;0x00000000)", "[R-9]",
                    (std::string("Pin == ") + xUtilEncodePassword("1234")).c_str()}),
              ReadFile(path));
    // Without any description the file is still written, every value as it was.
    FILE* unknown = StreamOf(Crlf({"junk before", "[R-777]", "Pin = 1234", "Key == 2416"}));
    ASSERT_EQ(1, CfgConvertConfigFile(unknown, "R-777", "1.0", 0, 0, path.c_str(), "?"));
    fclose(unknown);
    // The line before the type line is dropped, since the text of a saved file starts with its
    // type. With no description to name hidden items, Pin stays plain and Key stays encoded.
    EXPECT_EQ(
        Crlf({"(?)", "(1.0) (0x00000000;0x00000000)", "[R-777]", "Pin = 1234", "Key == 2416"}),
        ReadFile(path));
}

TEST(ConfigFileHeader, ReadsBackWhatItWrites) {
    ScratchFolder folder;
    struct Case {
        const char* text;
        int ok;
        const char* description;
        const char* version;
        const char* type;
        uint32_t feature, mask;
    } cases[] = {
        {"(Office)\r\n(3.42) (0x00000011;0x00000002)\r\n[R-200]\r\nName = x\r\n", 1, "Office",
         "3.42", "R-200", 0x11, 2},
        // An empty description reads back.
        {"()\r\n(3.42) (0x00000001;0x00000000)\r\n[R-200]\r\n", 1, "", "3.42", "R-200", 1, 0},
        {"(a)\n(v)\n[T]\n", 1, "a", "v", "T", 0xFFFFFFFFu, 0}, // masks missing: -1 and 0
        {"(a)\r\n(v) (0x1;)\r\n[T]\r\n", 1, "a", "v", "T", 0xFFFFFFFFu, 0},
        {"(a)\r\n(v) (0x1;0x2)\r\n", 0, "a", "v", "", 1, 2}, // no type line
        {"a\r\n(v) (0x1;0x2)\r\n[T]\r\n", 0, "", "v", "T", 1, 2},
        {"", 0, "", "", "", 0xFFFFFFFFu, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "h" + std::to_string(n++) + ".qvf";
        folder.Write(name.c_str(), c.text);
        char description[CFG_HEADER_DESCRIPTION_SIZE], type[CFG_HEADER_FIELD_SIZE],
            version[CFG_HEADER_FIELD_SIZE];
        // The 7 is in none of the expected results, so a mask that the call leaves unset is
        // noticed, also where reading fails.
        uint32_t feature = 7, mask = 7;
        std::string path = folder.path + "\\" + name;
        // A bad line fails the call, but the fields on the other lines are still filled: a first
        // line without brackets gives an empty description and yet the right version and type. A
        // half-written mask pair such as "(0x1;)" counts as missing as a whole.
        EXPECT_EQ(c.ok,
                  CfgReadFileHeader(path.c_str(), description, type, version, &feature, &mask))
            << c.text;
        EXPECT_STREQ(c.description, description) << c.text;
        EXPECT_STREQ(c.version, version) << c.text;
        EXPECT_STREQ(c.type, type) << c.text;
        EXPECT_EQ(c.feature, feature) << c.text;
        EXPECT_EQ(c.mask, mask) << c.text;
        // Each output is optional; a caller that only wants to know whether the header is valid
        // passes NULL for all and gets the same result.
        EXPECT_EQ(c.ok, CfgReadFileHeader(path.c_str(), NULL, NULL, NULL, NULL, NULL));
    }
    // Fields longer than their buffers are cut, never overrun.
    std::string longText(300, 'd'), longType(100, 't');
    folder.Write("long.qvf",
                 "(" + longText + ")\r\n(" + longType + ") (0x1;0x2)\r\n[" + longType + "]\r\n");
    char description[CFG_HEADER_DESCRIPTION_SIZE], type[CFG_HEADER_FIELD_SIZE],
        version[CFG_HEADER_FIELD_SIZE];
    EXPECT_EQ(0, CfgReadFileHeader((folder.path + "\\long.qvf").c_str(), description, type, version,
                                   NULL, NULL)); // line 1 is longer than 255
    EXPECT_EQ(std::string(CFG_HEADER_FIELD_SIZE - 1, 't'), version);
    EXPECT_EQ(std::string(CFG_HEADER_FIELD_SIZE - 1, 't'), type);

    FILE* out = xUtilCreateTempStream("TST", 1);
    ASSERT_EQ(1, CfgWriteFileHeader(out, "", "R-1", "2.0", 0xABCDEF01u, 0));
    // Writing leaves the position at the end, so the comma expression rewinds before ReadAll
    // reads. Masks are written with eight lower-case hex digits, and the empty description still
    // gets its brackets.
    EXPECT_EQ(Crlf({"()", "(2.0) (0xabcdef01;0x00000000)", "[R-1]"}), (rewind(out), ReadAll(out)));
    fclose(out);
}

TEST(ConfigDefault, BuildsTextAndTreeFromHardwareAndInitData) {
    DscTestUseFolder("cfgtext");
    CapturedMessages captured;
    uint32_t mask = 0;
    CfgDescription* tree = NULL;
    FILE* stream = NULL;
    ASSERT_EQ(1, CfgCreateDefaultConfig("R-200", "3.42.0010", "Office", NULL, 0, 0, &mask, &tree,
                                        &stream));
    EXPECT_EQ(2u, mask);
    // The text holds the header and the init_data lines only. Values that come from the defaults
    // of the description are in the tree but not in this text.
    EXPECT_EQ(Crlf({"(Office)", "(3.42.0010) (0x00000000;0x00000002)", "[R-200]",
                    "    Name = Default", "    Gateway = 192.168.1.1", "    Routes-01 = 10.0.0.0",
                    "    Routes-02 = 255.0.0.0", "    Unknown = str.nokey kept"}),
              ReadAll(stream));
    EXPECT_EQ("reading dsc, line 60 - unexpected token \"bogus\"\n"
              "reading config, line 8 - item not found: Unknown = str.nokey kept\n"
              "warning: default entrys for table Routes (Routes) has been replaced by "
              "init_data\n",
              captured.Text());
    EXPECT_STREQ("Default", Value(tree, "Name"));
    EXPECT_STREQ("192.168.1.1", Value(tree, "Gateway"));
    // The rows from init_data replace the default rows of Routes instead of being added to them.
    // Users has no init_data and keeps its two default rows, whose keys are still empty because
    // nothing has been written yet.
    EXPECT_EQ("10.0.0.0=255.0.0.0;", TestRows(CfgFindItem(tree->firstSection, "Routes"), 2));
    EXPECT_EQ("-=admin;-=guest;", TestRows(CfgFindItem(tree->firstSection, "Users"), 2));
    fclose(stream);
    CfgFreeDescription(tree);

    // A feature word that shows the filtered line.
    ASSERT_EQ(
        1, CfgCreateDefaultConfig("R-200", "3.42.0010", "x", NULL, 0x10, 0, &mask, &tree, &stream));
    EXPECT_NE(std::string::npos, ReadAll(stream).find("\r\n    Name = FeatureOnly\r\n"));
    fclose(stream);
    CfgFreeDescription(tree);

    // Both pointers still hold the freed tree and the closed stream from the call before. A failed
    // call has to set them to NULL, or a caller that cleans up would release them twice.
    EXPECT_EQ(0, CfgCreateDefaultConfig("R-777", "1.0", "x", NULL, 0, 0, &mask, &tree, &stream));
    EXPECT_TRUE(tree == NULL);
    EXPECT_TRUE(stream == NULL);
}

TEST(ConfigDefault, CutsOverlongInitDataLines) {
    ScratchFolder folder;
    // The value only has to be longer than the statement buffer, so that the line cannot be read
    // in one piece.
    std::string longValue(5000, 'x');
    folder.Write("long.dsc", "version \"R-5 1.0\"\nsection s\nentryfield_text Name\n"
                             "entryfield_text Next\ninit_data \"R-5 1.0\"\n    Name = " +
                                 longValue + "\n    Next = 1\n\n");
    DscTestUseFolder(folder.path);
    CapturedMessages captured;
    CfgDescription* tree = NULL;
    FILE* stream = NULL;
    ASSERT_EQ(1, CfgCreateDefaultConfig("R-5", "1.0", "x", NULL, 0, 0, NULL, &tree, &stream));
    // "    Name = " takes 11 characters and the ending zero one, which leaves DSC_STATEMENT_SIZE -
    // 12 for the value. The rest of the line is thrown away; read as a line of its own, it would
    // stand before Next in the text.
    std::string name = "    Name = " + std::string(DSC_STATEMENT_SIZE - 1 - 11, 'x');
    EXPECT_EQ(Crlf({"(x)", "(1.0) (0x00000000;0x00000000)", "[R-5]", name.c_str(), "    Next = 1"}),
              ReadAll(stream));
    EXPECT_STREQ("1", Value(tree, "Next"));
    fclose(stream);
    CfgFreeDescription(tree);
    // Ends the index over the scratch folder before that folder goes out of scope, so no later
    // test finds R-5 in it.
    DscIndexExit();
}
