// The target folder page: an earlier installation's folder or setup.inf's default, typed or
// browsed for, and made known to setup.inf as directory id 32768.
#include "setup/setupinternal.h"

#include <commctrl.h>
#include <shlobj.h>
#include <string.h>

#include "setup/res/setupres.h"

// Lets the user pick the target folder and keeps setup.inf's directory id in step with the edit
// field. The field starts with the folder of a previous installation, or else with the default
// that GetDefaultTargetDir builds. Typing sends EN_CHANGE to ApplyFolder, which stores the text,
// registers it with SetupAPI and enables Next if that worked. A folder chosen through
// BrowseTargetFolder is put into the same field and takes the same way.
int GetDefaultTargetDir(HINF inf, char* folder, char* leaf) {
    std::string dirid, sub;
    SetupInfKeyField(inf, "DestinationDirs", "DefaultDestDir", 1, dirid);
    SetupInfKeyField(inf, "DestinationDirs", "DefaultDestDir", 2, sub);
    const char* subFolder = sub.c_str();
    while (*subFolder == '\\')
        subFolder++;
    if (leaf) xUtilCopyText(leaf, MAX_PATH, subFolder);
    char programFiles[MAX_PATH];
    // Id 24 goes below the folder from GetProgramFilesDir: C:\Programs and \App give
    // C:\Programs\App. Other ids, or a failed lookup, are left to SetupAPI's own default target.
    if (xUtilReadNumber(dirid.c_str()) == 24 && GetProgramFilesDir(programFiles)) {
        std::string path = programFiles;
        while (!path.empty() && path.back() == '\\')
            path.pop_back();
        if (*subFolder) path = path + "\\" + subFolder;
        while (!path.empty() && path.back() == '\\')
            path.pop_back();
        if (path.size() >= MAX_PATH) return 0;
        xUtilCopyText(folder, MAX_PATH, path.c_str());
        return 1;
    }
    return SetupGetTargetPathA(inf, NULL, NULL, folder, MAX_PATH, NULL) ? 1 : 0;
}

void AppendLeafFolder(char* folder, size_t size, const char* chosen, const char* leaf) {
    std::string path = chosen ? chosen : "";
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    const char* bare = leaf ? leaf : "";
    while (*bare == '\\')
        bare++;
    size_t cut = path.find_last_of('\\');
    std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    // Picking the product's own folder must not add it twice: with leaf App, D:\Tools becomes
    // D:\Tools\App, and D:\Tools\App stays as it is. The comparison minds case.
    if (*bare && last != bare) {
        if (path.empty() || path.back() != '\\') path += "\\";
        path += bare;
    }
    if (path.size() >= size) return; // a cut folder would be another folder
    xUtilCopyText(folder, size, path.c_str());
}

static int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
    (void)lParam;
    // TRUE says that data is a path, not an item list; it is the folder put in lParam, so the
    // dialog opens there.
    if (message == BFFM_INITIALIZED && data) SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

// folder goes in as the starting point and comes out as the choice with the leaf added.
// Cancelling, or a shell item without a file path, returns 0 and leaves it alone.
int BrowseTargetFolder(HWND page, char* folder, const char* leaf) {
    std::string title = WizString(IDS_BROWSE_TITLE);
    char chosen[MAX_PATH] = "";
    BROWSEINFOA browse;
    memset(&browse, 0, sizeof browse);
    browse.hwndOwner = GetParent(page);
    browse.pszDisplayName = chosen;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    browse.lpfn = BrowseCallback;
    browse.lParam = (LPARAM)folder;
    LPITEMIDLIST item = SHBrowseForFolderA(&browse);
    if (!item) return 0;
    int ok = SHGetPathFromIDListA(item, chosen);
    // The item list belongs to the caller, so it is freed before the result is tested.
    CoTaskMemFree(item);
    if (!ok || !chosen[0]) return 0;
    AppendLeafFolder(folder, MAX_PATH, chosen, leaf);
    return 1;
}

typedef HRESULT(WINAPI* AutoCompleteFn)(HWND, DWORD);

// Folder completion only when the shell's utility library is loaded already.
static void OfferCompletion(HWND edit) {
    HMODULE shlwapi = GetModuleHandleA("shlwapi.dll");
    AutoCompleteFn autoComplete =
        shlwapi ? (AutoCompleteFn)(void*)GetProcAddress(shlwapi, "SHAutoComplete") : NULL;
    if (autoComplete) autoComplete(edit, 0x1 /* SHACF_FILESYSTEM */ | 0x10 /* FILESYS_ONLY */);
}

// Takes the edit's folder as the target and as DIRID 32768; Next only when setup.inf takes it.
static void ApplyFolder(HWND page, SetupWizardData* data) {
    GetDlgItemTextA(page, IDC_TARGETDIR, data->targetDir, sizeof data->targetDir);
    // An empty field is not offered to SetupAPI; it just takes Next away.
    int ok =
        data->targetDir[0] && SetupSetDirectoryIdA(data->inf, SETUP_DIRID_TARGET, data->targetDir);
    WizSetButtons(page, ok ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

INT_PTR CALLBACK WizTargetDirPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    SetupWizardData* data = WizPageData(page);
    switch (message) {
    case WM_INITDIALOG: {
        data = WizTakePageData(page, lParam);
        if (!data) return TRUE;
        char folder[MAX_PATH] = "";
        if (!GetPreviousTargetDir(data->inf, NULL, folder, data->sections.products,
                                  data->sections.install))
            GetDefaultTargetDir(data->inf, folder, NULL);
        SendDlgItemMessageA(page, IDC_TARGETDIR, EM_LIMITTEXT, MAX_PATH - 1, 0);
        SetDlgItemTextA(page, IDC_TARGETDIR, folder);
        // An unattended run leaves the page at PSN_SETACTIVE without another ApplyFolder there, so
        // the first folder is registered here.
        ApplyFolder(page, data);
        OfferCompletion(GetDlgItem(page, IDC_TARGETDIR));
        return TRUE;
    }
    case WM_COMMAND:
        if (!data) break;
        if (LOWORD(wParam) == IDC_TARGETDIR && HIWORD(wParam) == EN_CHANGE) {
            ApplyFolder(page, data);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_BROWSE && HIWORD(wParam) == BN_CLICKED) {
            char folder[MAX_PATH], leaf[MAX_PATH];
            // Browsing starts from setup.inf's default, not from the typed text. Setting the field
            // below raises EN_CHANGE, which applies the new folder.
            if (GetDefaultTargetDir(data->inf, folder, leaf) &&
                BrowseTargetFolder(page, folder, leaf))
                SetDlgItemTextA(page, IDC_TARGETDIR, folder);
            return TRUE;
        }
        break;
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_SETACTIVE) {
            if (!data) return WizAnswer(page, -1);
            // The answer -1 makes the sheet pass over the page.
            if (data->unattended) return WizAnswer(page, -1);
            // The buttons belong to the sheet and are shared by its pages, so they are set anew on
            // each activation.
            ApplyFolder(page, data);
            return WizAnswer(page, 0);
        }
        break;
    }
    return FALSE;
}
