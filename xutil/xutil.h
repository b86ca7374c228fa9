// The shared utility library: containers and text helpers, system services, stored passwords.
// Every program links the part it uses. Functions use the cdecl convention and reach program
// code only through the function pointers a caller passes in.
#pragma once

#include <windows.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "xutil/xutilcore.h"

// ---------------------------------------------------------------------------------------------
// Files

FILE* xUtilCreateTempStream(const char* prefix, int binary);
// Closes a stream of xUtilCreateTempStream (and so deletes its file), emptying the file first:
// only for such streams, whose content is gone at the close anyway.
void xUtilCloseTempStream(FILE* stream);
const char* xUtilFindFile(const char* pattern, int flags);
typedef void (*XUtilWalkFn)(const char* path, void* user);
int xUtilWalkFiles(const char* pattern, XUtilWalkFn callback, void* user);
HANDLE xUtilFindFirstSubdir(const char* pattern, WIN32_FIND_DATAA* data);
int xUtilFindNextSubdir(HANDLE search, WIN32_FIND_DATAA* data);
BOOL xUtilDeleteFileAtReboot(const char* path);
// A file written whole before it replaces the one at path: xUtilOpenReplacement opens
// "<path>.new" for binary writing (NULL when it cannot); xUtilCommitReplacement closes it and,
// when every write succeeded, moves it over path, else deletes it and leaves path untouched.
// 1 when path now holds the new content.
FILE* xUtilOpenReplacement(const char* path);
int xUtilCommitReplacement(FILE* file, const char* path);
BOOL xUtilDeleteAtRebootNT(const char* path);

// ---------------------------------------------------------------------------------------------
// Registry and system

// 1 on the Windows NT line, 0 on Windows 9x.
int xUtilIsWindowsNT(void);
int xUtilRegisterRunOnce(HWND window);
const char* xUtilEnumSerialPorts(void);
int xUtilGetComctl32Version(DWORD* major, DWORD* minor);
int xUtilShellOpen(const char* file, const char* parameters, int hidden);
// Libraries by full path from a chosen folder only, never through the search path: name must
// be a bare file name (no "\\", "/", ":" or ".."). NULL when refused or not loaded.
int xUtilIsBareFileName(const char* name);
HMODULE xUtilLoadLibraryFrom(const char* folder, const char* name);
HMODULE xUtilLoadProgramLibrary(const char* name); // the program file's folder
HMODULE xUtilLoadSystemLibrary(const char* name);  // the system folder
void xUtilFree(void* p);

// ---------------------------------------------------------------------------------------------
// Events, waits and threads

HANDLE xUtilCreateEvent(BOOL initiallySignalled, BOOL manualReset);
BOOL xUtilSetEvent(HANDLE event);
BOOL xUtilCloseHandle(HANDLE handle);
int xUtilWaitEvent(HANDLE handle, DWORD milliseconds);
int xUtilWaitAny(DWORD milliseconds, int count, ...);
typedef void (*XUtilThreadFn)(void* arg);
HANDLE xUtilStartThread(XUtilThreadFn fn, void* arg);
CRITICAL_SECTION* xUtilCritNew(void);
void xUtilCritEnter(CRITICAL_SECTION* cs);
void xUtilCritLeave(CRITICAL_SECTION* cs);
void xUtilCritFree(CRITICAL_SECTION* cs);
DWORD xUtilGetTickCount(void);
void xUtilYield(void);

// ---------------------------------------------------------------------------------------------
// Stored password text: two hex digits per byte, xor a cyclic text key.

// The key is a setting; programs may set it (from their INI file). Default "Tagfalterwiesel".
void xUtilSetPasswordKey(const char* key);
const char* xUtilGetPasswordKey(void);
// Both return a buffer of the calling thread that its next call of the same function
// overwrites; threads may encode and decode at the same time.
const char* xUtilEncodePassword(const char* password);
const char* xUtilDecodePassword(const char* stored);

// ---------------------------------------------------------------------------------------------
// Date and time texts and edit controls
//
// Patterns: "h" hour, "m" minute, "s" second, "M" month, "D" day, "Y" year; a run of one
// letter is one field as wide as the run ("hhmmssDDMMYYYY", "D.M.Y"). Other characters are
// literals; a blank matches any run of blanks.

// Fields followed directly by another field take exactly their width in digits, others all
// digits up to the next non-digit. Every output may be NULL. Returns 1 or 0.
int xUtilParseDateTime(const char* text, const char* pattern, int* hour, int* minute, int* second,
                       int* month, int* day, int* year);
// Writes each field zero-padded to its run length; returns the length written.
int xUtilFormatDateTime(char* buffer, size_t size, const char* pattern, int hour, int minute,
                        int second, int month, int day, int year);
// "D.M.Y" when the text has ".", else "M/D/Y" with "/", else "DDMMYYYY"; two-digit years of
// the first two forms get the current century.
int xUtilParseDate(const char* text, int* month, int* day, int* year);
// The date in the user's short date format (static buffer; empty when unreadable). With no
// pattern the text is read by xUtilParseDate.
const char* xUtilFormatDateLocale(const char* text, const char* pattern);
// First differing of year, month, day: first minus second; 0 when equal.
int xUtilCompareDates(const char* first, const char* second, const char* pattern);
// Divisible by 4 and not by 100 unless by 400; year 0 is not leap.
int xUtilIsLeapYear(int year);
int xUtilDaysInMonth(int month, int year);
int xUtilCurrentYear(void);

// The controls are built on a placeholder window of a dialog (a static or custom control),
// which then stands for the whole control. Child ids: 1-3 the numeric fields (date: month,
// day, year; time: hour, minute, second), 4 the AM/PM list and 5 its up-down (12-hour
// locales), 10 and 11 the separators. Return 1, or 0.
int xUtilCreateDateEdit(HWND placeholder, int mayBeEmpty, int yearMayBeEmpty);
int xUtilCreateTimeEdit(HWND placeholder, int withSeconds);
// A 0 leaves its field empty. Fields set this way carry no modified mark.
void xUtilSetDate(HWND control, int month, int day, int year);
// Validates as on leaving the control, reads (an empty field reads 0) and returns whether the
// user modified any field.
int xUtilGetDate(HWND control, int* month, int* day, int* year);
void xUtilSetTime(HWND control, int hour, int minute, int second);
int xUtilGetTime(HWND control, int* hour, int* minute, int* second);
// Adds the seconds to the shown time (and a day overflow to the date control, which may be
// NULL) while the user has modified no field; returns 1, or 0 when nothing was changed.
int xUtilAdvanceClock(HWND timeControl, HWND dateControl, int seconds);

// ---------------------------------------------------------------------------------------------
// Window helpers: work area, centring, placement in an INI file, combo histories, hand cursor,
// character-filtered edits and bitmaps on a window-coloured canvas

// Work area of the monitor nearest to the window (primary work area without a window); 1.
int xUtilGetWorkArea(HWND window, RECT* rect);
// Centres the window on the reference window (on the primary work area without one), never
// above or left of the reference's top-left corner plus one small icon, and inside the work
// area. Moves only: no activation, size or Z-order change.
void xUtilCenterWindow(HWND window, HWND reference);
// Moves the window into its work area; 0x10 keeps one caption height of margin, then 1 or 2
// align it to the left or right edge, 4 or 8 to the top or bottom edge.
void xUtilKeepWindowInWorkArea(HWND window, int flags);
// Placement flags: 1 minimized, 2 maximized, 4 hidden, 8 topmost; restoring 0x10 activates.
// With a key one value "x,y,w,h" (or with the states "x,y,w,h,min,max,top,hidden"); without
// one the keys XPos, YPos, XSize, YSize and IsMinimized, IsMaximized, IsHidden, IsTopMost.
int xUtilSaveWindowPos(HWND window, const char* iniFile, const char* section, const char* key,
                       int flags);
int xUtilRestoreWindowPos(HWND window, const char* iniFile, const char* section, const char* key,
                          int flags);
// History value: the entries each followed by ";", the combo box's text first. Loading with
// flag 1 selects the first entry; saving writes at most 21 entries.
int xUtilLoadComboHistory(HWND combo, const char* iniFile, const char* section, const char* key,
                          int flags);
int xUtilSaveComboHistory(HWND combo, const char* iniFile, const char* section, const char* key);
// The system hand cursor on NT 5.0 and later, else cursor resource 10000 of the module.
HCURSOR xUtilLoadHandCursor(HINSTANCE module);
// Edits that take only the characters of a text held in their window user data. The set-up
// keeps the text pointer (which must outlive the control) and subclasses the edit; every
// filtered edit of a program shares one previous procedure (the system edit procedure).
LRESULT CALLBACK xUtilCharFilterEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
int xUtilSetCharFilter(HWND edit, const char* allowed);
// A new bitmap of width x height in the window colour with the bitmap copied at (x, y); the
// caller deletes it.
HBITMAP xUtilPlaceBitmap(HWND window, HBITMAP bitmap, int width, int height, int x, int y);

// ---------------------------------------------------------------------------------------------
// Fonts derived from the system message font

// Face name of the message font (static buffer).
const char* xUtilGetMessageFontFace(void);
// The message font at the point size for the context's vertical resolution; caller deletes.
HFONT xUtilCreateFont(HDC dc, int points, int bold, int italic, int underline);
// Kind 1: the Wizard97 exterior title font ("Verdana Bold" 12, bold); kind 2: the interior
// title font ("MS Shell Dlg" 8, bold). Other kinds give NULL.
HFONT xUtilCreateShellFont(HDC dc, int kind);
HFONT xUtilCreateShellFontForWindow(HWND window, int kind);
// Puts a wizard font on a dialog item and keeps it in the item's user data until deleted.
int xUtilSetDlgItemWizardFont(HWND dialog, int item, int kind);
void xUtilDeleteDlgItemFont(HWND dialog, int item);

// ---------------------------------------------------------------------------------------------
// Resizable dialogs: a size grip (child 0xFEFE) and controls anchored to the right and bottom

enum {
    XUTIL_RESIZE_GRIP = 1,           // show the grip and let it size the dialog
    XUTIL_ANCHOR_RIGHT = 1,          // follow the right edge
    XUTIL_ANCHOR_STRETCH_RIGHT = 2,  // stretch with the right edge (wins over 1)
    XUTIL_ANCHOR_BOTTOM = 4,         // follow the bottom edge
    XUTIL_ANCHOR_STRETCH_BOTTOM = 8, // stretch with the bottom edge (wins over 4)
    XUTIL_SIZE_GRIP_ID = 0xFEFE
};

// The dialog's first window size is its minimum size. Returns 1, or 0 (traced).
int xUtilResizeDlgInit(HWND dialog, int flags);
// Registers a control with its anchor flags (again: new flags); 0 for an unknown item or a
// dialog that is not resizable.
int xUtilResizeDlgAddControl(HWND dialog, int item, int flags);
LRESULT CALLBACK ResizeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// UI language and resource strings

// LANGID of the user-interface language (1033 when nothing can be read); the English name of
// the language when asked for.
LANGID xUtilGetUiLanguage(char* name, size_t size);
// Country code of the user's default locale; its English name when asked for.
int xUtilGetUserCountry(char* name, size_t size);
// The languages in which the module has the dialog (at most max); returns the count.
int xUtilEnumDialogLanguages(HMODULE module, LPCSTR dialog, LANGID* languages, int max);
BOOL CALLBACK xUtilEnumLangProc(HMODULE module, LPCSTR type, LPCSTR name, WORD language,
                                LONG_PTR param);
// Of the given languages: the one equal to the wanted language, else the first of the same
// primary language (low 10 bits), else 0x409.
LANGID xUtilMatchLanguage(const LANGID* languages, int count, LANGID wanted);
// The language of the module's dialog to use for the wanted language (the "lang:" option's
// value, say) or, with 0, for the UI language; xUtilChooseDialogLanguage always takes the UI
// language. Programs set the result as their thread locale at start-up.
LANGID xUtilChooseLanguage(HMODULE module, LPCSTR dialog, LANGID wanted);
LANGID xUtilChooseDialogLanguage(HMODULE module, LPCSTR dialog);

// 1 for a value below 0x10000, which text arguments take as a string resource id.
int xUtilIsResourceId(const void* value);
// Loads a string and expands "%N", "%+N" and "%-N" (string N, own id + N, own id - N) and
// "%%"; other "%" stay. Inserted strings are not expanded again. Always terminated; returns
// the length.
int xUtilLoadStringEx(HINSTANCE module, UINT id, char* buffer, int size);
// Set a string resource (at most 256 characters) as text; nonzero when loaded and set.
int xUtilSetWindowTextRes(HWND window, HINSTANCE module, UINT id);
int xUtilSetDlgItemTextRes(HWND dialog, int item, HINSTANCE module, UINT id);

// ---------------------------------------------------------------------------------------------
// Wizard97 pages, native or emulated by rewriting the page's dialog template

// 1 with common controls 4.71 or later on the NT line, else 0.
int xUtilWizard97Supported(void);
// Heap copy of the RT_DIALOG resource in the thread's language, NULL when missing or empty;
// the caller frees it (free or xUtilFree).
void* xUtilLoadDialogTemplate(HMODULE module, LPCSTR name);
// Rewrite a heap template in place of the old pointer: an exterior page gets the watermark
// bitmap at the left, an interior page a title (control 0xFFF0), a subtitle (0xFFF1) and the
// header line, all controls moved below them. NULL when the template cannot be read.
void* xUtilPatchExteriorPage(void* dialogTemplate, int bitmapId);
void* xUtilPatchInteriorPage(void* dialogTemplate, const char* title, const char* subtitle);
// Fills the next property-page record at *cursor (PROPSHEETPAGEA_V1_SIZE bytes for emulated
// pages, PROPSHEETPAGEA_V2_SIZE for native ones) and advances the cursor behind it. Title and
// subtitle are texts or string ids. Returns the record, for fields such as lParam.
struct _PROPSHEETPAGEA;
struct _PROPSHEETPAGEA* xUtilBuildWizardPage(BYTE** cursor, DLGPROC proc, int templateId,
                                             const char* title, const char* subtitle, int emulate,
                                             HINSTANCE module, const char* tabTitle, int exterior,
                                             int watermarkId);
UINT CALLBACK xUtilWizardPageCallback(HWND window, UINT message, struct _PROPSHEETPAGEA* page);

// ---------------------------------------------------------------------------------------------
// Message dialogs (dialogs 10001-10003 of the program's resources) and the about box (11000)
//
// Text arguments below 0x10000 are string ids of the program's module. Types: MB_OKCANCEL and
// MB_YESNO give those pairs, any other value (MB_HELP with a help context in its upper 16 bits
// among them) a single OK; MB_HELP adds Help, which sends WM_HELP to the owner. Answers: IDOK,
// IDCANCEL, IDYES, IDNO; Escape and the close box give IDCANCEL.

struct XUtilMessageBoxParams {
    const char* text;
    const char* caption;
    const char* checkText;
    int* remembered; // the check box state, for the "don't ask again" dialog
    FILE* details;   // read whole into the details box
    UINT type;
    int kind; // 0 plain, 1 with check box, 2 with details
    HICON icon;
    // Kept by the dialog procedure.
    HWND owner;
    int expanded;
    int collapsedHeight;
};

// Caption 0 takes the owner's title. The icon is an IDI_ value or an icon resource.
int xUtilMessageBox(HWND owner, const char* text, const char* caption, UINT type, const char* icon);
// Not shown when the INI value is nonzero (then IDYES for MB_YESNO, else IDOK); "1" is
// written only when the box was checked and the answer was IDOK or IDYES.
int xUtilMessageBoxOnce(HWND owner, const char* text, const char* caption, const char* checkText,
                        UINT type, const char* icon, const char* iniFile, const char* section,
                        const char* key);
int xUtilMessageBoxDetails(HWND owner, const char* text, const char* caption, UINT type,
                           const char* icon, FILE* details);
INT_PTR CALLBACK xUtilMessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct XUtilModuleVersion {
    WORD major, minor, build; // of the product version
    SYSTEMTIME linkTime;      // local time
};

enum {
    XUTIL_ABOUT_BITMAP_HANDLE = 0x1,
    XUTIL_ABOUT_TITLE_ID = 0x2,
    XUTIL_ABOUT_LINE1_ID = 0x4,
    XUTIL_ABOUT_LINE2_ID = 0x8,
    XUTIL_ABOUT_VERSION = 0x10, // the version slot holds an XUtilModuleVersion
    XUTIL_ABOUT_YEARS = 0x20,   // the years slot holds two WORDs: first and last year
    XUTIL_ABOUT_LINE3_ID = 0x40,
    XUTIL_ABOUT_LINE4_ID = 0x80,
    XUTIL_ABOUT_LINK_ID = 0x100,
    XUTIL_ABOUT_AT_MOUSE = 0x200
};

// Slots are texts, or hold a string id in their first int where the slot's flag says so.
struct XUtilAboutInfo {
    UINT flags;
    HINSTANCE module;
    HWND owner;
    char title[256];
    UINT_PTR bitmap; // handle with XUTIL_ABOUT_BITMAP_HANDLE, else a bitmap resource id
    char line1[256];
    char line2[256];
    char version[256];
    char years[256];
    char line3[256];
    char line4[256];
    char link[256];
};

// Stores a string id in a text slot.
void xUtilAboutSetId(char* slot, int id);
// 0 when a box of the same owner is open (it is activated), else runs the box and returns 1.
int xUtilShowAboutBox(XUtilAboutInfo* info);
int xUtilGetModuleVersion(HMODULE module, XUtilModuleVersion* version);
// Seconds since 1970 (UTC) from the executable header; 0 when unreadable.
DWORD xUtilGetLinkTimeStamp(const char* path);
int xUtilAboutRegisterBox(HWND owner, HWND box);
HWND xUtilAboutFindBox(HWND owner);
void xUtilAboutUnregisterBox(HWND box);
INT_PTR CALLBACK xUtilAboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK xUtilLinkCursorProc(HWND link, UINT message, WPARAM wParam, LPARAM lParam);
void xUtilDrawLinkButton(const DRAWITEMSTRUCT* item, HFONT font);

// ---------------------------------------------------------------------------------------------
// Check list box: an owner-drawn list box (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS) whose item data
// holds the check state (bits 0-15), the item image (16-23, drawn from image list entry + 1)
// and a grey flag (24-31). The parent gets WM_COMMAND with the box's id and the code in wParam
// and (new state << 16) | index in lParam; it vetoes SLBN_CHECKING with a nonzero
// DWLP_MSGRESULT.

#define SLBN_CHECKING 0xFFF0
#define SLBN_CHECKED 0xFFF1

struct _IMAGELIST;
typedef struct _IMAGELIST* HIMAGELIST;

struct XUtilCheckListBox {
    HWND box;
    WNDPROC previous;
    int checkedImage;
    int uncheckedImage;
};

// Subclasses the box; it stays attached for the life of the process.
int xUtilCheckListAttach(HWND box, int uncheckedImage, int checkedImage);
// For the parent's WM_MEASUREITEM and WM_DRAWITEM. The image list goes into the box's user data.
void xUtilCheckListMeasureItem(HWND box, MEASUREITEMSTRUCT* item, HIMAGELIST images);
void xUtilCheckListDrawItem(HWND box, const DRAWITEMSTRUCT* item);
// 0 for an index the box does not have.
int xUtilCheckListGetState(HWND box, int index);
int xUtilCheckListGetFlag(HWND box, int index);
// Keeps image and flag, redraws, sends SLBN_CHECKED (never SLBN_CHECKING).
int xUtilCheckListSetState(HWND box, int index, int state);
// Keeps the state, redraws, sends nothing.
int xUtilCheckListSetImage(HWND box, int index, int image, int grey);
XUtilCheckListBox* xUtilCheckListFind(HWND box);
XUtilList* xUtilCheckListInit(void);
int xUtilCheckListCompare(const void* data, const void* key);
LRESULT CALLBACK xUtilCheckListProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
