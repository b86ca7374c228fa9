// Built templates as real dialogs under Wine: every control exists with its class, id and
// rectangle, and the binding puts each item into the controls that carry it.
#include "dlgtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

INT_PTR CALLBACK QuietProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

const char* ClassOf(const TplControl& c) {
    switch (c.atom) {
    case 0x80:
        return "Button";
    case 0x81:
        return "Edit";
    case 0x82:
        return "Static";
    case 0x85:
        return "ComboBox";
    default:
        return c.klass.c_str();
    }
}

} // namespace

TEST(DlgTemplateDialog, EveryControlExistsWhereTheTemplateSaysAndCarriesItsItem) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    TestSection s("Sample");
    CfgItem* group = s.Add(ITEM_GROUP, "Line");
    CfgItem* name = s.Add(ITEM_ENTRYFIELD_TEXT, "Name", "name");
    SetAttrText(name, "unit", "chars");
    CfgItem* state = s.Add(ITEM_READONLY_TEXT, "State", "state");
    CfgItem* when = s.Add(ITEM_ENTRYFIELD_DATETIME, "When", "when");
    CfgItem* level = s.Add(ITEM_NUMERIC_SLIDER, "Level", "level");
    CfgItem* mode = s.Add(ITEM_SELECTION_BUTTONS, "Mode", "mode");
    SetAttrList(mode, "button_text", {"On\r\rThe line is used", "Off"});
    CfgItem* list = s.Add(ITEM_SELECTION_LIST_FROM_TABLE, "Peer", "peer");
    CfgItem* check = s.Add(ITEM_ONOFF_SWITCH, "Enabled", "enabled");
    s.Add(ITEM_GROUP_END);
    CfgItem* text = s.Add(ITEM_STATIC_TEXT, "Some text");
    CfgItem* table = s.Add(ITEM_TABLE, "Routes", "routes");
    // The item each control carries, in template order (labels and frames carry nothing).
    std::vector<CfgItem*> carried = {
        NULL,                           // group box
        NULL,  name,  NULL,             // label, edit, unit
        NULL,  state,                   // label, value
        NULL,  when,  when,             // label, date and time placeholders
        NULL,  level, NULL,             // label, slider, value
        NULL,  mode,  mode, NULL, NULL, // label, two radios, two explanations
        NULL,  list,                    // label, combo box
        check,                          // check box
        NULL,                           // static text
        table,                          // table button
    };
    (void)group;
    (void)text;
    DLGTEMPLATE* tpl = BuildDlgTemplate(GetModuleHandleA(NULL), s.first(), "Sample", 1);
    ASSERT_NE(tpl, nullptr);
    TplDialog t = ReadTemplate(tpl);
    ASSERT_EQ(t.controls.size(), carried.size());
    tpl->style &= ~WS_VISIBLE; // a hidden dialog spares the wait for the window to map
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(NULL), tpl, NULL, QuietProc, 0);
    free(tpl);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(DlgBindAllItems(dialog, 10, s.first()), (int)carried.size());
    for (size_t i = 0; i < t.controls.size(); i++) {
        const TplControl& c = t.controls[i];
        SCOPED_TRACE(i);
        HWND control = GetDlgItem(dialog, c.id);
        ASSERT_NE(control, nullptr);
        char klass[64] = "";
        GetClassNameA(control, klass, sizeof klass);
        EXPECT_EQ(_stricmp(klass, ClassOf(c)), 0) << klass;
        // Positions and sizes are mapped to pixels each on its own.
        RECT expected = {c.x, c.y, c.cx, c.cy};
        MapDialogRect(dialog, &expected);
        RECT actual;
        GetWindowRect(control, &actual);
        MapWindowPoints(NULL, dialog, (POINT*)&actual, 2);
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        EXPECT_EQ(actual.right - actual.left, expected.right);
        if (c.atom != 0x85) { // a combo box is as high as its edit
            EXPECT_EQ(actual.bottom - actual.top, expected.bottom);
        }
        EXPECT_EQ((CfgItem*)GetWindowLongPtrA(control, GWLP_USERDATA), carried[i]);
        EXPECT_EQ((GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0,
                  (c.style & WS_VISIBLE) != 0);
    }
    // The drop-down combo box's edit belongs to the item too.
    HWND combo = GetDlgItem(dialog, t.controls[18].id);
    HWND edit = GetDlgItem(combo, 1001);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ((CfgItem*)GetWindowLongPtrA(edit, GWLP_USERDATA), list);
    DestroyWindow(dialog);
}

TEST(DlgTemplateDialog, TableEntryDialogHasOkAndCancel) {
    TestSection s;
    s.Add(ITEM_ENTRYFIELD_TEXT, "Name", "name");
    DLGTEMPLATE* tpl = BuildDlgTemplate(GetModuleHandleA(NULL), s.first(), "Entry & more", 0);
    ASSERT_NE(tpl, nullptr);
    tpl->style &= ~WS_VISIBLE; // a hidden dialog spares the wait for the window to map
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(NULL), tpl, NULL, QuietProc, 0);
    free(tpl);
    ASSERT_NE(dialog, nullptr);
    char caption[64] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "Entry && more");
    char cancel[32] = "";
    GetDlgItemTextA(dialog, IDCANCEL, cancel, sizeof cancel);
    EXPECT_STREQ(cancel, "Abbrechen");
    EXPECT_NE(GetDlgItem(dialog, IDOK), nullptr);
    EXPECT_NE(GetDlgItem(dialog, DLG_FIRST_ITEM_ID + 1), nullptr); // the edit
    DestroyWindow(dialog);
}
