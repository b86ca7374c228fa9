// The date and time edit controls' record and the helpers that their creation and their three
// window procedures (placeholder, numeric field, AM/PM choice) share.
#pragma once

#include "xutil/xutil.h"

enum { KIND_DATE = 1, KIND_TIME = 2 };
enum { ID_FIELD1 = 1, ID_FIELD2 = 2, ID_FIELD3 = 3, ID_AMPM = 4, ID_UPDOWN = 5 };
enum { ID_SEP1 = 10, ID_SEP2 = 11, LAST_FIELD_ID = 9 };

static const char kCtlProp[] = "xUtilDateTimeCtl";
static const char kFieldProp[] = "xUtilDateTimeField";

struct DateTimeCtl {
    int kind;
    WNDPROC oldProc;
    int twelveHour;
    int seconds;    // the time control shows a seconds field
    int keptSecond; // the clock's seconds while no seconds field is shown
    HFONT font;
};

DateTimeCtl* xUtilDateTimeGetCtl(HWND control);
// A numeric field or the AM/PM choice of the control (not a separator or the up-down).
int xUtilDateTimeIsOwnField(HWND control, HWND window);
// Neighbouring visible field in sibling order (which is the visual order).
HWND xUtilDateTimeNeighbourField(HWND field, UINT direction);
void xUtilDateTimeFocusField(HWND field, int start, int end);
// Corrects the fields; internal is set while the focus moves between the control's own fields.
void xUtilDateTimeValidate(HWND control, int internal);
void xUtilDateTimeSetAmPm(HWND control, int pm);
void xUtilDateTimeDrawAmPmItem(HWND control, const DRAWITEMSTRUCT* di);

LRESULT CALLBACK xUtilDateTimeCtlProc(HWND control, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK xUtilDateTimeFieldProc(HWND field, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK xUtilDateTimeAmPmProc(HWND list, UINT msg, WPARAM wp, LPARAM lp);
