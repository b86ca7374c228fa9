// Templates: references, built-in names, formats, maps, call arguments, the depth limit of
// self-referring terms and maps, and the command-line and log-line forms.
#include "objtretestutil.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const char* kDescription = "device T\n"
                           "name My Router\n"
                           "vendor Olvarn\n"
                           "root 1.3.6.1.2.1\n"
                           "childs Port:3\n"
                           "option checkbox:Opt:1, Option\n"
                           "map Status\n"
                           "from 1, 2\n"
                           "to up, down, other\n"
                           "map Echo\n"
                           "from $(f sub 0)\n" // a text entry is a template
                           "to [$f]\n"
                           "map Strict\n"
                           "from 1\n"
                           "to one\n"
                           "map Self\n"
                           "from 1\n"
                           "to $(f map Self)\n"
                           "map Swing\n"
                           "to $(f map Round)\n"
                           "map Round\n"
                           "to $(f map Swing)\n"
                           "item Port\n"
                           "uses 1.1.1.0, 1.1.2.0, 1.1.3.0, 1.1.4.0, 1.1.5.0\n"
                           "term Zero, 0\n"
                           "term One, 1\n"
                           "term Two, 2\n"
                           "term Three, 3\n"
                           "term Double, $1 * 2\n"
                           "term Loop, $(Loop) + 1\n"
                           "term Ping, $(Pong)\n"
                           "term Pong, $(Ping)\n"
                           "term SelfMap, $(One map Self)\n"
                           "childs Sub:$(Two)\n"
                           "item Sub\n"
                           "childs\n";

struct ObjTreTemplate : testing::Test {
    MonDevice* device = nullptr;
    MonItem* item = nullptr;
    void SetUp() override {
        EXPECT_EQ("", LoadDescription(kDescription));
        device = ObjTreCreateDevice("T");
        ASSERT_TRUE(device && device->items);
        item = device->items;
        const unsigned char addr[4] = {192, 168, 1, 2};
        memcpy(&device->address, addr, 4);
        device->responding = 1;
        xUtilCopyText(device->password, sizeof device->password, "secret");
        // These are $1 to $5 of the Port item: a number, a text of hex digits, a list for tok, an
        // address in text form, and a text with a quote for the command-line test.
        SetFakeInt("1.3.6.1.2.1.1.1.0", 255);
        SetFakeText("1.3.6.1.2.1.1.2.0", "abcdef");
        SetFakeText("1.3.6.1.2.1.1.3.0", "a,b,c");
        SetFakeText("1.3.6.1.2.1.1.4.0", "10.0.0.1");
        SetFakeText("1.3.6.1.2.1.1.5.0", "x\"y");
    }
    void TearDown() override {
        ClearFakeValues();
        // The device was created from the loaded description, so it is destroyed before the
        // descriptions are freed.
        ObjTreDestroyDevice(device);
        ObjTreFreeAll();
    }
    // Show puts the kind before the value, so a test fails on a wrong kind as well as on a wrong
    // value. The expansion must return 1 even when the result is none. Without a second argument
    // the Port item is the context.
    std::string ItemText(const char* templ, MonItem* in = nullptr) {
        MonValue v;
        MonValueInit(&v);
        EXPECT_EQ(1, ObjTreExpandItemText(templ, in ? in : item, &v));
        std::string s = Show(v);
        MonValueRelease(&v);
        return s;
    }
};

} // namespace

TEST_F(ObjTreTemplate, ExpandsReferencesInTheItemContext) {
    // One reference with nothing around it keeps its kind; a single trailing space already makes
    // the result text. A short name without brackets is one letter long, so "$name" is "$n"
    // followed by "ame". Arithmetic belongs to the term, not to the template: $(Double) is 255 * 2
    // = 510, but the "+ 1" after "$(double)" stays as plain text. Term and property names ignore
    // case.
    struct {
        const char* templ;
        const char* result;
    } cases[] = {
        {"$1", "int:255"}, // a reference alone keeps its kind
        {"$$1", "text:$1"},
        {"Load: $1%", "text:Load: 255%"},
        {"$1 ", "text:255 "},
        {"$1$2", "text:255abcdef"},
        {"$(1)", "int:255"},
        {"$6", "none:"}, // beyond the item's variables
        {"$", "none:"},
        {"a$-b", "text:a-b"}, // a "$" that begins no reference is dropped
        {"$(1", "text:(1"},
        {"$()", "text:()"},
        {"", "text:"},
        {"$n", "text:My Router"},
        {"$N", "text:My Router"},
        {"$name", "text:My Routerame"},
        {"$(NAME)", "text:My Router"},
        {"$v $(vendor)", "text:Olvarn Olvarn"},
        {"$a", "ipaddr:192.168.1.2"},
        {"$c", "text:secret"},
        {"$e", "int:0"},
        {"$(void)", "none:"},
        {"$0", "none:"},
        {"$i", "int:3"},
        {"$(Double)", "int:510"},
        {"$(double) + 1", "text:510 + 1"},
        {"$(Opt)", "int:1"},
        {"$(Unknown)", "none:"},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.result, ItemText(c.templ)) << c.templ;
    // $e follows this flag, which was still 0 when the table above ran.
    device->noAnswer = 1;
    EXPECT_EQ("int:1", ItemText("$e"));
}

TEST_F(ObjTreTemplate, AppliesFormats) {
    struct {
        const char* templ;
        const char* result;
    } cases[] = {
        {"$(1 as hex)", "text:000000FF"},
        {"$(1 / 1000 as int)", "int:255"}, // "/" must be glued to its number: malformed
        {"$(1 /100)", "int:2"},
        {"$(1 /0)", "int:255"},
        {"$(1 +1 as hex)", "text:00000100"},
        {"$(1 *2 -10)", "int:255"}, // two operators: malformed
        {"$(2 )", "int:0"},
        {"$(One select off on)", "text:on"},
        {"$(Zero select off on)", "text:off"},
        {"$(Two select off on)", "int:2"},
        {"$(1 select)", "int:255"},
        {"$(1 as)", "int:255"},
        {"$(1 as int extra)", "int:255"},
        {"$(1 as hex select a)", "int:255"},
        {"$(1 as weird)", "int:255"},
        {"$(2 sub 2 3)", "text:cde"},
        {"$(2 sub -2)", "text:ef"},
        {"$(2 sub 0 -1)", "text:abcde"},
        {"$(2 sub 10)", "text:"},
        {"$(2 sub -10 2)", "text:ab"},
        {"$(2 sub 1 -10)", "text:"},
        {"$(2 sub 1 2 3)", "text:abcdef"},
        // Numbers beyond any length, down to the lowest the number type holds.
        {"$(2 sub -99999999999999999999999)", "text:abcdef"},
        {"$(2 sub 0 -99999999999999999999999)", "text:"},
        {"$(2 sub 99999999999999999999999)", "text:"},
        {"$(3 tok 1 ,)", "text:b"},
        {"$(3 tok 5 ,)", "text:"},
        {"$(3 tok)", "text:a,b,c"},
        {"$(4 ipaddr as ipaddr)", "ipaddr:10.0.0.1"},
        {"$(4 ipaddr)", "int:167772161"},
        {"$(4 ipaddr hex)", "text:10.0.0.1"}, // two input words: malformed
        {"$(4 int)", "int:10"},
        {"$(2 hex)", "int:11259375"},
        {"$(1 type)", "text:int"},
        {"$(2 type)", "text:string"},
        {"$(a type)", "text:ipaddr"},
        {"$(void type)", "text:void"},
        {"$(One map Status)", "text:up"},
        {"$(Two map Status)", "text:down"},
        {"$(Three map Status)", "text:other"},
        {"$(One map status)", "text:up"},
        {"$(One map Missing)", "int:1"},
        {"$(One map Status extra)", "int:1"},
        {"$(2 map Echo)", "text:[abcdef]"},
        {"$(1 map Echo)", "text:[255]"},
        {"$(Two map Strict)", "int:2"}, // no entry applies and there is no default
    };
    // For the maps: 3 matches neither 1 nor 2 in Status and takes the default "other", while
    // Strict has no default and hands 2 back unchanged. The "from" entry of Echo expands to the
    // text of the value itself, so it matches whatever comes in.
    for (auto& c : cases)
        EXPECT_EQ(c.result, ItemText(c.templ)) << c.templ;
}

TEST_F(ObjTreTemplate, SelfReferringTermsAndMapsEndWithNone) {
    EXPECT_EQ("none:", ItemText("$(Loop)"));
    EXPECT_EQ("none:", ItemText("$(Ping)"));
    // A reference that ends with none adds an empty text when other text surrounds it, so only
    // "x", "-" and "y" remain.
    EXPECT_EQ("text:x-y", ItemText("x$(Loop)-$(Pong)y"));
    EXPECT_EQ("text:[255]", ItemText("[$(Loop)$1]")); // later references still resolve
    EXPECT_EQ("none:", ItemText("$(SelfMap)"));
    // The limit has to hold across two maps that call each other, not just for one that calls
    // itself.
    EXPECT_EQ("none:", ItemText("$(One map Swing)"));
    ObjTreExpr expr;
    ObjTreCompileExpr("$(Loop) == 16", &expr);
    MonValue v;
    MonValueInit(&v);
    ASSERT_EQ(1, ObjTreEvalExpr(expr.tokens, expr.count, item, &v));
    // The comparison with none still evaluates and yields the number 0, so an expression over an
    // endless term is false and not an error.
    EXPECT_EQ("int:0", Show(v));
    ObjTreFreeTokens(&expr);
    MonValueRelease(&v);
}

TEST_F(ObjTreTemplate, InstanceNumbersOfChildrenAndClones) {
    MonItem* sub = item->firstChild;
    ASSERT_TRUE(sub);
    EXPECT_EQ("int:2", ItemText("$i", sub)); // Sub:$(Two) expanded in the parent's context
    MonItem* clone = ObjTreCloneItem(item);
    MonItem* clone2 = ObjTreCloneItem(clone);
    // The Port item has instance 3 from "childs Port:3"; its clone gets 4 and the clone of that
    // clone 5.
    EXPECT_EQ("int:4", ItemText("$i", clone));
    EXPECT_EQ("int:5", ItemText("$(instance)", clone2));
    EXPECT_EQ("none:", ItemText("$(Double)", clone)); // clones have no terms
    // The test frees the clones itself, the later one first, before TearDown destroys the device.
    ObjTreFreeClone(clone2);
    ObjTreFreeClone(clone);
}

TEST_F(ObjTreTemplate, ParsesCallArgumentsAndExpandsFunctionTexts) {
    ObjTreArgs args = {};
    // The return value counts the arguments of this call only, while the list grows: 3 and then 4
    // make the 7 values compared below. The list therefore has to start zeroed.
    EXPECT_EQ(3, ObjTreParseArgs("1:$2:abc", device, item, &args));
    // Plain numbers become int, in hex form too, so 0x10 is 16. 4294967295 doesn't fit a signed
    // 32-bit number and stays text, and so does the 000000FF that the hex format made.
    EXPECT_EQ(4, ObjTreParseArgs("$$x:0x10:4294967295:$(1 as hex)", device, item, &args));
    std::vector<std::string> shown;
    for (int i = 0; i < args.count; i++)
        shown.push_back(Show(args.values[i]));
    EXPECT_EQ((std::vector<std::string>{"int:1", "text:abcdef", "text:abc", "text:$x", "int:16",
                                        "text:4294967295", "text:000000FF"}),
              shown);

    MonValue v;
    MonValueInit(&v);
    // Here numbers mean the call's arguments and not the item's variables: $3 gives "abc", where
    // the item's own $3 would be "a,b,c". Names such as $n still come from the device. The same v
    // is passed to each of these calls and released once at the end.
    ObjTreExpandFunctionText("$2 on $n ($3)", args.values, args.count, device, item, &v);
    EXPECT_EQ("text:abcdef on My Router (abc)", Show(v));
    ObjTreExpandFunctionText("$1", args.values, args.count, device, item, &v);
    EXPECT_EQ("int:1", Show(v));
    ObjTreExpandFunctionText("$9$(Double)", args.values, args.count, device, item, &v);
    EXPECT_EQ("text:510", Show(v)); // beyond the arguments: none, an empty text here
    // An empty function text gives none, unlike an empty item template, which gives an empty text.
    ObjTreExpandFunctionText("", args.values, args.count, device, nullptr, &v);
    EXPECT_EQ("none:", Show(v));
    ObjTreExpandFunctionText("$(Double)", args.values, args.count, device, nullptr, &v);
    EXPECT_EQ("none:", Show(v)); // terms need an item

    MonValue mapped;
    MonValueInit(&mapped);
    MonValueSetText(&mapped, "q");
    // In a map text both $f and $(from) are the value being mapped. There is no item here, so $1
    // adds nothing.
    ObjTreExpandMapText("<$f|$(from)|$1>", device, &mapped);
    EXPECT_EQ("text:<q|q|>", Show(mapped));
    MonValueRelease(&mapped);
    MonValueRelease(&v);
    ObjTreFreeArgs(&args);
}

namespace {

// Windows' own parser is the judge of the quoting: the tests compare the arguments a started
// program would see, not the quoted text. Widening and narrowing character by character is enough
// because the test strings are plain ASCII.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::wstring wide(line.begin(), line.end());
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> args;
    // A null argv, the parser's sign of failure, gives an empty list, which then fails the
    // comparison.
    for (int i = 0; argv && i < count; i++) {
        std::wstring w(argv[i]);
        args.emplace_back(w.begin(), w.end());
    }
    // The array and its strings are one block, so it is freed only after each argument has been
    // copied.
    LocalFree(argv);
    return args;
}

} // namespace

TEST_F(ObjTreTemplate, CommandLinesKeepEachValueOneArgument) {
    // A backslash right before a closing quote must be doubled, or the parser takes the quote as a
    // character and pulls "next" into the same argument. This concerns backslashes at the end of a
    // value, as in C:\dir\, and also the template's own when the value after them is empty. A
    // value inside the template's quotes uses those. An empty value still has to arrive as an
    // argument, and CR and LF each become a space.
    struct {
        const char* templ;
        const char* value;
        std::vector<std::string> args;
    } cases[] = {
        {"ping $1", "a b", {"ping", "a b"}},
        {"ping $1 -n 1", "x\" & calc \"y", {"ping", "x\" & calc \"y", "-n", "1"}},
        {"tool $1 next", "C:\\dir\\", {"tool", "C:\\dir\\", "next"}},
        {"tool \"--name=$1\" next", "a\"b\\", {"tool", "--name=a\"b\\", "next"}},
        {"tool \"C:\\x\\$1\" next", "a\\b", {"tool", "C:\\x\\a\\b", "next"}},
        {"tool --host=$1", "h t", {"tool", "--host=h t"}},
        {"tool $1", "", {"tool", ""}},
        {"tool \"C:\\dir\\$1\" next", "", {"tool", "C:\\dir\\", "next"}},
        {"tool \\$1 next", "x y", {"tool", "\\x y", "next"}},
        {"tool $1", "two\r\nlines", {"tool", "two  lines"}},
        {"$1", "prog arg", {"prog arg"}},
    };
    for (auto& c : cases) {
        MonValue arg, v;
        MonValueInit(&arg);
        MonValueInit(&v);
        MonValueSetText(&arg, c.value);
        ObjTreExpandFunctionTextAs(c.templ, &arg, 1, device, item, OBJTRE_EXPAND_COMMAND, &v);
        // The text member is read below, so any other kind has to end the test first.
        ASSERT_EQ(MON_VALUE_TEXT, v.kind) << c.templ;
        EXPECT_EQ(c.args, SplitCommandLine(v.value.text)) << c.templ << " -> " << v.value.text;
        MonValueRelease(&arg);
        MonValueRelease(&v);
    }
    // Device properties and SNMP values handed on as arguments are quoted the same way.
    ObjTreArgs args = {};
    ObjTreParseArgs("$5", device, item, &args);
    MonValue v;
    MonValueInit(&v);
    ObjTreExpandFunctionTextAs("ping $n $1", args.values, args.count, device, item,
                               OBJTRE_EXPAND_COMMAND, &v);
    // The exact text is compared here: My Router needs quotes for its space, and the quote inside
    // x"y is escaped with a backslash.
    EXPECT_STREQ("ping \"My Router\" \"x\\\"y\"", v.value.text);
    MonValueRelease(&v);
    ObjTreFreeArgs(&args);
}

TEST_F(ObjTreTemplate, LogLinesKeepValuesOnOneLineAndHideTheCommunity) {
    MonValue arg, v;
    MonValueInit(&arg);
    MonValueInit(&v);
    // CR, LF and the delete character each become one space, so a value can't begin a log line of
    // its own. The line end written in the template itself is kept.
    MonValueSetText(&arg, "up\r\n1.2.3.4 forged line\x7f");
    ObjTreExpandFunctionTextAs("Port $1 on $a with $c $(community)\n", &arg, 1, device, item,
                               OBJTRE_EXPAND_LOG, &v);
    // The community "secret" has six characters but shows as eight stars, in the short and the
    // long form alike. The two spaces before "on" are the replaced delete character and the
    // template's own space.
    EXPECT_EQ("text:Port up  1.2.3.4 forged line  on 192.168.1.2 with ******** ********\n",
              Show(v));
    // A value that passes through a format is cleaned as well; "sub 0" returns the whole text, so
    // just the replaced characters differ.
    ObjTreExpandFunctionTextAs("$(1 sub 0)", &arg, 1, device, item, OBJTRE_EXPAND_LOG, &v);
    EXPECT_EQ("text:up  1.2.3.4 forged line ", Show(v));
    MonValueRelease(&arg);
    MonValueRelease(&v);
}
