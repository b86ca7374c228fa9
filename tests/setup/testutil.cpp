// Helpers of the installer's tests (see testutil.h): temporary folders and files, installer
// folders with fixtures, the registry and a page window that records what is posted to it.
#include "testutil.h"

#include <commctrl.h>
#include <objbase.h>
#include <stdlib.h>
#include <fstream>
#include <sstream>

// Sets up the surroundings in which the engine's tests run and reads back what the engine left
// there. InstallerFolder fills a fresh folder through TempPath, RemoveTree and FixtureSource and
// hands it to the engine, while the registry helpers turn values into strings that tests can
// compare. TestPage collects messages from its own thread's queue; BoxWatcher needs a second
// thread, because a message box blocks the one that opened it. The main function prepares common
// controls and COM before the tests run.
int RunsInOwnPrefix(void) {
    const char* group = getenv("OLVARN_OWN_PREFIX");
    return group && *group;
}

std::string TempPath(const char* name) {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::string path = folder;
    if (!path.empty() && path.back() != '\\') path += "\\";
    return path + name;
}

// Works depth first, since RemoveDirectoryA only removes an empty folder. A missing path is no
// error: the search finds nothing and the last call merely fails.
void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            // Following ".." would carry the recursion out of the tree.
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            // A read-only file cannot be deleted, so the attributes are reset first.
            SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(search, &data));
        // An open search handle keeps the folder in use, so it is closed before the folder is
        // removed.
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

int FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Binary mode keeps line ends as stored. A missing file and an empty one both give ""; FileExists
// tells them apart.
std::string ReadText(const std::string& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A final line end adds no empty entry: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path.c_str());
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void WriteText(const std::string& path, const char* text) {
    std::ofstream file(path.c_str(), std::ios::binary);
    file << text;
}

std::vector<std::string> AllFixtures(void) {
    return {"testcond.dll", "testcond2.dll", "testplug.dll", "testplug2.dll", "fixprog.exe",
            "setup.exe",    "payload.cab",   "readme.txt",   "plugsrc.txt"};
}

static std::string FixtureSource(const std::string& name) {
    if (name == "setup.exe") return std::string(SETUP_FIXTURE_DIR) + "/fixprog.exe";
    if (name == "readme.txt" || name == "plugsrc.txt")
        return std::string(OLVARN_TEST_DATA) + "/payload/" + name;
    return std::string(SETUP_FIXTURE_DIR) + "/" + name;
}

InstallerFolder::InstallerFolder(const char* name, const char* inf,
                                 std::vector<std::string> files) {
    path = TempPath(name);
    // Clears what an earlier run may have left under the same name.
    RemoveTree(path);
    CreateDirectoryA(path.c_str(), NULL);
    if (inf)
        CopyFileA((std::string(OLVARN_TEST_DATA) + "/" + inf).c_str(), File("setup.inf").c_str(),
                  FALSE);
    // EXPECT rather than ASSERT: each file that fails to copy is reported by name and the rest are
    // still tried.
    for (const std::string& file : files)
        EXPECT_TRUE(CopyFileA(FixtureSource(file).c_str(), File(file.c_str()).c_str(), FALSE))
            << file;
    SetInstallerFolder(path.c_str());
}

// Plugins go first, because Windows does not delete a DLL that is still loaded.
InstallerFolder::~InstallerFolder() {
    FreePlugins();
    RemoveTree(path);
}

// A missing key, a missing value and data longer than 2047 bytes all give "".
std::string RegText(HKEY root, const char* key, const char* value) {
    char text[2048];
    DWORD size = sizeof text - 1, type = 0;
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return "";
    LONG result = RegQueryValueExA(handle, value, NULL, &type, (BYTE*)text, &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS) return "";
    if (type == REG_MULTI_SZ) {
        // Entries joined by "|" for comparison.
        std::string joined;
        // The stored bytes P1\0P2\0\0 have size 7: p stands at 0, then 3, and stops at the empty
        // entry at 6, giving "P1|P2".
        for (const char* p = text; p < text + size && *p; p += strlen(p) + 1)
            joined += (joined.empty() ? "" : "|") + std::string(p);
        return joined;
    }
    // Registry text may be stored without its terminating null; size is at most 2047, so the index
    // stays inside the buffer.
    text[size] = 0;
    return text;
}

int RegKeyExists(HKEY root, const char* key) {
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return 0;
    RegCloseKey(handle);
    return 1;
}

std::string UninstallValue(const char* key, const char* value) {
    return RegText(HKEY_LOCAL_MACHINE, (std::string(SETUP_UNINSTALL_KEY) + "\\" + key).c_str(),
                   value);
}

// Creates the key if needed. ASSERT_EQ leaves only this function on failure, so the calling test
// goes on.
void SetRegText(HKEY root, const char* key, const char* value, const char* text) {
    HKEY handle;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(root, key, 0, NULL, 0, KEY_SET_VALUE, NULL, &handle, NULL));
    RegSetValueExA(handle, value, 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1);
    RegCloseKey(handle);
}

void SetUninstallValue(const char* key, const char* value, const char* text) {
    SetRegText(HKEY_LOCAL_MACHINE, (std::string(SETUP_UNINSTALL_KEY) + "\\" + key).c_str(), value,
               text);
}

// Keys({"P1", "P2"}) is the seven characters P1\0P2\0\0, and no keys give a single null. An empty
// key would end the list early for a reader.
std::string Keys(std::vector<std::string> keys) {
    std::string list;
    for (const std::string& key : keys)
        list += key + '\0';
    list += '\0';
    return list;
}

// Neither window style includes WS_VISIBLE, so nothing shows. For child windows the menu argument
// carries the control id.
TestPage::TestPage() {
    window = CreateWindowExA(0, "STATIC", "page", WS_POPUP, 0, 0, 300, 200, NULL, NULL, NULL, NULL);
    CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 200, 20, window, (HMENU)1203, NULL, NULL);
    CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 30, 200, 20, window, (HMENU)1210, NULL,
                    NULL);
}

TestPage::~TestPage() {
    DestroyWindow(window);
}

// Must run on the thread that created the page, as PeekMessageA sees only that thread's queue.
// Messages from WM_USER up are recorded and not dispatched; lower ones get their normal handling.
std::vector<PostedMessage> TestPage::Take() {
    std::vector<PostedMessage> messages;
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
        if (msg.message >= WM_USER)
            messages.push_back({msg.message, msg.wParam, msg.lParam});
        else
            DispatchMessageA(&msg);
    }
    return messages;
}

struct WatchState {
    BoxWatcher* watcher;
    HWND found;
};

// Message boxes share the class #32770 with other dialogs, so any visible top-level dialog of this
// process matches.
static BOOL CALLBACK FindBox(HWND window, LPARAM lParam) {
    WatchState* state = (WatchState*)lParam;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64];
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        GetClassNameA(window, className, sizeof className) && strcmp(className, "#32770") == 0) {
        state->found = window;
        return FALSE;
    }
    return TRUE;
}

static DWORD WINAPI WatchBoxes(LPVOID parameter) {
    BoxWatcher* watcher = (BoxWatcher*)parameter;
    // Looks every 50 ms; the default limit of 10000 allows 200 rounds.
    for (DWORD waited = 0; waited < watcher->limit; waited += 50) {
        WatchState state = {watcher, NULL};
        EnumWindows(FindBox, (LPARAM)&state);
        if (state.found) {
            char text[1024] = "";
            GetWindowTextA(state.found, text, sizeof text);
            watcher->caption = text;
            text[0] = 0;
            // 0xFFFF is the id of the text control in a message box.
            GetDlgItemTextA(state.found, 0xFFFF, text, sizeof text);
            watcher->text = text;
            // Set after caption and text are filled, and before the box is told to close.
            watcher->seen = 1;
            PostMessageA(state.found, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(50);
    }
    return 0;
}

BoxWatcher::BoxWatcher(DWORD milliseconds) : seen(0), limit(milliseconds) {
    // Started last, since the thread reads limit and writes the other members through this
    // pointer.
    thread = CreateThread(NULL, 0, WatchBoxes, this, 0, NULL);
}

void BoxWatcher::Wait(DWORD milliseconds) {
    if (thread) WaitForSingleObject(thread, milliseconds);
}

// The thread uses this object, so destruction waits for it, longer than the default limit of 10000
// ms.
BoxWatcher::~BoxWatcher() {
    if (thread) {
        WaitForSingleObject(thread, 15000);
        CloseHandle(thread);
    }
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Registers the progress bar class that TestPage creates.
    InitCommonControls();
    CoInitialize(NULL);
    // Keeps system error boxes from stopping a run that nobody attends.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
