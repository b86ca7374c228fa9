// Shortcuts in the shell folders (MakeIcons, DelIcons) through the system's shell link object.
#include "setup/setupinternal.h"

#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>
#include <string.h>

// Creates and removes .lnk files in the shell folders, driven by lines of setup.inf.
// RunSectionShortcuts follows a section's MakeIcons and DelIcons keys to further sections and
// hands each line there to CreateShortcut or DeleteShortcut. Both get their path from LinkPath,
// which joins the folder behind a four-letter code with a relative link name, so the same code and
// name lead both to the same place.
#define SHELL_FOLDERS_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"

struct FolderCode {
    const char* code;
    const char* common; // HKEY_LOCAL_MACHINE value, or NULL for the user's folders only
    const char* user;   // HKEY_CURRENT_USER value
};

static const FolderCode kFolderCodes[] = {
    {"CDSK", "Common Desktop", "Desktop"},
    {"CPRG", "Common Programs", "Programs"},
    {"CSTM", "Common Start Menu", "Start Menu"},
    {"CSTU", "Common Startup", "Startup"},
    {"UDSK", NULL, "Desktop"},
    {"UPRG", NULL, "Programs"},
    {"USTM", NULL, "Start Menu"},
    {"USTU", NULL, "Startup"},
};

static int ReadFolderValue(HKEY root, const char* name, char* path) {
    HKEY key;
    if (RegOpenKeyExA(root, SHELL_FOLDERS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    char value[MAX_PATH + 1];
    // One byte is held back because registry strings may lack their ending zero; it is added at
    // value[size] once the result is checked.
    DWORD type = 0, size = sizeof value - 1;
    LONG result = RegQueryValueExA(key, name, NULL, &type, (BYTE*)value, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return 0;
    value[size < sizeof value ? size : sizeof value - 1] = 0;
    if (!value[0]) return 0;
    if (type == REG_EXPAND_SZ) {
        DWORD n = ExpandEnvironmentStringsA(value, path, MAX_PATH);
        return n > 0 && n <= MAX_PATH;
    }
    xUtilCopyText(path, MAX_PATH, value);
    return 1;
}

int GetShellFolderPath(char* path, const char* folderCode) {
    for (const FolderCode& code : kFolderCodes) {
        if (!folderCode || strcmp(folderCode, code.code) != 0) continue;
        // A code for a common folder falls back to the user's own folder when the machine-wide
        // value is missing or empty: CDSK tries "Common Desktop" and then "Desktop".
        if (code.common && ReadFolderValue(HKEY_LOCAL_MACHINE, code.common, path)) return 1;
        return ReadFolderValue(HKEY_CURRENT_USER, code.user, path);
    }
    return 0;
}

// A link name stays inside its shell folder: relative, without "." or ".." components.
static int IsSafeLinkName(const char* name) {
    if (!name || !*name || name[0] == '\\' || name[0] == '/' || strchr(name, ':')) return 0;
    std::string text(name);
    size_t start = 0;
    // The <= lets a name that ends in a separator yield one more, empty part, so "Tools/" is
    // refused, as is "A//B".
    while (start <= text.size()) {
        size_t end = text.find_first_of("\\/", start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return 0;
        start = end + 1;
    }
    return 1;
}

static int LinkPath(const char* folderCode, const char* linkName, std::string& shellFolder,
                    std::string& link) {
    if (!IsSafeLinkName(linkName)) {
        xUtilTraceError("Setup.CreateShortcut(); link name '%s' refused\n",
                        linkName ? linkName : "");
        return 0;
    }
    char folder[MAX_PATH];
    if (!GetShellFolderPath(folder, folderCode)) return 0;
    shellFolder = folder;
    // Without a trailing backslash the length of shellFolder is the index of the backslash that
    // joins the two parts; the loops in CreateShortcut and DeleteShortcut count on that.
    while (!shellFolder.empty() && shellFolder.back() == '\\')
        shellFolder.pop_back();
    link = shellFolder + "\\" + linkName + ".lnk";
    for (char& c : link)
        if (c == '/') c = '\\';
    return link.size() < MAX_PATH;
}

// Returns 1 only when the link file was saved. The results of creating folders are ignored, since
// a folder may exist already; one that is really missing makes Save fail.
int CreateShortcut(const char* folderCode, const char* linkName, const char* target,
                   const char* arguments, const char* iconFile, int iconIndex, int openFolder) {
    std::string shellFolder, link;
    if (!target || !*target || !LinkPath(folderCode, linkName, shellFolder, link)) return 0;
    // Every missing folder between the shell folder and the link.
    for (size_t cut = link.find('\\', shellFolder.size() + 1); cut != std::string::npos;
         cut = link.find('\\', cut + 1))
        CreateDirectoryA(link.substr(0, cut).c_str(), NULL);

    // A failure can mean that the thread already uses COM in another mode, where the link object
    // may still work. So the code goes on, and calls CoUninitialize only after a successful
    // CoInitialize.
    HRESULT com = CoInitialize(NULL);
    int ok = 0;
    IShellLinkA* shellLink = NULL;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   (void**)&shellLink))) {
        shellLink->SetPath(target);
        shellLink->SetWorkingDirectory(SetupFolderOf(target).c_str());
        shellLink->SetArguments(arguments ? arguments : "");
        if (iconFile && *iconFile) shellLink->SetIconLocation(iconFile, iconIndex);
        IPersistFile* file = NULL;
        if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, (void**)&file))) {
            WCHAR wide[MAX_PATH];
            if (MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH) > 0)
                ok = SUCCEEDED(file->Save(wide, TRUE));
            file->Release();
        }
        shellLink->Release();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    // SW_SHOWNOACTIVATE opens the folder without taking the focus from the wizard.
    if (ok && openFolder)
        ShellExecuteA(NULL, "open", SetupFolderOf(link).c_str(), NULL, NULL, SW_SHOWNOACTIVATE);
    return ok;
}

// Returns 1 whether or not anything was deleted, a refused name included, so a link that the user
// has already removed doesn't count as a failure.
int DeleteShortcut(const char* folderCode, const char* linkName) {
    std::string shellFolder, link;
    if (!LinkPath(folderCode, linkName, shellFolder, link)) return 1;
    DeleteFileA(link.c_str());
    // Emptied folders go, from the link's folder up to, never including, the shell folder.
    std::string folder = SetupFolderOf(link);
    // The prefix test with its backslash keeps the climb inside the shell folder: for C:\Menu,
    // C:\Menu\Tools passes, while C:\Menu itself and C:\Menu2\Tools do not.
    while (folder.size() > shellFolder.size() + 1 &&
           _strnicmp(folder.c_str(), shellFolder.c_str(), shellFolder.size()) == 0 &&
           folder[shellFolder.size()] == '\\') {
        if (!RemoveDirectoryA(folder.c_str())) break;
        folder = SetupFolderOf(folder);
    }
    return 1;
}

typedef void (*IconLineFn)(PINFCONTEXT line);

// Visits every line of the shortcut sections that the section's key names.
static void ForEachIconLine(HINF inf, const char* section, const char* key, IconLineFn fn) {
    INFCONTEXT line;
    if (!SetupFindFirstLineA(inf, section, key, &line)) return;
    // Field 0 is the key, so section names start at 1. An empty field ends the list: "A,,B" visits
    // section A alone. A named section without lines is passed over.
    for (int field = 1;; field++) {
        std::string iconSection;
        if (!SetupInfField(&line, field, iconSection) || iconSection.empty()) return;
        INFCONTEXT icon;
        if (!SetupFindFirstLineA(inf, iconSection.c_str(), NULL, &icon)) continue;
        do
            fn(&icon);
        while (SetupFindNextLine(&icon, &icon));
    }
}

// Fields 1 to 7 are folder code, link name, target, arguments, icon file, icon index and the flag
// that opens the folder afterwards. The first three are required; a line that lacks one is skipped
// silently.
static void MakeIconLine(PINFCONTEXT icon) {
    std::string code, name, target, arguments, iconFile, iconIndex, open;
    SetupInfField(icon, 1, code);
    SetupInfField(icon, 2, name);
    SetupInfField(icon, 3, target);
    if (code.empty() || name.empty() || target.empty()) return;
    SetupInfField(icon, 4, arguments);
    SetupInfField(icon, 5, iconFile);
    SetupInfField(icon, 6, iconIndex);
    SetupInfField(icon, 7, open);
    CreateShortcut(code.c_str(), name.c_str(), target.c_str(), arguments.c_str(), iconFile.c_str(),
                   (int)xUtilReadNumber(iconIndex.c_str()), (int)xUtilReadNumber(open.c_str()));
}

// Reads the same first two fields as MakeIconLine, so one section can serve both MakeIcons and
// DelIcons.
static void DelIconLine(PINFCONTEXT icon) {
    std::string code, name;
    SetupInfField(icon, 1, code);
    SetupInfField(icon, 2, name);
    if (!code.empty() && !name.empty()) DeleteShortcut(code.c_str(), name.c_str());
}

// Creation comes first, so a link named under both keys ends up deleted. The result is 1 whatever
// the single lines did.
int RunSectionShortcuts(HINF inf, const char* section) {
    ForEachIconLine(inf, section, "MakeIcons", MakeIconLine);
    ForEachIconLine(inf, section, "DelIcons", DelIconLine);
    return 1;
}
