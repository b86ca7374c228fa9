// The configuration program brontav.exe: start-up and command line, the main window with its
// folder tree and device list, the device list's persistence and the device dialogs.
#pragma once

#include "brontav/device/device.h"
#include "brontav/model/cfg.h"
#include "xutil/xutil.h"

#include <commctrl.h>
#include <commdlg.h>

#include <string>

#include "brontav/shell/res/brontavres.h"

// ---------------------------------------------------------------------------------------------
// Program-wide state (set at start-up, read everywhere)

extern HINSTANCE ShellInstance;
extern LANGID ShellUiLanguage;
extern int ShellWizardStyle;
extern int ShellDialupAvailable;
extern int ShellWinsockAvailable;
extern char ShellModulePath[MAX_PATH];
extern char ShellProgramDir[MAX_PATH];
extern char ShellIniFile[MAX_PATH];
extern char ShellOldListFile[MAX_PATH];
extern char ShellDscPattern[MAX_PATH];
extern char ShellWizPattern[MAX_PATH];
extern char ShellHelpFile[MAX_PATH];
extern char ShellDscLanguage[256];

#define SHELL_MAIN_CLASS "BrontavWindowClass"
#define SHELL_DUMMY_CLASS "DummyWindowClass"
#define WMU_STARTUP 2023
// A device row changed while it is the only selected one: the status bar shows it again.
#define WMU_SHOWSTATUS 2024

// String resource in the UI language; empty when missing. Static buffers rotate, so a few
// results may be used together in one call.
const char* ShellString(UINT id);
// Product name (string 1607).
const char* ShellProductName(void);

// ---------------------------------------------------------------------------------------------
// Start-up and command line

// One token of the command line: *cursor moves behind it. Returns 0 when no token is left.
int ShellNextToken(const char** cursor, char* token, size_t size);
// Removes one pair of enclosing double quotes in place.
char* ShellStripQuotes(char* text);
// Splits a "printto:" value at the first three commas outside quotes into four parts, each
// without its enclosing quotes. Returns the number of parts found (1-4).
int ShellSplitPrintTo(const char* value, char parts[4][MAX_PATH]);
// Derives the file names from the module path (settings, old list, patterns, help file).
int ShellSetFileNames(const char* modulePath);
// Mutex name for a path and action: backslashes to '_', lower case; a name longer than a
// mutex name may be keeps its start and ends in a hash of the rest.
void ShellMutexName(const char* path, const char* suffix, char* name, size_t size);

int ParseSettingsOptions(const char* cmdLine);
int RunCommandLineActions(const char* cmdLine);
int CheckSingleInstance(const char* path, const char* suffix);
HWND CreateDummyOwnerWindow(HINSTANCE instance);
int MainWndDialogKey(HWND mainWindow, MSG* msg);

// File actions of the command line; the configuration-file commands land with their dialogs.
int EditConfigFile(HWND owner, const char* file);
int PrintConfigFile(HWND owner, const char* file, const char* printer, const char* driver,
                    const char* port);
int NewConfigFile(HWND owner, const char* file);
int AutoUpdateFromIni(HWND owner, const char* file);
int AutoUpdateFromFiles(HWND owner, const char* patterns);

// Loads a library named by a data file only from the program's folder (no search path).
HMODULE ShellLoadProgramLibrary(const char* name);
// Opens the help file at a command and data; shows string 1935 when it is missing.
int ShellHelp(HWND owner, UINT command, ULONG_PTR data);

// ---------------------------------------------------------------------------------------------
// Main window

HWND CreateMainWindow(HINSTANCE instance);
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CREATE of the main window: menus, children, the device list and the start-up job.
void MainWndOnCreate(HWND window);
// The folder tree's and the device list's subclasses, installed once on creation.
LRESULT CALLBACK TreeSubclassProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListSubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
void ShellSubclassTree(HWND tree);
void ShellSubclassList(HWND list);
int SaveWindowSettings(HWND mainWindow);
int RestoreWindowSettings(HWND mainWindow);
void UpdateMenuState(HWND mainWindow, HWND tree, HWND list, HWND toolbar, HWND status, HMENU menu,
                     HMENU popups);
void UpdateToolbarState(HWND mainWindow, HWND tree, HWND list, HWND toolbar);
// A job is on its way to the worker or running: 1 from the post until the worker's idle
// announcement. ShellJobAnnounced counts a job the window is about to post (and greys the
// commands at once).
int ShellJobPending(void);
void ShellJobAnnounced(HWND mainWindow);
void ShellJobEnded(HWND mainWindow); // the worker's idle announcement
void ShellJobsForgotten(void);
// Posts a job counted already by ShellJobAnnounced (the start-up job).
int ShellPostAnnouncedJob(HWND mainWindow, UINT job, LPARAM parameter);
void SetStatusBarParts(HWND status);
void ShowSelectionStatus(HWND mainWindow, int removing);
void ShowMenuHelp(HWND mainWindow, WPARAM wParam, LPARAM lParam);
void HideUnusedToolbarButtons(HMENU menu, HMENU popups, TBBUTTON* buttons, int count);
void LayoutMainWindow(HWND mainWindow);
void SplitterDrag(HWND mainWindow, int x);
void SplitterMove(HWND mainWindow, int delta);
void FolderDrag(HWND mainWindow, NMTREEVIEWA* info);
void DeviceDragToFolder(HWND mainWindow, NMLISTVIEW* info);
int FolderDropAllowed(HWND tree, HTREEITEM folder, HTREEITEM target);
// Default window size for a work area (no stored placement).
void MainWindowDefaultSize(const RECT* workArea, int* width, int* height);
// Commands of the main window (WM_COMMAND 1301-1356); 1 when handled.
int MainWndCommand(HWND mainWindow, WPARAM wParam, LPARAM lParam);
// The closing protocol and the worker's busy and start-up messages.
int MainWndWorkerMessage(HWND mainWindow, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT* result);
// The text of a menu command (main menu first, then menu 1006), without accelerator.
int ShellMenuText(HWND mainWindow, UINT command, char* buffer, int size);
// Puts "&Firmware Upload" back where the firmware image pop-up was shown.
void ShellRestoreFirmwareItem(HMENU menu);

// Window words of the main window (GWLP offsets).
#define MWW_FOCUS 0
#define MWW_PROGRESS ((int)sizeof(LONG_PTR))
#define MWW_SEARCH ((int)(2 * sizeof(LONG_PTR)))
#define MWW_NEWROOT ((int)(3 * sizeof(LONG_PTR)))

// ---------------------------------------------------------------------------------------------
// Device list and folders (the folder tree and the device list of the main window)

int DevListInit(HWND mainWindow);
int DevListAddDevice(HWND mainWindow, DeviceEntry* record, const char* path, int select);
// Appends to a folder given by its item (the shown folder gets a row).
int DevListAddToFolder(HWND mainWindow, DeviceEntry* record, HTREEITEM folder, int select);
// The folder whose records are the rows.
HTREEITEM DevListShownFolder(HWND mainWindow);
int DevListRemoveDevice(HWND mainWindow, DeviceEntry* record);
int DevListCount(HWND mainWindow, int listOnly);
DeviceEntry* DevListNext(HWND mainWindow, DeviceEntry* record, int listOnly);
int DevListSelectedCount(HWND mainWindow);
DeviceEntry* DevListNextSelected(HWND mainWindow, DeviceEntry* record);
void DevListSelectAll(HWND mainWindow, int mode);
int DevListBuildChain(HWND mainWindow, int kind, DeviceEntry* record);
void DevListSwitchFolder(HWND mainWindow, HTREEITEM oldFolder, HTREEITEM newFolder);
int DevListFolderNameFree(HWND mainWindow, HTREEITEM folder, const char* name);
void DevListFolderDeleted(HWND mainWindow, HTREEITEM folder);
int DevListMoveFolder(HWND mainWindow, HTREEITEM folder, HTREEITEM target);
void DevListMoveSelected(HWND mainWindow, HTREEITEM target);
int DevListViewStyle(HWND mainWindow, int style);
int DevListArrange(HWND mainWindow, int toggle, int snap);
void DevListSort(HWND mainWindow, int column);
int CALLBACK DevListCompare(LPARAM a, LPARAM b, LPARAM column);
DeviceEntry* DevListHitTest(HWND mainWindow, POINT point);
HTREEITEM DevListFindFolder(HWND mainWindow, const char* path);
char* DevListFolderPath(HWND mainWindow, HTREEITEM folder);
void DevListSetRootMark(HWND mainWindow, int n, const char* path);
int DevListRootMarkCount(HWND mainWindow, const char* path);
void DevListSelectRange(HWND mainWindow, int mode, int first, int count);
void DevListSetRowText(HWND list, int row, DeviceEntry* record);
void DevListFree(HWND mainWindow);

// Tree helpers
HTREEITEM DevListRoot(HWND mainWindow);
HTREEITEM DevListNextFolder(HWND tree, HTREEITEM folder);
DeviceEntry* DevListFolderChain(HWND tree, HTREEITEM folder);
void DevListSetFolderChain(HWND tree, HTREEITEM folder, DeviceEntry* chain);
HTREEITEM DevListFolderOf(HWND mainWindow, DeviceEntry* record);
int DevListRowOf(HWND list, DeviceEntry* record);
DeviceEntry* DevListRecordAt(HWND list, int row);
HTREEITEM DevListInsertFolder(HWND tree, HTREEITEM parent, const char* name);
// Record text of one status (string 2130-2147 in the UI language), " " when none.
const char* DevListStatusText(int status);
int DevListImageIndex(const DeviceEntry* record);
// Copy of the folder's name (at most size - 1 characters).
int DevListFolderName(HWND tree, HTREEITEM folder, char* name, int size);

// A new zeroed record; free with DevListFreeRecord.
DeviceEntry* DevListNewRecord(void);
void DevListFreeRecord(DeviceEntry* record);

// ---------------------------------------------------------------------------------------------
// Device list persistence, old list import and search merge

int DevListLoad(HWND mainWindow);
int DevListSave(HWND mainWindow);
int DevListImportLst(HWND mainWindow);
int DevListMergeSearch(HWND mainWindow, DeviceEntry* results, int count, int* duplicates,
                       DeviceEntry** wizardCandidate, int startup);
// The "%d_Parameters" text of a record; returns its length (cut to fit, never overrun).
int DevListFormatParameters(const DeviceEntry* record, char* text, size_t size);
// Fills a zeroed record from a "%d_Parameters" text.
void DevListParseParameters(const char* text, DeviceEntry* record);
// Reads one line of the old list into a zeroed record; 0 when the line is skipped.
int DevListParseLstLine(const char* line, DeviceEntry* record);
// Replaces the INI file by itself with every DeviceList section written anew (write a new
// file, then replace), so a crash while saving cannot lose the list.
int DevListWriteIni(HWND mainWindow, const char* iniFile);

// ---------------------------------------------------------------------------------------------
// Device dialogs

DeviceEntry* DevicePropertiesSheet(HWND owner, DeviceEntry* record);
// What the pages of the device property sheet share (each page's lParam): the record, made by
// the General page for a new device, the sheet's owner, and whether the General page applied.
struct DevPropsSheet {
    DeviceEntry** record;
    HWND owner;
    int applied;
};
INT_PTR CALLBACK PropPageGeneral(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PropPageInformation(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FindDevicesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DeviceTimeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs a dialog of the program's resources in the UI language.
INT_PTR ShellDialogBox(HWND owner, int id, DLGPROC proc, LPARAM param);
const DLGTEMPLATE* ShellDialogTemplate(int id);
HMENU ShellLoadMenu(int id);
// Dotted address text with an optional ":port" into canonical form; returns the address and
// the port (0 without one). An unreadable address gives 255.255.255.255.
uint32_t ShellCanonicalAddress(const char* text, uint16_t* port, char* out, size_t size);
// "a.b.c.d" of an address in network order, with ":port" when the port is not 0; returns out.
char* ShellFormatAddress(uint32_t address, uint16_t port, char* out, size_t size);
// What an address field takes as typed.
constexpr char kShellAddressChars[] = "1234567890.";
// Address combo boxes: digits and dots only, and the canonical form when the field is left.
void ShellFilterAddressCombo(HWND dialog, int id);
void ShellCanonicalAddressField(HWND dialog, int id);
// Answers WM_HELP and WM_CONTEXTMENU of a dialog from its (control, help id) pairs.
int ShellDialogHelp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const DWORD* helpIds);
// Converts between the ANSI text of an edit field and the OEM text of a record.
void ShellAnsiToOem(const char* ansi, char* oem, size_t size);
void ShellOemToAnsi(const char* oem, char* ansi, size_t size);

// ---------------------------------------------------------------------------------------------
// Options sheet ([Options] of the settings file)

// The General, Search and Tools pages; the property sheet's result. Nothing is written unless
// the sheet is confirmed, and then only by the pages that were opened.
INT_PTR OptionsSheet(HWND owner);
INT_PTR CALLBACK OptionsGeneralPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK OptionsSearchPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK OptionsToolsPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// lParam: two IPv4 addresses in network order (address, netmask); 1 on OK, 0 on Cancel.
INT_PTR CALLBACK RemoteNetworkDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The settings file's section of the options.
constexpr char kOptionsSection[] = "Options";
// Writes "1" or "0" under [Options]; 1 when written.
int OptionsWriteFlag(const char* key, int on);
// Calls add for each "address;netmask;" pair of a SearchStartupWANList text (a trailing part
// without its second ';' is dropped); the number of pairs.
int OptionsSplitNetworks(const char* list,
                         void (*add)(void* user, const char* address, const char* netmask),
                         void* user);

// ---------------------------------------------------------------------------------------------
// Configuration-file and firmware-file dialogs

// The Explorer-style open (save = 0) or save dialog with a child template and hook below the
// system's controls, into the record's filePath (MAX_PATH bytes), starting in the folder of
// [Options] folderKey (default: program folder + subfolder), which is updated after a file was
// chosen. The hook gets the record in the OPENFILENAME's lCustData. 1 when a file was chosen.
int ShellRunFileDialog(HWND owner, const char* title, DeviceEntry* record, int save, int templateId,
                       LPOFNHOOKPROC hook, UINT filterId, const char* pattern, const char* ext,
                       const char* folderKey, const char* subfolder);
// The path selected in the file dialog of a hook; "" when none.
std::string ShellFileDialogPath(HWND hook);
// The record that ShellRunFileDialog handed to a hook: kept on WM_INITDIALOG, then read back.
DeviceEntry* ShellFileHookRecord(HWND hook, UINT message, LPARAM lParam);
// Centres a hook's file dialog on its owner.
void ShellCentreFileDialog(HWND hook);
// Refuses the file dialog's OK from CDN_FILEOK: the dialog stays open.
UINT_PTR ShellRefuseFileOk(HWND hook);
int OpenConfigFileDlg(HWND owner, const char* title, DeviceEntry* record);
int SaveConfigFileDlg(HWND owner, const char* title, DeviceEntry* record);
// Template 3020 (test mode) for a device with several firmware images, else 3019. OK sets the
// record's jobParam: (minutes x 60) << 16 | 1 in test mode, else 0.
int OpenFirmwareFileDlg(HWND owner, const char* title, DeviceEntry* record, int severalImages);
UINT_PTR CALLBACK OpenConfigHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK SaveConfigHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK OpenFirmwareHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
// The preview line of a firmware file (strings 1648-1652 with its language); its QvxKind.
int FirmwareFileText(const char* path, char* text, size_t size);
// Asks before a firmware that does not fit some device of the chain or downgrades it; 1 to go
// on, 0 to stop.
int CheckFirmwareForDevices(HWND owner, DeviceChain* chain, const char* headerDescription,
                            const char* headerDate, int kind);
// The New Configuration File dialog (3007); lParam the record; ends with the record once its
// default configuration exists, else 0.
INT_PTR CALLBACK NewConfigFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The feature word of the chosen options: every bit set except the type's feature bits, plus
// the bits of the ticked options.
uint32_t NewConfigFeatureWord(HWND list, const DeviceEntry* record);

// ---------------------------------------------------------------------------------------------
// Device job commands and their results

// The commands that post device jobs (configure, print, files, firmware, images, clock, wizard)
// and the commands that open what a later version brings; 1 when the id is one of them.
int ShellJobCommand(HWND mainWindow, WPARAM wParam, LPARAM lParam);
// The results of the device jobs 1029 and 1031-1040; 1 when the message is one of them.
int ShellJobResult(HWND mainWindow, UINT message, WPARAM wParam, LPARAM lParam);
// Set once the user confirmed the end of the program: results then show nothing.
extern int ShellClosing;
// Posts a job to the device worker for the window; 0 when there is no worker.
int ShellPostJob(HWND mainWindow, UINT job, LPARAM parameter);
// 1 while the worker runs a job: commands that would start another one do nothing.
int ShellWorkerBusy(void);
// Frees a record's file path and file description and clears both.
void ShellFreeFileTexts(DeviceEntry* record);
// Requests the cancellation of the running job and remembers that it did, so that a close
// request while it is pending is ignored and a "No" to the exit question never cancels.
int ShellCancelJob(void);
int ShellCancelPending(void);
// The worker went idle: no cancellation of ours is pending any more.
void ShellJobIdle(void);
// Message box of a program string; "Yes" is IDYES.
int ShellMessage(HWND owner, const char* text, UINT type, const char* icon);

// Timer of the main window that opens the progress dialog, and the one of the monitor
// hand-over.
#define SHELL_PROGRESS_TIMER 1200
#define SHELL_MONITOR_TIMER 1202

// ---------------------------------------------------------------------------------------------
// Progress dialog and transfer-rate meter

struct RateSample {
    uint32_t tick;
    uint64_t bytes;
};
struct RateMeter {
    int32_t count;  // samples held (n)
    int32_t filled; // samples with data, up to count
    RateSample samples[1];
};
RateMeter* RateMeterNew(int n);
// 0 after a reset (fewer bytes than the newest sample), else 1.
int RateMeterAdd(RateMeter* meter, uint64_t bytes);
// The same with the sample's millisecond tick given.
int RateMeterAddAt(RateMeter* meter, uint64_t bytes, uint32_t tick);
// Bytes per second once every sample holds data, else 0.
uint64_t RateMeterRate(const RateMeter* meter);
// count * 100 / total in 64 bits, at most 100; 0 for a total of 0.
uint32_t ProgressPercent(uint32_t count, uint32_t total);
INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// Monitoring program hand-over

// The hand-over records of the selected IP devices (length, address, password), in one block;
// NULL when none is selected. The caller frees it (after wiping it).
unsigned char* MonitorBuildRecords(HWND mainWindow, size_t* size);
// Starts kestro.exe from the program's folder by its full path, without devices on its command
// line, and hands the selected devices over by WM_COPYDATA once its window exists (at once to
// a running instance of the same program file).
int StartMonitor(HWND mainWindow);
// Timer SHELL_MONITOR_TIMER: waits for the new instance's window.
void MonitorTimer(HWND mainWindow);
// The full path of a program in the system folder, "" when it is not there.
int ShellSystemProgram(const char* name, char* path, size_t size);
