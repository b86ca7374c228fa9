// brontav.exe started inside the test's network namespace (run_in_netns.sh) with the simulated
// routers, and the steps that drive its windows from this process: the shell's end-to-end
// tests share them.
#pragma once

#include "../device/devtest.h"
#include "shelltest.h"

#include <commctrl.h>
#include <prsht.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

static const DWORD kWaitMs = 30000;

#define REQUIRE_NETNS()                                                                            \
    do {                                                                                           \
        if (EnvText("DEVSIM_NETNS").empty())                                                       \
            GTEST_SKIP() << "runs inside the test's network namespace only (run_in_netns.sh)";     \
    } while (0)

inline std::string Path(const char* zPath) {
    std::string p = zPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

inline std::string SimLogText();

struct Router {
    const char* name;
    const char* address;
    const char* password; // as the list keeps it
};
static const Router kOffice = {"Office", "10.77.0.2", ""};
static const Router kWarehouse = {"Warehouse", "10.77.0.3", ""};
static const Router kGateway = {"Gateway", "10.77.0.4", "olvarn"};

// The program in a folder of its own with the description set, the filter plug-in and the
// monitor's stand-in, the given routers in its root folder.
struct NetnsProgram : Program {
    explicit NetnsProgram(std::vector<Router> routers, const std::string& options = "") {
        DevSocketsStart(); // the simulator's control socket
        CopyFileA(Path(OLVARN_DESCRIPTIONS).c_str(), dir.File("bronolvr.dsc").c_str(), FALSE);
        CopyFileA(Path(OLVARN_FILTER_DLL).c_str(), dir.File("brontav.dll").c_str(), FALSE);
        CopyFileA(Path(OLVARN_KESTRO_STUB).c_str(), dir.File("kestro.exe").c_str(), FALSE);
        std::string ini =
            "[Options]\r\nSearchAtStartup=0\r\n" +
            std::string(options.find("DontAskForExit") == std::string::npos ? "DontAskForExit=1\r\n"
                                                                            : "") +
            options + "\r\n[DeviceList]\r\nCount=" + std::to_string(routers.size()) + "\r\n";
        int n = 1;
        for (const Router& r : routers) {
            std::string k = std::to_string(n++);
            ini += k + "_Name=" + r.name + "\r\n" + k + "_Parameters=1;" +
                   xUtilEncodePassword(r.password) + ";IP;" + r.address + ";3;\r\n";
        }
        WriteText(Ini(), ini);
        count = routers.size();
    }
    HWND main = NULL;
    size_t count = 0;
    // Starts the program and waits until its start-up check has asked every device and ended,
    // then selects every device.
    bool Run(const std::function<void()>& prepare = nullptr) {
        SimReset();
        if (prepare) prepare();
        if (!Start("")) return false;
        main = MainWindow(kWaitMs);
        if (!main) return false;
        auto checked =
            WaitUntilQuiet([&] { return CountOf(SimLogText(), "\"file\": \"sysinfo\"") >= count; },
                           kWaitMs, "the start-up check of every device");
        EXPECT_TRUE(checked);
        if (!checked) return false;
        SendMessageA(main, WM_COMMAND, CMD_SELECT_ALL, 0);
        auto idle =
            WaitUntilQuiet([&] { return Idle(); }, kWaitMs, "the end of the start-up check");
        EXPECT_TRUE(idle);
        return (bool)idle;
    }
    void Command(UINT id) { PostMessageA(main, WM_COMMAND, id, 0); }
    // The status text of a row of the list, as the list shows it.
    bool Idle() const {
        // The toolbar's Check button is enabled exactly while no job runs.
        return SendMessageA(GetDlgItem(main, IDC_TOOLBAR), TB_ISBUTTONENABLED, CMD_CHECK, 0) != 0;
    }
    void Close() {
        PostMessageA(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(Wait(kWaitMs), 0) << "the program did not end";
    }
};

inline std::string DeviceConfig(const char* address) {
    return SimState(address);
}

// Types a file name into the system's file dialog and confirms it.
inline void ChooseFile(HWND dialog, const std::string& path) {
    HWND edit = GetDlgItem(dialog, 0x480);       // edt1
    if (!edit) edit = GetDlgItem(dialog, 0x47c); // cmb13
    ASSERT_TRUE(edit != NULL) << "no file name field";
    SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)path.c_str());
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

inline std::string SimLogText() {
    SimControl("{\"op\": \"sync\"}");
    return ReadText(Path(EnvText("DEVSIM_LOG").c_str()));
}

// Windows of a dialog, found by class and text (another process's controls carry their item
// only in memory that this process cannot read).
struct ChildFind {
    const char* cls;
    std::string text; // "" for any
    int nth;
    HWND found;
};
inline BOOL CALLBACK FindChild(HWND child, LPARAM param) {
    ChildFind* f = (ChildFind*)param;
    char cls[64] = "", text[512] = "";
    GetClassNameA(child, cls, sizeof cls);
    SendMessageA(child, WM_GETTEXT, sizeof text, (LPARAM)text);
    if (_stricmp(cls, f->cls) == 0 && (f->text.empty() || f->text == text) && f->nth-- == 0) {
        f->found = child;
        return FALSE;
    }
    return TRUE;
}
inline HWND Child(HWND parent, const char* cls, const std::string& text, int nth = 0) {
    ChildFind f = {cls, text, nth, NULL};
    EnumChildWindows(parent, FindChild, (LPARAM)&f);
    return f.found;
}

// Types a text into an edit as the keyboard would: everything selected, then the characters.
inline void Type(HWND edit, const char* text) {
    SendMessageA(edit, WM_SETFOCUS, 0, 0);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, WM_CHAR, VK_BACK, 0);
    for (const char* p = text; *p; p++)
        SendMessageA(edit, WM_CHAR, (WPARAM)(unsigned char)*p, 0);
}

// Chooses an entry of a drop-down list as the user does, with the notification to its parent.
inline void Choose(HWND combo, const char* text) {
    int index = (int)SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
    ASSERT_GE(index, 0) << text;
    SendMessageA(combo, CB_SETCURSEL, index, 0);
    SendMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 (LPARAM)combo);
}

inline HWND CurrentPage(HWND sheet) {
    return (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
}

// The wizard set and the new-file defaults lie beside the description set.
inline void CopyWizardSet(const Program& program) {
    std::string dsc = Path(OLVARN_DESCRIPTIONS);
    std::string folder = dsc.substr(0, dsc.rfind('\\') + 1);
    for (const char* name : {"bronolvr.wiz", "bronfile.dsc"})
        CopyFileA((folder + name).c_str(), program.dir.File(name).c_str(), FALSE);
}

// Presses a wizard button once the sheet's current page holds a child of that class and text.
inline bool WizardPage(HWND sheet, const char* cls, const char* text, const char* what) {
    return WaitUntil([&] { return Child(CurrentPage(sheet), cls, text) != NULL; }, kWaitMs, what);
}

// Opens the Setup Wizard of a configured router (its list offers "Internet access and DHCP"
// and "Security and contact", no DEFAULT) and goes on with the wizard at that index; the
// wizard's sheet, NULL after a failure.
inline HWND StartSetupWizard(NetnsProgram& program, const char* caption, int wizard) {
    program.Command(CMD_WIZARD);
    HWND sheet = program.Dialog(caption, kWaitMs);
    EXPECT_TRUE(sheet != NULL) << "no setup wizard";
    if (!sheet) return NULL;
    HWND list = Child(CurrentPage(sheet), "ListBox", "");
    EXPECT_TRUE(list != NULL) << "the start page lists the wizards";
    if (!list) return NULL;
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
    SendMessageA(list, LB_SETCURSEL, wizard, 0);
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    return sheet;
}
