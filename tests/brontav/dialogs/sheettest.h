// Driving the modal configuration sheet and the table dialogs from the test thread: a script
// of steps run by a timer inside the dialogs' own message loops. Each step waits for what it
// needs within a bound; when the bound runs out the step's name is recorded as the failure and
// a watchdog cancels every dialog of the thread, so the modal call returns.
#pragma once

#include "dlgtest.h"

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

// A tree read from the fixture description (data/sheet/sheet.dsc) and configuration text.
CfgDescription* ReadSheetFixture(const char* textFile = "device.txt");
std::string SheetData(const char* name);

struct ScriptStep {
    std::string what;          // what the step waits for, for the failure message
    std::function<bool()> run; // true when done; false to be called again
    DWORD bound = 10000;       // milliseconds
};

struct Script {
    std::vector<ScriptStep> steps;
    std::vector<std::string> failures;
    size_t at = 0;
    DWORD started = 0;
    bool aborted = false;
    // Adds a step; actions that open a modal window must post, not send, their message.
    Script& Then(const std::string& what, std::function<bool()> run, DWORD bound = 10000) {
        steps.push_back({what, run, bound});
        return *this;
    }
    bool Done() const { return at >= steps.size() && failures.empty(); }
    std::string Failures() const;
};

// Runs the script while call() runs (a modal function); returns what call returned.
int RunScripted(Script& script, std::function<int()> call);

// Windows of the test thread.
HWND FindDialog(const char* caption); // visible #32770 with this caption
HWND TopDialog();                     // the enabled visible #32770 (the modal one)
HWND FindMenuWindow();                // an open popup menu
std::string WindowText(HWND window);
std::string DlgText(HWND dialog, int id);
// The id of the first control of a dialog built from items that carries the item.
int ItemId(HWND dialog, CfgItem* item);
// The message box's text (xUtil message dialogs), or "".
std::string MessageText(HWND box);
// Posts a button click (for buttons that open modal windows).
void PostClick(HWND dialog, int id);
// Types into an edit as a paste would: the text replaced and marked modified.
void PasteText(HWND edit, const char* text);

// The current page of a property sheet.
HWND CurrentPage(HWND sheet);
// Whether a page's tab is shown in the sheet's tab control (hidden ones give no rectangle).
bool TabShown(HWND sheet, int page);
// Chooses a group in the sheet's combo as the user does.
void ChooseGroup(HWND sheet, int index);
// Settings file of the test run, removed at the end.
struct TempIni {
    char path[MAX_PATH];
    TempIni();
    ~TempIni();
};
