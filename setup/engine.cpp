// The install and remove run: every section through the fixed order of phases, with the
// plug-in stages between them, reporting to the page by posted messages.
#include "setup/setupinternal.h"

#include <objbase.h>
#include <string.h>

#define IDC_SETUP_STATUS 1203
#define IDC_SETUP_REMOVE_STATUS 1204 // 1203 shows the product name on the remove page
#define IDC_SETUP_PROGRESS 1210

static void PostToPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (page) PostMessageA(page, message, wParam, lParam);
}

int CountFilesInFolder(const char* folder) {
    std::string pattern = std::string(folder) + "\\*";
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) count++;
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return count;
}

// Calls fn for each sub folder of the folder; stops at the first that answers 0.
template <typename Fn> static int EachSubFolder(const std::string& folder, Fn fn) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return 1;
    int go = 1;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            strcmp(data.cFileName, ".") != 0 && strcmp(data.cFileName, "..") != 0)
            go = fn(folder + "\\" + data.cFileName);
    } while (go && FindNextFileA(search, &data));
    FindClose(search);
    return go;
}

static int TreeHoldsNoFile(const std::string& folder) {
    return CountFilesInFolder(folder.c_str()) == 0 && EachSubFolder(folder, TreeHoldsNoFile);
}

static int RemoveTreeWithoutFiles(const std::string& folder) {
    EachSubFolder(folder, RemoveTreeWithoutFiles);
    RemoveDirectoryA(folder.c_str());
    return 1;
}

// Folders that the programs make beside themselves and leave empty must not keep the folder of
// the last deleted file alive. They go only when no sub folder holds a file at any depth, so a
// folder chosen above other software's folders loses nothing.
static void RemoveEmptySubFolders(const std::string& folder) {
    if (EachSubFolder(folder, TreeHoldsNoFile)) EachSubFolder(folder, RemoveTreeWithoutFiles);
}

static const char* BaseName(const char* path) {
    const char* cut = strrchr(path, '\\');
    return cut ? cut + 1 : path;
}

static int EndsWithCab(const char* path) {
    size_t n = strlen(path);
    return n >= 4 && _stricmp(path + n - 4, ".cab") == 0;
}

// A deleted file that is still there is in use: it goes at the next restart, and its folder
// with it once nothing else is left in it.
static void AfterDelete(SetupQueueContext* context, const char* target) {
    std::string folder = SetupFolderOf(target);
    if (strcmp(folder.c_str(), context->folder) != 0) {
        xUtilCopyText(context->folder, sizeof context->folder, folder.c_str());
        context->pending = 0;
    }
    if (GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES) {
        if (context->restart) *context->restart = 1;
        context->pending++;
        xUtilDeleteFileAtReboot(target);
    }
    DWORD attributes =
        folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        CountFilesInFolder(folder.c_str()) <= context->pending) {
        RemoveEmptySubFolders(folder);
        if (!RemoveDirectoryA(folder.c_str())) xUtilDeleteAtRebootNT(folder.c_str());
    }
}

static int ExtractFromFolderCabinets(const std::string& folder, const char* name,
                                     const char* target) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*.cab").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int found = 0;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            found = SetupExtractCabinetFile(folder + "\\" + data.cFileName, name, target);
    } while (!found && FindNextFileA(search, &data));
    FindClose(search);
    return found;
}

// A target in use cannot be overwritten now: the new file waits beside it and replaces it at
// the next restart (the Setup API of Wine only reports the sharing violation).
static int ReplaceAtRestart(SetupQueueContext* context, const FILEPATHS_A* paths) {
    if (!xUtilIsWindowsNT() || !paths->Source || !paths->Target) return 0;
    std::string folder = SetupFolderOf(paths->Target);
    char waiting[MAX_PATH];
    if (folder.empty() || !GetTempFileNameA(folder.c_str(), "stp", 0, waiting)) return 0;
    int ok =
        CopyFileA(paths->Source, waiting, FALSE) ||
        ExtractFromFolderCabinets(SetupFolderOf(paths->Source), BaseName(paths->Source), waiting);
    if (ok)
        ok = MoveFileExA(waiting, paths->Target,
                         MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
    if (!ok) {
        DeleteFileA(waiting);
        return 0;
    }
    if (context->restart) *context->restart = 1;
    PostToPage(context->page, WMU_SETUPPROGRESS, 1, 0);
    return 1;
}

UINT CALLBACK SetupFileQueueCallback(PVOID contextPointer, UINT notification, UINT_PTR param1,
                                     UINT_PTR param2) {
    SetupQueueContext* context = (SetupQueueContext*)contextPointer;
    switch (notification) {
    case SPFILENOTIFY_STARTQUEUE:
        context->folder[0] = 0;
        context->pending = 0;
        break;
    case SPFILENOTIFY_ENDQUEUE:
        context->folder[0] = 0;
        break;
    case SPFILENOTIFY_STARTSUBQUEUE:
        // The default callback reports no progress here, so the engine does.
        PostToPage(context->page, WMU_SETUPPROGRESS, 0, (LPARAM)param2);
        break;
    case SPFILENOTIFY_ENDCOPY:
    case SPFILENOTIFY_ENDRENAME:
        PostToPage(context->page, WMU_SETUPPROGRESS, 1, 0);
        break;
    case SPFILENOTIFY_ENDDELETE: {
        FILEPATHS_A* paths = (FILEPATHS_A*)param1;
        if (paths && paths->Target) AfterDelete(context, paths->Target);
        PostToPage(context->page, WMU_SETUPPROGRESS, 1, 0);
        break;
    }
    case SPFILENOTIFY_DELETEERROR:
        // The file stays for the restart (see the end of the delete); no question to the user.
        return FILEOP_SKIP;
    case SPFILENOTIFY_COPYERROR: {
        FILEPATHS_A* paths = (FILEPATHS_A*)param1;
        if (paths &&
            (paths->Win32Error == ERROR_SHARING_VIOLATION ||
             paths->Win32Error == ERROR_LOCK_VIOLATION) &&
            ReplaceAtRestart(context, paths))
            return FILEOP_SKIP;
        break;
    }
    case SPFILENOTIFY_FILEOPDELAYED:
        if (context->restart) *context->restart = 1;
        break;
    case SPFILENOTIFY_STARTCOPY: {
        FILEPATHS_A* paths = (FILEPATHS_A*)param1;
        if (paths && paths->Source && paths->Target && EndsWithCab(paths->Source) &&
            EndsWithCab(paths->Target) &&
            _stricmp(BaseName(paths->Source), BaseName(paths->Target)) == 0) {
            // A cabinet is copied as the file it is, not unpacked.
            SetFileAttributesA(paths->Target, FILE_ATTRIBUTE_NORMAL);
            BOOL copied = CopyFileA(paths->Source, paths->Target, FALSE);
            SetFileAttributesA(paths->Target, FILE_ATTRIBUTE_NORMAL);
            return copied ? FILEOP_SKIP : FILEOP_ABORT;
        }
        break;
    }
    default:
        break;
    }
    return SetupDefaultQueueCallbackA(context->defaultContext, notification, param1, param2);
}

int GetProgramFilesDir(char* path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    char value[MAX_PATH + 1];
    DWORD type = 0, size = sizeof value - 1;
    LONG result = RegQueryValueExA(key, "ProgramFilesDir", NULL, &type, (BYTE*)value, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return 0;
    value[size < sizeof value ? size : sizeof value - 1] = 0;
    if (type == REG_EXPAND_SZ) {
        DWORD n = ExpandEnvironmentStringsA(value, path, MAX_PATH);
        return n > 0 && n <= MAX_PATH;
    }
    xUtilCopyText(path, MAX_PATH, value);
    return 1;
}

typedef int (*SectionFn)(HINF inf, const char* section);

// Runs one phase over the section list in order; 0 when one section failed.
static int ForEachSection(HINF inf, const char* sections, SectionFn fn, int stopOnFailure) {
    int ok = 1;
    for (int i = 0; const char* section = xUtilMultiStrNth(sections, i); i++) {
        if (!fn(inf, section)) {
            ok = 0;
            if (stopOnFailure) break;
        }
    }
    return ok;
}

static void RunExecPhase(HINF inf, const char* sections, int phase, HWND page) {
    for (int i = 0; const char* section = xUtilMultiStrNth(sections, i); i++)
        RunExecEntries(inf, section, phase, page);
}

static int InstallRegistryAndInis(HINF inf, const char* section) {
    return SetupInstallFromInfSectionA(NULL, inf, section,
                                       SPINST_INIFILES | SPINST_REGISTRY | SPINST_INI2REG, NULL,
                                       NULL, 0, NULL, NULL, NULL, NULL);
}

static int CommitQueue(HSPFILEQ queue, HWND page, int* restart) {
    SetupQueueContext context;
    memset(&context, 0, sizeof context);
    context.page = page;
    context.restart = restart;
    // No progress window of the system's own: the engine posts the progress to the page.
    context.defaultContext =
        SetupInitDefaultQueueCallbackEx(page, (HWND)INVALID_HANDLE_VALUE, 0, 0, NULL);
    BOOL committed = SetupCommitFileQueueA(page, queue, SetupFileQueueCallback, &context);
    DWORD error = GetLastError();
    if (context.defaultContext) SetupTermDefaultQueueCallback(context.defaultContext);
    if (!committed) {
        SetLastError(error);
        return 0;
    }
    int inUse = SetupPromptReboot(queue, NULL, TRUE);
    if (inUse > 0 && (inUse & SPFILEQ_FILE_IN_USE) && restart) *restart = 1;
    return 1;
}

int RunSetupSections(HINF inf, const char* sections, HWND page, int* busy, int remove, int* restart,
                     const char* targetFolder) {
    HWND bar = page ? GetDlgItem(page, IDC_SETUP_PROGRESS) : NULL;
    HWND status = NULL;
    if (page && remove) status = GetDlgItem(page, IDC_SETUP_REMOVE_STATUS);
    if (page && !status) status = GetDlgItem(page, IDC_SETUP_STATUS);
    int install = !remove;
    int localRestart = 0;
    if (!restart) restart = &localRestart;
    HRESULT com = CoInitialize(NULL);

    int result = 0;
    DWORD error = 0;
    HSPFILEQ queue = SetupOpenFileQueue();
    if (queue == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        goto done;
    }
    // 1. Queue the files of every section.
    for (int i = 0; const char* section = xUtilMultiStrNth(sections, i); i++) {
        if (!SetupInstallFilesFromInfSectionA(inf, NULL, queue, section, GetInstallerFolder(),
                                              SP_COPY_NEWER_OR_SAME)) {
            error = GetLastError();
            SetupCloseFileQueue(queue);
            goto done;
        }
    }
    // 2.-5. Programs, plug-ins with the open queue, services stopped.
    RunExecPhase(inf, sections, 1, page);
    ExecutePluginSteps(0, page, bar, status, install, restart, targetFolder, queue);
    PostToPage(page, WMU_SETUPSTAGE, 2, 0);
    if (!ForEachSection(inf, sections, StopSectionServices, 0)) *restart = 1;
    ExecutePluginSteps(1, page, bar, status, install, restart, targetFolder, queue);
    PostToPage(page, WMU_SETUPSTAGE, 3, 0);
    // 6. Copy and delete the files.
    if (!CommitQueue(queue, page, restart)) {
        error = GetLastError();
        SetupCloseFileQueue(queue);
        goto done;
    }
    SetupCloseFileQueue(queue);
    ExecutePluginSteps(2, page, bar, status, install, restart, targetFolder, NULL);
    PostToPage(page, WMU_SETUPSTAGE, 4, 0);
    // 8. Registry and INI entries.
    if (!ForEachSection(inf, sections, InstallRegistryAndInis, 1)) {
        error = GetLastError();
        goto done;
    }
    ExecutePluginSteps(4, page, bar, status, install, restart, targetFolder, NULL);
    // 10. Services added and deleted.
    if (!ForEachSection(inf, sections, InstallSectionServices, 1)) {
        error = GetLastError();
        goto done;
    }
    ExecutePluginSteps(3, page, bar, status, install, restart, targetFolder, NULL);
    PostToPage(page, WMU_SETUPSTAGE, 5, 0);
    ForEachSection(inf, sections, RunSectionShortcuts, 0);
    ExecutePluginSteps(5, page, bar, status, install, restart, targetFolder, NULL);
    PostToPage(page, WMU_SETUPSTAGE, 6, 0);
    if (!ForEachSection(inf, sections, StartSectionServices, 0)) *restart = 1;
    PostToPage(page, WMU_SETUPSTAGE, (WPARAM)-1, 0);
    RunExecPhase(inf, sections, 2, page);
    // Programs of phase 3 may take as long as they like: Windows may end meanwhile.
    if (busy) *busy = 0;
    RunExecPhase(inf, sections, 3, page);
    if (busy) *busy = 1;
    result = 1;

done:
    if (SUCCEEDED(com)) CoUninitialize();
    if (!result) SetLastError(error ? error : ERROR_GEN_FAILURE);
    return result;
}
