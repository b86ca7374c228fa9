// Helpers of the shell tests: INI reads, a main window in the test process, dialogs driven
// from a thread timer, and brontav.exe started from a copy (temporary folders, files and waits
// come from the shared test support).
#pragma once

#include "brontav/shell/shell.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

inline void WriteText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(WriteTextFile(path, text)) << path;
}
inline std::string ReadText(const std::string& path) {
    return ReadTextFile(path);
}
std::string IniValue(const std::string& ini, const char* section, const char* key);
std::string DataFile(const char* name);

// The main window in the test process, with its settings file in a folder of its own.
struct MainWindowFixture : ::testing::Test {
    TempDir dir;
    HWND window = NULL;
    void SetUpProgram(const std::string& iniText);
    void TearDown() override;
    void CloseAndSave(); // the end of the closing protocol: settings and list written
    void Pump();
    HWND Tree() const { return GetDlgItem(window, IDC_TREE); }
    HWND List() const { return GetDlgItem(window, IDC_LIST); }
    int Rows() const { return ListView_GetItemCount(List()); }
    std::string RowName(int row) const;
    void Show(const char* path);
};

// A device record with the given name and IP address text.
DeviceEntry* MakeIpDevice(const char* name, const char* address);

// Runs each step once its dialog (a visible "#32770" of this thread whose title begins with
// the caption) appears; the modal loops dispatch the timer.
struct DialogStep {
    std::string caption;
    std::function<void(HWND)> action;
};
void ArmDialogSteps(std::vector<DialogStep> steps);
void DisarmDialogSteps();
size_t DialogStepsDone();

// brontav.exe copied into a program folder of the test's own and started there.
struct Program {
    TempDir dir;
    PROCESS_INFORMATION process = {};
    std::string exe;
    Program();
    ~Program();
    int Start(const std::string& arguments);
    // Waits for the process to end; its exit code, or -1 after the time-out.
    int Wait(DWORD ms);
    // The main window once it is ready for commands: the start-up job has ended and the
    // commands that need an idle worker are enabled again (New Device on the toolbar).
    HWND MainWindow(DWORD ms) const;
    // A visible dialog of the process whose title begins with the caption.
    HWND Dialog(const char* caption, DWORD ms) const;
    std::string Ini() const { return dir.File("brontav.ini"); }
};

// Ends every dialog of this thread (Cancel, then the close box) once ms have passed, so that a
// modal loop whose steps never came to an end cannot hang the test; the test fails naming what.
struct DialogWatchdog {
    UINT_PTR timer = 0;
    DialogWatchdog(DWORD ms, const char* what);
    ~DialogWatchdog();
};

// A file of the data set that the build lays beside brontav.exe (descriptions, wizards).
std::string BesideProgram(const char* name);
// Copies those files into a program folder and restarts the description index on it (the
// settings file names must point there already); 1 when every file was copied.
int UseProgramData(const TempDir& dir, std::vector<const char*> names);
// The longest text among a dialog's children: a message box's message.
std::string DialogMessage(HWND box);
