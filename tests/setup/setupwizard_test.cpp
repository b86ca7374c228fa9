// setup.exe as a user meets it: started under Wine in a prefix of its own, its wizard driven by
// window messages, the install checked on disk and in the registry, and the removal run through
// the uninstall entry's command line. The pure parts (command line, page layout, versions,
// folders) are checked in the test process.
#include "wizdriver.h"

namespace {

// ---------------------------------------------------------------------------------------------
// In the test process

TEST(SetupCommandLine, OptionsSetModeKeysListRestartAndLanguage) {
    // Each row starts from restart mode 1 and language 0x409, so those values mean that the option
    // was absent or refused. The later of /remove and /install decides the mode. /reboot:x still
    // counts as given, and its text reads as 0. A language is known by its first three letters in
    // either case, so frexyz gives French, 0x40C.
    struct Case {
        const char* line;
        int mode;
        const char* unattended; // NULL: interactive
        const char* key;
        int restart;
        LANGID language;
    } cases[] = {
        {"", 0, NULL, "", 1, 0x409},
        {"/quiet", 0, "", "", 1, 0x409},
        {"/SILENT /reboot:2", 0, "", "", 2, 0x409},
        {"/silent:a,b /reboot:2", 0, "a,b", "", 2, 0x409},
        {"/Quiet:P1", 0, "P1", "", 1, 0x409},
        {"/quietly /silentx /reboot:x", 0, NULL, "", 0, 0x409}, // not whole tokens
        {"/remove:k", 1, NULL, "k", 1, 0x409},
        {"/remove", 1, NULL, "", 1, 0x409},
        {"/remove /install:P2", 0, NULL, "P2", 1, 0x409},
        {"  /install:P2   /lang:ger  ", 0, NULL, "P2", 1, 0x407},
        {"/lang:frexyz", 0, NULL, "", 1, 0x40C},
        {"/LANG:ITA", 0, NULL, "", 1, 0x410},
        {"/lang:spa", 0, NULL, "", 1, 0x409}, // no Spanish pages: English
        {"/lang:xx", 0, NULL, "", 1, 0x409},
        {"\"/quiet\" unknown", 0, NULL, "", 1, 0x409}, // quotes are not supported
        {"/reboot:-3", 0, NULL, "", -3, 0x409},
    };
    // The language choice depends on which pages the module contains, so the instance has to be
    // set before the first parse. Without it the fallback from /lang:spa to English could not be
    // told from a failed lookup.
    SetupInstance = GetModuleHandleA(NULL); // with setup.exe's pages in four languages
    for (const Case& c : cases) {
        SetupState = SetupSettings();
        SetupState.restartMode = 1;
        SetupState.language = 0x409;
        // The -1 shows that the mode is written even for an empty command line.
        int mode = -1;
        ParseCommandLine(c.line, &mode);
        EXPECT_EQ(c.mode, mode) << c.line;
        // NULL and an empty text differ: NULL means that the wizard is shown, an empty text means
        // an unattended run without a list of products.
        if (c.unattended)
            EXPECT_STREQ(c.unattended, SetupState.unattended ? SetupState.unattended : "(null)")
                << c.line;
        else
            EXPECT_EQ(NULL, SetupState.unattended) << c.line;
        EXPECT_STREQ(c.key, SetupState.requestedKeys) << c.line;
        // requestedKeys is a list of strings closed by an empty one. For the key k, index 1 ends
        // the name and index 2 has to be 0 to end the list.
        EXPECT_EQ(0, SetupState.requestedKeys[strlen(c.key) + 1]) << c.line; // one entry
        EXPECT_EQ(c.restart, SetupState.restartMode) << c.line;
        EXPECT_EQ(c.language, SetupState.language) << c.line;
    }
    // SetupState is shared by the whole process, so it is put back for the tests that follow.
    SetupState = SetupSettings();
}

TEST(SetupCommandLine, OverlongValuesKeepWholeNamesOnly) {
    SetupState = SetupSettings();
    // The key is longer than the buffer that would hold it. The NULL below shows that a caller may
    // leave out the mode.
    std::string longKey(SETUP_KEYS_SIZE + 10, 'k');
    ParseCommandLine(("/install:" + longKey).c_str(), NULL);
    EXPECT_STREQ("", SetupState.requestedKeys); // refused, not cut into another key

    // The list outgrows its buffer before ",last" is added, so the end of it cannot be kept.
    std::string list = "first";
    while (list.size() < SETUP_UNATTENDED_SIZE + 20)
        list += ",name";
    list += ",last";
    ParseCommandLine(("/quiet:" + list).c_str(), NULL);
    std::string kept = SetupState.unattendedList;
    ASSERT_LT(kept.size(), (size_t)SETUP_UNATTENDED_SIZE);
    // Searching backwards from index 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(0u, kept.rfind("first,name", 0));
    // The last ",name" has to begin five characters before the end. A list cut to ",na" would have
    // its last full match further forward and fail.
    EXPECT_EQ(kept.size() - 5, kept.rfind(",name")); // ends with a whole name
    SetupState = SetupSettings();
}

// Without plug-ins there are 8 pages. At positions 0, 2, 6 and 9 the first plug-in page takes the
// place of a standard page and only further ones add to the count; at the other positions each
// page is added. In the row with 14 pages, positions 1, 3, 4 and 5 add four and the three at
// position 9 add two. The finish index moves from 5 to 9, and the three pages there put the remove
// page at 12. A negative count is taken as none.
TEST(SetupWizardLayout, PluginPagesMoveTheIndexes) {
    struct Case {
        int counts[SETUP_PLUGIN_POSITIONS];
        int pages, finish, remove, removeComplete;
    } cases[] = {
        {{0}, 8, 5, 6, 7},
        {{1, 0, 1, 0, 0, 0, 1, 0, 0, 1}, 8, 5, 6, 7}, // one replacement each: same layout
        {{2}, 9, 6, 7, 8},                            // two pages for the welcome page
        {{0, 0, 0, 0, 0, 0, 0, 1}, 9, 6, 7, 8},       // position 7 lies before the finish index
        {{0, 0, 0, 0, 0, 0, 0, 0, 2}, 10, 5, 8, 9},   // position 8 starts at the finish index
        {{0, 1, 0, 1, 1, 1, 0, 0, 0, 3}, 14, 9, 12, 13},
        {{-4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 5, 6, 7},
    };
    for (const Case& c : cases) {
        // The -1 values make an index that was not written fail the comparison.
        int finish = -1, remove = -1, removeComplete = -1;
        EXPECT_EQ(c.pages, CountWizardPages(c.counts, &finish, &remove, &removeComplete));
        EXPECT_EQ(c.finish, finish);
        EXPECT_EQ(c.remove, remove);
        EXPECT_EQ(c.removeComplete, removeComplete);
    }
}

TEST(SetupProductPage, VersionDifferenceStopsAtTheShorterText) {
    struct Case {
        const char* newer;
        const char* installed;
        int sign;
    } cases[] = {
        {"1.0.2.3", "1.0.2.3", 0},
        {"1.0.2.4", "1.0.2.3", 1},
        {"1.0.2.3", "1.0.10.0", -1},
        {"2.1", "2.1.9.9", 0},
        {"3", "2.9", 1},
        {"", "1.0", 0},
        {"1.0", "", 0},
        {"10.0", "9.99", 1},
    };
    for (const Case& c : cases) {
        int diff = CompareVersionTexts(c.newer, c.installed);
        // Only the sign is part of the contract, so the size of the difference is reduced to 1, 0
        // or -1.
        EXPECT_EQ(c.sign, diff > 0 ? 1 : (diff < 0 ? -1 : 0)) << c.newer << " " << c.installed;
    }
}

// One backslash joins folder and leaf, whether the folder ends with one, the leaf begins with one,
// or neither does. An empty leaf leaves the chosen folder as it is.
TEST(SetupTargetPage, BrowsedFolderGetsTheLeafOnce) {
    struct Case {
        const char* chosen;
        const char* leaf;
        const char* folder;
    } cases[] = {
        {"D:\\Tools", "Olvarn", "D:\\Tools\\Olvarn"},
        {"D:\\Tools\\Olvarn", "Olvarn", "D:\\Tools\\Olvarn"},
        {"D:\\Tools\\Olvarn\\", "\\Olvarn", "D:\\Tools\\Olvarn"},
        {"D:\\Tools\\olvarn", "Olvarn", "D:\\Tools\\olvarn\\Olvarn"}, // the leaf compares exactly
        {"D:\\", "Olvarn", "D:\\Olvarn"},
        {"D:\\Tools", "", "D:\\Tools"},
    };
    for (const Case& c : cases) {
        char folder[MAX_PATH] = "unchanged";
        AppendLeafFolder(folder, sizeof folder, c.chosen, c.leaf);
        EXPECT_STREQ(c.folder, folder) << c.chosen << " + " << c.leaf;
    }
    char folder[MAX_PATH] = "unchanged";
    // The folder has 255 characters and would fit alone. With the backslash and the leaf it needs
    // 262, more than MAX_PATH, so the whole change is dropped and the old folder stays.
    std::string deep = "D:\\" + std::string(MAX_PATH - 8, 'x');
    AppendLeafFolder(folder, sizeof folder, deep.c_str(), "Olvarn");
    EXPECT_STREQ("unchanged", folder); // never a cut folder
}

TEST(SetupProductPage, UnattendedListSelectsExistingProductsInItsOrder) {
    EngineStateGuard guard;
    ProductListCreate();
    for (const char* key : {"P1", "P2", "P3"})
        AddProduct(key, 0);
    char keys[SETUP_KEYS_SIZE];
    // Names match in either case, and the key is returned as the product spells it: p3 becomes P3.
    // Unknown and empty names are skipped and do not count.
    EXPECT_EQ(2, SelectProductsFromList("p3,NOPE,,P1", keys));
    // The list has zero bytes between its entries, so the string needs the explicit size. Built
    // from the pointer alone it would end after P3.
    EXPECT_EQ(Keys({"P3", "P1"}), std::string(keys, xUtilMultiStrSize(keys)));
    // An empty list has to overwrite the keys left by the call before, not just return 0.
    EXPECT_EQ(0, SelectProductsFromList("", keys));
    EXPECT_EQ(0, xUtilMultiStrCount(keys));
}

// Answering 1 lets the session end and 0 refuses. The restart flag is set only along with a
// refusal, so an idle setup leaves no trace of the question.
TEST(SetupMainWindow, LoggingOffIsRefusedAndRememberedWhileBusy) {
    SetupState = SetupSettings();
    EXPECT_EQ(1, SetupMainWndProc(NULL, WM_QUERYENDSESSION, 0, 0));
    EXPECT_EQ(0, SetupState.restart);
    SetupState.busy = 1;
    EXPECT_EQ(0, SetupMainWndProc(NULL, WM_QUERYENDSESSION, 0, 0));
    EXPECT_EQ(1, SetupState.restart);
    SetupState = SetupSettings();
}

// ---------------------------------------------------------------------------------------------
// setup.exe under Wine

// An installer folder with setup.exe, the wizard's setup.inf and the payload; windows of
// setup.exe unmanaged, as Xvfb has no window manager.
struct WizardFolder : InstallerFolder {
    // Passing NULL for inf leaves setup.inf out, for a test that writes its own or needs it
    // missing. The Managed value is in place before any test can start the copied setup.exe.
    explicit WizardFolder(const char* name, const char* inf = "wizard.inf")
        : InstallerFolder(name, inf, {"readme.txt", "plugsrc.txt"}) {
        CopyFileA(SetupExe().c_str(), File("setup.exe").c_str(), FALSE);
        CopyFileA((std::string(OLVARN_TEST_DATA) + "/payload/tool.txt").c_str(),
                  File("tool.txt").c_str(), FALSE);
        SetRegText(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\setup.exe\\X11 Driver",
                   "Managed", "N");
    }
    // Quoted, since the folder's path may contain spaces and options are appended to it.
    std::string Exe() const { return Quoted(File("setup.exe")); }
};

// Earlier tests of the same prefix leave their entries (the base entry outlives a removal).
void ForgetWizardInstalls() {
    for (const char* key : {"OlvWizBase", "P1", "P2", "P3"})
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(SETUP_UNINSTALL_KEY) + "\\" + key).c_str());
}

// Runs setup.exe without a wizard to its end; its exit code, or -1 when it did not start or end.
static int RunUnattended(const std::string& commandLine) {
    SetupProcess setup;
    if (!setup.Start(commandLine)) return -1;
    return setup.Wait(60000);
}

TEST(WizardRun, InstallsPageByPageAndRemovesThroughTheUninstallEntry) {
    REQUIRE_OWN_PREFIX();
    ForgetWizardInstalls();
    WizardFolder folder("olvwizrun");
    // An earlier installation: its folder is proposed, its newer P2 shows greyed.
    SetUninstallValue("OlvWizBase", "UserTargetDir", "C:\\OlvPrevious");
    SetUninstallValue("P2", "ProductVersion", "3.0");
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(folder.Exe()));
    HWND sheet = setup.Sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(pageWelcome, PageIndex(sheet));
    EXPECT_EQ("Olvarn Software Setup", Text(Item(sheet, 1202)));
    // The two flags stand for Back and Next. The first page has nothing to go back to.
    EXPECT_TRUE(WaitButtons(sheet, 0, 1));

    Press(sheet, PSBTN_NEXT);
    ASSERT_TRUE(WaitPage(sheet, pageLicense));
    EXPECT_NE(std::string::npos, Text(Item(sheet, 1206)).find("SOFTWARE LICENSE AGREEMENT"));
    Press(sheet, PSBTN_NEXT);
    ASSERT_TRUE(WaitPage(sheet, pageProducts));

    // The low word of the item data is the check mark, the next byte the image, and 0x01000000
    // marks a greyed item. 0x01020000 is therefore greyed, with image 2 and no check mark.
    HWND list = Item(sheet, 1207);
    ASSERT_EQ(3, (int)SendMessageA(list, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(0x00010001u, ItemData(list, 0)); // P1: preselected, image 1
    EXPECT_EQ(0x01020000u, ItemData(list, 1)); // P2: newer installed, greyed and unchecked
    EXPECT_EQ(0x00050000u, ItemData(list, 2)); // P3
    EXPECT_EQ("Watches the devices on the network.", Text(Item(sheet, 1202)));
    EXPECT_TRUE(WaitButtons(sheet, 1, 1));

    // Sent, not posted: the toggle is finished on return, so the item data can be read at once.
    SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0); // P1 off: nothing left to install
    EXPECT_EQ(0u, ItemData(list, 0) & 0xFFFF);
    EXPECT_TRUE(WaitButtons(sheet, 1, 0));

    ClickItemText(list, 1);
    EXPECT_EQ(1, (int)SendMessageA(list, LB_GETCURSEL, 0, 0));
    EXPECT_EQ("Edits the IP filters of the devices.", Text(Item(sheet, 1202)));
    EXPECT_EQ(0u, ItemData(list, 1) & 0xFFFF); // the text only selects
    // Posted, because this toggle opens a modal box. A sent message would not return until the box
    // is answered, and the test is the one to answer it.
    PostMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
    HWND box = setup.Box("Warning");
    ASSERT_TRUE(box);
    EXPECT_NE(std::string::npos,
              Text(GetDlgItem(box, 0xFFFF)).find("more recent version of Olvarn Filter Tools"));
    PostMessageA(box, WM_COMMAND, IDNO, 0);
    // The answer was posted as well, so the item is read only after the box has gone.
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }, 5000));
    EXPECT_EQ(0u, ItemData(list, 1) & 0xFFFF);
    EXPECT_TRUE(WaitButtons(sheet, 1, 0));
    // Answering No is not remembered: the same key asks again, and this time Yes checks the item.
    PostMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
    box = setup.Box("Warning");
    ASSERT_TRUE(box);
    PostMessageA(box, WM_COMMAND, IDYES, 0);
    EXPECT_TRUE(WaitFor([&] { return (ItemData(list, 1) & 0xFFFF) == 1; }, 5000));
    EXPECT_TRUE(WaitButtons(sheet, 1, 1));

    Press(sheet, PSBTN_NEXT);
    ASSERT_TRUE(WaitPage(sheet, pageTarget));
    HWND edit = Item(sheet, 1208);
    EXPECT_EQ("C:\\OlvPrevious", Text(edit));
    // An empty target folder blocks Next, and any text set afterwards allows it again.
    SendMessageA(edit, WM_SETTEXT, 0, (LPARAM) "");
    EXPECT_TRUE(WaitButtons(sheet, 1, 0));
    // The spaces in this name make the quotes in the uninstall command below necessary.
    SendMessageA(edit, WM_SETTEXT, 0, (LPARAM) "C:\\Olvarn Wizard Target");
    EXPECT_TRUE(WaitButtons(sheet, 1, 1));

    Press(sheet, PSBTN_NEXT); // the install page starts at once
    // The whole installation lies between the two pages, hence the longer wait.
    ASSERT_TRUE(WaitPage(sheet, pageFinish, 60000));
    EXPECT_FALSE(IsWindowVisible(Item(sheet, 1203))); // no restart needed
    EXPECT_TRUE(WaitFor([&] { return Enabled(sheet, idFinish); }, 5000));
    // Once the files are in place there is nothing left to cancel.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDCANCEL)));
    Press(sheet, PSBTN_FINISH);
    EXPECT_EQ(0, setup.Wait(15000));

    const std::string target = "C:\\Olvarn Wizard Target\\";
    // setup.exe and setup.inf go along with the payload, because the uninstall entry runs the copy
    // in the target folder. plugsrc.txt came with P2, and tool.txt is absent because P1 was
    // switched off.
    for (const char* name : {"setup.exe", "setup.inf", "readme.txt", "plugsrc.txt"})
        EXPECT_TRUE(FileExists(target + name)) << name;
    EXPECT_FALSE(FileExists(target + "tool.txt"));
    EXPECT_EQ("yes", RegText(HKEY_LOCAL_MACHINE, "Software\\Olvarn Wizard", "Installed"));
    EXPECT_EQ("\"C:\\Olvarn Wizard Target\\setup.exe\" /remove:P2",
              UninstallValue("P2", "UninstallString"));
    EXPECT_EQ("C:\\Olvarn Wizard Target", UninstallValue("P2", "UserTargetDir"));
    // The seeded 3.0 is overwritten by the older version that was really installed.
    EXPECT_EQ("2.1.0.0", UninstallValue("P2", "ProductVersion"));
    EXPECT_EQ("", UninstallValue("P1", "UninstallString"));
    EXPECT_EQ("Olvarn Wizard Base", UninstallValue("OlvWizBase", "DisplayName"));

    // The removal, as Windows starts it from the entry.
    SetupProcess removal;
    // The stored command is run unchanged, so its quoting and its /remove key are tested too.
    ASSERT_TRUE(removal.Start(UninstallValue("P2", "UninstallString")));
    sheet = removal.Sheet();
    ASSERT_TRUE(sheet);
    // With /remove the wizard opens at its removal pages, and Back is disabled although other
    // pages have lower indexes.
    EXPECT_EQ(pageRemove, PageIndex(sheet));
    EXPECT_EQ("Olvarn Filter Tools", Text(Item(sheet, 1203)));
    EXPECT_TRUE(WaitButtons(sheet, 0, 1));
    Press(sheet, PSBTN_NEXT);
    ASSERT_TRUE(WaitPage(sheet, pageRemoveFinish, 60000));
    Press(sheet, PSBTN_FINISH);
    EXPECT_EQ(0, removal.Wait(15000));
    EXPECT_FALSE(FileExists(target + "plugsrc.txt"));
    EXPECT_EQ("", UninstallValue("P2", "UninstallString"));
    // No product stays installed: the base went with it.
    EXPECT_FALSE(FileExists(target + "readme.txt"));
    EXPECT_EQ("", RegText(HKEY_LOCAL_MACHINE, "Software\\Olvarn Wizard", "Installed"));
}

TEST(WizardRun, SetupInfWithoutProductsSkipsTheProductPage) {
    REQUIRE_OWN_PREFIX();
    // A target folder remembered by an earlier test would be proposed in place of the default
    // under Program Files that is checked below.
    ForgetWizardInstalls();
    WizardFolder folder("olvwizbase", NULL);
    std::string inf = ReadText(std::string(OLVARN_TEST_DATA) + "/wizard.inf");
    // Cuts everything from [Products] up to [Remove]. This relies on both headings being in
    // wizard.inf in that order.
    inf = inf.substr(0, inf.find("[Products]")) + inf.substr(inf.find("[Remove]"));
    WriteText(folder.File("setup.inf"), inf.c_str());
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(folder.Exe()));
    HWND sheet = setup.Sheet();
    ASSERT_TRUE(sheet);
    Press(sheet, PSBTN_NEXT);
    ASSERT_TRUE(WaitPage(sheet, pageLicense));
    Press(sheet, PSBTN_NEXT);
    // The license page now leads straight to the target page.
    ASSERT_TRUE(WaitPage(sheet, pageTarget));
    EXPECT_EQ(ProgramFiles() + "\\Olvarn Wizard", Text(Item(sheet, 1208)));
    Press(sheet, PSBTN_NEXT);
    ASSERT_TRUE(WaitPage(sheet, pageFinish, 60000));
    Press(sheet, PSBTN_FINISH);
    EXPECT_EQ(0, setup.Wait(15000));
    EXPECT_TRUE(FileExists(ProgramFiles() + "\\Olvarn Wizard\\readme.txt"));
    EXPECT_NE("", UninstallValue("OlvWizBase", "UninstallString"));
}

TEST(WizardRun, PluginPagesReplaceTheWelcomePageAndTheInstallPageJumpsPastPosition7) {
    REQUIRE_OWN_PREFIX();
    ForgetWizardInstalls();
    WizardFolder folder("olvwizplug");
    CopyFileA((std::string(SETUP_FIXTURE_DIR) + "/testplug.dll").c_str(),
              folder.File("testplug.dll").c_str(), FALSE);
    std::string inf = ReadText(std::string(OLVARN_TEST_DATA) + "/wizard.inf");
    // The entry goes in front of the base section's file list, so it belongs to the base and
    // applies whichever products are chosen. It asks for two pages at position 0 and one at
    // position 7.
    inf.insert(inf.find("CopyFiles = Base.Files"), "Plugins = testplug.dll:w+P0x2w+P7x1w\n");
    WriteText(folder.File("setup.inf"), inf.c_str());
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(folder.Exe()));
    HWND sheet = setup.Sheet();
    ASSERT_TRUE(sheet);
    // Two plug-in pages in place of the welcome page move every later page by one.
    const int expected[] = {0, 1, 2, 3, 4};
    // A 0 marks a plug-in page. There the welcome page's control 1202 has to be missing; on the
    // other pages the listed control has to exist.
    const int controls[] = {0, 0, 1206, 1207, 1208};
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(WaitPage(sheet, expected[i])) << i;
        if (controls[i])
            EXPECT_TRUE(Item(sheet, controls[i])) << i;
        else
            EXPECT_FALSE(Item(sheet, 1202)) << i;
        // Buttons are checked on the wizard's own pages only.
        if (controls[i]) {
            EXPECT_TRUE(WaitButtons(sheet, 1, 1)) << i;
        }
        Press(sheet, PSBTN_NEXT);
    }
    // Install (5), then past the position-7 page (6) to the finish page (7).
    ASSERT_TRUE(WaitPage(sheet, 7, 60000));
    EXPECT_TRUE(Item(sheet, 1203));
    Press(sheet, PSBTN_FINISH);
    EXPECT_EQ(0, setup.Wait(15000));
    EXPECT_TRUE(FileExists(ProgramFiles() + "\\Olvarn Wizard\\tool.txt"));
}

TEST(WizardUnattended, QuietInstallsTheDefaultChoiceAndSilentRemovalTakesItAway) {
    REQUIRE_OWN_PREFIX();
    WizardFolder folder("olvwizquiet");
    // No wizard and no list: P1, the preselected product, is installed, and P2 leaves neither its
    // file nor an entry.
    ASSERT_EQ(0, RunUnattended(folder.Exe() + " /quiet"));
    const std::string target = ProgramFiles() + "\\Olvarn Wizard\\";
    EXPECT_TRUE(FileExists(target + "tool.txt"));
    EXPECT_FALSE(FileExists(target + "plugsrc.txt"));
    EXPECT_EQ("1", RegText(HKEY_LOCAL_MACHINE, "Software\\Olvarn Wizard\\P1", "Version"));
    EXPECT_EQ(Quoted(target + "setup.exe") + " /remove:P1",
              UninstallValue("P1", "UninstallString"));
    EXPECT_EQ("", UninstallValue("P2", "UninstallString"));

    // Appending /silent to the stored command keeps its /remove:P1 and only takes away the pages.
    ASSERT_EQ(0, RunUnattended(UninstallValue("P1", "UninstallString") + " /silent"));
    EXPECT_FALSE(FileExists(target + "tool.txt"));
    EXPECT_EQ("", UninstallValue("P1", "UninstallString"));
    EXPECT_EQ("", RegText(HKEY_LOCAL_MACHINE, "Software\\Olvarn Wizard\\P1", "Version"));
}

TEST(WizardUnattended, SilentListInstallsTheNamedProductsThatExist) {
    REQUIRE_OWN_PREFIX();
    WizardFolder folder("olvwizsilent");
    // P3 asks for a restart, so /reboot:0 keeps the run from starting one. The unknown NOPE does
    // not fail the run, and p3 is registered under the key P3.
    ASSERT_EQ(0, RunUnattended(folder.Exe() + " /silent:P2,NOPE,p3 /reboot:0"));
    const std::string target = ProgramFiles() + "\\Olvarn Wizard\\";
    EXPECT_TRUE(FileExists(target + "plugsrc.txt"));
    EXPECT_FALSE(FileExists(target + "tool.txt"));
    EXPECT_EQ("1", RegText(HKEY_LOCAL_MACHINE, "Software\\Olvarn Wizard\\P3", "Version"));
    EXPECT_NE("", UninstallValue("P2", "UninstallString"));
    EXPECT_NE("", UninstallValue("P3", "UninstallString"));
    EXPECT_EQ("", UninstallValue("P1", "UninstallString"));
    EXPECT_EQ("", UninstallValue("NOPE", "UninstallString"));
}

TEST(WizardInstance, SecondStartFromTheSamePathOnlyActivatesTheFirst) {
    REQUIRE_OWN_PREFIX();
    WizardFolder folder("olvwizonce");
    SetupProcess first, second;
    ASSERT_TRUE(first.Start(folder.Exe()));
    HWND sheet = first.Sheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(second.Start(folder.Exe() + " /quiet"));
    EXPECT_EQ(0, second.Wait(15000));
    // A wait of 0 that gives -1 means that the first process is still running. The exit code of
    // the second is 0 either way and proves little alone.
    EXPECT_EQ(-1, first.Wait(0));
    EXPECT_EQ(pageWelcome, PageIndex(sheet));
    EXPECT_FALSE(FileExists(ProgramFiles() + "\\Olvarn Wizard\\tool.txt")); // nothing installed
    Press(sheet, PSBTN_CANCEL);
    EXPECT_EQ(0, first.Wait(15000));
}

TEST(WizardInstance, LanguageOptionChoosesThePages) {
    REQUIRE_OWN_PREFIX();
    WizardFolder folder("olvwizlang");
    // Upper and lower case do not matter, and letters after the third are ignored. Spanish has no
    // pages, so it shows the same English title as no option at all.
    struct Case {
        const char* option;
        const char* title;
    } cases[] = {
        {" /lang:ger", "Installation der Olvarn-Software"},
        {" /lang:FREnch", "Installation du logiciel Olvarn"},
        {" /lang:ita", "Installazione del software Olvarn"},
        {" /lang:spa", "Olvarn Software Setup"},
        {"", "Olvarn Software Setup"},
    };
    for (const Case& c : cases) {
        SetupProcess setup;
        ASSERT_TRUE(setup.Start(folder.Exe() + c.option));
        HWND sheet = setup.Sheet();
        ASSERT_TRUE(sheet) << c.option;
        EXPECT_EQ(c.title, Text(Item(sheet, 1202))) << c.option;
        // Each wizard has to end before the next row, since a second start from the same path
        // would only activate the running one.
        Press(sheet, PSBTN_CANCEL);
        EXPECT_EQ(0, setup.Wait(15000)) << c.option;
    }
}

TEST(WizardInstance, MissingSetupInfEndsAfterItsMessage) {
    REQUIRE_OWN_PREFIX();
    WizardFolder folder("olvwiznoinf", NULL);
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(folder.Exe()));
    HWND box = setup.Box(NULL);
    ASSERT_TRUE(box);
    // 0xFFFF is the id of the text in a standard message box.
    std::string text = Text(GetDlgItem(box, 0xFFFF));
    EXPECT_NE(std::string::npos,
              text.find(folder.File("setup.inf") + " is missing or cannot be read"))
        << text;
    // The file could not be read at all, so the message must not name a line in it.
    EXPECT_EQ(std::string::npos, text.find("line 0")) << text;
    EXPECT_EQ(NULL, setup.Find(1, NULL, 0)); // no wizard
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(0, setup.Wait(15000));
}

// A stand-in for Wine's wineboot.exe, which ExitWindowsEx starts to end the session: it logs
// its arguments into fixprog.log in the system folder of this test's own prefix.
struct ShutdownStandIn {
    std::string log;
    std::string saved;
    ShutdownStandIn() {
        char system[MAX_PATH];
        GetSystemDirectoryA(system, sizeof system);
        std::string wineboot = std::string(system) + "\\wineboot.exe";
        saved = std::string(system) + "\\wineboot.saved";
        log = std::string(system) + "\\fixprog.log";
        // A log from an earlier run would look like a restart that was requested.
        DeleteFileA(log.c_str());
        MoveFileExA(wineboot.c_str(), saved.c_str(), MOVEFILE_REPLACE_EXISTING);
        EXPECT_TRUE(CopyFileA((std::string(SETUP_FIXTURE_DIR) + "/fixprog.exe").c_str(),
                              wineboot.c_str(), FALSE));
        // The native stand-in instead of the built-in program, in this prefix only.
        SetRegText(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", "wineboot.exe", "native");
    }
    // Deletes just the one value, so other overrides in the same key stay as they are.
    ~ShutdownStandIn() {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", 0, KEY_SET_VALUE,
                          &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, "wineboot.exe");
            RegCloseKey(key);
        }
    }
};

TEST(WizardRestart, RebootTwoRestartsOnlyWhenTheRunNeedsIt) {
    REQUIRE_OWN_PREFIX();
    WizardFolder folder("olvwizreboot");
    ShutdownStandIn standIn;
    struct Case {
        const char* options;
        int requested;
    } cases[] = {
        {" /quiet:P1 /reboot:2", 0}, // no restart needed
        {" /quiet:P3 /reboot:0", 0}, // never
        {" /quiet:P3 /reboot:7", 0},
        {" /quiet:P3 /reboot:2", 1}, // P3 needs a restart: no question asked
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, RunUnattended(folder.Exe() + c.options)) << c.options;
        if (c.requested)
            EXPECT_TRUE(WaitFor(
                [&] { return ReadLines(standIn.log) == std::vector<std::string>{"--end-session"}; },
                10000))
                << c.options << ": " << ReadText(standIn.log);
        else
            EXPECT_FALSE(FileExists(standIn.log)) << c.options;
    }
}

TEST(WizardRestart, InstallKeyLeavesOutTheProductPageAndFinishShowsTheRestartNote) {
    REQUIRE_OWN_PREFIX();
    WizardFolder folder("olvwizkey");
    SetupProcess setup;
    // The key names the product, so there is nothing to choose, and the license page is followed
    // by the target page. /reboot:0 prevents the restart but not the note about it.
    ASSERT_TRUE(setup.Start(folder.Exe() + " /install:P3 /reboot:0"));
    HWND sheet = setup.Sheet();
    ASSERT_TRUE(sheet);
    Press(sheet, PSBTN_NEXT);
    ASSERT_TRUE(WaitPage(sheet, pageLicense));
    Press(sheet, PSBTN_NEXT);
    ASSERT_TRUE(WaitPage(sheet, pageTarget));
    Press(sheet, PSBTN_NEXT);
    ASSERT_TRUE(WaitPage(sheet, pageFinish, 60000));
    // The same control is hidden in the first wizard test, where no restart was needed.
    EXPECT_TRUE(IsWindowVisible(Item(sheet, 1203)));
    EXPECT_NE(std::string::npos, Text(Item(sheet, 1203)).find("restarted"));
    Press(sheet, PSBTN_FINISH);
    EXPECT_EQ(0, setup.Wait(15000));
    EXPECT_NE("", UninstallValue("P3", "UninstallString"));
}

} // namespace
