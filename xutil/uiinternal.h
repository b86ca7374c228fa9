// Library-internal helpers of xutil's window, dialog and resource topics (and their tests).
#pragma once

#include "xutil/xutilinternal.h"

// A text argument: a string id (below 0x10000) is loaded into the buffer (empty when missing),
// any other value is the text itself.
const char* xUtilResolveText(HINSTANCE module, const char* text, char* buffer, size_t size);

// The Wizard97 decision for a given system: NT line and common controls of at least 4.71.
int xUtilWizard97SupportedFor(int isNT, DWORD major, DWORD minor);

// What the about box's link opens: the text, with "http://" in front when it does not begin
// with a scheme (lower-case letters and "://"). Returns the length.
size_t xUtilLinkTarget(const char* text, char* target, size_t size);

// Layout of dialogs whose texts are known only at run time (message dialogs, about box).
// An item's rectangle in the dialog's client coordinates.
RECT xUtilDlgItemRect(HWND dialog, HWND item);
// Moves an item of the dialog by dx, dy.
void xUtilMoveDlgItem(HWND dialog, int id, int dx, int dy);
// Makes a window wider and taller by dx, dy.
void xUtilGrowWindow(HWND window, int dx, int dy);
// The size the item's text takes in the item's own font: word-wrapped at width, or on one line
// when width is 0.
SIZE xUtilMeasureItemText(HWND item, int width);
