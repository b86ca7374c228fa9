// Helpers shared by the test programs: temporary folders, file reads and writes, waits that
// are bounded and say what they waited for, guards that put program globals back when a test
// ends (also when an assertion ends it early), and a driver for modal dialogs whose watchdog
// ends the dialog when its wait runs out.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Temporary folders and files

// A fresh folder under %TEMP%, removed with everything in it at the end of its scope.
struct TempDir {
    std::string path; // with a trailing backslash
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const char* name) const { return path + name; }
    std::string File(const std::string& name) const { return path + name; }
    std::string operator/(const std::string& name) const { return path + name; }
};

// Removes a folder with its content; paths beyond MAX_PATH work too.
void RemoveTree(const std::string& dir);
// Writes (replaces) a file; returns false when it cannot be written.
bool WriteTextFile(const std::string& path, const std::string& text);
// A whole file, "" when it cannot be read.
std::string ReadTextFile(const std::string& path);
bool FileExists(const std::string& path);
// A file of the folder's test data (OLVARN_TEST_DATA) in Windows form.
std::string TestDataFile(const char* dataDir, const char* name);

// ---------------------------------------------------------------------------------------------
// Bounded waits

// Checks done() until it holds, at most ms milliseconds, taking in this thread's messages
// meanwhile (windows and timers of the test thread keep working; sent messages are answered).
// The result names what was waited for: ASSERT_TRUE(WaitUntil(..., 5000, "the sheet")).
::testing::AssertionResult WaitUntil(const std::function<bool()>& done, DWORD ms, const char* what);
// The same without taking in messages, for threads that own no window.
::testing::AssertionResult WaitUntilQuiet(const std::function<bool()>& done, DWORD ms,
                                          const char* what);
// Takes in every message waiting for this thread, without waiting for more.
void PumpMessages();
// Milliseconds of a wait scaled for slow machines: OLVARN_TEST_SLOWDOWN (a factor, default 1).
DWORD TestMs(DWORD ms);

// ---------------------------------------------------------------------------------------------
// Guards

// Puts a variable back to the value it had when the guard was made.
template <typename T> struct RestoreOnExit {
    T& variable;
    T saved;
    explicit RestoreOnExit(T& v) : variable(v), saved(v) {}
    ~RestoreOnExit() { variable = std::move(saved); }
    RestoreOnExit(const RestoreOnExit&) = delete;
    RestoreOnExit& operator=(const RestoreOnExit&) = delete;
};

// Runs a function at the end of its scope (setters of globals that have no variable).
struct AtScopeExit {
    std::function<void()> run;
    explicit AtScopeExit(std::function<void()> f) : run(std::move(f)) {}
    ~AtScopeExit() {
        if (run) run();
    }
    AtScopeExit(const AtScopeExit&) = delete;
    AtScopeExit& operator=(const AtScopeExit&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Modal dialogs

// Runs the action once on the first dialog (a visible "#32770" top-level window of this thread,
// whose title begins with caption when one is given) that was not already open when armed. The
// modal loop that the test enters dispatches the driver's thread timer. When no such dialog
// came within ms, or the dialog the action ran on is still open ms after arming, the test fails
// with a message naming what it waited for, and every dialog opened since arming is ended, so a
// modal loop never hangs the program.
void ArmDialogDriver(std::function<void(HWND)> action, const char* what = "a dialog",
                     DWORD ms = 30000, const char* caption = NULL);
void DisarmDialogDriver();
// 1 once the action has run.
int DialogDriverRan();
// Ends every dialog of this thread that opened after the driver was armed (its watchdog).
void EndDialogsOpenedSinceArming();
// The top-level windows of this thread, and the end of every dialog among them not in keep:
// for drivers of their own that need the same watchdog.
std::vector<HWND> ThreadTopWindows();
void EndThreadDialogsExcept(const std::vector<HWND>& keep);
// The text of a window.
std::string WindowText(HWND window);
