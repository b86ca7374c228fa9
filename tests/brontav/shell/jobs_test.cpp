// The device jobs' parts that need no device: the rate meter and percent of the progress
// dialog, the monitor's hand-over records and its start, and the system-folder lookup of the
// telnet client.
#include "shelltest.h"

#include <stdlib.h>
#include <string.h>

TEST(RateMeter, ShowsARateOnlyOnceEverySampleHoldsData) {
    RateMeter* meter = RateMeterNew(10);
    ASSERT_TRUE(meter != NULL);
    for (int i = 0; i < 9; i++) {
        RateMeterAddAt(meter, 1000u * (i + 1), 1000u + 200u * i);
        EXPECT_EQ(RateMeterRate(meter), 0u) << "sample " << i;
    }
    RateMeterAddAt(meter, 10000, 1000 + 200 * 9);
    // 9,000 bytes in 1.8 s.
    EXPECT_EQ(RateMeterRate(meter), 5000u);
    // Equal bytes add nothing; fewer bytes (the next device) start over.
    RateMeterAddAt(meter, 10000, 5000);
    EXPECT_EQ(RateMeterRate(meter), 5000u);
    EXPECT_EQ(RateMeterAddAt(meter, 10, 5200), 0);
    EXPECT_EQ(RateMeterRate(meter), 0u);
    free(meter);
}

TEST(RateMeter, LargeTransfersAndTheTickWrapDoNotOverflow) {
    RateMeter* meter = RateMeterNew(2);
    ASSERT_TRUE(meter != NULL);
    // 5 GB in 1 s, across the wrap of the millisecond tick.
    RateMeterAddAt(meter, 1ull << 32, 0xFFFFFE00u);
    RateMeterAddAt(meter, (1ull << 32) + 5000000000ull, 0xFFFFFE00u + 1000u);
    EXPECT_EQ(RateMeterRate(meter), 5000000000ull);
    free(meter);
}

TEST(ProgressPercent, IsComputedInSixtyFourBits) {
    struct {
        uint32_t count, total, percent;
    } cases[] = {
        {500000, 1000000, 50},          {0, 0, 0},     {1, 3, 33},
        {3000000000u, 4000000000u, 75}, {50, 40, 100}, {4294967295u, 4294967295u, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPercent(c.count, c.total), c.percent) << c.count << "/" << c.total;
}

TEST(ShellSystemProgram, FindsOnlyBareNamesInTheSystemFolder) {
    char path[MAX_PATH], system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    ASSERT_TRUE(ShellSystemProgram("notepad.exe", path, sizeof path));
    EXPECT_EQ(std::string(path), std::string(system) + "\\notepad.exe");
    EXPECT_FALSE(ShellSystemProgram("no-such-client.exe", path, sizeof path));
    EXPECT_FALSE(ShellSystemProgram("..\\notepad.exe", path, sizeof path));
    EXPECT_FALSE(ShellSystemProgram("C:notepad.exe", path, sizeof path));
    EXPECT_FALSE(ShellSystemProgram("notepad.exe", path, 8)); // does not fit: never cut
}

struct MonitorRecords : MainWindowFixture {};

TEST_F(MonitorRecords, HoldEachSelectedIpDeviceWithItsPassword) {
    SetUpProgram("[Options]\r\nSearchAtStartup=0\r\n\r\n[DeviceList]\r\nCount=3\r\n"
                 "1_Name=One\r\n1_Parameters=0;" +
                 std::string(xUtilEncodePassword("public")) +
                 ";IP;10.1.2.3;10;\r\n2_Name=Console\r\n2_Parameters=0;;COM;COM1;\r\n"
                 "3_Name=Two\r\n3_Parameters=0;;IP;10.1.2.4;10;\r\n");
    DevListSelectAll(window, 1);
    size_t size = 0;
    unsigned char* block = MonitorBuildRecords(window, &size);
    ASSERT_TRUE(block != NULL);
    // One with "public" (12 + 6 bytes), the serial device left out, Two with no password.
    ASSERT_EQ(size, 18u + 12u);
    uint32_t length, address;
    memcpy(&length, block, 4);
    memcpy(&address, block + 4, 4);
    EXPECT_EQ(length, 18u);
    char text[16];
    EXPECT_STREQ(xUtilFormatIPv4(address, text, sizeof text), "10.1.2.3");
    EXPECT_STREQ((const char*)block + 8, "public");
    memcpy(&length, block + 18, 4);
    memcpy(&address, block + 22, 4);
    EXPECT_EQ(length, 12u);
    EXPECT_STREQ(xUtilFormatIPv4(address, text, sizeof text), "10.1.2.4");
    EXPECT_EQ(block[26], 0);
    free(block);
    DevListSelectAll(window, 0);
    EXPECT_TRUE(MonitorBuildRecords(window, &size) == NULL);
}

static std::string WinPath(const char* zPath) {
    std::string p = zPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

static bool WaitForText(const std::string& file, const std::string& text, DWORD ms) {
    DWORD start = GetTickCount();
    while (ReadText(file).find(text) == std::string::npos) {
        if (GetTickCount() - start > ms) return false;
        Sleep(50);
    }
    return true;
}

// Starts the program with its settings (the search at start-up and the exit question off,
// then the given options and device list), a copy of a stand-in program beside it, and every
// device selected; its main window, or NULL.
static HWND StartWithDevices(Program& program, const char* standIn, const std::string& options,
                             const std::string& devices) {
    if (standIn)
        CopyFileA(WinPath(OLVARN_KESTRO_STUB).c_str(), program.dir.File(standIn).c_str(), FALSE);
    WriteText(program.Ini(), "[Options]\r\nSearchAtStartup=0\r\nDontAskForExit=1\r\n" + options +
                                 "\r\n[DeviceList]\r\n" + devices);
    if (!program.Start("")) return NULL;
    HWND main = program.MainWindow(30000);
    if (main) SendMessageA(main, WM_COMMAND, CMD_SELECT_ALL, 0);
    return main;
}

TEST(Program, MonitorDeviceHandsTheDevicesOverWithoutPasswordsOnTheCommandLine) {
    Program program;
    HWND main = StartWithDevices(program, "kestro.exe", "",
                                 "Count=2\r\n1_Name=Office\r\n1_Parameters=0;" +
                                     std::string(xUtilEncodePassword("s3cret")) +
                                     ";IP;10.77.0.2;10;\r\n2_Name=Warehouse\r\n"
                                     "2_Parameters=0;;IP;10.77.0.3;10;\r\n");
    ASSERT_TRUE(main != NULL);
    PostMessageA(main, WM_COMMAND, CMD_MONITOR, 0);
    const std::string devices = program.dir.File("kestro-devices.txt");
    ASSERT_TRUE(WaitForText(devices, "10.77.0.3 \n", 30000))
        << "no devices handed over: " << ReadText(devices);
    EXPECT_EQ(ReadText(devices), "10.77.0.2 s3cret\n10.77.0.3 \n");
    const std::string args = ReadText(program.dir.File("kestro-args.txt"));
    // Started once, by its full path, with nothing on its command line but that path.
    EXPECT_EQ(args, "\"" + program.dir.File("kestro.exe") + "\"\n");
    // A second Monitor Device goes to the running instance: no second start.
    PostMessageA(main, WM_COMMAND, CMD_MONITOR, 0);
    ASSERT_TRUE(WaitForText(devices, "10.77.0.3 \n10.77.0.2 s3cret\n", 30000)) << ReadText(devices);
    EXPECT_EQ(ReadText(program.dir.File("kestro-args.txt")), args);
    HWND stub = FindWindowA("KestroWindowClass", NULL);
    if (stub) PostMessageA(stub, WM_CLOSE, 0, 0);
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.Wait(30000), 0);
}

// The text of a message box of another process: its static texts, joined.
static BOOL CALLBACK CollectText(HWND child, LPARAM param) {
    char cls[32] = "", text[1024] = "";
    GetClassNameA(child, cls, sizeof cls);
    SendMessageA(child, WM_GETTEXT, sizeof text, (LPARAM)text);
    if (_stricmp(cls, "Static") == 0) *(std::string*)param += text;
    return TRUE;
}

TEST(Program, OptionsAndNewConfigurationFileOpenTheirDialogs) {
    Program program;
    HWND main = StartWithDevices(program, NULL, "", "Count=0\r\n");
    ASSERT_TRUE(main != NULL);
    struct {
        UINT command;
        const char* caption;
    } cases[] = {{CMD_OPTIONS, "Options"}, {CMD_NEW_CFGFILE, "New Configuration File"}};
    for (const auto& c : cases) {
        PostMessageA(main, WM_COMMAND, c.command, 0);
        HWND dialog = program.Dialog(c.caption, 30000);
        ASSERT_TRUE(dialog != NULL) << "no dialog for " << c.caption;
        PostMessageA(dialog, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitUntilQuiet([&] { return !IsWindow(dialog); }, 30000,
                                   "the dialog to close"))
            << c.caption;
    }
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.Wait(30000), 0);
}

TEST(Program, TelnetClientOutsideTheSystemFolderIsNotStarted) {
    Program program;
    // A client named with a relative folder would be looked up from wherever the program runs.
    HWND main =
        StartWithDevices(program, "telnet.exe", "TelnetClient=.\\telnet.exe\r\n",
                         "Count=1\r\n1_Name=Office\r\n1_Parameters=0;;IP;10.77.0.2;10;\r\n");
    ASSERT_TRUE(main != NULL);
    PostMessageA(main, WM_COMMAND, CMD_TELNET, 0);
    HWND box = program.Dialog("Brontavel", 30000);
    ASSERT_TRUE(box != NULL) << "no message for the refused client";
    std::string text;
    EnumChildWindows(box, CollectText, (LPARAM)&text);
    EXPECT_NE(text.find("Couldn't execute the external program!"), std::string::npos) << text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(FileExists(program.dir.File("kestro-args.txt"))) << "the client was started";
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.Wait(30000), 0);
}
