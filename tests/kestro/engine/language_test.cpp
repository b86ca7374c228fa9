// The object-tree description language: values, diagnostics, declarations, inheritance, string
// tables, language selection, handler lists, refresh entries and maps.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "objtretestutil.h"

namespace {

// Most tests here pass a short description to LoadDescription, then compare the diagnostics it
// returns or walk the declarations reachable from ObjTreGetFiles. Entries turns a stored
// multi-string into one string joined with "|", so a whole attribute is checked in one comparison.
// The loaded tree is global state: TearDown frees it after each test, and each LoadDescription
// call frees it before reading. Declaration pointers therefore hold only until the next load, and
// a test that loads twice has to look its items up again.
struct ObjTreLanguage : testing::Test {
    void TearDown() override { ObjTreFreeAll(); }
};

// Searches the files and their items in list order and returns the first exact, case-sensitive
// match without looking at constraints. With two items of one name, the later one is reachable
// only by walking the list. The result is null when nothing matches and belongs to the loaded
// tree.
ObjTreItemDecl* Item(const char* name) {
    for (ObjTreFile* f = ObjTreGetFiles(); f; f = f->next)
        for (ObjTreItemDecl* d = f->items; d; d = d->next)
            if (strcmp(d->name, name) == 0) return d;
    return nullptr;
}

} // namespace

// The rows are C literals, so a doubled backslash is a single one in the description. Inside
// quotes, backslash and n give a line break, while an unknown escape such as backslash x leaves
// just the x. Quoted pieces that touch or are parted by spaces join, so "ab"   "cd" gives abcd,
// but a bare word between them keeps the whole value raw, quotes included. A str. reference is
// replaced only at the start of a word and only for a known name: str.Other and xstr.Name stay as
// written.
TEST_F(ObjTreLanguage, ScansValuesWithQuotesEscapesAndStringReferences) {
    struct {
        const char* line;
        const char* values;
    } cases[] = {
        {"text plain, second", "plain|second"},
        {"text \"a\\nb\"", "a\nb"},
        {"text \"q\\\"q\", \"back\\\\slash\", \"\\x\"", "q\"q|back\\slash|x"},
        {"text \"ab\"   \"cd\"", "abcd"},
        {"text \"a\" x \"b\"", "\"a\" x \"b\""},
        {"text \"a;b,c\" ; comment", "a;b,c"},
        {"text a,,b", "a"}, // an empty value ends the list
        {"text str.Name", "Port"},
        {"text \"Hi \" str.Name", "Hi Port"},
        {"text str.Name \" 1\"", "Port 1"},
        {"text str.Other, xstr.Name", "str.Other|xstr.Name"},
        {"text <inherited>, $1 == 3", "<inherited>|$1 == 3"},
        {"text a, \\ ; continued\n  b", "a|b"},
        {"text \"a\\", "\"a"},
        {"text \"one \\\ntwo\"", "\"one"}, // inside quotes "\" is an escape, not a continuation
        {"text $(1 sub 2 3)   ", "$(1 sub 2 3)"},
    };
    for (auto& c : cases) {
        // The string table comes first so that str.Name resolves to Port by the time the row's
        // line is read. Each row is then the fourth line, inside item X.
        std::string text = "stringtable English\nstring Name, Port\nitem X\n";
        text += c.line;
        text += "\n";
        LoadDescription(text.c_str());
        ObjTreItemDecl* x = Item("X");
        // Stops before x is dereferenced; the row's line in the message tells which case failed.
        ASSERT_TRUE(x) << c.line;
        EXPECT_EQ(c.values, Entries(x->text)) << c.line;
    }
}

TEST_F(ObjTreLanguage, ReportsBadLinesWithFileAndLineAndGoesOn) {
    struct {
        const char* text;
        const char* output;
    } cases[] = {
        {"states 1\nitem A\n", "ObjTre: kestro.dsc(1): Found unexpected token\n"},
        {"item A\n\n; comment\nbogus 1\nitem B\n",
         "ObjTre: kestro.dsc(4): Found unexpected token\n"},
        {"item A\ntext\tTab\n", "ObjTre: kestro.dsc(2): Found unexpected token\n"},
        {"item A <TypeA, TypeB\nitem B\n",
         "ObjTre: kestro.dsc(1): Missing '>' after constraits list\n"},
        {"item A\ntext one \\two\nitem B\n", "ObjTre: kestro.dsc(2): Unrecognized stuff: \\two\n"},
        {"item P1\ntext a\nitem P2\ntext b\nitem A: P1, P2\nimage 1\nitem B\n",
         "ObjTre: kestro.dsc(5): Deriving from multiple objects with overlapping attributes!\n"},
        {"item A\nstring Late, x\nitem B\n", "ObjTre: kestro.dsc(2): Found unexpected token\n"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.output, LoadDescription(c.text)) << c.text;
        // Where the text declares item B after the bad line, B must exist, which proves that
        // reading went on. Rows without item B pass through the strstr half.
        EXPECT_TRUE(Item("B") || strstr(c.text, "item B") == nullptr) << c.text;
    }
}

TEST_F(ObjTreLanguage, ReadsEveryKeywordIntoItsDeclaration) {
    const char* text = "device TypeA\n"
                       "name Router A\n"
                       "vendor Olvarn\n"
                       "root 1.3.6.1.2.1, 1.3.6.1.4.1.99\n"
                       "detect 1.1.1.0, RouterA\n"
                       "register 50, enter:Poll\n"
                       "childs Sys, Ports\n"
                       "display Sys\n"
                       "plugins Acc\n"
                       "option checkbox:ShowAll:1, Show all\n"
                       "option radiogroup:Mode:0, Mode, 3, Off, On\n"
                       "item <TypeA> Sys\n"
                       "uses 1.1.5.0, 1.2.2.1.10.$1\n"
                       "states $1 == 1, $1 == 2\n"
                       "text Idle, Up, Down\n"
                       "image 1, *, 3\n"
                       "flags hide, clone flash, error connect\n"
                       "action menu:Reset, enter:Log\n"
                       "refresh time:50 event:Changed\n"
                       "childs Port:1\n"
                       "term Load, $1 + 1\n"
                       "term Double, $1 * 2\n"
                       "function Reset\n"
                       "text Reset $n\n"
                       "query 0x121, Really?, Ask again, ResetKey\n"
                       "set 2.1.3.0, 1\n"
                       "function Log\n"
                       "log 1, Port $1\n"
                       "function Other\n"
                       "execute ping $a\n"
                       "exechidden x\n"
                       "map <TypeA> Status\n"
                       "from 1, 2\n"
                       "to up, down, other\n"
                       "plugin Acc\n"
                       "uses 2.1.4.$1\n"
                       "event x\n";
    EXPECT_EQ("ObjTre: kestro.dsc(37): Found unexpected token\n", LoadDescription(text));
    ObjTreFile* f = ObjTreGetFiles();
    // The checks below dereference the head of each list, so a missing kind of declaration has to
    // end the test here.
    ASSERT_TRUE(f && f->devices && f->items && f->functions && f->maps && f->plugins);
    ObjTreDeviceDecl* d = f->devices;
    EXPECT_STREQ("TypeA", d->typeName);
    EXPECT_EQ("Router A", Entries(d->name));
    EXPECT_EQ("Olvarn", Entries(d->vendor));
    // Values stay as text at this stage: identifiers, $1 and numbers such as 0x121 come back
    // exactly as written.
    EXPECT_EQ("1.3.6.1.2.1|1.3.6.1.4.1.99", Entries(d->root));
    EXPECT_EQ("1.1.1.0|RouterA", Entries(d->detect));
    EXPECT_EQ("50|enter:Poll", Entries(d->reg));
    EXPECT_EQ("Sys|Ports", Entries(d->childs));
    EXPECT_EQ("Sys", Entries(d->display));
    EXPECT_EQ("Acc", Entries(d->plugins));
    // Option lines accumulate, one multi-string per line, so index 1 is the radiogroup line. The
    // terms of an item work the same way.
    ASSERT_EQ(2, ObjTreLineListCount(d->options));
    EXPECT_EQ("radiogroup:Mode:0|Mode|3|Off|On", Entries(d->options[1]));

    ObjTreItemDecl* i = f->items;
    EXPECT_STREQ("Sys", i->name);
    EXPECT_EQ("TypeA", Entries(i->constraints));
    EXPECT_EQ("1.1.5.0|1.2.2.1.10.$1", Entries(i->uses));
    EXPECT_EQ("$1 == 1|$1 == 2", Entries(i->states));
    EXPECT_EQ("Idle|Up|Down", Entries(i->text));
    EXPECT_EQ("1|*|3", Entries(i->image));
    EXPECT_EQ("hide|clone flash|error connect", Entries(i->flags));
    EXPECT_EQ("menu:Reset|enter:Log", Entries(i->action));
    // Only the comma separates values, so two settings parted by a space remain one entry.
    EXPECT_EQ("time:50 event:Changed", Entries(i->refresh));
    EXPECT_EQ("Port:1", Entries(i->childs));
    ASSERT_EQ(2, ObjTreLineListCount(i->terms));
    EXPECT_EQ("Double|$1 * 2", Entries(i->terms[1]));

    ObjTreFunctionDecl* fn = f->functions;
    EXPECT_EQ("Reset $n", Entries(fn->text));
    EXPECT_EQ("0x121|Really?|Ask again|ResetKey", Entries(fn->query));
    // An action is stored with its keyword as the first entry, which is how set, log and
    // exechidden can share one field.
    EXPECT_EQ("set|2.1.3.0|1", Entries(fn->action));
    EXPECT_EQ("log|1|Port $1", Entries(fn->next->action));
    EXPECT_EQ("exechidden|x", Entries(fn->next->next->action)); // a later action line replaces

    EXPECT_EQ("TypeA", Entries(f->maps->constraints));
    EXPECT_EQ("1|2", Entries(f->maps->from));
    EXPECT_EQ("up|down|other", Entries(f->maps->to));
    EXPECT_EQ("2.1.4.$1", Entries(f->plugins->uses));
}

// Covers what a derived item takes from its bases. Merged has two bases with a text, which would
// normally be an overlap, but the merge marker asks for both: t0, t1 from BasePort and o0 from
// Other land between first and last. The marker is matched without regard to case.
TEST_F(ObjTreLanguage, InheritsFromEarlierUnconstrainedDeclarations) {
    const char* text = "item BasePort\n"
                       "states A, B\n"
                       "text t0, t1\n"
                       "image 7\n"
                       "term Base, 1\n"
                       "item BasePort <TypeA>\n" // constrained: never a base
                       "states X\n"
                       "item Other\n"
                       "text o0\n"
                       "flags hide\n"
                       "term Other, 2\n"
                       "item Port <TypeA, TypeB>: BasePort\n"
                       "states <inherited>, $1 == 3\n"
                       "image 9\n"
                       "term Own, 0\n"
                       "item Merged: BasePort, Missing, Other\n"
                       "text first, <INHERITED-MERGE>, last\n"
                       "item Bare: Other\n";
    // The base called Missing does not exist, and the empty output shows that an unknown base is
    // skipped without a diagnostic.
    EXPECT_EQ("", LoadDescription(text));
    ObjTreItemDecl* port = Item("Port");
    ASSERT_TRUE(port);
    EXPECT_EQ("TypeA|TypeB", Entries(port->constraints));
    // The marker is replaced in place by the base's A and B. An X here would mean that the
    // constrained BasePort, declared later under the same name, had been taken as the base.
    EXPECT_EQ("A|B|$1 == 3", Entries(port->states));
    EXPECT_EQ("t0|t1", Entries(port->text)); // absent: copied from the one base
    EXPECT_EQ("9", Entries(port->image));    // given: stays
    // Terms add up instead of replacing each other: the item's own come first, then the inherited
    // ones, so Base is at index 1.
    ASSERT_EQ(2, ObjTreLineListCount(port->terms));
    EXPECT_EQ("Base|1", Entries(port->terms[1]));

    ObjTreItemDecl* merged = Item("Merged");
    EXPECT_EQ("first|t0|t1|o0|last", Entries(merged->text));
    EXPECT_EQ("A|B", Entries(merged->states));
    EXPECT_EQ("hide", Entries(merged->flags));
    ASSERT_EQ(2, ObjTreLineListCount(merged->terms));
    // Without own terms the bases contribute in the order of the header: Base at index 0, Other at
    // index 1.
    EXPECT_EQ("Other|2", Entries(merged->terms[1]));
    EXPECT_EQ("", Entries(merged->constraints));

    ObjTreItemDecl* bare = Item("Bare");
    EXPECT_EQ("o0", Entries(bare->text));
    // Compared with null directly, because Entries returns an empty string both for null and for
    // an empty list.
    EXPECT_EQ(nullptr, bare->states);
}

TEST_F(ObjTreLanguage, OverlappingBasesKeepTheOwnAttribute) {
    const char* text = "function A\ntext a\nfunction B\ntext b\n"
                       "function C: A, B\ntext <inherited>\n"
                       "function D: A, B\n";
    std::string out = LoadDescription(text);
    EXPECT_EQ(
        "ObjTre: kestro.dsc(5): Deriving from multiple objects with overlapping attributes!\n"
        "ObjTre: kestro.dsc(7): Deriving from multiple objects with overlapping attributes!\n",
        out);
    // Functions are linked in the order of declaration A, B, C, D, so two steps from the head
    // reach C and one more reaches D.
    ObjTreFunctionDecl* c = ObjTreGetFiles()->functions->next->next;
    EXPECT_EQ("<inherited>", Entries(c->text));
    EXPECT_EQ(nullptr, c->next->text);
}

// A table on the first line serves as the fallback for every language, and a table of the selected
// language overrides it. With English, Up comes from the English table while Down, which is
// missing there, falls back to Unten. A language line limits the declarations after it until a
// star or a bare language line lifts the limit.
TEST_F(ObjTreLanguage, StringTablesAndLanguageSelection) {
    const char* text = "stringtable Deutsch\n"
                       "string Up, Oben\n"
                       "string Down, Unten\n"
                       "stringtable English\n"
                       "string Up, Up\n"
                       "stringtable Francais\n"
                       "string Up, Haut\n"
                       "item T\n"
                       "text str.Up, str.Down\n"
                       "language Deutsch\n"
                       "item OnlyGerman\n"
                       "language *\n"
                       "item Everyone\n"
                       "language\n"
                       "item AlsoEveryone\n";
    LoadDescription(text, "English");
    EXPECT_EQ("Up|Unten", Entries(Item("T")->text));
    EXPECT_EQ(nullptr, Item("OnlyGerman"));
    EXPECT_TRUE(Item("Everyone") && Item("AlsoEveryone"));

    // The lower-case name shows that languages are matched without regard to case. This load frees
    // the first tree, so T is looked up again.
    LoadDescription(text, "deutsch");
    EXPECT_EQ("Oben|Unten", Entries(Item("T")->text));
    EXPECT_TRUE(Item("OnlyGerman"));

    // A first table that is not the first line is loaded only for its own language.
    LoadDescription("item A\nstringtable Deutsch\nstring K, Ja\nitem B\ntext str.K\n", "English");
    // A reference that no loaded table resolves stays in the value as written and is not emptied.
    EXPECT_EQ("str.K", Entries(Item("B")->text));
}

TEST_F(ObjTreLanguage, DeclarationNamesAndBasesAcrossLines) {
    const char* text = "item Base\ntext b\n"
                       "item Child : Base \\\n"
                       "    ; the base list goes on\n"
                       "  , Base\n"
                       "image 1\n";
    EXPECT_EQ("ObjTre: kestro.dsc(5): Deriving from multiple objects with overlapping "
              "attributes!\n",
              LoadDescription(text));
    ObjTreItemDecl* child = Item("Child");
    ASSERT_TRUE(child);
    EXPECT_EQ(nullptr, child->text); // two bases with text: neither is taken
    EXPECT_EQ("1", Entries(child->image));
}

TEST_F(ObjTreLanguage, LoadsEveryMatchingFileAndFreesThem) {
    // The count below covers the whole list, so nothing loaded earlier may remain in it.
    ObjTreFreeAll();
    std::string pattern = std::string(OLVARN_TEST_DATA) + "/kest*.dsc";
    testing::internal::CaptureStdout();
    ObjTreLoad(pattern.c_str(), "English");
    std::string out = testing::internal::GetCapturedStdout();
    int files = 0;
    for (ObjTreFile* f = ObjTreGetFiles(); f; f = f->next)
        files++;
    // The number is tied to the test data directory: another file there matching kest*.dsc changes
    // it.
    EXPECT_EQ(2, files);
    EXPECT_EQ("", out);
    ObjTreFreeAll();
    EXPECT_EQ(nullptr, ObjTreGetFiles());
}

// Feeds values far longer than usual and lines that are no valid text, then checks that the items
// around them are complete.
TEST_F(ObjTreLanguage, LongLinesAndMalformedTextNeverStopTheReader) {
    std::string longValue(3000, 'v');
    std::string text = "item Long\ntext " + longValue + ", \"" + std::string(600, 'q') + "\"\n";
    text += "item Junk <\n"; // constraints that never close
    text += "\"\"\"\n";      // quotes only
    // Control characters and a byte above 127. A zero byte could not be tested this way, since the
    // text is handed over as a C string and would end there.
    text += std::string("\x01\x02 \xff\n", 5);
    text += "item Next\ntext ok\n";
    text += "item Last\ntext end \\"; // a continuation at the end of the file
    std::string out = LoadDescription(text.c_str());
    // Only this diagnostic is searched for; what the other broken lines report is left open.
    EXPECT_NE(std::string::npos, out.find("kestro.dsc(3): Missing '>' after constraits list\n"));
    ObjTreItemDecl* item = Item("Long");
    ASSERT_TRUE(item);
    EXPECT_EQ(longValue + "|" + std::string(600, 'q'), Entries(item->text));
    ASSERT_TRUE(Item("Next"));
    EXPECT_EQ("ok", Entries(Item("Next")->text));
    ASSERT_TRUE(Item("Last"));
    // With no line left to join, the final backslash is dropped and the value before it is kept.
    EXPECT_EQ("end", Entries(Item("Last")->text));
}
