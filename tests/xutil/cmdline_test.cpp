// The command-line parser: options, values and plain arguments, the words of a line one by one,
// and the single-instance mutex name of a program path.
#include "xutil/xutil.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One parsed entry: "name" or "" for a plain argument; values, or "<none>" for an option
// without ":".
struct Arg {
    std::string name;
    std::vector<std::string> values;
    // EXPECT_EQ compares whole vectors of entries and needs this operator for their elements.
    bool operator==(const Arg& o) const { return name == o.name && values == o.values; }
};

// Lets a failed comparison print entries readably instead of as raw bytes.
static std::ostream& operator<<(std::ostream& os, const Arg& a) {
    os << "{" << a.name << ":";
    for (const auto& v : a.values)
        os << " [" << v << "]";
    return os << "}";
}

// Keeps an option without ":" apart from one with nothing after it: "/b" gives this marker, "-o:"
// an empty list.
static const std::vector<std::string> kNoValues = {"<none>"};

// Copies the entries into strings before the parsed line is freed, so the result does not point
// into released memory. A NULL name and an empty one both become "".
static std::vector<Arg> Parse(const char* text) {
    std::vector<Arg> out;
    XUtilCmdLine* cmd = xUtilParseCmdLine(text);
    for (int i = 0; i < xUtilListCount(cmd->args); i++) {
        XUtilCmdArg* arg = (XUtilCmdArg*)xUtilListGetAt(cmd->args, i);
        out.push_back(
            {arg->name ? arg->name : "", arg->values ? MultiStrEntries(arg->values) : kNoValues});
    }
    xUtilFreeCmdLine(cmd);
    return out;
}

TEST(CmdLine, SplitsTokensIntoOptionsAndArguments) {
    // An empty piece ends the values as they are read here, so "-o:a,,b" yields just "a". Quotes
    // shield a colon: -"a:b" is one name with its quotes kept and has no values. A plain argument
    // carries its text as its single value, and "" as an argument has none.
    struct {
        const char* text;
        std::vector<Arg> expected;
    } cases[] = {
        {R"(-a:1,"2,3" "x y" /b z)",
         {{"a", {"1", "2,3"}}, {"", {"x y"}}, {"b", kNoValues}, {"", {"z"}}}},
        {"-o:", {{"o", {}}}},
        {"-o:a,,b", {{"o", {"a"}}}},
        {"-o:a,", {{"o", {"a"}}}},
        {"  a   b  ", {{"", {"a"}}, {"", {"b"}}}},
        {"", {}},
        {nullptr, {}},
        // The ":" that starts the values is the first one outside quotes.
        {R"(/path:"c:\my dir\f.txt")", {{"path", {R"(c:\my dir\f.txt)"}}}},
        {R"(-"a:b")", {{R"("a:b")", kNoValues}}},
        {"-x:1:2", {{"x", {"1:2"}}}},
        // Quotes of a piece: both enclosing ones, a single leading one, others stay.
        {R"(-v:"a,b",c"d"e,"f)", {{"v", {"a,b", R"(c"d"e)", "f"}}}},
        {R"("a b"c "" x)", {{"", {R"("a b"c)"}}, {"", {}}, {"", {"x"}}}},
        {R"("abc)", {{"", {"abc"}}}},
        {R"(a"b c"d)", {{"", {R"(a"b c"d)"}}}},
        {"- /", {{"", kNoValues}, {"", kNoValues}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Parse(c.text)) << (c.text ? c.text : "NULL");
}

// The length cuts the text before it is split: 3 characters of "a,b,c" are "a,b", which gives two
// values.
TEST(CmdLine, SplitValuesStopsAtGivenLength) {
    struct {
        const char* text;
        size_t length;
        std::vector<std::string> expected;
    } cases[] = {
        {"a,b,c", 3, {"a", "b"}},
        {"a,b,c", 5, {"a", "b", "c"}},
        {"a,b", 100, {"a", "b"}}, // a length beyond the text stops at its end
        {"", 0, {}},
        {",a", 2, {}},
    };
    for (const auto& c : cases) {
        char* list = xUtilSplitCmdValues(c.text, c.length);
        // Even empty text returns a list, and the caller releases it with free.
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(c.expected, MultiStrEntries(list)) << c.text << " / " << c.length;
        free(list);
    }
}

TEST(CmdLine, GetOptionFindsFirstByNameInAnyCase) {
    XUtilCmdLine* cmd = xUtilParseCmdLine("debug -DEBUG:1 -debug:2 /Out:x");
    XUtilCmdArg* debug = xUtilGetCmdOption(cmd, "debug");
    ASSERT_NE(nullptr, debug);
    // The plain word "debug" comes first but is no option, so the search passes it. Of the two
    // options that match, the earlier one wins and keeps its own spelling.
    EXPECT_STREQ("DEBUG", debug->name);
    EXPECT_STREQ("1", debug->values);
    ASSERT_NE(nullptr, xUtilGetCmdOption(cmd, "OUT"));
    EXPECT_EQ(nullptr, xUtilGetCmdOption(cmd, "x")); // plain arguments have no name
    // The whole name must match; a beginning is not enough.
    EXPECT_EQ(nullptr, xUtilGetCmdOption(cmd, "deb"));
    EXPECT_EQ(nullptr, xUtilGetCmdOption(nullptr, "debug"));
    xUtilFreeCmdLine(cmd);
    xUtilFreeCmdLine(nullptr);
}

// Unlike the parser, this one leaves quotes in the words. With quotes set to 0, a"b c"d falls into
// two words at the blank; with 1 it stays one, and an open quote runs to the end of the line.
TEST(CmdLine, NextWordSplitsAtBlanksAndKeepsQuotedBlanksOnlyWhenAsked) {
    struct Case {
        const char* line;
        int quotes;
        std::vector<std::string> words;
    } cases[] = {
        {"", 0, {}},
        {" \t ", 1, {}},
        {"/quiet\t/reboot:2  x", 0, {"/quiet", "/reboot:2", "x"}},
        {"\"/quiet\" a\"b c\"d", 0, {"\"/quiet\"", "a\"b", "c\"d"}},
        {"\"/quiet\" a\"b c\"d", 1, {"\"/quiet\"", "a\"b c\"d"}},
        {"-edit:\"C:\\My Files\\a.qvf\"\t-close", 1, {"-edit:\"C:\\My Files\\a.qvf\"", "-close"}},
        {"\"open quote to the end", 1, {"\"open quote to the end"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words;
        const char* cursor = c.line;
        const char* word;
        size_t length;
        // A word points into the line and is not terminated there, so its length has to go with
        // it.
        while (xUtilNextCmdWord(&cursor, &word, &length, c.quotes))
            words.emplace_back(word, length);
        EXPECT_EQ(c.words, words) << c.line << " quotes=" << c.quotes;
        // Blanks at the end are consumed as well, so the cursor rests on the terminator when no
        // word is left.
        EXPECT_EQ('\0', *cursor) << c.line;
    }
    const char* none = NULL;
    // With no line there is no word to report, and the two outputs may then be NULL.
    EXPECT_EQ(0, xUtilNextCmdWord(&none, NULL, NULL, 1));
}

TEST(CmdLine, MutexNameFromPathLowerCasesAndNeverCuts) {
    // Filled beforehand so that the test can see a failed call empty the buffer instead of leaving
    // it alone or storing a shortened name, which could match another program's.
    char name[16] = "unchanged";
    EXPECT_EQ(0, xUtilMutexNameFromPath("C:\\Olvarn\\Setup.EXE", name, sizeof name));
    EXPECT_STREQ("", name); // 19 characters and the NUL do not fit 16 bytes
    char wide[64];
    EXPECT_EQ(1, xUtilMutexNameFromPath("C:\\Olvarn\\Setup.EXE", wide, sizeof wide));
    // Backslashes become underscores, since a mutex name reserves them for its namespace prefix;
    // the colon stays.
    EXPECT_STREQ("c:_olvarn_setup.exe", wide);
    // An empty path succeeds with an empty name, whereas NULL below is a failure.
    EXPECT_EQ(1, xUtilMutexNameFromPath("", wide, sizeof wide));
    EXPECT_STREQ("", wide);
    EXPECT_EQ(1, xUtilMutexNameFromPath("0123456789abcde", name, sizeof name)); // just fits
    EXPECT_EQ(0, xUtilMutexNameFromPath(NULL, wide, sizeof wide));
}
