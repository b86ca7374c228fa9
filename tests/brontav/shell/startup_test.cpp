// Command-line tokens and options, file names derived from the program path, per-file mutexes.
#include "shelltest.h"
#include "brontav/dialogs/cfgdlg.h"

#include <string.h>

static std::vector<std::string> Tokens(const char* line) {
    std::vector<std::string> tokens;
    const char* cursor = line;
    char token[256];
    while (ShellNextToken(&cursor, token, sizeof token))
        tokens.push_back(token);
    return tokens;
}

TEST(CommandLine, TokensKeepQuotedBlanksAndLoseEnclosingQuotes) {
    const struct {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"  -close\t/edit:x.qvf ", {"-close", "/edit:x.qvf"}},
        {"-edit:\"C:\\My Files\\a b.qvf\" -close", {"-edit:\"C:\\My Files\\a b.qvf\"", "-close"}},
        {"\"-close\" plain", {"-close", "plain"}},
        {"a\"b c\"d", {"a\"b c\"d"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
}

TEST(CommandLine, PrintToSplitsAtThreeCommasOutsideQuotes) {
    char parts[4][MAX_PATH];
    EXPECT_EQ(ShellSplitPrintTo("\"C:\\a b\\x.qvf\",\"HP, Floor 2\",\"winspool\",\"LPT1:\"", parts),
              4);
    EXPECT_STREQ(parts[0], "C:\\a b\\x.qvf");
    EXPECT_STREQ(parts[1], "HP, Floor 2");
    EXPECT_STREQ(parts[2], "winspool");
    EXPECT_STREQ(parts[3], "LPT1:");
    // Commas after the third stay in the port.
    EXPECT_EQ(ShellSplitPrintTo("f,p,d,a,b", parts), 4);
    EXPECT_STREQ(parts[3], "a,b");
}

// The program globals these tests set are put back when each test ends.
struct ShellGlobalsGuard {
    RestoreOnExit<HINSTANCE> instance{ShellInstance};
    RestoreOnExit<LANGID> language{ShellUiLanguage};
    RestoreOnExit<int> wizardStyle{ShellWizardStyle};
    int noRtsCts = ComGetNoRtsCts(), noCrypt = CfgGetNoCrypt();
    AtScopeExit settings{[this] {
        ComSetNoRtsCts(noRtsCts);
        CfgSetNoCrypt(noCrypt);
    }};
};

TEST(CommandLine, LanguageOptionChoosesAmongPresentLanguages) {
    ShellGlobalsGuard guard;
    ShellInstance = GetModuleHandleA(NULL);
    const struct {
        const char* line;
        LANGID before, after;
    } cases[] = {
        {"lang:ger", 0x409, 0x409}, // not an option without - or /
        {"/LANG:GER", 0x409, 1031}, // case-blind option name and value
        {"-lang:fre", 0x409, 1036},    {"-lang:ita -lang:eng", 0x407, 1033}, // the later one wins
        {"-lang:0x407", 0x409, 0x407}, {"-lang:1040", 0x409, 1040},
        {"-lang:xyz", 0x40C, 0x40C},   // unknown words keep the language
        {"-lang:dut", 0x407, 0x409},   // Dutch is not present: English
        {"-lang:0x807", 0x409, 0x407}, // Swiss German: the German resources
    };
    for (const auto& c : cases) {
        ShellUiLanguage = c.before;
        ParseSettingsOptions(c.line);
        EXPECT_EQ(ShellUiLanguage, c.after) << c.line;
    }
}

TEST(CommandLine, SettingsOptions) {
    ShellGlobalsGuard guard;
    ComSetNoRtsCts(0);
    CfgSetNoCrypt(0);
    ShellWizardStyle = 1;
    // The options reach the serial access and the configuration text that use them.
    ParseSettingsOptions("-nortscts /NOCRYPT -wizstyle:0 -nortsctsx");
    EXPECT_EQ(ComGetNoRtsCts(), 1);
    EXPECT_EQ(CfgGetNoCrypt(), 1);
    EXPECT_EQ(ShellWizardStyle, 0);
    ParseSettingsOptions("-wizstyle:2x");
    EXPECT_EQ(ShellWizardStyle, 2);
}

TEST(FileNames, DerivedFromTheProgramPath) {
    ShellGlobalsGuard guard;
    ShellInstance = GetModuleHandleA(NULL);
    ShellUiLanguage = 0x409;
    const struct {
        const char* module;
        const char *ini, *lst, *dsc, *wiz, *hlp;
    } cases[] = {
        {"C:\\Tools\\brontav.exe", "C:\\Tools\\brontav.ini", "C:\\Tools\\brontav.lst",
         "C:\\Tools\\bron*.dsc", "C:\\Tools\\bron*.wiz", "C:\\Tools\\brontav0.hlp"},
        {"C:\\x\\bx.exe", "C:\\x\\bx.ini", "C:\\x\\bx.lst", "C:\\x\\bx*.dsc", "C:\\x\\bx*.wiz",
         "C:\\x\\bx0.hlp"},
        {"C:\\a.b\\brontav.2.exe", "C:\\a.b\\brontav.ini", "C:\\a.b\\brontav.lst",
         "C:\\a.b\\bron*.dsc", "C:\\a.b\\bron*.wiz", "C:\\a.b\\brontav0.hlp"},
    };
    for (const auto& c : cases) {
        ShellSetFileNames(c.module);
        EXPECT_STREQ(ShellIniFile, c.ini);
        EXPECT_STREQ(ShellOldListFile, c.lst);
        EXPECT_STREQ(ShellDscPattern, c.dsc);
        EXPECT_STREQ(ShellWizPattern, c.wiz);
        EXPECT_STREQ(ShellHelpFile, c.hlp);
        EXPECT_STREQ(CfgGetHelpFile(), c.hlp) << "the configuration dialogs' help";
        EXPECT_STREQ(DscGetDescriptionPattern(), c.dsc);
    }
    // The help digit and the description language follow the UI language.
    ShellUiLanguage = 1031;
    ShellSetFileNames("C:\\Tools\\brontav.exe");
    EXPECT_STREQ(ShellHelpFile, "C:\\Tools\\brontav1.hlp");
    EXPECT_STREQ(ShellDscLanguage, "Deutsch");
}

TEST(FileNames, DescriptionLanguageFromOverride) {
    TempDir dir;
    ShellInstance = GetModuleHandleA(NULL);
    WriteText(dir.File("brontav.ini"), "[Override]\r\nDscLanguage=Italiano\r\n");
    ShellSetFileNames(dir.File("brontav.exe").c_str());
    EXPECT_STREQ(ShellDscLanguage, "Italiano");
    EXPECT_STREQ(DscGetLanguage(), "Italiano");
}

TEST(SingleInstance, MutexNames) {
    char name[MAX_PATH];
    ShellMutexName("C:\\Data\\Site.QVF", "edit", name, sizeof name);
    EXPECT_STREQ(name, "c:_data_site.qvfedit");
    ShellMutexName("C:\\Tools\\brontav.exe", NULL, name, sizeof name);
    EXPECT_STREQ(name, "c:_tools_brontav.exe");
    // Names longer than a mutex name may be stay apart by the hash of their ends.
    std::string a = "C:\\" + std::string(400, 'x') + "\\one.qvf";
    std::string b = "C:\\" + std::string(400, 'x') + "\\two.qvf";
    char na[MAX_PATH], nb[MAX_PATH];
    ShellMutexName(a.c_str(), "print", na, sizeof na);
    ShellMutexName(b.c_str(), "print", nb, sizeof nb);
    EXPECT_EQ(strlen(na), (size_t)MAX_PATH - 1);
    EXPECT_STRNE(na, nb);
}

TEST(SingleInstance, SecondClaimOfOneFileIsRefusedInAnySpelling) {
    TempDir dir;
    std::string file = dir.File("Config File.qvf");
    WriteText(file, "x");
    EXPECT_EQ(CheckSingleInstance(file.c_str(), "edit"), 0);
    EXPECT_EQ(CheckSingleInstance(file.c_str(), "edit"), 1);
    // Another action on the same file is its own claim.
    EXPECT_EQ(CheckSingleInstance(file.c_str(), "print"), 0);
    // Upper case, a relative spelling and the short name all name the same file.
    std::string upper = file;
    for (char& c : upper)
        c = (char)toupper((unsigned char)c);
    EXPECT_EQ(CheckSingleInstance(upper.c_str(), "edit"), 1);
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    SetCurrentDirectoryA(dir.path.c_str());
    EXPECT_EQ(CheckSingleInstance(".\\Config File.qvf", "edit"), 1);
    SetCurrentDirectoryA(current);
    char shortPath[MAX_PATH];
    if (GetShortPathNameA(file.c_str(), shortPath, sizeof shortPath) && file != shortPath) {
        EXPECT_EQ(CheckSingleInstance(shortPath, "edit"), 1);
    }
    // A path too long for a mutex name is still guarded.
    std::string longPath = dir.path + std::string(300, 'l') + ".qvf";
    EXPECT_EQ(CheckSingleInstance(longPath.c_str(), "autoupdate"), 0);
    EXPECT_EQ(CheckSingleInstance(longPath.c_str(), "autoupdate"), 1);
}

TEST(ProgramLibraries, LoadOnlyFromTheProgramFolder) {
    TempDir dir;
    ShellInstance = GetModuleHandleA(NULL);
    ShellSetFileNames(dir.File("brontav.exe").c_str());
    // Names that lead elsewhere are refused before any search.
    const char* refused[] = {"..\\x.dll", "C:\\windows\\system32\\version.dll", "sub/x.dll",
                             "kernel32.dll", ""};
    for (const char* name : refused)
        EXPECT_TRUE(ShellLoadProgramLibrary(name) == NULL) << name;
}
