// Item states from values, the per-state attributes, the leave and enter actions of a change,
// the questions of functions, what each action type hands to the application, menu texts and
// the exit actions at program end.
#include "actiontestutil.h"
#include "objtretestutil.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Link carries the per-state lists: commas separate states, blanks separate the entries of one
// state. Entry 0 belongs to the state in which no expression holds, so "Idle, Up, Down" are states
// 0, 1 and 2. Shorthand tries "#" and "*", Parent and Child have exit entries for the tree walk,
// and Nothing names no function on purpose.
const char* kDescription =
    "device T\n"
    "name Router\n"
    "root 1.3.6.1.4.1.99\n"
    "childs Link, Parent\n"
    "display Link\n"
    "function Log\n"
    "log 0x10, \"$1 on $n $c\"\n"
    "function Ask\n"
    "query 0x121, \"Reset $n?\"\n"
    "log 1, asked $1\n"
    "function Remember\n"
    "query 0x10, \"Clear $1?\", Don't ask again, Clear$1\n"
    "log 1, cleared\n"
    "function Fire\n"
    "setevent Changed\n"
    "function Set\n"
    "text \"Set $1 to $2 on $n\"\n"
    "set 1.7.$1, $2\n"
    "function Tip\n"
    "infotip 2, Port $1 down\n"
    "function Run\n"
    "execute notify $1 -q\n"
    "function Hide\n"
    "exechidden notify $n\n"
    "function View\n"
    "execplugin vpn, RefreshView\n"
    "item Link\n"
    "uses 1.1.0, 1.2.$1\n"
    "states $1 == 1, $1 == 2\n"
    "text Idle, Up, Down\n"
    "image 10, 11, 12\n"
    "flags hide, error, connect flash\n"
    "refresh time:0, time:50 event:Changed, *\n"
    "action leave:Log:L0, enter:Log:E1 leave:Log:L1 leave:Log:L1b, enter:Log:E2 exit:Log:X2 "
    "exit:Nothing exit:Log:X2b\n"
    "item Shorthand\n"
    "text Zero, One, #, *\n"
    "item Parent\n"
    "action exit:Log:P\n"
    "childs Child, Shorthand\n"
    "item Child\n"
    "action exit:Log:C\n";

// The first variable of Link: the root 1.3.6.1.4.1.99 followed by what stands after the leading 1
// of "uses 1.1.0".
const char* kLinkValue = "1.3.6.1.4.1.99.1.0";

// The fixture supplies values through fakes and collects what actions hand over as text lines in
// record. It does not start the SNMP engine, so sets stay queued on the device, where a test can
// inspect them.
struct ObjTreStates : testing::Test {
    MonDevice* device = nullptr;
    MonItem* link = nullptr;
    ActionRecord record;
    void SetUp() override {
        ASSERT_EQ("", LoadDescription(kDescription));
        device = ObjTreCreateDevice("T");
        ASSERT_TRUE(device && device->items);
        link = device->items;
        device->address = inet_addr("10.1.2.3");
        xUtilCopyText(device->password, sizeof device->password, "secret");
        RecordActions(&record);
        // With 0 both expressions of Link are false, so a test starts from a value that belongs to
        // state 0.
        SetFakeInt(kLinkValue, 0);
    }
    void TearDown() override {
        RecordActions(NULL);
        ClearFakeValues();
        SnmpFreeAll();
        ObjTreDestroyDevice(device);
        ObjTreFreeAll();
    }
    // Emptying the record means that the next check sees just the lines added since this one. The
    // questions are kept apart and have to be cleared by the test itself.
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        lines.swap(record.lines);
        return lines;
    }
    // A handler entry made for one test, freed by the fixture's list.
    MonAction* Handler(const char* text) {
        // The entry is parsed against the first device description of the loaded file, so
        // "menu:Log:x" binds to its function Log with x as $1.
        ObjTreFile* file = ObjTreGetFiles();
        MonAction* a = ObjTreParseHandlers(text, device, file->devices, file);
        handlers.push_back(a);
        return a;
    }
    std::vector<MonAction*> handlers;
    // gtest destroys the fixture after TearDown, so the entries outlive the device and stay usable
    // for the whole test body.
    ~ObjTreStates() override {
        for (MonAction* a : handlers)
            ObjTreFreeActions(a);
    }
};

} // namespace

TEST_F(ObjTreStates, StateFollowsTheFirstTrueExpressionAndRunsLeaveBeforeEnter) {
    // The steps build on each other, since the state left by one decides which leave entries the
    // next runs. In the lines, 16 is the 0x10 of the log function, $1 the entry's argument, $n the
    // device name, and $c gives asterisks instead of the community. Leaving state 2 shows no X2:
    // exit entries are not part of a state change.
    struct {
        uint32_t value;
        int state;
        const char* text;
        std::vector<std::string> lines;
    } steps[] = {
        {1,
         1,
         "Up",
         {"log 10.1.2.3 16 L0 on Router ********", "log 10.1.2.3 16 E1 on Router ********"}},
        {1, 1, "Up", {}}, // the same state again runs nothing
        {2,
         2,
         "Down",
         {"log 10.1.2.3 16 L1 on Router ********", "log 10.1.2.3 16 L1b on Router ********",
          "log 10.1.2.3 16 E2 on Router ********"}},
        {3, 0, "Idle", {}}, // state 2 has no leave entries, state 0 no enter entries
        {2,
         2,
         "Down",
         {"log 10.1.2.3 16 L0 on Router ********", "log 10.1.2.3 16 E2 on Router ********"}},
    };
    for (auto& s : steps) {
        SetFakeInt(kLinkValue, s.value);
        // The evaluation returns the new state, stores it in the item and runs the actions of the
        // change, so it must be called once per step.
        EXPECT_EQ(s.state, ObjTreItemEvalState(link)) << s.value;
        EXPECT_EQ(s.state, link->currentState);
        char text[256];
        EXPECT_EQ((int)strlen(s.text), ObjTreItemGetText(link, s.state, text));
        EXPECT_STREQ(s.text, text);
        EXPECT_EQ(s.lines, Take()) << s.value;
    }
    // A failing expression counts as false: a text that is no number compares unequal.
    SetFakeText(kLinkValue, "x");
    // The last step ended in state 2, so the 0 has to come from this evaluation and is not left
    // over.
    EXPECT_EQ(0, ObjTreItemEvalState(link));
}

TEST_F(ObjTreStates, PerStateAttributesUseEntryZeroBeyondTheirCount) {
    // From Link this goes to Parent, to its first child Child and on to Shorthand; the assertion
    // below guards the walk against changes in the description.
    MonItem* shorthand = device->items->nextSibling->firstChild->nextSibling;
    ASSERT_STREQ("Shorthand", shorthand->reference);
    // Link has entries for states 0 to 2, so 3, 9 and -1 all read entry 0. The refresh entry of
    // state 2 is "*", which also means entry 0: time 0 and no event, although the state has a
    // text, an image and flags of its own. Several flags in one entry are combined.
    struct {
        int state;
        const char* text;
        const char* shorthandText;
        int image, flags, refresh;
        const char* events;
    } cases[] = {
        {0, "Idle", "Zero", 10, OBJTRE_FLAG_HIDE, 0, ""},
        {1, "Up", "One", 11, OBJTRE_FLAG_ERROR, 50, "Changed"},
        {2, "Down", "One", 12, OBJTRE_FLAG_CONNECT | OBJTRE_FLAG_FLASH, 0, ""}, // "#": entry 1
        {3, "Idle", "Zero", 10, OBJTRE_FLAG_HIDE, 0, ""},                       // "*": entry 0
        {9, "Idle", "Zero", 10, OBJTRE_FLAG_HIDE, 0, ""},
        {-1, "Idle", "Zero", 10, OBJTRE_FLAG_HIDE, 0, ""},
    };
    for (auto& c : cases) {
        char text[256];
        ObjTreItemGetText(link, c.state, text);
        EXPECT_STREQ(c.text, text) << c.state;
        ObjTreItemGetText(shorthand, c.state, text);
        EXPECT_STREQ(c.shorthandText, text) << c.state;
        EXPECT_EQ(c.image, ObjTreItemGetImage(link, c.state)) << c.state;
        EXPECT_EQ(c.flags, ObjTreItemGetFlags(link, c.state)) << c.state;
        EXPECT_EQ(c.refresh, ObjTreItemGetRefreshTime(link, c.state)) << c.state;
        EXPECT_EQ(c.events, Entries(ObjTreItemGetRefreshEvents(link, c.state))) << c.state;
    }
    // An item without the arrays: no text, 0, NULL.
    char text[256] = "x";
    // The item is Child, which has no text line. The buffer starts as "x", so the empty string
    // checked next shows that the call writes the buffer even when there is no text.
    EXPECT_EQ(0, ObjTreItemGetText(shorthand->parent->firstChild, 1, text));
    EXPECT_STREQ("", text);
    EXPECT_EQ(0, ObjTreItemGetImage(shorthand, 1));
    EXPECT_EQ(0, ObjTreItemGetFlags(shorthand, 1));
    EXPECT_EQ(nullptr, ObjTreItemGetRefreshEvents(shorthand, 1));
    EXPECT_EQ(nullptr, ObjTreItemGetActions(shorthand, 1));
}

TEST_F(ObjTreStates, QueryFlagsChooseButtonsIconAndWhichAnswerRuns) {
    // In these rows the low four bits choose the icon: 0 information, 1 warning, 2 error, and 3 or
    // 15 none. The next four choose the buttons: 1 OK/Cancel, 2 Yes/No, and 0, 3 or 15 a plain OK.
    // The 0x100 bit changes neither, as 0x103 shows; it matters for the answer.
    struct {
        int flags;
        UINT buttons;
        const char* icon;
    } styles[] = {
        {0x00, MB_OK, IDI_INFORMATION},
        {0x121, MB_YESNO, IDI_WARNING},
        {0x12, MB_OKCANCEL, IDI_ERROR},
        {0x1F, MB_OKCANCEL, NULL},
        {0x2F, MB_YESNO, NULL},
        {0x30, MB_OK, IDI_INFORMATION},
        {0xFF, MB_OK, NULL},
        {0x103, MB_OK, NULL},
    };
    for (auto& s : styles) {
        EXPECT_EQ(s.buttons, ObjTreQueryButtons(s.flags)) << s.flags;
        // The icon constants are resource numbers cast to pointers, so they are compared as
        // pointers; a string comparison would read from an invalid address.
        EXPECT_EQ(s.icon, ObjTreQueryIcon(s.flags)) << s.flags;
    }

    // 0x121: a Yes/No question with a warning icon whose action runs on No.
    MonAction* ask = Handler("menu:Ask:now");
    record.answer = 1;
    // The Yes is the answer that does not run this action: the call returns 0, the callback gets
    // status 1 and no log line appears.
    EXPECT_EQ(0, ObjTreRunItemAction(link, ask, RecordDone, 0));
    EXPECT_EQ((std::vector<std::string>{"done 1"}), Take());
    record.answer = 0;
    EXPECT_EQ(1, ObjTreRunItemAction(link, ask, RecordDone, 0));
    EXPECT_EQ((std::vector<std::string>{"log 10.1.2.3 1 asked now", "done 0"}), Take());
    // The question is recorded in both runs, because it is asked before the answer decides. The
    // two dashes stand for the check box text and the INI key, which Ask does not have.
    EXPECT_EQ((std::vector<std::string>{"0x121 Reset Router?|-|-", "0x121 Reset Router?|-|-"}),
              record.questions);

    // With a check box text and an INI key both are expanded; a Yes runs.
    record.questions.clear();
    record.answer = 1;
    // The argument Log turns "Clear $1?" into "Clear Log?" and the key Clear$1 into ClearLog, so
    // an answer is remembered per argument.
    EXPECT_EQ(1, ObjTreRunItemAction(link, Handler("menu:Remember:Log"), RecordDone, 0));
    EXPECT_EQ((std::vector<std::string>{"0x10 Clear Log?|Don't ask again|ClearLog"}),
              record.questions);
    EXPECT_EQ((std::vector<std::string>{"log 10.1.2.3 1 cleared", "done 0"}), Take());
}

TEST_F(ObjTreStates, RememberedAnswerSkipsTheQuestion) {
    char dir[MAX_PATH], ini[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    // The process id in the name keeps test processes running at the same time from sharing the
    // file.
    snprintf(ini, sizeof ini, "%sobjtre-query-%lu.ini", dir, GetCurrentProcessId());
    WritePrivateProfileStringA("Options", "ClearX", "1", ini);
    ObjTreActionHooks hooks = {};
    hooks.iniFile = ini;
    ObjTreSetActionHooks(&hooks);
    // The stored 1 counts as consent for Yes/No (0x20) here and for OK/Cancel (0x10) below.
    EXPECT_EQ(1, AskFunctionQuery(NULL, "Clear?", "Don't ask again", "ClearX", 0x20));
    EXPECT_EQ(1, AskFunctionQuery(NULL, "Clear?", "Don't ask again", "ClearX", 0x10));
    // The hooks point to arrays on this stack frame, so they are taken back before the test
    // returns.
    ObjTreSetActionHooks(NULL);
    DeleteFileA(ini);
}

TEST_F(ObjTreStates, EachActionTypeHandsItsExpandedValuesOn) {
    // In the Run rows the argument is put in quotes and its own quote is escaped, so a"b&c remains
    // a single argument. Without an argument $1 becomes an empty pair of quotes, which keeps -q in
    // second place.
    struct {
        const char* handler;
        std::vector<std::string> lines;
    } cases[] = {
        {"menu:Tip:7", {"tip Router 2 Port 7 down", "done 0"}},
        // Each value stays one argument of the command line.
        {"menu:Run:a\"b&c", {"run notify \"a\\\"b&c\" -q", "done 0"}},
        {"menu:Run", {"run notify \"\" -q", "done 0"}},
        {"menu:Hide", {"hidden notify \"Router\"", "done 0"}},
        {"menu:View", {"view Router vpn RefreshView", "done 0"}},
        {"menu:Missing:1", {"done 1"}}, // bound to no function
        // A value cannot add a line to the log, nor show the community.
        {"menu:Log:$c", {"log 10.1.2.3 16 ******** on Router ********", "done 0"}},
    };
    for (auto& c : cases) {
        // The return value is 1 for the unbound entry as well; what tells it apart is the status 1
        // in its "done" line.
        EXPECT_EQ(1, ObjTreRunItemAction(link, Handler(c.handler), RecordDone, 0)) << c.handler;
        EXPECT_EQ(c.lines, Take()) << c.handler;
    }
    ObjTreArgs args = {};
    MonValue text;
    MonValueInit(&text);
    MonValueSetText(&text, "up\r\nforged 10.9.9.9 line");
    args.values = &text;
    args.count = 1;
    // The value is passed directly as an argument so that it can hold a line break. Carriage
    // return and line feed each become a blank, hence the two blanks after "up". No callback is
    // given, so no "done" line follows.
    ObjTreRunFunction(Handler("menu:Log"), &args, device, nullptr, NULL, nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"log 10.1.2.3 16 up  forged 10.9.9.9 line on Router "
                                        "********"}),
              Take());
    MonValueRelease(&text);
}

TEST_F(ObjTreStates, SetActionsQueueTheValueOnACopyOfTheIdentifier) {
    // The function sets 1.7.$1 to $2 below the root. Argument 7 gives 99.7.7, while x is no number
    // and adds nothing, leaving 99.7. The value 5 is queued as an integer, hello as text, and a
    // missing one as no value. With an empty password the public flag decides between the
    // community "public" and an empty one.
    struct {
        const char* handler;
        int publicFlag;
        const char* password;
        const char* name;
        const char* value;
        const char* community;
    } cases[] = {
        {"menu:Set:7:hello", 0, "secret", "1.3.6.1.4.1.99.7.7", "text:hello", "secret"},
        {"menu:Set:x:hello", 0, "secret", "1.3.6.1.4.1.99.7", "text:hello", "secret"},
        {"menu:Set:2:5", 1, "", "1.3.6.1.4.1.99.7.2", "int:5", "public"},
        {"menu:Set:2", 0, "", "1.3.6.1.4.1.99.7.2", "none:", ""},
    };
    for (auto& c : cases) {
        xUtilCopyText(device->password, sizeof device->password, c.password);
        MonAction* set = Handler(c.handler);
        // This copy is compared after the run, because an expansion written into the stored
        // identifier would spoil the next use of the same entry.
        SnmpOid before = set->setVar->oid;
        EXPECT_EQ(1, ObjTreRunDeviceAction(device, set, RecordDone, c.publicFlag));
        EXPECT_TRUE(Take().empty()); // the callback waits for the answer
        SnmpDevice* d = SnmpFindDevice(device->address);
        ASSERT_TRUE(d && d->requests) << c.handler;
        SnmpRequest* r = d->requests;
        // Requests of earlier cases are still in the list, as nothing sends them here; the newest
        // one is at its end.
        while (r->next)
            r = r->next;
        char name[SNMP_OID_TEXT_ROOM];
        OidToText(&r->name, name, sizeof name);
        EXPECT_STREQ(c.name, name) << c.handler;
        EXPECT_EQ(c.value, Show(r->value)) << c.handler;
        EXPECT_STREQ(c.community, d->writeCommunity) << c.handler;
        EXPECT_EQ(SNMP_REQUEST_SET, r->kind);
        EXPECT_EQ(device, r->userData) << "device actions have the device as context";
        EXPECT_TRUE(OidEqual(&before, &set->setVar->oid)) << "the stored identifier stays";
    }
}

TEST_F(ObjTreStates, MenuTextExpandsTheFunctionTextWithTheEntrysArguments) {
    SetFakeInt(kLinkValue, 255);
    char text[256];
    // The $(1 as hex) in the entry reads the item's first variable, 255, as eight hex digits,
    // whereas $1 in the function's text is the entry's first argument. The result has 28
    // characters, and its first "on" is the second argument.
    EXPECT_EQ(28, ObjTreActionGetMenuText(link, Handler("menu:Set:$(1 as hex):on"), text));
    EXPECT_STREQ("Set 000000FF to on on Router", text);
    // Log has no text line, so there is nothing to show in a menu.
    EXPECT_EQ(0, ObjTreActionGetMenuText(link, Handler("menu:Log:x"), text));
    EXPECT_STREQ("", text);
}

TEST_F(ObjTreStates, SetEventCallsTheSubscribersInOrder) {
    MonItem* parent = link->nextSibling;
    MonItem* child = parent->firstChild;
    // The callbacks are lambdas without captures, as a plain function pointer is needed, so the
    // list has to be static and is emptied for repeated runs.
    static std::vector<MonItem*> called;
    called.clear();
    // Binding the setevent function creates the event; names are compared without case.
    MonAction* fire = Handler("menu:Fire");
    // The names form a list closed by an empty one; the literal's own terminator supplies that
    // last zero. Here the second name is the one that matches.
    ObjTreSubscribeEvents(child, "Other\0changed\0", [](MonItem* i) { called.push_back(i); });
    ObjTreSubscribeEvents(link, "Changed\0", [](MonItem* i) { called.push_back(i); });
    EXPECT_EQ(1, ObjTreRunItemAction(parent, fire, RecordDone, 0));
    // Child comes first because it subscribed first, although Link stands before it in the tree.
    // Parent fired the event without being subscribed and is not called.
    EXPECT_EQ((std::vector<MonItem*>{child, link}), called);
    EXPECT_EQ((std::vector<std::string>{"done 0"}), Take());
}

TEST_F(ObjTreStates, ExitActionsRunPerItemDepthFirstOverTheDeviceList) {
    MonDevice* second = ObjTreCreateDevice("T");
    ASSERT_TRUE(second);
    second->address = inet_addr("10.1.2.4");
    device->next = second;
    // The fake value is set by identifier without an address, so the Link items of both devices
    // read 2.
    SetFakeInt(kLinkValue, 2);
    // Entering state 2 logs E2; then the exit entries of state 2 (the unbound one in between
    // does not hold up the others), and those of the parent and child; the display item is
    // not part of the tree.
    ObjTreRunAllExitActions(device);
    // The second device is unlinked before it is destroyed, so the first does not keep a pointer
    // to freed memory when TearDown destroys it.
    device->next = nullptr;
    std::vector<std::string> expected;
    // All six lines of the first device come before those of the second, and a parent's exit entry
    // comes before its child's. The second device is given no password in this test and still logs
    // the same asterisks.
    for (const char* address : {"10.1.2.3", "10.1.2.4"}) {
        std::string a = std::string("log ") + address + " 16 ";
        for (const char* what : {"L0", "E2", "X2", "X2b", "P", "C"})
            expected.push_back(a + what + " on Router ********");
    }
    EXPECT_EQ(expected, Take());
    EXPECT_EQ(2, second->items->currentState);
    // The display item is built from Link too and would read the same 2, so its state 0 shows that
    // it was not evaluated.
    EXPECT_EQ(0, device->displayItems->currentState);
    ObjTreDestroyDevice(second);
}
