// brontav.exe as a user starts it: from a program folder of its own with its settings file and
// description files, driven by window messages, closed, and its settings file read back.
#include "shelltest.h"

#include <prsht.h>
#include <string.h>

static const DWORD kStartMs = 30000;

static std::string SampleIni() {
    return ReadText(DataFile("sample.ini"));
}

static void CopyDescriptions(const Program& program) {
    CopyFileA(DataFile("brontest.dsc").c_str(), program.dir.File("brontest.dsc").c_str(), FALSE);
}

// The text a window answers to WM_GETTEXT (GetWindowText of another process's window reads
// only its caption).
static std::string RemoteWindowText(HWND window) {
    char text[512] = "";
    SendMessageA(window, WM_GETTEXT, sizeof text, (LPARAM)text);
    return text;
}

TEST(Program, StartsShowsItsListAndWritesItBackOnClose) {
    Program program;
    WriteText(program.Ini(), SampleIni());
    CopyDescriptions(program);
    ASSERT_TRUE(program.Start(""));
    HWND main = program.MainWindow(kStartMs);
    ASSERT_TRUE(main != NULL);
    EXPECT_EQ(RemoteWindowText(main), "Brontavel");
    // The shown folder (Branches/Lyon) holds two devices.
    HWND status = GetDlgItem(main, IDC_STATUS);
    EXPECT_EQ(RemoteWindowText(status), "2 Device(s)");
    EXPECT_TRUE(FileExists(program.dir.File("Config")));
    EXPECT_TRUE(FileExists(program.dir.File("Firmware")));
    // A new folder under the shown one, named by ending the label edit; then another view.
    SendMessageA(main, WM_COMMAND, CMD_NEW_FOLDER, 0);
    SendMessageA(GetDlgItem(main, IDC_TREE), TVM_ENDEDITLABELNOW, FALSE, 0);
    SendMessageA(main, WM_COMMAND, CMD_VIEW_LIST, 0);
    SendMessageA(main, WM_COMMAND, CMD_VIEW_STATUSBAR, 0);
    PostMessageA(main, WM_CLOSE, 0, 0); // the exit question is silenced in this INI
    ASSERT_EQ(program.Wait(kStartMs), 0);
    const std::string ini = program.Ini();
    EXPECT_EQ(IniValue(ini, "DeviceList/Branches/Lyon/New Folder", "Count"), "0");
    EXPECT_EQ(IniValue(ini, "DeviceList/Branches/Milano", "Count"), "0");
    EXPECT_EQ(IniValue(ini, "DeviceList", "Count"), "3");
    EXPECT_EQ(IniValue(ini, "DeviceList", "1_Parameters"),
              std::string("0;") + xUtilEncodePassword("secret") + ";IP;127.0.0.1:1069;10;");
    EXPECT_EQ(IniValue(ini, "DeviceList/Branches/Lyon", "2_Name"), "Lyon warehouse");
    EXPECT_EQ(IniValue(ini, "Options", "CurrentFolder"), "Branches/Lyon");
    EXPECT_EQ(IniValue(ini, "Window", "ViewStyle"), "3");
    EXPECT_EQ(IniValue(ini, "Window", "ShowStatusBar"), "0");
    EXPECT_EQ(IniValue(ini, "Window", "FolderTree").substr(0, 2), "1,");
    EXPECT_NE(IniValue(ini, "Window", "XSize"), "\x01");
    // No password is written as typed.
    EXPECT_EQ(ReadText(ini).find("secret"), std::string::npos);
    EXPECT_FALSE(FileExists(ini + ".new"));
}

TEST(Program, ExitQuestionIsAskedAndItsSilencingRemembered) {
    Program program;
    WriteText(program.Ini(), "[Options]\r\nSearchAtStartup=0\r\n");
    ASSERT_TRUE(program.Start(""));
    HWND main = program.MainWindow(kStartMs);
    ASSERT_TRUE(main != NULL);
    PostMessageA(main, WM_CLOSE, 0, 0);
    HWND question = program.Dialog("Brontavel", kStartMs);
    ASSERT_TRUE(question != NULL);
    // No keeps the program running.
    PostMessageA(question, WM_COMMAND, IDNO, 0);
    EXPECT_EQ(program.Wait(1500), -1);
    PostMessageA(main, WM_CLOSE, 0, 0);
    question = program.Dialog("Brontavel", kStartMs);
    ASSERT_TRUE(question != NULL);
    SendMessageA(GetDlgItem(question, 10006), BM_SETCHECK, BST_CHECKED, 0);
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    ASSERT_EQ(program.Wait(kStartMs), 0);
    EXPECT_EQ(IniValue(program.Ini(), "Options", "DontAskForExit"), "1");
}

TEST(Program, NewDeviceFromItsDialogIsKept) {
    Program program;
    WriteText(program.Ini(), "[Options]\r\nSearchAtStartup=0\r\nDontAskForExit=1\r\n");
    ASSERT_TRUE(program.Start(""));
    HWND main = program.MainWindow(kStartMs);
    ASSERT_TRUE(main != NULL);
    PostMessageA(main, WM_COMMAND, CMD_NEW_DEVICE, 0);
    HWND sheet = program.Dialog("New Device", kStartMs);
    ASSERT_TRUE(sheet != NULL);
    HWND page = (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_TRUE(page != NULL);
    SetWindowTextA(GetDlgItem(page, IDC_ADDRESS), "127.0.0.9:2069");
    SetWindowTextA(GetDlgItem(page, IDC_PASSWORD), "topsecret");
    SetWindowTextA(GetDlgItem(page, IDC_DESCRIPTION), "Added by the test");
    SendMessageA(GetDlgItem(page, IDC_CHECK_AT_START), BM_SETCHECK, BST_UNCHECKED, 0);
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    // The new device is checked at once; the window stays until it is closed.
    ASSERT_TRUE(WaitUntilQuiet([&] { return !IsWindow(sheet); }, 5000, "the sheet to close"));
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(program.Wait(kStartMs), 0);
    const std::string ini = program.Ini();
    EXPECT_EQ(IniValue(ini, "DeviceList", "Count"), "1");
    EXPECT_EQ(IniValue(ini, "DeviceList", "1_Name"), "Unknown");
    EXPECT_EQ(IniValue(ini, "DeviceList", "1_Description"), "Added by the test");
    EXPECT_EQ(IniValue(ini, "DeviceList", "1_Parameters"),
              std::string("0;") + xUtilEncodePassword("topsecret") + ";IP;127.0.0.9:2069;10;");
    EXPECT_EQ(IniValue(ini, "Options", "OlvarnAddressMRU"), "127.0.0.9:2069;");
}

TEST(Program, SecondStartHandsOverToTheFirstAndEnds) {
    Program program;
    WriteText(program.Ini(), SampleIni());
    ASSERT_TRUE(program.Start(""));
    HWND main = program.MainWindow(kStartMs);
    ASSERT_TRUE(main != NULL);
    ShowWindow(main, SW_MINIMIZE);
    Program second;
    second.process = {};
    // The same installation: the same program file.
    PROCESS_INFORMATION info = {};
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string command = "\"" + program.exe + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    ASSERT_TRUE(CreateProcessA(program.exe.c_str(), line.data(), NULL, NULL, FALSE, 0, NULL,
                               program.dir.path.c_str(), &startup, &info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, kStartMs), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    EXPECT_EQ(program.Wait(0), -1); // the first one runs on, restored
    EXPECT_FALSE(IsIconic(main));
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.Wait(kStartMs), 0);
}

TEST(Program, CloseEndsWithoutAWindow) {
    Program program;
    WriteText(program.Ini(), SampleIni());
    ASSERT_TRUE(program.Start("-close"));
    EXPECT_EQ(program.Wait(kStartMs), 0);
    EXPECT_EQ(program.MainWindow(0), (HWND)NULL);
    // Nothing was started that would write the list.
    EXPECT_EQ(ReadText(program.Ini()), SampleIni());
}

TEST(Program, ShellNewNeverTouchesAnExistingFileAndRemovesOnlyItsOwn) {
    Program program;
    std::string existing = program.dir.File("kept config.qvf");
    WriteText(existing, "(Kept)\r\n");
    std::string fresh = program.dir.File("new config.qvf");
    ASSERT_TRUE(program.Start("-close \"-shellnew:" + existing + "\" -shellnew:\"" + fresh + "\""));
    // Each file opens the New Configuration File dialog; both are cancelled.
    for (int i = 0; i < 2; i++) {
        HWND dialog = program.Dialog("New Configuration File", kStartMs);
        ASSERT_TRUE(dialog != NULL) << "new configuration file dialog " << i + 1;
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        for (int n = 0; n < 200 && IsWindow(dialog); n++)
            Sleep(20);
    }
    EXPECT_EQ(program.Wait(kStartMs), 0);
    EXPECT_EQ(ReadText(existing), "(Kept)\r\n");
    // The new-file dialog ended without a file: the empty file made for it is gone.
    EXPECT_FALSE(FileExists(fresh));
}

TEST(Program, AutoUpdateWithNothingToUpdateEndsWithoutDialogs) {
    // A description without sections, in upper case and quoted, and patterns that find only a
    // file without firmware header: neither starts a search, so no dialog opens.
    Program program;
    WriteText(program.Ini(), SampleIni());
    std::string ini = program.dir.File("Update Desc.INI");
    WriteText(ini, "; no device families\r\n");
    WriteText(program.dir.File("notfw.qvx"), "plain text");
    std::string patterns = program.dir.File("notfw.qvx") + "," + program.dir.File("none*.qvx");
    ASSERT_TRUE(
        program.Start("-close \"-autoupdate:" + ini + "\" -autoupdate:\"" + patterns + "\""));
    EXPECT_EQ(program.Dialog("Firmware Update", 3000), (HWND)NULL);
    EXPECT_EQ(program.Wait(kStartMs), 0);
    EXPECT_EQ(ReadText(program.Ini()), SampleIni());
}

TEST(Program, LanguageOptionAndUnknownOwner) {
    const struct {
        const char* arguments;
        const char* status;
    } cases[] = {
        {"/lang:ger", "2 Ger\xE4t(e)"},
        {"-lang:fre", "2 appareil(s)"},
        {"-lang:ita -owner:0x7777", "2 dispositivo/i"},
        {"-lang:ger -lang:xyz", "2 Ger\xE4t(e)"},
    };
    for (const auto& c : cases) {
        Program program;
        WriteText(program.Ini(), SampleIni());
        ASSERT_TRUE(program.Start(c.arguments));
        HWND main = program.MainWindow(kStartMs);
        ASSERT_TRUE(main != NULL) << c.arguments;
        EXPECT_EQ(RemoteWindowText(GetDlgItem(main, IDC_STATUS)), c.status) << c.arguments;
        PostMessageA(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.Wait(kStartMs), 0) << c.arguments;
    }
}
