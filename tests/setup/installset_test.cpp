// The suite's own install set (build target "installset") as a user meets it, each group in a
// clean Wine prefix of its own: installed by "setup.exe /quiet" or through the wizard pages in
// every language, the programs started from their shortcuts and ended again, the removal run by
// the uninstall entries' commands, and the prefix compared with a copy of its registry and files
// taken before, after the restart that takes the files that were in use.
#include "screenshot.h"
#include "wizdriver.h"

#include <objbase.h>
#include <shlobj.h>
#include <algorithm>
#include <map>

#ifdef SETUP_INSTALL_SET

namespace {

const char* const kBaseKey = "OlvarnTools";
const char* const kProductKeys[] = {"OlvarnBrontav", "OlvarnKestro", "OlvarnCfgDsc",
                                    "OlvarnMonDsc"};

std::string InstallSetFolder() {
    return SETUP_INSTALL_SET;
}

std::string ProgramFolder() {
    return ProgramFiles() + "\\Olvarn";
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileA(search, &data));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

int FolderExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// ---------------------------------------------------------------------------------------------
// What the prefix holds: every registry key and value under the roots that software writes to,
// and every file and folder of drive C:, except the temporary folder (which holds the copy of
// the install set the test runs from).

typedef std::map<std::string, std::string> Snapshot;

void AddRegistry(Snapshot& shot, HKEY root, const std::string& path) {
    HKEY key;
    const std::string subKey = path.substr(path.find('\\') + 1);
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    shot[path] = "key";
    char name[16384];
    std::vector<BYTE> data(1 << 16);
    for (DWORD i = 0;; i++) {
        DWORD nameSize = sizeof name, dataSize = (DWORD)data.size(), type = 0;
        LONG result = RegEnumValueA(key, i, name, &nameSize, NULL, &type, data.data(), &dataSize);
        if (result == ERROR_MORE_DATA)
            dataSize = 0; // the name is enough for such a value
        else if (result != ERROR_SUCCESS)
            break;
        shot[path + "\\\\" + name] =
            std::to_string(type) + ":" + std::string((const char*)data.data(), dataSize);
    }
    std::vector<std::string> children;
    for (DWORD i = 0;; i++) {
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameSize, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
        children.push_back(name);
    }
    RegCloseKey(key);
    // Wow6432Node is the 32-bit view of the same keys, linked back into them.
    for (const std::string& child : children)
        if (_stricmp(child.c_str(), "Wow6432Node") != 0)
            AddRegistry(shot, root, path + "\\" + child);
}

// depth: how many folder levels further down to go (-1 without end).
void AddFiles(Snapshot& shot, const std::string& folder, const std::string& skip, int depth) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = folder + "\\" + name;
        if (_stricmp(path.c_str(), skip.c_str()) == 0) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            shot[path] = "folder";
            if (depth != 0 && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                AddFiles(shot, path, skip, depth - 1);
        } else {
            shot[path] = "file " + std::to_string(data.nFileSizeLow);
        }
    } while (FindNextFileA(search, &data));
    FindClose(search);
}

// Entries that Wine itself keeps changing while programs run (its service manager's and the
// explorer's state), whatever the programs do.
int IsWineHousekeeping(const std::string& path) {
    static const char* const prefixes[] = {
        "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment",
        "HKCU\\Software\\Wine\\Explorer",
        "HKCU\\Software\\Wine\\Temporary System Parameters",
    };
    for (const char* prefix : prefixes)
        if (_strnicmp(path.c_str(), prefix, strlen(prefix)) == 0) return 1;
    return 0;
}

Snapshot TakeSnapshot() {
    Snapshot shot;
    AddRegistry(shot, HKEY_LOCAL_MACHINE, "HKLM\\Software");
    AddRegistry(shot, HKEY_LOCAL_MACHINE, "HKLM\\System\\CurrentControlSet");
    AddRegistry(shot, HKEY_CURRENT_USER, "HKCU\\Software");
    std::string temp = TempPath("");
    while (!temp.empty() && temp.back() == '\\')
        temp.pop_back();
    // The folders that software installs into, and the top of drive C: and of the profile,
    // whose other folders are the host's own folders behind links (documents, desktop).
    char profile[MAX_PATH] = "";
    GetEnvironmentVariableA("USERPROFILE", profile, sizeof profile);
    AddFiles(shot, "C:", temp, 0);
    AddFiles(shot, profile, temp, 0);
    for (std::string folder :
         {std::string("C:\\Program Files"), std::string("C:\\Program Files (x86)"),
          std::string("C:\\ProgramData"), std::string("C:\\windows"),
          std::string(profile) + "\\AppData"})
        AddFiles(shot, folder, temp, -1);
    return shot;
}

// "+ path", "- path" and "~ path" for what came, went or changed.
std::vector<std::string> Differences(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> lines;
    for (const auto& entry : after) {
        if (IsWineHousekeeping(entry.first)) continue;
        auto old = before.find(entry.first);
        if (old == before.end())
            lines.push_back("+ " + entry.first);
        else if (old->second != entry.second)
            lines.push_back("~ " + entry.first);
    }
    for (const auto& entry : before)
        if (!IsWineHousekeeping(entry.first) && after.find(entry.first) == after.end())
            lines.push_back("- " + entry.first);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// ---------------------------------------------------------------------------------------------
// The installed suite

std::string LinkTarget(const std::string& link) {
    IShellLinkA* shellLink = NULL;
    char target[MAX_PATH] = "";
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                (void**)&shellLink)))
        return "";
    IPersistFile* file = NULL;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, (void**)&file))) {
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(file->Load(wide, STGM_READ)))
            shellLink->GetPath(target, sizeof target, NULL, 0);
        file->Release();
    }
    shellLink->Release();
    return target;
}

std::string StartMenuLink(const char* name) {
    char programs[MAX_PATH] = "";
    GetShellFolderPath(programs, "CPRG");
    return std::string(programs) + "\\Olvarn\\" + name + ".lnk";
}

std::string UninstallCommand(const char* key) {
    return UninstallValue(key, "UninstallString");
}

void ExpectInstalled() {
    const std::string folder = ProgramFolder();
    // Every file of the install set, the description files among them, lies in the program
    // folder.
    std::vector<std::string> wanted = FilesIn(InstallSetFolder());
    std::vector<std::string> installed = FilesIn(folder);
    EXPECT_EQ(wanted, installed);
    for (const char* name : {"Brontavel", "Kestrovane"}) {
        std::string link = StartMenuLink(name);
        EXPECT_TRUE(FileExists(link)) << link;
    }
    EXPECT_STRCASEEQ((folder + "\\brontav.exe").c_str(),
                     LinkTarget(StartMenuLink("Brontavel")).c_str());
    EXPECT_STRCASEEQ((folder + "\\kestro.exe").c_str(),
                     LinkTarget(StartMenuLink("Kestrovane")).c_str());
    std::vector<std::string> keys(std::begin(kProductKeys), std::end(kProductKeys));
    keys.push_back(kBaseKey);
    for (const std::string& key : keys) {
        EXPECT_EQ(Quoted(folder + "\\setup.exe") + " /remove:" + key, UninstallCommand(key.c_str()))
            << key;
        EXPECT_NE("", UninstallValue(key.c_str(), "DisplayName")) << key;
        EXPECT_EQ(folder, UninstallValue(key.c_str(), "UserTargetDir")) << key;
    }
    EXPECT_EQ("1.0.0.0", UninstallValue("OlvarnBrontav", "ProductVersion")); // of brontav.exe
}

struct WindowOfProcess {
    DWORD pid;
    const char* windowClass;
    HWND found;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM param) {
    WindowOfProcess* search = (WindowOfProcess*)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char cls[64] = "";
    GetClassNameA(window, cls, sizeof cls);
    if (pid == search->pid && IsWindowVisible(window) && strcmp(cls, search->windowClass) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitProcessWindow(const SetupProcess& program, const char* windowClass, DWORD ms) {
    WindowOfProcess search = {program.process.dwProcessId, windowClass, NULL};
    WaitFor(
        [&] {
            EnumWindows(FindProcessWindow, (LPARAM)&search);
            return search.found != NULL;
        },
        ms);
    return search.found;
}

// Both programs start from their shortcuts' targets, show their main windows and end again.
void RunInstalledPrograms() {
    const std::string folder = ProgramFolder();
    // brontav.exe searches the network by broadcast at start-up unless its settings say no.
    WriteText(folder + "\\brontav.ini", "[Options]\r\nSearchAtStartup=0\r\nDontAskForExit=1\r\n");

    SetupProcess closing;
    ASSERT_TRUE(closing.Start(Quoted(LinkTarget(StartMenuLink("Brontavel"))) + " /close"));
    EXPECT_EQ(0, closing.Wait(30000)) << "brontav.exe /close did not end";

    SetupProcess brontav;
    const std::string brontavLine = Quoted(LinkTarget(StartMenuLink("Brontavel")));
    ASSERT_TRUE(brontav.Start(brontavLine)) << brontavLine << ": error " << GetLastError();
    HWND main = WaitProcessWindow(brontav, "BrontavWindowClass", 30000);
    ASSERT_TRUE(main) << "brontav.exe showed no main window";
    EXPECT_EQ("Brontavel", Text(main));
    // The program's folders beside it, made at its start.
    EXPECT_TRUE(FolderExists(folder + "\\Config"));
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, brontav.Wait(30000)) << "brontav.exe did not end on WM_CLOSE";
    // What brontav.exe looks for beside itself: the plug-in under its own base name and the
    // description files under its first four letters.
    HMODULE plugin =
        LoadLibraryExA((folder + "\\brontav.dll").c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_TRUE(plugin) << "brontav.dll does not load from the program folder";
    EXPECT_TRUE(GetProcAddress(plugin, "PluginIpFilterCfg"));
    FreeLibrary(plugin);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\bron*.dsc").c_str(), &data);
    EXPECT_NE(INVALID_HANDLE_VALUE, search) << "no bron*.dsc beside brontav.exe";
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    search = FindFirstFileA((folder + "\\kest*.dsc").c_str(), &data);
    EXPECT_NE(INVALID_HANDLE_VALUE, search) << "no kest*.dsc beside kestro.exe";
    if (search != INVALID_HANDLE_VALUE) FindClose(search);

    SetupProcess kestro;
    ASSERT_TRUE(kestro.Start(Quoted(LinkTarget(StartMenuLink("Kestrovane")))));
    main = WaitProcessWindow(kestro, "KestroWindowClass", 30000);
    ASSERT_TRUE(main) << "kestro.exe showed no main window";
    PostMessageA(main, WM_CLOSE, 0, 0);
    // The exit question, answered Yes.
    HWND question = kestro.Box(NULL, 10000);
    ASSERT_TRUE(question) << "kestro.exe asked nothing before ending";
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    EXPECT_EQ(0, kestro.Wait(30000)) << "kestro.exe did not end after Yes";
}

// Windows takes the files that were in use at its next start; Wine's wineboot does the same.
void Restart() {
    SetupProcess wineboot;
    ASSERT_TRUE(wineboot.Start("wineboot.exe -r"));
    EXPECT_EQ(0, wineboot.Wait(60000)) << "wineboot -r did not end";
}

void ExpectNothingLeft(const Snapshot& before) {
    EXPECT_FALSE(FolderExists(ProgramFolder()));
    char programs[MAX_PATH] = "";
    GetShellFolderPath(programs, "CPRG");
    EXPECT_FALSE(FolderExists(std::string(programs) + "\\Olvarn"));
    EXPECT_EQ("", Joined(Differences(before, TakeSnapshot())));
}

// The install set copied to the temporary folder, as a user copies it from a medium.
struct InstallSetCopy {
    std::string folder;
    InstallSetCopy() {
        // Wine mirrors start-menu shortcuts into the host's desktop menus, outside the prefix;
        // this prefix keeps them to itself.
        SetRegText(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", "winemenubuilder.exe", "");
        folder = TempPath("olvarn-installset");
        RemoveTree(folder);
        CreateDirectoryA(folder.c_str(), NULL);
        for (const std::string& name : FilesIn(InstallSetFolder()))
            EXPECT_TRUE(CopyFileA((InstallSetFolder() + "\\" + name).c_str(),
                                  (folder + "\\" + name).c_str(), FALSE))
                << name;
    }
    ~InstallSetCopy() { RemoveTree(folder); }
    std::string Setup() const { return Quoted(folder + "\\setup.exe"); }
};

TEST(InstallSetQuiet, InstallsRunsAndEveryEntryRemovesItsPartTillNothingIsLeft) {
    REQUIRE_OWN_PREFIX();
    InstallSetCopy set;
    const Snapshot before = TakeSnapshot();
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(set.Setup() + " /quiet"));
    ASSERT_EQ(0, setup.Wait(120000)) << "setup.exe /quiet did not end";
    ExpectInstalled();
    RunInstalledPrograms();

    // The products one by one through their own entries; the last takes the base with it.
    for (const char* key : kProductKeys) {
        std::string command = UninstallCommand(key);
        ASSERT_NE("", command) << key;
        SetupProcess removal;
        ASSERT_TRUE(removal.Start(command + " /quiet /reboot:0")) << command;
        ASSERT_EQ(0, removal.Wait(120000)) << command;
        EXPECT_EQ("", UninstallCommand(key)) << key;
        if (key != kProductKeys[3]) {
            EXPECT_NE("", UninstallCommand(kBaseKey)) << "base entry gone with " << key;
        }
    }
    EXPECT_EQ("", UninstallCommand(kBaseKey));
    EXPECT_FALSE(FileExists(StartMenuLink("Brontavel")));
    // setup.exe ran the removal from the program folder: it goes at the restart.
    Restart();
    ExpectNothingLeft(before);
}

// ---------------------------------------------------------------------------------------------
// Through the wizard pages

struct WizardLanguage {
    const char* option;
    const char* welcomeTitle;
    const char* firstDescription; // of the first product, from setup.inf in that language
    const char* descriptionsName; // display name of the description product
};

const WizardLanguage kLanguages[] = {
    {"eng", "Olvarn Software Setup", "The configuration program with its IP filter plug-in.",
     "Device descriptions"},
    {"ger", "Installation der Olvarn-Software",
     "Das Konfigurationsprogramm mit seinem IP-Filter-Plug-in.", "Ger\xE4tebeschreibungen"},
    {"fre", "Installation du logiciel Olvarn",
     "Le programme de configuration avec son module de filtre IP.", "Descriptions des appareils"},
    {"ita", "Installazione del software Olvarn",
     "Il programma di configurazione con il suo plug-in di filtro IP.",
     "Descrizioni dei dispositivi"},
};

// Saves the page as <shots>/<language>-<name>.bmp once setup.exe has drawn it.
void Shot(const SetupProcess& setup, HWND sheet, const char* language, const char* name) {
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(CurrentPage(sheet)) != 0; }, 5000))
        << name << ": the page is not shown";
    // Drawn now by setup.exe's own thread, before the picture is taken.
    RedrawWindow(sheet, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    WaitForInputIdle(setup.process.hProcess, 5000);
    std::string folder = SETUP_SHOT_DIR;
    CreateDirectoryA(folder.substr(0, folder.rfind('/')).c_str(), NULL);
    CreateDirectoryA(folder.c_str(), NULL);
    SaveWindowBitmap(sheet, folder + "/" + language + "-" + name + ".bmp");
}

void InstallThroughTheWizard(const InstallSetCopy& set, const WizardLanguage& language) {
    SetupProcess setup;
    ASSERT_TRUE(setup.Start(set.Setup() + " /lang:" + language.option));
    HWND sheet = setup.Sheet();
    ASSERT_TRUE(sheet) << "no wizard";
    ASSERT_TRUE(WaitPage(sheet, pageWelcome));
    EXPECT_EQ(language.welcomeTitle, Text(Item(sheet, 1202)));
    EXPECT_TRUE(WaitButtons(sheet, 0, 1)) << "welcome page: Next";
    Shot(setup, sheet, language.option, "1-welcome");
    Press(sheet, PSBTN_NEXT);

    ASSERT_TRUE(WaitPage(sheet, pageLicense)) << "licence page";
    EXPECT_TRUE(WaitButtons(sheet, 1, 1)) << "licence page: Back and Next";
    Shot(setup, sheet, language.option, "2-license");
    Press(sheet, PSBTN_NEXT);

    ASSERT_TRUE(WaitPage(sheet, pageProducts)) << "product page";
    HWND list = Item(sheet, 1207);
    ASSERT_EQ(4, (int)SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(1u, ItemData(list, i) & 0xFFFF) << "product " << i << " preselected";
    EXPECT_EQ(language.firstDescription, Text(Item(sheet, 1202)));
    EXPECT_TRUE(WaitButtons(sheet, 1, 1)) << "product page: Back and Next";
    Shot(setup, sheet, language.option, "3-products");
    Press(sheet, PSBTN_NEXT);

    ASSERT_TRUE(WaitPage(sheet, pageTarget)) << "target folder page";
    EXPECT_EQ(ProgramFolder(), Text(Item(sheet, 1208)));
    EXPECT_TRUE(WaitButtons(sheet, 1, 1)) << "target folder page: Back and Next";
    Shot(setup, sheet, language.option, "4-target");
    Press(sheet, PSBTN_NEXT); // the install page runs at once and moves on by itself

    ASSERT_TRUE(WaitPage(sheet, pageFinish, 120000)) << "finish page after installing";
    EXPECT_TRUE(WaitFor([&] { return Enabled(sheet, idFinish); }, 5000)) << "Finish button";
    EXPECT_FALSE(IsWindowVisible(Item(sheet, 1203))) << "no restart needed after installing";
    Shot(setup, sheet, language.option, "5-finish");
    Press(sheet, PSBTN_FINISH);
    EXPECT_EQ(0, setup.Wait(30000)) << "setup.exe did not end after Finish";
}

// The base entry's command removes the whole suite through the remove pages.
void RemoveThroughTheWizard(const WizardLanguage& language) {
    std::string command = UninstallCommand(kBaseKey);
    ASSERT_NE("", command);
    SetupProcess removal;
    ASSERT_TRUE(removal.Start(command + " /lang:" + language.option));
    HWND sheet = removal.Sheet();
    ASSERT_TRUE(sheet) << "no removal wizard";
    ASSERT_TRUE(WaitPage(sheet, pageRemove)) << "remove page";
    EXPECT_EQ(UninstallValue(kBaseKey, "DisplayName"), Text(Item(sheet, 1203)));
    EXPECT_TRUE(WaitButtons(sheet, 0, 1)) << "remove page: Next";
    Shot(removal, sheet, language.option, "6-remove");
    Press(sheet, PSBTN_NEXT);

    ASSERT_TRUE(WaitPage(sheet, pageRemoveFinish, 120000)) << "finish page after removing";
    EXPECT_TRUE(WaitFor([&] { return Enabled(sheet, idFinish); }, 5000)) << "Finish button";
    // setup.exe itself was in use: it goes at the restart, and the page says so.
    EXPECT_TRUE(IsWindowVisible(Item(sheet, 1203))) << "restart note";
    Shot(removal, sheet, language.option, "7-removed");
    Press(sheet, PSBTN_FINISH);
    // The system's question whether to restart now (Wine's Setup API asks none), answered No:
    // the restart follows below.
    HWND question = NULL;
    EXPECT_TRUE(WaitFor(
        [&] { return removal.Wait(0) != -1 || (question = removal.Box(NULL, 0)) != NULL; }, 30000))
        << "setup.exe neither ended nor asked to restart";
    if (question) PostMessageA(question, WM_COMMAND, IDNO, 0);
    EXPECT_EQ(0, removal.Wait(30000)) << "setup.exe did not end after Finish";
    for (const char* key : kProductKeys)
        EXPECT_EQ("", UninstallCommand(key)) << key;
    EXPECT_EQ("", UninstallCommand(kBaseKey));
}

TEST(InstallSetWizard, InstallsAndRemovesPageByPageInEveryLanguage) {
    REQUIRE_OWN_PREFIX();
    InstallSetCopy set;
    // Xvfb has no window manager: Wine draws setup.exe's frames itself, for the screenshots.
    SetRegText(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\setup.exe\\X11 Driver", "Managed",
               "N");
    const Snapshot before = TakeSnapshot();
    for (const WizardLanguage& language : kLanguages) {
        SCOPED_TRACE(language.option);
        InstallThroughTheWizard(set, language);
        if (HasFatalFailure()) return;
        ExpectInstalled();
        EXPECT_EQ(language.descriptionsName, UninstallValue("OlvarnCfgDsc", "DisplayName"));
        RunInstalledPrograms();
        if (HasFatalFailure()) return;
        RemoveThroughTheWizard(language);
        if (HasFatalFailure()) return;
        Restart();
        ExpectNothingLeft(before);
    }
}

} // namespace

#endif // SETUP_INSTALL_SET
