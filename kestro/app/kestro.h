// kestro.exe, the monitoring program: start-up, command line, single instance and the hand-over
// of devices from another start, the main window with its device tree, commands, dynamic menus
// and tray icon. The engine (kestro/engine) owns the declarations, instances and SNMP client.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <commdlg.h>
#include <shlwapi.h>
#include <time.h>

#include <string>
#include <vector>

#include "kestro/engine/objtre.h"
#include "xutil/xutil.h"
#include "kestro/app/res/kestrores.h"

#define MON_MAIN_CLASS "KestroWindowClass"
#define MON_TRAY_CLASS "KestroTrayWndClass"

// Private messages of the main window (and the tray window for the notification).
#define WM_MON_REFRESH (WM_USER + 10)
#define WM_MON_UPDATE (WM_USER + 11)
#define WM_MON_TRAYNOTIFY (WM_USER + 12)
#define WM_MON_NOANSWER (WM_USER + 13)
#define WM_MON_FOUND (WM_USER + 20)
#define WM_MON_QUERYCLOSE (WM_USER + 100)
// To a view window: its job started (wParam 0, lParam 0), its read ended (wParam 0, lParam 1),
// or its reset ended (wParam 1, lParam the success).
#define WM_MON_JOBSTATE (WM_USER + 100)
// To an accounting view: one row of the walk (lParam an AcctRecord, sent from the job thread).
#define WM_MON_ACCROW (WM_USER + 101)
// To the main window: a built-in view command from another thread (lParam a MonViewRequest).
#define WM_MON_OPENVIEW (WM_USER + 102)
// To a VPN view: one row of the walk (lParam a heap record the view takes over).
#define WM_MON_VPNROW (WM_USER + 103)

// Main window words, one pointer-sized slot each (the image list and the icon record are
// pointers).
#define MWW_TRAY_SHOWN (0 * (int)sizeof(LONG_PTR))
#define MWW_DETAILS (1 * (int)sizeof(LONG_PTR))
#define MWW_TRAY_IMAGES (2 * (int)sizeof(LONG_PTR))
#define MWW_TRAY_ICON (3 * (int)sizeof(LONG_PTR))
#define MWW_TRAY_STATE (4 * (int)sizeof(LONG_PTR))
#define MWW_COUNT 5

// The hand-over record: length (12 + password length), IPv4 address in network order, the
// password with its NUL, padding to the length. Records follow one another; one block travels
// in one WM_COPYDATA with dwData 1.
#define MON_ADD_RECORD_HEADER 8
#define MON_ADD_RECORD_MIN 12
#define MON_COPYDATA_ADD 1
#define MON_ADD_TEXT_MAX 127

// A device's dial-up mode: only the device list file sets the accepted mode, which polls with
// the second "enter" entry of the register list and marks the root items.
enum DialupMode { DIALUP_MODE_NORMAL = 0, DIALUP_MODE_ACCEPTED = 2 };

struct MonAddRecord {
    uint32_t length;
    uint32_t address;
    char password[4]; // password text, NUL-terminated, then padding
};

// State of the run.
extern HINSTANCE MonInstance;
extern LANGID MonUiLanguage;
extern unsigned short MonSnmpPort;
extern int MonLogToStdout;
extern char MonDscLanguage[256];
extern char MonProgramPath[MAX_PATH];
extern char MonIniFile[MAX_PATH];
extern char MonListFile[MAX_PATH];
extern char MonDscPattern[MAX_PATH];
extern char MonHelpFile[MAX_PATH];
extern HWND MonMainWindow;
extern HWND MonTrayWindow;
extern MonDevice* MonDevices; // the device list in display order

// ---------------------------------------------------------------------------------------------
// Start-up, command line and hand-over

void ParseMonitorOptions(const char* cmdLine);
// The four file names from the program's full path; 0 when one does not fit.
int MonSetFileNames(const char* programPath);
HWND CheckMonitorInstance(const char* programPath);
// The "add:" options of a command line as one block of records (malloc'ed, *size bytes); NULL
// when there is none.
unsigned char* MonBuildAddRecords(const char* cmdLine, size_t* size);
void ForwardAddOptions(HWND window, const char* cmdLine);
// Calls back once per well-formed record of a block (length at least 12 and within the block,
// password NUL-terminated inside the record); returns the number of records taken.
typedef int (*MonAddRecordFn)(uint32_t address, const char* password, void* user);
int MonWalkAddRecords(const void* records, size_t size, MonAddRecordFn callback, void* user);
int AddDevicesFromCopyData(HWND mainWindow, HWND tree, const void* records, size_t size);
MonDevice* MonFindDevice(uint32_t address);
void MonAppendDevice(MonDevice* device);

// Detection of the device type behind an address (dialog 4004); 1 with the type name (256).
int DetectDeviceDialog(HWND owner, uint32_t address, const char* password, char* typeName,
                       int withMessages);

// ---------------------------------------------------------------------------------------------
// Device list file, adding, finding and deleting devices

// Reads the device list file into the device list; 0 when the file cannot be opened.
int LoadDeviceList(HWND mainWindow);
// Writes the list to a new file that replaces the old one; 0 when it was not written (also
// when the file could not be read at the start: a failed read never empties it).
int SaveDeviceList(void);
int MonDeviceListReadFailed(void);
// One line of the file for a device, and a new device from a line (NULL when the line cannot
// be used: fewer than three fields, a bad address, an unknown type).
std::string MonDeviceListLine(MonDevice* device);
MonDevice* MonDeviceFromListLine(const char* line, HWND mainWindow);
// The expanded flags of a device's items as text (the caller frees it), and back.
char* EncodeTreeState(MonDevice* device);
void DecodeTreeState(MonDevice* device, const char* text);

int AddDeviceInteractive(HWND mainWindow, HWND tree);
int NewDeviceDialog(HWND owner, uint32_t* address, char* password, size_t size, int* logAll);
int DeleteDevice(HWND mainWindow, HWND tree);
int FindDevicesCommand(HWND mainWindow, HWND tree);
int FindDevicesDialog(HWND owner, XUtilList* results);
void FindDevicesThread(void* context);
void OnSysinfoFound(void* dialog, const char* address, const char* device);

// ---------------------------------------------------------------------------------------------
// Device options, connection log and value texts

int GetDeviceOptionValue(MonDevice* device, MonOption* option);
void SetDeviceOptionValue(MonDevice* device, MonOption* option, int value);
void DeleteDeviceOptionValues(MonDevice* device);
uint32_t MonOptionValueHook(MonDevice* device, MonOption* option);

// The device property sheet (pages General, Logging, Advanced) and the options sheet
// (Confirmations); each page gets the sheet's caption and device.
struct MonPageContext {
    const char* caption;
    MonDevice* device;
};
INT_PTR DevicePropertySheet(HWND mainWindow, const char* caption, MonDevice* device);
INT_PTR MonitorOptionsSheet(HWND mainWindow);
INT_PTR CALLBACK GeneralPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LoggingPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AdvancedPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ConfirmPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// WM_HELP and WM_CONTEXTMENU of a dialog: the help topic of the control from the dialog's
// table of control and topic numbers (ending in two zeros); TRUE.
INT_PTR MonContextHelp(UINT message, WPARAM wParam, LPARAM lParam, const DWORD* controlTopics);

int InitConnectionLog(int toStdout);
int WriteConnectionLog(const char* address, uint32_t category, const char* text);
int CloseConnectionLog(void);
int GetLogDirectory(char* buffer);
void WriteDeviceLogKeys(const char* address, int logAll);
void DeleteDeviceLogKeys(const char* address);
void MigrateLogSettings(void);
// Kind 0 monthly, 1 daily: this period's file name, the next one's and " ..."; the At form
// takes the time to start from.
void FormatLogFilePreview(char* buffer, size_t size, int kind, const char* address);
void FormatLogFilePreviewAt(char* buffer, size_t size, int kind, const char* address, time_t at);
int FormatDuration(uint32_t seconds, char* buffer);     // buffer of 128
int FormatDateTime1900(uint32_t seconds, char* buffer); // buffer of 256

// ---------------------------------------------------------------------------------------------
// Main window, commands and menus

HWND CreateMonitorWindow(HINSTANCE instance);
LRESULT CALLBACK MonitorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
MonItem* GetSelectedItem(HWND tree);
MonDevice* GetSelectedDevice(HWND tree, int rootOnly);
void SetAllDetailsMasks(int mask);
int BuildItemMenu(HMENU menu, UINT firstStaticId, MonItem* item, int withLineDisplay);
int BuildDeviceToolsMenu(HMENU menu, UINT afterId, UINT beforeId, int withSeparators,
                         MonDevice* device);
int RunMenuFunction(HMENU menuBar, HMENU contextMenus, UINT id, MonItem* item);
void OnMenuActionDone(void* item, int status);
int CountOpenWindows(HWND mainWindow);
int ConfirmExit(HWND mainWindow, HWND owner);
void SaveMainWindowState(HWND mainWindow);
int RestoreMainWindowState(HWND mainWindow);
int ShowDeviceProperties(HWND mainWindow, HWND tree, MonItem* item);

// ---------------------------------------------------------------------------------------------
// Line display

HWND OpenLineDisplay(HWND mainWindow, MonDevice* device, int x, int y);
// Destroys the device's display without saving and deletes its [DisplayWindow] keys.
void CloseLineDisplay(MonDevice* device);
int CountLineDisplays(MonDevice* first);
// Program end: every display saves itself as open and closes.
void CloseAllLineDisplays(MonDevice* first);
void ReopenLineDisplays(HWND mainWindow, MonDevice* first);
LRESULT CALLBACK LineDisplayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void OnDisplayItemValue(MonItem* item);
void OnDisplayItemEvent(MonItem* item);
void SaveDisplayOptions(HWND window, MonDevice* device, int open);
int RestoreDisplayOptions(HWND window, MonDevice* device);
void DeleteDisplayOptions(MonDevice* device);

// ---------------------------------------------------------------------------------------------
// Accounting view and files, built-in view commands

struct AcctRecord {
    char station[16];
    char user[256];
    char remote[256];
    int type;
    uint32_t received;    // kilobytes
    uint32_t transmitted; // kilobytes
    uint32_t online;      // seconds
    uint32_t connections;
};

// What a new accounting view shows: a device's table, or a file without a device.
struct AcctOpen {
    MonDevice* device;
    const char* file;
};

int AcctParseLine(const char* line, AcctRecord* record);
std::string AcctFormatLine(const AcctRecord* record);
int AcctIsAccountingFile(const char* path);
int AcctReadFile(const char* path, std::vector<AcctRecord>* rows);
int AcctWriteFile(const char* path, const std::vector<AcctRecord>& rows);
void AcctFormatKBytes(uint32_t kilobytes, char* buffer, size_t size);
int AcctTypeString(int type);
const char* AcctShownUser(const AcctRecord* record);
int AcctCompare(const AcctRecord* a, const AcctRecord* b, int column);
int AcctRecordFromColumns(const SnmpTableColumn* columns, int count, AcctRecord* record);
void AcctDefaultDirectory(char* out, size_t size);

int AcctViewInit(HINSTANCE instance);
void AcctViewExit(void);
HWND AcctViewOpen(HWND mainWindow, MonDevice* device, const char* title);
void AcctViewCloseAll(HWND mainWindow);
void AcctViewDeviceRemoved(HWND mainWindow, MonDevice* device);
int AcctViewCount(HWND mainWindow);
int AcctViewBusy(void);
LRESULT CALLBACK AcctWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int AcctStartRead(HWND window, HWND list, MonDevice* device);
int AcctStartReset(HWND window, MonDevice* device);
int AcctAppendRow(HWND list, const AcctRecord* record);
std::vector<AcctRecord> AcctListRows(HWND list);
void AcctSortList(HWND list, int column);
int AcctFileLoad(HWND list, const char* file);
int AcctFileSave(HWND list, const char* file);
int HasAccountingPlugin(MonDevice* device);

int VpnViewInit(HINSTANCE instance);
void VpnViewExit(void);
HWND VpnViewOpen(HWND mainWindow, MonDevice* device, const char* title);
int VpnViewRefresh(HWND mainWindow, MonDevice* device);
void VpnViewCloseAll(HWND mainWindow);
void VpnViewDeviceRemoved(HWND mainWindow, MonDevice* device);
int VpnViewCount(HWND mainWindow);
LRESULT CALLBACK VpnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int VpnStartRead(HWND window);
int HasVpnPlugin(MonDevice* device);

// The execplugin entry of the descriptions: opens a device's built-in view; any thread.
int ExecBuiltinPlugin(MonDevice* device, const char* view, const char* command);
void MonRunViewRequest(HWND mainWindow, LPARAM request);

// What the accounting and VPN views share (viewcommon.cpp), told by the kind's record.
typedef int (*MonViewReadFn)(HWND view);
struct MonViewKind {
    const char* cls;     // window class
    const char* section; // settings section of the views' placements
    int listId;          // child id of the view's list
    int columns;         // list columns
    const int* widths;   // their widths in quarter dialog units
    int firstTitle;      // string id of the first column's title, the others follow
    int rightFrom;       // the first right-aligned column (columns: none)
    DWORD listStyleEx;   // extended list view style
    UINT rowMessage;     // the rows posted by the job thread (lParam a heap record)
    volatile LONG* busy; // one job at a time for all views of the kind
    MonViewReadFn read;  // a view's read into its emptied list, 0 when not started
};
HWND MonFindView(const MonViewKind* kind, MonDevice* device);
MonDevice* MonViewDevice(HWND view); // NULL for a view of a file
int MonCountViews(const MonViewKind* kind);
void MonCloseViews(const MonViewKind* kind);
void MonViewDeviceRemoved(const MonViewKind* kind, MonDevice* device);
void MonRegisterViewClass(HINSTANCE instance, const MonViewKind* kind, WNDPROC proc, int menu,
                          int iconImage);
HWND MonOpenView(const MonViewKind* kind, MonDevice* device, int titleFormat, const char* title,
                 void* createParam);
int MonCreateViewList(HWND view, const MonViewKind* kind);
void MonPlaceView(HWND view, const MonViewKind* kind, int columnsWidth);
void MonSetViewCell(HWND list, int index, int column, const char* text);
// The messages every view handles alike: list size, busy cursor, a read's end, freed rows,
// topmost, close with the main window's consent and saved settings, destroy.
LRESULT MonDefViewProc(const MonViewKind* kind, HWND view, UINT message, WPARAM wParam,
                       LPARAM lParam);
MonPlugin* MonFindPlugin(MonDevice* device, const char* name);
void MonToggleTopmost(HWND window);
void MonCheckTopmost(HMENU menu, HWND window);
// Starts a view's table walk on a thread of its own when the kind's busy mark is clear: the job
// is a copy of the setup with the device's address, community and table, and the mark holds
// until the job's end callback clears it (the callbacks tell the view WM_MON_JOBSTATE (0, 0) at
// the start and (0, 1) at the end). 0 when busy or not started.
int MonStartViewWalk(const MonViewKind* kind, SnmpTableJob* job, const SnmpTableJob* setup,
                     const int* columnNumbers, MonDevice* device, const char* plugin, int variable);
// One read at a time for all views of a kind: the window word at MON_VIEW_PENDING marks a view
// that waits for its turn. MonViewRead reads now (the read's result) or marks the view (0); at
// a job's end MonDefViewProc (WM_MON_JOBSTATE (0, 1)) lets the first view waiting read
// (MonViewReadEnded), and the job's end callback posts with MonPostViewJobEnded.
#define MON_VIEW_PENDING 0
int MonViewRead(HWND view, const MonViewKind* kind);
void MonViewJobStarted(void* owner, void* unused); // a job's start callback
void MonViewReadEnded(HWND first, const MonViewKind* kind);
void MonPostViewJobEnded(HWND owner, const MonViewKind* kind, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// Tray icon

HWND CreateTrayWindow(HINSTANCE instance);
LRESULT CALLBACK TrayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD GetShellVersion(const char* library);
int CreateTrayIcon(HWND mainWindow);
int UpdateTrayIcon(HWND mainWindow);
void DeleteTrayIcon(HWND mainWindow);
int ShowTrayBalloon(MonDevice* device, int kind, const char* text);
// 0 all well, 1 a shown item marked "connect", 2 a device without answer or an error item.
int MonTrayState(const MonDevice* first);

// ---------------------------------------------------------------------------------------------
// Device tree and polling

void RefreshDevice(HWND tree, MonDevice* device);
void RefreshAllDevices(HWND tree);
void UpdateTreeItem(HWND tree, MonItem* item, int state, int forced);
// Deletes the device's tree items, drops its subscriptions and its queued updates.
void RemoveDeviceItems(HWND tree, MonDevice* device);
void PurgeItemUpdates(MonItem* item);
void PurgeDeviceUpdates(MonDevice* device);
// Stops polling and runs the leave actions; waiting, for at most the SNMP retry time.
void StopDevice(MonDevice* device, int wait);
// Stops and frees every device of the list (their tree items too, with a tree).
void FreeAllDevices(HWND tree);
