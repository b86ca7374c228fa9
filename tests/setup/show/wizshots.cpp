// Screenshots of setup.exe's wizard pages, for people to look at (tools/screenshot-setup.sh):
//   wizshots <installer folder> <lang option or -> <output folder>
// Starts setup.exe from the folder, saves each page of an interactive install as a .bmp,
// presses Next, and does the same for the removal through the uninstall entry.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <stdio.h>
#include <string>

#include "../screenshot.h"

static HWND FindSheet(DWORD pid) {
    struct Search {
        DWORD pid;
        HWND found;
    } search = {pid, NULL};
    for (int i = 0; i < 400 && !search.found; i++) {
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                Search* s = (Search*)param;
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == s->pid && IsWindowVisible(window) && GetDlgItem(window, 0x3024)) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            (LPARAM)&search);
        if (!search.found) Sleep(50);
    }
    return search.found;
}

static int PageIndex(HWND sheet) {
    HWND page = (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    return (int)SendMessageA(sheet, PSM_HWNDTOINDEX, (WPARAM)page, 0);
}

// Saves the pages from the current one until the last index, pressing Next or Finish.
static void Walk(HWND sheet, int last, const std::string& prefix) {
    for (int tries = 0; tries < 600; tries++) {
        int index = PageIndex(sheet);
        Sleep(700);
        if (PageIndex(sheet) != index) continue;
        if (index == 4) continue; // the install page moves on by itself
        char name[32];
        snprintf(name, sizeof name, "-%d.bmp", index);
        SaveWindowBitmap(sheet, prefix + name);
        if (index >= last) {
            PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
            return;
        }
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        for (int i = 0; i < 100 && PageIndex(sheet) == index; i++)
            Sleep(50);
    }
}

static int Run(const std::string& command, int last, const std::string& prefix) {
    std::string line = command;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(NULL, &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return 0;
    HWND sheet = FindSheet(process.dwProcessId);
    if (sheet) Walk(sheet, last, prefix);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return sheet != NULL;
}

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string folder = argv[1], lang = argv[2], out = argv[3];
    std::string option = lang == "-" ? "" : " /lang:" + lang;
    std::string tag = lang == "-" ? "default" : lang;
    if (!Run("\"" + folder + "\\setup.exe\"" + option, 5, out + "\\install-" + tag)) return 1;
    // The removal as the uninstall entry starts it.
    char command[1024] = "";
    DWORD size = sizeof command - 1;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P1", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
        RegQueryValueExA(key, "UninstallString", NULL, NULL, (BYTE*)command, &size);
        RegCloseKey(key);
    }
    if (!command[0]) return 1;
    return Run(std::string(command) + option, 7, out + "\\remove-" + tag) ? 0 : 1;
}
