// Helpers of the shell tests: INI reads, the main window fixture, dialogs driven step by step
// from a thread timer, and brontav.exe started as a process whose windows the tests wait for.
#include <winsock2.h>

#include "shelltest.h"

#include <shellapi.h>
#include <stdio.h>

// A missing key comes back as "\x01", so a test can tell it from a key that is present with an
// empty value.
std::string IniValue(const std::string& ini, const char* section, const char* key) {
    char value[1024];
    GetPrivateProfileStringA(section, key, "\x01", value, sizeof value, ini.c_str());
    return value;
}

std::string DataFile(const char* name) {
    std::string path = std::string(OLVARN_TEST_DATA) + "/" + name;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// ---------------------------------------------------------------------------------------------
// Main window in the test process

void MainWindowFixture::SetUpProgram(const std::string& iniText) {
    // The instance and language come before ShellSetFileNames, which picks the help file and
    // description language by them; the settings text comes after it, because only then does
    // ShellIniFile name a file in this test's folder.
    ShellInstance = GetModuleHandleA(NULL);
    ShellUiLanguage = 0x409;
    std::string exe = dir.File("brontav.exe");
    ShellSetFileNames(exe.c_str());
    if (!iniText.empty()) WriteText(ShellIniFile, iniText);
    window = CreateMainWindow(ShellInstance);
    // A fatal assertion leaves only this function, so a calling test still runs on with a NULL
    // window unless it checks.
    ASSERT_TRUE(window != NULL) << GetLastError();
    Pump();
}

// One pass empties the queue; the repeats with short sleeps also catch messages that timers or
// other threads post just afterwards. Longer work is not waited for.
void MainWindowFixture::Pump() {
    MSG msg;
    for (int i = 0; i < 3; i++) {
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

// The close is sent, not posted, so the handler has finished before the next line. Clearing window
// then keeps TearDown from freeing the list and destroying the window again.
void MainWindowFixture::CloseAndSave() {
    if (window && IsWindow(window)) SendMessageA(window, WM_CLOSE, 1, 0);
    window = NULL;
    // With all three strings NULL this flushes cached INI data, so a test reading the file next
    // sees what was written.
    WritePrivateProfileStringA(NULL, NULL, NULL, ShellIniFile);
    Pump();
}

// The steps are disarmed first, since the final Pump would otherwise dispatch their timer. The
// list is freed while its window still exists, as DevListFree is given that window.
void MainWindowFixture::TearDown() {
    DisarmDialogSteps();
    if (window && IsWindow(window)) {
        DevListFree(window);
        DestroyWindow(window);
    }
    window = NULL;
    Pump();
}

std::string MainWindowFixture::RowName(int row) const {
    DeviceEntry* d = DevListRecordAt(List(), row);
    return d ? d->name : "";
}

// Selecting the tree item sends the tree's selection notifications, so the window learns of the
// new folder as it would from a click.
void MainWindowFixture::Show(const char* path) {
    TreeView_SelectItem(Tree(), DevListFindFolder(window, path));
}

// The address must be dotted text: inet_addr returns it in network byte order and yields
// INADDR_NONE for anything malformed. Nothing here frees the record.
DeviceEntry* MakeIpDevice(const char* name, const char* address) {
    DeviceEntry* d = DevListNewRecord();
    xUtilCopyText(d->name, sizeof d->name, name);
    d->interfaceKind = DEVICE_IF_IP;
    d->ipAddress = inet_addr(address);
    d->tftpTimeout = 10;
    return d;
}

// ---------------------------------------------------------------------------------------------
// Dialog steps

static std::vector<DialogStep> s_steps;
// Index of the step being waited for, and so also the number of steps already started.
static size_t s_next;
static UINT_PTR s_timer;
static std::vector<HWND> s_before; // windows open before the steps were armed
// Restarted whenever a step's dialog is found, so the time limit applies to each step and not to
// the whole sequence.
static DWORD s_stepStart;
static const DWORD kStepMs = 30000;

struct FindParam {
    const char* caption;
    HWND found;
};

// Matches the system dialog class and a caption prefix; an empty caption therefore accepts any
// visible dialog. FALSE ends the enumeration at the first match, TRUE moves on.
static BOOL CALLBACK FindCaption(HWND window, LPARAM param) {
    FindParam* p = (FindParam*)param;
    char cls[32], title[256];
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, title, sizeof title);
    if (strcmp(cls, "#32770") == 0 && IsWindowVisible(window) &&
        strncmp(title, p->caption, strlen(p->caption)) == 0) {
        p->found = window;
        return FALSE;
    }
    return TRUE;
}

// Runs from whatever message loop the thread is in, including a dialog's modal loop, and handles
// at most one step per tick.
static void CALLBACK StepTick(HWND, UINT, UINT_PTR, DWORD) {
    if (s_next >= s_steps.size()) return;
    FindParam p = {s_steps[s_next].caption.c_str(), NULL};
    EnumThreadWindows(GetCurrentThreadId(), FindCaption, (LPARAM)&p);
    if (!p.found) {
        // The watchdog: a modal loop whose dialog never came, or was never answered, ends.
        if (GetTickCount() - s_stepStart < TestMs(kStepMs)) return;
        ADD_FAILURE() << "no dialog \"" << s_steps[s_next].caption << "\" (step " << s_next + 1
                      << ") within " << TestMs(kStepMs) << " ms";
        // Disarming comes first so that later ticks cannot report the same step again while the
        // dialogs are ending.
        DisarmDialogSteps();
        EndThreadDialogsExcept(s_before);
        return;
    }
    // The action is copied and s_next advanced before the call, because the action may open
    // another modal loop in which StepTick runs again. That inner tick must look for the following
    // step, and the copy survives even if the action arms new steps.
    std::function<void(HWND)> action = s_steps[s_next++].action;
    s_stepStart = GetTickCount();
    action(p.found);
}

void ArmDialogSteps(std::vector<DialogStep> steps) {
    DisarmDialogSteps();
    s_steps = steps;
    s_next = 0;
    // Taken before any awaited dialog opens, so that a time-out spares the windows that were
    // already there.
    s_before = ThreadTopWindows();
    s_stepStart = GetTickCount();
    s_timer = SetTimer(NULL, 0, 30, StepTick);
}

// Leaves the steps and their index alone, so DialogStepsDone still gives the count after
// disarming. Calling it with no timer armed does nothing.
void DisarmDialogSteps() {
    if (s_timer) KillTimer(NULL, s_timer);
    s_timer = 0;
}

size_t DialogStepsDone() {
    return s_next;
}

// ---------------------------------------------------------------------------------------------
// The program in a folder of its own

Program::Program() {
    // The program derives its settings and description file names from its own path, so a copy in
    // this folder keeps each test's files apart.
    exe = dir.File("brontav.exe");
    std::string source = OLVARN_BRONTAV_EXE;
    for (char& c : source)
        if (c == '/') c = '\\';
    CopyFileA(source.c_str(), exe.c_str(), FALSE);
}

// A program still running is killed and waited for here, because dir is destroyed only after this
// body and the process should no longer hold files in it. If Start was not called or failed,
// hProcess is NULL and nothing is done.
Program::~Program() {
    if (process.hProcess) {
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
        }
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}

int Program::Start(const std::string& arguments) {
    std::string command = "\"" + exe + "\" " + arguments;
    // CreateProcess takes a writable command line, hence a char vector with its own terminating
    // zero instead of c_str().
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(exe.c_str(), line.data(), NULL, NULL, FALSE, 0, NULL, dir.path.c_str(),
                          &startup, &process) != 0;
}

// Wait(0) returns at once and so serves to ask whether the program is still running.
int Program::Wait(DWORD ms) {
    if (WaitForSingleObject(process.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return (int)code;
}

struct ProcessFind {
    DWORD pid;
    const char* cls;
    const char* caption;
    HWND found;
};

// For a window of another process GetWindowText reads the stored caption without sending a
// message, so a busy program cannot block the search.
static BOOL CALLBACK FindProcessWindow(HWND window, LPARAM param) {
    ProcessFind* p = (ProcessFind*)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char cls[64], title[256];
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, title, sizeof title);
    if (pid == p->pid && IsWindowVisible(window) && strcmp(cls, p->cls) == 0 &&
        (!p->caption || strncmp(title, p->caption, strlen(p->caption)) == 0)) {
        p->found = window;
        return FALSE;
    }
    return TRUE;
}

static HWND WaitWindow(DWORD pid, const char* cls, const char* caption, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        ProcessFind p = {pid, cls, caption, NULL};
        EnumWindows(FindProcessWindow, (LPARAM)&p);
        // Tested after each look, so even ms = 0 searches at least once: with 0 ms elapsed, 0 > 0
        // is false, and a second look follows 50 ms later. The unsigned difference stays right
        // when the tick count wraps.
        if (p.found || GetTickCount() - start > ms) return p.found;
        Sleep(50);
    }
}

// The button query carries only numbers, so it works across processes. A missing toolbar, or a
// window that does not answer within a second, counts as not enabled.
static bool NewDeviceEnabled(HWND main) {
    HWND toolbar = FindWindowExA(main, NULL, TOOLBARCLASSNAMEA, NULL);
    DWORD_PTR enabled = 0;
    return toolbar &&
           SendMessageTimeoutA(toolbar, TB_ISBUTTONENABLED, CMD_NEW_DEVICE, 0, SMTO_ABORTIFHUNG,
                               1000, &enabled) &&
           enabled;
}

HWND Program::MainWindow(DWORD ms) const {
    DWORD start = GetTickCount();
    HWND main = WaitWindow(process.dwProcessId, SHELL_MAIN_CLASS, NULL, ms);
    if (!main) return NULL;
    // Both waits share one budget: if the window takes 4000 of 30000 ms to appear, 26000 remain
    // for it to become ready.
    DWORD used = GetTickCount() - start;
    if (!WaitUntilQuiet([&] { return NewDeviceEnabled(main); }, used < ms ? ms - used : 0,
                        "the main window to be ready for commands"))
        return NewDeviceEnabled(main) ? main : NULL;
    return main;
}

HWND Program::Dialog(const char* caption, DWORD ms) const {
    return WaitWindow(process.dwProcessId, "#32770", caption, ms);
}

// ---------------------------------------------------------------------------------------------
// Watchdog of modal loops

static const char* s_watchdogWhat;

// A property sheet heeds the first message and a plain dialog the second, so both are posted.
// Posting lets the enumeration reach nested dialogs without waiting for any to close.
static BOOL CALLBACK CancelDialog(HWND window, LPARAM) {
    char cls[32];
    GetClassNameA(window, cls, sizeof cls);
    if (strcmp(cls, "#32770") == 0 && IsWindowVisible(window)) {
        PostMessageA(window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
}

// The timer is not killed here, so it fires again at each interval until the DialogWatchdog is
// destroyed, also reaching dialogs opened later.
static void CALLBACK WatchdogTick(HWND, UINT, UINT_PTR, DWORD) {
    ADD_FAILURE() << "timed out waiting for " << (s_watchdogWhat ? s_watchdogWhat : "a dialog")
                  << "; its dialogs were cancelled";
    EnumThreadWindows(GetCurrentThreadId(), CancelDialog, 0);
}

DialogWatchdog::DialogWatchdog(DWORD ms, const char* what) {
    // Only the pointer is kept, so the text must outlive the watchdog; a second watchdog replaces
    // the name for both.
    s_watchdogWhat = what;
    timer = SetTimer(NULL, 0, ms, WatchdogTick);
}

DialogWatchdog::~DialogWatchdog() {
    if (timer) KillTimer(NULL, timer);
}

// ---------------------------------------------------------------------------------------------
// The program's data set and message texts

std::string BesideProgram(const char* name) {
    std::string exe = OLVARN_BRONTAV_EXE;
    for (char& c : exe)
        if (c == '/') c = '\\';
    // Keeps everything up to and including the last backslash: "C:\b\brontav.exe" gives "C:\b\"
    // plus the name.
    return exe.substr(0, exe.rfind('\\') + 1) + name;
}

int UseProgramData(const TempDir& dir, std::vector<const char*> names) {
    int ok = 1;
    for (const char* name : names)
        ok &= CopyFileA(BesideProgram(name).c_str(), dir.File(name).c_str(), FALSE) != 0;
    // The index is restarted only after the copies, so that it finds the new files. A failed copy
    // clears ok but does not stop the rest.
    DscIndexExit();
    DscIndexStart();
    return ok;
}

static BOOL CALLBACK KeepLongestText(HWND child, LPARAM param) {
    std::string* longest = (std::string*)param;
    char text[1024] = "";
    GetWindowTextA(child, text, sizeof text);
    if (strlen(text) > longest->size()) *longest = text;
    return TRUE;
}

// Button labels such as "Yes" are shorter than the message, so length alone picks it out; with no
// child text the result is empty.
std::string DialogMessage(HWND box) {
    std::string longest;
    EnumChildWindows(box, KeepLongestText, (LPARAM)&longest);
    return longest;
}
