// Item editing rules: keystroke filters with the netmask shortcut keys, the normalisation of
// entry fields when they lose the focus, slider value texts, and the change and enable rules
// that clicks and selections fire.
#include "brontav/dialogs/cfgdlg.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Every subclassed window is an edit, so one saved procedure serves all of them.
WNDPROC g_editProc;

// Controls without an item have 0 here, so NULL means the window is not one of the configuration
// controls. A NULL window is accepted too, which lets callers pass the result of GetDlgItem
// straight in.
CfgItem* Carried(HWND control) {
    return control ? (CfgItem*)GetWindowLongPtrA(control, GWLP_USERDATA) : NULL;
}

const char* Entry(const char* list, int n) {
    return list ? xUtilMultiStrNth(list, n) : NULL;
}

// A selection_list_from_table combo typed into since its rules last ran.
const char* kEdited = "CfgComboEdited";

// The target of a rule: a column of the table when one is given, else an item of the tree.
CfgItem* RuleTarget(const char* name, CfgSection* firstSection, CfgItem* table) {
    // With a table given, the tree is not tried as a fallback: a name that is no column finds
    // nothing.
    if (table) return CfgFindColumn(table, name);
    return firstSection ? CfgFindItem(firstSection, name) : NULL;
}

// Calls apply for each (value, target name, third entry) triple whose value matches.
template <typename Apply> int ForEachRule(const char* rules, const char* value, Apply apply) {
    // The list is a flat multi-string read three entries at a time. With the entries "1", "port",
    // "0", "0", "port", "1" and the value "1", apply runs once, for ("port", "0"). Several triples
    // may match the same value and run in list order. The result is the sum of what apply
    // returned.
    int count = 0;
    for (int i = 0; Entry(rules, i); i += 3) {
        const char* name = Entry(rules, i + 1);
        const char* third = Entry(rules, i + 2);
        // An incomplete triple at the end of the list stops the walk, so apply gets no NULL.
        if (!name || !third) break;
        if (strcmp(Entry(rules, i), value) == 0) count += apply(name, third);
    }
    return count;
}

struct Refill {
    HWND combo;
    int unique;
};

int AddCell(const char* cell, void* user) {
    Refill* refill = (Refill*)user;
    // The search starts before the first line and compares whole strings without regard to case,
    // so "Eth0" and "eth0" count as one entry when unique is set.
    if (!refill->unique ||
        SendMessageA(refill->combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)cell) == CB_ERR)
        SendMessageA(refill->combo, CB_ADDSTRING, 0, (LPARAM)cell);
    return 1;
}

void RefillFromTables(HWND combo, CfgItem* item, CfgSection* firstSection, CfgSection* altSection) {
    // The old lines go first, otherwise each drop-down would append the cells once more.
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // Sorting implies dropping duplicates: either attribute alone is enough.
    Refill refill = {combo,
                     CfgItemAttrNumber(item, "sort") || CfgItemAttrNumber(item, "no_duplicates")};
    CfgItemForEachSourceCell(item, firstSection, altSection, AddCell, &refill);
}

} // namespace

void CfgItemSubclassEdit(HWND edit) {
    if (!edit) return;
    WNDPROC old = (WNDPROC)GetWindowLongPtrA(edit, GWLP_WNDPROC);
    // A second call for the same edit changes nothing.
    if (old == ItemEditFilterProc) return;
    // The saved procedure must be in place before the filter is installed, because the filter
    // forwards to it from its first message on.
    if (!g_editProc) g_editProc = old;
    SetWindowLongPtrA(edit, GWLP_WNDPROC, (LONG_PTR)ItemEditFilterProc);
}

LRESULT CALLBACK ItemEditFilterProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    CfgItem* item = Carried(edit);
    // Codes below 32, such as backspace and the Ctrl shortcuts, pass through unfiltered.
    if (message == WM_CHAR && wParam >= 32 && wParam <= 255 && item) {
        int c = (int)wParam;
        if (item->kind == ITEM_ENTRYFIELD_IPADDRESS) {
            static const char* const masks[] = {"255.0.0.0", "255.255.0.0", "255.255.255.0",
                                                "255.255.255.255"};
            int lower = tolower(c);
            if (lower >= 'a' && lower <= 'd') {
                SetWindowTextA(edit, masks[lower - 'a']);
                // Setting the text clears the edit's modify flag, so CfgItemNormalizeEdit would
                // not notice this change; it is recorded here.
                item->changed = 1;
                return 0;
            }
        }
        // Conversion comes before the character checks, so they judge the character that will
        // really be inserted: an 'f' typed in a hex field is tested as 'F'. Text and table-list
        // items convert only when their attribute asks for it.
        int upper =
            item->kind == ITEM_ENTRYFIELD_NUMBERS || item->kind == ITEM_ENTRYFIELD_HEX ||
            ((item->kind == ITEM_ENTRYFIELD_TEXT || item->kind == ITEM_SELECTION_LIST_FROM_TABLE) &&
             CfgItemAttrNumber(item, "convert_to_upper"));
        if (upper && c < 128) c = toupper(c);
        // Numeric fields must pass their own check as well as the general one; hidden entries are
        // excused from the general one only.
        if ((item->kind == ITEM_ENTRYFIELD_NUMERIC && !CfgCheckNumberChars(item, c, NULL)) ||
            (!CfgIsHiddenEntry(item) && !CfgCheckChars(item, c, NULL))) {
            MessageBeep(0);
            return 0;
        }
        wParam = (WPARAM)c;
    }
    WNDPROC proc = g_editProc ? g_editProc : DefWindowProcA;
    // A saved window procedure may be a handle instead of a plain address, so it has to be called
    // through CallWindowProcA.
    return CallWindowProcA(proc, edit, message, wParam, lParam);
}

int CfgItemNormalizeEdit(HWND edit, CfgItem* item) {
    // The flag is read before any rewriting, since SetWindowTextA clears it, and is put back at
    // the end so that tidying the text does not hide what the user typed.
    int modified = SendMessageA(edit, EM_GETMODIFY, 0, 0) ? 1 : 0;
    char text[256];
    GetWindowTextA(edit, text, sizeof text);
    switch (item->kind) {
    case ITEM_ENTRYFIELD_TEXT:
        item->changed |= (uint32_t)modified;
        return 1;
    case ITEM_ENTRYFIELD_IPADDRESS: {
        // A strict address is written back in its plain form and an empty field means no
        // address; any other text stays as typed, so that applying it can say what is wrong.
        uint32_t address;
        char shown[16];
        if (!text[0])
            SetWindowTextA(edit, "0.0.0.0");
        else if (xUtilParseIPv4(text, &address))
            SetWindowTextA(edit, xUtilFormatIPv4(address, shown, sizeof shown));
        break;
    }
    case ITEM_ENTRYFIELD_NUMERIC: {
        uint32_t v = CfgParseNumber(item, text);
        uint32_t min = (uint32_t)CfgItemAttrNumber(item, "range_min");
        uint32_t max = (uint32_t)CfgItemAttrNumber(item, "range_max");
        uint32_t step = (uint32_t)CfgItemAttrNumber(item, "step");
        // Clamping comes before the step, which keeps v - min from wrapping below zero. With min
        // 10, max 98 and step 5, 23 becomes 20, 3 becomes 10, and 200 is first cut to 98 and then
        // lowered to 95. A max of 0 means no upper limit.
        if (v < min)
            v = min;
        else if (max && v > max)
            v = max;
        if (step) v = min + ((v - min) - (v - min) % step);
        SetWindowTextA(edit, CfgFormatNumber(item, v));
        break;
    }
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX: {
        // Leaving here keeps the zero fill from turning an empty field into a row of zeros.
        if (!text[0] && CfgItemAttrNumber(item, "never_empty")) return 1;
        size_t length = strlen(text);
        int maxLen = CfgItemAttrNumber(item, "max_len");
        if (maxLen > 255) maxLen = 255;
        // Zeros go in front up to max_len: with 8, "1A" becomes "0000001A". The cap of 255 matches
        // what the text buffer can hold.
        if (CfgItemAttrNumber(item, "fill") && maxLen > 0 && length < (size_t)maxLen) {
            std::string padded((size_t)maxLen - length, '0');
            padded += text;
            SetWindowTextA(edit, padded.c_str());
        }
        break;
    }
    default:
        return 1;
    }
    // The flag is ORed in, so an earlier change survives a visit that typed nothing.
    item->changed |= (uint32_t)modified;
    SendMessageA(edit, EM_SETMODIFY, (WPARAM)modified, 0);
    return 1;
}

int CfgItemCommand(HWND dialog, int id, int code, CfgSection* firstSection, CfgItem* table,
                   CfgSection* altSection) {
    HWND control = GetDlgItem(dialog, id);
    CfgItem* item = Carried(control);
    // Notification codes repeat between control classes, so the cases below also test the item's
    // kind before they act.
    if (!item) return 0;
    switch (code) {
    case BN_CLICKED:
        if (item->kind == ITEM_TABLE) {
            CfgEditTable(dialog, item, firstSection);
            break;
        }
        if (item->kind == ITEM_SELECTION_BUTTONS) {
            // Only the button that ends up checked runs the rules, so a group reports its new
            // choice once.
            if (IsDlgButtonChecked(dialog, id) != BST_CHECKED) break;
        } else if (item->kind != ITEM_ONOFF_SWITCH) {
            break;
        }
        item->changed |= 1;
        CfgItemOnChange(dialog, id, item, firstSection, table, altSection);
        break;
    case CBN_SELCHANGE:
        if (item->kind != ITEM_SELECTION_LIST && item->kind != ITEM_SELECTION_LIST_FROM_TABLE)
            break;
        item->changed |= 1;
        CfgItemOnChange(dialog, id, item, firstSection, table, altSection);
        break;
    case CBN_EDITCHANGE:
        // Typing marks the item; its rules, and any question they lead to, wait until the
        // combo is left, so that they run once for the whole text.
        if (item->kind != ITEM_SELECTION_LIST_FROM_TABLE) break;
        item->changed |= 1;
        SetPropA(control, kEdited, (HANDLE)1);
        break;
    case CBN_KILLFOCUS:
        if (item->kind != ITEM_SELECTION_LIST_FROM_TABLE || !GetPropA(control, kEdited)) break;
        // The mark is removed before the rules run, so losing the focus again meanwhile does not
        // start them a second time.
        RemovePropA(control, kEdited);
        CfgItemOnChange(dialog, id, item, firstSection, table, altSection);
        break;
    case CBN_DROPDOWN:
        // The list is rebuilt at each opening, so it shows the source cells as they are now.
        if (item->kind == ITEM_SELECTION_LIST_FROM_TABLE)
            RefillFromTables(control, item, firstSection, altSection);
        break;
    case EN_KILLFOCUS:
        // This relies on the entry field kinds being contiguous in the enumeration, from text to
        // numeric.
        if (item->kind >= ITEM_ENTRYFIELD_TEXT && item->kind <= ITEM_ENTRYFIELD_NUMERIC)
            CfgItemNormalizeEdit(control, item);
        break;
    }
    return 0;
}

int CfgItemOnChange(HWND dialog, int id, CfgItem* item, CfgSection* firstSection, CfgItem* table,
                    CfgSection* altSection) {
    TraceMsg("Brontavel.CfgDlg.CfgItemOnChange()\n");
    if (!item->changeItem && !item->enableItem) return 1;
    // The buttons of one group carry the same item under consecutive ids, and the value is read
    // from the first. If 1010 to 1012 share an item, a click on 1012 steps back to 1010.
    while (id > 1 && Carried(GetDlgItem(dialog, id - 1)) == item)
        id--;
    const char* value = CfgItemApply(dialog, id, firstSection, altSection);
    // CFG_ITEM_NO_VALUE is a marker compared by address, not by its text.
    if (!value || value == CFG_ITEM_NO_VALUE) return 1;
    std::string text(value); // the apply buffer is reused by the refreshes
    CfgItemChangeRules(item, text.c_str(), dialog, firstSection, table);
    CfgItemEnableRules(item, text.c_str(), dialog, firstSection, table);
    return 1;
}

int CfgItemChangeRules(CfgItem* item, const char* value, HWND dialog, CfgSection* firstSection,
                       CfgItem* table) {
    if (!item->changeItem) return 0;
    // Without a value the item's default decides; without a default, the empty string, which
    // matches only rules with an empty first entry.
    if (!value) value = CfgGetDefaultValue(item);
    std::string current(value ? value : "");
    return ForEachRule(item->changeItem, current.c_str(), [&](const char* name, const char* next) {
        CfgItem* target = RuleTarget(name, firstSection, table);
        int id = FindItemControl(dialog, target);
        // A target without a control in this dialog is skipped and not counted.
        if (!id) return 0;
        target->changed |= 1;
        CfgItemRefresh(dialog, id, next);
        return 1;
    });
}

int CfgItemEnableRules(CfgItem* item, const char* value, HWND dialog, CfgSection* firstSection,
                       CfgItem* table) {
    if (!item->enableItem) return 0;
    if (!value) value = CfgGetDefaultValue(item);
    std::string current(value ? value : "");
    return ForEachRule(item->enableItem, current.c_str(), [&](const char* name, const char* on) {
        CfgItem* target = RuleTarget(name, firstSection, table);
        if (!target) return 0;
        // Only the rule bit is touched. Clearing it first lets the last matching rule decide when
        // several name the same target. A third entry that reads as 0, or is no number at all,
        // disables; anything else enables.
        target->uiFlags &= ~(uint32_t)CFG_UI_RULE_DISABLED;
        if (strtol(on, NULL, 0) == 0) target->uiFlags |= CFG_UI_RULE_DISABLED;
        CfgItemEnable(dialog, target);
        return 1;
    });
}

int CfgItemEnable(HWND dialog, CfgItem* item) {
    int count = 0;
    for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        count++;
        // All children are visited because a group of buttons shares one item. A control is
        // enabled only when no flag at all is left, so a rule cannot override another reason for
        // disabling. The item must not be NULL, and the result counts the children visited, not
        // those switched.
        if (Carried(w) == item) EnableWindow(w, item->uiFlags == 0);
    }
    return count;
}

int SliderValueText(HWND dialog, int id, UINT message) {
    (void)message;
    HWND slider = GetDlgItem(dialog, id);
    CfgItem* item = Carried(slider);
    if (!item || item->kind != ITEM_NUMERIC_SLIDER) return 0;
    item->changed = 1;
    unsigned long p = (unsigned long)SendMessageA(slider, TBM_GETPOS, 0, 0);
    unsigned long max = (unsigned long)SendMessageA(slider, TBM_GETRANGEMAX, 0, 0);
    const char* texts = CfgItemAttrText(item, "item_text");
    char shown[512];
    if (texts) {
        unsigned long n = (unsigned long)xUtilMultiStrCount(texts);
        // The positions are spread evenly over the n texts. With a maximum of 99 and 4 texts,
        // position 50 gives 200 / 100 = 2, the third text; max + 1 keeps the last position at
        // entry 3.
        const char* entry = Entry(texts, (int)(p * n / (max + 1)));
        xUtilCopyText(shown, sizeof shown, entry ? entry : "");
    } else {
        unsigned long min = (uint32_t)CfgItemAttrNumber(item, "range_min");
        // A range whose start is above its end counts down: from 50 to 10, position 5 shows 45;
        // from 10 to 50 it shows 15.
        int forward = (uint32_t)CfgItemAttrNumber(item, "range_min") <
                      (uint32_t)CfgItemAttrNumber(item, "range_max");
        const char* unit = CfgItemAttrText(item, "unit");
        snprintf(shown, sizeof shown, "%lu%s%.255s", forward ? min + p : min - p,
                 unit && *unit ? " " : "", unit ? unit : "");
    }
    // The text goes to the control with the next id, so the dialog must number the value field
    // directly after its slider.
    SetDlgItemTextA(dialog, id + 1, shown);
    return 0;
}
