// The dialog template builder: header, control order and ids, the layout rules, the language
// deltas and the buffer growth, read back from the built template.
#include "dlgtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The test program itself serves as the resource module for the plain layout, and its strings
// supply texts such as "Abbrechen".
HINSTANCE Self() {
    return GetModuleHandleA(NULL);
}

// The test plug-in carries the French layout deltas "20;5;25;30".
HMODULE FrenchModule() {
    // Loaded on the first call and kept until the program ends. As a data file the DLL gives its
    // resources without running any of its code. The result is NULL if loading fails, so a test
    // has to check it before building with it.
    static HMODULE module = [] {
        char path[MAX_PATH];
        GetModuleFileNameA(NULL, path, sizeof path);
        std::string full(path);
        // Cuts the program's name but keeps the last separator, so that the DLL is looked for
        // beside the program. Without a separator, npos + 1 wraps to 0 and the bare file name is
        // left.
        full.resize(full.find_last_of("\\/") + 1);
        full += "dlgplugin.dll";
        return LoadLibraryExA(full.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    }();
    return module;
}

// Position and size in dialog units, not pixels; cx and cy are extents, unlike the right and
// bottom of a Windows RECT.
struct Rect {
    int x, y, cx, cy;
};

// Uses EXPECT, so one call reports each wrong side. A failure points into this helper, which is
// why the text passed in has to tell which control was meant.
void ExpectRect(const TplControl& c, Rect r, const char* what) {
    EXPECT_EQ(c.x, r.x) << what;
    EXPECT_EQ(c.y, r.y) << what;
    EXPECT_EQ(c.cx, r.cx) << what;
    EXPECT_EQ(c.cy, r.cy) << what;
}

// One letter per control: B button, E edit, S static, C combo box, T trackbar.
std::string Signature(const TplDialog& t) {
    std::string s;
    for (const TplControl& c : t.controls) {
        // 0x80 to 0x85 are the class ordinals that Windows defines for dialog templates. The
        // trackbar has none and is known by its class name. An unknown class still adds a letter,
        // so letter i always stands for control i.
        if (c.atom == 0x80)
            s += 'B';
        else if (c.atom == 0x81)
            s += 'E';
        else if (c.atom == 0x82)
            s += 'S';
        else if (c.atom == 0x85)
            s += 'C';
        else if (c.klass == "msctls_trackbar32")
            s += 'T';
        else
            s += '?';
    }
    return s;
}

} // namespace

TEST(DlgTemplate, EmptyListGivesTheBarePageOfEachKind) {
    struct {
        int kind;
        int cx, cy;
        const char* signature;
        int contextHelp;
        const char* face; // NULL: the message font
    } cases[] = {
        {DLG_KIND_TABLE_ENTRY, 246, 7 + 33 + 6, "BB", 1, NULL},
        {DLG_KIND_CONFIG_PAGE, 227, 7 + 5, "", 1, "MS Shell Dlg"},
        {DLG_KIND_WIZARD_PAGE, 317, 1, "", 0, "MS Shell Dlg"},
        {DLG_KIND_WIZARD_LAST, 317, 40, "S", 0, "MS Shell Dlg"},
    };
    for (const auto& c : cases) {
        TplDialog t = BuildAndRead(Self(), NULL, "Empty", c.kind);
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(t.cx, c.cx);
        EXPECT_EQ(t.cy, c.cy);
        EXPECT_EQ(Signature(t), c.signature);
        EXPECT_EQ((t.style & DS_CONTEXTHELP) != 0, c.contextHelp != 0);
        EXPECT_EQ(t.style & (WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT),
                  (DWORD)(WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
        EXPECT_EQ(t.pointSize, 8);
        EXPECT_EQ(t.face, c.face ? c.face : xUtilGetMessageFontFace());
        EXPECT_EQ(t.title, "Empty");
    }
    TplDialog entry = BuildAndRead(Self(), NULL, "Empty", DLG_KIND_TABLE_ENTRY);
    ASSERT_EQ(entry.controls.size(), 2u);
    EXPECT_EQ(entry.controls[0].id, IDOK);
    EXPECT_EQ(entry.controls[0].title, "OK");
    // The buttons end 7 units before the right edge: 189 + 50 + 7 = 246, the dialog's width.
    // Cancel starts 18 lower, 14 for the height of OK and 4 between them.
    ExpectRect(entry.controls[0], {189, 7, 50, 14}, "OK");
    EXPECT_EQ(entry.controls[1].id, IDCANCEL);
    EXPECT_EQ(entry.controls[1].title, "Abbrechen"); // from the module's strings
    ExpectRect(entry.controls[1], {189, 25, 50, 14}, "Cancel");
    TplDialog last = BuildAndRead(Self(), NULL, "Empty", DLG_KIND_WIZARD_LAST);
    EXPECT_EQ(last.controls[0].id, 1);
    ExpectRect(last.controls[0], {115, 8, 189, 24}, "title");
    // A kind beyond the four above gives no template, so there is nothing to free.
    EXPECT_EQ(BuildDlgTemplate(Self(), NULL, "x", 4), nullptr);
}

TEST(DlgTemplate, AmpersandsInTheTitleShowLiterally) {
    TplDialog page = BuildAndRead(Self(), NULL, "Dial & Go &&", DLG_KIND_WIZARD_LAST);
    EXPECT_EQ(page.title, "Dial && Go &&&&");
    EXPECT_EQ(page.controls[0].title, "Dial & Go &&"); // the large title is no caption
    // A long title is cut at 1023 bytes without splitting a doubled ampersand.
    std::string many(2000, '&');
    TplDialog cut = BuildAndRead(Self(), NULL, many.c_str(), DLG_KIND_CONFIG_PAGE);
    // Doubling makes 4000 characters of the 2000. The limit of 1023 is odd and would leave half a
    // pair at the end, which Windows would take for a mnemonic prefix, so 511 whole pairs remain.
    EXPECT_EQ(cut.title, std::string(1022, '&'));
}

TEST(DlgTemplate, ControlsFollowTheItemsInOrderWithIdsFromEleven) {
    TestSection s;
    s.Add(ITEM_GROUP, "Group");
    CfgItem* entry = s.Add(ITEM_ENTRYFIELD_TEXT, "Name", "name");
    // A unit adds a third control to the entry, a static behind the edit.
    SetAttrText(entry, "unit", "chars");
    s.Add(ITEM_READONLY_TEXT, "State", "state");
    s.Add(ITEM_ENTRYFIELD_DATE, "Date", "date");
    s.Add(ITEM_ENTRYFIELD_DATETIME, "When", "when");
    s.Add(ITEM_NUMERIC_SLIDER, "Level", "level");
    CfgItem* buttons = s.Add(ITEM_SELECTION_BUTTONS, "Mode", "mode");
    SetAttrList(buttons, "button_text", {"On\r\rExplained", "Off"});
    s.Add(ITEM_SELECTION_LIST, "List", "list");
    s.Add(ITEM_ONOFF_SWITCH, "Switch", "switch");
    s.Add(ITEM_GROUP_END);
    s.Add(ITEM_SEPARATOR);
    s.Add(ITEM_STATIC_TEXT, "Text");
    s.Add(ITEM_STATIC_ICON, "1");
    s.Add(ITEM_TABLE, "Table", "table");
    s.Add(ITEM_GROUP_LOGO);
    TplDialog t = BuildAndRead(Self(), s.first(), "Page", DLG_KIND_CONFIG_PAGE);
    // One string for each item that makes controls, in the order added; the group's end makes
    // none. The icon gives two, the picture and its text, and the selection buttons give a label,
    // the two radios, then an explanation for each radio.
    EXPECT_EQ(Signature(t), "B"
                            "SES"
                            "SS"
                            "SS"
                            "SSS"
                            "STS"
                            "SBBSS"
                            "SC"
                            "B"
                            "S"
                            "S"
                            "SS"
                            "B"
                            "S");
    // DlgControlCount has to agree with what the builder really emits. Ids run on without gaps, so
    // a wrong count for one item would put the items after it on the wrong ids.
    int expected = 0;
    for (CfgItem* item = s.first(); item; item = item->next)
        expected += DlgControlCount(item);
    EXPECT_EQ((int)t.controls.size(), expected);
    for (size_t i = 0; i < t.controls.size(); i++) {
        EXPECT_EQ(t.controls[i].id, DLG_FIRST_ITEM_ID + (int)i);
        EXPECT_TRUE(t.controls[i].style & WS_CHILD);
    }
}

// Page kind 1: ML 7, MT 7, G 7, L 85, C 90, W 213.
TEST(DlgTemplate, GroupBoxGrowsWithTheItemsInside) {
    TestSection s;
    s.Add(ITEM_GROUP, "Net");
    s.Add(ITEM_ENTRYFIELD_IPADDRESS, "Address", "address");
    s.Add(ITEM_ENTRYFIELD_IPADDRESS, "Mask", "mask");
    s.Add(ITEM_GROUP_END);
    s.Add(ITEM_ENTRYFIELD_IPADDRESS, "Gateway", "gateway");
    TplDialog t = BuildAndRead(Self(), s.first(), "Page", DLG_KIND_CONFIG_PAGE);
    ASSERT_EQ(Signature(t), "BSESESE");
    // The box starts at 7 and its first edit 14 below, at 21. The second follows 16 later at 37,
    // as an entry takes 14 and the gap 2. 37 + 14 + 6 = 57 is the bottom, hence the height of 50.
    // The height is known only when the group ends, though the box comes first in the template.
    ExpectRect(t.controls[0], {7, 7, 213, 50}, "group box");
    EXPECT_EQ(t.controls[0].title, "Net");
    EXPECT_EQ(t.controls[0].style & 0xF, (DWORD)BS_GROUPBOX);
    ExpectRect(t.controls[1], {14, 23, 85, 8}, "first label");
    EXPECT_EQ(t.controls[1].title, "Address:");
    ExpectRect(t.controls[2], {99, 21, 90, 12}, "first edit");
    ExpectRect(t.controls[4], {99, 37, 90, 12}, "second edit");
    // The edit after the group stands 6 below the box, 57 + 6 = 63, and its label 2 lower so that
    // the texts line up. The label is back at the left margin, 7 instead of 14.
    ExpectRect(t.controls[5], {7, 65, 85, 8}, "label after the group");
    ExpectRect(t.controls[6], {92, 63, 90, 12}, "edit after the group");
    EXPECT_EQ(t.cy, 7 + 70 + 5);
}

TEST(DlgTemplate, LogoIndentsItemsAndRightAlignsFields) {
    TestSection s;
    s.Add(ITEM_GROUP_LOGO);
    s.Add(ITEM_ENTRYFIELD_TEXT, "Name", "name");
    s.Add(ITEM_GROUP_END);
    s.Add(ITEM_SEPARATOR);
    TplDialog t = BuildAndRead(Self(), s.first(), "Page", DLG_KIND_CONFIG_PAGE);
    ASSERT_EQ(Signature(t), "SSES");
    // The logo's static comes first but does not push the entry down; the entry stands to its
    // right, 58 units in.
    ExpectRect(t.controls[0], {7, 10, 1, 1}, "logo");
    EXPECT_EQ(t.controls[0].style & (SS_BITMAP | SS_REALSIZEIMAGE | SS_SUNKEN),
              (DWORD)(SS_BITMAP | SS_REALSIZEIMAGE | SS_SUNKEN));
    ExpectRect(t.controls[1], {65, 13, 85, 8}, "label");        // ML + logo indent
    ExpectRect(t.controls[2], {130, 11, 90, 12}, "edit");       // ML + W - C
    // The entry alone would end far higher. The end of the group moves on to below the logo's 79
    // units, so that what follows cannot run into the picture.
    ExpectRect(t.controls[3], {7, 7 + 79 + 6, 213, 1}, "line"); // below the logo height
}

TEST(DlgTemplate, ArrangedItemsShareALine) {
    TestSection s;
    s.Add(ITEM_ENTRYFIELD_DATE, "Date", "date");
    CfgItem* daily = s.Add(ITEM_ONOFF_SWITCH, "Daily", "daily");
    // With arrange set, the switch goes into the field column of the date's line instead of
    // starting its own.
    daily->arrange = 1;
    for (const char* name : {"T1", "T2", "T3"}) {
        CfgItem* table = s.Add(ITEM_TABLE, name, name);
        table->arrange = 1;
    }
    TplDialog t = BuildAndRead(Self(), s.first(), "Page", DLG_KIND_CONFIG_PAGE);
    ASSERT_EQ(Signature(t), "SSBBBB");
    ExpectRect(t.controls[1], {92, 7, 12, 12}, "date placeholder");
    ExpectRect(t.controls[2], {92, 7, 84, 10}, "switch on the date line");
    // Tables: (Wi - G) / 2 wide; the second at the right of the first's line.
    int y = 7 + 16 + 4;
    // T1 is arranged too, but what precedes it is no table, so it opens a new line. The width is
    // (213 - 7) / 2 = 103, and T2 starts at 7 + 103 + 7 = 117. That line is then full, and T3 goes
    // 16 lower at the left.
    ExpectRect(t.controls[3], {7, y, 103, 14}, "T1");
    ExpectRect(t.controls[4], {117, y, 103, 14}, "T2");
    ExpectRect(t.controls[5], {7, y + 16, 103, 14}, "T3");
    EXPECT_EQ(t.controls[3].title, "T1 ...");
}

// One item alone on a page (kind 1): the rectangles of its controls.
TEST(DlgTemplate, EachKindPlacesItsControls) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each gets a
        // fresh section to fill.
        void (*make)(TestSection& s);
        const char* signature;
        std::vector<Rect> rects;
        DWORD styleOfLast; // style bits expected on the last control, or 0
    } cases[] = {
        {"readonly with unit",
         [](TestSection& s) { SetAttrText(s.Add(ITEM_READONLY_TEXT, "State", "s"), "unit", "ms"); },
         "SSS",
         {{7, 9, 85, 8}, {92, 9, 54, 8}, {148, 9, 72, 8}},
         0},
        {"entry with unit",
         [](TestSection& s) {
             // The unit takes its room from the edit, which shrinks from 90 to 54. The unit starts
             // 2 behind it, 92 + 54 + 2 = 148, and runs to the right edge at 220.
             SetAttrText(s.Add(ITEM_ENTRYFIELD_NUMERIC, "Time", "t"), "unit", "s");
         },
         "SES",
         {{7, 9, 85, 8}, {92, 7, 54, 12}, {148, 9, 72, 8}},
         0},
        {"slider with unit",
         [](TestSection& s) { SetAttrText(s.Add(ITEM_NUMERIC_SLIDER, "Level", "l"), "unit", "%"); },
         "STS",
         {{7, 11, 85, 8}, {87, 7, 82, 18}, {171, 11, 49, 8}},
         0},
        {"slider without unit",
         [](TestSection& s) { s.Add(ITEM_NUMERIC_SLIDER, "Level", "l"); },
         "STS",
         {{7, 11, 85, 8}, {87, 7, 100, 18}, {189, 11, 31, 8}},
         0},
        {"list arranged wide",
         [](TestSection& s) { s.Add(ITEM_SELECTION_LIST, "Speed", "v")->arrange = 1; },
         "SC",
         {{7, 7, 213, 8}, {7, 19, 120, 100}},
         CBS_DROPDOWNLIST},
        {"list arranged to both columns",
         [](TestSection& s) { s.Add(ITEM_SELECTION_LIST, "Speed", "v")->arrange = 2; },
         "SC",
         {{7, 7, 213, 8}, {7, 19, 175, 100}},
         CBS_DROPDOWNLIST},
        {"list from a table, sorted",
         [](TestSection& s) {
             // A list from a table can also be typed into, so it is CBS_DROPDOWN where the lists
             // above are CBS_DROPDOWNLIST. The attribute "sort" adds CBS_SORT. The height of 100
             // includes the dropped list, as Windows expects of a combo box.
             SetAttrNumber(s.Add(ITEM_SELECTION_LIST_FROM_TABLE, "Peer", "p"), "sort", 1);
         },
         "SC",
         {{7, 9, 85, 8}, {92, 7, 90, 100}},
         CBS_DROPDOWN | CBS_SORT},
        {"icon with its text",
         [](TestSection& s) {
             // The description holds two strings, the icon's number and the text beside it. The
             // text starts at 7 + 10 + 7 = 24 and gets what is left of the width, 213 - 17 = 196.
             CfgItem* icon = s.Add(ITEM_STATIC_ICON);
             icon->description = TestList({"3", "Icon text"});
         },
         "SS",
         {{7, 7, 10, 10}, {24, 7, 196, 10}},
         SS_LEFT},
        {"three-state switch",
         [](TestSection& s) {
             // It is the third entry in the value list that turns the two-state box into a
             // three-state one.
             SetAttrList(s.Add(ITEM_ONOFF_SWITCH, "On", "o"), "value_list", {"0", "1", "2"});
         },
         "B",
         {{7, 9, 213, 10}},
         BS_AUTO3STATE},
        {"table inside a group",
         [](TestSection& s) {
             // The group is never ended, and the box must still be closed when the items run out:
             // the button's line goes from 21 to 37, and 6 more give 43, so the height is 36.
             s.Add(ITEM_GROUP, "G");
             s.Add(ITEM_TABLE, "Routes", "r");
         },
         "BB",
         {{7, 7, 213, 36}, {93, 21, 120, 14}},
         BS_PUSHBUTTON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSection s;
        c.make(s);
        TplDialog t = BuildAndRead(Self(), s.first(), "Page", DLG_KIND_CONFIG_PAGE);
        // Has to stop the case on a mismatch, since the loop below indexes the controls by the
        // number of rectangles.
        ASSERT_EQ(Signature(t), c.signature);
        for (size_t i = 0; i < c.rects.size(); i++)
            ExpectRect(t.controls[i], c.rects[i], std::to_string(i).c_str());
        if (c.styleOfLast) {
            EXPECT_EQ(t.controls.back().style & c.styleOfLast, c.styleOfLast);
        }
    }
}

TEST(DlgTemplate, TablesBehindAMenuTableGetNoButton) {
    TestSection s;
    CfgItem* menu = s.Add(ITEM_TABLE, "Menu", "menu");
    menu->attr[CFG_TABLE_MENU].text = TestList({"One", "Two"});
    CfgItem* overlay = s.Add(ITEM_TABLE, "Overlay", "overlay");
    // The flag ties a table to the menu table before it, whose button then stands for both. It
    // counts only for a table that directly follows such a chain.
    overlay->attr[CFG_TABLE_OVERLAY].n = 1;
    CfgItem* join = s.Add(ITEM_TABLE, "Join", "join");
    join->attr[CFG_TABLE_JOIN].n = 1;
    s.Add(ITEM_ENTRYFIELD_TEXT, "Name", "name");
    // The entry field before this table breaks the chain, so there is no menu to reach it from.
    // The builder clears its overlay flag and gives it an ordinary button.
    CfgItem* lone = s.Add(ITEM_TABLE, "Lone", "lone");
    lone->attr[CFG_TABLE_OVERLAY].n = 1;
    CfgItem* hidden = s.Add(ITEM_TABLE, "Hidden", "hidden");
    hidden->attr[CFG_TABLE_HIDDEN].n = 1;
    TplDialog t = BuildAndRead(Self(), s.first(), "Page", DLG_KIND_CONFIG_PAGE);
    ASSERT_EQ(Signature(t), "BSEB");
    EXPECT_EQ(t.controls[0].title, "Menu");
    EXPECT_EQ(t.controls[0].style & 0xF, (DWORD)BS_OWNERDRAW);
    EXPECT_EQ(t.controls[3].title, "Lone ...");
    EXPECT_EQ(t.controls[3].style & 0xF, (DWORD)BS_PUSHBUTTON);
    EXPECT_EQ(overlay->attr[CFG_TABLE_OVERLAY].n, 1);
    EXPECT_EQ(join->attr[CFG_TABLE_JOIN].n, 1); // reached through the overlay table before it
    // The builder writes to the items it is given: the flag set to 1 above is 0 after the build.
    // The counts below are taken after that, and Lone counts as one control.
    EXPECT_EQ(lone->attr[CFG_TABLE_OVERLAY].n, 0);
    struct {
        CfgItem* item;
        int controls;
    } counts[] = {{menu, 1}, {overlay, 0}, {join, 0}, {lone, 1}, {hidden, 0}};
    for (const auto& c : counts)
        EXPECT_EQ(DlgControlCount(c.item), c.controls) << c.item->name;
    // A skipped table leaves the spacing class: the entry's gap is the one after a table.
    EXPECT_EQ(t.controls[1].y, 7 + 16 + 4 + 2);
}

TEST(DlgTemplate, TwinsNotEditedTogetherAreDisabled) {
    TestSection other;
    CfgItem* twin = other.Add(ITEM_ENTRYFIELD_TEXT, "x", "x");
    TestSection s;
    CfgItem* single = s.Add(ITEM_ENTRYFIELD_TEXT, "Single", "single");
    // An item with a twin is disabled, label and edit alike, unless multicfg says that both are
    // edited together.
    single->twin = twin;
    CfgItem* multi = s.Add(ITEM_ENTRYFIELD_TEXT, "Multi", "multi");
    multi->twin = twin;
    multi->multicfg = 1;
    CfgItem* menu = s.Add(ITEM_TABLE, "Menu", "menu");
    menu->attr[CFG_TABLE_MENU].text = TestList({"One"});
    menu->twin = twin;
    TplDialog t = BuildAndRead(Self(), s.first(), "Page", DLG_KIND_CONFIG_PAGE);
    ASSERT_EQ(Signature(t), "SESEB");
    EXPECT_TRUE(t.controls[0].style & WS_DISABLED);
    EXPECT_TRUE(t.controls[1].style & WS_DISABLED);
    EXPECT_FALSE(t.controls[2].style & WS_DISABLED);
    EXPECT_FALSE(t.controls[3].style & WS_DISABLED);
    EXPECT_TRUE(t.controls[4].style & WS_DISABLED);
    EXPECT_EQ(t.controls[4].style & 0xF, (DWORD)BS_PUSHBUTTON); // no menu while disabled
}

TEST(DlgTemplate, HiddenValuesAndPasswords) {
    TestSection s;
    CfgItem* secret = s.Add(ITEM_ENTRYFIELD_TEXT, "Password", "password");
    SetAttrNumber(secret, "hidden", 1);
    CfgItem* quiet = s.Add(ITEM_READONLY_TEXT, "Quiet", "quiet");
    // On an entry field "hidden" masks the input, while on a read-only value it hides label and
    // value. Those two controls are still built, only without WS_VISIBLE, so ids and counts stay
    // in step with the items.
    SetAttrNumber(quiet, "hidden", 1);
    s.Add(ITEM_ENTRYFIELD_TEXT, "Next", "next");
    TplDialog t = BuildAndRead(Self(), s.first(), "Page", DLG_KIND_CONFIG_PAGE);
    ASSERT_EQ(Signature(t), "SESSSE");
    EXPECT_TRUE(t.controls[1].style & ES_PASSWORD);
    EXPECT_FALSE(t.controls[2].style & WS_VISIBLE);
    EXPECT_FALSE(t.controls[3].style & WS_VISIBLE);
    EXPECT_FALSE(t.controls[5].style & ES_PASSWORD);
    // The hidden value takes no room: the next entry follows as after an entry.
    EXPECT_EQ(t.controls[5].y, 7 + 14 + 2);
}

TEST(DlgTemplate, RadioButtonsWithExplanations) {
    TestSection s;
    CfgItem* buttons = s.Add(ITEM_SELECTION_BUTTONS, "Mode", "mode");
    // The double carriage return divides the button's text from its explanation. "Off" has none
    // and still gets an explanation control, empty and invisible, so that each button has exactly
    // two controls.
    SetAttrList(buttons, "button_text", {"On\r\rExplained here", "Off"});
    CfgItem* bare = s.Add(ITEM_SELECTION_BUTTONS, NULL, "bare");
    SetAttrList(bare, "button_text", {"A"});
    TplDialog t = BuildAndRead(Self(), s.first(), "Page", DLG_KIND_CONFIG_PAGE);
    ASSERT_EQ(Signature(t), "SBBSS"
                            "SBS");
    EXPECT_EQ(t.controls[0].title, "Mode:");
    ExpectRect(t.controls[0], {7, 9, 213, 8}, "label");
    EXPECT_EQ(t.controls[1].title, "On");
    ExpectRect(t.controls[1], {7, 7 + 12 + 2, 213, 10}, "first radio");
    EXPECT_TRUE(t.controls[1].style & WS_TABSTOP);
    EXPECT_EQ(t.controls[1].style & 0xF, (DWORD)BS_AUTORADIOBUTTON);
    // Just the first radio is a tab stop; within the group the arrow keys move the selection.
    EXPECT_FALSE(t.controls[2].style & WS_TABSTOP);
    // The explanation sits below its button, the second button below the explanation.
    EXPECT_EQ(t.controls[3].title, "Explained here");
    // The explanations come after both radios in the template, so control 3 belongs to control 1
    // and control 4 to control 2. The text is indented by 12 and narrower by as much, 213 - 12 =
    // 201, and so ends at the same right edge.
    ExpectRect(t.controls[3], {19, 7 + 24 + 4, 201, 8}, "explanation");
    EXPECT_TRUE(t.controls[3].style & WS_VISIBLE);
    EXPECT_EQ(t.controls[2].y, 7 + 40 + 2);
    ExpectRect(t.controls[4], {0, 0, 0, 0}, "no explanation");
    EXPECT_FALSE(t.controls[4].style & WS_VISIBLE);
    // Without a description the label is an empty, invisible static.
    ExpectRect(t.controls[5], {0, 0, 0, 0}, "bare label");
    EXPECT_FALSE(t.controls[5].style & WS_VISIBLE);
}

TEST(DlgTemplate, TableEntryDialogWidensBelowTheButtons) {
    TestSection s;
    for (int i = 0; i < 4; i++)
        s.Add(ITEM_STATIC_TEXT, "Short");
    TplDialog t = BuildAndRead(Self(), s.first(), "Entry", DLG_KIND_TABLE_ENTRY);
    // OK and Cancel are last in the template although they stand at the top right, so the tab
    // order reaches the fields first.
    ASSERT_EQ(Signature(t), "SSSSBB");
    // Lines at 0, 14, 28 run beside OK and Cancel (W - 57 wide); from y 36 on the full 232.
    int widths[4] = {175, 175, 175, 232};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(t.controls[i].y, 7 + 14 * i) << i;
        EXPECT_EQ(t.controls[i].cx, widths[i]) << i;
    }
    // The last line starts at 42 and is 10 high, which makes 52. The buttons beside the first
    // lines end above that and add nothing to the height.
    EXPECT_EQ(t.cy, 7 + 52 + 6);
}

TEST(DlgTemplate, LanguageDeltasWidenColumnsOfPagesAndEntryDialogs) {
    ASSERT_NE(FrenchModule(), nullptr);
    TestSection s;
    s.Add(ITEM_ENTRYFIELD_TEXT, "Nom", "name");
    CfgItem* wide = s.Add(ITEM_ENTRYFIELD_TEXT, "Description", "description");
    wide->arrange = 1;
    TplDialog page = BuildAndRead(FrenchModule(), s.first(), "Page", DLG_KIND_CONFIG_PAGE);
    ASSERT_EQ(Signature(page), "SESE");
    // The four deltas 20;5;25;30 add to the label, the field, the wide field and the whole width:
    // 85 + 20 = 105, 90 + 5 = 95, 120 + 25 = 145 and 227 + 30 = 257. The field moves right with
    // its label, to 7 + 105 = 112.
    EXPECT_EQ(page.cx, 257);
    EXPECT_EQ(page.controls[0].cx, 105);
    ExpectRect(page.controls[1], {112, 7, 95, 12}, "field");
    EXPECT_EQ(page.controls[3].cx, 145);
    EXPECT_EQ(BuildAndRead(FrenchModule(), NULL, "E", DLG_KIND_TABLE_ENTRY).cx, 276);
    // Wizard pages keep their width whatever the language, as their frame has a fixed size.
    EXPECT_EQ(BuildAndRead(FrenchModule(), NULL, "W", DLG_KIND_WIZARD_PAGE).cx, 317);
}

TEST(DlgTemplate, LargeSectionsGrowTheBufferAndCutLongTexts) {
    TestSection s;
    // Longer than the 1023 characters that a title may have. Even when cut, the 300 labels take
    // 300 * 1023 * 2 = 613800 bytes as UTF-16, so the template has to grow many times over while
    // it is written.
    std::string text(1500, 'x');
    const int items = 300;
    for (int i = 0; i < items; i++)
        s.Add(ITEM_ENTRYFIELD_TEXT, text.c_str(), "name");
    TplDialog t = BuildAndRead(Self(), s.first(), text.c_str(), DLG_KIND_CONFIG_PAGE);
    ASSERT_EQ((int)t.controls.size(), 2 * items);
    EXPECT_EQ(t.title.size(), 1023u);
    EXPECT_EQ(t.controls[0].title, std::string(1023, 'x')); // "%s:" cut before the colon
    EXPECT_EQ(t.controls.back().id, DLG_FIRST_ITEM_ID + 2 * items - 1);
    // The last control is an edit, whose title is a single blank and not the item's description.
    EXPECT_EQ(t.controls.back().title, " ");
}

TEST(DlgTextLineCount, CountsWrappedLines) {
    struct {
        const char* text;
        int width;
        int lines;
    } cases[] = {
        {"Short", 200, 1},
        {"One\r\nTwo", 200, 2},
        {"many words that need to wrap at this narrow width", 30, 4},
    };
    for (const auto& c : cases) {
        // Where a long text wraps depends on the metrics of the font in use, so a lower bound is
        // checked; the short texts and the explicit line break give an exact number.
        if (c.lines > 2)
            EXPECT_GE(DlgTextLineCount(c.text, c.width), c.lines) << c.text;
        else
            EXPECT_EQ(DlgTextLineCount(c.text, c.width), c.lines) << c.text;
    }
}
