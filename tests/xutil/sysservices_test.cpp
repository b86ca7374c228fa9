// Registry and system services: the RunOnce entry, the serial port list, the common-controls
// version and opening documents and programs.
#include "xutil/xutil.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs the library against the live system: the registry, the loaded common controls and cmd.exe.
// What the library writes is read back through plain Win32 calls, and what it should list is
// planted the same way first. The registry tests delete their own values again, so the order of
// tests does not matter. The serial port test needs the right to write under HKEY_LOCAL_MACHINE
// and stops at its first assertion without it.
static const char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Failures come back as texts in angle brackets, which cannot equal a quoted path and show in the
// test output what went wrong.
static std::string ReadRunOnce(const char* name) {
    char data[2048] = {};
    // A registry string may be stored without its terminator; the last byte of the zeroed buffer
    // is kept back so that the text always ends.
    DWORD size = sizeof data - 1, type = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunOnce, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "<no key>";
    LONG rc = RegQueryValueExA(key, name, NULL, &type, (BYTE*)data, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return "<no value>";
    return type == REG_SZ ? data : "<not a string>";
}

// A missing key or value is ignored, so this can run before the value exists as well as after.
static void DeleteRunOnce(const char* name) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunOnce, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

TEST(RunOnce, WritesQuotedProgramPathUnderWindowTitleOrFileName) {
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof path);
    // The path of a module is a full path, so a backslash is found and the name starts right
    // behind it.
    std::string fileName = strrchr(path, '\\') + 1;
    HWND window = CreateWindowA("STATIC", "Olvarn RunOnce Test", WS_OVERLAPPED, 0, 0, 10, 10, NULL,
                                NULL, NULL, NULL);
    ASSERT_NE(nullptr, window);
    struct {
        HWND window;
        std::string name;
    } cases[] = {{NULL, fileName}, {window, "Olvarn RunOnce Test"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the value first proves that the text read below was written by this call and
        // not left by an earlier run.
        DeleteRunOnce(c.name.c_str());
        EXPECT_EQ(1, xUtilRegisterRunOnce(c.window));
        EXPECT_EQ(std::string("\"") + path + "\"", ReadRunOnce(c.name.c_str()));
        // Without this, Windows would start the test program at the next logon.
        DeleteRunOnce(c.name.c_str());
    }
    DestroyWindow(window);
}

static const char kSerialComm[] = "Hardware\\DeviceMap\\SerialComm";

TEST(SerialPorts, ListsEachPortOnceWithoutRegardToCase) {
    HKEY key;
    // Opens the key, or creates it on a machine that has none; a volatile key created here is gone
    // after a restart.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, NULL, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, NULL, &key, NULL));
    struct {
        const char* value;
        DWORD type;
        const char* data;
    } values[] = {
        {"OlvarnTestA", REG_SZ, "OLVCOM9"},
        {"OlvarnTestB", REG_SZ, "olvcom9"}, // the same port in other letters
        {"OlvarnTestC", REG_SZ, "OLVCOM8"},
        {"OlvarnTestD", REG_SZ, ""},
        {"OlvarnTestE", REG_DWORD, "\1\0\0"},
    };
    // The size of a string includes its terminator. For the DWORD the three written bytes and the
    // literal's own terminator make the four bytes, the number 1.
    for (const auto& v : values)
        RegSetValueExA(key, v.value, 0, v.type, (const BYTE*)v.data,
                       v.type == REG_DWORD ? 4 : (DWORD)strlen(v.data) + 1);
    // The entries are copied into strings before the next call rebuilds the list, and the test
    // values are removed before any check can fail.
    std::vector<std::string> ports = MultiStrEntries(xUtilEnumSerialPorts());
    for (const auto& v : values)
        RegDeleteValueA(key, v.value);
    RegCloseKey(key);

    // Either spelling of the doubled port may survive, so nine is counted without regard to case;
    // eight has one spelling and is compared exactly.
    int nine = 0, eight = 0;
    for (const auto& p : ports) {
        EXPECT_FALSE(p.empty());
        if (_stricmp(p.c_str(), "OLVCOM9") == 0) nine++;
        if (p == "OLVCOM8") eight++;
    }
    EXPECT_EQ(1, nine);
    EXPECT_EQ(1, eight);
    // Rebuilt on each call: the removed test ports are gone.
    for (const auto& p : MultiStrEntries(xUtilEnumSerialPorts()))
        EXPECT_NE(0, _strnicmp(p.c_str(), "OLVCOM", 6)) << p;
}

TEST(Comctl32Version, ReportsLoadedLibraryVersion) {
    // Both start values lie outside the accepted ranges, so the checks fail if the call leaves
    // either one unwritten.
    DWORD major = 0, minor = 99;
    EXPECT_EQ(1, xUtilGetComctl32Version(&major, &minor));
    EXPECT_GE(major, 4u);
    EXPECT_LE(major, 6u);
    EXPECT_LT(minor, 99u);
}

TEST(ShellOpen, StartsProgramsAndReportsFailure) {
    TempDir d;
    std::string marker = d / "marker.txt";
    // The quotes keep a temporary path with spaces together as one redirection target.
    std::string parameters = "/c echo opened> \"" + marker + "\"";
    EXPECT_EQ(1, xUtilShellOpen("cmd.exe", parameters.c_str(), 1));
    // Done once cmd has written and closed the file: only then does it open without sharing.
    EXPECT_TRUE(WaitUntilQuiet(
        [&] {
            HANDLE h = CreateFileA(marker.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
            if (h == INVALID_HANDLE_VALUE) return false;
            // The exclusive handle has to be closed first, or it would block ReadTextFile from
            // opening the same file.
            CloseHandle(h);
            return ReadTextFile(marker).find("opened") != std::string::npos;
        },
        10000, "cmd to write the marker file"));
    EXPECT_EQ(0, xUtilShellOpen((d / "no such file.qvf").c_str(), NULL, 1));
}
