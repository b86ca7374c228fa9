// Screenshots of every page and dialog of the plug-in in its five languages, for people to
// look at (tools/screenshot-filter.sh runs this case; it is not part of the test run). Each
// view is shown through the same controls a user works, and the screen is copied into
// FILTER_SHOTS/<view>-<language>.bmp while it is open.
#include "hosttest.h"
#include "uidrive.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// Walks the plug-in's pages and dialogs once per language and saves the whole screen at each stop.
// For each language the test fills the rule and object tables, opens the sheet and drives it by
// control messages, then does the same with the wizard. A modal dialog keeps the call that opened
// it from returning, so those parts are UiScript steps that RunScript works through while the
// opening call is still running. Shoot lets the windows paint and calls SaveScreen, which builds
// the file name from gShotDir and gLanguage, so both must be set before the first shot.
std::string gShotDir, gLanguage;

// The screen as a 24-bit bitmap file.
void SaveScreen(const std::string& name) {
    HDC screen = GetDC(NULL);
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so the old object
    // goes back before the pixels are read.
    SelectObject(memory, old);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    // Bitmap rows are padded to a multiple of four bytes: a width of 1366 gives 4098 bytes of
    // pixels, and 4101 with its low two bits cleared is 4100.
    DWORD row = ((DWORD)width * 3 + 3) & ~3u;
    std::vector<BYTE> pixels((size_t)row * (size_t)height);
    GetDIBits(memory, bitmap, 0, (UINT)height, pixels.data(), (BITMAPINFO*)&info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // A 24-bit bitmap has no colour table, so the pixels start right after the two headers, at 14
    // + 40 = 54 bytes.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + (DWORD)pixels.size();
    std::string path = gShotDir + "\\" + name + "-" + gLanguage + ".bmp";
    FILE* out = fopen(path.c_str(), "wb");
    // The assertion leaves only this function: the case is marked as failed, but the caller goes
    // on to the next view.
    ASSERT_NE(out, nullptr) << path;
    fwrite(&file, sizeof file, 1, out);
    fwrite(&info, sizeof info, 1, out);
    fwrite(pixels.data(), 1, pixels.size(), out);
    fclose(out);
}

// Lets the windows paint, then shoots.
void Shoot(const std::string& name) {
    DWORD start = GetTickCount();
    // The unsigned difference stays right even when the tick count wraps to zero during the wait.
    while (GetTickCount() - start < 400) {
        PumpMessages();
        Sleep(10);
    }
    SaveScreen(name);
}

// The modal window that is active now, once it is another than before.
bool NewActive(HWND before, HWND* found) {
    HWND active = GetActiveWindow();
    // The caller's handle is written only on success, so a step that is tried again keeps its
    // earlier value until the new window is visible.
    if (!active || active == before || !IsWindowVisible(active)) return false;
    *found = active;
    return true;
}

class FilterScreens : public FilterHostTest {};

} // namespace

TEST_F(FilterScreens, DISABLED_EveryPageAndDialogInFiveLanguages) {
    const char* dir = getenv("FILTER_SHOTS");
    ASSERT_NE(dir, nullptr) << "FILTER_SHOTS names the folder of the screenshots";
    gShotDir = dir;
    struct {
        LANGID id;
        const char* name;
    } languages[] = {{0x409, "en"}, {0x407, "de"}, {0x40C, "fr"}, {0x410, "it"}, {0x413, "nl"}};
    device.featureWord = 0x0100; // with the VPN page
    section->moduleParams = TestList({"macfilter", "1"});
    for (const auto& language : languages) {
        SCOPED_TRACE(language.name);
        gLanguage = language.name;
        // Set before the entry is chosen and the first window opens, so that everything opened in
        // this pass runs under the same locale.
        SetThreadLocale(MAKELCID(language.id, SORT_DEFAULT));
        UseEntry("PluginIpFilterCfg");
        // A rule that cannot be read first: the correction dialog.
        SetRows(objects, {{"TCP", "%P6"}});
        // The object table holds only TCP, so the reference to NOPE has nothing to resolve to and
        // the rule cannot be read.
        SetRows(rules, {{"Broken", "TCP", "%L NOPE", "%L", "1", "0"}});
        UiScript bad;
        HWND correction = NULL;
        bad.Add("the correction dialog", [&] {
            // No sheet is up yet, so there is no earlier window to tell apart and NULL lets any
            // visible active window count.
            if (!NewActive(NULL, &correction)) return false;
            Shoot("bad-rule");
            // Posted, so the step returns before the dialog handles the cancel and closes.
            PostMessageA(correction, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        alignas(8) BYTE badRecord[PROPSHEETPAGEA_V2_SIZE] = {};
        HWND badSheet = NULL;
        // The correction dialog comes up while the sheet is being opened, so OpenSheet itself has
        // to run under the script.
        ASSERT_TRUE(RunScript(bad, [&] { badSheet = OpenSheet(badRecord); }));
        DestroyWindow(badSheet);

        SetRows(objects, {{"TCP", "%P6"}, {"ANY", ""}, {"ANYHOST", "%A0.0.0.0 %M0.0.0.0"}});
        SetRows(rules,
                {{"Web", "TCP", "ANYHOST", "%S80,443 %A10.0.0.5", "1", "0"},
                 {"Block", "ANY", "%A172.16.0.0 %M255.255.0.0 %Hbranch", "ANYHOST", "512", "1"},
                 {"Lan", "TCP", "%L", "%A10.0.0.1-10.0.0.9", "256", "0"}});
        alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};
        HWND sheet = OpenSheet(record);
        ASSERT_NE(sheet, nullptr);
        SetWindowPos(sheet, NULL, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        HWND page = CurrentPage(sheet);
        HWND list = GetDlgItem(page, 10300);
        LVITEMA item = {};
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, 1, (LPARAM)&item);
        Shoot("filterpage");

        UiScript script;
        HWND ruleSheet = NULL, dialog = NULL;
        // This step fills ruleSheet, which the later steps use, so it has to come first.
        script.Add("the rule sheet", [&] { return NewActive(sheet, &ruleSheet); });
        for (int i = 0; i < 4; i++) {
            static const char* names[] = {"rule-general", "rule-stations", "rule-service",
                                          "rule-vpn"};
            // The step runs after the loop has ended, so i is captured by value; a reference to it
            // would dangle.
            script.Add(names[i], [&, i] {
                SendMessageA(ruleSheet, PSM_SETCURSEL, (WPARAM)i, 0);
                HWND shown = CurrentPage(ruleSheet);
                // Selects the first station so that the picture shows a list with a selection.
                if (i == 1) SendDlgItemMessageA(shown, 10422, LB_SETCURSEL, 0, 0);
                if (i == 0) Click(shown, 10410);
                Shoot(names[i]);
                return true;
            });
        }
        script.Add("the station dialog", [&] {
            SendMessageA(ruleSheet, PSM_SETCURSEL, 1, 0);
            // A sent click would not return until the station dialog closed, and the step that
            // closes it could then never run.
            PostMessageA(CurrentPage(ruleSheet), WM_COMMAND, MAKEWPARAM(10424, BN_CLICKED),
                         (LPARAM)GetDlgItem(CurrentPage(ruleSheet), 10424));
            return true;
        });
        script.Add("the station dialog (physical address)", [&] {
            if (!NewActive(ruleSheet, &dialog)) return false;
            Shoot("station-mac");
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        script.Add("the rule sheet again", [&] {
            // Waits until the station dialog is gone and the rule sheet is active again;
            // cancelling the sheet then lets the click that opened it return.
            if (GetActiveWindow() != ruleSheet) return false;
            PostMessageA(ruleSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
            return true;
        });
        ASSERT_TRUE(RunScript(script, [&] { Click(page, 10302); }));

        // Without the "macfilter" parameter the station dialog has no physical address.
        free(section->moduleParams);
        section->moduleParams = NULL;
        UiScript plain;
        plain.Add("the rule sheet", [&] {
            if (!NewActive(sheet, &ruleSheet)) return false;
            SendMessageA(ruleSheet, PSM_SETCURSEL, 1, 0);
            HWND stations = CurrentPage(ruleSheet);
            // This pass goes through the page's other station list and its button, where the first
            // pass used 10422 and 10424.
            SendDlgItemMessageA(stations, 10432, LB_SETCURSEL, 0, 0);
            PostMessageA(stations, WM_COMMAND, MAKEWPARAM(10434, BN_CLICKED),
                         (LPARAM)GetDlgItem(stations, 10434));
            return true;
        });
        plain.Add("the station dialog", [&] {
            if (!NewActive(ruleSheet, &dialog)) return false;
            Shoot("station");
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        plain.Add("the rule sheet again", [&] {
            if (GetActiveWindow() != ruleSheet) return false;
            PostMessageA(ruleSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
            return true;
        });
        // The index counts from zero, so this picks the third entry, where the first pass opened
        // the second.
        SendMessageA(list, LVM_SETITEMSTATE, 2, (LPARAM)&item);
        ASSERT_TRUE(RunScript(plain, [&] { Click(page, 10302); }));
        // Put back for the next language, whose first pass needs the physical address in the
        // station dialog again.
        section->moduleParams = TestList({"macfilter", "1"});
        DestroyWindow(sheet);

        // The wizard, emulated, from the intro page through every page of both modes.
        UseEntry("PluginIpFilterWiz");
        alignas(8) BYTE intro[PROPSHEETPAGEA_V2_SIZE] = {};
        ((PROPSHEETPAGEA*)intro)->dwSize = PROPSHEETPAGEA_V1_SIZE;
        ASSERT_TRUE(LoadWizardPluginPage(section, (PROPSHEETPAGEA*)intro, &device));
        PROPSHEETHEADERA header = {};
        header.dwSize = PROPSHEETHEADERA_V1_SIZE;
        // A modeless sheet makes PropertySheetA return the window handle at once, so the wizard
        // can be driven directly, without a script.
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_WIZARD;
        header.pszCaption = "Wizard";
        header.nPages = 1;
        header.ppsp = (PROPSHEETPAGEA*)intro;
        HWND wizard = (HWND)PropertySheetA(&header);
        ASSERT_NE(wizard, nullptr);
        SetWindowPos(wizard, NULL, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // The header names one page only and the others are added later; index 7 exists once there
        // are at least eight.
        ASSERT_TRUE(WaitUntil([&] { return SendMessageA(wizard, PSM_INDEXTOPAGE, 7, 0) != 0; },
                              5000, "the wizard's pages"));
        // Sent rather than posted, so the sheet has handled the button before CurrentPage is asked
        // for the new page.
        auto next = [&] { SendMessageA(wizard, PSM_PRESSBUTTON, PSBTN_NEXT, 0); };
        Shoot("wiz-intro");
        next();
        SetDlgItemTextA(CurrentPage(wizard), 10400, "Office");
        Click(CurrentPage(wizard), 10411);
        Shoot("wiz-name");
        next();
        Click(CurrentPage(wizard), 10421);
        Shoot("wiz-source");
        next();
        Shoot("wiz-dest");
        next();
        Click(CurrentPage(wizard), 10511);
        Click(CurrentPage(wizard), 10517);
        Shoot("wiz-service");
        UiScript custom;
        custom.Add("the custom services dialog", [&] {
            if (!NewActive(wizard, &dialog)) return false;
            Click(dialog, 10472);
            Click(dialog, 10482);
            SetDlgItemTextA(dialog, 10479, "80,443");
            Shoot("custom-services");
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            return true;
        });
        // Only this button opens a modal dialog on the wizard's way, so it alone needs a script.
        ASSERT_TRUE(RunScript(custom, [&] { Click(CurrentPage(wizard), 10518); }));
        next();
        Shoot("wiz-summary");
        next();
        Shoot("wiz-finish");
        // Back to the intro page for the delete mode.
        for (int i = 0; i < 6; i++)
            SendMessageA(wizard, PSM_PRESSBUTTON, PSBTN_BACK, 0);
        // Six Next presses led from the intro to the finish page, so six Back presses return to
        // it, and this choice sends Next to the delete page.
        Click(CurrentPage(wizard), 10501);
        next();
        Shoot("wiz-delete");
        DestroyWindow(wizard);
    }
}
