// Driving setup.exe as a user would: its processes, the wizard sheet and its pages, found and
// pressed through window messages, with bounded waits that name what they waited for.
#pragma once

#include "testutil.h"

#include <commctrl.h>
#include <functional>
#include <string>

const int idBack = 0x3023, idNext = 0x3024, idFinish = 0x3025;
const int pageWelcome = 0, pageLicense = 1, pageProducts = 2, pageTarget = 3, pageInstall = 4,
          pageFinish = 5, pageRemove = 6, pageRemoveFinish = 7;

// 1 once ready() holds, 0 when ms passed first.
int WaitFor(const std::function<bool()>& ready, DWORD ms);
// WM_GETTEXT itself: GetWindowText does not ask another process's controls.
std::string Text(HWND window);

// One setup.exe (or other program's) process.
struct SetupProcess {
    PROCESS_INFORMATION process = {};
    int Start(const std::string& commandLine);
    // The exit code, or -1 when the process still runs after ms.
    int Wait(DWORD ms);
    // A visible dialog of the process: a wizard sheet (sheet 1) or another, by title or any.
    HWND Find(int sheet, const char* title, DWORD ms);
    HWND Sheet(DWORD ms = 20000) { return Find(1, NULL, ms); }
    HWND Box(const char* title, DWORD ms = 10000) { return Find(0, title, ms); }
    ~SetupProcess();
};

HWND CurrentPage(HWND sheet);
int PageIndex(HWND sheet);
int WaitPage(HWND sheet, int index, DWORD ms = 20000);
void Press(HWND sheet, int button);
HWND Item(HWND sheet, int id);
int Enabled(HWND sheet, int id);
int WaitButtons(HWND sheet, int back, int next);
std::string SetupExe();
std::string Quoted(const std::string& path);
std::string ProgramFiles();
// The check list's item data over the process boundary.
DWORD ItemData(HWND list, int item);
void ClickItemText(HWND list, int item);
