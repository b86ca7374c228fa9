// setup.inf as the installer reads it: the installer's folder, the platform sections, key fields,
// restart and version queries, and the target folder of an earlier installation.
#include "setup/setupinternal.h"

#include <string.h>
#include <stdlib.h>

// Answers the installer's questions about setup.inf, with help from the registry and from version
// resources. INF lookups by key go through SetupInfKeyField and SetupInfField, which clear the
// result first, so a missing entry reads as empty text or 0. This folder is the shared state: it
// is set by SetInstallerFolder or filled at first use, and the paths of setup.inf, cabinets and
// source files are built on it. InitPlatformSectionNames must run before
// ChooseLanguageProductsSection, which refines the products name already chosen.
static char g_installerFolder[MAX_PATH];

void SetInstallerFolder(const char* folder) {
    xUtilCopyText(g_installerFolder, sizeof g_installerFolder, folder ? folder : "");
    size_t n = strlen(g_installerFolder);
    // Callers add their own backslash, so trailing separators go. "C:\" becomes "C:", and joining
    // a name gives "C:\setup.inf" again.
    while (n > 0 && (g_installerFolder[n - 1] == '\\' || g_installerFolder[n - 1] == '/'))
        g_installerFolder[--n] = 0;
}

// Returns the shared buffer itself, so a later SetInstallerFolder changes what the pointer shows.
const char* GetInstallerFolder(void) {
    if (!g_installerFolder[0]) {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
        // A path that failed or was cut off is not used. The folder stays empty, and the next call
        // tries again.
        if (n == 0 || n >= sizeof path) return g_installerFolder;
        SetInstallerFolder(SetupFolderOf(path).c_str());
    }
    return g_installerFolder;
}

std::string SetupInstallerPath(const char* name) {
    std::string path = GetInstallerFolder();
    path += "\\";
    path += name;
    return path;
}

// The separator is dropped too: "C:\a.exe" gives "C:". A bare file name gives the empty text.
std::string SetupFolderOf(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Without a buffer nothing is written, so a caller can ask just whether a field exists.
void SetupCopyOut(char* buffer, size_t size, const std::string& text) {
    if (buffer && size) xUtilCopyText(buffer, size, text.c_str());
}

std::string SetupLoadString(HMODULE module, UINT id, const char* fallback) {
    char text[1024];
    if (module && LoadStringA(module, id, text, sizeof text) > 0) return text;
    return fallback;
}

int SetupInfField(PINFCONTEXT line, int field, std::string& out) {
    out.clear();
    DWORD needed = 0;
    // The first call only asks for the size, which counts the ending NUL. A field that is present
    // but empty therefore still succeeds, with empty text.
    if (!SetupGetStringFieldA(line, field, NULL, 0, &needed) || needed == 0) return 0;
    std::string text(needed, '\0');
    if (!SetupGetStringFieldA(line, field, &text[0], needed, NULL)) return 0;
    // Assigning from the C string drops the NUL that the API wrote inside the string's length.
    out.assign(text.c_str());
    return 1;
}

int SetupInfKeyField(HINF inf, const char* section, const char* key, int field, std::string& out) {
    out.clear();
    INFCONTEXT line;
    // With several lines of the same key, the first one counts. A NULL key finds the first line of
    // the section.
    if (!section || !*section || !SetupFindFirstLineA(inf, section, key, &line)) return 0;
    return SetupInfField(&line, field, out);
}

int GetInfKeyField(HINF inf, const char* key, const char* section, int field, char* buffer,
                   size_t size) {
    std::string text;
    int found = SetupInfKeyField(inf, section, key, field, text);
    SetupCopyOut(buffer, size, text);
    return found;
}

// ---------------------------------------------------------------------------------------------
// Platform sections

void ChoosePlatformSectionName(HINF inf, const char* kind, int nt, DWORD major, DWORD minor,
                               char* out, size_t size) {
    // Candidates run from the most specific to the bare kind. NT 5.1 tries .XP, .NT5, .NTx86, .NT
    // and then no suffix, while NT 4.0 starts at .NTx86.
    const char* candidates[6];
    int n = 0;
    if (nt) {
        if (major > 4 && minor != 0) candidates[n++] = ".XP";
        if (major > 4) candidates[n++] = ".NT5";
        candidates[n++] = ".NTx86";
        candidates[n++] = ".NT";
    } else {
        // Windows Me reports 4.90 and Windows 98 reports 4.10, so 4.10 skips this entry and starts
        // at .Win98, and 4.0 starts at .Win.
        if (major > 4 || (major == 4 && minor > 7)) candidates[n++] = ".WinMe";
        if (major > 4 || (major == 4 && minor != 0)) candidates[n++] = ".Win98";
        candidates[n++] = ".Win";
    }
    candidates[n++] = "";
    for (int i = 0; i < n; i++) {
        char name[64];
        snprintf(name, sizeof name, "%s%s", kind, candidates[i]);
        // A missing section counts -1 lines and an empty one 0, so both are passed over. The bare
        // kind is taken even without lines, so out is filled in every case.
        if (SetupGetLineCountA(inf, name) > 0 || i == n - 1) {
            xUtilCopyText(out, size, name);
            return;
        }
    }
}

void InitPlatformSectionNames(HINF inf, SetupSections* sections) {
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    // From Windows 8.1 on, this call reports the version that the program's manifest declares
    // support for, which can be lower than the running one.
    GetVersionExA(&version);
    int nt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    DWORD major = version.dwMajorVersion, minor = version.dwMinorVersion;
    // Each kind is matched on its own, so an install section with a suffix may go with a plain
    // remove section.
    ChoosePlatformSectionName(inf, "Install", nt, major, minor, sections->install,
                              sizeof sections->install);
    ChoosePlatformSectionName(inf, "Remove", nt, major, minor, sections->remove,
                              sizeof sections->remove);
    ChoosePlatformSectionName(inf, "Products", nt, major, minor, sections->products,
                              sizeof sections->products);
}

// Language 0x0407 looks for the products name followed by ".0407". The name stays as it was when
// that section has no lines or the longer name does not fit. A second call would append to an
// already extended name.
void ChooseLanguageProductsSection(HINF inf, SetupSections* sections, LANGID language) {
    char name[sizeof sections->products];
    int n = snprintf(name, sizeof name, "%s.%04X", sections->products, (unsigned)language);
    if (n > 0 && (size_t)n < sizeof name && SetupGetLineCountA(inf, name) > 0)
        xUtilCopyText(sections->products, sizeof sections->products, name);
}

// Why a file could not be opened at all, as a system error code.
static DWORD FileOpenError(const std::string& path, DWORD reported) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(file);
    // The file opens, so its content is at fault and the error reported earlier is the one to
    // show.
    return reported;
}

// INVALID_HANDLE_VALUE as the window means no message box. NULL does not: it still shows one,
// without an owner.
HINF OpenSetupInf(HWND window, HMODULE module) {
    std::string path = SetupInstallerPath("setup.inf");
    UINT errorLine = 0;
    HINF inf = SetupOpenInfFileA(path.c_str(), NULL, INF_STYLE_WIN4, &errorLine);
    // Taken at once, because the calls that load and format the message may overwrite the last
    // error.
    DWORD error = GetLastError();
    if (inf != INVALID_HANDLE_VALUE || window == INVALID_HANDLE_VALUE) return inf;
    char text[1024 + MAX_PATH];
    if (errorLine == 0) {
        // No line is at fault: the file is missing, cannot be read or is no INF of this style.
        std::string format = SetupLoadString(
            module, IDS_SETUP_INF_UNREADABLE,
            "The file %s is missing or cannot be read. Installation can not continue.");
        snprintf(text, sizeof text, format.c_str(), path.c_str());
        ShowErrorBox(window, text, FileOpenError(path, error), 0);
        return INVALID_HANDLE_VALUE;
    }
    std::string format =
        SetupLoadString(module, IDS_SETUP_INF_ERROR,
                        "There is an error in file %s, line %d. Installation can not continue.");
    // The format is our own resource; it holds exactly one %s and one %d.
    snprintf(text, sizeof text, format.c_str(), path.c_str(), (int)errorLine);
    MessageBoxA(window, text, NULL, MB_ICONERROR | MB_OK);
    return INVALID_HANDLE_VALUE;
}

// ---------------------------------------------------------------------------------------------
// Product queries

int GetProductField(HINF inf, int index, int field, char* buffer, size_t size,
                    const char* productsSection) {
    const char* key = NULL;
    if (!GetProduct(index, &key, NULL)) return 0;
    // Field 0 is the product key itself and needs no lookup in the INF.
    if (field == 0) {
        SetupCopyOut(buffer, size, key);
        return 1;
    }
    return GetInfKeyField(inf, key, productsSection, field, buffer, size);
}

// The flags are the fourth field of the product's line. A missing line or field counts as no
// flags.
static long ProductFlags(HINF inf, const char* key, const char* productsSection) {
    std::string flags;
    if (!SetupInfKeyField(inf, productsSection, key, 4, flags)) return 0;
    return strtol(flags.c_str(), NULL, 10);
}

// One bit in common with mask is enough: flags 6 match mask 2. A key listed twice counts twice.
int CountProductsWithFlags(HINF inf, const char* keys, const char* productsSection, int mask) {
    int count = 0;
    for (int i = 0; const char* key = xUtilMultiStrNth(keys, i); i++)
        if (ProductFlags(inf, key, productsSection) & mask) count++;
    return count;
}

// One chosen product with bit 2 is enough. Otherwise the Reboot entry of the install section
// decides, and a missing entry reads as 0.
int IsRebootRequired(HINF inf, const char* keys, const char* productsSection,
                     const char* installSection) {
    if (CountProductsWithFlags(inf, keys, productsSection, 2) > 0) return 1;
    std::string reboot;
    SetupInfKeyField(inf, installSection, "Reboot", 1, reboot);
    return strtol(reboot.c_str(), NULL, 10) != 0;
}

// ---------------------------------------------------------------------------------------------
// Target folder of an earlier installation

static int SameFolder(const char* a, const char* b) {
    // Trailing backslashes and case do not matter: "C:\Windows\" equals "c:\windows".
    size_t na = strlen(a), nb = strlen(b);
    while (na > 0 && a[na - 1] == '\\')
        na--;
    while (nb > 0 && b[nb - 1] == '\\')
        nb--;
    return na == nb && _strnicmp(a, b, na) == 0;
}

// Accepts an absolute folder below a drive or share root and shorter than MAX_PATH. Whether the
// folder exists is not checked.
int IsUsableTargetDir(const char* folder) {
    if (!folder || !*folder) return 0;
    size_t length = strlen(folder);
    if (length >= MAX_PATH) return 0;
    std::string path(folder);
    for (char& c : path)
        if (c == '/') c = '\\';
    size_t rootEnd; // length of the root that the folder must go beyond
    if (path.size() >= 3 && isalpha((unsigned char)path[0]) && path[1] == ':' && path[2] == '\\') {
        rootEnd = 3;
    } else if (path.compare(0, 2, "\\\\") == 0) {
        // In "\\srv\share\app" the separators after the server and the share are at 5 and 11, so
        // the root ends at 12. "\\srv\share" has no second separator and is refused, as it names
        // nothing below the share.
        size_t server = path.find('\\', 2);
        if (server == std::string::npos || server == 2) return 0;
        size_t share = path.find('\\', server + 1);
        if (share == std::string::npos || share == server + 1) return 0;
        rootEnd = share + 1;
    } else {
        return 0; // relative or drive-relative
    }
    // No "." or ".." components: the folder is taken as written.
    size_t start = rootEnd;
    int components = 0;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "." || part == "..") return 0;
        // Doubled and trailing separators give empty parts, which do not count. A drive root with
        // extra backslashes thus still has no component and is refused below.
        if (!part.empty()) components++;
        start = end + 1;
    }
    if (components == 0) return 0;
    char windows[MAX_PATH], system[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    if (n > 0 && n < sizeof windows && SameFolder(path.c_str(), windows)) return 0;
    n = GetSystemDirectoryA(system, sizeof system);
    if (n > 0 && n < sizeof system && SameFolder(path.c_str(), system)) return 0;
    return 1;
}

static int ReadUserTargetDir(const char* key, char* folder) {
    if (!key || !*key) return 0;
    char subKey[1200];
    snprintf(subKey, sizeof subKey, "%s\\%s", SETUP_UNINSTALL_KEY, key);
    HKEY handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &handle) != ERROR_SUCCESS) return 0;
    char value[MAX_PATH + 1];
    // A registry string may be stored without its NUL, so one byte of the buffer is kept back for
    // it. A longer value makes the query fail.
    DWORD type = 0, size = sizeof value - 1;
    LONG result = RegQueryValueExA(handle, "UserTargetDir", NULL, &type, (BYTE*)value, &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS || type != REG_SZ) return 0;
    value[size < sizeof value ? size : sizeof value - 1] = 0;
    if (!IsUsableTargetDir(value)) {
        xUtilTraceError("Setup.GetPreviousTargetDir(); unusable UserTargetDir of %s ignored\n",
                        key);
        return 0;
    }
    xUtilCopyText(folder, MAX_PATH, value);
    return 1;
}

// The chosen products are asked first, then each product in the INF, and last the Uninstall key of
// the install section. The first usable folder wins. folder must hold MAX_PATH characters and
// stays untouched when the answer is 0.
int GetPreviousTargetDir(HINF inf, const char* keys, char* folder, const char* productsSection,
                         const char* installSection) {
    for (int i = 0; const char* key = xUtilMultiStrNth(keys, i); i++)
        if (ReadUserTargetDir(key, folder)) return 1;
    INFCONTEXT line;
    if (productsSection && *productsSection &&
        SetupFindFirstLineA(inf, productsSection, NULL, &line)) {
        do {
            std::string key;
            // Field 0 of an INF line is its key, here the product key.
            if (SetupInfField(&line, 0, key) && ReadUserTargetDir(key.c_str(), folder)) return 1;
        } while (SetupFindNextLine(&line, &line));
    }
    std::string baseKey;
    SetupInfKeyField(inf, installSection, "Uninstall", 1, baseKey);
    return ReadUserTargetDir(baseKey.c_str(), folder);
}

// ---------------------------------------------------------------------------------------------
// Versions

int GetFileVersionText(const char* path, char* buffer, size_t size) {
    DWORD ignored = 0;
    DWORD length = GetFileVersionInfoSizeA(path, &ignored);
    if (length == 0) return 0;
    std::string data(length, '\0');
    if (!GetFileVersionInfoA(path, 0, length, &data[0])) return 0;
    VS_FIXEDFILEINFO* info = NULL;
    UINT infoSize = 0;
    // info points into data, so the text must be written before data goes.
    if (!VerQueryValueA(&data[0], "\\", (void**)&info, &infoSize) || !info ||
        infoSize < sizeof *info)
        return 0;
    snprintf(buffer, size, "%d.%d.%d.%d", (int)HIWORD(info->dwProductVersionMS),
             (int)LOWORD(info->dwProductVersionMS), (int)HIWORD(info->dwProductVersionLS),
             (int)LOWORD(info->dwProductVersionLS));
    return 1;
}

// Carries the request into the cabinet callback and the outcome back. name is borrowed and must
// outlive the iteration, while target is a copy.
struct CabExtract {
    const char* name;
    char target[MAX_PATH];
    int found;
};

static UINT CALLBACK ExtractOneFile(PVOID context, UINT notification, UINT_PTR param1,
                                    UINT_PTR param2) {
    (void)param2;
    CabExtract* extract = (CabExtract*)context;
    if (notification == SPFILENOTIFY_FILEINCABINET) {
        FILE_IN_CABINET_INFO_A* info = (FILE_IN_CABINET_INFO_A*)param1;
        const char* name = info->NameInCabinet;
        // Comparing ignores case and covers the whole name stored in the cabinet, including a path
        // if it has one. After the first match the remaining files are skipped.
        if (extract->found || _stricmp(name, extract->name) != 0) return FILEOP_SKIP;
        xUtilCopyText(info->FullTargetName, sizeof info->FullTargetName, extract->target);
        extract->found = 1;
        return FILEOP_DOIT;
    }
    // NO_ERROR lets the iteration go on after the other notifications.
    return NO_ERROR;
}

int SetupExtractCabinetFile(const std::string& cabinet, const char* name, const char* target) {
    CabExtract extract;
    extract.name = name;
    extract.found = 0;
    xUtilCopyText(extract.target, sizeof extract.target, target);
    // Iterating succeeds even when no file matched, so found has to be tested too.
    return SetupIterateCabinetA(cabinet.c_str(), 0, ExtractOneFile, &extract) && extract.found;
}

static int CabinetFileVersion(const std::string& cabinet, const char* name, char* buffer,
                              size_t size) {
    char tempFolder[MAX_PATH], temp[MAX_PATH];
    DWORD n = GetTempPathA(sizeof tempFolder, tempFolder);
    if (n == 0 || n >= sizeof tempFolder) return 0;
    // With 0 as the number, this call also creates the file. From here on it has to be deleted
    // whether the extraction works or not.
    if (!GetTempFileNameA(tempFolder, "tmp", 0, temp)) return 0;
    int result = 0;
    if (SetupExtractCabinetFile(cabinet, name, temp))
        result = GetFileVersionText(temp, buffer, size);
    DeleteFileA(temp);
    return result;
}

static int EndsWithI(const std::string& text, const char* end) {
    size_t n = strlen(end);
    return text.size() >= n && _stricmp(text.c_str() + text.size() - n, end) == 0;
}

// Finds where the INF says the file lies, loose or in a cabinet, and reads its version there.
// Returns 0 when the INF does not list the file or no version can be read.
int GetSourceFileVersion(HINF inf, const char* sourceFile, char* buffer, size_t size) {
    UINT sourceId = 0;
    char subFolder[MAX_PATH] = "";
    if (!SetupGetSourceFileLocationA(inf, NULL, sourceFile, &sourceId, subFolder, sizeof subFolder,
                                     NULL))
        return 0;
    char diskPath[MAX_PATH] = "", tagFile[MAX_PATH] = "";
    SetupGetSourceInfoA(inf, sourceId, SRCINFO_PATH, diskPath, sizeof diskPath, NULL);
    SetupGetSourceInfoA(inf, sourceId, SRCINFO_TAGFILE, tagFile, sizeof tagFile, NULL);
    // Some Setup API versions report the disk's path as the file's sub folder and leave out
    // the sub folder of [SourceDisksFiles]: take that from the line itself.
    if (diskPath[0] && strcmp(subFolder, diskPath) == 0) subFolder[0] = 0;
    if (!subFolder[0]) {
        std::string own;
        if (SetupInfKeyField(inf, "SourceDisksFiles", sourceFile, 2, own))
            xUtilCopyText(subFolder, sizeof subFolder, own.c_str());
    }
    // With neither a disk path nor a sub folder, a tag file ending in .cab is taken as the cabinet
    // that holds the file, so the file is unpacked to a temporary one first.
    if (!diskPath[0] && !subFolder[0] && EndsWithI(tagFile, ".cab"))
        return CabinetFileVersion(SetupInstallerPath(tagFile), sourceFile, buffer, size);
    std::string path = GetInstallerFolder();
    // Empty parts are left out to avoid doubled separators. Disk path "files" and sub folder "bin"
    // give the installer's folder, then "\files\bin\" and the file name.
    if (diskPath[0]) path = path + "\\" + diskPath;
    if (subFolder[0]) path = path + "\\" + subFolder;
    path = path + "\\" + sourceFile;
    return GetFileVersionText(path.c_str(), buffer, size);
}
