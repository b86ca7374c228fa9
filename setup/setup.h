// The installer's engine: setup.inf with its platform sections and products, the install and
// remove run (file queue, programs, services, registry and INI entries, shortcuts, uninstall
// entries) and the installer plug-in and condition libraries that setup.inf names.
// setup.exe's wizard pages drive it; everything it installs comes from setup.inf.
#pragma once

#include <windows.h>
#include <setupapi.h>
#include <prsht.h>

#include "xutil/xutil.h"

// ---------------------------------------------------------------------------------------------
// Messages posted to the install or remove page

#define WMU_SETUPSTAGE (WM_USER + 10)    // wParam 2..6 phase, -1 finished; lParam 0
#define WMU_SETUPPROGRESS (WM_USER + 11) // wParam 0: lParam files to come; else one file done
#define WMU_SETUPDONE (WM_USER + 12)     // wParam 1 success, 0 failure; lParam error code

// String resources of setup.exe used here (English fallbacks when a module lacks them).
#define IDS_SETUP_INF_ERROR 1333
#define IDS_SETUP_CANNOT_RUN 1342
#define IDS_SETUP_UNKNOWN_ERROR 1343
#define IDS_SETUP_INF_UNREADABLE 1344

// Directory id under which setup.inf names the chosen target folder.
#define SETUP_DIRID_TARGET 32768

#define SETUP_UNINSTALL_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define SETUP_SECTION_LIST_SIZE 1024

// ---------------------------------------------------------------------------------------------
// setup.inf model, platform sections and products

struct SetupSections {
    char install[32];
    char remove[32];
    char products[32];
};

struct ProductEntry {
    char key[1024];
    int selected; // plug-ins may hold a pointer to it
};

// Folder of setup.inf, the payload and the plug-in libraries: the installer's own folder unless
// set (no trailing "\").
void SetInstallerFolder(const char* folder);
const char* GetInstallerFolder(void);

// Chooses the name of one section kind ("Install", "Remove", "Products") for a Windows version:
// the first candidate that setup.inf has with at least one line.
void ChoosePlatformSectionName(HINF inf, const char* kind, int nt, DWORD major, DWORD minor,
                               char* out, size_t size);
void InitPlatformSectionNames(HINF inf, SetupSections* sections);
// The products section in the UI language when setup.inf has one with lines: the chosen name
// with the language as four hexadecimal digits ("Products.0407"), as the Setup API names
// [Strings] sections by language. Its lines name the same products and sections, with display
// names and descriptions in that language (these reach the uninstall entries too).
void ChooseLanguageProductsSection(HINF inf, SetupSections* sections, LANGID language);

// Opens setup.inf of the installer's folder; on failure shows, unless window is
// INVALID_HANDLE_VALUE, string 1333 (module's or built-in) with the path and the faulty line, or
// string 1344 with the path and the system's reason when the file itself cannot be read, and
// returns INVALID_HANDLE_VALUE.
HINF OpenSetupInf(HWND window, HMODULE module);

int ProductListCreate(void);
int AddProduct(const char* key, int selected);
int GetProduct(int index, const char** key, int** selected);
int SetProductSelected(int index, int value);
int SetProductSelectedByKey(const char* key, int value);
int GetProductCount(void);
void ProductListFree(void);

int GetInfKeyField(HINF inf, const char* key, const char* section, int field, char* buffer,
                   size_t size);
int GetProductField(HINF inf, int index, int field, char* buffer, size_t size,
                    const char* productsSection);
int CountProductsWithFlags(HINF inf, const char* keys, const char* productsSection, int mask);
int IsRebootRequired(HINF inf, const char* keys, const char* productsSection,
                     const char* installSection);
// folder: 260 bytes. Only an absolute folder that is no drive root, share root, Windows or
// system folder is taken from an uninstall entry.
int GetPreviousTargetDir(HINF inf, const char* keys, char* folder, const char* productsSection,
                         const char* installSection);
int IsUsableTargetDir(const char* folder);
int GetSourceFileVersion(HINF inf, const char* sourceFile, char* buffer, size_t size);
int GetFileVersionText(const char* path, char* buffer, size_t size);
// mode 0 install, 1 remove.
int BuildAvailableProductList(HINF inf, HWND window, HMODULE module, const char* productsSection,
                              int mode);
// An empty or NULL text shows string 1343, the unknown error.
void ShowFailureBox(HWND window, HMODULE module, const char* text);

// ---------------------------------------------------------------------------------------------
// Install and remove engine

// out: SETUP_SECTION_LIST_SIZE bytes (multi-string).
void BuildInstallSectionList(HINF inf, const char* keys, char* out, const char* productsSection,
                             const char* installSection);
int BuildRemoveSectionList(HINF inf, const char* keys, char* out, const char* productsSection,
                           const char* removeSection);
int WriteUninstallEntries(HINF inf, const char* keys, const char* productsSection,
                          const char* installSection, const char* targetFolder);
void DeleteUninstallEntries(const char* keys);
int FindSetupExeTarget(HINF inf, const char* section, char* path, size_t size);

int RunSetupSections(HINF inf, const char* sections, HWND page, int* busy, int remove, int* restart,
                     const char* targetFolder);

// The whole install or remove run of the page's worker: section list, uninstall entries and
// engine. Entries follow the result: a failed install drops the entries it created, a failed
// removal keeps them. sectionList: SETUP_SECTION_LIST_SIZE bytes or NULL. The error of a
// failure is in the system's last error.
int InstallProducts(HINF inf, const SetupSections* sections, const char* keys, HWND page, int* busy,
                    int* restart, const char* targetFolder, char* sectionList);
int RemoveProducts(HINF inf, const SetupSections* sections, const char* keys, HWND page, int* busy,
                   int* restart, const char* targetFolder, char* sectionList);

int RunExecEntries(HINF inf, const char* section, int phase, HWND page);
int RunProgram(const char* program, const char* parameters, const char* folder, int flags,
               HWND page);
// Replaces each "%hwnd%" (any case) by "0x%08x" of the window while every "%" found in turn
// starts one.
void ReplaceHwndPlaceholders(char* text, size_t size, HWND window);

int InstallSectionServices(HINF inf, const char* section);
int StopSectionServices(HINF inf, const char* section);
int StartSectionServices(HINF inf, const char* section);
int InstallService(HINF inf, const char* name, const char* serviceSection);
int EditServiceGroupOrder(HINF inf, const char* serviceSection);
// The list edit behind EditServiceGroupOrder; list is a multi-string buffer of listSize bytes.
int InsertServiceGroup(char* list, size_t listSize, const char* group, const char* reference);
int StopServiceByName(const char* name);
int StartServiceByName(const char* name);
int DeleteServiceByName(const char* name);

int RunSectionShortcuts(HINF inf, const char* section);
int CreateShortcut(const char* folderCode, const char* linkName, const char* target,
                   const char* arguments, const char* iconFile, int iconIndex, int openFolder);
int DeleteShortcut(const char* folderCode, const char* linkName);
int GetShellFolderPath(char* path, const char* folderCode); // path: MAX_PATH bytes
int CountFilesInFolder(const char* folder);

struct SetupQueueContext {
    PVOID defaultContext;
    HWND page;
    int* restart;
    char folder[MAX_PATH]; // folder of the last deleted file
    int pending;           // its files left for deletion at restart
};
UINT CALLBACK SetupFileQueueCallback(PVOID context, UINT notification, UINT_PTR param1,
                                     UINT_PTR param2);
int GetProgramFilesDir(char* path); // path: MAX_PATH bytes

// ---------------------------------------------------------------------------------------------
// Installer plug-ins and conditions (every export and callback is stdcall)

#define PLUGIN_STEP_SIZE 2316
#define PLUGIN_POSITION_NEVER 6

#pragma pack(push, 4)
struct PluginStep {
    int position;           // stage 0-5; other values never run
    char function[256];     // step function exported by the same library
    char description[1024]; // status text while the step runs
    int progressSteps;      // low 16 bits: the bar's maximum; 0 hides the bar
    DWORD library;          // the library handle as the 32-bit interface carries it
    char privateData[1024];
};
#pragma pack(pop)

typedef int(WINAPI* PluginProgressFn)(int position);
typedef void(WINAPI* PluginQueueFn)(const char* source, const char* target, unsigned copyStyle);
typedef void(WINAPI* PluginStepFn)(PluginProgressFn progress, PluginQueueFn queue, HWND page,
                                   int install, int* rebootRequested, const char* privateData,
                                   const char* targetFolder);

struct PluginLibrary {
    char path[MAX_PATH];
    HMODULE handle;
};

struct PluginPageSet {
    int position;
    int count;
    HMODULE library;
    int* selected;
    char privateData[1024];
};

// Loads a library that setup.inf names (a bare file name) from the installer's folder by full
// path; NULL otherwise.
HMODULE LoadInstallerLibrary(const char* name);

int CheckConditions(HINF inf, const char* section, char* text, size_t size);
int CheckGlobalConditions(HINF inf, HMODULE module, HWND window, const char* installSection);
int CallConditionFunction(const char* library, const char* function, char* text);
int CheckVersion(HMODULE library);

void ReadPlugin(HINF inf, int install, const char* productsSection, const char* baseSection);
void CollectPlugins(HINF inf, const char* section, int* selected);
void CollectPluginSteps(HMODULE library, const char* privateData, int* selected);
void CollectPluginPages(HMODULE library, const char* privateData, int* selected);
void ExecutePluginSteps(int stage, HWND page, HWND progressBar, HWND statusText, int install,
                        int* restart, const char* targetFolder, HSPFILEQ queue);
int CountPluginPages(int position);
// Returns the cursor behind the added records.
BYTE* AddPluginPages(int position, BYTE* cursor, int wizard97);
int PluginPageRecordSize(int wizard97);
void FreePlugins(void);

// Read access for the wizard and the tests.
int GetPluginStepCount(void);
const PluginStep* GetPluginStepAt(int index);
int GetPluginLibraryCount(void);

// ---------------------------------------------------------------------------------------------
// setup.exe: start-up settings, command line, the wizard and its pages

#define SETUP_KEYS_SIZE 1024
#define SETUP_UNATTENDED_SIZE 1024
#define SETUP_PLUGIN_POSITIONS 10

// Process-wide settings, filled before the wizard runs.
struct SetupSettings {
    int mode;               // 0 install, 1 remove
    const char* unattended; // NULL interactive, else unattendedList (possibly empty)
    char unattendedList[SETUP_UNATTENDED_SIZE]; // product keys separated by ","
    char requestedKeys[SETUP_KEYS_SIZE];        // multi-string: the key of /install: or /remove:
    int restartMode; // 1 ask (default), 2 restart without asking, other: never
    LANGID language;
    int wizard97;            // 1 native Wizard97 pages, 0 emulated
    int busy;                // the engine runs (logging off is refused)
    int restart;             // the run needs a restart
    int finishIndex;         // page that the install page moves to on success
    int removeCompleteIndex; // page that the remove page moves to on success
};
extern SetupSettings SetupState;
extern HINSTANCE SetupInstance;

// Every built-in page's parameter, one per run.
struct SetupWizardData {
    HINF inf;
    HIMAGELIST images; // bitmap 2, 16-pixel images
    HFONT exteriorTitleFont;
    HFONT interiorTitleFont;
    HICON icons[2]; // image list entries 70 and 69 (the note icon)
    char welcomeTitle[256];
    char welcomeText[1024];
    const char* unattended;
    char* requestedKeys; // SETUP_KEYS_SIZE bytes
    SetupSections sections;
    char sectionList[SETUP_SECTION_LIST_SIZE];
    char targetDir[MAX_PATH];
    LANGID language;
    int* busy;
    int* restart;
    int* finishIndex;
    int* removeCompleteIndex;
};

// Applies the options of the command line to SetupState; mode also goes to *mode.
void ParseCommandLine(const char* cmdLine, int* mode);
// LANGID of a three-letter language name ("eng", "ger", ...), 0 when unknown.
LANGID SetupLanguageFromName(const char* name);
// 1 when another installer from the same path runs (it was brought to the front).
int PreviousInstance(void);
HWND CreateMainWindow(HINSTANCE instance);
LRESULT CALLBACK SetupMainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int SetupWizard(HWND mainWindow);
int InitWizardData(SetupWizardData* data, HINF inf);
void FreeWizardData(SetupWizardData* data);
int RebootSystem(void);

// Page layout of the sheet from the plug-in page counts at positions 0-9: the number of
// sheet pages, with the finish, remove and remove-complete indexes.
int CountWizardPages(const int counts[SETUP_PLUGIN_POSITIONS], int* finishIndex, int* removeIndex,
                     int* removeCompleteIndex);

INT_PTR CALLBACK WizWelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WizLicensePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WizProdListPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WizTargetDirPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WizInstallPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WizFinishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WizRemovePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WINAPI InstallThread(LPVOID page);
DWORD WINAPI RemoveThread(LPVOID page);

int GetProductDescription(HINF inf, int index, char* buffer, size_t size,
                          const char* productsSection);
// keys: SETUP_KEYS_SIZE bytes.
void BuildSelectedProductList(HWND page, HINF inf, char* keys, const char* productsSection);
int FillProductList(HWND page, HINF inf, const char* productsSection);
// "a.b.c.d" texts: new minus installed at the first differing number; 0 when either is missing.
int CompareVersionTexts(const char* newVersion, const char* installedVersion);
int GetProductVersionDiff(HINF inf, int index, const char* productsSection);
// keys: SETUP_KEYS_SIZE bytes; the product keys that the comma list names, in its order.
int SelectProductsFromList(const char* list, char* keys);
// folder: MAX_PATH bytes; leaf: MAX_PATH bytes or NULL.
int GetDefaultTargetDir(HINF inf, char* folder, char* leaf);
// The chosen folder with the leaf appended unless its last component already is the leaf.
void AppendLeafFolder(char* folder, size_t size, const char* chosen, const char* leaf);
int BrowseTargetFolder(HWND page, char* folder, const char* leaf);
int GetRemoveTitle(HINF inf, const char* keys, char* text, size_t size, int* image,
                   const char* productsSection, const char* installSection);
int ShowErrorBox(HWND window, const char* text, DWORD error, LANGID language);
