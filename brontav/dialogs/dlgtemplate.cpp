// Dialog template builder: the items of a section (or a table's columns) laid out top to bottom
// as a classic in-memory dialog template. The order of the controls is what the item controls
// rely on when they bind items to control ids, so every kind writes its controls in a fixed
// order and count.
#include "brontav/dialogs/cfgdlg.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

// Spacing classes: a gap separates items of different classes.
enum SpacingClass {
    CLASS_NONE,
    CLASS_GROUP,
    CLASS_OTHER,
    CLASS_READONLY,
    CLASS_ENTRY,
    CLASS_BUTTONS,
    CLASS_SWITCH,
    CLASS_TABLE,
    CLASS_SLIDER
};

// Ordinals of the predefined window classes. In a control record they follow a 0xFFFF word and
// stand in place of a class name.
enum : WORD { ATOM_BUTTON = 0x0080, ATOM_EDIT = 0x0081, ATOM_STATIC = 0x0082, ATOM_COMBO = 0x0085 };

// Must be above zero, because Reserve grows by doubling, and must hold the largest header, because
// PutHeader writes without reserving: 22 bytes of fixed fields, 2048 of caption, 2 of font size
// and 2048 of font name make 4120.
const size_t kInitialSize = 5120;
const size_t kTextMax = 1024; // working copies hold 1023 bytes and the terminator
const int kLogoIndent = 58;
const int kLogoHeight = 78;

// All values are dialog units. The dialog is ML + W + MR wide and MT + y + MB high. A plain row
// has a label L wide and a field C wide that starts at ML + L; a unit text takes the last U of the
// field.
struct Metrics {
    int ML, MR, MT, MB, G, L, C, X, U, S, W, Wc0, T;
};

// The state of one template while it is written. Records are remembered by offset and not by
// pointer, since Reserve may move the buffer. The position y counts from below the top margin MT,
// so each control adds MT to it.
struct Builder {
    BYTE* buffer;
    size_t size;
    size_t capacity;
    int failed;
    Metrics m;
    int y;
    int count;
    int havePrevious; // an item came before, even one that left no trace
    int prevClass;
    long groupBox; // offset of the open group box's record, or -1
    int logoStart; // 0, or the open logo's y + 1
    long anchor;   // offset of the side-by-side anchor's record, or -1
    // Width available to the items now: Wc0 at first, W once y has reached T.
    int Wc;
};

// Record fields at their offsets (DLGITEMTEMPLATE is packed to 2 bytes).
DLGITEMTEMPLATE* Record(Builder& b, long offset) {
    return (DLGITEMTEMPLATE*)(b.buffer + offset);
}

// Makes room for more bytes behind size. With 4500 bytes used, 5120 allocated and 2075 wanted, the
// capacity doubles once to 10240. A failure is kept in failed, so later calls fail too and the
// caller can test it once at the end.
int Reserve(Builder& b, size_t more) {
    if (b.failed) return 0;
    if (b.size + more <= b.capacity) return 1;
    size_t capacity = b.capacity;
    while (capacity < b.size + more)
        capacity *= 2;
    BYTE* grown = (BYTE*)realloc(b.buffer, capacity);
    if (!grown) {
        b.failed = 1;
        return 0;
    }
    // realloc leaves the new part undefined, while AddControl skips alignment bytes without
    // writing them and counts on zeros there.
    memset(grown + b.capacity, 0, capacity - b.capacity);
    b.buffer = grown;
    b.capacity = capacity;
    return 1;
}

// Does not check the capacity: the space must have been reserved before, as for PutDword and
// PutText.
void PutWord(Builder& b, WORD value) {
    memcpy(b.buffer + b.size, &value, sizeof value);
    b.size += sizeof value;
}

void PutDword(Builder& b, DWORD value) {
    memcpy(b.buffer + b.size, &value, sizeof value);
    b.size += sizeof value;
}

// The text as UTF-16 from the ANSI code page; texts are at most kTextMax - 1 bytes, so the
// result fits kTextMax code units.
void PutText(Builder& b, const char* text) {
    WCHAR wide[kTextMax];
    // With the length given as -1, the terminator is converted and counted too. A failed
    // conversion writes an empty text, because the record needs a terminated string at this place
    // in any case.
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, (int)kTextMax);
    if (n <= 0) {
        wide[0] = 0;
        n = 1;
    }
    wide[kTextMax - 1] = 0;
    memcpy(b.buffer + b.size, wide, (size_t)n * sizeof(WCHAR));
    b.size += (size_t)n * sizeof(WCHAR);
}

// Bounded working copy of a control title.
void FormatTitle(char* out, const char* format, const char* text) {
    snprintf(out, kTextMax, format, text ? text : "");
}

// Appends one control record; returns its offset, or -1 when memory ran out.
long AddControl(Builder& b, DWORD style, int x, int y, int cx, int cy, int id, WORD atom,
                const char* title, const char* className = NULL) {
    // Alignment, fixed part, class (name or atom), title, creation-data size.
    size_t classBytes = className ? (strlen(className) + 1) * sizeof(WCHAR) : 2 * sizeof(WORD);
    // Reserves the worst case at once, so the writes below need no checks of their own; for a
    // class atom that is 3 + 18 + 4 + 2048 + 2 = 2075 bytes. The -1 of a failure, stored in
    // groupBox or anchor, reads there as "none open".
    if (!Reserve(b, 3 + sizeof(DLGITEMTEMPLATE) + classBytes + kTextMax * sizeof(WCHAR) + 2))
        return -1;
    // Each control record must start on a 4-byte boundary: a size of 70 moves on to 72.
    b.size = (b.size + 3) & ~(size_t)3;
    long offset = (long)b.size;
    DLGITEMTEMPLATE item;
    item.style = style | WS_CHILD;
    item.dwExtendedStyle = 0;
    item.x = (short)x;
    item.y = (short)y;
    item.cx = (short)cx;
    item.cy = (short)cy;
    // An id of 0 asks for the next one in sequence. It comes from count before the increase, so
    // the first control gets DLG_FIRST_ITEM_ID, and controls with an id of their own use up a
    // number as well.
    item.id = (WORD)(id ? id : DLG_FIRST_ITEM_ID + b.count);
    memcpy(b.buffer + b.size, &item, sizeof item);
    b.size += sizeof item;
    if (className) {
        PutText(b, className);
    } else {
        PutWord(b, 0xFFFF);
        PutWord(b, atom);
    }
    char cut[kTextMax];
    xUtilCopyText(cut, sizeof cut, title ? title : "");
    PutText(b, cut);
    PutWord(b, 0);
    b.count++;
    return offset;
}

// The template header without controls (the count is set when the template is finished), in
// an 8-point font.
void PutHeader(Builder& b, DWORD style, int cx, int cy, const char* caption, const char* font) {
    PutDword(b, style);
    PutDword(b, 0);
    PutWord(b, 0); // count
    PutWord(b, 0);
    PutWord(b, 0);
    PutWord(b, (WORD)cx);
    PutWord(b, (WORD)cy);
    PutWord(b, 0); // no menu
    PutWord(b, 0); // standard class
    char cut[kTextMax];
    xUtilCopyText(cut, sizeof cut, caption ? caption : "");
    PutText(b, cut);
    // The font size and face belong in the header only with DS_SETFONT, so both callers set that
    // style.
    PutWord(b, 8);
    PutText(b, font);
}

// Line increase by an item: grows an open group box with it.
void Advance(Builder& b, int amount) {
    // Used for space that belongs inside an open box. Code that opens or closes a box changes y
    // directly, so that the box does not grow with it.
    b.y += amount;
    if (b.groupBox >= 0) Record(b, b.groupBox)->cy = (short)(Record(b, b.groupBox)->cy + amount);
}

// Slot 0 means that the kind has no such attribute. The result is 0 then, as it is for an
// attribute that is not a number, so a caller cannot tell these from a stored 0.
int AttrNumber(const CfgItem* item, const char* keyword) {
    int slot = CfgAttrSlot(item->kind, keyword);
    return slot && CfgAttrType(item->kind, slot) == CFG_ATTR_NUMBER ? item->attr[slot].n : 0;
}

// The result points into the item and is not a copy. It is NULL when the kind lacks the keyword or
// the attribute is neither text nor list.
const char* AttrText(const CfgItem* item, const char* keyword) {
    int slot = CfgAttrSlot(item->kind, keyword);
    if (!slot) return NULL;
    int type = CfgAttrType(item->kind, slot);
    return type == CFG_ATTR_TEXT || type == CFG_ATTR_LIST ? item->attr[slot].text : NULL;
}

int HasText(const char* text) {
    return text && *text;
}

const char* LabelText(const CfgItem* item) {
    if (HasText(item->description)) return item->description;
    return item->name ? item->name : "";
}

// An overlay table counts as well as the one with the menu text, so several overlay tables in a
// row all stay attached to the same menu.
int IsMenuTable(const CfgItem* item) {
    return item && item->kind == ITEM_TABLE &&
           (item->attr[CFG_TABLE_MENU].text || item->attr[CFG_TABLE_OVERLAY].n);
}

struct Place {
    int I;   // indent
    int Wi;  // inner width
    int F;   // field column x
    int off; // logo indent + group inset
    int ins; // both group insets
};

// Has to be called again after a box or logo opens or closes, while moving y does not matter. With
// ML 7, G 7, L 85 and Wc 213, an open box gives the indent 14, the inner width 199 and the field
// column 99; without it they are 7, 213 and 92.
Place Derive(const Builder& b) {
    const Metrics& m = b.m;
    int group = b.groupBox >= 0, logo = b.logoStart != 0;
    Place p;
    p.I = m.ML + (logo ? kLogoIndent : 0) + (group ? m.G : 0);
    p.Wi = b.Wc - (group ? 2 * m.G : 0) - (logo ? kLogoIndent : 0);
    p.F = m.ML + (logo ? b.Wc - m.C : m.L + (group ? m.G : 0));
    p.off = (logo ? kLogoIndent : 0) + (group ? m.G : 0);
    p.ins = group ? 2 * m.G : 0;
    return p;
}

// The gap before an item whose class differs from the previous one.
void Gap(Builder& b, int itemClass, int gap) {
    if (b.havePrevious && b.prevClass != itemClass) Advance(b, gap);
}

void CloseLogo(Builder& b) {
    // Items beside the logo may end above its lower edge. A logo opened at y 0 has logoStart 1, so
    // y becomes at least 79.
    b.y = std::max(b.y, b.logoStart + kLogoHeight);
    b.logoStart = 0;
}

// Static of a unit text right of a field.
void AddUnit(Builder& b, DWORD style, const char* unit) {
    const Metrics& m = b.m;
    Place p = Derive(b);
    char text[kTextMax];
    FormatTitle(text, "%s", unit);
    AddControl(b, style | WS_GROUP | SS_LEFTNOWORDWRAP, m.ML + m.L + m.C - m.U + p.off,
               m.MT + b.y + 2, b.Wc - m.L - m.C + m.U - p.ins - p.off, 8, 0, ATOM_STATIC, text);
}

void AddReadonly(Builder& b, const CfgItem* item, DWORD twin) {
    const Metrics& m = b.m;
    // A hidden item still writes its controls, without WS_VISIBLE, because the ids of the items
    // after it depend on the count. It takes no height and leaves prevClass as it was.
    int hidden = AttrNumber(item, "hidden");
    const char* unit = AttrText(item, "unit");
    if (!hidden) Gap(b, CLASS_READONLY, 2);
    Place p = Derive(b);
    DWORD visible = hidden ? 0 : WS_VISIBLE;
    char text[kTextMax];
    FormatTitle(text, "%s:", LabelText(item));
    AddControl(b, visible | twin | WS_GROUP | SS_LEFTNOWORDWRAP, p.I, m.MT + b.y + 2, m.L, 8, 0,
               ATOM_STATIC, text);
    AddControl(b, visible | twin | SS_LEFT, m.ML + m.L + p.off, m.MT + b.y + 2,
               m.C - (HasText(unit) ? m.U + 2 : 0), 8, 0, ATOM_STATIC, " ");
    if (HasText(unit)) AddUnit(b, visible | twin, unit);
    if (!hidden) {
        Advance(b, 12);
        b.prevClass = CLASS_READONLY;
    }
}

// Entry fields, dates and times, and both selection lists share the label and its gaps.
void EntryGap(Builder& b) {
    // Rows of the entry class stand 2 apart; after another class the distance is 4.
    if (b.havePrevious) Advance(b, b.prevClass == CLASS_ENTRY ? 2 : 4);
}

void AddEntry(Builder& b, const CfgItem* item, DWORD twin) {
    const Metrics& m = b.m;
    const char* unit = AttrText(item, "unit");
    EntryGap(b);
    Place p = Derive(b);
    char text[kTextMax];
    FormatTitle(text, "%s:", LabelText(item));
    DWORD label = WS_VISIBLE | twin | WS_GROUP | SS_LEFTNOWORDWRAP;
    DWORD edit = WS_VISIBLE | twin | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL |
                 (AttrNumber(item, "hidden") ? ES_PASSWORD : 0);
    // With arrange set, the label gets a line of its own and the edit stands 12 below it, so the
    // item takes 28 units; otherwise label and edit share a row of 14.
    if (item->arrange) {
        AddControl(b, label, p.I, m.MT + b.y, p.Wi, 8, 0, ATOM_STATIC, text);
        Advance(b, 12);
        AddControl(b, edit, p.I, m.MT + b.y, m.X, 12, 0, ATOM_EDIT, " ");
    } else {
        AddControl(b, label, p.I, m.MT + b.y + 2, m.L, 8, 0, ATOM_STATIC, text);
        AddControl(b, edit, p.F, m.MT + b.y, m.C - (HasText(unit) ? m.U + 2 : 0), 12, 0, ATOM_EDIT,
                   " ");
    }
    if (HasText(unit)) AddUnit(b, WS_VISIBLE | twin, unit);
    Advance(b, item->arrange ? 16 : 14);
    b.prevClass = CLASS_ENTRY;
}

// Writes the label and one small holder, or two at the same place for a combined date and time.
// CarryingControls counts on the holders being controls 1 and 2.
void AddDateTime(Builder& b, const CfgItem* item, DWORD twin) {
    const Metrics& m = b.m;
    EntryGap(b);
    Place p = Derive(b);
    char text[kTextMax];
    FormatTitle(text, "%s:", LabelText(item));
    AddControl(b, WS_VISIBLE | twin | WS_GROUP | SS_LEFTNOWORDWRAP, p.I, m.MT + b.y + 2, m.L, 8, 0,
               ATOM_STATIC, text);
    DWORD holder = WS_VISIBLE | twin | WS_TABSTOP;
    b.anchor = AddControl(b, holder, p.F, m.MT + b.y, 12, 12, 0, ATOM_STATIC, "");
    if (item->kind == ITEM_ENTRYFIELD_DATETIME)
        AddControl(b, holder, p.F, m.MT + b.y, 12, 12, 0, ATOM_STATIC, "");
    Advance(b, 14);
    b.prevClass = CLASS_ENTRY;
}

void AddSlider(Builder& b, const CfgItem* item, DWORD twin) {
    const Metrics& m = b.m;
    Gap(b, CLASS_SLIDER, 2);
    Place p = Derive(b);
    // Room is taken from the track for a longer value text only when a unit or item texts exist.
    // With ML 7, L 85, C 90 and S 18 the track runs from 87 to 169 and the text starts at 171;
    // without them the track ends at 187 and the text starts at 189.
    int s = (HasText(AttrText(item, "unit")) || HasText(AttrText(item, "item_text"))) ? m.S : 0;
    char text[kTextMax];
    FormatTitle(text, "%s:", LabelText(item));
    AddControl(b, WS_VISIBLE | twin | WS_GROUP | SS_LEFTNOWORDWRAP, p.I, m.MT + b.y + 4, m.L, 8, 0,
               ATOM_STATIC, text);
    AddControl(b, WS_VISIBLE | twin | WS_TABSTOP | TBS_AUTOTICKS, p.F - 5, m.MT + b.y, m.C + 10 - s,
               18, 0, 0, " ", TRACKBAR_CLASSA);
    AddControl(b, WS_VISIBLE | twin | WS_GROUP | SS_LEFTNOWORDWRAP,
               m.ML + m.L + m.C + 7 - s + p.off, m.MT + b.y + 4,
               b.Wc - m.L - m.C - 7 + s - p.ins - p.off, 8, 0, ATOM_STATIC, " ");
    Advance(b, 20);
    b.prevClass = CLASS_SLIDER;
}

// The order is the title, all n buttons, then n explanations, which makes the 1 + 2n controls that
// DlgControlCount reports. CarryingControls expects the buttons at 1 to n.
void AddButtons(Builder& b, const CfgItem* item, DWORD twin) {
    const Metrics& m = b.m;
    Gap(b, CLASS_BUTTONS, 2);
    Place p = Derive(b);
    char text[kTextMax];
    if (HasText(item->description)) {
        FormatTitle(text, "%s:", item->description);
        int n = DlgTextLineCount(text, p.Wi);
        AddControl(b, WS_VISIBLE | twin | WS_GROUP, p.I, m.MT + b.y + 2, p.Wi, 8 * n, 0,
                   ATOM_STATIC, text);
        Advance(b, 8 * n + 4);
    } else {
        // Without a description an invisible static of no size takes the title's place, so the
        // first button keeps index 1.
        AddControl(b, twin | WS_GROUP, 0, 0, 0, 0, 0, ATOM_STATIC, "");
    }
    // Explanations follow all buttons as statics of their own, one per button.
    struct Explanation {
        int x, y, cx, cy;
        int shown;
        char text[kTextMax];
    };
    const char* entries = AttrText(item, "button_text");
    int count = entries ? xUtilMultiStrCount(entries) : 0;
    // The height of an explanation is needed while the buttons are laid out, but its control may
    // be written only after the last button, so its place and text wait here. The zeroed entries
    // serve the buttons that have none.
    Explanation* notes = count ? (Explanation*)calloc((size_t)count, sizeof(Explanation)) : NULL;
    if (count && !notes) {
        b.failed = 1;
        return;
    }
    int i = 0;
    for (const char* entry = entries; entry && *entry; entry += strlen(entry) + 1, i++) {
        FormatTitle(text, "%s", entry);
        // The first double carriage return separates the two texts: "Auto\r\rPicks the speed"
        // gives the button "Auto" and the explanation "Picks the speed".
        char* rest = strstr(text, "\r\r");
        if (rest) {
            *rest = 0;
            rest += 2;
        }
        // 13 units of the width go to the round button and its space, so the text wraps earlier
        // than the control is wide.
        int n = DlgTextLineCount(text, p.Wi - 13);
        AddControl(b,
                   WS_VISIBLE | twin | BS_AUTORADIOBUTTON | BS_TOP | BS_MULTILINE |
                       (i == 0 ? WS_TABSTOP : 0),
                   p.I, m.MT + b.y + 2, p.Wi, 8 * n + 2, 0, ATOM_BUTTON, text);
        Advance(b, 8 * n + 4);
        if (rest && *rest) {
            Explanation& note = notes[i];
            int width = b.Wc - 12 - p.ins - p.off;
            int lines = DlgTextLineCount(rest, width);
            note.x = m.ML + 12 + p.off;
            note.y = m.MT + b.y + 4;
            note.cx = width;
            note.cy = 8 * lines;
            note.shown = 1;
            xUtilCopyText(note.text, sizeof note.text, rest);
            // Two lines of explanation start 4 below y, are 16 high and take 24, which leaves 4
            // before the next button.
            Advance(b, 8 * lines + 8);
        }
    }
    // One static for each button, even without an explanation; those are invisible and empty and
    // only keep the count.
    for (i = 0; i < count; i++) {
        const Explanation& note = notes[i];
        AddControl(b, (note.shown ? WS_VISIBLE : 0) | twin | SS_LEFT, note.x, note.y, note.cx,
                   note.cy, 0, ATOM_STATIC, note.text);
    }
    free(notes);
    Advance(b, 2);
    b.prevClass = CLASS_BUTTONS;
}

void AddList(Builder& b, const CfgItem* item, DWORD twin) {
    const Metrics& m = b.m;
    EntryGap(b);
    Place p = Derive(b);
    char text[kTextMax];
    FormatTitle(text, "%s:", LabelText(item));
    DWORD label = twin | WS_GROUP | SS_LEFTNOWORDWRAP;
    if (!item->arrange) {
        AddControl(b, label | WS_VISIBLE, p.I, m.MT + b.y + 2, m.L, 8, 0, ATOM_STATIC, text);
    } else if (HasText(item->description)) {
        AddControl(b, label | WS_VISIBLE, p.I, m.MT + b.y, p.Wi, 8, 0, ATOM_STATIC, text);
        Advance(b, 12);
    } else {
        // With arrange set and no description the label takes no room, but it is still written, so
        // that the combo box stays control 1.
        AddControl(b, label, 0, 0, 0, 0, 0, ATOM_STATIC, text);
    }
    DWORD style = WS_VISIBLE | twin | WS_VSCROLL | WS_TABSTOP | CBS_AUTOHSCROLL;
    if (item->kind == ITEM_SELECTION_LIST) {
        style |= CBS_DROPDOWNLIST;
    } else {
        style |= CBS_DROPDOWN | (AttrNumber(item, "sort") ? CBS_SORT : 0);
    }
    // The height of 100 includes the dropped-down list; the closed box needs only the 14 or 16
    // units by which y advances.
    if (item->arrange)
        AddControl(b, style, p.I, m.MT + b.y, item->arrange == 1 ? m.X : m.L + m.C, 100, 0,
                   ATOM_COMBO, " ");
    else
        AddControl(b, style, p.F, m.MT + b.y, m.C, 100, 0, ATOM_COMBO, " ");
    Advance(b, item->arrange ? 16 : 14);
    b.prevClass = CLASS_ENTRY;
}

void AddSwitch(Builder& b, const CfgItem* item, DWORD twin) {
    const Metrics& m = b.m;
    Gap(b, CLASS_SWITCH, 2);
    Place p = Derive(b);
    // Three or more values need a third state of the box; with fewer, or with no list, it is a
    // plain check box.
    const char* values = AttrText(item, "value_list");
    DWORD style = WS_VISIBLE | twin | WS_GROUP | WS_TABSTOP | BS_MULTILINE | BS_TOP |
                  (values && xUtilMultiStrCount(values) >= 3 ? BS_AUTO3STATE : BS_AUTOCHECKBOX);
    char text[kTextMax];
    FormatTitle(text, "%s", LabelText(item));
    // Switches with arrange set go in pairs. The first takes the left column, advances y and
    // becomes the anchor; the second goes into the field column of the same row, leaves y alone
    // and clears the anchor. A third one thus begins a new row.
    if (!item->arrange) {
        int n = DlgTextLineCount(text, p.Wi - 13);
        AddControl(b, style, p.I, m.MT + b.y + 2, p.Wi, 8 * n + 2, 0, ATOM_BUTTON, text);
        Advance(b, 8 * n + 4);
        b.anchor = -1;
    } else if (b.anchor < 0) {
        b.anchor = AddControl(b, style, p.I, m.MT + b.y + 2, m.L - 1, 10, 0, ATOM_BUTTON, text);
        Advance(b, 12);
    } else {
        // y has already moved past the row, so its position is read back from the anchor's record,
        // where MT is included.
        int anchorY = Record(b, b.anchor)->y;
        AddControl(b, style, p.F, anchorY, m.L - 1, 10, 0, ATOM_BUTTON, text);
        b.anchor = -1;
    }
    b.prevClass = CLASS_SWITCH;
}

// May change the item: an overlay or join table with no menu table before it loses both marks and
// gets a button of its own. DlgControlCount reads the same marks, so the template must be built
// before the controls are bound.
void AddTable(Builder& b, CfgItem* item, const CfgItem* previous, DWORD twin) {
    const Metrics& m = b.m;
    if (item->attr[CFG_TABLE_OVERLAY].n || item->attr[CFG_TABLE_JOIN].n) {
        // Reached through the menu of the table before it.
        if (IsMenuTable(previous)) return;
        item->attr[CFG_TABLE_OVERLAY].n = 0;
        item->attr[CFG_TABLE_JOIN].n = 0;
    }
    // No control is written here, and DlgControlCount reports 0 for such a table.
    if (item->attr[CFG_TABLE_HIDDEN].n) return;
    Gap(b, CLASS_TABLE, 4);
    Place p = Derive(b);
    int menu = item->attr[CFG_TABLE_MENU].text != NULL;
    char text[kTextMax];
    FormatTitle(text, menu ? "%s" : "%s ...", LabelText(item));
    DWORD style = WS_VISIBLE | twin | WS_GROUP | WS_TABSTOP;
    // An owner-drawn menu button only where its menu can be used (not while disabled as a twin).
    style |= (menu && !twin) ? BS_OWNERDRAW : BS_PUSHBUTTON;
    if (!item->arrange) {
        AddControl(b, style, m.ML + b.Wc - m.X - (b.groupBox >= 0 ? m.G : 0), m.MT + b.y, m.X, 14,
                   0, ATOM_BUTTON, text);
        Advance(b, 16);
        b.anchor = -1;
    } else if (b.anchor < 0) {
        // Two buttons share the row with G between them. With ML 7, G 7 and Wc 213 outside a box,
        // each is 103 wide: the left one runs from 7 to 110, the right one from 117 to 220.
        b.anchor =
            AddControl(b, style, p.I, m.MT + b.y, (p.Wi - m.G) / 2, 14, 0, ATOM_BUTTON, text);
        Advance(b, 16);
    } else {
        const DLGITEMTEMPLATE* anchor = Record(b, b.anchor);
        int anchorY = anchor->y, anchorWidth = anchor->cx;
        AddControl(b, style, m.ML + b.Wc - anchorWidth - (b.groupBox >= 0 ? m.G : 0), anchorY,
                   anchorWidth, 14, 0, ATOM_BUTTON, text);
        b.anchor = -1;
    }
    b.prevClass = CLASS_TABLE;
}

// Writes the controls of one item and moves y on. Their number must agree with DlgControlCount for
// each kind, because binding finds them by counting; a new kind needs a case here, there and, if
// it carries values, in CarryingControls.
void AddItem(Builder& b, CfgItem* item, const CfgItem* previous) {
    const Metrics& m = b.m;
    Place p = Derive(b);
    // A twin is shown but cannot be edited, unless the item is marked multicfg.
    DWORD twin = (item->twin && !item->multicfg) ? WS_DISABLED : 0;
    char text[kTextMax];
    // Only a switch or a table can complete a row, so any other kind ends a pair that is still
    // half filled.
    if (item->kind != ITEM_ONOFF_SWITCH && item->kind != ITEM_TABLE) b.anchor = -1;
    switch (item->kind) {
    case ITEM_GROUP:
        if (b.logoStart) CloseLogo(b);
        // y is changed directly, since this space lies outside a box that may still be open.
        if (b.havePrevious && b.prevClass != CLASS_GROUP) b.y += 8;
        FormatTitle(text, "%s", LabelText(item));
        b.groupBox = -1; // a new box replaces an open one
        b.groupBox = AddControl(b, WS_VISIBLE | WS_GROUP | BS_GROUPBOX, m.ML, m.MT + b.y, b.Wc, 16,
                                0, ATOM_BUTTON, text);
        // The box starts 16 high while y moves by only 10, so its lower edge stays 6 below the
        // last row: one row of 14 makes it 30 high with y 24 below its top.
        b.y += 10;
        b.prevClass = CLASS_GROUP;
        break;
    case ITEM_GROUP_LOGO:
        // Opening a logo closes the box, and opening a box closes the logo, so the two are not
        // open together.
        if (b.groupBox >= 0) {
            b.y += 8;
            b.groupBox = -1;
        }
        AddControl(b, WS_VISIBLE | WS_GROUP | SS_BITMAP | SS_REALSIZEIMAGE | SS_SUNKEN, m.ML,
                   m.MT + b.y + 3, 1, 1, 0, ATOM_STATIC, "");
        // The added 1 lets a logo at y 0 differ from "no logo". y itself does not advance, so the
        // next items stand beside the image, indented by kLogoIndent.
        b.logoStart = b.y + 1;
        b.prevClass = CLASS_OTHER;
        break;
    case ITEM_GROUP_END:
        // 8 units cover the 6 by which the box reaches below y and leave 2 free. An end mark with
        // neither box nor logo open does nothing.
        if (b.groupBox >= 0) {
            b.y += 8;
            b.groupBox = -1;
            b.prevClass = CLASS_GROUP;
        } else if (b.logoStart) {
            CloseLogo(b);
            b.prevClass = CLASS_OTHER;
        }
        break;
    case ITEM_SEPARATOR:
        Advance(b, 6);
        AddControl(b, WS_VISIBLE | WS_GROUP | SS_SUNKEN, p.I, m.MT + b.y, p.Wi, 1, 0, ATOM_STATIC,
                   " ");
        Advance(b, 6);
        b.prevClass = CLASS_OTHER;
        break;
    case ITEM_STATIC_TEXT: {
        if (b.havePrevious) Advance(b, 4);
        FormatTitle(text, "%s", LabelText(item));
        int n = DlgTextLineCount(text, p.Wi);
        AddControl(b, WS_VISIBLE | WS_GROUP | SS_LEFT, p.I, m.MT + b.y, p.Wi, 8 * n, 0, ATOM_STATIC,
                   text);
        Advance(b, 8 * n + 2);
        b.prevClass = CLASS_OTHER;
        break;
    }
    case ITEM_STATIC_ICON: {
        if (b.havePrevious) Advance(b, 6);
        AddControl(b, WS_VISIBLE | WS_GROUP | SS_ICON, p.I, m.MT + b.y, 10, 10, 0, ATOM_STATIC,
                   " ");
        // The description is a multi-string here, and its second entry is the text beside the
        // icon. When that is missing or empty, the item's name is used.
        const char* second = item->description ? xUtilMultiStrNth(item->description, 1) : NULL;
        FormatTitle(text, "%s", HasText(second) ? second : (item->name ? item->name : ""));
        int n = DlgTextLineCount(text, p.Wi - 17);
        AddControl(b, WS_VISIBLE | WS_GROUP | SS_LEFT, p.I + 17, m.MT + b.y, p.Wi - 17, 8 * n + 2,
                   0, ATOM_STATIC, text);
        Advance(b, 8 * n + 4);
        b.prevClass = CLASS_OTHER;
        break;
    }
    case ITEM_READONLY_TEXT:
        AddReadonly(b, item, twin);
        break;
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX:
    case ITEM_ENTRYFIELD_IPADDRESS:
    case ITEM_ENTRYFIELD_NUMERIC:
        AddEntry(b, item, twin);
        break;
    case ITEM_ENTRYFIELD_DATE:
    case ITEM_ENTRYFIELD_TIME:
    case ITEM_ENTRYFIELD_DATETIME:
        AddDateTime(b, item, twin);
        break;
    case ITEM_NUMERIC_SLIDER:
        AddSlider(b, item, twin);
        break;
    case ITEM_SELECTION_BUTTONS:
        AddButtons(b, item, twin);
        break;
    case ITEM_SELECTION_LIST:
    case ITEM_SELECTION_LIST_FROM_TABLE:
        AddList(b, item, twin);
        break;
    case ITEM_ONOFF_SWITCH:
        AddSwitch(b, item, twin);
        break;
    case ITEM_TABLE:
        AddTable(b, item, previous, twin);
        break;
    default:
        break; // unknown kinds have no controls
    }
}

Metrics MetricsOf(int kind, const int d[4]) {
    //                ML   MR  MT  MB  G  L          C          X           U   S   W
    static const Metrics kinds[4] = {
        {7, 7, 7, 6, 7, 85, 90, 120, 34, 18, 232, 0, 36},
        {7, 7, 7, 5, 7, 85, 90, 120, 34, 18, 213, 0, 0},
        {21, 21, 1, 0, 7, 95, 100, 120, 34, 18, 275, 0, 0},
        {115, 0, 40, 0, 7, 85, 90, 120, 34, 18, 202, 0, 0},
    };
    // The kind is used as an index without a check; BuildDlgTemplate has refused other values
    // before.
    Metrics m = kinds[kind];
    // The adjustments from the string table apply only to kinds up to the configuration page; the
    // wizard layouts stay fixed.
    if (kind <= DLG_KIND_CONFIG_PAGE) {
        m.L += d[0];
        m.C += d[1];
        m.X += d[2];
        m.W += d[3];
    }
    // Leaves a strip at the right for OK and Cancel: 50 units for the buttons and 7 between them
    // and the items.
    m.Wc0 = kind == DLG_KIND_TABLE_ENTRY ? m.W - 57 : m.W;
    return m;
}

// Index of the first and last control of an item that carry it (first > last: none).
void CarryingControls(const CfgItem* item, int* first, int* last) {
    *first = 1;
    *last = 1;
    // The preset range 1 to 1 is the control after the label, which suits the kinds with one
    // field. Cases change it only where the value sits elsewhere.
    switch (item->kind) {
    case ITEM_GROUP_LOGO:
    case ITEM_ONOFF_SWITCH:
    case ITEM_TABLE:
        *first = *last = 0;
        break;
    case ITEM_ENTRYFIELD_DATETIME:
        *last = 2;
        break;
    // The title at index 0 and the explanations behind the buttons carry nothing. With no buttons,
    // last is 0 and stays below first.
    case ITEM_SELECTION_BUTTONS: {
        const char* entries = AttrText(item, "button_text");
        *last = entries ? xUtilMultiStrCount(entries) : 0;
        break;
    }
    case ITEM_READONLY_TEXT:
    case ITEM_NUMERIC_SLIDER:
    case ITEM_SELECTION_LIST:
    case ITEM_SELECTION_LIST_FROM_TABLE:
        break;
    default:
        if (!CFG_IS_ENTRY_KIND(item->kind)) *last = 0; // labels and frames carry nothing
        break;
    }
}

} // namespace

// Counts what AddItem writes for the item, including controls that are invisible. Both must change
// together, or every item after the changed one is bound to the wrong controls.
int DlgControlCount(const CfgItem* item) {
    if (!item) return 0;
    switch (item->kind) {
    case ITEM_GROUP:
    case ITEM_GROUP_LOGO:
    case ITEM_SEPARATOR:
    case ITEM_STATIC_TEXT:
    case ITEM_ONOFF_SWITCH:
        return 1;
    case ITEM_STATIC_ICON:
    case ITEM_ENTRYFIELD_DATE:
    case ITEM_ENTRYFIELD_TIME:
    case ITEM_SELECTION_LIST:
    case ITEM_SELECTION_LIST_FROM_TABLE:
        return 2;
    case ITEM_ENTRYFIELD_DATETIME:
    case ITEM_NUMERIC_SLIDER:
        return 3;
    case ITEM_READONLY_TEXT:
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX:
    case ITEM_ENTRYFIELD_IPADDRESS:
    case ITEM_ENTRYFIELD_NUMERIC:
        return HasText(AttrText(item, "unit")) ? 3 : 2;
    case ITEM_SELECTION_BUTTONS: {
        const char* entries = AttrText(item, "button_text");
        return 1 + 2 * (entries ? xUtilMultiStrCount(entries) : 0);
    }
    case ITEM_TABLE:
        // After the builder, a table that still has overlay or join is reached through the
        // menu table before it and has no control.
        return (item->attr[CFG_TABLE_HIDDEN].n || item->attr[CFG_TABLE_OVERLAY].n ||
                item->attr[CFG_TABLE_JOIN].n)
                   ? 0
                   : 1;
    default:
        return 0;
    }
}

// Returns the item's full count even if some of its controls are not found in the dialog, so that
// the ids of the next items stay in step.
int DlgBindItemControls(HWND dialog, int firstId, CfgItem* item) {
    int count = DlgControlCount(item);
    if (!count) return 0;
    int first, last;
    CarryingControls(item, &first, &last);
    for (int i = first; i <= last && i < count; i++) {
        HWND control = GetDlgItem(dialog, firstId + i);
        if (!control) continue;
        SetWindowLongPtrA(control, GWLP_USERDATA, (LONG_PTR)item);
        // The edit inside a drop-down combo box belongs to the same item.
        HWND edit = item->kind == ITEM_SELECTION_LIST_FROM_TABLE ? GetDlgItem(control, 1001) : NULL;
        if (edit) SetWindowLongPtrA(edit, GWLP_USERDATA, (LONG_PTR)item);
    }
    return count;
}

// Walks the items in the order in which the template was built. A switch, a date and another
// switch get baseId + 1, baseId + 2 and 3, and baseId + 4, and the result is 4. The first id has
// to be the one that the first control received in the template.
int DlgBindAllItems(HWND dialog, int baseId, CfgItem* first) {
    int id = baseId + 1;
    for (CfgItem* item = first; item; item = item->next)
        id += DlgBindItemControls(dialog, id, item);
    return id - baseId - 1;
}

int DlgTextLineCount(const char* text, int width) {
    HDC dc = GetDC(NULL);
    if (!dc) return 1;
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics;
    int lines = 1;
    if (GetTextMetricsA(dc, &metrics) && metrics.tmHeight > 0) {
        // Four horizontal dialog units make one average character width. With a width of 200 and
        // an average of 6 pixels, the rectangle is 200 * 7 / 4 + 1 = 351 pixels wide.
        RECT rect = {0, 0, width * (metrics.tmAveCharWidth + 1) / 4 + 1, 0};
        // DT_CALCRECT draws nothing; it sets the bottom of the rectangle to the height of the
        // wrapped text.
        DrawTextA(dc, text ? text : "", -1, &rect, DT_CALCRECT | DT_WORDBREAK);
        lines = rect.bottom / metrics.tmHeight;
    }
    SelectObject(dc, old);
    ReleaseDC(NULL, dc);
    return lines;
}

// Returns a heap block that then belongs to the caller, or NULL for an unknown kind or when memory
// runs out. The items are not only read, as AddTable can clear marks in them.
DLGTEMPLATE* BuildDlgTemplate(HINSTANCE module, CfgItem* first, const char* title, int kind) {
    if (kind < DLG_KIND_TABLE_ENTRY || kind > DLG_KIND_WIZARD_LAST) return NULL;
    int d[4] = {0, 0, 0, 0};
    char deltas[1024];
    // Values that the string does not give stay 0: "10;5" widens L by 10 and C by 5 and leaves X
    // and W alone.
    if (LoadStringA(module, IDS_CFG_LAYOUT, deltas, sizeof deltas) > 0)
        sscanf(deltas, "%d;%d;%d;%d", &d[0], &d[1], &d[2], &d[3]);

    Builder b = {};
    b.m = MetricsOf(kind, d);
    b.capacity = kInitialSize;
    b.buffer = (BYTE*)calloc(1, b.capacity);
    if (!b.buffer) return NULL;
    b.groupBox = -1;
    b.anchor = -1;
    b.Wc = b.m.Wc0;
    b.prevClass = CLASS_NONE;
    const Metrics& m = b.m;

    // Header; the count and the height follow at the end.
    DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    if (kind <= DLG_KIND_CONFIG_PAGE) style |= DS_CONTEXTHELP;
    // The caption shows ampersands literally: each one doubled.
    char caption[kTextMax];
    size_t n = 0;
    for (const char* s = title ? title : ""; *s && n + 1 < sizeof caption; s++) {
        if (*s == '&') {
            // A doubled ampersand goes in whole or not at all: "R&D" becomes "R&&D", and a caption
            // that is nearly full ends before the pair, since half of it would mark a shortcut.
            if (n + 2 >= sizeof caption) break;
            caption[n++] = '&';
        }
        caption[n++] = *s;
    }
    caption[n] = 0;
    PutHeader(b, style, m.ML + m.W + m.MR, 0, caption,
              kind == DLG_KIND_TABLE_ENTRY ? xUtilGetMessageFontFace() : "MS Shell Dlg");

    const CfgItem* previous = NULL;
    for (CfgItem* item = first; item && !b.failed; item = item->next) {
        AddItem(b, item, previous);
        // Once the items have passed below the buttons at the right, they may use the full width.
        // Where T is 0, this happens after the first item.
        if (b.y >= m.T) b.Wc = m.W;
        previous = item;
        b.havePrevious = 1;
    }

    if (kind == DLG_KIND_TABLE_ENTRY) {
        char ok[256], cancel[256];
        if (LoadStringA(module, IDS_CFG_OK, ok, sizeof ok) <= 0) xUtilCopyText(ok, sizeof ok, "OK");
        if (LoadStringA(module, IDS_CFG_CANCEL, cancel, sizeof cancel) <= 0)
            xUtilCopyText(cancel, sizeof cancel, "Cancel");
        DWORD button = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON;
        // Added after all items and with ids of their own, so the sequence of the item ids is not
        // disturbed.
        AddControl(b, button, m.ML + m.W - 50, 7, 50, 14, IDOK, ATOM_BUTTON, ok);
        AddControl(b, button, m.ML + m.W - 50, 25, 50, 14, IDCANCEL, ATOM_BUTTON, cancel);
        // Cancel ends at 39. With MT 7, a y of at least 33 makes the dialog 40 + MB high, even
        // when it has few items or none.
        b.y = std::max(b.y, 33);
    } else if (kind == DLG_KIND_WIZARD_LAST) {
        AddControl(b, WS_VISIBLE | SS_LEFT, 115, 8, 189, 24, 1, ATOM_STATIC, title);
    }
    // A box without an end mark still reaches 6 below y, and the dialog has to include that.
    if (b.groupBox >= 0) b.y += 6;
    if (b.failed) {
        free(b.buffer);
        return NULL;
    }
    DLGTEMPLATE* dialog = (DLGTEMPLATE*)b.buffer;
    // Only now is the number of controls known. It includes the buttons and the wizard text, and
    // Windows reads exactly that many records.
    dialog->cdit = (WORD)b.count;
    dialog->cy = (short)(m.MT + b.y + m.MB);
    return dialog;
}

// ---------------------------------------------------------------------------------------------
// Plain templates, control by control

struct DlgTemplateWriter {
    Builder b;
};

// Starts a template that is written control by control: Begin, any number of AddControl calls,
// then End. The zeroed Builder has groupBox 0, which reads as an open box, so the layout helpers
// such as Advance and Derive must not be used with it.
DlgTemplateWriter* DlgTemplateBegin(DWORD style, int cx, int cy, const char* caption,
                                    const char* font) {
    DlgTemplateWriter* writer = (DlgTemplateWriter*)calloc(1, sizeof *writer);
    if (!writer) return NULL;
    Builder& b = writer->b;
    b.capacity = kInitialSize;
    b.buffer = (BYTE*)calloc(1, b.capacity);
    if (!b.buffer) {
        free(writer);
        return NULL;
    }
    // PutHeader writes a font in any case, so DS_SETFONT is forced; without it Windows would read
    // the font as the first control.
    PutHeader(b, style | DS_SETFONT, cx, cy, caption, font ? font : "MS Shell Dlg");
    return writer;
}

int DlgTemplateAddControl(DlgTemplateWriter* writer, DWORD style, int x, int y, int cx, int cy,
                          int id, WORD atom, const char* className, const char* text) {
    // Accepts the NULL of a failed Begin, so a caller may leave the checks to the result of End.
    if (!writer) return 0;
    return AddControl(writer->b, style | WS_VISIBLE, x, y, cx, cy, id, atom, text, className) >= 0;
}

// Uses up the writer in every case. On success the template passes to the caller; after a failed
// allocation the buffer is freed and the result is NULL.
DLGTEMPLATE* DlgTemplateEnd(DlgTemplateWriter* writer) {
    if (!writer) return NULL;
    Builder& b = writer->b;
    DLGTEMPLATE* dialog = b.failed ? NULL : (DLGTEMPLATE*)b.buffer;
    if (dialog)
        dialog->cdit = (WORD)b.count;
    else
        free(b.buffer);
    free(writer);
    return dialog;
}
