// Resource ids of the xutil test program (tests/xutil/xutil_tests.rc) and its window helpers;
// modal dialogs are driven by the shared test support's dialog driver.
#pragma once

#define UITEST_DIALOG_DE_EN 900
#define UITEST_DIALOG_RESIZE 901
#define UITEST_RESIZE_LIST 902
#define UITEST_RESIZE_EDIT 903
#define UITEST_RESIZE_LABEL 904
#define UITEST_DIALOG_PAGE 910
#define UITEST_DIALOG_PAGE_EX 911
#define UITEST_BITMAP_WATERMARK 920
#define UITEST_STRING_REF 1001
#define UITEST_STRING_SETUP 1300
#define UITEST_STRING_BRAND 1301
#define UITEST_STRING_MIXED 1302
#define UITEST_STRING_LONG 1303
#define UITEST_STRING_QUESTION 1400
#define UITEST_STRING_CHECK 1401

#ifndef RC_INVOKED
#include <windows.h>

#include "support/testsupport.h"

#include <string>

// Rectangle of a dialog item in the dialog's client coordinates.
RECT ClientRectOf(HWND dialog, int item);
// A plain visible top-level window of a registered test class; it counts the WM_HELP it gets.
struct TestWindowHelp {
    int count;
    DWORD_PTR context;
};
extern TestWindowHelp testWindowHelp;
HWND CreateTestWindow(const char* title, int x, int y, int width, int height, DWORD style = 0);
#endif
