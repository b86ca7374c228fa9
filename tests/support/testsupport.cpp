// Temporary folders, files, bounded waits.
#include "support/testsupport.h"

#include <stdio.h>
#include <stdlib.h>

// Gives tests disposable folders, whole-file reads and writes, and waits with a time limit.
// TempDir clears its folder through RemoveTree both before creating it and when its scope ends;
// RemoveTree normalizes the path and leaves the recursion to RemoveTreeW, which empties a folder
// before removing it. WaitUntil and WaitUntilQuiet share the polling loop in Wait and differ in
// whether messages are pumped between checks.
static void RemoveTreeW(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = dir + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTreeW(path);
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &data));
        // An open search keeps the folder in use, so it is closed before RemoveDirectoryW.
        FindClose(search);
    }
    RemoveDirectoryW(dir.c_str());
}

void RemoveTree(const std::string& dir) {
    std::string full = dir;
    // Stops at three characters so that a root such as "C:\" keeps its backslash.
    while (full.size() > 3 && (full.back() == '\\' || full.back() == '/'))
        full.pop_back();
    // Through the wide functions with the "\\?\" prefix, so that long paths go too.
    if (full.compare(0, 4, "\\\\?\\") != 0) full = "\\\\?\\" + full;
    RemoveTreeW(std::wstring(full.begin(), full.end()));
}

TempDir::TempDir() {
    // Tells folders of one process apart, while the process id separates programs running at once.
    static LONG serial;
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%solvtest-%lu-%ld\\", base, GetCurrentProcessId(),
             InterlockedIncrement(&serial));
    path = name;
    // Process ids are reused, so files left under the same name by an earlier run must go first.
    RemoveTree(path);
    CreateDirectoryA(path.c_str(), NULL);
}

TempDir::~TempDir() {
    // Wine caches private INI files: drop the cache before their folder goes.
    WritePrivateProfileStringA(NULL, NULL, NULL, NULL);
    RemoveTree(path);
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closes the file even after a short write; buffered bytes may fail only at this flush, so its
    // result counts too.
    return fclose(f) == 0 && ok;
}

std::string ReadTextFile(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    return text;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string TestDataFile(const char* dataDir, const char* name) {
    std::string path = std::string(dataDir) + "/" + name;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// A factor of 2.5 turns 1000 into 2500. Text that is no number reads as 0 and, like anything below
// 1, counts as 1, so waits never get shorter.
DWORD TestMs(DWORD ms) {
    const char* factor = getenv("OLVARN_TEST_SLOWDOWN");
    double f = factor ? atof(factor) : 1.0;
    if (f < 1.0) f = 1.0;
    return (DWORD)(ms * f);
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

static ::testing::AssertionResult Wait(const std::function<bool()>& done, DWORD ms,
                                       const char* what, bool pump) {
    DWORD start = GetTickCount();
    for (;;) {
        // Checked before the time limit, so a wait of 0 ms still tries once and success during the
        // last slice counts.
        if (done()) return ::testing::AssertionSuccess();
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms)
            return ::testing::AssertionFailure()
                   << "waited " << ms << " ms for " << (what ? what : "a condition");
        // The last slice is cut to what remains: with 25 ms allowed and 20 gone, it is 5.
        DWORD slice = ms - elapsed < 10 ? ms - elapsed : 10;
        if (pump) {
            // Wakes early for any message, so sent messages are answered at once.
            MsgWaitForMultipleObjectsEx(0, NULL, slice, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            PumpMessages();
        } else {
            Sleep(slice);
        }
    }
}

::testing::AssertionResult WaitUntil(const std::function<bool()>& done, DWORD ms,
                                     const char* what) {
    return Wait(done, ms, what, true);
}

::testing::AssertionResult WaitUntilQuiet(const std::function<bool()>& done, DWORD ms,
                                          const char* what) {
    return Wait(done, ms, what, false);
}

std::string WindowText(HWND window) {
    char text[4096];
    text[0] = 0;
    GetWindowTextA(window, text, sizeof text);
    return text;
}
