// The description reader: every kind of item, tables and plug-in pages, version blocks chosen
// by language, nested filters, and added descriptions.
#include "dsctest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts on a fresh index over the desc folder. DscTestUseFolder waits for that index by
// default, so it is complete before the test body reads from it.
struct DscReader : ::testing::Test {
    void SetUp() override { DscTestUseFolder("desc"); }
};

// Names of the sections of a tree, or of the items of its first section.
std::string SectionNames(const CfgDescription* t) {
    std::string s;
    for (const CfgSection* sec = t ? t->firstSection : nullptr; sec; sec = sec->next)
        s += std::string(s.empty() ? "" : " ") + sec->name;
    return s;
}

std::string ItemNames(const CfgDescription* t) {
    std::string s;
    const CfgSection* sec = t ? t->firstSection : nullptr;
    for (const CfgItem* item = sec ? sec->firstItem : nullptr; item; item = item->next)
        s += std::string(s.empty() ? "" : " ") + item->name;
    return s;
}

} // namespace

TEST_F(DscReader, BuildsEveryKindTableAndPluginPage) {
    CapturedMessages messages;
    // The version asked for may be longer than the pattern: 3.42.0010 is served by the block for
    // 3.42, as the first line of the dump shows.
    CfgDescription* t = CfgReadDescription("R-200", "3.42.0010", "English", 0, 0, 0);
    // The dump leaves out zero and null fields, so a slot missing here must really be unset. In
    // the rows of Routes the star is an empty cell in the middle, and the second row stops after
    // two cells because trailing empty cells are dropped.
    const char* expected =
        "pattern R-200 3.42 multicfg\n"
        "section general title=General multicfg\n"
        "  group desc=[General|7]\n"
        "  entryfield_text Name desc=[Device name] alias=[DevName] help=16 multicfg=1 1='Olvarn' "
        "2=31 3=1 7='-_' 8=1\n"
        "  entryfield_text Password 5=1 6='chars' 9=1\n"
        "  group_end\n"
        "  separator\n"
        "  static_text desc=[Some text|second] help=3\n"
        "  readonly_text Status 1=[Up|Down] 2=[1|0] 4=1 5='s'\n"
        "  entryfield_numbers Pin 2=4 4=1\n"
        "  entryfield_hex Key mask=12 4=2\n"
        "  entryfield_ipaddress Address mask=8 7=1 8=1\n"
        "  entryfield_numeric Mtu 6='bytes' 7=-1 8=65535 9=2 10=10\n"
        "  entryfield_date Day 3=1 7='dd.MM.yyyy' 8=1\n"
        "  entryfield_time Clock 7='HH:mm' 8=1 9=1 10=2\n"
        "  entryfield_datetime Stamp 8=1 9=1 10=3 11=4\n"
        "  numeric_slider Volume 1=5 2=1 3=10 4=1 5=[low|high] 6='dB'\n"
        "  selection_buttons Mode 1=[Yes|No] 2=[Y|N] 3=[1|0] 4=1\n"
        "  selection_list Speed 1=[Slow|Fast] 2=[10|100] 3=2\n"
        "  selection_list_from_table Peer 2=15 9=[Routes|1] 10=1 11=1\n"
        "  onoff_switch Enabled change=[on|Mode|1] enable=[off|Speed|0] 1=[off|on] 2=[Off|On] "
        "3=1\n"
        "  static_icon desc=[101]\n"
        "  group_logo desc=[logo.bmp]\n"
        "section routes title=Routes\n"
        "  table Routes 2={10.0.0.0,*,eth0}{192.168.0.0,255.255.0.0} 3=[1|2] 6=16 7=3 10=[1|3]\n"
        "    entryfield_ipaddress 1 8=1\n"
        "    entryfield_ipaddress 2\n"
        "    entryfield_text 3\n"
        "  entryfield_text AfterTable\n"
        "  table Single\n"
        "    entryfield_text 1\n"
        "  entryfield_text AfterSingle\n"
        "section section_plugin title=Filter module=[*|FilterEntry] params=[rules|RuleTable] "
        "multicfg\n"
        "  readonly_text Host desc=[Host] alias=[HostAlias]\n"
        "  table RuleTable desc=[RuleTable] alias=[Rules] 2={1,*,x} 3=[1] 7=2\n"
        "    readonly_text 1 desc=[1]\n"
        "    readonly_text 2 desc=[2]\n";
    EXPECT_EQ(expected, DscTestDump(t));
    // An unexpected token is reported with its line and reading goes on, so the full tree exists
    // next to five messages. The numbers count lines of the fixture; inserting a line there shifts
    // those after it.
    EXPECT_EQ("reading dsc, line 33 - unexpected token \"help_id\"\n"
              "reading dsc, line 49 - unexpected token \"max_len\"\n"
              "reading dsc, line 109 - unexpected token \"group\"\n"
              "reading dsc, line 126 - unexpected token \"default_entry\"\n"
              "reading dsc, line 127 - unexpected token \"description\"\n",
              messages.Text());
    CfgFreeDescription(t);
}

TEST_F(DscReader, ChoosesTheVersionBlockByLanguage) {
    struct {
        const char *type, *version, *language, *sections;
    } cases[] = {
        {"L1", "1.0", "English", "only_de"}, // only another language: the second pass takes it
        {"L1", "1.0", nullptr, "only_de"},   // no language: any block
        {"L1", "1.0", "", "only_de"},
        {"L2", "1.0", "English", "l2_any"}, // a block without language comes first
        {"L3", "1.0", "English", "l3_en"},
        {"L3", "1.0", "Deutsch", "l3_de"},
        {"L3", "1.0", "english", "l3_de"}, // languages compare with case
        {"L3", "1.0", nullptr, "l3_de"},
        {"R-200", "3.42", nullptr, "wrong_block"},
        {"R-200", "3.42", "Deutsch", "wrong_block"},
        {"L4", "1.0", "English", ""},
        {"L1", "1.1", "English", ""},
    };
    for (const auto& c : cases) {
        CfgDescription* t = CfgReadDescription(c.type, c.version, c.language, 0, 0, 0);
        EXPECT_EQ(c.sections, SectionNames(t)) << c.type << " " << (c.language ? c.language : "-");
        // SectionNames gives the same empty string for no tree and for a tree without sections.
        // This check tells them apart: an empty expectation means that the read returned null.
        EXPECT_EQ(!*c.sections, t == nullptr);
        CfgFreeDescription(t);
    }
}

TEST_F(DscReader, FiltersNest) {
    struct {
        int configMode;
        uint32_t features, hardware;
        const char* items;
    } cases[] = {
        {0, 0, 0, "first always noBit4 modeZero last"},
        {1, 0, 0, "first modeOne noBit4 last"}, // feature_mask 0x10 seen only in mode 1
        {1, 0x10, 0, "first modeOne always last"},
        {0, 0x30, 2, "first always bit5hw2 bit5 modeZero last"},
        {0, 0x20, 1, "first always noBit4 bit5 modeZero last"},
    };
    for (const auto& c : cases) {
        CapturedMessages messages;
        // With features 0x30 and hardware 2, bit 4 is set, so noBit4 drops out and bit5hw2 comes
        // in. With 0x20 and hardware 1, noBit4 is back, bit5 stays and bit5hw2 is gone.
        CfgDescription* t =
            CfgReadDescription("F1", "1.0", NULL, c.features, c.hardware, c.configMode);
        EXPECT_EQ(c.items, ItemNames(t)) << c.configMode << " " << c.features << " " << c.hardware;
        // The item before the first section is dropped with one message per read, whatever the
        // filters are.
        EXPECT_EQ("reading dsc, line 3 - unexpected token \"item_before_section\"\n",
                  messages.Text());
        CfgFreeDescription(t);
    }
}

TEST(DscAdd, UsesTablesAndParameters) {
    CfgSection* section = (CfgSection*)calloc(1, sizeof(CfgSection));
    // Arguments are lists of null-ended strings closed by an empty one; the literal's own
    // terminator supplies the last null. A table needs a column count, so a name alone and a count
    // of -1 both give null.
    EXPECT_EQ(nullptr, DscAddUsesTable(section, "T\0"));
    EXPECT_EQ(nullptr, DscAddUsesTable(section, "T\0-1\0"));
    // A parameter is a key with a value. A key alone is refused and leaves the list null.
    EXPECT_EQ(0, DscAddModuleParam(section, "key\0"));
    EXPECT_EQ(nullptr, section->moduleParams);
    EXPECT_EQ(1, DscAddModuleParam(section, "a\0b\0extra\0"));
    EXPECT_EQ(1, DscAddModuleParam(section, "c\0d\0"));
    // Compares nine bytes, four strings of two bytes and the closing null, where a string compare
    // would stop after the first a. The second pair has to start where the old closing null was,
    // and the surplus entry must be gone.
    EXPECT_EQ(0, memcmp("a\0b\0c\0d\0", section->moduleParams, 9));

    // Only 64 columns can hold cells; a larger count makes no more than that.
    CfgItem* big = DscAddUsesTable(section, "Big\0"
                                            "1000\0");
    ASSERT_NE(nullptr, big);
    int columns = 0;
    for (CfgItem* col = big->firstColumn; col; col = col->next)
        columns++;
    EXPECT_EQ(CFG_MAX_COLUMNS, columns);
    EXPECT_EQ(big, section->firstItem);

    // Builds 70 one-letter cells: 140 zero bytes with an a at each even position, then one more
    // null to close the list.
    std::string cells(70 * 2, 0);
    for (int i = 0; i < 70; i++)
        cells[2 * i] = 'a';
    cells += '\0';
    EXPECT_EQ(1, DscAddDefaultEntry(big, cells.c_str()));
    // Index 63 is the last cell a row can hold; the six cells beyond it must not make the call
    // fail.
    EXPECT_STREQ("a", big->attr[CFG_TABLE_DEFAULT_ROWS].rows->cells[CFG_MAX_COLUMNS - 1]);
    CfgFreeSection(section);
}
