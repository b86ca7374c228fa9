// Driving the modal configuration sheet and the table dialogs from the test thread: a script
// of steps run by a timer inside the dialogs' own message loops. Each step waits for what it
// needs within a bound; when the bound runs out the step's name is recorded as the failure and
// a watchdog cancels every dialog of the thread, so the modal call returns.
#pragma once

#include "dlgtest.h"

#include <gtest/gtest.h>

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

// ---------------------------------------------------------------------------------------------
// The sheet on the fixture tree of device "lab-dev", driven by a script.

// Pages of the fixture, in section order.
// The last section's title differs from the first group's only in case: it belongs to it.
enum {
    PAGE_DEVICE,
    PAGE_PASSWORD,
    PAGE_ROUTES,
    PAGE_PORTS,
    PAGE_NOTES,
    PAGE_PLUGIN,
    PAGE_EXTRA,
    PAGES
};

struct SheetFixture : ::testing::Test {
    TempIni ini;
    CfgDescription* tree = NULL;
    DeviceEntry device = {};
    HWND sheet = NULL;
    Script script;
    void SetUp() override {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        tree = ReadSheetFixture();
        ASSERT_TRUE(tree != NULL);
        xUtilCopyText(device.name, sizeof device.name, "lab-dev");
        xUtilCopyText(device.deviceType, sizeof device.deviceType, "T-100");
        device.cfgDescription = tree;
    }
    void TearDown() override { CfgFreeDescription(tree); }
    CfgItem* Item(const char* name) { return CfgFindItem(tree->firstSection, name); }
    const char* Value(const char* name) {
        CfgItem* item = Item(name);
        return item && item->value ? item->value : "(none)";
    }
    // The first steps: the sheet is up with its group combo.
    void WaitForSheet() {
        script.Then("the sheet 'lab-dev Configuration' with its group combo", [this] {
            sheet = FindDialog("lab-dev Configuration");
            return sheet && CfgSheetDescription(sheet) && CurrentPage(sheet);
        });
    }
    HWND Page() { return CurrentPage(sheet); }
    int PageIndex() { return (int)SendMessageA(sheet, PSM_HWNDTOINDEX, (WPARAM)Page(), 0); }
    HWND Control(CfgItem* item) { return GetDlgItem(Page(), ItemId(Page(), item)); }
    // Waits for a message box whose text contains part, and answers it with button.
    void Answer(const char* part, int button, std::string* seen = NULL) {
        script.Then(std::string("a message saying \"") + part + "\"", [=] {
            HWND box = TopDialog();
            std::string text = MessageText(box);
            if (text.find(part) == std::string::npos) return false;
            if (seen) *seen = text;
            PostClick(box, button);
            return true;
        });
    }
    void Press(int button) {
        script.Then("the sheet to take a button", [=] {
            PostMessageA(sheet, PSM_PRESSBUTTON, (WPARAM)button, 0);
            return true;
        });
    }
    // The question before writing answered with OK, then the sheet closes.
    void ConfirmAndClose() {
        Answer("force it to reboot", IDOK);
        WaitClosed();
    }
    void WaitClosed() {
        script.Then("the sheet to close", [this] { return !IsWindow(sheet); });
    }
    int Run() {
        return RunScripted(script, [this] { return CfgPropertySheet(NULL, &device); });
    }
};

inline RECT ScreenRect(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}
