// Device and item instances from the fixture descriptions: lookups, per-state lists, variables,
// handler lists, options, maps, identifications, clones and the depth limit.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "objtretestutil.h"

namespace {

// Each test starts from an empty store, loads the same fixture descriptions in English and
// requires a load that returns 1 and prints nothing. The tests then build devices by type name and
// compare the resulting structures, mostly through VarText, TokensText and Entries, which turn a
// variable, an expression or a list into one string. Devices are destroyed in the test bodies, so
// before TearDown frees the descriptions.
struct ObjTreInstance : testing::Test {
    void SetUp() override {
        ObjTreFreeAll();
        std::string path = std::string(OLVARN_TEST_DATA) + "/kestbase.dsc";
        testing::internal::CaptureStdout();
        ASSERT_EQ(1, ObjTreLoadFile(path.c_str(), "English"));
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
    }
    void TearDown() override { ObjTreFreeAll(); }
};

// Joins the resolved numeric identifier and the template left over from it:
// "1.3.6.1.2.1.2.2.1.8|$i" has a part still to fill in, nothing after the bar means the identifier
// is complete, and a lone "|" means that nothing was resolved.
std::string VarText(const MonQueryVar& var) {
    char text[SNMP_OID_TEXT_ROOM] = "";
    OidToText(&var.oid, text, sizeof text);
    return std::string(text) + "|" + var.templ;
}

// A code other than 0 marks an operator and is printed as its number; code 0 marks an operand,
// printed with its kind. An operand, operator 14 and a number thus give "text:$1 op14 int:2".
std::string TokensText(const ObjTreExpr& expr) {
    std::string s;
    for (int i = 0; i < expr.count; i++) {
        if (i) s += " ";
        s += expr.tokens[i].code ? "op" + std::to_string(expr.tokens[i].code)
                                 : Show(expr.tokens[i].operand);
    }
    return s;
}

} // namespace

TEST_F(ObjTreInstance, BuildsTheDeviceWithItsItemsDisplayPluginsAndOptions) {
    // The type is found regardless of case, and typeName keeps the spelling of the caller.
    MonDevice* d = ObjTreCreateDevice("routera");
    ASSERT_TRUE(d);
    EXPECT_STREQ("routera", d->typeName);
    EXPECT_STREQ("Router A", d->name);
    EXPECT_STREQ("Olvarn", d->vendor);
    EXPECT_EQ(50, d->pollInterval);
    ASSERT_TRUE(d->registerActions && d->registerActions->next);
    EXPECT_EQ(OBJTRE_ACTION_ENTER, d->registerActions->kind);
    EXPECT_EQ(OBJTRE_TYPE_SETEVENT, d->registerActions->type);
    ASSERT_TRUE(d->events);
    // Compares pointers: the action refers to the device's own event object, not to a second one
    // of the same name.
    EXPECT_EQ(d->events, d->registerActions->event);
    EXPECT_STREQ("Changed", d->events->name);
    EXPECT_EQ(d->events, ObjTreFindEvent(d, "CHANGED"));
    EXPECT_EQ(OBJTRE_TYPE_SET, d->registerActions->next->type);

    // Missing is skipped; its siblings are built.
    MonItem* sys = d->items;
    ASSERT_TRUE(sys && sys->nextSibling);
    EXPECT_EQ(nullptr, sys->nextSibling->nextSibling);
    EXPECT_STREQ("System", sys->reference);
    EXPECT_EQ("System", Entries(sys->texts));
    ASSERT_EQ(1, sys->useCount);
    EXPECT_EQ("1.3.6.1.2.1.1.5.0|", VarText(sys->uses[0]));

    MonItem* ports = sys->nextSibling;
    MonItem* port1 = ports->firstChild;
    ASSERT_TRUE(port1 && port1->nextSibling);
    EXPECT_EQ(ports, port1->parent);
    EXPECT_STREQ("Port:2", port1->nextSibling->reference);
    ASSERT_EQ(2, port1->useCount);
    EXPECT_EQ("1.3.6.1.2.1.2.2.1.8|$i", VarText(port1->uses[0]));
    EXPECT_EQ("1.3.6.1.4.1.4711.9.1|$1", VarText(port1->uses[1]));
    ASSERT_EQ(2, port1->stateCount);
    EXPECT_EQ("text:$1 op14 int:2", TokensText(port1->states[1]));
    ASSERT_EQ(3, port1->imageCount);
    EXPECT_EQ(1, port1->images[1]); // "*" stands for entry 0
    EXPECT_EQ(3, port1->images[2]);
    ASSERT_EQ(2, port1->flagCount);
    EXPECT_EQ(OBJTRE_FLAG_HIDE, port1->flags[0]);
    EXPECT_EQ(OBJTRE_FLAG_CLONE | OBJTRE_FLAG_FLASH, port1->flags[1]);
    ASSERT_EQ(2, port1->actionCount);
    EXPECT_STREQ("$1", port1->actions[0]->args);
    EXPECT_EQ(OBJTRE_TYPE_LOG, port1->actions[0]->type);
    // The building step keeps "$1" as written; no value is put in at this point.
    EXPECT_EQ("1|Port $1", Entries(port1->actions[0]->values));
    EXPECT_EQ(OBJTRE_ACTION_LEAVE, port1->actions[1]->kind);

    ASSERT_TRUE(d->displayItems);
    EXPECT_EQ(nullptr, d->displayItems->parent);
    EXPECT_EQ(nullptr, d->displayItems->nextSibling);
    ASSERT_TRUE(d->plugins);
    EXPECT_STREQ("Accounting", d->plugins->name);
    ASSERT_EQ(2, d->plugins->varCount);
    EXPECT_EQ("1.3.6.1.4.1.4711.5.1|$1", VarText(d->plugins->vars[1])); // "#": entry before

    MonOption* show = d->options;
    ASSERT_TRUE(show && show->next);
    EXPECT_EQ(nullptr, show->next->next); // "option broken" gives none
    EXPECT_STREQ("ShowAll", show->name);
    EXPECT_EQ(OBJTRE_OPTION_CHECKBOX, show->kind);
    EXPECT_EQ(1, show->defaultValue);
    EXPECT_EQ("Show all", Entries(show->labels));
    EXPECT_EQ(OBJTRE_OPTION_RADIOGROUP, show->next->kind);
    EXPECT_EQ(2, show->next->defaultValue);
    // The list keeps all five entries in the order of the declaration, so a reader of the labels
    // must not take the first one for a choice.
    EXPECT_EQ("Mode|36|Off|On|Auto", Entries(show->next->labels));
    ObjTreDestroyDevice(d);
}

TEST_F(ObjTreInstance, ConstrainedDeclarationsWinForTheirType) {
    MonDevice* a = ObjTreCreateDevice("RouterA");
    MonDevice* b = ObjTreCreateDevice("RouterB");
    ASSERT_TRUE(a && b);
    EXPECT_STREQ("Router B", b->name);
    // The same path through both trees reaches the same declared name, so the differences below
    // come only from the type constraint.
    MonItem* portA = a->items->nextSibling->firstChild;
    MonItem* portB = b->items->nextSibling->firstChild;
    // In the texts "#" stays an entry of its own, whereas the shorthands in states, flags and
    // images are already replaced when the item is built.
    EXPECT_EQ("$(i) idle|$(i) up|#", Entries(portA->texts));
    EXPECT_EQ("other port", Entries(portB->texts));
    EXPECT_EQ(0, portB->useCount);
    EXPECT_EQ(nullptr, ObjTreCreateDevice("Unknown"));
    ObjTreDestroyDevice(a);
    ObjTreDestroyDevice(b);
}

TEST_F(ObjTreInstance, AnswersDeviceTypeIdentifications) {
    char text[256];
    SnmpOid oid;
    ASSERT_EQ(1, ObjTreDeviceIdOid(0, &oid));
    // The identifier is wrapped in a variable with an empty template only so that VarText can
    // print it.
    EXPECT_EQ("1.3.6.1.2.1.1.2.0|", VarText(MonQueryVar{oid, "", 0, 0}));
    ASSERT_EQ(1, ObjTreDeviceIdText(0, text));
    EXPECT_STREQ("1.3.6.1.4.1.4711.1", text);
    ASSERT_EQ(1, ObjTreDeviceIdType(1, text));
    EXPECT_STREQ("RouterB", text);
    ASSERT_EQ(1, ObjTreDeviceIdOid(1, &oid)); // 1.1.2.0 under the inherited roots
    EXPECT_EQ("1.3.6.1.2.1.1.2.0|", VarText(MonQueryVar{oid, "", 0, 0}));
    // The fixture has two identifications, so 2 is the first index past the end; it and a negative
    // index give 0.
    EXPECT_EQ(0, ObjTreDeviceIdOid(2, &oid));
    EXPECT_EQ(0, ObjTreDeviceIdText(2, text));
    EXPECT_EQ(0, ObjTreDeviceIdType(-1, text));
    ASSERT_EQ(1, ObjTreDeviceTypeById("RouterB", text));
    EXPECT_STREQ("RouterB", text);
    // The identification is compared with its case, unlike the type name given to
    // ObjTreCreateDevice.
    EXPECT_EQ(0, ObjTreDeviceTypeById("routerb", text));
    EXPECT_EQ(0, ObjTreDeviceTypeById(nullptr, text));
    EXPECT_EQ(0, ObjTreDeviceTypeById("RouterB", nullptr));
}

TEST_F(ObjTreInstance, ClonesShareTheDeclarationPartsAndOwnTheirVariables) {
    MonDevice* d = ObjTreCreateDevice("RouterA");
    MonItem* port = d->items->nextSibling->firstChild;
    // baseLength marks how much of the identifier comes from the declaration. It has to be set
    // before the index is appended, or the 7 would count as part of the base and the clone would
    // keep it.
    port->uses[1].baseLength = port->uses[1].oid.length;
    // A copy by value, taken while the identifier is still without its index, to compare the clone
    // with.
    SnmpOid base = port->uses[1].oid;
    MonValue seven;
    MonValueInit(&seven);
    MonValueSetInt(&seven, 7);
    OidAppendIndex(&port->uses[1].oid, &seven);
    MonItem* clone = ObjTreCloneItem(port);
    ASSERT_TRUE(clone);
    EXPECT_EQ(1, clone->cloneIndex);
    // Equal pointers mean that the parts of the declaration are shared, so freeing a clone must
    // leave them to the item it came from. Only the uses array is the clone's own, because its
    // identifiers change per clone.
    EXPECT_EQ(port->states, clone->states);
    EXPECT_EQ(port->texts, clone->texts);
    EXPECT_EQ(port->parent, clone->parent);
    EXPECT_NE(port->uses, clone->uses);
    EXPECT_EQ(1, OidEqual(&base, &clone->uses[1].oid)); // cut back to the base
    EXPECT_STREQ("$1", clone->uses[1].templ);
    EXPECT_EQ(nullptr, clone->firstChild);
    EXPECT_EQ(0, clone->termCount);
    // A clone linked into the tree is freed as a clone with the device.
    clone->nextSibling = port->nextSibling;
    // The clone has to take over the successor first; linked the other way round, it would point
    // to itself and the following port would drop out of the tree.
    port->nextSibling = clone;
    ObjTreDestroyDevice(d);
}

TEST_F(ObjTreInstance, HandlerListsAndRefreshEntries) {
    ObjTreFile* file = ObjTreGetFiles();
    MonDevice* d = ObjTreCreateDevice("RouterA");
    // Blanks outside parentheses separate the handlers, and the first two colons split each into
    // kind, function and arguments. "menuex:Poll:a:(b c)" therefore keeps "a:(b c)" as its
    // arguments, with the later colon and the blank.
    MonAction* a = ObjTreParseHandlers(
        "menu:Reset:$(1 as hex) enter:Log  lonely bogus:Log exit:Missing: menuex:Poll:a:(b c)", d,
        file->devices, file);
    ASSERT_TRUE(a);
    EXPECT_EQ(OBJTRE_ACTION_MENU, a->kind);
    EXPECT_STREQ("$(1 as hex)", a->args); // the blank inside the parentheses stays
    EXPECT_EQ("Reset $n", Entries(a->menuText));
    EXPECT_EQ(OBJTRE_TYPE_SET, a->type);
    EXPECT_EQ("1.3.6.1.4.1.4711.1.9|$1", VarText(*a->setVar));
    EXPECT_EQ("1", Entries(a->setValues));
    MonAction* b = a->next;
    ASSERT_TRUE(b);
    EXPECT_EQ(OBJTRE_ACTION_ENTER, b->kind);
    // Without a second colon there are no arguments at all, so args is null; "exit:Missing:" below
    // has the colon and gets an empty text instead. Code that reads args must allow for both.
    EXPECT_EQ(nullptr, b->args);
    EXPECT_EQ(OBJTRE_TYPE_LOG, b->type);
    MonAction* c = b->next; // "lonely" has one part only
    ASSERT_TRUE(c);
    // An unknown kind does not drop the handler: it stays in the list with no kind, its function
    // still bound.
    EXPECT_EQ(OBJTRE_ACTION_NONE, c->kind);
    EXPECT_EQ(OBJTRE_TYPE_LOG, c->type);
    MonAction* e = c->next;
    ASSERT_TRUE(e);
    EXPECT_EQ(OBJTRE_ACTION_EXIT, e->kind);
    // A function that is not declared leaves an unbound action in the list.
    EXPECT_EQ(OBJTRE_TYPE_UNBOUND, e->type);
    EXPECT_STREQ("", e->args);
    MonAction* f = e->next;
    ASSERT_TRUE(f);
    EXPECT_STREQ("a:(b c)", f->args);
    EXPECT_EQ(OBJTRE_TYPE_SETEVENT, f->type);
    EXPECT_EQ(nullptr, f->next);
    ObjTreFreeActions(a);

    // Keys are found regardless of case, words without a known key are passed over, and an event
    // without a name adds no entry.
    struct {
        const char* text;
        int time;
        const char* events;
    } cases[] = {
        {"time:50 event:Changed event:Reset", 50, "Changed|Reset"},
        {"  TIME:7 junk Event:X", 7, "X"},
        {"event:", 0, ""},
        {"", 0, ""},
    };
    for (auto& c : cases) {
        MonRefresh r;
        // The structure goes in uninitialised, so the parser must set the time and the events even
        // for an empty text.
        ObjTreParseRefresh(c.text, &r);
        EXPECT_EQ(c.time, r.time) << c.text;
        EXPECT_EQ(c.events, Entries(r.events)) << c.text;
        ObjTreFreeRefresh(&r);
    }
    ObjTreDestroyDevice(d);
}

TEST(ObjTreInstanceText, PerStateShorthandsOptionsAndUnresolvedVariables) {
    // The first number of a variable picks a root, counted from 1, and 0 means that the rest is
    // absolute. "2.1.5" takes the second root, 1.3.6.1.4.1, and appends 1.5.
    LoadDescription("device D\nroot 1.3.6.1.2.1, 1.3.6.1.4.1\nchilds I\n"
                    "item I\nuses 3.1.2, 0.1.3.6.1.$1, 2.1.5, 1.x.$(a b).c$2, 2.1.2$1\n"
                    "states A, #, #\nflags *, #, bogus connect\n"
                    "map <D> Priority\nfrom 1\nto constrained\n"
                    "map Priority\nfrom 1\nto plain\n"
                    "map Other <X>\nfrom 1\n");
    MonDevice* d = ObjTreCreateDevice("D");
    ASSERT_TRUE(d && d->items);
    MonItem* i = d->items;
    ASSERT_EQ(5, i->useCount);
    EXPECT_EQ("|", VarText(i->uses[0])); // root 3 of two: empty
    EXPECT_EQ("1.3.6.1|$1", VarText(i->uses[1]));
    EXPECT_EQ("1.3.6.1.4.1.1.5|", VarText(i->uses[2]));
    // A letter stands for its character code, so "x" becomes 120. The template begins at the first
    // part with a "$", and the blank in its parentheses does not end the entry.
    EXPECT_EQ("1.3.6.1.2.1.120|$(a b).c$2", VarText(i->uses[3]));
    // The 2 touches the "$1" and so belongs to the template; as a number of the identifier it
    // would be complete before the value is known.
    EXPECT_EQ("1.3.6.1.4.1.1|2$1", VarText(i->uses[4]));
    ASSERT_EQ(3, i->stateCount);
    // "#" repeats the entry before it, which may itself be a repeat: entry 2 copies entry 1, which
    // already holds A.
    for (int s = 0; s < 3; s++)
        EXPECT_EQ("text:A", TokensText(i->states[s])) << s;
    ASSERT_EQ(3, i->flagCount);
    EXPECT_EQ(0, i->flags[1]); // "*" at entry 1 is entry 0, itself a word of no flag
    // An unknown word in an entry is passed over and the known one beside it still counts.
    EXPECT_EQ(OBJTRE_FLAG_CONNECT, i->flags[2]);
    ASSERT_TRUE(d->maps && d->maps->next);
    // Three map declarations leave two maps for this device, with the one constrained to its type
    // at the head. A number in a map becomes an integer operand, a word stays text.
    EXPECT_EQ("text:constrained", Show(d->maps->to[0]));
    EXPECT_EQ("int:1", Show(d->maps->from[0]));
    EXPECT_EQ(nullptr, d->maps->next->next);

    // Each line is a list of strings with a null character after each one: the head, then the
    // labels. A head without a label or without a colon gives no option. An unknown kind gives 0
    // and keeps its default, and a default that is no number counts as 0.
    struct {
        const char* line;
        const char* name;
        int kind;
        int def;
    } options[] = {
        {"checkbox:ShowAll:1\0Show all\0", "ShowAll", 1, 1},
        {"CHECK:A:x\0l\0", "A", 1, 0},
        {"radio:B\0l\0", "B", 2, 0},
        {"list:C:3\0l\0", "C", 0, 3},
        {"checkboxes:D:1\0l\0", "D", 0, 1},
        {"checkbox:E:1\0", nullptr, 0, 0},
        {"nocolon\0l\0", nullptr, 0, 0},
    };
    for (auto& o : options) {
        MonOption* opt = ObjTreNewOption(o.line);
        if (!o.name) {
            EXPECT_EQ(nullptr, opt) << o.line;
            continue;
        }
        ASSERT_TRUE(opt) << o.line;
        EXPECT_STREQ(o.name, opt->name);
        EXPECT_EQ(o.kind, opt->kind) << o.line;
        EXPECT_EQ(o.def, opt->defaultValue) << o.line;
        // These options belong to no device, so the test frees them itself, the two members before
        // the structure that holds them.
        free(opt->name);
        free(opt->labels);
        free(opt);
    }
    ObjTreDestroyDevice(d);
    ObjTreFreeAll();
}

TEST(ObjTreInstanceText, AnItemThatListsItselfTwiceStopsAtTheFirstDeepPath) {
    // Without a stop this tree would have 2^100 items.
    LoadDescription("device D\nchilds N\nitem N\nuses 0.1.3.6.1\nchilds N, N\n");
    testing::internal::CaptureStdout();
    MonDevice* d = ObjTreCreateDevice("D");
    EXPECT_EQ("ObjTre: Max tree depth exceeded\n", testing::internal::GetCapturedStdout());
    ASSERT_TRUE(d);
    int levels = 0;
    for (MonItem* i = d->items; i; i = i->firstChild) {
        // Once the limit is met, the second N is left out on every level too, so a single chain
        // remains and the message appears once. The device itself is still returned.
        EXPECT_EQ(nullptr, i->nextSibling);
        levels++;
    }
    EXPECT_EQ(OBJTRE_MAX_TREE_DEPTH, levels);
    ObjTreDestroyDevice(d);
    ObjTreFreeAll();
}

TEST(ObjTreInstanceText, DropsTheLevelBeyondTheDepthLimitOnce) {
    LoadDescription("device D\nchilds N\nitem N\nuses 0.1.3.6.1\nchilds N\n");
    testing::internal::CaptureStdout();
    MonDevice* d = ObjTreCreateDevice("D");
    EXPECT_EQ("ObjTre: Max tree depth exceeded\n", testing::internal::GetCapturedStdout());
    ASSERT_TRUE(d);
    int levels = 0;
    for (MonItem* i = d->items; i; i = i->firstChild)
        levels++;
    EXPECT_EQ(OBJTRE_MAX_TREE_DEPTH, levels);
    ObjTreDestroyDevice(d);
    // The counter is back at zero: a second device gets the same tree.
    testing::internal::CaptureStdout();
    d = ObjTreCreateDevice("D");
    // The text is not compared here, but the call is needed to end the capture.
    testing::internal::GetCapturedStdout();
    levels = 0;
    for (MonItem* i = d->items; i; i = i->firstChild)
        levels++;
    EXPECT_EQ(OBJTRE_MAX_TREE_DEPTH, levels);
    ObjTreDestroyDevice(d);
    ObjTreFreeAll();
}

TEST(ObjTreInstanceText, LongIdentifierTextsStayUnresolved) {
    // Ones at the even places and dots at the odd ones give 125 numbers in 249 characters,
    // beginning and ending with a digit.
    std::string root(249, '1');
    for (size_t k = 1; k < root.size(); k += 2)
        root[k] = '.';
    std::string text = "device D\nroot " + root + "\nchilds I\nitem I\nuses 1.2.3.4.5.6.7\n";
    LoadDescription(text.c_str());
    MonDevice* d = ObjTreCreateDevice("D");
    ASSERT_TRUE(d && d->items && d->items->useCount == 1);
    // Root 1 with ".2.3.4.5.6.7" would take 249 + 12 = 261 characters, more than a text of 256
    // holds. The variable keeps its place in the list, with an empty identifier.
    EXPECT_EQ(0, d->items->uses[0].oid.length);
    char out[256];
    // Only ".2" is added here: 251 characters and the closing null fit into the 256.
    EXPECT_EQ(1, ObjTreResolveBaseOid("1.2", ObjTreGetFiles()->devices, out));
    EXPECT_EQ(root + ".2", out);
    MonQueryVar var;
    std::string oidText = "1.3.6.1.$" + std::string(300, '1');
    EXPECT_EQ(0, ObjTreParseOidSpec(oidText.c_str(), &var)); // a template beyond its room
    // var went in uninitialised, so the failing call itself has to leave both parts empty.
    EXPECT_EQ(0, var.oid.length);
    EXPECT_STREQ("", var.templ);
    ObjTreDestroyDevice(d);
    ObjTreFreeAll();
}
