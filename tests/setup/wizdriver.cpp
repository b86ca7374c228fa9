// Driving setup.exe as a user would (see wizdriver.h).
#include "wizdriver.h"

#include <vector>

// Drives a wizard in another process by polling its windows and sending or posting messages to
// them. SetupProcess starts the program and finds its sheet or boxes by process id; the free
// functions then take that sheet handle and ask for the current page anew on each call, as it
// changes with every step. Waits for windows, pages and buttons go through WaitFor, which tests
// the condition before the time, so even 0 ms gives one try.
int WaitFor(const std::function<bool()>& ready, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        if (ready()) return 1;
        if (GetTickCount() - start > ms) return 0;
        Sleep(50);
    }
}

struct WindowSearch {
    DWORD pid;
    int wantSheet;
    const char* title;
    HWND found;
};

static BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
    WindowSearch* search = (WindowSearch*)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char cls[64] = "", title[256] = "";
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, title, sizeof title);
    // Only a wizard sheet has the Next button, which tells it from a message box of the same
    // class. The result is 0 or 1, so wantSheet must be exactly one of these.
    int isSheet = GetDlgItem(window, idNext) != NULL;
    if (pid == search->pid && IsWindowVisible(window) && strcmp(cls, "#32770") == 0 &&
        isSheet == search->wantSheet && (!search->title || strcmp(title, search->title) == 0)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::string Text(HWND window) {
    char text[4096] = "";
    if (window) SendMessageA(window, WM_GETTEXT, sizeof text, (LPARAM)text);
    return text;
}

int SetupProcess::Start(const std::string& commandLine) {
    // CreateProcessA takes a writable command line, hence the null-terminated copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                          &process) != 0;
}

// Also -1 when no process was started.
int SetupProcess::Wait(DWORD ms) {
    if (!process.hProcess || WaitForSingleObject(process.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return (int)code;
}

HWND SetupProcess::Find(int sheet, const char* title, DWORD ms) {
    WindowSearch search = {process.dwProcessId, sheet, title, NULL};
    WaitFor(
        [&] {
            // Cleared each round, so the result comes from the latest enumeration.
            search.found = NULL;
            EnumWindows(FindDialog, (LPARAM)&search);
            return search.found != NULL;
        },
        ms);
    return search.found;
}

SetupProcess::~SetupProcess() {
    if (process.hProcess) {
        // A program still running is ended with exit code 99, so that it does not outlive the
        // test.
        if (Wait(0) == -1) TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}

HWND CurrentPage(HWND sheet) {
    return (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
}

int PageIndex(HWND sheet) {
    return (int)SendMessageA(sheet, PSM_HWNDTOINDEX, (WPARAM)CurrentPage(sheet), 0);
}

int WaitPage(HWND sheet, int index, DWORD ms) {
    return WaitFor([&] { return PageIndex(sheet) == index; }, ms);
}

// Takes a PSBTN_ value, not a control id. Posted, so the caller is not held up if the button opens
// a modal box.
void Press(HWND sheet, int button) {
    PostMessageA(sheet, PSM_PRESSBUTTON, (WPARAM)button, 0);
}

HWND Item(HWND sheet, int id) {
    return GetDlgItem(CurrentPage(sheet), id);
}

// A hidden button counts as not enabled.
int Enabled(HWND sheet, int id) {
    HWND button = GetDlgItem(sheet, id);
    return button && IsWindowEnabled(button) && IsWindowVisible(button);
}

// Both states must hold in the same round; back and next are compared as 0 or 1.
int WaitButtons(HWND sheet, int back, int next) {
    return WaitFor([&] { return Enabled(sheet, idBack) == back && Enabled(sheet, idNext) == next; },
                   5000);
}

std::string SetupExe() {
    return SETUP_EXE;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string ProgramFiles() {
    char path[MAX_PATH] = "";
    GetProgramFilesDir(path);
    return path;
}

DWORD ItemData(HWND list, int item) {
    return (DWORD)SendMessageA(list, LB_GETITEMDATA, (WPARAM)item, 0);
}

void ClickItemText(HWND list, int item) {
    int height = (int)SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
    // With a height of 16, item 2 is clicked at y = 2 * 16 + 8 = 40, the middle of its row. This
    // holds for an unscrolled list with rows of equal height.
    LPARAM at = MAKELPARAM(60, item * height + height / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
}
