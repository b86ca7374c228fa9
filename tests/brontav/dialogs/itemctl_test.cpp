// Item controls and editing rules on real dialogs built from items: init shows the values,
// messages change the controls as a user would, apply gives the value texts back, the rules
// refresh and enable other items, and the message and confirm dialogs are answered by a timer.
#include "dlgtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Set before a dialog is created, because PageProc hands it to the item rules with each message
// and the dialog itself carries no pointer to its section. The most recently built page owns it,
// so two pages with different sections cannot be used side by side.
CfgSection* gSection; // the tree of the page under test

INT_PTR CALLBACK PageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // TRUE leaves the default focus to the system. The values are not set here: Page calls
    // CfgItemInitAll once creation has returned.
    if (message == WM_INITDIALOG) return TRUE;
    return ItemPageMessage(dialog, message, wParam, lParam, gSection);
}

// A page of the section's items as a real dialog, initialised with their values.
struct Page {
    HWND dialog = NULL;
    // With init 0 the controls stay as the template made them. The TestSection must be declared
    // before the Page, so that the window is destroyed before the items it refers to are freed.
    explicit Page(TestSection& s, int init = 1) {
        // The bar classes hold the trackbar. They must be registered before the dialog is created,
        // since creation fails when a control in the template has an unknown class.
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        gSection = s.section;
        DLGTEMPLATE* tpl =
            BuildDlgTemplate(GetModuleHandleA(NULL), s.first(), "Page", DLG_KIND_CONFIG_PAGE);
        // Hidden until a test needs the focus: Wine takes long to destroy a shown window without
        // a window manager.
        if (tpl) tpl->style &= ~WS_VISIBLE;
        // The dialog is modeless and has no owner. The call returns at once, the tests drive the
        // controls with sent messages instead of a message loop, and FindPopup can tell the page
        // from a popup by the missing owner.
        dialog = CreateDialogIndirectParamA(GetModuleHandleA(NULL), tpl, NULL, PageProc, 0);
        free(tpl);
        if (dialog && init) CfgItemInitAll(dialog, s.first(), CFG_ITEM_BASE_ID, s.section);
    }
    ~Page() { DestroyWindow(dialog); }
    // Ids are looked up from the item and not counted by the tests. An item with several controls
    // has them on consecutive ids, so Id + 1 is the second radio button or the value text of a
    // slider.
    int Id(CfgItem* item) const { return FindItemControl(dialog, item); }
    HWND Control(CfgItem* item) const { return GetDlgItem(dialog, Id(item)); }
    std::string Text(HWND control) const {
        char text[256];
        GetWindowTextA(control, text, sizeof text);
        return text;
    }
    std::string Text(CfgItem* item) const { return Text(Control(item)); }
    // The text of the control after the item's first one (a slider's value static).
    std::string After(CfgItem* item) const { return Text(GetDlgItem(dialog, Id(item) + 1)); }
    // Turns the two special results into readable text for comparing: NULL means the entry was
    // refused, and CFG_ITEM_NO_VALUE, recognised by its address and not its characters, means
    // there is nothing to store. The NULL check must come first, as a std::string cannot be built
    // from NULL.
    std::string Apply(CfgItem* item) const {
        const char* value = CfgItemApply(dialog, Id(item), gSection, NULL);
        if (!value) return "<invalid>";
        if (value == CFG_ITEM_NO_VALUE) return "<nothing>";
        return value;
    }
    // Puts text in as one piece, so the keystroke filter does not see it. Text set by a program
    // does not count as a user's edit, hence the modify flag is set by hand. No focus message
    // follows; a test that wants the rules for leaving a field sends EN_KILLFOCUS itself.
    void Type(CfgItem* item, const char* text) const {
        HWND edit = Control(item);
        SetWindowTextA(edit, text);
        SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    }
    // Sends one WM_CHAR per character, so each passes the keystroke filter of the edit. The cast
    // through unsigned char keeps a character such as \xe9 at 0xE9; a signed char would be
    // extended to a huge WPARAM.
    void Keys(HWND edit, const char* keys) const {
        for (const char* k = keys; *k; k++)
            SendMessageA(edit, WM_CHAR, (WPARAM)(unsigned char)*k, 1);
    }
};

// Answers the popups of the thread in order: each gets its button, after the text was typed
// into its edit 3132 when one is given. The texts of the answered popups are recorded.
struct Answer {
    int button;
    const char* typed;
};
// Used up from the front, one entry per popup. gSeen grows by one text for each answer, so its
// size is the number of popups that appeared and were answered.
std::vector<Answer> gAnswers;
std::vector<std::string> gSeen;

BOOL CALLBACK FindPopup(HWND window, LPARAM lParam) {
    char klass[16];
    GetClassNameA(window, klass, sizeof klass);
    // The owner test leaves out the page under test even when it is shown. The enabled test picks
    // the topmost of stacked popups: while a message box is open over the confirm dialog, the
    // confirm dialog is disabled and must not receive the answer meant for the message.
    if (IsWindowVisible(window) && IsWindowEnabled(window) && strcmp(klass, "#32770") == 0 &&
        GetWindow(window, GW_OWNER)) {
        *(HWND*)lParam = window;
        return FALSE;
    }
    // TRUE goes on to the next window. If none fits, the caller's handle keeps its NULL and the
    // timer tries again at its next tick.
    return TRUE;
}

// Runs inside the modal loop of the popup, which dispatches the timer while the test is still
// waiting in the call that opened it. Once the answers are used up a further popup stays open and
// the test waits, so the list has to cover each popup that can come.
void CALLBACK AnswerTimer(HWND, UINT, UINT_PTR, DWORD) {
    HWND popup = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindPopup, (LPARAM)&popup);
    if (!popup || gAnswers.empty()) return;
    Answer a = gAnswers.front();
    gAnswers.erase(gAnswers.begin());
    char text[1024] = "";
    // The text comes from whichever of the two controls the popup has. If both exist 3105 wins,
    // and if neither does an empty text is recorded, so the count in gSeen still matches the
    // answers given.
    if (GetDlgItem(popup, 10005)) GetDlgItemTextA(popup, 10005, text, sizeof text);
    if (GetDlgItem(popup, 3105)) GetDlgItemTextA(popup, 3105, text, sizeof text);
    gSeen.push_back(text);
    if (a.typed) SetDlgItemTextA(popup, 3132, a.typed);
    // Posted, not sent, so that this callback returns before the popup closes. Posted messages are
    // taken from the queue ahead of timer messages, so the click is handled before another tick
    // could spend a second answer on the same popup.
    PostMessageA(popup, WM_COMMAND, MAKEWPARAM(a.button, BN_CLICKED), 0);
}

// Keeps the timer running for one scope. The destructor leaves gSeen alone, so a test closes the
// scope first and then checks the texts; the next Answering clears them.
struct Answering {
    UINT_PTR timer;
    explicit Answering(std::vector<Answer> answers) {
        gAnswers = answers;
        gSeen.clear();
        // Without a window the passed id is ignored and the system returns a new one, which
        // KillTimer needs.
        timer = SetTimer(NULL, 0, 30, AnswerTimer);
    }
    ~Answering() { KillTimer(NULL, timer); }
};

// The item owns its value as a heap string. The old one is freed before the copy is made, so value
// must not point into it. NULL leaves the item without a value.
void SetValue(CfgItem* item, const char* value) {
    free(item->value);
    item->value = value ? _strdup(value) : NULL;
}

} // namespace

TEST(ItemControls, InitShowsValuesAndApplyGivesThemBackUnchanged) {
    TestSection s;
    CfgItem* ip = s.Add(ITEM_ENTRYFIELD_IPADDRESS, "Address", "ip");
    CfgItem* number = s.Add(ITEM_ENTRYFIELD_NUMERIC, "Number", "number");
    // Hexadecimal text is accepted as input but shown and given back in decimal: 0x10 becomes 16.
    SetValue(number, "0x10");
    CfgItem* state = s.Add(ITEM_READONLY_TEXT, "State", "state");
    // The two lists are matched by position: value "1" is the second entry of item_value, so the
    // second text, "Up", is shown.
    SetAttrList(state, "item_text", {"Down", "Up"});
    SetAttrList(state, "item_value", {"0", "1"});
    SetValue(state, "1");
    CfgItem* slider = s.Add(ITEM_NUMERIC_SLIDER, "Level", "level");
    // A reversed range with its larger end first. The position counts from range_min, so the value
    // 30 lies at 100 - 30 = 70, while the text beside the slider still says 30.
    SetAttrNumber(slider, "range_min", 100);
    SetAttrNumber(slider, "range_max", 0);
    SetAttrText(slider, "unit", "dB");
    SetValue(slider, "30");
    CfgItem* onoff = s.Add(ITEM_ONOFF_SWITCH, "Enabled", "enabled");
    SetAttrList(onoff, "value_list", {"no", "yes"});
    // Not in value_list, so the switch is shown off and applying it gives the first entry, "no".
    SetValue(onoff, "maybe");
    CfgItem* mode = s.Add(ITEM_SELECTION_BUTTONS, "Mode", "mode");
    SetAttrList(mode, "button_text", {"Fast", "Slow"});
    SetAttrList(mode, "button_value", {"f", "s"});
    // Matches neither button value, so no button is checked. Applying then gives the number of
    // buttons and not an entry of button_value: "2" here, and "3" for the three buttons of the
    // next item, whose value 7 is past the end.
    SetValue(mode, "x");
    CfgItem* plain = s.Add(ITEM_SELECTION_BUTTONS, "Plain", "plain");
    SetAttrList(plain, "button_text", {"A", "B", "C"});
    SetValue(plain, "7");
    CfgItem* speed = s.Add(ITEM_SELECTION_LIST, "Speed", "speed");
    SetAttrList(speed, "item_text", {"Slow", "Medium", "Fast"});
    SetAttrList(speed, "item_value", {"10", "100", "1000"});
    SetValue(speed, "100");
    CfgItem* day = s.Add(ITEM_ENTRYFIELD_DATE, "Day", "day");
    SetValue(day, "24122026");
    CfgItem* clock = s.Add(ITEM_ENTRYFIELD_TIME, "Clock", "clock");
    SetValue(clock, "07:05");
    Page page(s);
    ASSERT_TRUE(page.dialog);

    // The item has no value at all, and the address field shows zeros for it and not an empty
    // text.
    EXPECT_EQ("0.0.0.0", page.Text(ip));
    EXPECT_EQ("16", page.Text(number));
    EXPECT_EQ("Up", page.Text(state));
    EXPECT_EQ(70, SendMessageA(page.Control(slider), TBM_GETPOS, 0, 0));
    EXPECT_EQ("30 dB", page.After(slider));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(page.dialog, page.Id(onoff)));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(page.dialog, page.Id(mode)));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(page.dialog, page.Id(mode) + 1));
    EXPECT_EQ(1, SendMessageA(page.Control(speed), CB_GETCURSEL, 0, 0));
    EXPECT_EQ(0u, slider->changed) << "showing the slider's value is no change";

    struct {
        CfgItem* item;
        const char* value;
    } cases[] = {
        {ip, "0.0.0.0"}, {number, "16"}, {slider, "30"},    {onoff, "no"},    {mode, "2"},
        {plain, "3"},    {speed, "100"}, {day, "24122026"}, {clock, "07:05"},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.value, page.Apply(c.item)) << c.item->name;
    EXPECT_EQ("<nothing>", page.Apply(state)) << "read-only values are not stored";
}

TEST(ItemControls, UserChangesAreAppliedToTheTreeAndMarkTheItems) {
    TestSection s;
    CfgItem* name = s.Add(ITEM_ENTRYFIELD_TEXT, "Name", "name");
    SetValue(name, "old");
    CfgItem* mode = s.Add(ITEM_SELECTION_BUTTONS, "Mode", "mode");
    SetAttrList(mode, "button_text", {"Fast", "Slow"});
    SetAttrList(mode, "button_value", {"f", "s"});
    SetValue(mode, "f");
    CfgItem* speed = s.Add(ITEM_SELECTION_LIST, "Speed", "speed");
    // Without item_value the position itself is the value, so choosing "Fast" stores "1".
    SetAttrList(speed, "item_text", {"Slow", "Fast"});
    CfgItem* slider = s.Add(ITEM_NUMERIC_SLIDER, "Level", "level");
    // range_min stays 0 from the zeroed item, which gives the positions 0 to 2, one for each of
    // the three texts.
    SetAttrNumber(slider, "range_max", 2);
    SetAttrList(slider, "item_text", {"Low", "Mid", "High"});
    CfgItem* onoff = s.Add(ITEM_ONOFF_SWITCH, "On", "on");
    Page page(s);
    ASSERT_TRUE(page.dialog);

    page.Type(name, "new-name");
    SendMessageA(page.dialog, WM_COMMAND, MAKEWPARAM(page.Id(name), EN_KILLFOCUS),
                 (LPARAM)page.Control(name));
    SendMessageA(GetDlgItem(page.dialog, page.Id(mode) + 1), BM_CLICK, 0, 0);
    // CB_SETCURSEL sends no notification to the parent, unlike BM_CLICK, so the CBN_SELCHANGE of a
    // real user has to follow by hand.
    SendMessageA(page.Control(speed), CB_SETCURSEL, 1, 0);
    SendMessageA(page.dialog, WM_COMMAND, MAKEWPARAM(page.Id(speed), CBN_SELCHANGE),
                 (LPARAM)page.Control(speed));
    SendMessageA(page.Control(slider), TBM_SETPOS, TRUE, 2);
    // TBM_SETPOS does not notify the page either. It is the scroll message that makes
    // ItemPageMessage update the value text, here to the third entry for position 2.
    SendMessageA(page.dialog, WM_HSCROLL, SB_THUMBPOSITION, (LPARAM)page.Control(slider));
    EXPECT_EQ("High", page.After(slider));
    SendMessageA(page.Control(onoff), BM_CLICK, 0, 0);

    // Returns 1 when the walk got through the items. Unlike Page::Apply, which only hands the text
    // back, this stores the values in the tree and marks the items as changed.
    ASSERT_EQ(1, CfgItemApplyAll(page.dialog, CFG_ITEM_BASE_ID, s.section, NULL));
    struct {
        CfgItem* item;
        const char* value;
    } cases[] = {{name, "new-name"}, {mode, "s"}, {speed, "1"}, {slider, "2"}, {onoff, "1"}};
    for (auto& c : cases) {
        EXPECT_STREQ(c.value, c.item->value) << c.item->name;
        EXPECT_NE(0u, c.item->changed) << c.item->name;
    }

    // Refresh shows values that changed in the tree without rebinding.
    SetValue(name, "again");
    SetValue(onoff, "0");
    CfgItemRefreshAll(page.dialog, CFG_ITEM_BASE_ID, s.section);
    EXPECT_EQ("again", page.Text(name));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(page.dialog, page.Id(onoff)));
}

TEST(ItemEditRules, KeystrokesAreFilteredAndNetmaskKeysFillTheAddress) {
    TestSection s;
    CfgItem* mask = s.Add(ITEM_ENTRYFIELD_IPADDRESS, "Mask", "mask");
    CfgItem* digits = s.Add(ITEM_ENTRYFIELD_NUMBERS, "Digits", "digits");
    CfgItem* hex = s.Add(ITEM_ENTRYFIELD_HEX, "Hex", "hex");
    CfgItem* upper = s.Add(ITEM_ENTRYFIELD_TEXT, "Upper", "upper");
    SetAttrNumber(upper, "convert_to_upper", 1);
    CfgItem* secret = s.Add(ITEM_ENTRYFIELD_TEXT, "Secret", "secret");
    SetAttrNumber(secret, "hidden", 1);
    Page page(s);
    ASSERT_TRUE(page.dialog);
    EXPECT_TRUE(GetWindowLongA(page.Control(secret), GWL_STYLE) & ES_PASSWORD);

    // Characters that do not fit are dropped one by one and the rest is kept: "fx0g" loses x and g
    // and the f is raised, giving "F0". The space in "ab c" is dropped as well, but the hidden
    // entry keeps both its space and \xe9.
    struct {
        CfgItem* item;
        const char* keys;
        const char* shown;
    } cases[] = {
        {digits, "1a2 3", "123"},
        {hex, "fx0g", "F0"},
        {upper, "ab c", "ABC"},
        {secret, "a b\xe9", "a b\xe9"}, // hidden entries are checked when applied
    };
    for (auto& c : cases) {
        SetWindowTextA(page.Control(c.item), "");
        page.Keys(page.Control(c.item), c.keys);
        EXPECT_EQ(c.shown, page.Text(c.item)) << c.item->name;
    }
    // The letter c acts as a shortcut: it replaces the whole text, the typed 12 included, by the
    // class C netmask. The item is marked as changed by the key itself, without leaving the field.
    page.Keys(page.Control(mask), "12c");
    EXPECT_EQ("255.255.255.0", page.Text(mask));
    EXPECT_EQ(1u, mask->changed);
}

TEST(ItemEditRules, LeavingAFieldNormalisesItsText) {
    TestSection s;
    CfgItem* number = s.Add(ITEM_ENTRYFIELD_NUMERIC, "Number", "number");
    SetAttrNumber(number, "range_min", 10);
    SetAttrNumber(number, "range_max", 100);
    SetAttrNumber(number, "step", 5);
    CfgItem* filled = s.Add(ITEM_ENTRYFIELD_NUMBERS, "Filled", "filled");
    SetAttrNumber(filled, "fill", 1);
    SetAttrNumber(filled, "max_len", 4);
    SetAttrNumber(filled, "never_empty", 1);
    CfgItem* ip = s.Add(ITEM_ENTRYFIELD_IPADDRESS, "Address", "ip");
    Page page(s);
    ASSERT_TRUE(page.dialog);
    // With the range 10 to 100 and step 5, 47 becomes 45 (10 + 7 * 5), while 3 and 250 are moved
    // to the nearer limit. The digit 7 is padded with zeros to max_len 4. An empty text is not
    // padded and stays empty even with never_empty set, as leaving the field does not enforce that
    // rule.
    struct {
        CfgItem* item;
        const char* typed;
        const char* shown;
    } cases[] = {
        {number, "47", "45"},
        {number, "3", "10"},
        {number, "250", "100"},
        {filled, "7", "0007"},
        {filled, "", ""},
        {ip, "10.1.2.3", "10.1.2.3"},
        // Text that is no strict address stays as typed: applying it refuses it.
        {ip, "10.1", "10.1"},
        {ip, "010.1.2.3", "10.1.2.3"}, // decimal, never octal
        {ip, "", "0.0.0.0"},
    };
    for (auto& c : cases) {
        page.Type(c.item, c.typed);
        SendMessageA(page.dialog, WM_COMMAND, MAKEWPARAM(page.Id(c.item), EN_KILLFOCUS),
                     (LPARAM)page.Control(c.item));
        EXPECT_EQ(c.shown, page.Text(c.item)) << c.typed;
        // The rewritten text must still count as an edit by the user, although setting text from
        // code would clear the flag.
        EXPECT_TRUE(SendMessageA(page.Control(c.item), EM_GETMODIFY, 0, 0)) << c.typed;
    }
}

TEST(ItemEditRules, ClicksRunChangeAndEnableRulesOnThisPageOnly) {
    TestSection s;
    CfgItem* mode = s.Add(ITEM_SELECTION_BUTTONS, "Mode", "mode");
    SetAttrList(mode, "button_text", {"Auto", "Manual"});
    SetAttrList(mode, "button_value", {"auto", "manual"});
    SetValue(mode, "auto");
    // Read in threes: a value of this item, the name of the target item, and the text the target
    // gets. Choosing "manual" puts 64 into rate; the second triple names an item that is not on
    // this page.
    mode->changeItem = TestList({"manual", "rate", "64", "manual", "elsewhere", "1"});
    // Also in threes, the last entry being 0 to disable and 1 to enable the target. The starting
    // value "auto" therefore disables rate as soon as the page is initialised.
    mode->enableItem = TestList({"auto", "rate", "0", "manual", "rate", "1"});
    CfgItem* rate = s.Add(ITEM_ENTRYFIELD_NUMBERS, "Rate", "rate");
    SetValue(rate, "8");
    // A target that lies on another page of the same tree.
    CfgSection* other = NewTestSection("Other");
    // Links both sections into one tree, so that a search through the tree could find the target.
    // Its value "0" would turn into "1" if the rule reached past the page.
    s.section->next = other;
    other->firstSection = s.section;
    CfgItem* elsewhere = AddTestItem(other, ITEM_ENTRYFIELD_TEXT, "Elsewhere", "elsewhere");
    SetValue(elsewhere, "0");
    Page page(s);
    ASSERT_TRUE(page.dialog);
    EXPECT_FALSE(IsWindowEnabled(page.Control(rate))) << "the initial state follows the value";
    EXPECT_EQ((uint32_t)CFG_UI_RULE_DISABLED, rate->uiFlags);

    SendMessageA(GetDlgItem(page.dialog, page.Id(mode) + 1), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(page.Control(rate)));
    EXPECT_EQ("64", page.Text(rate));
    EXPECT_NE(0u, rate->changed);
    EXPECT_STREQ("0", elsewhere->value);
    EXPECT_EQ(0u, elsewhere->changed);

    // Clicking the selected button again still counts as a change and runs the rules.
    SetWindowTextA(page.Control(rate), "1");
    mode->changed = 0;
    SendMessageA(GetDlgItem(page.dialog, page.Id(mode) + 1), BM_CLICK, 0, 0);
    EXPECT_EQ(1u, mode->changed);
    EXPECT_EQ("64", page.Text(rate));
    // Unlinked before it is freed, so that s does not still point to the freed section when it is
    // destroyed at the end of the test.
    s.section->next = NULL;
    CfgFreeSection(other);
}

// The walk goes in item order. What was stored before the refused entry stays stored, and what
// comes after it is not reached: "kept" arrives in the tree, "lost" does not.
TEST(ItemControls, InvalidEntriesStopTheWalkWithAMessage) {
    TestSection s;
    CfgItem* first = s.Add(ITEM_ENTRYFIELD_TEXT, "First", "first");
    CfgItem* name = s.Add(ITEM_ENTRYFIELD_TEXT, "Name", "name");
    SetAttrNumber(name, "never_empty", 1);
    CfgItem* later = s.Add(ITEM_ENTRYFIELD_TEXT, "Later", "later");
    Page page(s);
    ASSERT_TRUE(page.dialog);
    page.Type(first, "kept");
    page.Type(later, "lost");
    {
        Answering answer({{IDOK, NULL}});
        EXPECT_EQ(0, CfgItemApplyAll(page.dialog, CFG_ITEM_BASE_ID, s.section, NULL));
    }
    ASSERT_EQ(1u, gSeen.size());
    EXPECT_EQ("Please enter a value for 'Name'!", gSeen[0]);
    EXPECT_STREQ("kept", first->value);
    EXPECT_EQ(NULL, later->value);
}

TEST(ItemControls, ATimePeriodThatEndsBeforeItStartsIsRefused) {
    TestSection s;
    CfgItem* from = s.Add(ITEM_ENTRYFIELD_TIME, "From", "from");
    // The two marks make the fields the start and end of one period. Applying either end has to
    // look at the other: 12:00 to 08:00 is refused although each time is valid alone.
    SetAttrNumber(from, "lower_buddy", 1);
    SetValue(from, "12:00");
    CfgItem* to = s.Add(ITEM_ENTRYFIELD_TIME, "To", "to");
    SetAttrNumber(to, "upper_buddy", 1);
    SetValue(to, "08:00");
    Page page(s);
    ASSERT_TRUE(page.dialog);
    // Keyboard focus is checked below, so this page has to be visible.
    ShowWindow(page.dialog, SW_SHOW);
    {
        Answering answer({{IDOK, NULL}});
        EXPECT_EQ("<invalid>", page.Apply(from));
    }
    ASSERT_EQ(1u, gSeen.size());
    EXPECT_EQ("The time period between 'From' and 'To' is invalid. Please correct your entry.",
              gSeen[0]);
    HWND focus = GetFocus();
    // The time control may contain child windows, and then the focus lies in one of those and not
    // in the control itself.
    EXPECT_TRUE(focus == page.Control(from) || IsChild(page.Control(from), focus));
    CfgItemRefresh(page.dialog, page.Id(to), "13:30");
    EXPECT_EQ("12:00", page.Apply(from));
}

TEST(ItemControls, AValueMissingFromTheSourceTableStaysOnlyOnYes) {
    TestSection s;
    CfgItem* table = s.Add(ITEM_TABLE, "Peers", "peers");
    CfgTableRow* row = CfgAppendRow(&table->attr[CFG_TABLE_ROWS].rows);
    // Columns are numbered from 1 in items_from_table and from 0 in the cells, so "2" below refers
    // to cells[1].
    row->cells[1] = _strdup("gate");
    table->attr[CFG_TABLE_HIDDEN].n = 1;
    CfgItem* peer = s.Add(ITEM_SELECTION_LIST_FROM_TABLE, "Peer", "peer");
    SetAttrList(peer, "items_from_table", {"peers", "2"});
    Page page(s);
    ASSERT_TRUE(page.dialog);
    // The list is filled from the table when it drops down, so the notification has to come before
    // the count.
    SendMessageA(page.dialog, WM_COMMAND, MAKEWPARAM(page.Id(peer), CBN_DROPDOWN),
                 (LPARAM)page.Control(peer));
    EXPECT_EQ(1, SendMessageA(page.Control(peer), CB_GETCOUNT, 0, 0));
    SetWindowTextA(page.Control(peer), "gate");
    // Set by hand, because SetWindowTextA stands in for the user here and no edit notification was
    // sent.
    peer->changed = 1;
    EXPECT_EQ("gate", page.Apply(peer));

    SetWindowTextA(page.Control(peer), "other");
    {
        // After No the typed text stays in the combo and is not remembered as accepted, so the
        // second call asks again. Yes then lets "other" through although the table lacks it.
        Answering answer({{IDNO, NULL}, {IDYES, NULL}});
        EXPECT_EQ("<invalid>", page.Apply(peer));
        EXPECT_EQ("other", page.Apply(peer));
    }
    ASSERT_EQ(2u, gSeen.size());
    EXPECT_EQ("The input value 'other' is not contained in the selection list for 'Peer'.\r\rDo "
              "you want this input nevertheless maintained?",
              gSeen[0]);
}

TEST(ItemControls, AHiddenEntryMustBeRepeatedInTheConfirmDialog) {
    TestSection s;
    // The group's description becomes the first part of the title text in the confirm dialog,
    // "Access / Password".
    s.Add(ITEM_GROUP, "Access");
    CfgItem* secret = s.Add(ITEM_ENTRYFIELD_TEXT, "Password", "password");
    SetAttrNumber(secret, "hidden", 1);
    s.Add(ITEM_GROUP_END);
    Page page(s);
    ASSERT_TRUE(page.dialog);

    page.Type(secret, "s3cret");
    {
        // A wrong repetition is refused with a message and the dialog stays; then Cancel.
        Answering answer({{IDOK, "s3creT"}, {IDOK, NULL}, {IDCANCEL, NULL}});
        EXPECT_EQ("<invalid>", page.Apply(secret));
    }
    ASSERT_EQ(3u, gSeen.size());
    EXPECT_EQ("Access / Password", gSeen[0]);
    EXPECT_EQ("You haven't repeated your entry correctly!", gSeen[1]);
    {
        Answering answer({{IDOK, "s3cret"}});
        EXPECT_EQ("s3cret", page.Apply(secret));
    }
    // A confirmed entry loses its modify flag, and that is what spares the user a second question.
    // No Answering is active for the next call, so a popup there would wait for an answer.
    EXPECT_FALSE(SendMessageA(page.Control(secret), EM_GETMODIFY, 0, 0));
    EXPECT_EQ("s3cret", page.Apply(secret)) << "an unmodified entry is not asked again";

    page.Type(secret, "bad\xe9");
    {
        // The invalid character is refused before any repetition is asked for: the message is the
        // only popup seen.
        Answering answer({{IDOK, NULL}});
        EXPECT_EQ("<invalid>", page.Apply(secret));
    }
    ASSERT_EQ(1u, gSeen.size());
    EXPECT_EQ("You have entered invalid characters for 'Password'. Please retype your entry.",
              gSeen[0]);
}

TEST(ItemControls, DevicesEditedTogetherShowAndStoreOnlyCommonValues) {
    TestSection a, b;
    CfgItem* shared = a.Add(ITEM_ENTRYFIELD_TEXT, "Name", "name");
    CfgItem* twin = b.Add(ITEM_ENTRYFIELD_TEXT, "Name", "name");
    CfgItem* single = a.Add(ITEM_ENTRYFIELD_TEXT, "Serial", "serial");
    CfgItem* singleTwin = b.Add(ITEM_ENTRYFIELD_TEXT, "Serial", "serial");
    // Only the name may be edited for both devices at once. The serial items are linked as twins
    // too but lack this mark, so their field is empty and disabled.
    shared->multicfg = twin->multicfg = 1;
    shared->twin = twin;
    single->twin = singleTwin;
    SetValue(shared, "one");
    SetValue(twin, "two");
    SetValue(single, "A1");
    Page page(a);
    ASSERT_TRUE(page.dialog);
    EXPECT_EQ("", page.Text(shared));
    EXPECT_EQ("", page.Text(single));
    EXPECT_FALSE(IsWindowEnabled(page.Control(single)));
    EXPECT_EQ((uint32_t)CFG_UI_TWIN_NOT_MULTICFG, single->uiFlags);
    // The empty field only stands for differing values. Applying it untouched must not write an
    // empty text over "one" and "two".
    ASSERT_EQ(1, CfgItemApplyAll(page.dialog, CFG_ITEM_BASE_ID, a.section, NULL));
    EXPECT_STREQ("one", shared->value);
    EXPECT_STREQ("two", twin->value);

    // A typed value that would replace differing ones is confirmed first: No keeps both.
    page.Type(shared, "both");
    {
        Answering answer({{IDNO, NULL}});
        // No is not an error: the walk still returns 1, both values stay, and the field goes back
        // to empty.
        ASSERT_EQ(1, CfgItemApplyAll(page.dialog, CFG_ITEM_BASE_ID, a.section, NULL));
    }
    ASSERT_EQ(1u, gSeen.size());
    EXPECT_NE(std::string::npos, gSeen[0].find("different settings for the 'Name' parameter"))
        << gSeen[0];
    EXPECT_STREQ("one", shared->value);
    EXPECT_STREQ("two", twin->value);
    EXPECT_EQ("", page.Text(shared));
    page.Type(shared, "both");
    {
        Answering answer({{IDYES, NULL}});
        // The page shows section a only; the value reaches section b through the twin pointer.
        ASSERT_EQ(1, CfgItemApplyAll(page.dialog, CFG_ITEM_BASE_ID, a.section, NULL));
    }
    EXPECT_STREQ("both", shared->value);
    EXPECT_STREQ("both", twin->value);
    // A disabled field that was shown empty must not erase the stored value.
    EXPECT_STREQ("A1", single->value);
}

TEST(ItemControls, TableRowsFillTheEntryDialogAndTakeTheCellsBack) {
    TestSection s;
    CfgItem* table = s.Add(ITEM_TABLE, "Routes", "routes");
    CfgItem* key = (CfgItem*)calloc(1, sizeof(CfgItem));
    key->kind = ITEM_ENTRYFIELD_TEXT;
    key->name = _strdup("net");
    key->description = TestList({"Network"});
    CfgItem* on = (CfgItem*)calloc(1, sizeof(CfgItem));
    on->kind = ITEM_ONOFF_SWITCH;
    on->name = _strdup("on");
    on->description = TestList({"Active"});
    // While the switch is "0", its column disables the "net" column.
    on->enableItem = TestList({"0", "net", "0"});
    key->next = on;
    table->firstColumn = key;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // Built from the chain of columns and not from the section's items: an entry dialog has one
    // control group per column of a row.
    DLGTEMPLATE* tpl = BuildDlgTemplate(GetModuleHandleA(NULL), key, "Entry", DLG_KIND_TABLE_ENTRY);
    gSection = s.section;
    tpl->style &= ~WS_VISIBLE;
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(NULL), tpl, NULL, PageProc, 0);
    free(tpl);
    ASSERT_TRUE(dialog);
    // One heap string per column, with the remaining places NULL. They must come from the heap
    // because applying the row may replace them, and the loop at the end frees whatever the array
    // holds by then.
    char* cells[CFG_MAX_COLUMNS] = {_strdup("10.0.0.0"), _strdup("0")};
    CfgItemInitRow(dialog, table, cells, CFG_ITEM_BASE_ID, 1);
    // The key is disabled for two reasons at once, each kept as its own bit, so that one can go
    // away without losing the other.
    EXPECT_EQ((uint32_t)(CFG_UI_LOCKED_KEY | CFG_UI_RULE_DISABLED), key->uiFlags);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, FindItemControl(dialog, key))));
    SendMessageA(GetDlgItem(dialog, FindItemControl(dialog, on)), BM_CLICK, 0, 0);
    ASSERT_EQ(1, CfgItemApplyRow(dialog, CFG_ITEM_BASE_ID, s.section, cells));
    // The locked key keeps its text, while the clicked switch has turned its cell from "0" into
    // "1".
    EXPECT_STREQ("10.0.0.0", cells[0]);
    EXPECT_STREQ("1", cells[1]);
    DestroyWindow(dialog);
    for (char* cell : cells)
        free(cell);
}

TEST(ItemEditRules, TypingIntoAListFromATableAsksOnceWhenTheComboIsLeft) {
    TestSection s;
    CfgItem* hosts = s.Add(ITEM_TABLE, "Hosts", "Hosts");
    hosts->attr[CFG_TABLE_NUM_COLUMNS].n = 1;
    hosts->attr[CFG_TABLE_ROWS].rows = CfgNewRow();
    hosts->attr[CFG_TABLE_ROWS].rows->cells[0] = _strdup("alpha");
    CfgItem* host = s.Add(ITEM_SELECTION_LIST_FROM_TABLE, "Host", "host");
    SetAttrList(host, "items_from_table", {"Hosts", "1"});
    host->changeItem = TestList({"omega", "note", "typed"});
    CfgItem* note = s.Add(ITEM_ENTRYFIELD_TEXT, "Note", "note");
    Page page(s);
    ASSERT_TRUE(page.dialog);
    HWND combo = page.Control(host);
    // One question is expected but two answers are ready. A repeated question is then answered and
    // shows up as a second entry in gSeen instead of blocking the test.
    Answering answers({{IDYES, NULL}, {IDYES, NULL}});
    // Every keystroke of "omega": no question and no rule yet.
    std::string typed;
    for (const char* k = "omega"; *k; k++) {
        typed += *k;
        SetWindowTextA(combo, typed.c_str());
        SendMessageA(page.dialog, WM_COMMAND, MAKEWPARAM(page.Id(host), CBN_EDITCHANGE),
                     (LPARAM)combo);
    }
    EXPECT_TRUE(gSeen.empty());
    EXPECT_EQ("", page.Text(note));
    // Leaving the combo asks once and runs the rule; leaving the page does not ask again.
    SendMessageA(page.dialog, WM_COMMAND, MAKEWPARAM(page.Id(host), CBN_KILLFOCUS), (LPARAM)combo);
    EXPECT_EQ(1u, gSeen.size());
    EXPECT_EQ("typed", page.Text(note));
    // The accepted text is remembered, so storing the page brings no second popup.
    ASSERT_EQ(1, CfgItemApplyAll(page.dialog, CFG_ITEM_BASE_ID, s.section, NULL));
    EXPECT_EQ(1u, gSeen.size());
    EXPECT_STREQ("omega", host->value);
}

TEST(ItemControls, PastedTextPassesTheCharacterRulesOfItsKindOnApply) {
    TestSection s;
    CfgItem* text = s.Add(ITEM_ENTRYFIELD_TEXT, "Text", "text");
    CfgItem* numbers = s.Add(ITEM_ENTRYFIELD_NUMBERS, "Numbers", "numbers");
    CfgItem* hex = s.Add(ITEM_ENTRYFIELD_HEX, "Hex", "hex");
    CfgItem* upper = s.Add(ITEM_ENTRYFIELD_TEXT, "Upper", "upper");
    SetAttrNumber(upper, "convert_to_upper", 1);
    CfgItem* ip = s.Add(ITEM_ENTRYFIELD_IPADDRESS, "Address", "ip");
    Page page(s);
    ASSERT_TRUE(page.dialog);
    // These texts arrive whole and bypass the keystroke filter, so applying has to check them
    // again. Wrong characters are refused here and not dropped: "12a" does not become 12. Letters
    // are still raised, "beef" to "BEEF", and leading zeros stay, as in "0042".
    struct {
        CfgItem* item;
        const char* pasted;
        const char* result; // "<invalid>" with a message
    } cases[] = {
        {text, "two words", "<invalid>"},
        {text, "one-word", "one-word"},
        {numbers, "12a", "<invalid>"},
        {numbers, "0042", "0042"},
        {hex, "zz", "<invalid>"},
        {hex, "beef", "BEEF"},
        {upper, "mixed-Case", "MIXED-CASE"},
        {ip, "10.0.0.1;x", "<invalid>"},
        {ip, "1.2.3", "<invalid>"},
        {ip, "10.0.0.1", "10.0.0.1"},
    };
    for (auto& c : cases) {
        // A fresh object per case clears gSeen. The answer is ready for valid texts too, so an
        // unexpected message is counted as a failure and does not hang the test.
        Answering answers({{IDOK, NULL}});
        page.Type(c.item, c.pasted);
        EXPECT_EQ(c.result, page.Apply(c.item)) << c.pasted;
        EXPECT_EQ(std::string(c.result) == "<invalid>" ? 1u : 0u, gSeen.size()) << c.pasted;
    }
}

TEST(ItemControls, ContextHelpFillsOnlyTheDialogsVariablePair) {
    TestSection s;
    CfgItem* name = s.Add(ITEM_ENTRYFIELD_TEXT, "Name", "name");
    name->helpId = 0x1234;
    Page page(s);
    ASSERT_TRUE(page.dialog);
    // Guards around the four words catch a write outside them.
    DWORD words[8] = {0xA5A5A5A5, 0xA5A5A5A5, 0, 0, 0, 0, 0xA5A5A5A5, 0xA5A5A5A5};
    CfgSetHelpFile(NULL);
    // Passing words + 2 leaves two guard words in front of the four that may be written. A right
    // click on the control must fill in its control id and then its help id; the pair after that
    // stays zero and ends the list.
    CfgItemHelp(page.dialog, WM_CONTEXTMENU, (WPARAM)page.Control(name), MAKELPARAM(1, 1),
                words + 2);
    EXPECT_EQ((DWORD)page.Id(name), words[2]);
    EXPECT_EQ(0x1234u, words[3]);
    EXPECT_EQ(0u, words[4]);
    EXPECT_EQ(0u, words[5]);
    EXPECT_EQ(0xA5A5A5A5u, words[0]);
    EXPECT_EQ(0xA5A5A5A5u, words[1]);
    EXPECT_EQ(0xA5A5A5A5u, words[6]);
}
