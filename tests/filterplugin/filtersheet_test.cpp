// The filter page inside the configuration program's own configuration sheet: a description
// whose plug-in section names module "*" (this program's base name, under which brontav.dll
// sits beside it), read with the device's configuration text; a user adds a rule through the
// dialogs, deletes another, presses OK, and the configuration text to send holds the rows.
#include "hosttest.h"
#include "uidrive.h"

#include <stdio.h>

#include <string>

namespace {

// fread returns 0 at end of file and on a read error alike, so a failed read gives the text
// gathered so far. Reading starts at the stream's current position, and the stream stays open for
// the caller to close.
std::string ReadAll(FILE* stream) {
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, n);
    return text;
}

// The lines of a table's rows in a configuration text, in order.
std::string TableLines(const std::string& text, const std::string& table) {
    // The search key ends in "-0", so columns 01 to 09 are found and a column 10 would be left
    // out. A last line without a line end is taken whole: substr clamps the length, and the next
    // find from npos ends the loop.
    std::string lines;
    size_t at = 0;
    while ((at = text.find(table + "-0", at)) != std::string::npos) {
        size_t end = text.find_first_of("\r\n", at);
        lines += text.substr(at, end - at) + "\n";
        at = end;
    }
    return lines;
}

class FilterInSheet : public ::testing::Test {
  protected:
    DeviceEntry device = {};
    LCID savedLocale = 0;

    void SetUp() override {
        savedLocale = GetThreadLocale();
        SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT));
        DscIndexExit();
        std::string dir = std::string(OLVARN_TEST_DATA) + "\\filter";
        DscSetFilePatterns((dir + "\\*.dsc").c_str(), (dir + "\\*.wiz").c_str());
        device.cfgDescription = CfgReadDescription("F-200", "1.00", NULL, 0, 0, 0);
        // A fatal failure in SetUp keeps the test body from running, but TearDown still runs.
        ASSERT_NE(device.cfgDescription, nullptr);
        FILE* text = fopen((dir + "\\device.txt").c_str(), "rb");
        ASSERT_NE(text, nullptr);
        CfgReadConfigFile(text, device.cfgDescription);
        fclose(text);
        xUtilCopyText(device.name, sizeof device.name, "lab");
        xUtilCopyText(device.deviceType, sizeof device.deviceType, "F-200");
    }
    void TearDown() override {
        CfgFreeDescription(device.cfgDescription);
        DscIndexExit();
        SetThreadLocale(savedLocale);
    }
};

} // namespace

// The handles declared here are captured by reference: one step fills them and later steps use
// them. They must therefore outlive RunScript, and the order of the steps matters.
TEST_F(FilterInSheet, RulesAddedAndDeletedOnThePageAreInTheTextToSend) {
    UiScript script;
    HWND sheet = NULL, page = NULL, ruleSheet = NULL, stations = NULL;
    script.OnWindow("lab Configuration", [&](HWND window) { sheet = window; });
    script.Add("the filter page with its two rules", [&] {
        SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
        page = CurrentPage(sheet);
        HWND list = GetDlgItem(page, 10300);
        if (!list || SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) != 2) return false;
        // "Old" goes.
        LVITEMA item = {};
        // State and mask are the same bits because LVM_SETITEMSTATE changes only the bits in the
        // mask. Row 1 is the second row, since the indices start at 0.
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, 1, (LPARAM)&item);
        // This click is sent, so the row is gone before the next line runs. The click on 10301 is
        // posted instead, because its handler runs a modal sheet and a sent click would hold this
        // step until that sheet closed.
        SendMessageA(GetDlgItem(page, 10303), BM_CLICK, 0, 0);
        PostClick(page, 10301);
        return true;
    });
    script.OnWindow("New filter rule", [&](HWND window) {
        ruleSheet = window;
        HWND general = CurrentPage(window);
        SetText(general, 10400, "Mail");
        Click(general, 10411);
        // The comma expression switches the page first and asks for the current page afterwards.
        // The other order would give the General page.
        stations = (SendMessageA(window, PSM_SETCURSEL, 1, 0), CurrentPage(window));
        Click(stations, 10431); // destinations: the following stations
    });
    for (const char* address : {"10.0.0.25", "10.0.0.26"}) {
        script.Add("the station dialog to open", [&] {
            // On the second pass the dialog of the first address may still be up, and this waits
            // for it to close.
            if (FindShownWindow("Stations")) return false;
            PostClick(stations, 10433);
            return true;
        });
        // The address is captured by value because the step runs after this loop has ended, when
        // the loop variable no longer exists.
        script.OnWindow("Stations", [address](HWND dialog) {
            Click(dialog, 10453);
            SetText(dialog, 10460, address);
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
    }
    script.Add("the service page", [&] {
        if (FindShownWindow("Stations")) return false;
        HWND service = (SendMessageA(ruleSheet, PSM_SETCURSEL, 2, 0), CurrentPage(ruleSheet));
        Click(service, 10471);
        Click(service, 10472);
        Click(service, 10431);
        SetText(service, 10479, "25");
        PostMessageA(ruleSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return true;
    });
    script.Add("OK in the configuration sheet", [&] {
        // The rule sheet may be hidden before it is destroyed, so either state counts as closed.
        // Only then is the new row looked for.
        if (IsWindow(ruleSheet) && IsWindowVisible(ruleSheet)) return false;
        // The list is read before OK is pressed, because the page and its controls go away with
        // the configuration sheet.
        EXPECT_EQ(ListNames(GetDlgItem(page, 10300)), (std::vector<std::string>{"Web", "Mail"}));
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return true;
    });
    int changed = 0;
    ASSERT_TRUE(RunScript(script, [&] { changed = CfgPropertySheet(NULL, &device); }));
    EXPECT_EQ(changed, 1);

    // The returned stream belongs to the test, which reads it to the end and closes it.
    FILE* sent = CfgWriteConfigFile(NULL, device.cfgDescription, 1);
    ASSERT_NE(sent, nullptr);
    std::string text = ReadAll(sent);
    fclose(sent);
    // The column numbers start again at 01 with each row. Both stations and the port of "Mail"
    // share the destination cell 04, the port first: %S25, then the two %A addresses.
    EXPECT_EQ(TableLines(text, "RuleTable"), "RuleTable-01 = Web\n"
                                             "RuleTable-02 = TCP\n"
                                             "RuleTable-03 = ANYHOST\n"
                                             "RuleTable-04 = ANYHOST\n"
                                             "RuleTable-05 = 1\n"
                                             "RuleTable-06 = 0\n"
                                             "RuleTable-01 = Mail\n"
                                             "RuleTable-02 = TCP\n"
                                             "RuleTable-03 = ANYHOST\n"
                                             "RuleTable-04 = %S25 %A10.0.0.25 %A10.0.0.26\n"
                                             "RuleTable-05 = 1\n"
                                             "RuleTable-06 = 0\n");
    // Both remaining objects are still named by rules: TCP in column 02 of both rows, ANYHOST in
    // their station columns.
    EXPECT_EQ(TableLines(text, "ObjectTable"), "ObjectTable-01 = TCP\n"
                                               "ObjectTable-02 = %P6\n"
                                               "ObjectTable-01 = ANYHOST\n"
                                               "ObjectTable-02 = %A0.0.0.0 %M0.0.0.0\n");
}
