// Shared helpers of the program tests: temporary program folders and kestro.exe started there.
#pragma once

#include "kestro/app/kestro.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

std::string DataFile(const char* name);
// One command to the project's SNMP agent of the peer and namespace runs (KESTRO_AGENT_CONTROL);
// its reply, empty without an agent.
std::string AgentCommand(const std::string& command);
// The program's parts in the test process: its instance, the common controls, file names in
// the folder and the description loaded in English.
::testing::AssertionResult StartProgramParts(const TempDir& dir, const std::string& description);
void WriteText(const std::string& path, const std::string& text);
std::string IniValue(const std::string& ini, const char* section, const char* key);

// kestro.exe copied with the test's descriptions into a program folder and started there.
struct Program {
    TempDir dir;
    std::string exe;
    PROCESS_INFORMATION process = {};
    Program();
    ~Program();
    // Another start of the same program file; returns its exit code or -1 after ms.
    int RunAgain(const std::string& arguments, DWORD ms);
    int Start(const std::string& arguments);
    int Wait(DWORD ms);
    // A window of the process by class (visible ones only when asked).
    HWND Window(const char* cls, int visibleOnly, DWORD ms) const;
    HWND Main(DWORD ms = 20000) const { return Window(MON_MAIN_CLASS, 1, ms); }
    std::string Ini() const { return dir.File("kestro.ini"); }
    std::string List() const { return dir.File("kestro.lst"); }
    // The descriptions shipped beside the program in place of the test's own.
    void UseShippedDescriptions();
    // Ends the program as at the end of a session (no question) and waits for it.
    int End(DWORD ms = 20000);
};

// The texts of a tree view in another process, depth-first, indented by two blanks per level.
std::string TreeTexts(HWND tree);

// The window (or a rectangle of the screen) as a 24-bit BMP, for people to look at.
void Shoot(HWND window, const std::string& path);
void ShootRect(RECT r, const std::string& path);
// A shot's path in the build's screenshots folder (made when missing).
std::string ShotPath(const std::string& name);
// A visible dialog of the process whose caption is the text; NULL after ms.
HWND ProcessDialog(DWORD pid, const char* caption, DWORD ms);
// A visible window of the process whose caption holds the text; NULL after ms.
HWND WindowWithCaption(DWORD pid, const std::string& part, DWORD ms);
// The texts of a list view in another process, row by row.
std::vector<std::vector<std::string>> ListTexts(HWND list, int columns);
