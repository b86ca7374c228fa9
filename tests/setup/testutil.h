// Helpers of the installer engine's tests: installer folders with fixtures, a page window that
// records what the engine posts, a watcher that answers message boxes, registry and file reads.
#pragma once

#include "setup/setupinternal.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Groups that change the prefix run only as test entries of their own, each in its own prefix.
#define REQUIRE_OWN_PREFIX()                                                                       \
    do {                                                                                           \
        if (!RunsInOwnPrefix()) GTEST_SKIP() << "needs a Wine prefix of its own";                  \
    } while (0)
int RunsInOwnPrefix(void);

// A fresh installer folder in the temporary folder holding setup.inf (from data/) and the
// named fixture and payload files; removed with everything in it on destruction.
struct InstallerFolder {
    std::string path;
    InstallerFolder(const char* name, const char* inf, std::vector<std::string> files);
    ~InstallerFolder();
    std::string File(const char* name) const { return path + "\\" + name; }
};
// Every fixture of the build: the libraries, fixprog.exe as itself and as setup.exe, payload.
std::vector<std::string> AllFixtures(void);

std::string TempPath(const char* name);
void RemoveTree(const std::string& path);
int FileExists(const std::string& path);
std::string ReadText(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);
void WriteText(const std::string& path, const char* text);

// HKEY_LOCAL_MACHINE or another root; "" when the value is missing.
std::string RegText(HKEY root, const char* key, const char* value);
int RegKeyExists(HKEY root, const char* key);
std::string UninstallValue(const char* key, const char* value);
void SetRegText(HKEY root, const char* key, const char* value, const char* text);
void SetUninstallValue(const char* key, const char* value, const char* text);

struct PostedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A hidden page window with the status text 1203 and the progress bar 1210.
struct TestPage {
    HWND window;
    TestPage();
    ~TestPage();
    // Takes the messages posted to the page so far.
    std::vector<PostedMessage> Take();
};

// Answers the next message box of this process with OK from a thread of its own.
struct BoxWatcher {
    HANDLE thread;
    std::string caption, text;
    int seen;
    DWORD limit;
    explicit BoxWatcher(DWORD milliseconds = 10000);
    ~BoxWatcher();
    void Wait(DWORD milliseconds);
};

// The keys as a multi-string, e.g. Keys({"P1", "P2"}).
std::string Keys(std::vector<std::string> keys);

// Frees the engine's process-wide lists after a test.
struct EngineStateGuard {
    ~EngineStateGuard() {
        FreePlugins();
        ProductListFree();
    }
};
