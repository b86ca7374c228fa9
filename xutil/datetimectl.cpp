// Date and time edit controls: numeric fields, separators and an AM/PM choice laid out on a
// placeholder window in the order and with the separators of the user's locale, so that the
// whole looks and types like one edit field.
#include "xutil/datetimeint.h"

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>

// Builds date and time edits from small child windows on a placeholder and moves values between
// them and the caller. Attach hangs a DateTimeCtl on the placeholder as a window property, and the
// creators then fill the row from left to right with Place. The field IDs follow meaning, not
// position: month, day, year or hour, minute, second. The shown numbers exist just as text in the
// fields, so getters validate and then parse them, while setters write them and clear the modified
// marks. Those marks tell the getters' callers and xUtilAdvanceClock whether the user has typed.
DateTimeCtl* xUtilDateTimeGetCtl(HWND control) {
    return control ? (DateTimeCtl*)GetPropA(control, kCtlProp) : NULL;
}

static int LocaleFlag(LCTYPE type) {
    char value[8];
    // A setting that cannot be read counts as off.
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, type, value, sizeof value)) return 0;
    return value[0] == '1';
}

static void LocaleText(LCTYPE type, char* out, int size, const char* fallback) {
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, type, out, size) || !out[0])
        xUtilCopyText(out, (size_t)size, fallback);
}

// Only direct children with an ID in the field range count; a NULL window, as when the focus goes
// to another program, does not.
int xUtilDateTimeIsOwnField(HWND control, HWND window) {
    if (!window || GetParent(window) != control) return 0;
    int id = GetDlgCtrlID(window);
    return id >= 1 && id <= LAST_FIELD_ID;
}

// Neighbouring visible field in sibling order (which is the visual order).
HWND xUtilDateTimeNeighbourField(HWND field, UINT direction) {
    HWND control = GetParent(field);
    for (HWND w = GetWindow(field, direction); w; w = GetWindow(w, direction))
        if (xUtilDateTimeIsOwnField(control, w) && IsWindowVisible(w) &&
            GetDlgCtrlID(w) != ID_UPDOWN)
            return w;
    return NULL;
}

// A missing or empty field reads as 0, so callers cannot tell empty from a typed 0 and treat both
// alike.
static int FieldValue(HWND control, int id) {
    char text[16];
    HWND field = GetDlgItem(control, id);
    if (!field || !GetWindowTextA(field, text, sizeof text)) return 0;
    return atoi(text);
}

static int FieldModified(HWND control, int id) {
    HWND field = GetDlgItem(control, id);
    // A field that was not created, such as hidden seconds, counts as unmodified.
    return field && SendMessageA(field, EM_GETMODIFY, 0, 0) ? 1 : 0;
}

// Writes a field's text; a negative value empties it. The modified mark is kept unless
// clear is set.
static void SetField(HWND control, int id, int value, const char* format, int clear) {
    HWND field = GetDlgItem(control, id);
    if (!field) return;
    // Read before the text is replaced, since replacing it can change the mark.
    BOOL modified = (BOOL)SendMessageA(field, EM_GETMODIFY, 0, 0);
    char text[16] = "";
    if (value >= 0) snprintf(text, sizeof text, format, value);
    SetWindowTextA(field, text);
    SendMessageA(field, EM_SETMODIFY, clear ? FALSE : modified, 0);
}

static const char* MonthFormat(void) {
    return LocaleFlag(LOCALE_IMONLZERO) ? "%02d" : "%d";
}
static const char* DayFormat(void) {
    return LocaleFlag(LOCALE_IDAYLZERO) ? "%02d" : "%d";
}
static const char* HourFormat(void) {
    return LocaleFlag(LOCALE_ITLZERO) ? "%02d" : "%d";
}

// Both permissions live in the user data of the separators, where xUtilCreateDateEdit puts them.
static int DateMayBeEmpty(HWND control) {
    return (int)GetWindowLongPtrA(GetDlgItem(control, ID_SEP1), GWLP_USERDATA);
}
static int YearMayBeEmpty(HWND control) {
    return (int)GetWindowLongPtrA(GetDlgItem(control, ID_SEP2), GWLP_USERDATA);
}

// Corrects the date fields. Within the control only the upper limits apply, so that a
// half-typed date is not rewritten while the user moves between its fields.
static void ValidateDate(HWND control, int internal) {
    int month = FieldValue(control, ID_FIELD1);
    int day = FieldValue(control, ID_FIELD2);
    int year = FieldValue(control, ID_FIELD3);
    // The values as read are kept for comparison, so that just the fields that change are
    // rewritten and the others keep their caret and selection.
    int m = month, d = day, y = year;
    if (internal) {
        if (m > 12) m = 12;
        if (d > 31) d = 31;
    } else {
        // Three zeros mean no date; emptying the fields also wipes zeros the user typed.
        if (DateMayBeEmpty(control) && !m && !d && !y) {
            SetField(control, ID_FIELD1, -1, "", 0);
            SetField(control, ID_FIELD2, -1, "", 0);
            SetField(control, ID_FIELD3, -1, "", 0);
            return;
        }
        // A year of 0 stays if it may be empty. Otherwise it goes through the short-year rule like
        // any value below 100: in 2030 an empty year becomes 2000 and 7 becomes 2007. Years from
        // 100 to 1600 are raised to 1601.
        if (!(y == 0 && YearMayBeEmpty(control))) {
            if (y < 100) {
                int now = xUtilCurrentYear();
                y += now - now % 100;
            }
            if (y <= 1600) y = 1601;
        }
        if (m <= 0) m = 1;
        if (m > 12) m = 12;
        if (d <= 0) d = 1;
        // A year left empty stands for every year: 29 February must stay possible.
        int length = xUtilDaysInMonth(m, y ? y : 2000);
        // The day comes last because its limit needs the corrected month and year: 31 in February
        // 2023 becomes 28.
        if (d > length) d = length;
    }
    if (m != month) SetField(control, ID_FIELD1, m, MonthFormat(), 0);
    if (d != day) SetField(control, ID_FIELD2, d, DayFormat(), 0);
    if (y != year) SetField(control, ID_FIELD3, y, "%04d", 0);
}

static void ValidateTime(HWND control) {
    DateTimeCtl* ctl = xUtilDateTimeGetCtl(control);
    int hour = FieldValue(control, ID_FIELD1);
    int minute = FieldValue(control, ID_FIELD2);
    int h = hour;
    // A 12-hour clock has no hour 0, so an empty or zero hour becomes 1; on a 24-hour clock 0 is
    // midnight and stays.
    if (ctl->twelveHour) {
        if (h <= 0) h = 1;
        if (h > 12) h = 12;
    } else if (h > 23) {
        h = 23;
    }
    if (h != hour) SetField(control, ID_FIELD1, h, HourFormat(), 0);
    if (minute > 59) SetField(control, ID_FIELD2, 59, "%02d", 0);
    if (ctl->seconds && FieldValue(control, ID_FIELD3) > 59)
        SetField(control, ID_FIELD3, 59, "%02d", 0);
}

// The internal flag makes a difference for dates only; a time gets the same limits when the user
// just moves between its fields.
void xUtilDateTimeValidate(HWND control, int internal) {
    DateTimeCtl* ctl = xUtilDateTimeGetCtl(control);
    if (!ctl) return;
    if (ctl->kind == KIND_DATE)
        ValidateDate(control, internal);
    else
        ValidateTime(control);
}

void xUtilDateTimeFocusField(HWND field, int start, int end) {
    SetFocus(field);
    // Set after the focus, so that it replaces any selection the field makes on getting it.
    SendMessageA(field, EM_SETSEL, (WPARAM)start, (LPARAM)end);
}

// Horizontal dialog units of the placeholder's dialog in pixels.
static int DialogUnitsX(HWND control, int units) {
    RECT rc = {0, 0, units, 8};
    // MapDialogRect works for dialogs only. For another parent the base units serve: four
    // horizontal units are one average character, so 11 units at a base width of 8 are 22 pixels.
    if (MapDialogRect(GetParent(control), &rc) && rc.right > 0) return rc.right;
    return MulDiv(units, LOWORD(GetDialogBaseUnits()), 4);
}

static DateTimeCtl* Attach(HWND control, int kind) {
    // Refuses a second attachment, which would store the control's own procedure as the old one.
    if (!control || xUtilDateTimeGetCtl(control)) return NULL;
    DateTimeCtl* ctl = (DateTimeCtl*)calloc(1, sizeof *ctl);
    if (!ctl) return NULL;
    ctl->kind = kind;
    // The font is borrowed from the parent, and the children use the same one.
    ctl->font = (HFONT)SendMessageA(GetParent(control), WM_GETFONT, 0, 0);
    SendMessageA(control, WM_SETFONT, (WPARAM)ctl->font, FALSE);
    // The property goes on before the procedure is replaced, so the record can be found from the
    // first message on.
    SetPropA(control, kCtlProp, ctl);
    ctl->oldProc =
        (WNDPROC)SetWindowLongPtrA(control, GWLP_WNDPROC, (LONG_PTR)xUtilDateTimeCtlProc);
    LONG_PTR ex = GetWindowLongPtrA(control, GWL_EXSTYLE);
    // One sunken edge around the placeholder makes the borderless children look like a single
    // field; SWP_FRAMECHANGED below makes the new style take effect.
    SetWindowLongPtrA(control, GWL_EXSTYLE, ex | WS_EX_CLIENTEDGE);
    SetWindowPos(control, NULL, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return ctl;
}

// The row being built: x is the right edge so far and at the end its total width, and every child
// gets the same height.
struct Layout {
    HWND control;
    int x;
    int height;
};

// Places one child at the end of the row and of the sibling order.
static HWND Place(Layout* layout, HWND child, int units) {
    // A child that could not be created takes no room, so the result of a creation call can be
    // passed straight in.
    if (!child) return NULL;
    int width = DialogUnitsX(layout->control, units);
    // HWND_BOTTOM puts each child behind those placed earlier, so sibling order runs from left to
    // right. xUtilDateTimeNeighbourField depends on that.
    SetWindowPos(child, HWND_BOTTOM, layout->x, 0, width, layout->height, SWP_NOACTIVATE);
    layout->x += width;
    return child;
}

static HWND NewField(DateTimeCtl* ctl, HWND control, int id, int limit) {
    HWND field = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_NUMBER | ES_CENTER, 0, 0,
                                 10, 10, control, (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    if (!field) return NULL;
    SendMessageA(field, WM_SETFONT, (WPARAM)ctl->font, FALSE);
    SendMessageA(field, EM_LIMITTEXT, (WPARAM)limit, 0);
    // The old procedure is stored before the new one is set, so it is there for the first message.
    SetPropA(field, kFieldProp, (HANDLE)GetWindowLongPtrA(field, GWLP_WNDPROC));
    SetWindowLongPtrA(field, GWLP_WNDPROC, (LONG_PTR)xUtilDateTimeFieldProc);
    return field;
}

static HWND NewSeparator(DateTimeCtl* ctl, HWND control, int id, const char* text) {
    HWND sep = CreateWindowExA(0, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0, 10, 10,
                               control, (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    if (sep) SendMessageA(sep, WM_SETFONT, (WPARAM)ctl->font, FALSE);
    return sep;
}

static Layout BeginLayout(HWND control) {
    RECT rc;
    GetClientRect(control, &rc);
    // A placeholder without client height gets rows of 12 pixels.
    Layout layout = {control, 0, rc.bottom > 0 ? rc.bottom : 12};
    return layout;
}

// Makes the placeholder just wide enough for its row of children.
static void EndLayout(const Layout* layout) {
    RECT window, client;
    GetWindowRect(layout->control, &window);
    GetClientRect(layout->control, &client);
    // The border's share of the width: a row of 110 pixels with a frame of 4 needs a window of
    // 114.
    int frame = (window.right - window.left) - client.right;
    SetWindowPos(layout->control, NULL, 0, 0, layout->x + frame, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int xUtilCreateDateEdit(HWND placeholder, int mayBeEmpty, int yearMayBeEmpty) {
    DateTimeCtl* ctl = Attach(placeholder, KIND_DATE);
    if (!ctl) return 0;
    char sep[8];
    LocaleText(LOCALE_SDATE, sep, sizeof sep, "/");
    char order[4];
    // If the setting cannot be read, the order is month, day, year.
    LocaleText(LOCALE_IDATE, order, sizeof order, "0");
    HWND month = NewField(ctl, placeholder, ID_FIELD1, 2);
    HWND day = NewField(ctl, placeholder, ID_FIELD2, 2);
    HWND year = NewField(ctl, placeholder, ID_FIELD3, 4);
    HWND sep1 = NewSeparator(ctl, placeholder, ID_SEP1, sep);
    HWND sep2 = NewSeparator(ctl, placeholder, ID_SEP2, sep);
    if (!month || !day || !year || !sep1 || !sep2) return 0;
    SetWindowLongPtrA(sep1, GWLP_USERDATA, mayBeEmpty ? 1 : 0);
    SetWindowLongPtrA(sep2, GWLP_USERDATA, yearMayBeEmpty ? 1 : 0);
    HWND fields[3];
    int widths[3];
    // 1 puts the day first and 2 the year; anything else means month first. Just the places
    // change, since the fields keep their IDs, and the year gets twice the width for its four
    // digits.
    if (order[0] == '1') {
        fields[0] = day, fields[1] = month, fields[2] = year;
        widths[0] = 11, widths[1] = 11, widths[2] = 22;
    } else if (order[0] == '2') {
        fields[0] = year, fields[1] = month, fields[2] = day;
        widths[0] = 22, widths[1] = 11, widths[2] = 11;
    } else {
        fields[0] = month, fields[1] = day, fields[2] = year;
        widths[0] = 11, widths[1] = 11, widths[2] = 22;
    }
    // The children were created in ID order; placing them now sets their order on the screen and
    // among the siblings.
    Layout layout = BeginLayout(placeholder);
    Place(&layout, fields[0], widths[0]);
    Place(&layout, sep1, 3);
    Place(&layout, fields[1], widths[1]);
    Place(&layout, sep2, 3);
    Place(&layout, fields[2], widths[2]);
    EndLayout(&layout);
    return 1;
}

int xUtilCreateTimeEdit(HWND placeholder, int withSeconds) {
    DateTimeCtl* ctl = Attach(placeholder, KIND_TIME);
    if (!ctl) return 0;
    char timeFlag[4];
    LocaleText(LOCALE_ITIME, timeFlag, sizeof timeFlag, "0");
    // Anything but 1 means a 12-hour clock, including the fallback.
    ctl->twelveHour = timeFlag[0] != '1';
    ctl->seconds = withSeconds ? 1 : 0;
    char sep[8];
    LocaleText(LOCALE_STIME, sep, sizeof sep, ":");
    Layout layout = BeginLayout(placeholder);
    if (!Place(&layout, NewField(ctl, placeholder, ID_FIELD1, 2), 12)) return 0;
    Place(&layout, NewSeparator(ctl, placeholder, ID_SEP1, sep), 3);
    Place(&layout, NewField(ctl, placeholder, ID_FIELD2, 2), 12);
    if (ctl->seconds) {
        Place(&layout, NewSeparator(ctl, placeholder, ID_SEP2, sep), 3);
        Place(&layout, NewField(ctl, placeholder, ID_FIELD3, 2), 12);
    }
    if (ctl->twelveHour) {
        char am[16], pm[16];
        LocaleText(LOCALE_S1159, am, sizeof am, "AM");
        LocaleText(LOCALE_S2359, pm, sizeof pm, "PM");
        // LBS_HASSTRINGS makes the owner-drawn box keep its texts, which the drawing code fetches
        // again. LBS_NOINTEGRALHEIGHT stops it from shrinking to whole items and falling out of
        // the row.
        HWND list = CreateWindowExA(0, "LISTBOX", "",
                                    WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                                        LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                                    0, 0, 10, layout.height, placeholder, (HMENU)(INT_PTR)ID_AMPM,
                                    GetModuleHandleA(NULL), NULL);
        if (!list) return 0;
        SendMessageA(list, WM_SETFONT, (WPARAM)ctl->font, FALSE);
        // The order matters: index 0 must be the morning and 1 the afternoon, as reading and
        // setting the time rely on it.
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)am);
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)pm);
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        SetPropA(list, kFieldProp, (HANDLE)GetWindowLongPtrA(list, GWLP_WNDPROC));
        SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)xUtilDateTimeAmPmProc);
        Place(&layout, list, 12);
        HWND updown =
            CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, layout.height,
                            placeholder, (HMENU)(INT_PTR)ID_UPDOWN, GetModuleHandleA(NULL), NULL);
        // The control works without the arrows, so a failure here is not reported. Their range of
        // 0 to 1 matches the two list indexes.
        if (updown) {
            SendMessageA(updown, UDM_SETRANGE32, 0, 1);
            Place(&layout, updown, 9);
        }
    }
    EndLayout(&layout);
    return 1;
}

void xUtilSetDate(HWND control, int month, int day, int year) {
    DateTimeCtl* ctl = xUtilDateTimeGetCtl(control);
    if (!ctl || ctl->kind != KIND_DATE) return;
    // A 0 empties its field. The marks are cleared, so a later xUtilGetDate reports just what the
    // user typed after this call.
    SetField(control, ID_FIELD1, month ? month : -1, MonthFormat(), 1);
    SetField(control, ID_FIELD2, day ? day : -1, DayFormat(), 1);
    SetField(control, ID_FIELD3, year ? year : -1, "%04d", 1);
    for (int id = ID_FIELD1; id <= ID_FIELD3; id++)
        SendMessageA(GetDlgItem(control, id), EM_SETSEL, 0, -1);
}

// Returns 1 if the user changed a field. 0 means unchanged, or that this is no date control, in
// which case the outputs are left alone.
int xUtilGetDate(HWND control, int* month, int* day, int* year) {
    DateTimeCtl* ctl = xUtilDateTimeGetCtl(control);
    if (!ctl || ctl->kind != KIND_DATE) return 0;
    // Applies the full rules, so reading can rewrite the fields; the modified marks survive that.
    xUtilDateTimeValidate(control, 0);
    if (month) *month = FieldValue(control, ID_FIELD1);
    if (day) *day = FieldValue(control, ID_FIELD2);
    if (year) *year = FieldValue(control, ID_FIELD3);
    return FieldModified(control, ID_FIELD1) | FieldModified(control, ID_FIELD2) |
           FieldModified(control, ID_FIELD3);
}

void xUtilSetTime(HWND control, int hour, int minute, int second) {
    DateTimeCtl* ctl = xUtilDateTimeGetCtl(control);
    if (!ctl || ctl->kind != KIND_TIME) return;
    int shown = hour;
    if (ctl->twelveHour) {
        // Hour 0 shows as 12 with AM, 12 as 12 with PM and 13 as 1 with PM.
        shown = hour % 12;
        if (shown == 0) shown = 12;
        xUtilDateTimeSetAmPm(control, hour >= 12);
    }
    SetField(control, ID_FIELD1, shown, HourFormat(), 1);
    SetField(control, ID_FIELD2, minute, "%02d", 1);
    if (ctl->seconds) SetField(control, ID_FIELD3, second, "%02d", 1);
    // Kept for a control without a seconds field, so that xUtilGetTime can return it and the clock
    // can go on counting.
    ctl->keptSecond = second;
    for (int id = ID_FIELD1; id <= ID_FIELD3; id++)
        if (HWND field = GetDlgItem(control, id)) SendMessageA(field, EM_SETSEL, 0, -1);
}

// The shown time of day in 0-23 hours, without validation.
static void ReadTime(HWND control, const DateTimeCtl* ctl, int* hour, int* minute, int* second) {
    int h = FieldValue(control, ID_FIELD1);
    if (ctl->twelveHour) {
        int pm = SendMessageA(GetDlgItem(control, ID_AMPM), LB_GETCURSEL, 0, 0) == 1;
        // 1 PM gives 13 and 12 PM stays 12, while 12 AM gives 0.
        if (pm && h < 12) h += 12;
        if (!pm && h == 12) h = 0;
    }
    *hour = h;
    *minute = FieldValue(control, ID_FIELD2);
    *second = ctl->seconds ? FieldValue(control, ID_FIELD3) : ctl->keptSecond;
}

int xUtilGetTime(HWND control, int* hour, int* minute, int* second) {
    DateTimeCtl* ctl = xUtilDateTimeGetCtl(control);
    if (!ctl || ctl->kind != KIND_TIME) return 0;
    xUtilDateTimeValidate(control, 0);
    int h, m, s;
    ReadTime(control, ctl, &h, &m, &s);
    if (hour) *hour = h;
    if (minute) *minute = m;
    if (second) *second = s;
    return FieldModified(control, ID_FIELD1) | FieldModified(control, ID_FIELD2) |
           FieldModified(control, ID_FIELD3);
}

int xUtilAdvanceClock(HWND timeControl, HWND dateControl, int seconds) {
    DateTimeCtl* ctl = xUtilDateTimeGetCtl(timeControl);
    DateTimeCtl* dateCtl = xUtilDateTimeGetCtl(dateControl);
    if (!ctl || ctl->kind != KIND_TIME) return 0;
    // A control of the wrong kind is treated as no date control at all.
    if (dateCtl && dateCtl->kind != KIND_DATE) dateCtl = NULL;
    for (int id = ID_FIELD1; id <= ID_FIELD3; id++)
        if (FieldModified(timeControl, id) || (dateCtl && FieldModified(dateControl, id))) return 0;
    int hour, minute, second;
    // Read without validation, so a tick does not correct the fields behind the user's back.
    ReadTime(timeControl, ctl, &hour, &minute, &second);
    // A negative step counts as 0. From 23:59:50 a step of 15 gives 86405 seconds, that is one day
    // and 00:00:05.
    long total = (long)hour * 3600 + minute * 60 + second + (seconds > 0 ? seconds : 0);
    long days = total / 86400;
    total %= 86400;
    int h = (int)(total / 3600), m = (int)(total / 60 % 60), s = (int)(total % 60);
    // Within the hour just the fields that move are written, which leaves the hour, the AM/PM
    // choice and the selection alone.
    if (h == hour && days == 0) {
        if (m != minute) SetField(timeControl, ID_FIELD2, m, "%02d", 1);
        if (ctl->seconds) SetField(timeControl, ID_FIELD3, s, "%02d", 1);
        // Without a seconds field this is where the seconds add up until the minute changes.
        ctl->keptSecond = s;
        return 1;
    }
    xUtilSetTime(timeControl, h, m, s);
    if (days > 0 && dateCtl) {
        int month = FieldValue(dateControl, ID_FIELD1);
        int day = FieldValue(dateControl, ID_FIELD2);
        int year = FieldValue(dateControl, ID_FIELD3);
        // Goes day by day, so month ends and leap years come out right: 28 February 2023 moves to
        // 1 March, 31 December to 1 January of the next year.
        for (long i = 0; i < days; i++) {
            if (++day > xUtilDaysInMonth(month, year)) {
                day = 1;
                if (++month > 12) {
                    month = 1;
                    // An empty year reads as 0 and must stay 0, so that xUtilSetDate leaves the
                    // field empty.
                    if (year) year++;
                }
            }
        }
        // Clears the modified marks as well, so the next tick is not taken for a change by the
        // user.
        xUtilSetDate(dateControl, month, day, year);
    }
    return 1;
}
