// Condition libraries and installer plug-ins: loading from the installer's folder only, the
// version rule, steps and pages collected per entry, steps run at their stages.
#include "testutil.h"

#include <algorithm>

// The fixture libraries report their calls in calls.log in the installer folder. The tests set up
// a folder, let the engine read its .inf, then compare the engine's results and lists with that
// log. A match here needs the whole line, so a change in any one field of it counts as missing.
static int HasLine(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Matches only the front of each line, for checks where the rest does not matter. A line shorter
// than start compares unequal, and an empty start would count every line.
static int CountLinesStarting(const std::vector<std::string>& lines, const std::string& start) {
    int n = 0;
    for (const std::string& line : lines)
        n += line.compare(0, start.size(), start) == 0;
    return n;
}

TEST(Conditions, EachSectionAndLineMustHoldWithLibrariesFromTheInstallerFolderOnly) {
    InstallerFolder folder("setup-conditions", "products.inf", {"testcond.dll", "testcond2.dll"});
    // Copies where a search or a path in setup.inf would find them: never used.
    CreateDirectoryA(folder.File("sub").c_str(), NULL);
    CopyFileA(folder.File("testcond.dll").c_str(), folder.File("sub\\testcond.dll").c_str(), FALSE);
    std::string parentCopy = TempPath("testcond.dll");
    CopyFileA(folder.File("testcond.dll").c_str(), parentCopy.c_str(), FALSE);
    // othercond.dll exists nowhere but in this directory, which becomes the current one below. A
    // load by bare name could find it through the normal DLL search, so the engine has to build
    // the full path itself.
    std::string current = TempPath("setup-conditions-cwd");
    CreateDirectoryA(current.c_str(), NULL);
    CopyFileA(folder.File("testcond.dll").c_str(), (current + "\\othercond.dll").c_str(), FALSE);
    char savedCurrent[MAX_PATH];
    GetCurrentDirectoryA(sizeof savedCurrent, savedCurrent);
    SetCurrentDirectoryA(current.c_str());

    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    // A section that holds gives 1 and an empty text. A failure gives 0, with a text only when the
    // library supplied one: Check.No brings its message, while Check.MissingSection leaves the
    // text empty.
    struct {
        const char* section;
        int holds;
        const char* text;
    } cases[] = {
        {"Check.Yes", 1, ""},
        {"Check.None", 1, ""}, // no Conditions key
        {"Nowhere", 1, ""},
        {"Check.No", 0, "Fails: the test machine says no"},
        {"Check.StopsAtFirst", 0, "Fails: the test machine says no"},
        {"Check.MissingSection", 0, ""},
        {"Check.NoFunction", 0, ""},
        {"Check.V2", 0, ""},
        {"Check.Parent", 0, ""},
        {"Check.Sub", 0, ""},
        {"Check.Drive", 0, ""},
        {"Check.Elsewhere", 0, ""},
    };
    for (const auto& c : cases) {
        // Each row starts without a log, so a FailsToo line can only come from the section being
        // checked.
        DeleteFileA(folder.File("calls.log").c_str());
        // The old content shows that the buffer is written in every case, on success as well.
        char text[1024] = "stale";
        EXPECT_EQ(c.holds, CheckConditions(inf, c.section, text, sizeof text)) << c.section;
        EXPECT_STREQ(c.text, text) << c.section;
        // Evaluation stops at the first line that fails.
        EXPECT_FALSE(HasLine(ReadLines(folder.File("calls.log")), "cond FailsToo")) << c.section;
    }
    // Six bytes hold five characters and the terminator, so "Fails: the test machine says no" is
    // cut to "Fails" and stays terminated.
    char cut[6];
    EXPECT_EQ(0, CheckConditions(inf, "Check.No", cut, sizeof cut));
    EXPECT_STREQ("Fails", cut);
    // A caller that wants only the verdict may pass no buffer with size 0.
    EXPECT_EQ(0, CheckConditions(inf, "Check.No", NULL, 0));
    // The library is released after each line: the folder's copy can be replaced.
    EXPECT_TRUE(DeleteFileA(folder.File("testcond.dll").c_str()));
    // Check.Yes held in the loop above. With its library gone the same section fails instead of
    // being skipped, although a testcond.dll still lies in the parent folder.
    EXPECT_EQ(0, CheckConditions(inf, "Check.Yes", NULL, 0));

    // The directory has to be left before RemoveTree, because Windows does not delete the current
    // directory of a running process.
    SetCurrentDirectoryA(savedCurrent);
    RemoveTree(current);
    DeleteFileA(parentCopy.c_str());
    SetupCloseInfFile(inf);
}

TEST(Conditions, GlobalFailureShowsItsTextOrTheUnknownErrorInTheFailureBox) {
    InstallerFolder folder("setup-globalcond", "products.inf", {"testcond.dll"});
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    EXPECT_EQ(1, CheckGlobalConditions(inf, NULL, NULL, "Install"));
    // The first text comes from the library. The second stands in when the check fails without a
    // text, which is how the test above sees Check.MissingSection end.
    struct {
        const char* section;
        const char* text;
    } cases[] = {
        {"Check.No", "Fails: the test machine says no"},
        {"Check.MissingSection", "An unknown error occured. Please contact our support."},
    };
    for (const auto& c : cases) {
        // The watcher has to exist before the call, as the box appears inside it. A new one for
        // each row keeps the first caption and text from passing for the second.
        BoxWatcher watcher;
        EXPECT_EQ(0, CheckGlobalConditions(inf, NULL, NULL, c.section));
        watcher.Wait(10000);
        // Caption and text mean nothing unless a box was seen, so the test stops here otherwise.
        ASSERT_TRUE(watcher.seen) << c.section;
        EXPECT_EQ("The installation cannot be executed", watcher.caption);
        EXPECT_EQ(c.text, watcher.text);
    }
    SetupCloseInfFile(inf);
}

TEST(Plugins, OneLoadPerLibraryAndOneCallPerEntryWithItsPrivateData) {
    EngineStateGuard guard;
    InstallerFolder folder("setup-plugins", "plugins.inf", {"testplug.dll", "testplug2.dll"});
    CreateDirectoryA(folder.File("sub").c_str(), NULL);
    CopyFileA(folder.File("testplug.dll").c_str(), folder.File("sub\\testplug.dll").c_str(), FALSE);
    std::string parentCopy = TempPath("testplug.dll");
    CopyFileA(folder.File("testplug.dll").c_str(), parentCopy.c_str(), FALSE);
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    // The product list has to be filled before ReadPlugin, which also collects the entries of the
    // products. The second argument is the selection: B's 0 comes back as selected=0 in the log
    // line for bravo.
    ProductListCreate();
    AddProduct("A", 1);
    AddProduct("B", 0);
    ReadPlugin(inf, 1, "Products", "Install");

    // Several entries name the same library, yet it counts once. The version 2 library counts too,
    // although it contributes no steps or pages.
    EXPECT_EQ(2, GetPluginLibraryCount()); // testplug.dll and testplug2.dll
    // Steps stand in the order their entries were read, not by position: 0, 7, 2, 5, 2, 2. The
    // number in the description starts again at 0 for each entry. The private data tells the
    // fixture what to offer: in one+S0p4+S7+P0x2, S0p4 becomes a step at position 0 with 4
    // progress steps, and S7 a step at position 7 with none.
    struct {
        int position;
        const char* function;
        const char* description;
        int progress;
        const char* privateData;
    } steps[] = {
        {0, "Step0", "one step 0", 4, "one+S0p4+S7+P0x2"},
        {7, "Step7", "one step 1", 0, "one+S0p4+S7+P0x2"},
        {2, "Step2", "two step 0", 0, "two+S2+P3x1"},
        {5, "NoSuchStep", "three step 0", 0, "three+S5m"},
        {2, "Step2", "alpha step 0", 0, "alpha+S2+P5x1"},
        {2, "Step2", "bravo step 0", 0, "bravo+S2"},
    };
    ASSERT_EQ(6, GetPluginStepCount());
    for (int i = 0; i < 6; i++) {
        const PluginStep* step = GetPluginStepAt(i);
        EXPECT_EQ(steps[i].position, step->position) << i;
        EXPECT_STREQ(steps[i].function, step->function) << i;
        EXPECT_STREQ(steps[i].description, step->description) << i;
        EXPECT_EQ(steps[i].progress, step->progressSteps) << i;
        EXPECT_STREQ(steps[i].privateData, step->privateData) << i;
        EXPECT_NE(0u, step->library) << i;
    }
    // The page counts follow from the private data as well: P0x2 gives two pages at position 0,
    // P3x1 one at position 3 and P5x1 one at position 5.
    EXPECT_EQ(2, CountPluginPages(0));
    EXPECT_EQ(0, CountPluginPages(1)); // testplug2.dll has version 2
    EXPECT_EQ(1, CountPluginPages(3));
    EXPECT_EQ(1, CountPluginPages(5));

    std::vector<std::string> log = ReadLines(folder.File("calls.log"));
    EXPECT_TRUE(HasLine(log, "plug QueryPlugin one+S0p4+S7+P0x2 selected=1")); // base: 1
    EXPECT_TRUE(HasLine(log, "plug QueryPlugin two+S2+P3x1 selected=1"));
    EXPECT_TRUE(HasLine(log, "plug QueryPlugin  selected=1")); // entry without private data
    EXPECT_TRUE(HasLine(log, "plug QueryPlugin alpha+S2+P5x1 selected=1"));
    EXPECT_TRUE(HasLine(log, "plug QueryPlugin bravo+S2 selected=0"));
    EXPECT_TRUE(HasLine(log, "plug GetPluginStep one+S0p4+S7+P0x2 1 preset=6"));
    // None of these three entries reached QueryPlugin. The wrong version stops an entry after its
    // library is loaded, a path in the name stops it before.
    EXPECT_EQ(0, CountLinesStarting(log, "plug QueryPlugin vtwo"));
    EXPECT_EQ(0, CountLinesStarting(log, "plug QueryPlugin up"));
    EXPECT_EQ(0, CountLinesStarting(log, "plug QueryPlugin sub"));
    // Only the folder's own copy was loaded, never the ones named with a path.
    EXPECT_FALSE(FileExists(folder.File("sub\\calls.log")));
    EXPECT_FALSE(FileExists(TempPath("calls.log")));

    // A version 2 library stays loaded until the plug-ins are freed.
    EXPECT_TRUE(GetModuleHandleA(folder.File("testplug2.dll").c_str()) != NULL);
    // GetModuleHandleA takes no reference, so the check above does not itself keep the library
    // loaded. The full path matters, since a bare name could match a copy from another folder.
    FreePlugins();
    EXPECT_TRUE(GetModuleHandleA(folder.File("testplug2.dll").c_str()) == NULL);
    EXPECT_EQ(0, GetPluginStepCount());
    DeleteFileA(parentCopy.c_str());
    SetupCloseInfFile(inf);
}

TEST(Plugins, RemoveModeReadsRemoveSectionsOfProducts) {
    EngineStateGuard guard;
    InstallerFolder folder("setup-plugins-remove", "plugins.inf", {"testplug.dll"});
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    // The list is built from the .inf here instead of by AddProduct, and it has to exist before
    // ReadPlugin walks it.
    ASSERT_EQ(3, BuildAvailableProductList(inf, NULL, NULL, "Products", 1));
    // The 0 selects removal, so the entries come from the Remove sections. The steps of the
    // section named here come first, then those of the products.
    ReadPlugin(inf, 0, "Products", "Remove");
    ASSERT_EQ(3, GetPluginStepCount());
    EXPECT_STREQ("rem+S2", GetPluginStepAt(0)->privateData);
    EXPECT_STREQ("alpharem+S2", GetPluginStepAt(1)->privateData);
    EXPECT_STREQ("charlierem+S3", GetPluginStepAt(2)->privateData);
    SetupCloseInfFile(inf);
}

TEST(Plugins, PagesGoToTheCursorFromBuffersOfEachLibrarysDeclaredSize) {
    EngineStateGuard guard;
    InstallerFolder folder("setup-pages", "pages.inf", {"testplug.dll"});
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    ReadPlugin(inf, 1, "Products", "Install");
    ASSERT_EQ(3, CountPluginPages(4));
    EXPECT_EQ(1, CountPluginPages(9));
    // The two rounds cover both structure sizes, since the older wizard style uses the shorter
    // page record.
    for (int wizard97 = 0; wizard97 < 2; wizard97++) {
        size_t record = (size_t)PluginPageRecordSize(wizard97);
        EXPECT_EQ(wizard97 ? PROPSHEETPAGEA_V2_SIZE : PROPSHEETPAGEA_V1_SIZE, record);
        // Five records give room for three pages with a guard record on each side. The 0xEE
        // filling shows a write outside the middle three.
        std::vector<BYTE> sheet(5 * record, 0xEE);
        // Writing starts at the second record. The returned cursor stands just behind the last
        // page written, which is where the caller places its next page. The page at position 9 is
        // not included.
        BYTE* end = AddPluginPages(4, sheet.data() + record, wizard97);
        EXPECT_EQ(sheet.data() + 4 * record, end);
        // The fixture packs letter, position and page index into lParam: 'a' is 0x61, so the first
        // two pages carry 0x610400 and 0x610401, and the third 0x620400.
        LPARAM expected[] = {('a' << 16) | (4 << 8) | 0, ('a' << 16) | (4 << 8) | 1,
                             ('b' << 16) | (4 << 8) | 0}; // not a's excess record
        for (int i = 0; i < 3; i++) {
            // Records lie record bytes apart, which can be less than sizeof(PROPSHEETPAGEA), so
            // the sheet cannot be indexed as an array of that type. After a short copy only the
            // front fields are filled, and dwSize and lParam are among them.
            PROPSHEETPAGEA page;
            memcpy(&page, sheet.data() + (i + 1) * record, record);
            EXPECT_EQ(record, page.dwSize) << i;
            EXPECT_EQ(expected[i], page.lParam) << i;
        }
        // The records around the position's pages are untouched.
        EXPECT_EQ(0xEE, sheet[record - 1]);
        EXPECT_EQ(0xEE, sheet[4 * record]);
    }
    SetupCloseInfFile(inf);
}

// Turns stage and step messages into one readable list and drops all others, so the number of
// progress messages does not affect the comparison of the order.
static std::vector<std::string> Sequence(const std::vector<PostedMessage>& messages) {
    std::vector<std::string> sequence;
    for (const PostedMessage& m : messages) {
        // wParam is unsigned. Without the cast to int the closing message would read as a huge
        // number instead of stage-1.
        if (m.message == WMU_SETUPSTAGE)
            sequence.push_back("stage" + std::to_string((int)m.wParam));
        else if (m.message == WM_APP + 1)
            sequence.push_back("step" + std::to_string((int)m.wParam));
    }
    return sequence;
}

TEST(PluginStages, StepsRunInStageOrderWithQueueProgressAndRestart) {
    REQUIRE_OWN_PREFIX();
    EngineStateGuard guard;
    InstallerFolder folder("setup-stages", "stages.inf",
                           {"testplug.dll", "readme.txt", "plugsrc.txt"});
    std::string target = folder.File("target");
    CreateDirectoryA(target.c_str(), NULL);
    // The file has to exist before the run, otherwise its absence afterwards would prove nothing.
    WriteText(target + "\\plugdel.txt", "goes in stage 1");
    HINF inf = OpenSetupInf(NULL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inf);
    // Paths in the .inf that use this directory id resolve through the handle, so it has to be set
    // before the sections run.
    ASSERT_TRUE(SetupSetDirectoryIdA(inf, SETUP_DIRID_TARGET, target.c_str()));
    ReadPlugin(inf, 1, "Products", "Install");
    TestPage page;
    // busy goes in as 1 and has to come back as 1: a successful run does not clear the caller's
    // flag. restart goes in as 0, so a 1 can only come from the run.
    int busy = 1, restart = 0;
    ASSERT_TRUE(RunSetupSections(inf, Keys({"Install"}).c_str(), page.window, &busy, 0, &restart,
                                 target.c_str()));
    EXPECT_EQ(1, busy);
    EXPECT_EQ(1, restart); // the stage 5 step asked for it
    std::vector<PostedMessage> messages = page.Take();
    // The step at position 0 runs before the first stage message. step4 comes ahead of step3, so
    // the order is that of the stages, not of the numbers. Stage -1 closes the run.
    std::vector<std::string> expected = {"step0",  "stage2", "step1",  "stage3",
                                         "step2",  "stage4", "step4",  "step3",
                                         "stage5", "step5",  "stage6", "stage-1"};
    EXPECT_EQ(expected, Sequence(messages));
    // File progress comes between the start of the copy phase and the stage 2 step.
    int started = 0, done = 0;
    for (const PostedMessage& m : messages)
        if (m.message == WMU_SETUPPROGRESS) (m.wParam == 0 ? started : done)++;
    // Both are lower bounds, because the number of messages for a file is not fixed here. Two
    // copies and one deletion make at least three completions.
    EXPECT_GE(started, 1);
    EXPECT_GE(done, 3); // readme.txt, plugcopy.txt, plugdel.txt

    EXPECT_TRUE(FileExists(target + "\\readme.txt"));
    EXPECT_EQ(ReadText(folder.File("plugsrc.txt")), ReadText(target + "\\plugcopy.txt"));
    EXPECT_FALSE(FileExists(target + "\\plugdel.txt"));
    std::vector<std::string> log = ReadLines(folder.File("calls.log"));
    // Steps without progress steps run with the bar hidden; the status shows the step.
    std::string tail = " selected=1 progress=-1 target=" + target + " bar=0 status=s step ";
    // The queue field is 1 for the steps that run before stage 3 and 0 for Step2, which runs after
    // it. Step2 also has 4 progress steps, so it is the one that sees the bar shown.
    EXPECT_TRUE(HasLine(log, "plug Step0 s install=1 queue=1" + tail + "0"));
    EXPECT_TRUE(HasLine(log, "plug Step1 s install=1 queue=1" + tail + "1"));
    EXPECT_TRUE(HasLine(log, "plug Step2 s install=1 queue=0 selected=1 progress=4 target=" +
                                 target + " bar=1 status=s step 2"));
    // The style bit is read directly, since IsWindowVisible would also require the parent window
    // to be visible.
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(page.window, 1210), GWL_STYLE) & WS_VISIBLE);
    // The expected order has no step7. The log adds that the function was not called at all,
    // rather than called without a message.
    EXPECT_EQ(0, CountLinesStarting(log, "plug Step7"));
    EXPECT_EQ(0, CountLinesStarting(log, "plug Step4 m"));
    SetupCloseInfFile(inf);
}
