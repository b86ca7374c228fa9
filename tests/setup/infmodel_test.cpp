// setup.inf model: platform sections, product queries and list, versions, earlier target folder.
#include "testutil.h"

// The full path matters: given a bare file name, SetupOpenInfFile searches the system's INF
// folders instead. A failure comes back unchecked as INVALID_HANDLE_VALUE, so each caller tests
// for it and closes a valid handle with SetupCloseInfFile.
static HINF OpenDataInf(const char* name) {
    std::string path = std::string(OLVARN_TEST_DATA) + "/" + name;
    return SetupOpenInfFileA(path.c_str(), NULL, INF_STYLE_WIN4, NULL);
}

// Each row pairs a data file and a base section name with a platform (nt flag, major, minor) and
// the section that must be chosen. The suffixes fall back step by step: Remove on 4.10 gives
// Remove.Win98, while on 4.0 the same file gives the bare Remove.
TEST(PlatformSections, TakesFirstCandidateWithLines) {
    struct {
        const char* inf;
        const char* kind;
        int nt;
        DWORD major, minor;
        const char* expected;
    } cases[] = {
        {"platform-nt5.inf", "Install", 1, 5, 1, "Install.NT5"}, // XP without .XP
        {"platform-all.inf", "Install", 1, 5, 1, "Install.XP"},
        {"platform-all.inf", "Install", 1, 5, 0, "Install.NT5"}, // 2000 never takes .XP
        {"platform-all.inf", "Install", 1, 6, 0, "Install.NT5"},
        {"platform-all.inf", "Install", 1, 4, 0, "Install.NT"},
        {"platform-nt5.inf", "Install", 1, 4, 0, "Install"},
        {"platform-nt5.inf", "Remove", 1, 5, 1, "Remove.NTx86"},
        {"platform-nt5.inf", "Products", 1, 5, 1, "Products"},
        {"platform-all.inf", "Install", 0, 4, 10, "Install.WinMe"}, // 98 takes .WinMe
        {"platform-all.inf", "Install", 0, 4, 90, "Install.WinMe"},
        {"platform-all.inf", "Install", 0, 4, 0, "Install.Win"}, // 95
        {"platform-all.inf", "Remove", 0, 4, 10, "Remove.Win98"},
        {"platform-all.inf", "Remove", 0, 4, 0, "Remove"},
        {"platform-nt5.inf", "Install", 0, 4, 10, "Install"},
    };
    for (const auto& c : cases) {
        HINF inf = OpenDataInf(c.inf);
        // Ends the whole test, since the remaining calls need a valid handle. The name check below
        // is an EXPECT, so a wrong name still lets the handle be closed and the later rows run.
        ASSERT_NE(INVALID_HANDLE_VALUE, inf) << c.inf;
        char name[32];
        ChoosePlatformSectionName(inf, c.kind, c.nt, c.major, c.minor, name, sizeof name);
        EXPECT_STREQ(c.expected, name)
            << c.inf << " " << c.kind << " " << c.nt << " " << c.major << "." << c.minor;
        SetupCloseInfFile(inf);
    }
}

// Each row prepares a different reason for OpenSetupInf to fail, then checks both its return value
// and the text of the message box. The row's expected text is only the part after the file name,
// because the path depends on the temporary folder.
TEST(SetupInf, OpenFailureNamesTheFileAndTheFaultyLineOrTheReason) {
    struct Case {
        const char* what;
        const char* content; // NULL: no setup.inf
        int lock;            // held open without sharing while the installer reads it
        const char* expected;
    } cases[] = {
        {"missing", NULL, 0, "is missing or cannot be read. Installation can not continue."},
        {"locked", "[Version]\r\nSignature=\"$Windows NT$\"\r\n", 1,
         "is missing or cannot be read. Installation can not continue."},
        {"bad line", "[Version]\r\nSignature=\"$Windows NT$\"\r\n[Install\r\n", 0,
         ", line 3. Installation can not continue."},
    };
    for (const Case& c : cases) {
        InstallerFolder folder("setup-noinf", NULL, {});
        if (c.content) WriteText(folder.File("setup.inf"), c.content);
        // Share mode 0 makes every other open of the file fail while this handle lives, so it has
        // to stay open until OpenSetupInf has returned.
        HANDLE held = c.lock ? CreateFileA(folder.File("setup.inf").c_str(), GENERIC_READ, 0, NULL,
                                           OPEN_EXISTING, 0, NULL)
                             : INVALID_HANDLE_VALUE;
        // Has to exist before the call below, because the box it looks for comes up while
        // OpenSetupInf is running.
        BoxWatcher watcher;
        EXPECT_EQ(INVALID_HANDLE_VALUE, OpenSetupInf(NULL, NULL)) << c.what;
        watcher.Wait(10000);
        // Closed before the ASSERT that follows: a failing ASSERT leaves the function at once, and
        // the open handle would keep setup.inf locked.
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        ASSERT_TRUE(watcher.seen) << c.what;
        EXPECT_NE(std::string::npos, watcher.text.find(folder.File("setup.inf")))
            << c.what << ": " << watcher.text;
        EXPECT_NE(std::string::npos, watcher.text.find(c.expected))
            << c.what << ": " << watcher.text;
        // Failures that have no line, as in the missing and locked rows, must not be reported with
        // a line number of zero.
        EXPECT_EQ(std::string::npos, watcher.text.find("line 0")) << c.what;
        // A file that cannot be read comes with the system's reason below the text.
        EXPECT_EQ(c.content == NULL || c.lock, watcher.text.find("\r\n\r\n") != std::string::npos)
            << c.what << ": " << watcher.text;
    }
}

TEST(ProductQueries, FlagsRebootAndFields) {
    EngineStateGuard guard;
    InstallerFolder folder("setup-queries", "products.inf", {"testcond.dll"});
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    // The last argument selects a flag value, and the result is how many of the listed keys carry
    // it: of A, E and F one has 1 and two have 2.
    EXPECT_EQ(1, CountProductsWithFlags(inf, Keys({"A", "E", "F"}).c_str(), "Products", 1));
    EXPECT_EQ(2, CountProductsWithFlags(inf, Keys({"A", "E", "F"}).c_str(), "Products", 2));
    EXPECT_EQ(1, CountProductsWithFlags(inf, Keys({"A", "E", "F", "Nope"}).c_str(), "Products", 4));
    // A and B with the section Install need no restart, so the 1 in the next check comes from F.
    // In the check after that A stands alone, so the 1 comes from the section Reboot.Yes: either
    // source is enough.
    EXPECT_EQ(0, IsRebootRequired(inf, Keys({"A", "B"}).c_str(), "Products", "Install"));
    EXPECT_EQ(1, IsRebootRequired(inf, Keys({"A", "F"}).c_str(), "Products", "Install"));
    EXPECT_EQ(1, IsRebootRequired(inf, Keys({"A"}).c_str(), "Products", "Reboot.Yes"));

    // GetProductField takes an index into this list, not into the section of the file. The order
    // of the AddProduct calls therefore makes A product 0 and B product 1.
    ProductListCreate();
    AddProduct("A", 1);
    AddProduct("B", 0);
    char text[64];
    // Field 0 is the product's key itself; higher numbers are the values on its line.
    EXPECT_TRUE(GetProductField(inf, 0, 0, text, sizeof text, "Products"));
    EXPECT_STREQ("A", text);
    EXPECT_TRUE(GetProductField(inf, 0, 6, text, sizeof text, "Products"));
    EXPECT_STREQ("alpha text", text);
    // A size of 4 leaves room for three characters and the terminator, giving "Alp". Cutting the
    // text still counts as success, so a caller cannot tell from the result that something is
    // lacking.
    EXPECT_TRUE(GetProductField(inf, 0, 1, text, 4, "Products")); // cut to the buffer
    EXPECT_STREQ("Alp", text);
    EXPECT_FALSE(GetProductField(inf, 1, 6, text, sizeof text, "Products")); // no field 6
    EXPECT_FALSE(GetProductField(inf, 2, 0, text, sizeof text, "Products")); // no product 2
    EXPECT_TRUE(GetInfKeyField(inf, "OlvBase", "Install", 0, text, sizeof text) == 0);
    // The key comes before the section in this call: field 2 of the line Uninstall in section
    // Install.
    EXPECT_TRUE(GetInfKeyField(inf, "Uninstall", "Install", 2, text, sizeof text));
    EXPECT_STREQ("Olvarn base", text);
    SetupCloseInfFile(inf);
}

TEST(ProductList, SelectionByIndexAndKeyIgnoringCase) {
    EngineStateGuard guard;
    ProductListCreate();
    AddProduct("Alpha", 0);
    AddProduct("Bravo", 1);
    const char* key;
    int* selected;
    // GetProduct hands out a pointer to the list's own selection flag, not a copy, which the
    // checks after the next change rely on.
    ASSERT_TRUE(GetProduct(1, &key, &selected));
    EXPECT_STREQ("Bravo", key);
    EXPECT_EQ(1, *selected);
    EXPECT_TRUE(SetProductSelectedByKey("bRAVO", 0));
    EXPECT_EQ(0, *selected); // the pointer a plug-in holds sees the change
    EXPECT_TRUE(SetProductSelected(0, 1));
    // With two products the valid indexes are 0 and 1; index 2, just past the end, must be refused
    // for both setting and reading.
    EXPECT_FALSE(SetProductSelected(2, 1));
    EXPECT_FALSE(GetProduct(2, &key, &selected));
    EXPECT_EQ(2, GetProductCount());
    // The pointer in selected leads into the list released here and must not be read from now on.
    ProductListCreate(); // frees the previous list
    EXPECT_EQ(0, GetProductCount());
}

TEST(AvailableProducts, InstallModeChecksConditionsRemoveModeListsAll) {
    EngineStateGuard guard;
    InstallerFolder folder("setup-available", "products.inf", {"testcond.dll", "testcond2.dll"});
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    // The last argument 0 means installing, where products whose conditions fail are left out:
    // three of the six remain. The ASSERT keeps the loop from asking for entries that are not
    // there.
    ASSERT_EQ(3, BuildAvailableProductList(inf, NULL, NULL, "Products", 0));
    const char* expected[] = {"A", "E", "F"};
    // Being available does not mean being preselected: of the three, only A starts out selected.
    int selected[] = {1, 0, 0};
    for (int i = 0; i < 3; i++) {
        const char* key;
        int* flag;
        ASSERT_TRUE(GetProduct(i, &key, &flag));
        EXPECT_STREQ(expected[i], key);
        EXPECT_EQ(selected[i], *flag) << key;
    }
    // With 1, for removing, the conditions do not filter, so the three products left out above
    // count as well.
    EXPECT_EQ(6, BuildAvailableProductList(inf, NULL, NULL, "Products", 1));
    SetupCloseInfFile(inf);
}

TEST(AvailableProducts, NoneQualifiesShowsLastFailureText) {
    EngineStateGuard guard;
    InstallerFolder folder("setup-nonequal", "products-fail.inf", {"testcond.dll"});
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    BoxWatcher watcher;
    // The result 0 means that nothing can be installed. The box has to be watched from before this
    // call, as it appears during it.
    EXPECT_EQ(0, BuildAvailableProductList(inf, NULL, NULL, "Products", 0));
    watcher.Wait(10000);
    ASSERT_TRUE(watcher.seen);
    EXPECT_EQ("The installation cannot be executed", watcher.caption);
    // The comparison is exact, so the text of an earlier failed product shown along with the last
    // one would fail here.
    EXPECT_EQ("FailsToo: not this time either", watcher.text);
    SetupCloseInfFile(inf);
}

TEST(AvailableProducts, WithoutProductsSectionTheBaseAloneIsInstalled) {
    EngineStateGuard guard;
    InstallerFolder folder("setup-noproducts", "noproducts.inf", {});
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    SetupSections sections;
    // Fills in the section names that the following calls use, so it has to run first.
    InitPlatformSectionNames(inf, &sections);
    EXPECT_STREQ("Install", sections.install);
    // The result is 1 although the list stays empty, as the next check shows. It means that there
    // is something to install and must not be taken as the number of list entries.
    EXPECT_EQ(1, BuildAvailableProductList(inf, NULL, NULL, sections.products, 0));
    EXPECT_EQ(0, GetProductCount());
    // With an empty key list no product can ask for the restart, so the 1 comes from the install
    // section.
    EXPECT_EQ(1, IsRebootRequired(inf, Keys({}).c_str(), sections.products, sections.install));
    SetupCloseInfFile(inf);
}

TEST(SourceFileVersion, ReadsProductVersionFromCabinetFolderOrFile) {
    InstallerFolder folder("setup-version", "version.inf",
                           {"payload.cab", "setup.exe", "readme.txt"});
    CreateDirectoryA(folder.File("sub").c_str(), NULL);
    CreateDirectoryA(folder.File("deep").c_str(), NULL);
    // Both copies carry the version resource of setup.exe, so one expected version serves every
    // row that is found. The results of the copying are not checked here; a failed copy shows up
    // as a row that is not found.
    CopyFileA(folder.File("setup.exe").c_str(), folder.File("sub\\inner.exe").c_str(), FALSE);
    CopyFileA(folder.File("setup.exe").c_str(), folder.File("deep\\deeper.exe").c_str(), FALSE);
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    struct {
        const char* file;
        int found;
    } cases[] = {
        {"fixprog.exe", 1}, // only inside payload.cab
        {"setup.exe", 1},    {"inner.exe", 1},  {"deeper.exe", 1},
        {"missing.exe", 0},  {"readme.txt", 0}, // no version resource
        {"unlisted.exe", 0},
    };
    for (const auto& c : cases) {
        char version[32] = "";
        EXPECT_EQ(c.found, GetSourceFileVersion(inf, c.file, version, sizeof version)) << c.file;
        if (c.found) {
            EXPECT_STREQ("5.6.7.8", version) << c.file; // product, not file version
        }
    }
    // The temporary copy taken out of the cabinet is gone again.
    WIN32_FIND_DATAA data;
    // Other programs' temporary files can match this pattern too, so only files with a version
    // resource are counted below. When nothing matches, the search handle is invalid and the count
    // stays 0.
    HANDLE search = FindFirstFileA(TempPath("tmp*.tmp").c_str(), &data);
    int left = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            left += GetFileVersionText(TempPath(data.cFileName).c_str(), NULL, 0) ? 1 : 0;
        } while (FindNextFileA(search, &data));
        FindClose(search);
    }
    EXPECT_EQ(0, left);
    SetupCloseInfFile(inf);
}

TEST(TargetFolderCheck, AcceptsOnlyAbsoluteFoldersBelowARoot) {
    char windows[MAX_PATH], system[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    GetSystemDirectoryA(system, sizeof system);
    // Kept in a variable of its own because the table stores only the pointer from c_str(), which
    // has to stay valid until the loop ends.
    std::string systemSlash = std::string(system) + "\\";
    struct {
        const char* folder;
        int usable;
    } cases[] = {
        {"C:\\Program Files\\Olvarn", 1},
        {"d:/apps/olvarn", 1},
        {"\\\\server\\share\\olvarn", 1},
        {"C:\\", 0},
        {"C:", 0},
        {"C:olvarn", 0},
        {"olvarn", 0},
        {"\\olvarn", 0},
        {"\\\\server\\share", 0},
        {"\\\\server\\share\\", 0},
        {"C:\\Program Files\\..", 0},
        {"C:\\apps\\.\\x", 0},
        {"", 0},
        {windows, 0},
        {system, 0},
        {systemSlash.c_str(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.usable, IsUsableTargetDir(c.folder)) << c.folder;
}

TEST(TargetDir, EarlierFolderByKeysThenProductsThenBaseEntry) {
    REQUIRE_OWN_PREFIX();
    EngineStateGuard guard;
    InstallerFolder folder("setup-prevdir", "prevdir.inf", {});
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    char found[MAX_PATH];
    // Has to come before the values are written: with no entry holding a folder, the search must
    // report failure.
    EXPECT_FALSE(GetPreviousTargetDir(inf, NULL, found, "Products", "Install"));
    SetUninstallValue("PrevBase", "UserTargetDir", "C:\\Apps\\Base");
    SetUninstallValue("P2", "UserTargetDir", "C:\\Apps\\Two");
    SetUninstallValue("Other", "UserTargetDir", "C:\\Apps\\Other");
    // P1 has no folder of its own, so the search moves on to the products and finds P2's, ahead of
    // the base entry's.
    ASSERT_TRUE(GetPreviousTargetDir(inf, Keys({"P1"}).c_str(), found, "Products", "Install"));
    EXPECT_STREQ("C:\\Apps\\Two", found);
    // A key passed in wins over the products and the base, although both still have folders at
    // this point.
    ASSERT_TRUE(GetPreviousTargetDir(inf, Keys({"Other"}).c_str(), found, "Products", "Install"));
    EXPECT_STREQ("C:\\Apps\\Other", found);
    // A folder that removal must never clear is not taken from an entry.
    const char* refused[] = {"C:\\", "relative\\dir", "C:\\windows\\system32"};
    for (const char* value : refused) {
        SetUninstallValue("P2", "UserTargetDir", value);
        // NULL skips the search by keys. P2's folder is refused, and the search does not stop
        // there but goes on to the base entry, giving C:\Apps\Base for each of the three values.
        ASSERT_TRUE(GetPreviousTargetDir(inf, NULL, found, "Products", "Install")) << value;
        EXPECT_STREQ("C:\\Apps\\Base", found) << value;
    }
    SetupCloseInfFile(inf);
}
