// Item controls: one switch over the item kind in three directions. Init fills and binds the
// controls of an item, apply reads and checks the value text back, refresh shows a value again
// without rebinding. The walkers find the items through the controls alone.
#include "brontav/dialogs/cfgdlg.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Size of the shared result and of the local text buffers: 255 characters and the closing zero.
// The edit limits set in CfgItemInit stop at 255 to match, so raising one means raising the other.
const int kValueSize = 256;
char gValue[kValueSize]; // the result of CfgItemApply; the next call overwrites it
// The last text kept against the selection list after the question, and its item.
const CfgItem* g_keptItem;
// Holds a copy of the text, because the buffer it came from is a local of ApplyFromTable.
std::string g_keptText;

// The link between control and item is the pointer in the control's user data. A missing control
// and a control without an item both give NULL, which lets the walkers step over labels.
CfgItem* Carried(HWND control) {
    return control ? (CfgItem*)GetWindowLongPtrA(control, GWLP_USERDATA) : NULL;
}

CfgItem* CarriedById(HWND dialog, int id) {
    return Carried(GetDlgItem(dialog, id));
}

void Bind(HWND control, CfgItem* item) {
    if (control) SetWindowLongPtrA(control, GWLP_USERDATA, (LONG_PTR)item);
}

void SetHelp(HWND control, int helpId) {
    if (control) SetWindowContextHelpId(control, (DWORD)helpId);
}

int Has(const char* text) {
    return text && *text;
}

// Entries count from 0. A missing list gives NULL like a missing entry, so loops can run until
// NULL without a check of their own.
const char* Entry(const char* list, int n) {
    return list ? xUtilMultiStrNth(list, n) : NULL;
}

int Count(const char* list) {
    return list ? xUtilMultiStrCount(list) : 0;
}

// Copies the text into gValue, cut to its size, with NULL becoming an empty string. The empty
// string is a real value for the caller, while a NULL pointer from an apply function means the
// input was refused.
const char* Result(const char* text) {
    xUtilCopyText(gValue, sizeof gValue, text ? text : "");
    return gValue;
}

// The same bits are printed signed or unsigned. Sliders use the unsigned form for their 32-bit
// range; list indexes use the signed one, so that -1 for no selection comes out as "-1".
const char* ResultNumber(unsigned long n, int isSigned) {
    snprintf(gValue, sizeof gValue, isSigned ? "%ld" : "%lu", n);
    return gValue;
}

// The position in a list of values that a value has: the highest index below the shorter list
// length whose entry equals it; -1 when none does.
int IndexOfValue(const char* value, const char* values, const char* texts) {
    int n = Count(values);
    int t = Count(texts);
    // An entry without a partner in the other list has nothing to show. With three values and two
    // texts, just indexes 0 and 1 are compared, and the third value gives -1.
    if (t < n) n = t;
    int found = -1;
    for (int i = 0; i < n; i++) {
        const char* entry = Entry(values, i);
        if (entry && strcmp(entry, value) == 0) found = i;
    }
    return found;
}

int ButtonCount(const CfgItem* item) {
    return Count(CfgItemAttrText(item, "button_text"));
}

// Without a value the default selection applies. With a value list the text is looked up and may
// give -1; without one the text is itself the index, so "2" selects the third choice.
// ListEntryOrIndex is the way back.
int SelectionIndex(const CfgItem* item, const char* value, const char* values, const char* texts) {
    if (!value) return CfgItemAttrNumber(item, "default_selection");
    if (values) return IndexOfValue(value, values, texts);
    return atoi(value);
}

// Gives 0 for off, 1 for on and 2 for the third state. With a value list, entry 2 is compared
// before entry 1, and a text matching neither counts as off, entry 0 included. Without a list the
// number itself is the state.
int SwitchState(const CfgItem* item, const char* value) {
    if (!value) return CfgItemAttrNumber(item, "default_selection");
    const char* list = CfgItemAttrText(item, "value_list");
    if (list) {
        const char* on = Entry(list, 1);
        const char* other = Entry(list, 2);
        if (other && strcmp(value, other) == 0) return 2;
        if (on && strcmp(value, on) == 0) return 1;
        return 0;
    }
    return atoi(value);
}

// The text an entry field shows for a value.
std::string EntryText(const CfgItem* item, const char* value) {
    const char* text = value ? value : CfgItemAttrText(item, "default_value");
    if (!text && item->kind == ITEM_ENTRYFIELD_IPADDRESS) text = "0.0.0.0";
    if (!text) text = "";
    // Base 0 lets the prefix decide: "0x1F" is read as 31, and "010" as octal 8. CfgFormatNumber
    // then writes the number in the form this item shows.
    if (item->kind == ITEM_ENTRYFIELD_NUMERIC)
        return CfgFormatNumber(item, (uint32_t)strtoul(text, NULL, 0));
    std::string shown(text);
    // Keeps the shown text within what the apply functions can read back into their buffers.
    if (shown.size() > (size_t)(kValueSize - 1)) shown.resize(kValueSize - 1);
    return shown;
}

std::string ReadonlyText(const CfgItem* item, const char* value) {
    if (!value) return "";
    const char* texts = CfgItemAttrText(item, "item_text");
    if (texts) {
        // A value that the list does not map is shown as it is, so the user still sees what is
        // stored.
        const char* mapped = CfgMapValueList(value, texts, CfgItemAttrText(item, "item_value"), -1);
        return mapped ? mapped : value;
    }
    std::string shown(value);
    if (CfgItemAttrNumber(item, "convert_to_upper"))
        for (char& c : shown)
            c = (char)toupper((unsigned char)c);
    return shown;
}

// An explicit format wins. Otherwise the kind and show_seconds choose the pattern. Reading a value
// into the controls and writing it back both use this pattern, so a change here alters stored text
// as well as its display.
const char* DatePattern(const CfgItem* item) {
    const char* format = CfgItemAttrText(item, "format");
    if (Has(format)) return format;
    int seconds = CfgItemAttrNumber(item, "show_seconds");
    switch (item->kind) {
    case ITEM_ENTRYFIELD_DATE:
        return "DDMMYYYY";
    case ITEM_ENTRYFIELD_TIME:
        return seconds ? "hh:mm:ss" : "hh:mm";
    default:
        return seconds ? "DDMMYYYY hh:mm:ss" : "DDMMYYYY hh:mm";
    }
}

// Tells whether the pattern has at least one of the letters. Case matters: M is the month and m
// the minute, so "DMY" asks for a date part and "hms" for a time part. Without a format the answer
// is 1, as the default date/time patterns have both parts.
int PatternHas(const CfgItem* item, const char* letters) {
    const char* format = CfgItemAttrText(item, "format");
    if (!Has(format)) return 1;
    return strpbrk(format, letters) != NULL;
}

// Shows a date/time value in the item's controls (from the first one on).
void ShowDateTime(HWND dialog, int id, const CfgItem* item, const char* value) {
    int hour = 0, minute = 0, second = 0, month = 0, day = 0, year = 0;
    // An empty value leaves all parts at 0, and these zeros are passed on to the controls.
    if (Has(value))
        xUtilParseDateTime(value, DatePattern(item), &hour, &minute, &second, &month, &day, &year);
    if (item->kind == ITEM_ENTRYFIELD_DATE) {
        xUtilSetDate(GetDlgItem(dialog, id), month, day, year);
    } else if (item->kind == ITEM_ENTRYFIELD_TIME) {
        xUtilSetTime(GetDlgItem(dialog, id), hour, minute, second);
    } else {
        // The date sits at id and the time at id + 1, also when the format uses just one of them.
        // A pattern such as "hh:mm" therefore fills the second control and leaves the first alone.
        if (PatternHas(item, "DMY")) xUtilSetDate(GetDlgItem(dialog, id), month, day, year);
        if (PatternHas(item, "hms")) xUtilSetTime(GetDlgItem(dialog, id + 1), hour, minute, second);
    }
}

// A range may run downwards, with range_min above range_max. The bounds are compared as unsigned,
// the same way CfgItemApply calculates the value.
int SliderForward(const CfgItem* item) {
    return (uint32_t)CfgItemAttrNumber(item, "range_min") <
           (uint32_t)CfgItemAttrNumber(item, "range_max");
}

void ShowSlider(HWND dialog, HWND slider, CfgItem* item, const char* value) {
    long v = value ? strtol(value, NULL, 0)
                   : strtol(CfgItemAttrText(item, "default_value")
                                ? CfgItemAttrText(item, "default_value")
                                : "0",
                            NULL, 0);
    long min = CfgItemAttrNumber(item, "range_min");
    // The trackbar runs from 0 to the span, so the value becomes a distance from range_min. For 10
    // to 20, value 15 is position 5; for 20 down to 10, value 15 is also 20 - 15 = 5. CfgItemApply
    // turns it back with min + p or min - p.
    long pos = SliderForward(item) ? v - min : min - v;
    SendMessageA(slider, TBM_SETPOS, TRUE, pos);
    // Setting the position by message does not notify the parent. This sends the scroll message by
    // hand, so the dialog reacts to the new position as it does when the user drags the slider.
    SendMessageA(dialog, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), (LPARAM)slider);
}

void ShowEdit(HWND edit, const CfgItem* item, const char* value, int differs) {
    SetWindowTextA(edit, differs ? "" : EntryText(item, value).c_str());
    // UserChanged and CfgItemApply take this flag as a sign of typing, so text filled in by the
    // program must leave it cleared.
    SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
}

// The buttons need consecutive ids starting at id, one for each entry of button_text. An item
// without button texts is left alone.
void SelectButtons(HWND dialog, int id, const CfgItem* item, int index) {
    int n = ButtonCount(item);
    if (n > 0) CheckRadioButton(dialog, id, id + n - 1, id + index);
}

int ToSeconds(int h, int m, int s) {
    return h * 3600 + m * 60 + s;
}

// The window after control that carries item, or NULL.
HWND NextCarrying(HWND control, const CfgItem* item) {
    // Starts behind the given control and follows the sibling order, so a control of the item that
    // lies before it is not found.
    for (HWND w = GetWindow(control, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (Carried(w) == item) return w;
    return NULL;
}

// The common way out for refused input: the focus goes to the field to correct, and NULL tells the
// walkers to stop.
const char* Invalid(HWND control) {
    SetFocus(control);
    return NULL;
}

const char* BadChars(HWND dialog, HWND control, const char* description) {
    CfgItemMessage(dialog, IDS_CFG_BAD_CHARS,
                   "You have entered invalid characters for '%s'. Please retype your entry.",
                   description, NULL, IDS_WARNING, MB_OK, IDI_EXCLAMATION);
    return Invalid(control);
}

// Text that came in by pasting passes the rules of typed text: upper case where the keystroke
// filter makes it so, and only allowed characters. Hidden entries are checked further on.
int TextPassesFilter(HWND edit, CfgItem* item, char* text, size_t size) {
    if (CfgIsHiddenEntry(item)) return 1;
    int upper =
        item->kind == ITEM_ENTRYFIELD_NUMBERS || item->kind == ITEM_ENTRYFIELD_HEX ||
        ((item->kind == ITEM_ENTRYFIELD_TEXT || item->kind == ITEM_SELECTION_LIST_FROM_TABLE) &&
         CfgItemAttrNumber(item, "convert_to_upper"));
    if (upper) {
        int changed = 0;
        // Changes ASCII letters and leaves bytes from 128 up alone, so the result does not depend
        // on the locale. The corrected text is written back to the control, which then shows what
        // will be stored.
        for (size_t i = 0; i < size && text[i]; i++)
            if ((unsigned char)text[i] < 128 && islower((unsigned char)text[i])) {
                text[i] = (char)toupper((unsigned char)text[i]);
                changed = 1;
            }
        if (changed) SetWindowTextA(edit, text);
    }
    if (item->kind == ITEM_ENTRYFIELD_NUMERIC) return CfgCheckNumberChars(item, 0, text);
    return CfgCheckChars(item, 0, text);
}

const char* ApplyEntry(HWND dialog, HWND edit, CfgItem* item, CfgSection* firstSection) {
    // The field may still have the focus when OK is pressed. Sending the kill-focus notification
    // first lets the dialog finish its work on the field before the text is read.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(edit), EN_KILLFOCUS), (LPARAM)edit);
    char text[kValueSize];
    GetWindowTextA(edit, text, sizeof text);
    const char* description = item->description ? item->description : "";
    if (!TextPassesFilter(edit, item, text, sizeof text))
        return BadChars(dialog, edit, description);
    // Numbers are stored as plain unsigned decimal text, whatever form the field shows. The
    // characters were checked above, before the parse.
    if (item->kind == ITEM_ENTRYFIELD_NUMERIC)
        snprintf(text, sizeof text, "%lu", (unsigned long)CfgParseNumber(item, text));
    if (CfgItemAttrNumber(item, "never_empty") && !text[0]) {
        CfgItemMessage(dialog, IDS_CFG_NEED_VALUE, "Please enter a value for '%s'!", description,
                       NULL, IDS_WARNING, MB_OK, IDI_EXCLAMATION);
        return Invalid(edit);
    }
    if (item->kind == ITEM_ENTRYFIELD_IPADDRESS) {
        // Only a strict dotted address is stored; anything else is refused, never guessed.
        uint32_t address = 0;
        if (!xUtilParseIPv4(text, &address) ||
            (address == 0 && CfgItemAttrNumber(item, "never_zero"))) {
            CfgItemMessage(dialog, IDS_CFG_BAD_ADDRESS, "Please enter a valid ip address for '%s'!",
                           description, NULL, IDS_WARNING, MB_OK, IDI_EXCLAMATION);
            return Invalid(edit);
        }
    }
    // A hidden entry must be confirmed in a second dialog, but just after typing: a field filled
    // by the program has its modified flag cleared. TextPassesFilter let hidden text through
    // unchecked, so its characters are checked here before the question.
    if (CfgIsHiddenEntry(item) && SendMessageA(edit, EM_GETMODIFY, 0, 0)) {
        if (!CfgCheckChars(item, 0, text)) {
            SecureZeroMemory(text, sizeof text);
            return BadChars(dialog, edit, description);
        }
        CfgConfirmEntry confirm = {firstSection, item, edit};
        INT_PTR answer =
            DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_CONFIRM_ENTRY), dialog,
                            ConfirmEntryDlgProc, (LPARAM)&confirm);
        if (answer != 1) {
            SecureZeroMemory(text, sizeof text);
            SetFocus(edit);
            // The whole text is selected, so that the next keystroke replaces the entry that was
            // not confirmed.
            SendMessageA(edit, EM_SETSEL, 0, -1);
            return NULL;
        }
        // Once confirmed, the entry is not questioned again until it is edited.
        SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
    }
    const char* result = Result(text);
    // The local copy of a possibly hidden entry is wiped after it has been copied to gValue.
    SecureZeroMemory(text, sizeof text);
    return result;
}

// Day and month given, and the year given or allowed to stay empty (after the current year
// replaced an empty one where that is not allowed).
int CompleteDate(const CfgItem* item, int month, int day, int* year) {
    int wildcard = CfgItemAttrNumber(item, "year_is_wildcard");
    // For day 5, month 3 and no year, the current year is filled in unless the item takes an empty
    // year as a wildcard. Day 0 or month 0 makes the date incomplete, and the callers then return
    // an empty value.
    if (day && month && !*year && !wildcard) *year = xUtilCurrentYear();
    return day && month && (*year || wildcard);
}

const char* ApplyTime(HWND dialog, HWND control, CfgItem* item) {
    int h = 0, m = 0, s = 0;
    if (xUtilGetTime(control, &h, &m, &s)) item->changed |= 1;
    CfgItem* next = item->next;
    // Two neighbouring time items form a period when this one is marked lower_buddy and the next
    // one upper_buddy. The check runs while the lower one is applied and reads the upper one
    // straight from its control, whose value is not stored yet.
    if (CfgItemAttrNumber(item, "lower_buddy") && next && next->kind == ITEM_ENTRYFIELD_TIME &&
        CfgItemAttrNumber(next, "upper_buddy")) {
        HWND other = NextCarrying(control, next);
        int h2 = 0, m2 = 0, s2 = 0;
        if (other) {
            xUtilGetTime(other, &h2, &m2, &s2);
            // Compared in seconds since midnight: 08:30:00 is 30600 and 07:45:00 is 27900, so that
            // period is refused. Equal times pass, and so a period across midnight does not.
            if (ToSeconds(h2, m2, s2) < ToSeconds(h, m, s)) {
                CfgItemMessage(dialog, IDS_CFG_BAD_PERIOD,
                               "The time period between '%s' and '%s' is invalid. Please correct "
                               "your entry.",
                               item->description ? item->description : "",
                               next->description ? next->description : "", IDS_WARNING, MB_OK,
                               IDI_EXCLAMATION);
                return Invalid(control);
            }
        }
    }
    xUtilFormatDateTime(gValue, sizeof gValue, DatePattern(item), h, m, s, 0, 0, 0);
    return gValue;
}

// Nonzero lets CfgItemForEachSourceCell go on, 0 stops it at a match. Its final result is
// therefore 1 when the text was found in no source cell.
int CellDiffers(const char* cell, void* text) {
    return strcmp(cell, (const char*)text) != 0;
}

const char* ApplyFromTable(HWND dialog, HWND combo, CfgItem* item, CfgSection* firstSection,
                           CfgSection* altSection) {
    char text[kValueSize];
    GetWindowTextA(combo, text, sizeof text);
    const char* description = item->description ? item->description : "";
    if (CfgItemAttrNumber(item, "never_empty") && !text[0]) {
        CfgItemMessage(dialog, IDS_CFG_NEED_VALUE, "Please enter a value for '%s'!", description,
                       NULL, IDS_WARNING, MB_OK, IDI_EXCLAMATION);
        return Invalid(combo);
    }
    // The combo box's inner edit field has id 1001. Corrected text is written to it, or to the
    // combo box itself when there is no such child.
    HWND edit = GetDlgItem(combo, 1001);
    if (!TextPassesFilter(edit ? edit : combo, item, text, sizeof text))
        return BadChars(dialog, combo, description);
    // The question comes just for a changed, non-empty text that is in no source table and was not
    // already kept for this item. The cheap tests stand first, so the tables are searched when the
    // answer is still open.
    if (item->changed && text[0] && !(g_keptItem == item && g_keptText == text) &&
        CfgItemForEachSourceCell(item, firstSection, altSection, CellDiffers, text)) {
        int answer = CfgItemMessage(dialog, IDS_CFG_NOT_IN_LIST,
                                    "The input value '%s' is not contained in the selection list "
                                    "for '%s'.\r\rDo you want this input nevertheless maintained?",
                                    text, description, IDS_WARNING, MB_YESNO, IDI_EXCLAMATION);
        if (answer != IDYES) return Invalid(combo);
        // Asked once: the same text is not questioned again when the page is left.
        g_keptItem = item;
        g_keptText = text;
    }
    return Result(text);
}

// Gives the value stored for an index: the list entry if there is one, otherwise the index as
// text. With the list entries "a" and "b", index 1 gives "b" and index 2 gives "2".
const char* ListEntryOrIndex(const char* list, int index) {
    const char* entry = index >= 0 ? Entry(list, index) : NULL;
    return entry ? Result(entry) : ResultNumber((unsigned long)(long)index, 1);
}

// The first id of the item's controls: back while the previous control carries it too.
int FirstControlOf(HWND dialog, int id, const CfgItem* item) {
    // The label before the controls does not carry the item, which ends the walk. With a label at
    // 20 and buttons at 21 to 23, id 23 leads back to 21.
    while (id > 1 && CarriedById(dialog, id - 1) == item)
        id--;
    return id;
}

// Calls visit once per item found through the controls from baseId + 1 on; stops when visit
// returns 0 and then returns 0.
template <typename Visit> int ForEachItem(HWND dialog, int baseId, Visit visit) {
    CfgItem* last = NULL;
    // Ids must follow each other without a gap, since the first missing one ends the walk. Labels
    // carry no item and are skipped. The controls of one item stand together, so comparing with
    // the last item is enough to visit it once, at its first control.
    for (int id = baseId + 1; GetDlgItem(dialog, id); id++) {
        CfgItem* item = CarriedById(dialog, id);
        if (!item || item == last) continue;
        last = item;
        if (!visit(id, item)) return 0;
    }
    return 1;
}

// Whether the user changed the item's controls: its changed word, or an edit's or a date or
// time control's own modified flag.
int UserChanged(HWND dialog, int id, CfgItem* item) {
    if (item->changed) return 1;
    HWND control = GetDlgItem(dialog, id);
    int a, b, c;
    switch (item->kind) {
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX:
    case ITEM_ENTRYFIELD_IPADDRESS:
    case ITEM_ENTRYFIELD_NUMERIC:
        return SendMessageA(control, EM_GETMODIFY, 0, 0) != 0;
    case ITEM_ENTRYFIELD_DATE:
        return xUtilGetDate(control, &a, &b, &c);
    case ITEM_ENTRYFIELD_TIME:
        return xUtilGetTime(control, &a, &b, &c);
    case ITEM_ENTRYFIELD_DATETIME: {
        int first = FirstControlOf(dialog, id, item);
        // Both parts belong to one item, so a change in either counts. The pattern is asked first
        // because a part it does not use has no date or time control set up in CfgItemInit.
        int date = PatternHas(item, "DMY") && xUtilGetDate(GetDlgItem(dialog, first), &a, &b, &c);
        int time =
            PatternHas(item, "hms") && xUtilGetTime(GetDlgItem(dialog, first + 1), &a, &b, &c);
        return date || time;
    }
    }
    return 0;
}

void ReplaceValue(char** field, const char* text) {
    // Copies before freeing: when memory runs out the old value stays, and text may point into the
    // old value itself.
    char* copy = _strdup(text);
    if (!copy) return;
    free(*field);
    *field = copy;
}

} // namespace

int32_t CfgItemAttrNumber(const CfgItem* item, const char* keyword) {
    // Slot 0 stands for a keyword that this kind does not have. Such a keyword, a NULL item and an
    // attribute of another type all read as 0, so callers cannot tell a missing number from a
    // stored 0.
    int slot = item ? CfgAttrSlot(item->kind, keyword) : 0;
    return slot && CfgAttrType(item->kind, slot) == CFG_ATTR_NUMBER ? item->attr[slot].n : 0;
}

const char* CfgItemAttrText(const CfgItem* item, const char* keyword) {
    int slot = item ? CfgAttrSlot(item->kind, keyword) : 0;
    if (!slot) return NULL;
    int type = CfgAttrType(item->kind, slot);
    // Plain texts and lists share this access; the caller has to know which of them it gets and
    // read a list through Entry and Count.
    return type == CFG_ATTR_TEXT || type == CFG_ATTR_LIST ? item->attr[slot].text : NULL;
}

int CfgItemForEachSourceCell(const CfgItem* item, CfgSection* firstSection, CfgSection* altSection,
                             CfgSourceCellProc visit, void* user) {
    const char* sources = CfgItemAttrText(item, "items_from_table");
    // altSection replaces firstSection as the place to search; the two are not searched one after
    // the other.
    CfgSection* sections = altSection ? altSection : firstSection;
    // The list holds pairs of a table name and a column number, hence the step of 2. Columns count
    // from 1: "3" reads cells[2]. A missing or out-of-range number falls back to the first column.
    for (int i = 0; sections && Entry(sources, i); i += 2) {
        const char* columnText = Entry(sources, i + 1);
        int column = columnText ? atoi(columnText) : 1;
        if (column < 1 || column > CFG_MAX_COLUMNS) column = 1;
        CfgItem* table = CfgFindItem(sections, Entry(sources, i));
        // A name that leads to no table is passed over, and the remaining pairs still count.
        if (!table || table->kind != ITEM_TABLE) continue;
        for (CfgTableRow* row = table->attr[CFG_TABLE_ROWS].rows; row; row = row->next)
            if (row->cells[column - 1] && !visit(row->cells[column - 1], user)) return 0;
    }
    return 1;
}

int CfgTwinsDiffer(const CfgItem* item) {
    const char* first = item->value ? item->value : "";
    // The twins form a ring, so the walk ends back at the item; the NULL test also covers a chain
    // that simply ends. A missing value and an empty one count as equal.
    for (const CfgItem* t = item->twin; t && t != item; t = t->twin)
        if (strcmp(first, t->value ? t->value : "") != 0) return 1;
    return 0;
}

int CfgItemMessage(HWND dialog, int stringId, const char* fallback, const char* a, const char* b,
                   int captionId, UINT type, const char* icon) {
    HINSTANCE module = GetModuleHandleA(NULL);
    char format[1024], caption[256], text[2048];
    // The string resource comes first and the built-in English text is used when it cannot be
    // loaded. Translations must keep the order of the %s marks, as they are filled from a and then
    // b.
    if (LoadStringA(module, (UINT)stringId, format, sizeof format) <= 0)
        xUtilCopyText(format, sizeof format, fallback);
    if (LoadStringA(module, (UINT)captionId, caption, sizeof caption) <= 0)
        xUtilCopyText(caption, sizeof caption, captionId == IDS_ERROR ? "Error" : "Warning");
    // Only %s conversions are expected; anything else is shown as it stands.
    std::string out;
    const char* args[2] = {a ? a : "", b ? b : ""};
    int used = 0;
    for (const char* p = format; *p; p++) {
        // The marks are replaced by hand instead of passing the loaded text to printf. Inserted
        // arguments are not scanned again, so a "%s" typed by the user appears as typed. A third
        // mark becomes empty.
        if (p[0] == '%' && p[1] == 's') {
            out += used < 2 ? args[used] : "";
            used++;
            p++;
        } else {
            out += *p;
        }
    }
    xUtilCopyText(text, sizeof text, out.c_str());
    return xUtilMessageBox(dialog, text, caption, type, icon);
}

// Fills the item whose controls start at baseId + 1 and returns how many ids it takes up; the
// caller adds that to get the next baseId. The count comes from DlgControlCount, so it and the ids
// used here must agree.
int CfgItemInit(HWND dialog, int baseId, CfgItem* item, const char* value) {
    int id = baseId + 1;
    int count = DlgControlCount(item);
    int differs = 0;
    // For twins edited together, differing values leave the field without a value. A twin item
    // without multicfg is treated as differing and gets a flag that disables it.
    if (item->twin) {
        if (item->multicfg) {
            differs = CfgTwinsDiffer(item);
        } else {
            item->uiFlags |= CFG_UI_TWIN_NOT_MULTICFG;
            differs = 1;
        }
    }
    // Read after the twin check, because that check may just have set a flag. One flag is enough
    // to disable the control.
    BOOL enabled = item->uiFlags == 0;
    HWND first = GetDlgItem(dialog, id);
    // For most kinds the first control is a label and the second carries the item. The logo, the
    // on/off switch and the table have no separate label and bind the first one.
    HWND carrier = GetDlgItem(dialog, id + 1);
    switch (item->kind) {
    case ITEM_GROUP_LOGO: {
        HANDLE logo = LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDB_CFG_GROUP_LOGO),
                                 IMAGE_BITMAP, 0, 0, 0);
        if (logo) SendMessageA(first, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)logo);
        Bind(first, item);
        SetHelp(first, 1);
        break;
    }
    case ITEM_STATIC_ICON: {
        if (!Has(item->description)) break;
        HIMAGELIST images =
            ImageList_LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDB_CFG_ICONS), 16, 0,
                                 RGB(0, 128, 128), IMAGE_BITMAP, 0);
        if (images) {
            HICON icon = ImageList_GetIcon(images, atoi(item->description) + 7, ILD_NORMAL);
            if (icon) SendMessageA(first, STM_SETICON, (WPARAM)icon, 0);
            ImageList_Destroy(images);
        }
        break;
    }
    case ITEM_READONLY_TEXT:
        Bind(carrier, item);
        SetHelp(carrier, item->helpId);
        if (!differs) SetWindowTextA(carrier, ReadonlyText(item, value).c_str());
        break;
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX:
    case ITEM_ENTRYFIELD_IPADDRESS:
    case ITEM_ENTRYFIELD_NUMERIC: {
        int limit = CfgItemAttrNumber(item, "max_len");
        // A max_len outside 1 to 255 falls back to 255: 0, which also stands for a missing
        // attribute, and 300 both give 255.
        SendMessageA(carrier, EM_LIMITTEXT, limit >= 1 && limit <= 255 ? limit : 255, 0);
        ShowEdit(carrier, item, value, differs);
        Bind(carrier, item);
        SetHelp(carrier, item->helpId);
        EnableWindow(carrier, enabled);
        CfgItemSubclassEdit(carrier);
        break;
    }
    case ITEM_ENTRYFIELD_DATE:
    case ITEM_ENTRYFIELD_TIME:
    case ITEM_ENTRYFIELD_DATETIME: {
        const char* shown = value ? value : CfgItemAttrText(item, "default_value");
        int isDate = item->kind == ITEM_ENTRYFIELD_DATE;
        int hasDate = isDate || (item->kind == ITEM_ENTRYFIELD_DATETIME && PatternHas(item, "DMY"));
        int hasTime = item->kind == ITEM_ENTRYFIELD_TIME ||
                      (item->kind == ITEM_ENTRYFIELD_DATETIME && PatternHas(item, "hms"));
        HWND dateControl = hasDate ? carrier : NULL;
        HWND timeControl = item->kind == ITEM_ENTRYFIELD_TIME       ? carrier
                           : item->kind == ITEM_ENTRYFIELD_DATETIME ? GetDlgItem(dialog, id + 2)
                                                                    : NULL;
        if (dateControl)
            xUtilCreateDateEdit(dateControl, !CfgItemAttrNumber(item, "never_empty"),
                                CfgItemAttrNumber(item, "year_is_wildcard"));
        if (hasTime && timeControl) {
            int seconds = CfgItemAttrNumber(item, "show_seconds");
            xUtilCreateTimeEdit(timeControl, seconds);
        }
        if (item->kind == ITEM_ENTRYFIELD_DATETIME) {
            // An unused half is hidden but keeps its id, so the date stays at the first id and the
            // time at the next one.
            if (!hasDate) ShowWindow(carrier, SW_HIDE);
            if (!hasTime) ShowWindow(timeControl, SW_HIDE);
            if (hasDate && hasTime && timeControl) {
                RECT date, gap = {3, 0, 0, 0};
                GetWindowRect(carrier, &date);
                // Both corners go from screen to dialog coordinates. The gap of 3 is in dialog
                // units and is turned into pixels, so that the time field follows the date field
                // at the same distance for each font size.
                MapWindowPoints(NULL, dialog, (POINT*)&date, 2);
                MapDialogRect(dialog, &gap);
                SetWindowPos(timeControl, NULL, date.right + gap.left, date.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            Bind(timeControl, item);
            SetHelp(timeControl, item->helpId);
            EnableWindow(timeControl, enabled);
        }
        Bind(carrier, item);
        SetHelp(carrier, item->helpId);
        EnableWindow(carrier, enabled);
        if (!differs) ShowDateTime(dialog, id + 1, item, shown);
        break;
    }
    case ITEM_NUMERIC_SLIDER: {
        int32_t min = CfgItemAttrNumber(item, "range_min");
        int32_t max = CfgItemAttrNumber(item, "range_max");
        // The difference is taken in 64 bits, as it can exceed a 32-bit integer: from -2147483648
        // to 2147483647 it is 4294967295. A downward range gives the same positive span as an
        // upward one.
        long long span = (long long)max - (long long)min;
        if (span < 0) span = -span;
        int step = CfgItemAttrNumber(item, "step");
        Bind(carrier, item);
        SetHelp(carrier, item->helpId);
        EnableWindow(carrier, enabled);
        SendMessageA(carrier, TBM_SETRANGEMIN, FALSE, 0);
        SendMessageA(carrier, TBM_SETRANGEMAX, TRUE, (LPARAM)span);
        SendMessageA(carrier, TBM_SETTICFREQ, (WPARAM)step, 0);
        SendMessageA(carrier, TBM_SETLINESIZE, 0, step ? step : 1);
        // ShowSlider sends a scroll message to the dialog. Putting the changed word back
        // afterwards keeps the first fill from counting as a change by the user, whatever the
        // handling of that message does.
        uint32_t changed = item->changed;
        ShowSlider(dialog, carrier, item, differs ? NULL : value);
        item->changed = changed;
        break;
    }
    case ITEM_SELECTION_BUTTONS: {
        int n = ButtonCount(item);
        // Each choice has two controls: n buttons first, then n more. Help and the enabled state
        // go to all of them, but just the buttons carry the item, so FirstControlOf and the
        // walkers see the buttons alone.
        for (int i = 0; i < 2 * n; i++) {
            HWND control = GetDlgItem(dialog, id + 1 + i);
            if (i < n) Bind(control, item);
            SetHelp(control, item->helpId);
            EnableWindow(control, enabled);
        }
        if (!differs)
            SelectButtons(dialog, id + 1, item,
                          SelectionIndex(item, value, CfgItemAttrText(item, "button_value"),
                                         CfgItemAttrText(item, "button_text")));
        break;
    }
    case ITEM_SELECTION_LIST: {
        const char* texts = CfgItemAttrText(item, "item_text");
        SendMessageA(carrier, CB_RESETCONTENT, 0, 0);
        for (int i = 0; Entry(texts, i); i++)
            SendMessageA(carrier, CB_ADDSTRING, 0, (LPARAM)Entry(texts, i));
        int index =
            differs ? -1 : SelectionIndex(item, value, CfgItemAttrText(item, "item_value"), texts);
        // An index of -1, for differing twins or an unknown value, clears the selection.
        SendMessageA(carrier, CB_SETCURSEL, (WPARAM)index, 0);
        Bind(carrier, item);
        SetHelp(carrier, item->helpId);
        EnableWindow(carrier, enabled);
        break;
    }
    case ITEM_SELECTION_LIST_FROM_TABLE: {
        HWND edit = GetDlgItem(carrier, 1001);
        int limit = CfgItemAttrNumber(item, "max_len");
        SendMessageA(carrier, CB_LIMITTEXT, limit >= 1 && limit <= 255 ? limit : 255, 0);
        if (!differs) SetWindowTextA(carrier, value ? value : "");
        Bind(carrier, item);
        SetHelp(carrier, item->helpId);
        EnableWindow(carrier, enabled);
        if (edit) {
            // The inner edit carries the item as well, so code that starts from this window finds
            // it too. CfgItemApply accepts it and goes back to the combo box.
            Bind(edit, item);
            CfgItemSubclassEdit(edit);
        }
        break;
    }
    case ITEM_ONOFF_SWITCH: {
        int state = differs ? 0 : SwitchState(item, value);
        CheckDlgButton(dialog, id,
                       state == 1   ? BST_CHECKED
                       : state == 2 ? BST_INDETERMINATE
                                    : BST_UNCHECKED);
        Bind(first, item);
        SetHelp(first, item->helpId);
        EnableWindow(first, enabled);
        break;
    }
    case ITEM_TABLE:
        if (count) {
            Bind(first, item);
            SetHelp(first, item->helpId);
            EnableWindow(first, enabled);
        }
        break;
    default:
        break;
    }
    return count;
}

// Has three kinds of result: text in gValue, CFG_ITEM_NO_VALUE when there is nothing to store, and
// NULL when the input was refused. Callers compare the second by pointer, and have to copy the
// text before the next call.
const char* CfgItemApply(HWND dialog, int id, CfgSection* firstSection, CfgSection* altSection) {
    HWND control = GetDlgItem(dialog, id);
    CfgItem* item = Carried(control);
    if (!item) return CFG_ITEM_NO_VALUE;
    int kind = item->kind;
    // The range test relies on the order of the kind constants: those that give a value lie
    // between ITEM_ENTRYFIELD_TEXT and ITEM_ONOFF_SWITCH. A new kind must be placed accordingly.
    if ((item->twin && !item->multicfg) || kind < ITEM_ENTRYFIELD_TEXT || kind > ITEM_ONOFF_SWITCH)
        return CFG_ITEM_NO_VALUE;
    // While the twins hold different values, an untouched control says nothing about them and
    // stores nothing. For entry fields the edit's modified flag is first carried over into the
    // changed word, which then decides for the remaining kinds alike.
    if (item->twin && CfgTwinsDiffer(item)) {
        if (kind >= ITEM_ENTRYFIELD_DATE && kind <= ITEM_NUMERIC_SLIDER) return CFG_ITEM_NO_VALUE;
        if (CFG_IS_ENTRY_KIND(kind) && SendMessageA(control, EM_GETMODIFY, 0, 0))
            item->changed |= 1;
        if (!item->changed) return CFG_ITEM_NO_VALUE;
        // A changed value will hold for every device edited together: the user confirms it,
        // or the field goes back to showing no value and nothing is stored.
        if (!ConfirmTwinChange(dialog, item)) {
            if (CFG_IS_ENTRY_KIND(kind)) {
                SetWindowTextA(control, "");
                SendMessageA(control, EM_SETMODIFY, FALSE, 0);
            } else {
                CfgItemRefresh(dialog, id, NULL);
            }
            item->changed = 0;
            return CFG_ITEM_NO_VALUE;
        }
    }
    switch (kind) {
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX:
    case ITEM_ENTRYFIELD_IPADDRESS:
    case ITEM_ENTRYFIELD_NUMERIC:
        return ApplyEntry(dialog, control, item, firstSection);
    case ITEM_ENTRYFIELD_DATE: {
        int month = 0, day = 0, year = 0;
        if (xUtilGetDate(control, &month, &day, &year)) item->changed |= 1;
        // An incomplete date is stored as empty text, not refused.
        if (!CompleteDate(item, month, day, &year)) return Result("");
        xUtilFormatDateTime(gValue, sizeof gValue, DatePattern(item), 0, 0, 0, month, day, year);
        return gValue;
    }
    case ITEM_ENTRYFIELD_TIME:
        return ApplyTime(dialog, control, item);
    case ITEM_ENTRYFIELD_DATETIME: {
        int first = FirstControlOf(dialog, id, item);
        int hasDate = PatternHas(item, "DMY"), hasTime = PatternHas(item, "hms");
        int month = 0, day = 0, year = 0, h = 0, m = 0, s = 0;
        if (hasDate && xUtilGetDate(GetDlgItem(dialog, first), &month, &day, &year))
            item->changed |= 1;
        if (hasTime && xUtilGetTime(GetDlgItem(dialog, first + 1), &h, &m, &s)) item->changed |= 1;
        // With a date part in the pattern, an incomplete date empties the whole value, the time
        // included. A pattern without a date part is not held to this.
        if (hasDate && !CompleteDate(item, month, day, &year)) return Result("");
        xUtilFormatDateTime(gValue, sizeof gValue, DatePattern(item), h, m, s, month, day, year);
        return gValue;
    }
    case ITEM_NUMERIC_SLIDER: {
        unsigned long p = (unsigned long)SendMessageA(control, TBM_GETPOS, 0, 0);
        unsigned long min = (uint32_t)CfgItemAttrNumber(item, "range_min");
        return ResultNumber(SliderForward(item) ? min + p : min - p, 0);
    }
    case ITEM_SELECTION_BUTTONS: {
        int first = FirstControlOf(dialog, id, item);
        int n = ButtonCount(item);
        int index = 0;
        while (index < n && IsDlgButtonChecked(dialog, first + index) != BST_CHECKED)
            index++;
        return ListEntryOrIndex(CfgItemAttrText(item, "button_value"), index);
    }
    case ITEM_SELECTION_LIST:
        return ListEntryOrIndex(CfgItemAttrText(item, "item_value"),
                                (int)SendMessageA(control, CB_GETCURSEL, 0, 0));
    case ITEM_SELECTION_LIST_FROM_TABLE:
        return ApplyFromTable(dialog, GetDlgCtrlID(control) == 1001 ? GetParent(control) : control,
                              item, firstSection, altSection);
    case ITEM_ONOFF_SWITCH: {
        UINT check = IsDlgButtonChecked(dialog, id);
        // The states 0, 1 and 2 are the indexes into value_list and the same numbers that
        // SwitchState returns, so a stored value leads back to the same check mark.
        int state = check == BST_CHECKED ? 1 : check == BST_INDETERMINATE ? 2 : 0;
        return ListEntryOrIndex(CfgItemAttrText(item, "value_list"), state);
    }
    }
    return CFG_ITEM_NO_VALUE;
}

int CfgItemRefresh(HWND dialog, int id, const char* value) {
    HWND control = GetDlgItem(dialog, id);
    CfgItem* item = Carried(control);
    if (!item) return 1;
    // The caller may pass the id of a later control of the item, such as the third button or the
    // time half. The show functions count from the first one.
    id = FirstControlOf(dialog, id, item);
    control = GetDlgItem(dialog, id);
    switch (item->kind) {
    case ITEM_READONLY_TEXT:
        SetWindowTextA(control, ReadonlyText(item, value).c_str());
        break;
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX:
    case ITEM_ENTRYFIELD_IPADDRESS:
    case ITEM_ENTRYFIELD_NUMERIC:
        ShowEdit(control, item, value, 0);
        break;
    case ITEM_ENTRYFIELD_DATE:
    case ITEM_ENTRYFIELD_TIME:
    case ITEM_ENTRYFIELD_DATETIME:
        ShowDateTime(dialog, id, item, value);
        break;
    case ITEM_NUMERIC_SLIDER:
        ShowSlider(dialog, control, item, value);
        break;
    case ITEM_SELECTION_BUTTONS:
        SelectButtons(dialog, id, item,
                      SelectionIndex(item, value, CfgItemAttrText(item, "button_value"),
                                     CfgItemAttrText(item, "button_text")));
        break;
    case ITEM_SELECTION_LIST:
        SendMessageA(control, CB_SETCURSEL,
                     (WPARAM)SelectionIndex(item, value, CfgItemAttrText(item, "item_value"),
                                            CfgItemAttrText(item, "item_text")),
                     0);
        break;
    case ITEM_SELECTION_LIST_FROM_TABLE:
        SetWindowTextA(control, value ? value : "");
        break;
    case ITEM_ONOFF_SWITCH: {
        int state = SwitchState(item, value);
        CheckDlgButton(dialog, id,
                       state == 1   ? BST_CHECKED
                       : state == 2 ? BST_INDETERMINATE
                                    : BST_UNCHECKED);
        break;
    }
    default:
        break;
    }
    return 1;
}

int CfgItemInitAll(HWND dialog, CfgItem* first, int baseId, CfgSection* firstSection) {
    int id = baseId;
    for (CfgItem* item = first; item; item = item->next)
        id += CfgItemInit(dialog, id, item, item->value);
    // The rules run in a second pass, when the controls of all items exist and are filled, so a
    // rule can reach an item further down the page.
    for (CfgItem* item = first; item; item = item->next)
        CfgItemEnableRules(item, item->value, dialog, firstSection, NULL);
    return 1;
}

int CfgItemApplyAll(HWND dialog, int baseId, CfgSection* firstSection, CfgSection* altSection) {
    return ForEachItem(dialog, baseId, [&](int id, CfgItem* item) {
        if (item->kind == ITEM_TABLE) return 1;
        // A value that the user did not touch stays as the device has it, also when no
        // control can show it.
        if (item->value && !UserChanged(dialog, id, item)) return 1;
        const char* value = CfgItemApply(dialog, id, firstSection, altSection);
        // NULL ends the walk at the refused item, so the result is 0 and the focus stays where the
        // apply function put it. Items visited earlier have their new values by then.
        if (!value) return 0;
        if (value == CFG_ITEM_NO_VALUE) return 1;
        std::string text(value);
        ReplaceValue(&item->value, text.c_str());
        // The twins in the ring get copies of their own, so each item owns and frees its value
        // independently.
        for (CfgItem* t = item->twin; t && t != item; t = t->twin)
            ReplaceValue(&t->value, text.c_str());
        return 1;
    });
}

int CfgItemRefreshAll(HWND dialog, int baseId, CfgSection* firstSection) {
    ForEachItem(dialog, baseId, [&](int id, CfgItem* item) {
        CfgItemRefresh(dialog, id, item->value);
        CfgItemEnableRules(item, item->value, dialog, firstSection, NULL);
        return 1;
    });
    return 1;
}

int CfgItemEnableAll(HWND dialog, int baseId) {
    // One pass over the children does what CfgItemEnable does for every item found: walking
    // all children once per item costs a page of many items far too long on some platforms.
    for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        CfgItem* item = Carried(w);
        // Visits direct children. The id test leaves out controls up to baseId, which do not
        // belong to the item controls.
        if (item && GetDlgCtrlID(w) > baseId) EnableWindow(w, item->uiFlags == 0);
    }
    return 1;
}

int CfgItemCleanupAll(HWND dialog, int baseId) {
    for (int id = baseId + 1; GetDlgItem(dialog, id); id++) {
        CfgItem* item = CarriedById(dialog, id);
        if (!item || item->kind != ITEM_GROUP_LOGO) continue;
        // Setting a NULL image hands back the bitmap that CfgItemInit loaded. The static control
        // does not delete it, so it is released here, and this must run while the controls still
        // exist.
        HGDIOBJ bitmap =
            (HGDIOBJ)SendDlgItemMessageA(dialog, id, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)NULL);
        if (bitmap) DeleteObject(bitmap);
    }
    return 1;
}

int CfgItemInitRow(HWND dialog, CfgItem* table, char** cells, int baseId, int locked) {
    int id = baseId;
    int n = 0;
    for (CfgItem* column = table->firstColumn; column && n < CFG_MAX_COLUMNS;
         column = column->next, n++) {
        column->changed = 0; // the columns' changed words serve one row at a time
        // The first columns, as many as locked says, cannot be edited: with locked 1, column 0 is
        // disabled and column 1 is not. The column items are shared by all rows of the table, so
        // the flag must also be cleared or it would last into the next dialog.
        if (n < locked)
            column->uiFlags |= CFG_UI_LOCKED_KEY;
        else
            column->uiFlags &= ~CFG_UI_LOCKED_KEY;
        id += CfgItemInit(dialog, id, column, cells ? cells[n] : NULL);
    }
    // Without cells, as for a row with no data, the controls show their defaults and no rules run.
    if (cells) {
        n = 0;
        for (CfgItem* column = table->firstColumn; column && n < CFG_MAX_COLUMNS;
             column = column->next, n++)
            CfgItemEnableRules(column, cells[n], dialog, NULL, table);
    }
    return 1;
}

// cells follows the order in which items are found through the controls, the order
// CfgItemListControls returns, and not the column numbers. Each entry must be NULL or heap memory,
// because a new value frees the old one. After a 0 some entries may already be replaced, so the
// caller passes copies.
int CfgItemApplyRow(HWND dialog, int baseId, CfgSection* firstSection, char** cells) {
    int i = 0;
    return ForEachItem(dialog, baseId, [&](int id, CfgItem* item) {
        // An untouched cell keeps its text, but an empty slot (NULL) is read from its control even
        // when untouched. The index moves on in each case that continues, also without a value, or
        // later cells would slip by one.
        if (i < CFG_MAX_COLUMNS && cells[i] && !UserChanged(dialog, id, item)) {
            i++;
            return 1;
        }
        const char* value = CfgItemApply(dialog, id, firstSection, NULL);
        if (!value) return 0;
        if (value != CFG_ITEM_NO_VALUE && i < CFG_MAX_COLUMNS) ReplaceValue(&cells[i], value);
        i++;
        return 1;
    });
}

// Returns the id of the first child that carries the item, or 0 when there is none.
int FindItemControl(HWND dialog, CfgItem* item) {
    if (!item) return 0;
    for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (Carried(w) == item) return GetDlgCtrlID(w);
    return 0;
}

int CfgItemListControls(HWND dialog, int baseId, CfgItem** items, int max) {
    int n = 0;
    ForEachItem(dialog, baseId, [&](int, CfgItem* item) {
        // Items beyond max are passed over, so the result is the number of filled entries and not
        // the number of items in the dialog.
        if (n < max) items[n++] = item;
        return 1;
    });
    return n;
}
