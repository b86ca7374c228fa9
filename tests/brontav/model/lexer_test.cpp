// The statement lexer of descriptions and wizards: lines, arguments, escapes, string tables,
// header kinds and the index's header-only reading.
#include "brontav/model/cfg.h"
#include "dsctest.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A stream over the given text, in a file of its own that is gone when the test ends.
struct TextStream {
    FILE* f = nullptr;
    char path[MAX_PATH] = {};
    explicit TextStream(const std::string& text) {
        char dir[MAX_PATH];
        GetTempPathA(sizeof dir, dir);
        GetTempFileNameA(dir, "lex", 0, path);
        // Text mode, so a newline goes through the file as a Windows line end and comes back as
        // one character. The rewind below takes the stream from writing to reading.
        f = fopen(path, "w+");
        fputs(text.c_str(), f);
        rewind(f);
    }
    ~TextStream() {
        fclose(f);
        DeleteFileA(path);
    }
};

std::vector<std::string> Entries(const char* list) {
    std::vector<std::string> v;
    for (const char* p = list; *p; p += strlen(p) + 1)
        v.push_back(p);
    return v;
}

struct Statement {
    std::string keyword;
    std::vector<std::string> args;
    int line;
};

std::vector<Statement> ReadAll(const std::string& text, DscStringTables* tables = nullptr,
                               bool tokens = false) {
    TextStream s(text);
    std::vector<Statement> out;
    char keyword[DSC_STATEMENT_SIZE], args[DSC_STATEMENT_SIZE];
    int line = 0;
    // Without tokens the tables are not used. The reader advances line itself, so it is set to
    // zero once and each statement records the count after its own line.
    while (tokens ? DscReadToken(s.f, keyword, args, &line, tables)
                  : DscReadLine(s.f, keyword, args, &line))
        out.push_back({keyword, Entries(args), line});
    EXPECT_EQ('\0', keyword[0]) << "the keyword is empty at the end";
    return out;
}

using Args = std::vector<std::string>;

} // namespace

TEST(DscReadLine, SplitsKeywordAndArguments) {
    // A quoted argument ends at its closing quote, and the rest up to the comma is dropped. An
    // unclosed quote gives no argument at all. An empty argument ends the list, since an empty
    // string is a list's end mark: a,,b gives a alone. An unknown escape such as \q keeps its
    // backslash.
    struct {
        const char* line;
        const char* keyword;
        Args args;
    } cases[] = {
        {"   item   first , second ; comment", "item", {"first", "second"}},
        {"keyword\tword", "keyword\tword", {}},
        {"k \"a,b\" , plain", "k", {"a,b", "plain"}},
        {"k \"semi;colon\", x", "k", {"semi;colon", "x"}},
        {"k \"quoted\" word, more", "k", {"quoted"}},
        {"k \"never closed, x", "k", {}},
        {"k a\\tb, c\\qd", "k", {"a\tb", "c\\qd"}},
        {"k \"x\\\\y\\\"z\"", "k", {"x\\y\"z"}},
        {"k \"ends\\\" later\", y", "k", {"ends\" later", "y"}},
        {"k \"ends\\\", x", "k", {}},
        {"k a,,b", "k", {"a"}},
        {"k a, \"\", b", "k", {"a"}},
        {"k a,", "k", {"a"}},
        {"k \\n\\r\\a\\b\\f\\v\\'", "k", {"\n\r\a\b\f\v'"}},
    };
    for (auto& c : cases) {
        auto st = ReadAll(std::string(c.line) + "\n");
        ASSERT_EQ(1u, st.size()) << c.line;
        EXPECT_EQ(c.keyword, st[0].keyword) << c.line;
        EXPECT_EQ(c.args, st[0].args) << c.line;
    }
}

TEST(DscReadLine, SkipsEmptyAndCommentLinesButCountsThem) {
    auto st = ReadAll("; only a comment\n   \n\t\nfirst 1\n\n  ;x\nsecond\n");
    ASSERT_EQ(2u, st.size());
    EXPECT_EQ("first", st[0].keyword);
    EXPECT_EQ(4, st[0].line);
    EXPECT_EQ("second", st[1].keyword);
    EXPECT_EQ(Args{}, st[1].args);
    EXPECT_EQ(7, st[1].line);
}

TEST(DscReadLine, ReadsAnOverlongLineInPieces) {
    std::string longArg(5000, 'x');
    auto st = ReadAll("k " + longArg + "\nnext\n");
    ASSERT_EQ(3u, st.size());
    EXPECT_EQ("k", st[0].keyword);
    EXPECT_EQ(4093u, st[0].args.at(0).size());
    EXPECT_EQ(std::string(5000 - 4093, 'x'), st[1].keyword);
    EXPECT_EQ(2, st[1].line);
    EXPECT_EQ("next", st[2].keyword);
}

TEST(DscReadToken, ChoosesTheWantedLanguageWithTheFirstTableAsFallback) {
    const char* file = "stringtable English\n"
                       "string t1, Yes\n"
                       "string t2, No\n"
                       "stringtable Deutsch\n"
                       "string t1, Ja\n"
                       "item str.t1, str.t2, str.t3, xstr.t1\n";
    // Table names compare without case, unlike the languages of version blocks.
    DscStringTables* de = DscNewStringTables("deutsch");
    auto st = ReadAll(file, de, true);
    ASSERT_EQ(1u, st.size());
    // t1 comes from the Deutsch table; t2 is missing there and falls back to the first table. t3
    // is in neither and stays as written, and so does xstr.t1, because str. must stand at the
    // start of the argument.
    EXPECT_EQ((Args{"Ja", "No", "str.t3", "xstr.t1"}), st[0].args);
    EXPECT_EQ(6, st[0].line);

    DscStringTables* en = DscNewStringTables("English");
    st = ReadAll(file, en, true);
    // With English the first table is the wanted one and the Deutsch table is not loaded: its
    // header is swallowed, its string line comes out as an ordinary statement, and str.t1 is still
    // Yes.
    ASSERT_EQ(2u, st.size());
    EXPECT_EQ("string", st[0].keyword);
    EXPECT_EQ((Args{"t1", "Ja"}), st[0].args);
    EXPECT_EQ((Args{"Yes", "No", "str.t3", "xstr.t1"}), st[1].args);
    DscFreeStringTables(de);
    DscFreeStringTables(en);
    DscFreeStringTables(nullptr);
}

TEST(DscReadToken, AnyOtherStatementEndsATable) {
    const char* file = "stringtable English\n"
                       "string a, A\n"
                       "other\n"
                       "string b, B\n"
                       "use str.a, str.b\n";
    DscStringTables* t = DscNewStringTables("English");
    auto st = ReadAll(file, t, true);
    // The statement other closes the table, so string b is handed out instead of being stored, and
    // str.b stays unresolved.
    ASSERT_EQ(3u, st.size());
    EXPECT_EQ("other", st[0].keyword);
    EXPECT_EQ("string", st[1].keyword);
    EXPECT_EQ((Args{"A", "str.b"}), st[2].args);
    DscFreeStringTables(t);
}

TEST(DscReadToken, ResetLoadsTheTablesAfreshForEachPass) {
    TextStream s("stringtable English\nstring a, A\nuse str.a\n");
    DscStringTables* t = DscNewStringTables(nullptr);
    char keyword[DSC_STATEMENT_SIZE], args[DSC_STATEMENT_SIZE];
    int line = 0;
    for (int pass = 0; pass < 2; pass++) {
        rewind(s.f);
        // Rewind and reset go together for a second pass: the tables are filled from the file
        // again, and their lines are consumed as in the first pass.
        DscResetStringTables(t);
        ASSERT_EQ(1, DscReadToken(s.f, keyword, args, &line, t));
        EXPECT_STREQ("A", args);
        EXPECT_EQ(0, DscReadToken(s.f, keyword, args, &line, t));
    }
    // The reset leaves the caller's line counter alone: two passes over three lines give 6.
    EXPECT_EQ(6, line);
    DscFreeStringTables(t);
}

TEST(DscReadToken, WithoutStateStatementsPassUnchanged) {
    auto st = ReadAll("stringtable English\nstring a, A\nuse str.a\n", nullptr, true);
    ASSERT_EQ(3u, st.size());
    EXPECT_EQ("stringtable", st[0].keyword);
    EXPECT_EQ((Args{"str.a"}), st[2].args);
}

TEST(DscReadToken, ExpansionBeyondTheBufferEndsTheListAtAWholeArgument) {
    std::string text(3000, 'y');
    std::string file = "stringtable English\nstring big, " + text + "\nuse str.big, str.big, z\n";
    DscStringTables* t = DscNewStringTables("English");
    auto st = ReadAll(file, t, true);
    ASSERT_EQ(1u, st.size());
    // One expansion of 3000 characters fits and the second does not. It is dropped whole and the
    // list ends there, so the short z is lost as well.
    EXPECT_EQ(Args{text}, st[0].args);
    DscFreeStringTables(t);
}

TEST(DscHeaderKind, ClassifiesTheFiveHeadersExactly) {
    // Kinds are written as numbers, so a renumbering of the constants shows up here. Case and the
    // full word count: Version and versions are no headers.
    struct {
        const char* keyword;
        int kind;
    } cases[] = {{"version", 1},  {"features", 2}, {"init_data", 3}, {"wizard", 4},
                 {"hardware", 5}, {"Version", 0},  {"versions", 0},  {"", 0}};
    for (auto& c : cases)
        EXPECT_EQ(c.kind, DscHeaderKind(c.keyword)) << c.keyword;
}

// The index reads headers only: it must see what DscReadToken hands out of every file, with
// the same string substitutions and line numbers, including tables that another statement
// ends and string statements that then pass as statements.
TEST(DscReadHeaderToken, GivesTheHeadersThatDscReadTokenGives) {
    // The line string late follows an item, so it is a statement, and str.late stays as written in
    // the wizard header. The line versions no must not be taken for a header.
    std::vector<std::string> texts = {
        "stringtable English\n"
        "string t, Title\n"
        "string v, 2.0\n"
        "stringtable Deutsch\n"
        "string t, Titel\n"
        "version \"R [str.v]\", str.t ; a comment, \"with quotes\"\n"
        "item str.t\n"
        "string late, Late\n"
        "wizard w, str.late, str.t\n"
        "stringtable\n"
        "string t, After\n"
        "hardware \"R 1.0\"\n"
        "features str.t\n"
        "\n   ; only a comment\n"
        "init_data x\n"
        "stringtable Deutsch\n"
        "string t, Wieder\n"
        "version \"R ;x\" , str.t\n"
        "versions no\n"
        "string\n"
        "version\n",
    };
    const char* fixtures[] = {"desc\\full.dsc",    "desc\\lang.dsc", "desc\\tree.dsc",
                              "desc\\filters.dsc", "wiz\\full.wiz",  "wiz\\lang.wiz",
                              "index\\hw.dsc",     "index\\de.wiz"};
    for (const char* name : fixtures) {
        texts.push_back(ReadTextFile(DscTestData(name)));
        // An empty text would give no headers from either reader and pass without comparing
        // anything.
        ASSERT_FALSE(texts.back().empty()) << name;
    }
    for (const char* language : {"English", "Deutsch", ""}) {
        for (const std::string& text : texts) {
            DscStringTables* all = DscNewStringTables(language);
            std::vector<Statement> expected;
            // The full reader is the yardstick: its statements, cut down to the headers, are what
            // the header reader has to produce.
            for (const Statement& s : ReadAll(text, all, true))
                if (DscHeaderKind(s.keyword.c_str()) != DSC_HEADER_NONE) expected.push_back(s);
            DscFreeStringTables(all);

            TextStream s(text);
            DscStringTables* headers = DscNewStringTables(language);
            char keyword[DSC_STATEMENT_SIZE], args[DSC_STATEMENT_SIZE];
            int line = 0;
            size_t i = 0;
            while (DscReadHeaderToken(s.f, keyword, args, &line, headers)) {
                // Stops the test at a surplus header, before expected is read past its end;
                // missing headers show in the count after the loop.
                ASSERT_LT(i, expected.size()) << text.substr(0, 60);
                EXPECT_EQ(expected[i].keyword, keyword);
                EXPECT_EQ(expected[i].args, Entries(args)) << expected[i].keyword;
                EXPECT_EQ(expected[i].line, line);
                i++;
            }
            EXPECT_EQ(expected.size(), i) << language << ": " << text.substr(0, 60);
            EXPECT_EQ('\0', keyword[0]);
            DscFreeStringTables(headers);
        }
    }
}
