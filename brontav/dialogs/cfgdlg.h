// Configuration dialogs: in-memory dialog templates built from configuration items, and the
// plug-in pages with the configuration functions that the program exports to plug-ins.
// Everything here runs on the user-interface thread.
#pragma once

#include "xutil/xutil.h"
#include "brontav/model/cfg.h"
#include "brontav/device/device.h"
#include "brontav/shell/res/brontavres.h"

#include <commctrl.h>
#include <prsht.h>

#include <vector>

// ---------------------------------------------------------------------------------------------
// Dialog templates built from items

// Template kinds.
enum {
    DLG_KIND_TABLE_ENTRY = 0, // table entry dialog: the table's columns, OK and Cancel
    DLG_KIND_CONFIG_PAGE = 1, // configuration property page of one section
    DLG_KIND_WIZARD_PAGE = 2, // wizard interior page
    DLG_KIND_WIZARD_LAST = 3, // wizard exterior page with its large title
};

// Ids of the generated controls: the n-th control written gets DLG_FIRST_ITEM_ID - 1 + n.
#define DLG_FIRST_ITEM_ID 11
// String resources of the program module read by the builder.

// Lays out the items from first (linked through next) top to bottom into a classic dialog
// template (DLGTEMPLATE with DLGITEMTEMPLATE records). The caller owns the result and frees it
// with free(). Table items that follow a menu table may lose their overlay and join settings
// (see the table rule in the builder). NULL for an unknown kind or when memory runs out.
DLGTEMPLATE* BuildDlgTemplate(HINSTANCE module, CfgItem* first, const char* title, int kind);
// A plain template written control by control on the same record writer (dialogs that need
// no resource of the program). Begin takes the dialog's style (DS_SETFONT is added), size,
// caption and font face (NULL: "MS Shell Dlg", 8 points); a control gets WS_CHILD and
// WS_VISIBLE, and its class is a predefined atom (0x80 button, 0x81 edit, 0x82 static, 0x83
// list box) or, with atom 0, className. End returns the template for free() and frees the
// writer; NULL when memory ran out on the way.
struct DlgTemplateWriter;
DlgTemplateWriter* DlgTemplateBegin(DWORD style, int cx, int cy, const char* caption,
                                    const char* font);
int DlgTemplateAddControl(DlgTemplateWriter* writer, DWORD style, int x, int y, int cx, int cy,
                          int id, WORD atom, const char* className, const char* text);
DLGTEMPLATE* DlgTemplateEnd(DlgTemplateWriter* writer);
// Controls that the builder writes for an item (after it has built the item's template), and
// the binding of the controls that carry an item: its CfgItem pointer in their GWLP_USERDATA
// (labels, frames and explanations carry nothing). DlgBindItemControls binds the item's
// controls from firstId on and returns their count; DlgBindAllItems binds a whole list from
// baseId + 1 on (ids DLG_FIRST_ITEM_ID on for base 10) and returns the number of controls.
int DlgControlCount(const CfgItem* item);
int DlgBindItemControls(HWND dialog, int firstId, CfgItem* item);
int DlgBindAllItems(HWND dialog, int baseId, CfgItem* first);
// Lines that text takes when word-wrapped at width dialog units in DEFAULT_GUI_FONT.
int DlgTextLineCount(const char* text, int width);

// ---------------------------------------------------------------------------------------------
// Item controls: init, apply, refresh and the walkers over a dialog's items

// Result of CfgItemApply when the controls hold nothing to store (never a text, never NULL).
#define CFG_ITEM_NO_VALUE ((const char*)~(UINT_PTR)0)
// The base id of every page and entry dialog: its first control is 11.
#define CFG_ITEM_BASE_ID 10
// Program resources used by the item controls and rules.
#define IDC_CONFIRM_LABEL 3105
#define IDC_CONFIRM_EDIT 3132

// Number or text slot of an item by its attribute keyword; 0 or NULL when the kind has none.
int32_t CfgItemAttrNumber(const CfgItem* item, const char* keyword);
const char* CfgItemAttrText(const CfgItem* item, const char* keyword);

// Fills and binds the item's controls from baseId + 1 on; the number of controls used.
int CfgItemInit(HWND dialog, int baseId, CfgItem* item, const char* value);
// The value text of the item carried by control id (a static buffer of 256 bytes), NULL for an
// invalid entry (a message was shown, the focus is back) or CFG_ITEM_NO_VALUE.
const char* CfgItemApply(HWND dialog, int id, CfgSection* firstSection, CfgSection* altSection);
int CfgItemRefresh(HWND dialog, int id, const char* value);
int CfgItemInitAll(HWND dialog, CfgItem* first, int baseId, CfgSection* firstSection);
int CfgItemApplyAll(HWND dialog, int baseId, CfgSection* firstSection, CfgSection* altSection);
int CfgItemRefreshAll(HWND dialog, int baseId, CfgSection* firstSection);
int CfgItemEnableAll(HWND dialog, int baseId);
int CfgItemCleanupAll(HWND dialog, int baseId);
int CfgItemInitRow(HWND dialog, CfgItem* table, char** cells, int baseId, int locked);
int CfgItemApplyRow(HWND dialog, int baseId, CfgSection* firstSection, char** cells);
int FindItemControl(HWND dialog, CfgItem* item);
// The items carried by the dialog's controls from baseId + 1 on, in the order the walkers find
// them (CfgItemApplyRow's entry i is items[i]); the count, at most max.
int CfgItemListControls(HWND dialog, int baseId, CfgItem** items, int max);
// Calls visit with each cell of the item's items_from_table sources (pairs of table name and
// column, default 1), table by table in row order; the tables are looked up in altSection
// when given, else in firstSection. 0 as soon as visit returns 0, else 1.
typedef int (*CfgSourceCellProc)(const char* cell, void* user);
int CfgItemForEachSourceCell(const CfgItem* item, CfgSection* firstSection, CfgSection* altSection,
                             CfgSourceCellProc visit, void* user);
// 1 when the values along the item's twin chain are not all equal (a missing value is "").
int CfgTwinsDiffer(const CfgItem* item);

// ---------------------------------------------------------------------------------------------
// Item editing rules: keystroke filters, normalisation, change and enable rules, sliders

int CfgItemCommand(HWND dialog, int id, int code, CfgSection* firstSection, CfgItem* table,
                   CfgSection* altSection);
int CfgItemOnChange(HWND dialog, int id, CfgItem* item, CfgSection* firstSection, CfgItem* table,
                    CfgSection* altSection);
int CfgItemChangeRules(CfgItem* item, const char* value, HWND dialog, CfgSection* firstSection,
                       CfgItem* table);
int CfgItemEnableRules(CfgItem* item, const char* value, HWND dialog, CfgSection* firstSection,
                       CfgItem* table);
int CfgItemEnable(HWND dialog, CfgItem* item);
int SliderValueText(HWND dialog, int id, UINT message);
// Normalises an entry field's text as on leaving it (EN_KILLFOCUS); 1.
int CfgItemNormalizeEdit(HWND edit, CfgItem* item);
// Subclasses an edit with the keystroke filter.
void CfgItemSubclassEdit(HWND edit);
LRESULT CALLBACK ItemEditFilterProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

// The parameter of the confirm entry dialog (resource IDD_CONFIRM_ENTRY).
struct CfgConfirmEntry {
    CfgSection* firstSection;
    CfgItem* item;
    HWND field; // the edit whose text must be repeated
};
INT_PTR CALLBACK ConfirmEntryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Message box of a program string formatted with up to two texts; caption and icon as given.
int CfgItemMessage(HWND dialog, int stringId, const char* fallback, const char* a, const char* b,
                   int captionId, UINT type, const char* icon);

// ---------------------------------------------------------------------------------------------
// Configuration property sheet and the check before upload

// Shows the configuration tree of the chain's first device (cfgDescription; further devices of
// the same type follow through nextInChain and are edited together) as a modal property sheet,
// one page per section, grouped by section title in the "Configure:" combo. 1 when the user
// pressed OK and there is something to write (a new default configuration, or a changed item),
// else 0.
int CfgPropertySheet(HWND owner, DeviceEntry* first);
// Before a configuration file is sent: warns about a different device type (result 0) and, for
// a different firmware version, lists the settings that cannot be converted and asks whether
// to send anyway. The device's feature word is 0xFFFFFFFF when it reported none. 1 to send.
int CheckCfgForDevice(HWND owner, const char* fileType, const char* deviceType,
                      const char* fileVersion, const char* deviceVersion, uint32_t fileFeatures,
                      uint32_t deviceFeatures, uint32_t fileHwMask, uint32_t deviceHwMask);

// Resources of the sheet (program module, in the UI language through the thread locale): the
// ids that the program's resource files define live in one header beside them.
// The sheet's own controls beside the tabs.
#define IDC_CFG_GROUP_LABEL 3105
#define IDC_CFG_GROUP_COMBO 3174
#define IDC_CFG_SHEET_BITMAP 3175
// At most this many pages; later sections are not shown.
#define CFG_MAX_PAGES 256

// The lParam of a page built from a section.
struct CfgPageParam {
    CfgDescription* description; // the first device's tree
    CfgSection* section;
};

INT_PTR CALLBACK PropPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
int CALLBACK CfgSheetProc(HWND sheet, UINT message, LPARAM lParam);
LRESULT CALLBACK CfgSheetSubclassProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam);
// Keeps page indexes stable while the tabs of other groups are hidden: every index that the
// sheet passes is a page index. Private messages below; standard tab messages are translated.
LRESULT CALLBACK TabHideSubclassProc(HWND tab, UINT message, WPARAM wParam, LPARAM lParam);
#define TABHIDE_INIT (WM_USER + 1)    // allocate the hidden-tab table
#define TABHIDE_HIDE (WM_USER + 2)    // wParam page: hide its tab
#define TABHIDE_SHOW (WM_USER + 3)    // wParam page: show its tab again
#define TABHIDE_TO_REAL (WM_USER + 4) // wParam page: its real tab index
#define TABHIDE_TO_PAGE (WM_USER + 5) // wParam real tab index: its page
#define TABHIDE_SET (WM_USER + 6)     // lParam BYTE[CFG_MAX_PAGES]: hide these, show the rest
// The group mechanism; sheet is the property sheet window.
int FillGroupCombo(HWND sheet);
int SelectGroupFromCombo(HWND sheet);
int ShowGroupTabs(HWND sheet, int page);
int InitCfgSheetLayout(HWND sheet);
// The page callback of every page whose template was built at run time: frees the template.
UINT CALLBACK FreeTemplatePageProc(HWND window, UINT message, PROPSHEETPAGEA* page);
// Set by the built pages when OK has applied them (the question before writing passed).
extern int g_sheetOkPressed;
// The sheet's description (its GWLP_USERDATA once the first built page exists) and the
// section of a page index, or NULL.
CfgDescription* CfgSheetDescription(HWND sheet);
CfgSection* CfgSheetSection(HWND sheet, int page);

// Help: the program's help file (set by the program; no file, no help) and the WinHelp call of
// the dialogs with the pairs (control id, help id), zero-terminated.
void CfgSetHelpFile(const char* path);
const char* CfgGetHelpFile(void);
int CfgHelp(HWND owner, UINT command, ULONG_PTR data);
// WM_HELP and WM_CONTEXTMENU of a dialog built from items: the control's help id (or that of
// the first control from id 11 on under the point) goes into pairs[0..1], the variable pair;
// pairs[2..3] stay zero and close the list.
INT_PTR CfgItemHelp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DWORD* pairs);

// ---------------------------------------------------------------------------------------------
// Table dialog, entry dialog, static table menus and overlay sheets

// Private messages of the table dialog.
#define TABLEDLG_REFRESH (WM_USER + 1)    // refresh every shown cell text
#define TABLEDLG_AUTOSIZE (WM_USER + 2)   // size the columns; wParam int* total width or NULL
#define TABLEDLG_ENTRIES (WM_USER + 3)    // entries that all rows need
#define TABLEDLG_DEFAULTROW (WM_USER + 4) // last row that begins with the default_add values

// The parameter of the table dialog.
struct TableDlgParam {
    CfgItem* table;
    CfgSection* firstSection;
};
// The parameter of the entry dialog (and, with no list, of the overlay pages).
struct TableEntryParam {
    HWND list; // the table dialog's list view, or NULL from a static table menu
    CfgItem* table;
    CfgTableRow* row; // receives the entered cells
    CfgSection* firstSection;
    int freeEntries;
    int locked; // leading columns shown but not editable
};

// A heap copy of a row with its cells (NULL row: an empty one), and of a whole list (ok 0 and
// NULL when memory ran out); free with CfgFreeRows.
CfgTableRow* CfgCopyRow(const CfgTableRow* row);
CfgTableRow* CfgCopyRows(const CfgTableRow* rows, int* ok);
INT_PTR CALLBACK TableDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EditTableItemDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK TableRowPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Sorts the list's rows by a column (counted from 1) ascending, or with 0 by the table's
// auto_sort keys.
int SortTableRows(HWND list, CfgItem* table, int column);
int CALLBACK CompareTableRows(LPARAM a, LPARAM b, LPARAM keys);
// Opens the editor of a table button: its static table menu, or the table dialog on joined
// entries. Cancel leaves the rows and the changed word as they were. 1 when rows were taken.
int CfgEditTable(HWND dialog, CfgItem* table, CfgSection* firstSection);
// The entry dialog on a row with a title; 1 when the row was updated.
int CfgEditTableRow(HWND owner, TableEntryParam* param, const char* title);
// The item data of a static table menu's owner-drawn items, owned by the menu while it is up.
#define CFG_MENU_RECORD_MARK 0x4D425443
struct CfgMenuRecord {
    DWORD mark; // CFG_MENU_RECORD_MARK
    HIMAGELIST images;
    int icon; // -1 = none
    CfgItem* table;
    int row; // from 1
    int textColumn;
    char text[256];
};
// The menu of a static menu table's rows; 1 when a row was opened.
int StaticTableMenu(HWND page, int buttonId, CfgItem* table, CfgSection* firstSection);
int ValueListIndex(const char* list, const char* value);
// Drawing of the menu button and its menu items, for the page procedure; 1 when handled.
int StaticTableMenuDraw(HWND page, DRAWITEMSTRUCT* draw);
int StaticTableMenuMeasure(HWND page, MEASUREITEMSTRUCT* measure);
// The display text of a table cell: hidden columns never show their text.
const char* CfgTableCellText(CfgItem* table, CfgItem* column, const char* cell, const char* on,
                             const char* off);
// 1 when the column's values are secret in the table (hidden entry, or named by its hidden
// list).
int CfgTableColumnHidden(const CfgItem* table, const CfgItem* column);

// ---------------------------------------------------------------------------------------------
// Several devices edited together: where the twin rules join the table editors

// 1 to go on editing the table (its twins' rows agree, or the user chose how to merge them).
int MergeTwinTables(HWND owner, CfgItem* table);
// Every twin table's rows become copies of the table's rows, for the table and the overlay and
// join tables that its menu brings; 1, 0 when memory runs out.
int CopyTableToTwins(CfgItem* table);
// The table and, for a menu table, the overlay tables after it and the tables joined to them.
void CfgTableGroup(CfgItem* table, std::vector<CfgItem*>& group);
// 1 when some twin table's rows differ from the table's (cell by cell, letter case counts).
int TwinTablesDiffer(const CfgItem* table);
// Asks with message 1720 before a value that differs among the devices is changed. Yes: every
// twin's value is cleared (the entered one is then stored into all) and 1; No: 0.
int ConfirmTwinChange(HWND owner, CfgItem* item);
// Rows: the first n cells equal (a missing cell equals only a missing one; case counts); a
// row's cells replaced by copies of another's; one row freed with its cells.
int CfgRowCellsEqual(const CfgTableRow* a, const CfgTableRow* b, int n);
int CfgCopyRowCells(CfgTableRow* dest, const CfgTableRow* source);
void CfgFreeRow(CfgTableRow* row);
// The "Edit Table" dialog (3023): ends with 1 merge, 2 identical only, 3 discard, 0 Cancel.
INT_PTR CALLBACK MergeTablesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// Setup wizard

// Program resources of the wizard sheet.
#define IDC_WIZARD_TITLE 3105
#define IDC_WIZARD_LIST 3175
#define WIZARD_LIST_SIZE 1024

// The start page's lParam: the device and the (name, title) pairs of the wizards offered.
struct WizSheetParam {
    DeviceEntry* device;
    char wizards[WIZARD_LIST_SIZE];
    int32_t offerDefault; // the device's configuration is empty and DEFAULT has not run yet
    char caption[512];    // the pages' title, for as long as the sheet runs
};
// The start page's window property that holds its WizSheetParam.
#define WIZ_PARAM_PROP "WizSheetParam"

// 1 for native Wizard97 pages, 0 for the emulated ones; the program sets it at start-up
// (initially whether the common controls offer Wizard97).
extern int g_wizNativeStyle;

// Runs the setup wizard on the device's configuration tree; non-zero when Finish was pressed
// (the on_apply actions have then changed the tree). After a finished DEFAULT wizard the
// device's wizDescription is (WizDescription*)-1, else NULL.
INT_PTR WizPropertySheet(HWND owner, DeviceEntry* device);
WizDescription* LoadWizardPages(HWND startPage, const char* wizardName, DeviceEntry* device);
void RemoveWizardPages(HWND startPage, WizDescription* wizard);
INT_PTR CALLBACK WizardStartPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WizardFinishPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WizardPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// A heap copy of a dialog template of the program in the thread's UI language (else any).
void* WizLoadTemplate(int id);
// What the wizard's actions and conditions read of the device (device NULL: all empty).
void WizGetDeviceInfo(const DeviceEntry* device, WizDeviceInfo* info);

// ---------------------------------------------------------------------------------------------
// Plug-in pages

// The host's record of one plug-in page: the page's lParam and the first argument of every
// exported function. Allocated zeroed by the host, freed when the page is released.
struct CfgTabIndexSet;
struct PluginContext {
    HMODULE library;
    DeviceEntry* device;
    int32_t kind; // PLUGIN_KIND_CONFIG or PLUGIN_KIND_WIZARD
    CfgSection* section;
    LPFNPSPCALLBACKA pluginCallback; // the plug-in's own page callback, or NULL
    CfgTabIndexSet* tabIndexes;      // the host's row lookup of the tables used (tabindex.cpp)
};

enum { PLUGIN_KIND_CONFIG = 1, PLUGIN_KIND_WIZARD = 2 };
enum { PLUGIN_MODE_WIZARD = 0, PLUGIN_MODE_SIMPLE = 1, PLUGIN_MODE_COMPLETE = 2 };

// What the entry fills: page points to a zeroed page record buffer (at least
// PROPSHEETPAGEA_V2_SIZE bytes) whose dwSize holds the size of the host's record.
struct PluginPageRequest {
    int32_t mode;       // PLUGIN_MODE_*
    HMODULE hostModule; // for GetProcAddress of the exported functions
    PROPSHEETPAGEA* page;
};

typedef int (*PluginEntryProc)(PluginContext* context, int kind, PluginPageRequest* request);

// The entry called when a section's module names none.
#define PLUGIN_DEFAULT_ENTRY "PluginConfig"

// Load the library that the section's module names (from the program's folder only; "*" is the
// library with the program's own base name), let its entry fill the page and fill the host's
// page record from it (PROPSHEETPAGEA_V1_SIZE bytes for configuration pages; for wizard pages
// PROPSHEETPAGEA_V2_SIZE when the host's record has that dwSize, else V1). 1 when the page
// record was filled, 0 when the name is not a plain file name or the library or its entry is
// missing.
int LoadConfigPluginPage(CfgSection* section, PROPSHEETPAGEA* page, DeviceEntry* device,
                         int easyConfig);
int LoadWizardPluginPage(CfgSection* section, PROPSHEETPAGEA* page, DeviceEntry* device);
// The page callback of every plug-in page: calls the plug-in's own callback first; on
// PSPCB_RELEASE frees the library and the context. Always 1. A filled record that never
// becomes a page is released by calling it with PSPCB_RELEASE.
UINT CALLBACK PluginPageCallback(HWND window, UINT message, PROPSHEETPAGEA* page);
// The item that a name means to the calling page (alias first, then name, ignoring case);
// wizard pages take "wizard." and "config." prefixes. NULL when not found.
CfgItem* FindCfgItemByName(PluginContext* context, const char* name);

// The rows of a table as the exported functions reach them: by position and by first cell,
// through an index that those functions keep up to date (tabindex.cpp). The link that points
// at row (NULL when there is none), the row count, the first row whose first cell equals text
// ignoring case (-1 when none); the exported functions report every row they add, every first
// cell they change and every row they delete. The index lives in the calling page's context
// and is released with it; code that changes the rows of a table while a plug-in page that
// uses it is open must release that page's index.
CfgTableRow** CfgTabRowLink(PluginContext* ctx, CfgItem* table, int row);
int CfgTabRowCount(PluginContext* ctx, CfgItem* table);
int CfgTabFindFirstCell(PluginContext* ctx, CfgItem* table, const char* text);
void CfgTabRowAdded(PluginContext* ctx, CfgItem* table, int row);
void CfgTabFirstCellChanging(PluginContext* ctx, CfgItem* table, int row, const char* oldCell,
                             const char* newCell);
void CfgTabRowDeleting(PluginContext* ctx, CfgItem* table, int row, const CfgTableRow* gone);
void CfgTabIndexRelease(PluginContext* ctx);

// ---------------------------------------------------------------------------------------------
// Functions exported by name from the program for plug-ins (cdecl, ANSI texts). Rows and
// columns count from 0; column c is cell c + 1 of a row. Buffers are always terminated.

#define BRONTAV_EXPORT extern "C" __declspec(dllexport)

// what: 1 device type, 2 name, 3 firmware version, 4 firmware date, 5 feature word (32 bits,
// size at least 4). 1, or 0 for another what or a too small buffer.
BRONTAV_EXPORT int BrontavCfgGetDeviceInfo(PluginContext* ctx, int what, char* buffer, int size);
// The value after the first parameter entry equal to name (ignoring case): copied unless
// buffer is NULL, result its full length; 0 when absent.
BRONTAV_EXPORT int BrontavCfgGetPluginParam(PluginContext* ctx, const char* name, char* buffer,
                                            int size);
BRONTAV_EXPORT int BrontavCfgGetValue(PluginContext* ctx, const char* name, char* buffer, int size);
BRONTAV_EXPORT int BrontavCfgSetValue(PluginContext* ctx, const char* name, const char* text);
// Columns 0 to lastColumn (below the column count); result the column count, 0 for no table
// or no such row.
BRONTAV_EXPORT int BrontavCfgGetTabRow(PluginContext* ctx, const char* table, int row,
                                       int lastColumn, char** buffers, int* sizes);
// Every cell is replaced: by a copy of texts[c] up to lastColumn, else emptied.
BRONTAV_EXPORT int BrontavCfgSetTabRow(PluginContext* ctx, const char* table, int row,
                                       int lastColumn, const char** texts);
// A new empty row before position (appended when negative or past the end); its index, or -1.
BRONTAV_EXPORT int BrontavCfgAddTabRow(PluginContext* ctx, const char* table, int position);
BRONTAV_EXPORT int BrontavCfgDelTabRow(PluginContext* ctx, const char* table, int row);
// First row whose cell in column equals text ignoring case; -1 when none.
BRONTAV_EXPORT int BrontavCfgFindTabRow(PluginContext* ctx, const char* table, int column,
                                        const char* text);

// ---------------------------------------------------------------------------------------------
// Configuration printout: page layout, table grids and the print job

// String and bitmap resources of the program module read by the printout (English texts are
// used when the module has none; a missing bitmap is left out).
#define IDS_PRINT_TITLE_DEVICE 1637 // "Configuration of '%s'"
#define IDS_PRINT_TITLE_FILE 1638   // "Configuration file '%s'"
#define IDS_PRINT_SUBTITLE 1639     // "%s with firmware version %s"
#define IDS_PRINT_FOOTER 1640       // "Page %d - Printed with %s %s - %s"
#define IDS_PRINT_CONTINUED 1641    // "Continued on the next page"
#define IDS_PRINT_NO_ENTRIES 2112   // "(no entries in this table)"

// PrintPage.flags: what the last printed block was (cleared by headings, boxes and frames).
#define PRINT_LAST_VALUE_ROW 1
#define PRINT_LAST_TABLE 2

// PrintPage.fontSize slots, in points.
enum {
    PRINT_FONT_TITLE = 0,
    PRINT_FONT_SUBTITLE = 1,
    PRINT_FONT_SECTION = 2,
    PRINT_FONT_ROW = 3,
    PRINT_FONT_FOOTER = 4,
    PRINT_FONT_COUNT = 5
};

// PrintGridCell border flags.
#define PRINT_CELL_LEFT 0x01
#define PRINT_CELL_LEFT_DOTTED 0x02
#define PRINT_CELL_TOP 0x04
#define PRINT_CELL_TOP_DOTTED 0x08
#define PRINT_CELL_RIGHT 0x10
#define PRINT_CELL_RIGHT_DOTTED 0x20
#define PRINT_CELL_BOTTOM 0x40
#define PRINT_CELL_BOTTOM_DOTTED 0x80

// The text of a missing grid cell and of the column that stands for columns printed elsewhere.
#define PRINT_MORE_TEXT ". . ."

struct PrintPage;
// Page and document steps of the print job, and an observer of every text drawn (page number,
// position in pixels). Tests and previews replace the printer's own steps.
typedef int (*PrintPageStepProc)(HDC printer, PrintPage* page);
typedef void (*PrintTextProc)(void* user, const PrintPage* page, int x, int y, const char* text);
// An observer of every grid cell: its left edge, width and PRINT_CELL_* border flags.
typedef void (*PrintCellProc)(void* user, const PrintPage* page, int x, int width, unsigned flags,
                              const char* text);

struct PrintPage {
    int32_t pageNumber;
    int32_t left, y, right, bottom; // content area and print position, printer pixels
    char header[3][256];            // title, subtitle, date
    uint32_t flags;                 // PRINT_LAST_*
    int32_t fontSize[PRINT_FONT_COUNT];
    // Device geometry: printable size in pixels and resolution (PrintPageInit fills them).
    int32_t width, height, dpiX, dpiY;
    HINSTANCE module;            // strings and bitmaps
    PrintPageStepProc startPage; // NULL = StartPage
    PrintPageStepProc endPage;   // NULL = EndPage
    PrintTextProc onText;        // or NULL
    PrintCellProc onCell;        // or NULL
    void* user;                  // for the steps and the observers
    int32_t freshY;              // y right after the last page's frame and boxes
    int32_t failed;              // a page step failed; nothing more is drawn
};

// Clears the record, takes the geometry from the printer's device caps and sets the normal font
// sizes (large fonts add 2 points to each) and page number 1.
void PrintPageInit(PrintPage* page, HDC printer, int largeFonts);
// Tenths of a millimetre in printer pixels, horizontally and vertically.
int PrintMmX(const PrintPage* page, int tenths);
int PrintMmY(const PrintPage* page, int tenths);
// An Arial font of a size in points (bold when asked, italic when asked); the caller deletes it.
HFONT PrintCreateFont(const PrintPage* page, int points, int bold, int italic);
// Height plus external leading of a font on the printer.
int PrintLineHeight(HDC printer, HFONT font);
// Draws a text at a position and tells the observer.
void PrintDrawText(HDC printer, PrintPage* page, int x, int y, const char* text);
// A string of the module, or the English text when the module has none.
void PrintLoadString(HINSTANCE module, UINT id, const char* fallback, char* buffer, int size);
// Entry n (from 0) of the item's description when it is there and not empty, else NULL.
const char* PrintDescriptionEntry(const CfgItem* item, int n);
// The file name part of a path.
const char* PrintFileNamePart(const char* path);

void PrintPageFrame(HDC printer, PrintPage* page);
void PrintTitleBox(HDC printer, PrintPage* page);
void PrintContinuationBox(HDC printer, PrintPage* page);
void PrintContinuedNote(HDC printer, PrintPage* page);
// Ends the page and starts the next one with its frame and continuation box; 0 when a page
// step failed.
int PrintNewPage(HDC printer, PrintPage* page);
// A new page when the room is smaller than height and the page holds more than its frame and
// boxes (a line taller than a whole page is printed where it is, so the printout ends).
void PrintNeedRoom(HDC printer, PrintPage* page, int height);
void PrintSkipLine(HDC printer, PrintPage* page, int points);
void PrintSectionHeading(HDC printer, PrintPage* page, const char* text);
void PrintGroupHeading(HDC printer, PrintPage* page, const char* text);
void PrintValueRow(HDC printer, PrintPage* page, const char* label, const char* value);

// Table grids. The matrix holds rows x columns texts row by row, the title row first; a NULL
// cell prints as PRINT_MORE_TEXT. At most CFG_MAX_COLUMNS columns are printed.
int PrintGridCell(HDC printer, PrintPage* page, HFONT font, const char* text, int x, int width,
                  unsigned flags);
void PrintTableGrid(HDC printer, PrintPage* page, char** matrix, int columns, int rows);
void PrintTable(HDC printer, PrintPage* page, const CfgItem* table, int hidePasswords);

// The print job's document steps, the printer DC opener and the page steps and observer that
// every job uses; NULL members take the system's own (StartDoc, EndDoc, CreateDCA, ...).
// Geometry members that are nonzero replace the printer's device caps.
typedef int (*PrintStartDocProc)(HDC printer, const DOCINFOA* info, void* user);
typedef int (*PrintEndDocProc)(HDC printer, void* user);
typedef HDC (*PrintOpenPrinterProc)(const char* device, const char* driver, const char* port,
                                    void* user);
typedef void (*PrintClosePrinterProc)(HDC printer, void* user);
struct PrintJobHooks {
    PrintStartDocProc startDoc;
    PrintEndDocProc endDoc;
    PrintPageStepProc startPage;
    PrintPageStepProc endPage;
    PrintOpenPrinterProc openPrinter;
    PrintClosePrinterProc closePrinter;
    PrintTextProc onText;
    PrintCellProc onCell;
    void* user;
    int32_t width, height, dpiX, dpiY;
};
// Copies the hooks (NULL restores the system's steps).
void PrintSetJobHooks(const PrintJobHooks* hooks);

// Prints the sections from firstSection on as one document; outputFile (or NULL) is the file
// that the print dialog chose. Hidden values are always printed as "*". Returns the number of
// pages, 0 when the document could not be started.
int PrintConfigurationPages(const char* deviceName, const char* deviceType,
                            const char* firmwareVersion, int fromFile, const char* fileDisplayName,
                            CfgSection* firstSection, int hidePasswords, int largeFonts,
                            HDC printer, const char* outputFile);
// Prints the device's tree on a named printer without a dialog, titled with the file name part
// of its filePath when it has one. 1, or 0 when the printer cannot be opened or the device has
// no tree.
int PrintConfigurationTo(HWND owner, DeviceEntry* device, const char* printer, const char* driver,
                         const char* port);

// The print dialog's options and the interactive print job.
#define PRINT_HIDE_PASSWORDS 1
#define PRINT_LARGE_FONTS 2
#define PRINT_SELECTED_RANGE 4
#define PRINT_TITLES_SIZE 2048
#define IDC_PRINT_PROGRESS_TEXT 3105
#define IDS_PRINT_NEED_SECTION 1933
#define IDS_PRINT_OPTIONS 2100
#define IDS_PRINT_HIDE 2101
#define IDS_PRINT_LARGE 2102
#define IDS_PRINT_RANGE 2103
#define IDS_PRINT_PROGRESS 2167
// Controls that the hook adds to the print dialog.
#define IDC_PRINT_OPTIONS 2100
#define IDC_PRINT_HIDE 2101
#define IDC_PRINT_LARGE 2102
#define IDC_PRINT_RANGE 2103
#define IDC_PRINT_SECTIONS 2104

// Draws one item of an owner-drawn check list box (bitmap IDB_CHECKS of the program, a
// drawn check box without it); an item height of 13 fits.
void DlgDrawCheckItem(const DRAWITEMSTRUCT* item, int ticked);

struct PrintOptions {
    uint32_t flags;                 // PRINT_HIDE_PASSWORDS ...
    char titles[PRINT_TITLES_SIZE]; // multi-string: in all titles, out the ticked ones
};

// Every distinct section title of the tree once, in tree order; titles that do not fit the
// list are left out (their sections are never in a selected range). Returns the count.
int PrintCollectTitles(CfgSection* firstSection, PrintOptions* options);
// Removes and frees the titled sections whose title is not in titles; returns the new first
// section (every remaining section's firstSection points to it).
CfgSection* PrintApplyRange(CfgSection* firstSection, const char* titles);
// The print dialog extension: lParam of WM_INITDIALOG is the PRINTDLGA whose lCustData points
// to the PrintOptions.
UINT_PTR CALLBACK PrintHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK PrintAbortProc(HDC printer, int error);
INT_PTR CALLBACK PrintProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Set by the progress dialog's buttons; the abort procedure then ends the job. The progress
// dialog is open while a job prints.
extern volatile LONG g_printAbort;
extern HWND g_printProgressDialog;
// Shows the print dialog and prints the device's tree; 1 when printed, 0 when cancelled.
int PrintConfiguration(HWND owner, DeviceEntry* device);

// ---------------------------------------------------------------------------------------------
// Unattended firmware update ("autoupdate:"): the search, selection, progress and password
// dialogs over the device layer's run (AutoUpdateRun). Their templates are built in memory, so
// the run needs no resources of the program; texts come from its string table when it has them.

// Both return 1. file: a firmware update description; patterns: comma-separated firmware file
// patterns, each walked with its subfolders.
int AutoUpdateFromIni(HWND owner, const char* file);
int AutoUpdateFromFiles(HWND owner, const char* patterns);

// The dialogs (AutoUpdateDialog's id) and their control ids.
#define IDD_AUTOUPDATE_SEARCH 3026
#define IDD_AUTOUPDATE_SELECT 3027
#define IDD_AUTOUPDATE_PROGRESS 3028
#define IDD_AUTOUPDATE_PASSWORD 3029
#define IDC_AUTOUPDATE_TEXT 3100
#define IDC_AUTOUPDATE_PROGRESS 3117
#define IDC_AUTOUPDATE_PASSWORD 3132
#define IDC_AUTOUPDATE_LIST 3190
// The search and progress dialogs' 200 ms timer.
#define AUTOUPDATE_TIMER_ID 1

// Modal dialog id over the owner; the result of the dialog, -1 for an unknown id. lParam is the
// AutoUpdateRun, for the password dialog the DeviceEntry.
INT_PTR AutoUpdateDialog(int id, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR CALLBACK AutoUpdateSearchDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AutoUpdateSelectDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AutoUpdateProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FirmwarePasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
