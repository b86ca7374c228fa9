// The install and remove engine on a real prefix: files, registry, INI, services, shortcuts,
// programs, uninstall entries, and what a removal leaves for the restart.
#include "testutil.h"

#include <objbase.h>
#include <shlobj.h>
#include <algorithm>

// Runs the setup engine on fixture INF files and then reads the machine back through direct Win32
// calls, so the checks do not rest on the engine's own reports. The install tests open an INF, set
// its target directory id, run sections and then look at files, registry, services and links;
// removal starts from an INF opened afresh or from entries left by an earlier step. Files in use
// are followed through the restart list, which is flattened here to lower case text with a bar for
// each null and searched by two other helpers. Smaller tests call single engine functions
// directly. Tests that change the system first require their own prefix.
static std::string PendingRenames(void) {
    HKEY key;
    std::string joined;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return joined;
    DWORD size = 0, type = 0;
    // The first query asks only for the size. Without the value nothing waits for a restart, and
    // the result stays empty.
    if (RegQueryValueExA(key, "PendingFileRenameOperations", NULL, &type, NULL, &size) ==
            ERROR_SUCCESS &&
        size > 0) {
        std::vector<char> data(size + 2, '\0');
        RegQueryValueExA(key, "PendingFileRenameOperations", NULL, &type, (BYTE*)data.data(),
                         &size);
        for (DWORD i = 0; i < size; i++)
            joined += data[i] ? data[i] : '|';
    }
    RegCloseKey(key);
    std::transform(joined.begin(), joined.end(), joined.begin(), ::tolower);
    return joined;
}

// A delete has nothing between the two nulls after the path, so two bars must follow it; a rename
// has its new name there. The bars also keep a folder "p1" from matching an entry for
// "p1\readme.txt".
static int IsPendingDelete(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    return PendingRenames().find(lower + "||") != std::string::npos;
}

// Windows numbers its service states from 1, so 0 cannot be mistaken for a stopped service. A
// failure to open or query also gives 0.
static DWORD ServiceState(const char* name) {
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, name, SERVICE_QUERY_STATUS) : NULL;
    SERVICE_STATUS status;
    DWORD state = 0;
    if (service && QueryServiceStatus(service, &status)) state = status.dwCurrentState;
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    return state; // 0: no such service
}

static std::string ServiceDisplayName(const char* name) {
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, name, SERVICE_QUERY_CONFIG) : NULL;
    std::string displayName;
    DWORD needed = 0;
    if (service) {
        // Called without a buffer, this fails but reports the bytes needed. The structure and its
        // strings share that one buffer, so the name has to be copied out before the buffer goes.
        QueryServiceConfigA(service, NULL, 0, &needed);
        std::vector<BYTE> data(needed + 16);
        QUERY_SERVICE_CONFIGA* config = (QUERY_SERVICE_CONFIGA*)data.data();
        if (QueryServiceConfigA(service, config, (DWORD)data.size(), &needed))
            displayName = config->lpDisplayName ? config->lpDisplayName : "";
        CloseServiceHandle(service);
    }
    if (manager) CloseServiceHandle(manager);
    return displayName;
}

// Reads the link through the shell's COM object, which needs COM initialised on this thread. The
// result is empty when the object cannot be made or the link cannot be loaded, and *arguments is
// then left untouched.
static std::string LinkTarget(const std::string& link, std::string* arguments) {
    IShellLinkA* shellLink = NULL;
    std::string target;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                (void**)&shellLink)))
        return target;
    IPersistFile* file = NULL;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, (void**)&file))) {
        WCHAR wide[MAX_PATH];
        // IPersistFile takes wide paths only.
        MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(file->Load(wide, STGM_READ))) {
            char text[MAX_PATH] = "";
            shellLink->GetPath(text, sizeof text, NULL, 0);
            target = text;
            // Cleared before its second use, so that a failed GetArguments cannot pass off the
            // path as the arguments.
            text[0] = 0;
            shellLink->GetArguments(text, sizeof text);
            if (arguments) *arguments = text;
        }
        file->Release();
    }
    shellLink->Release();
    return target;
}

static std::string ProgramsFolder(void) {
    char path[MAX_PATH] = "";
    GetShellFolderPath(path, "UPRG");
    return path;
}

// Share mode 0 refuses every other open, including one for deletion, so the file counts as in use
// until the caller closes the handle.
static HANDLE HoldOpen(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
}

// One install of two products followed by the removal of both, on the same target folder and page
// window. The second half depends on the first: what it checks as gone is what the install was
// seen to create.
TEST(EngineRun, InstallsEveryPartAndRemovalTakesItAway) {
    REQUIRE_OWN_PREFIX();
    EngineStateGuard guard;
    InstallerFolder folder("setup-engine", "install.inf", AllFixtures());
    std::string target = TempPath("setup-engine-target");
    // Files left by an earlier run would let the checks below pass without an install.
    RemoveTree(target);
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    // INF destinations that use this id resolve against the folder, so it has to be set before any
    // section is run.
    ASSERT_TRUE(SetupSetDirectoryIdA(inf, SETUP_DIRID_TARGET, target.c_str()));
    SetupSections sections;
    InitPlatformSectionNames(inf, &sections);
    ASSERT_STREQ("Install", sections.install);
    ASSERT_EQ(2, BuildAvailableProductList(inf, NULL, NULL, sections.products, 0));
    ReadPlugin(inf, 1, sections.products, sections.install);
    std::string keys = Keys({"P1", "P2"});
    TestPage page;
    int busy = 1, restart = 0;
    char list[SETUP_SECTION_LIST_SIZE];
    ASSERT_TRUE(InstallProducts(inf, &sections, keys.c_str(), page.window, &busy, &restart,
                                target.c_str(), list))
        << GetLastError();
    // The list is compared as raw bytes with its nulls. The base section comes first and the
    // products follow in key order.
    EXPECT_EQ(Keys({"Install", "P1.Install", "P2.Install"}),
              std::string(list, xUtilMultiStrSize(list)));
    EXPECT_EQ(1, restart); // P2 has flag 2
    // The engine leaves the caller's busy flag as it was.
    EXPECT_EQ(1, busy);

    // Files, from the folder and from the cabinet; the cabinet itself copied as a file.
    for (const char* file : {"setup.exe", "fixprog.exe", "readme.txt", "p1\\readme.txt",
                             "p2\\tool.txt", "payload.cab"})
        EXPECT_TRUE(FileExists(target + "\\" + file)) << file;
    EXPECT_EQ(ReadText(folder.File("payload.cab")), ReadText(target + "\\payload.cab"));
    EXPECT_EQ("yes", RegText(HKEY_LOCAL_MACHINE, "Software\\Olvarn Test", "Installed"));
    EXPECT_EQ("1", RegText(HKEY_LOCAL_MACHINE, "Software\\Olvarn Test\\P1", "Version"));
    char mode[16] = "";
    GetPrivateProfileStringA("Options", "Mode", "", mode, sizeof mode,
                             (target + "\\olvtest.ini").c_str());
    EXPECT_STREQ("1", mode);
    // Every section's phase 2 before any phase 3; the base section before the product.
    char hwndText[16];
    // The same form that ReplaceHwndPlaceholders writes: 0x and eight hex digits, padded with
    // zeros.
    snprintf(hwndText, sizeof hwndText, "0x%08x", (unsigned)(UINT_PTR)page.window);
    std::vector<std::string> exec = {std::string("base phase2 ") + hwndText, "p1 phase2",
                                     "base phase3"};
    EXPECT_EQ(exec, ReadLines(target + "\\exec.log"));
    // An "@" program runs in every phase: not yet there in phase 1, then in phases 2 and 3.
    EXPECT_EQ((std::vector<std::string>{"no arguments", "no arguments"}),
              ReadLines(target + "\\fixprog.log"));
    std::string link = ProgramsFolder() + "\\Olvarn Test\\Tools\\Test Program.lnk";
    std::string arguments;
    EXPECT_EQ(target + "\\fixprog.exe", LinkTarget(link, &arguments));
    EXPECT_EQ("log x", arguments);
    EXPECT_EQ((DWORD)SERVICE_RUNNING, ServiceState("OlvTestSvc"));
    EXPECT_EQ("Olvarn Test Service", ServiceDisplayName("OlvTestSvc"));
    std::string groups = RegText(HKEY_LOCAL_MACHINE,
                                 "System\\CurrentControlSet\\Control\\ServiceGroupOrder", "List");
    // The last 13 characters are the bar and the 12 letters of the name, so the group must stand
    // at the end of the list and be a whole entry.
    EXPECT_EQ("|OlvTestGroup", groups.substr(groups.size() - 13));

    // The path is quoted because a target folder may contain spaces. Each entry's command ends in
    // its own key, so it removes just that product.
    std::string quoted = "\"" + target + "\\setup.exe\" /remove:";
    EXPECT_EQ("Product One", UninstallValue("P1", "DisplayName"));
    EXPECT_EQ(quoted + "P1", UninstallValue("P1", "UninstallString"));
    EXPECT_EQ("1.0.0.1", UninstallValue("P1", "ProductVersion"));
    EXPECT_EQ(target, UninstallValue("P1", "UserTargetDir"));
    EXPECT_EQ("5.6.7.8", UninstallValue("P2", "ProductVersion")); // of fixprog.exe in the cab
    EXPECT_EQ("Olvarn Test Base", UninstallValue("OlvTestBase", "DisplayName"));
    EXPECT_EQ(quoted + "OlvTestBase", UninstallValue("OlvTestBase", "UninstallString"));
    EXPECT_EQ("", UninstallValue("OlvTestBase", "ProductVersion"));
    std::vector<std::string> log = ReadLines(folder.File("calls.log"));
    // The state both plug-ins must report; their lines differ only in the name.
    std::string rest = " install=1 queue=0 selected=1 progress=-1 target=" + target + " bar=0";
    auto base = std::find(log.begin(), log.end(), "plug Step2 base" + rest + " status=base step 0");
    auto p1 = std::find(log.begin(), log.end(), "plug Step2 p1" + rest + " status=p1 step 0");
    // find returns end() for a missing line. If the base line is missing, base is end() and cannot
    // be less than p1, so this one check proves that both lines exist and stand in order.
    EXPECT_TRUE(base < p1 && p1 != log.end());
    // The plug-ins and the INF are let go here, so that the removal below loads both again, as a
    // new process would.
    FreePlugins();
    SetupCloseInfFile(inf);
    page.Take();

    // The removal, as the installed setup.exe runs it: a fresh setup.inf, the folder from the
    // uninstall entry, setup.exe and one product file in use.
    inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    ASSERT_EQ(2, BuildAvailableProductList(inf, NULL, NULL, sections.products, 1));
    // The install passed 1 and the install section; the removal passes 0 and the remove section.
    ReadPlugin(inf, 0, sections.products, sections.remove);
    // Neither file can be deleted while these handles are open, so the engine has to leave both to
    // the restart.
    HANDLE setupExe = HoldOpen(target + "\\setup.exe");
    HANDLE productFile = HoldOpen(target + "\\p1\\readme.txt");
    ASSERT_NE(INVALID_HANDLE_VALUE, setupExe);
    // The install set this to 1. Without the reset, the check after the removal would pass
    // whatever the engine did.
    restart = 0;
    std::string removeKeys = Keys({"P1", "P2", "OlvTestBase"});
    // As on the remove page: 1203 names the product, the status goes to 1204.
    SetDlgItemTextA(page.window, 1203, "Olvarn Test");
    CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 60, 200, 20, page.window, (HMENU)1204, NULL,
                    NULL);
    ASSERT_TRUE(RemoveProducts(inf, &sections, removeKeys.c_str(), page.window, &busy, &restart,
                               NULL, list))
        << GetLastError();
    // The status text must go to 1204 only, so the product name in 1203 has to survive the run.
    char productName[64] = "";
    GetDlgItemTextA(page.window, 1203, productName, sizeof productName);
    EXPECT_STREQ("Olvarn Test", productName);
    // Closed only after the removal, so the files were in use all the way through, and before
    // RemoveTree, which could not delete them otherwise.
    CloseHandle(setupExe);
    CloseHandle(productFile);
    // The reverse of the install: products first, the base last. The base key in the request adds
    // no fourth section.
    EXPECT_EQ(Keys({"P1.Remove", "P2.Remove", "Remove"}),
              std::string(list, xUtilMultiStrSize(list)));
    EXPECT_EQ(1, restart);
    EXPECT_TRUE(IsPendingDelete(target + "\\setup.exe"));
    EXPECT_TRUE(IsPendingDelete(target + "\\p1\\readme.txt"));
    // The folder still holds the locked file, so it cannot go now and has to be on the restart
    // list as well.
    EXPECT_TRUE(IsPendingDelete(target + "\\p1")); // nothing else left in it
    for (const char* file : {"readme.txt", "payload.cab", "p2\\tool.txt"})
        EXPECT_FALSE(FileExists(target + "\\" + file)) << file;
    // GetFileAttributesA answers for folders too. Nothing in p2 was in use, so it goes at once.
    EXPECT_FALSE(GetFileAttributesA((target + "\\p2").c_str()) != INVALID_FILE_ATTRIBUTES);
    // Windows refuses to delete a program that is still running, and this one may not have ended
    // yet, so both outcomes are accepted.
    EXPECT_TRUE(!FileExists(target + "\\fixprog.exe") || IsPendingDelete(target + "\\fixprog.exe"));
    EXPECT_EQ("", RegText(HKEY_LOCAL_MACHINE, "Software\\Olvarn Test\\P1", "Version"));
    EXPECT_EQ("", RegText(HKEY_LOCAL_MACHINE, "Software\\Olvarn Test", "Installed"));
    EXPECT_FALSE(FileExists(link));
    EXPECT_FALSE(GetFileAttributesA((ProgramsFolder() + "\\Olvarn Test").c_str()) !=
                 INVALID_FILE_ATTRIBUTES);
    // The clearing of empty folders must stop below the user's programs folder.
    EXPECT_TRUE(GetFileAttributesA(ProgramsFolder().c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(0u, ServiceState("OlvTestSvc"));
    for (const char* key : {"P1", "P2", "OlvTestBase"})
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE,
                                  (std::string(SETUP_UNINSTALL_KEY) + "\\" + key).c_str()))
            << key;
    // The plug-in of P2 (flag 1 clear) sees its product selected once removal starts.
    log = ReadLines(folder.File("calls.log"));
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                   "plug Step2 p2rem install=0 queue=0 selected=1 progress=-1 "
                                   "target=" +
                                       target + " bar=0 status=p2rem step 0"));
    SetupCloseInfFile(inf);
    RemoveTree(target);
}

// The steps build on each other: a failed install on a clean system, a good one, a mixed one that
// fails, a failed removal and a good removal, each starting from the entries the last one left.
// The page window is NULL throughout, so the engine has to run without one.
TEST(EngineFailure, UninstallEntriesFollowTheResult) {
    REQUIRE_OWN_PREFIX();
    EngineStateGuard guard;
    InstallerFolder folder("setup-failing", "failing.inf", {"setup.exe"});
    std::string target = TempPath("setup-failing-target");
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    ASSERT_TRUE(SetupSetDirectoryIdA(inf, SETUP_DIRID_TARGET, target.c_str()));
    SetupSections sections;
    InitPlatformSectionNames(inf, &sections);
    int busy = 1, restart = 0;
    // Asks for the key itself, so an entry without any values would count as present too.
    auto has = [](const char* key) {
        return RegKeyExists(HKEY_LOCAL_MACHINE,
                            (std::string(SETUP_UNINSTALL_KEY) + "\\" + key).c_str());
    };
    // Nothing installed yet: a failed install leaves no entry at all.
    SetLastError(0);
    EXPECT_FALSE(InstallProducts(inf, &sections, Keys({"Bad"}).c_str(), NULL, &busy, &restart,
                                 target.c_str(), NULL));
    // The last error was set to 0 before the call, so this code comes from the failed install.
    EXPECT_EQ((DWORD)ERROR_SECTION_NOT_FOUND, GetLastError());
    EXPECT_FALSE(has("Bad"));
    // The base entry is held back too, not only that of the product that failed.
    EXPECT_FALSE(has("FailBase"));
    ASSERT_TRUE(InstallProducts(inf, &sections, Keys({"Good"}).c_str(), NULL, &busy, &restart,
                                target.c_str(), NULL));
    EXPECT_TRUE(has("Good"));
    EXPECT_TRUE(has("FailBase"));
    // Installed products keep their entries when a later install fails.
    EXPECT_FALSE(InstallProducts(inf, &sections, Keys({"Good", "Bad"}).c_str(), NULL, &busy,
                                 &restart, target.c_str(), NULL));
    // Good was part of the failing call, yet its entry stays because it was there before. Only
    // Bad, which is new, ends up without one.
    EXPECT_TRUE(has("Good"));
    EXPECT_TRUE(has("FailBase"));
    EXPECT_FALSE(has("Bad"));
    // A failed removal keeps the entry, so that it can be tried again.
    SetUninstallValue("Bad", "DisplayName", "Bad");
    // The failed installs left Bad without an entry, so one was written by hand. The list is then
    // built again for removal and has to find both Good and Bad.
    ASSERT_EQ(2, BuildAvailableProductList(inf, NULL, NULL, sections.products, 1));
    EXPECT_FALSE(
        RemoveProducts(inf, &sections, Keys({"Bad"}).c_str(), NULL, &busy, &restart, NULL, NULL));
    EXPECT_TRUE(has("Bad"));
    EXPECT_TRUE(
        RemoveProducts(inf, &sections, Keys({"Good"}).c_str(), NULL, &busy, &restart, NULL, NULL));
    EXPECT_FALSE(has("Good"));
    SetupCloseInfFile(inf);
    RemoveTree(target);
}

// Calls the functions that write entries and build section lists directly, without an install. The
// paths are only worked out: the test never creates the target folder.
TEST(UninstallEntries, SetupExeTargetPerProductOrBaseAndRemoveListByWhatStaysInstalled) {
    REQUIRE_OWN_PREFIX();
    EngineStateGuard guard;
    InstallerFolder folder("setup-uninstall", "uninstall.inf", {});
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    ASSERT_TRUE(SetupSetDirectoryIdA(inf, SETUP_DIRID_TARGET, "C:\\Olv Target"));
    char path[MAX_PATH];
    ASSERT_TRUE(FindSetupExeTarget(inf, "OwnExe.Install", path, sizeof path));
    // The path keeps the sub folder and the capitals of the file name.
    EXPECT_STREQ("C:\\Olv Target\\own\\SETUP.EXE", path);
    EXPECT_FALSE(FindSetupExeTarget(inf, "NoExe.Install", path, sizeof path));
    // NoExe, OwnExe and the base entry; not NoRemove nor NoName.
    EXPECT_EQ(3, WriteUninstallEntries(inf, Keys({"NoExe", "OwnExe", "NoRemove", "NoName"}).c_str(),
                                       "Products", "Install", ""));
    // NoExe copies no setup.exe of its own, as the failed lookup above showed, so its command uses
    // the one in the target folder.
    EXPECT_EQ("\"C:\\Olv Target\\setup.exe\" /remove:NoExe",
              UninstallValue("NoExe", "UninstallString"));
    EXPECT_EQ("\"C:\\Olv Target\\own\\SETUP.EXE\" /remove:OwnExe",
              UninstallValue("OwnExe", "UninstallString"));
    EXPECT_EQ("2.0.0.0", UninstallValue("OwnExe", "ProductVersion"));
    EXPECT_EQ("", UninstallValue("OwnExe", "UserTargetDir")); // empty folder: not written
    EXPECT_EQ("", UninstallValue("NoRemove", "DisplayName"));
    EXPECT_EQ("UnBase", UninstallValue("UnBase", "DisplayName")); // the key by default

    // Removal: the base remove section only once no product stays installed.
    char list[SETUP_SECTION_LIST_SIZE];
    ProductListCreate();
    // The products are added by hand, and their positions 0 to 2 are what GetProduct takes below.
    AddProduct("NoExe", 0);
    AddProduct("OwnExe", 0);
    AddProduct("NoName", 1);
    // Keys match without regard to case, and the section name comes back as "NoExe.Remove". OwnExe
    // still has its uninstall entry, so the base section is held back.
    EXPECT_EQ(1, BuildRemoveSectionList(inf, Keys({"noexe"}).c_str(), list, "Products", "Remove"));
    EXPECT_EQ(Keys({"NoExe.Remove"}), std::string(list, xUtilMultiStrSize(list)));
    int* selected;
    const char* key;
    GetProduct(0, &key, &selected);
    // Building the list also sets the selection to match the keys: NoExe was named and is now 1,
    // while NoName was not and is 0.
    EXPECT_EQ(1, *selected);
    GetProduct(2, &key, &selected);
    EXPECT_EQ(0, *selected);
    // The sections follow the order of the keys, not that of the product list. NoName is still
    // listed but has no uninstall entry, and it does not hold the base section back.
    EXPECT_EQ(3, BuildRemoveSectionList(inf, Keys({"OwnExe", "NoExe"}).c_str(), list, "Products",
                                        "Remove"));
    EXPECT_EQ(Keys({"OwnExe.Remove", "NoExe.Remove", "Remove"}),
              std::string(list, xUtilMultiStrSize(list)));
    // A key the INF does not know, such as "Nope", is skipped without stopping the others.
    BuildInstallSectionList(inf, Keys({"OwnExe", "Nope", "NoExe"}).c_str(), list, "Products",
                            "Install");
    EXPECT_EQ(Keys({"Install", "OwnExe.Install", "NoExe.Install"}),
              std::string(list, xUtilMultiStrSize(list)));
    SetupCloseInfFile(inf);

    // Without any setup.exe for a product, only that product goes without an entry.
    InstallerFolder noExe("setup-uninstall-noexe", "uninstall-noexe.inf", {});
    inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    ASSERT_TRUE(SetupSetDirectoryIdA(inf, SETUP_DIRID_TARGET, "C:\\Olv"));
    EXPECT_EQ(
        1, WriteUninstallEntries(inf, Keys({"X", "Y"}).c_str(), "Products", "Install", "C:\\Olv"));
    EXPECT_EQ("", UninstallValue("X", "DisplayName"));
    EXPECT_EQ("\"C:\\Olv\\setup.exe\" /remove:Y", UninstallValue("Y", "UninstallString"));
    // The base has no setup.exe here either and gets no entry, so the count of 1 is Y alone.
    EXPECT_EQ("", UninstallValue("NoExeBase", "DisplayName"));
    // NoExe comes from the first half of this test, so the keys need not belong to the open INF,
    // and a key without an entry does not stop the rest.
    DeleteUninstallEntries(Keys({"Y", "NoExe", "Missing"}).c_str());
    EXPECT_EQ("", UninstallValue("Y", "DisplayName"));
    EXPECT_EQ("", UninstallValue("NoExe", "DisplayName"));
    SetupCloseInfFile(inf);
}

// Percent signs are taken from left to right. One that starts %hwnd%, in any case, is replaced;
// the first that does not ends the work. In "%hwnd% 5% %hwnd%" the sign after the 5 is such a one,
// so the last placeholder stays.
TEST(HwndPlaceholders, EveryPercentInTurnMustStartOne) {
    HWND window = (HWND)(UINT_PTR)0x1234abcd;
    struct {
        const char* parameters;
        const char* expected;
    } cases[] = {
        {"/w:%hwnd% /again:%HWND%", "/w:0x1234abcd /again:0x1234abcd"},
        {"%hwnd%%hWnd%", "0x1234abcd0x1234abcd"},
        {"100% %hwnd%", "100% %hwnd%"}, // a lone percent ends the replacing
        {"%hwnd% 5% %hwnd%", "0x1234abcd 5% %hwnd%"},
        {"no placeholder", "no placeholder"},
        {"%hwnd", "%hwnd"},
    };
    for (const auto& c : cases) {
        char text[64];
        // The text is changed in place and grows from 6 to 10 characters for each placeholder, so
        // it needs a buffer with room to spare.
        xUtilCopyText(text, sizeof text, c.parameters);
        ReplaceHwndPlaceholders(text, sizeof text, window);
        EXPECT_STREQ(c.expected, text) << c.parameters;
    }
    char small[12] = "%hwnd%"; // no room to grow: left as it is
    // The size passed is 10, not the array's 12. "0x1234abcd" has 10 characters and needs 11 with
    // its null, one too many.
    ReplaceHwndPlaceholders(small, 10, window);
    EXPECT_STREQ("%hwnd%", small);
}

// The log serves as the clock. The program sleeps for the given milliseconds before it writes its
// word, so what the log holds right after RunProgram returns shows whether the call waited.
TEST(Programs, WaitAndDeleteFlags) {
    REQUIRE_OWN_PREFIX();
    std::string folder = TempPath("setup-programs");
    RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), NULL);
    std::string program = folder + "\\once.exe";
    std::string log = folder + "\\programs.log";
    ASSERT_TRUE(CopyFileA((std::string(SETUP_FIXTURE_DIR) + "/fixprog.exe").c_str(),
                          program.c_str(), FALSE));
    // Flags 2: waits for the end, then deletes the program.
    ASSERT_TRUE(
        RunProgram(program.c_str(), ("sleeplog 300 " + log + " waited").c_str(), NULL, 2, NULL));
    EXPECT_EQ(std::vector<std::string>{"waited"}, ReadLines(log));
    EXPECT_FALSE(FileExists(program));
    // Flags 3: neither waits nor deletes.
    ASSERT_TRUE(CopyFileA((std::string(SETUP_FIXTURE_DIR) + "/fixprog.exe").c_str(),
                          program.c_str(), FALSE));
    // Long enough that the check straight after the call still finds only the first line.
    ASSERT_TRUE(RunProgram(program.c_str(), ("sleeplog 1500 " + log + " later").c_str(),
                           folder.c_str(), 3, NULL));
    EXPECT_EQ(1u, ReadLines(log).size());
    // Looks every 100 ms for at most 10 seconds and stops as soon as the second line is there.
    for (int i = 0; i < 100 && ReadLines(log).size() < 2; i++)
        Sleep(100);
    EXPECT_EQ((std::vector<std::string>{"waited", "later"}), ReadLines(log));
    // Checked only once the program has written its line, so that a late deletion has had time to
    // show.
    EXPECT_TRUE(FileExists(program));
    EXPECT_FALSE(RunProgram((folder + "\\missing.exe").c_str(), "", NULL, 0, NULL));
    RemoveTree(folder);
}

TEST(ProgramFilesDir, ComesFromTheRegistryExpanded) {
    char path[MAX_PATH];
    ASSERT_TRUE(GetProgramFilesDir(path));
    char expected[MAX_PATH];
    // The environment gives the value to compare with; a path that still held a %name% would
    // differ.
    ASSERT_TRUE(ExpandEnvironmentStringsA("%ProgramFiles%", expected, sizeof expected));
    EXPECT_STREQ(expected, path);
}

// A "-" puts the group after its reference, a "+" or no sign before it. When the reference is not
// in the list, "-" falls back to the end and "+" to the start. A group already present is taken
// out first, so "B G O" with "-O" becomes "B O G".
TEST(ServiceGroupList, GroupGoesBeforeOrAfterItsReference) {
    struct {
        std::vector<std::string> list;
        const char* reference;
        std::vector<std::string> expected;
    } cases[] = {
        {{"B", "O"}, "-B", {"B", "G", "O"}},
        {{"B", "O"}, "+O", {"B", "G", "O"}},
        {{"B", "O"}, "O", {"B", "G", "O"}},
        {{"B", "O"}, "-X", {"B", "O", "G"}},
        {{"B", "O"}, "+X", {"G", "B", "O"}},
        {{"B", "G", "O"}, "-O", {"B", "O", "G"}}, // moved, not doubled
        {{}, "-B", {"G"}},
        {{"g", "B"}, "-B", {"g", "B", "G"}}, // names compared exactly
    };
    for (const auto& c : cases) {
        char list[64];
        std::string initial = Keys(c.list);
        // memcpy, because a string copy would stop at the null after the first name.
        memcpy(list, initial.data(), initial.size());
        ASSERT_TRUE(InsertServiceGroup(list, sizeof list, "G", c.reference)) << c.reference;
        EXPECT_EQ(Keys(c.expected), std::string(list, xUtilMultiStrSize(list))) << c.reference;
    }
    // The list takes 5 of the 6 bytes. "Group" and its null need 6 more, 11 in all, so the
    // insertion has to be refused.
    char tight[6] = {'B', 0, 'O', 0, 0, 0};
    EXPECT_FALSE(InsertServiceGroup(tight, sizeof tight, "Group", "-B"));
}

// Takes one service through its whole life, each step starting from the state the last one left:
// missing, created, changed, running, stopped and deleted.
TEST(Services, CreateReconfigureStartStopDelete) {
    REQUIRE_OWN_PREFIX();
    InstallerFolder folder("setup-services", NULL, {"fixprog.exe"});
    std::string inf1 = folder.File("svc.inf");
    std::string binary = folder.File("fixprog.exe");
    // Written at run time because ServiceBinary needs the full path of the copied program. Svc2
    // leaves out ErrorControl and ServiceGroupOrder, so InstallService has to manage without them.
    WriteText(inf1, ("[Version]\r\nSignature=\"$Windows NT$\"\r\n"
                     "[Svc]\r\nDisplayName = \"First name\"\r\nServiceType = 0x10\r\n"
                     "StartType = 3\r\nErrorControl = 1\r\nServiceBinary = \"" +
                     binary +
                     " service\"\r\nServiceGroupOrder = OlvSvcGroup\r\n"
                     "[Svc2]\r\nDisplayName = \"Second name\"\r\nServiceType = 0x10\r\n"
                     "StartType = 3\r\nServiceBinary = \"" +
                     binary + " service\"\r\n")
                        .c_str());
    HINF inf = SetupOpenInfFileA(inf1.c_str(), NULL, INF_STYLE_WIN4, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    EXPECT_TRUE(StopServiceByName("OlvNotInstalled")); // nothing to stop
    // Stopping or deleting a missing service succeeds, since the wanted state already holds; only
    // starting one fails.
    EXPECT_TRUE(DeleteServiceByName("OlvNotInstalled"));
    EXPECT_FALSE(StartServiceByName("OlvNotInstalled"));
    EXPECT_FALSE(InstallService(inf, "OlvSvc", "NoSuchSection"));
    ASSERT_TRUE(InstallService(inf, "OlvSvc", "Svc"));
    EXPECT_EQ("First name", ServiceDisplayName("OlvSvc"));
    std::string groups = RegText(HKEY_LOCAL_MACHINE,
                                 "System\\CurrentControlSet\\Control\\ServiceGroupOrder", "List");
    EXPECT_EQ("OlvSvcGroup|", groups.substr(0, 12));    // no reference: at the start
    ASSERT_TRUE(InstallService(inf, "OlvSvc", "Svc2")); // exists: reconfigured
    EXPECT_EQ("Second name", ServiceDisplayName("OlvSvc"));
    ASSERT_TRUE(StartServiceByName("OlvSvc"));
    EXPECT_EQ((DWORD)SERVICE_RUNNING, ServiceState("OlvSvc"));
    EXPECT_FALSE(StartServiceByName("OlvSvc")); // already running: refused
    EXPECT_TRUE(StopServiceByName("OlvSvc"));
    EXPECT_EQ((DWORD)SERVICE_STOPPED, ServiceState("OlvSvc"));
    // Stopping twice succeeds as well, so a caller need not ask for the state first.
    EXPECT_TRUE(StopServiceByName("OlvSvc"));
    EXPECT_TRUE(DeleteServiceByName("OlvSvc"));
    // Windows only marks a service for deletion while a handle to it is open, so a 0 here also
    // shows that the calls above closed theirs.
    EXPECT_EQ(0u, ServiceState("OlvSvc"));
    SetupCloseInfFile(inf);
}

// Deleting a link also deletes each folder this leaves empty, going upwards until one still holds
// something or the shell folder is reached. The later part checks that a name cannot lead out of
// that folder.
TEST(Shortcuts, CreateInSubFoldersAndRemoveEmptiedFoldersUpToTheShellFolder) {
    REQUIRE_OWN_PREFIX();
    char desktop[MAX_PATH], common[MAX_PATH];
    ASSERT_TRUE(GetShellFolderPath(desktop, "UDSK"));
    ASSERT_TRUE(GetShellFolderPath(common, "CPRG"));
    char unknown[MAX_PATH];
    EXPECT_FALSE(GetShellFolderPath(unknown, "XDSK"));
    std::string target = std::string(SETUP_FIXTURE_DIR) + "\\fixprog.exe";
    // The link gives its path back with backslashes, and the comparison below is exact.
    for (char& c : target)
        if (c == '/') c = '\\';
    // Neither folder exists yet; CreateShortcut has to make both and add ".lnk" to the name.
    ASSERT_TRUE(CreateShortcut("UDSK", "Olv A\\Olv B\\Link", target.c_str(), "-x", "", 0, 0));
    std::string link = std::string(desktop) + "\\Olv A\\Olv B\\Link.lnk";
    std::string arguments;
    EXPECT_EQ(target, LinkTarget(link, &arguments));
    EXPECT_EQ("-x", arguments);
    // A second link in "Olv A", so that the deletion below empties only the inner folder.
    ASSERT_TRUE(CreateShortcut("UDSK", "Olv A\\Other", target.c_str(), "", "", 0, 0));
    EXPECT_TRUE(DeleteShortcut("UDSK", "Olv A\\Olv B\\Link"));
    EXPECT_FALSE(FileExists(link));
    // "Olv B" was emptied and goes; "Olv A" still holds a link and stays.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
              GetFileAttributesA((std::string(desktop) + "\\Olv A\\Olv B").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES,
              GetFileAttributesA((std::string(desktop) + "\\Olv A").c_str()));
    // An empty shell folder itself stays.
    std::string empty = std::string(desktop) + "\\Olv Empty Shell";
    CreateDirectoryA(empty.c_str(), NULL);
    // Points the Startup folder at a new, empty one. Its single link is then created and deleted,
    // which leaves the shell folder itself empty.
    SetRegText(HKEY_CURRENT_USER,
               "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Startup",
               empty.c_str());
    ASSERT_TRUE(CreateShortcut("USTU", "Only", target.c_str(), "", "", 0, 0));
    EXPECT_TRUE(DeleteShortcut("USTU", "Only"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(empty.c_str()));

    // Names that would leave the shell folder are refused, and delete nothing there.
    std::string outside = std::string(desktop) + "\\..\\Olv Outside.lnk";
    // One name for each way out or malformed part: a leading "..", a "..", after a valid folder,
    // that climbs one level too far, a root path, a drive, a "." part, an empty part and an empty
    // name.
    const char* refused[] = {"..\\Olv Outside",
                             "Olv A\\..\\..\\Olv Outside",
                             "\\Olv Outside",
                             "C:\\Olv Outside",
                             "Olv A\\.\\x",
                             "Olv A\\\\x",
                             ""};
    for (const char* name : refused) {
        EXPECT_FALSE(CreateShortcut("UDSK", name, target.c_str(), "", "", 0, 0)) << name;
        EXPECT_FALSE(FileExists(outside)) << name;
    }
    WriteText(outside, "not a link of ours");
    // A refused name still reports success here, so only the surviving file shows that nothing was
    // deleted.
    EXPECT_TRUE(DeleteShortcut("UDSK", "..\\Olv Outside"));
    EXPECT_TRUE(FileExists(outside));
    DeleteFileA(outside.c_str());
    EXPECT_TRUE(DeleteShortcut("UDSK", "Olv A\\Other"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
              GetFileAttributesA((std::string(desktop) + "\\Olv A").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(desktop));
}

static std::string WaitingReplacement(const std::string& target) {
    std::string pending = PendingRenames();
    std::string lower = target;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    size_t at = pending.find("|!\\??\\" + lower + "|");
    // A match at 0 has no source before it, and at - 1 would wrap round and search the whole text.
    if (at == std::string::npos || at == 0) return "";
    // Searching backwards from just before the match finds the nearest prefix, which is that of
    // this pair's source.
    size_t start = pending.rfind("\\??\\", at - 1);
    return start == std::string::npos ? "" : pending.substr(start + 4, at - start - 4);
}

TEST(InstallInUse, FilesInUseAreReplacedAtRestart) {
    REQUIRE_OWN_PREFIX();
    InstallerFolder folder("setup-inuse", "inuse.inf", {"readme.txt", "payload.cab"});
    std::string target = TempPath("setup-inuse-target");
    RemoveTree(target);
    CreateDirectoryA(target.c_str(), NULL);
    // Differs from the fixture's text, so the checks can tell the old file from the new one.
    WriteText(target + "\\readme.txt", "old text");
    WriteText(target + "\\tool.txt", "old tool");
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    ASSERT_TRUE(SetupSetDirectoryIdA(inf, SETUP_DIRID_TARGET, target.c_str()));
    HANDLE held[] = {HoldOpen(target + "\\readme.txt"), HoldOpen(target + "\\tool.txt")};
    TestPage page;
    int busy = 1, restart = 0;
    // Started before the run, because a message box about a locked file would hold the call up.
    // The run has to finish without showing one.
    BoxWatcher watcher(2000);
    // The 0 asks for an install; the removal test below passes 1 in its place.
    int ok = RunSetupSections(inf, Keys({"Install"}).c_str(), page.window, &busy, 0, &restart,
                              target.c_str());
    // The handles refuse all sharing, so the old files can be read below only once these are
    // closed.
    for (HANDLE handle : held)
        CloseHandle(handle);
    watcher.Wait(3000);
    EXPECT_FALSE(watcher.seen) << watcher.caption << ": " << watcher.text;
    EXPECT_TRUE(ok) << GetLastError();
    EXPECT_EQ(1, restart);
    // The old files stay until the restart renames the waiting new ones over them; the new
    // tool.txt comes out of the cabinet.
    EXPECT_EQ("old text", ReadText(target + "\\readme.txt"));
    std::string waiting = WaitingReplacement(target + "\\readme.txt");
    EXPECT_EQ(ReadText(folder.File("readme.txt")), ReadText(waiting)) << waiting;
    waiting = WaitingReplacement(target + "\\tool.txt");
    EXPECT_EQ("tool text from the cabinet\n", ReadText(waiting)) << waiting;
    SetupCloseInfFile(inf);
    RemoveTree(target);
}

// Runs the Remove section on a folder filled by hand instead of by an install, once with empty sub
// folders only and once with a file that the INF does not list.
TEST(SetupRemove, EmptyFoldersGoWithTheLastFileButNoFolderThatHoldsAFile) {
    struct Case {
        const char* what;
        const char* userFile; // NULL: every sub folder is empty
    } cases[] = {{"empty folders", NULL}, {"a saved file", "Config\\saved.qvf"}};
    for (const Case& c : cases) {
        InstallerFolder folder("setup-emptydirs", "inuse.inf", {});
        std::string target = TempPath("setup-emptydirs-target");
        RemoveTree(target);
        CreateDirectoryA(target.c_str(), NULL);
        // CreateDirectoryA makes one level at a time, so "Firmware" has to come before
        // "Firmware\Old".
        for (const char* sub : {"\\Config", "\\Firmware", "\\Firmware\\Old"})
            CreateDirectoryA((target + sub).c_str(), NULL);
        WriteText(target + "\\readme.txt", "installed");
        WriteText(target + "\\tool.txt", "installed");
        if (c.userFile) WriteText(target + "\\" + c.userFile, "the user's own");
        HINF inf = OpenSetupInf(NULL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, inf);
        ASSERT_TRUE(SetupSetDirectoryIdA(inf, SETUP_DIRID_TARGET, target.c_str()));
        int busy = 1, restart = 0;
        EXPECT_TRUE(RunSetupSections(inf, Keys({"Remove"}).c_str(), NULL, &busy, 1, &restart,
                                     target.c_str()))
            << c.what << ": " << GetLastError();
        SetupCloseInfFile(inf);
        EXPECT_FALSE(FileExists(target + "\\readme.txt")) << c.what;
        // Nothing was in use, so nothing may be left for a restart.
        EXPECT_EQ(0, restart) << c.what;
        DWORD attributes = GetFileAttributesA(target.c_str());
        if (c.userFile) {
            EXPECT_EQ("the user's own", ReadText(target + "\\" + c.userFile));
            // Firmware is empty but stays as well: a single file left anywhere below the target
            // keeps the whole folder tree.
            EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((target + "\\Firmware").c_str()));
        } else {
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, attributes) << "the program folder stayed";
        }
        RemoveTree(target);
    }
}
