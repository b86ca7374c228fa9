// Which sections a run covers, the uninstall entries that start the installed setup.exe again
// with "/remove:", and the whole install and remove runs with their entries.
#include "setup/setupinternal.h"

#include <string.h>
#include <vector>

// Runs installs and removals of products and keeps their uninstall entries under
// SETUP_UNINSTALL_KEY. A product counts as installed when its entry exists, and that decides
// whether a removal also takes the base section. InstallProducts lists the sections, writes the
// entries and then runs the sections; if the run fails, it deletes the entries that are new.
// RemoveProducts lists and runs the sections while the entries still exist, and deletes them after
// success. Keys and sections travel as lists of zero-terminated strings.
static void AppendSection(char* list, const std::string& name) {
    if (name.empty()) return;
    // A section that doesn't fit is left out whole and traced; the run goes on with the others.
    if (xUtilMultiStrSize(list) + name.size() + 1 > SETUP_SECTION_LIST_SIZE) {
        xUtilTraceError("Setup.SectionList(); no room for section %s\n", name.c_str());
        return;
    }
    xUtilMultiStrAppend(list, name.c_str());
}

// The base install section comes first, then the products' sections in key order. Field 2 of a
// product's line names its install section; a product without one adds nothing.
void BuildInstallSectionList(HINF inf, const char* keys, char* out, const char* productsSection,
                             const char* installSection) {
    out[0] = out[1] = 0;
    AppendSection(out, installSection ? installSection : "");
    for (int i = 0; const char* key = xUtilMultiStrNth(keys, i); i++) {
        std::string section;
        SetupInfKeyField(inf, productsSection, key, 2, section);
        AppendSection(out, section);
    }
}

static std::string UninstallKeyOf(const char* key) {
    return std::string(SETUP_UNINSTALL_KEY) + "\\" + key;
}

static int HasUninstallEntry(const char* key) {
    HKEY handle;
    // An empty key would lead to the uninstall key itself, which exists, and so look installed.
    if (!key || !*key ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, UninstallKeyOf(key).c_str(), 0, KEY_READ, &handle) !=
            ERROR_SUCCESS)
        return 0;
    RegCloseKey(handle);
    return 1;
}

// Selects the requested products in the product list and collects their remove sections, field 3
// of their lines. The base section is added last, and only when no other product is installed:
// with A and B present, removing A runs A's section alone; removing B afterwards runs B's and then
// the base's.
int BuildRemoveSectionList(HINF inf, const char* keys, char* out, const char* productsSection,
                           const char* removeSection) {
    out[0] = out[1] = 0;
    int installedLeft = 0;
    const char* key;
    for (int i = 0; GetProduct(i, &key, NULL); i++) {
        SetProductSelected(i, 0);
        if (xUtilMultiStrIndexI(keys, key) >= 0)
            SetProductSelected(i, 1);
        else if (HasUninstallEntry(key))
            installedLeft++;
    }
    for (int i = 0; (key = xUtilMultiStrNth(keys, i)) != NULL; i++) {
        std::string section;
        SetupInfKeyField(inf, productsSection, key, 3, section);
        AppendSection(out, section);
    }
    if (installedLeft == 0) AppendSection(out, removeSection ? removeSection : "");
    return xUtilMultiStrCount(out);
}

static int FindInCopySection(HINF inf, const std::string& copySection, char* path, size_t size) {
    INFCONTEXT line;
    if (!SetupFindFirstLineA(inf, copySection.c_str(), NULL, &line)) return 0;
    do {
        std::string name;
        // In a do-while loop continue goes to the condition, so the next line of the copy section
        // is tried.
        if (!SetupInfField(&line, 1, name) || _stricmp(name.c_str(), "setup.exe") != 0) continue;
        char folder[MAX_PATH];
        if (!SetupGetTargetPathA(inf, NULL, copySection.c_str(), folder, sizeof folder, NULL))
            return 0;
        snprintf(path, size, "%s\\%s", folder, name.c_str());
        return 1;
    } while (SetupFindNextLine(&line, &line));
    return 0;
}

// CopyFiles takes names of file lists, and single files marked with @. For "App.Files, @setup.exe"
// the list App.Files is searched first; if setup.exe isn't there, the second field gives the
// default folder plus setup.exe. Further CopyFiles lines are tried in turn.
int FindSetupExeTarget(HINF inf, const char* section, char* path, size_t size) {
    INFCONTEXT line;
    if (!section || !*section || !SetupFindFirstLineA(inf, section, "CopyFiles", &line)) return 0;
    do {
        for (int field = 1;; field++) {
            std::string entry;
            if (!SetupInfField(&line, field, entry) || entry.empty()) break;
            if (entry[0] == '@') {
                if (_stricmp(entry.c_str() + 1, "setup.exe") != 0) continue;
                char folder[MAX_PATH];
                // The install section has no [DestinationDirs] line: its default folder.
                if (!SetupGetTargetPathA(inf, NULL, section, folder, sizeof folder, NULL)) continue;
                snprintf(path, size, "%s\\%s", folder, entry.c_str() + 1);
                return 1;
            }
            if (FindInCopySection(inf, entry, path, size)) return 1;
        }
    } while (SetupFindNextMatchLineA(&line, "CopyFiles", &line));
    return 0;
}

static int SetText(HKEY key, const char* name, const std::string& value) {
    return RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value.c_str(),
                          (DWORD)value.size() + 1) == ERROR_SUCCESS;
}

// Creates the entry, or overwrites the values of an existing one when a product is installed
// again. Version and folder are left out when empty; the first value that fails stops the rest and
// gives 0.
static int WriteEntry(const char* key, const std::string& displayName, const char* setupExe,
                      const std::string& version, const char* targetFolder) {
    HKEY handle;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, UninstallKeyOf(key).c_str(), 0, NULL, 0, KEY_SET_VALUE,
                        NULL, &handle, NULL) != ERROR_SUCCESS)
        return 0;
    // The path is quoted: the target folder usually holds spaces.
    std::string command = std::string("\"") + setupExe + "\" /remove:" + key;
    int ok =
        SetText(handle, "DisplayName", displayName) && SetText(handle, "UninstallString", command);
    if (ok && !version.empty()) ok = SetText(handle, "ProductVersion", version);
    if (ok && targetFolder && *targetFolder) ok = SetText(handle, "UserTargetDir", targetFolder);
    RegCloseKey(handle);
    return ok;
}

// Returns the number of entries written. Fields 1 to 3 of a product's line, the name, install
// section and remove section, must be present, because an entry without a remove section would
// have nothing to run.
int WriteUninstallEntries(HINF inf, const char* keys, const char* productsSection,
                          const char* installSection, const char* targetFolder) {
    int written = 0;
    char setupExe[MAX_PATH];
    for (int i = 0; const char* key = xUtilMultiStrNth(keys, i); i++) {
        std::string displayName, section, removeSection, version;
        SetupInfKeyField(inf, productsSection, key, 1, displayName);
        SetupInfKeyField(inf, productsSection, key, 2, section);
        SetupInfKeyField(inf, productsSection, key, 3, removeSection);
        if (displayName.empty() || section.empty() || removeSection.empty()) continue;
        // The product's own section is searched before the base section, so a product may bring
        // its own setup.exe.
        if (!FindSetupExeTarget(inf, section.c_str(), setupExe, sizeof setupExe) &&
            !FindSetupExeTarget(inf, installSection, setupExe, sizeof setupExe)) {
            // Without an installed setup.exe nothing could remove this product; the others
            // still get their entries.
            xUtilTraceError("Setup.WriteUninstallEntries(); no setup.exe copied for %s\n", key);
            continue;
        }
        SetupInfKeyField(inf, productsSection, key, 7, version);
        // A version such as @app.exe is read from that source file; if that fails it becomes empty
        // and WriteEntry leaves the value out.
        if (!version.empty() && version[0] == '@') {
            char text[64];
            version = GetSourceFileVersion(inf, version.c_str() + 1, text, sizeof text)
                          ? std::string(text)
                          : std::string();
        }
        written += WriteEntry(key, displayName, setupExe, version, targetFolder);
    }
    std::string baseKey, baseName;
    if (SetupInfKeyField(inf, installSection, "Uninstall", 1, baseKey) && !baseKey.empty()) {
        SetupInfKeyField(inf, installSection, "Uninstall", 2, baseName);
        if (baseName.empty()) baseName = baseKey;
        if (FindSetupExeTarget(inf, installSection, setupExe, sizeof setupExe))
            written += WriteEntry(baseKey.c_str(), baseName, setupExe, "", targetFolder);
        else
            xUtilTraceError("Setup.WriteUninstallEntries(); no setup.exe copied for %s\n",
                            baseKey.c_str());
    }
    return written;
}

void DeleteUninstallEntries(const char* keys) {
    for (int i = 0; const char* key = xUtilMultiStrNth(keys, i); i++)
        if (*key) RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKeyOf(key).c_str());
}

int InstallProducts(HINF inf, const SetupSections* sections, const char* keys, HWND page, int* busy,
                    int* restart, const char* targetFolder, char* sectionList) {
    char localList[SETUP_SECTION_LIST_SIZE];
    char* list = sectionList ? sectionList : localList;
    BuildInstallSectionList(inf, keys, list, sections->products, sections->install);

    // The entries that exist before the run: those products are installed whatever happens.
    std::vector<char> fresh(SETUP_SECTION_LIST_SIZE + 2, '\0');
    std::string baseKey;
    SetupInfKeyField(inf, sections->install, "Uninstall", 1, baseKey);
    // Round 0 takes the base key and the requested keys follow from 1. An empty base key is
    // skipped but doesn't end the loop, which stops at the NULL after the last key.
    for (int i = 0;; i++) {
        const char* key = i == 0 ? baseKey.c_str() : xUtilMultiStrNth(keys, i - 1);
        if (!key) break;
        if (*key && !HasUninstallEntry(key) &&
            xUtilMultiStrSize(fresh.data()) + strlen(key) + 1 <= fresh.size())
            xUtilMultiStrAppend(fresh.data(), key);
    }
    // Has to follow the loop above: once written, a new entry would look as if it had been there
    // before.
    WriteUninstallEntries(inf, keys, sections->products, sections->install, targetFolder);
    if (!RunSetupSections(inf, list, page, busy, 0, restart, targetFolder)) {
        // Saved because the registry calls could replace the error that the caller is to see.
        DWORD error = GetLastError();
        // Products that were installed before a failed repeat keep their entries and can still be
        // removed.
        DeleteUninstallEntries(fresh.data());
        SetLastError(error);
        return 0;
    }
    // This step can raise restart but not clear it, so a request from the run itself stays.
    if (restart && IsRebootRequired(inf, keys, sections->products, sections->install)) *restart = 1;
    return 1;
}

static int AnyProductInstalled(void) {
    const char* key;
    for (int i = 0; GetProduct(i, &key, NULL); i++)
        if (HasUninstallEntry(key)) return 1;
    return 0;
}

// The base entry stands for the whole installation: removing it takes every installed product
// with it (else the products would stay with nothing left to remove them by). Other requests are
// taken as they are. keys: SETUP_KEYS_SIZE bytes.
static void ExpandBaseRemoval(HINF inf, const SetupSections* sections, const char* keys, char* out,
                              size_t size) {
    size_t n = keys ? xUtilMultiStrSize(keys) : 0;
    if (n > size) n = 0;
    // The literal holds two zero bytes, so a NULL or oversized list becomes an empty one.
    memcpy(out, n ? keys : "\0", n ? n : 2);
    std::string baseKey;
    if (!SetupInfKeyField(inf, sections->install, "Uninstall", 1, baseKey) || baseKey.empty() ||
        xUtilMultiStrIndexI(out, baseKey.c_str()) < 0)
        return;
    const char* key;
    for (int i = 0; GetProduct(i, &key, NULL); i++) {
        // With A and B installed and BASE requested, the list grows from BASE to A, BASE and then
        // to A, B, BASE.
        if (!HasUninstallEntry(key) || xUtilMultiStrIndexI(out, key) >= 0) continue;
        if (xUtilMultiStrSize(out) + strlen(key) + 1 > size) break;
        // Products before the base key, so that the base sections run after theirs.
        xUtilMultiStrInsertOne(out, key, xUtilMultiStrIndexI(out, baseKey.c_str()));
    }
}

int RemoveProducts(HINF inf, const SetupSections* sections, const char* requestedKeys, HWND page,
                   int* busy, int* restart, const char* targetFolder, char* sectionList) {
    char localList[SETUP_SECTION_LIST_SIZE];
    char* list = sectionList ? sectionList : localList;
    char keys[SETUP_KEYS_SIZE];
    ExpandBaseRemoval(inf, sections, requestedKeys, keys, sizeof keys);
    char previous[MAX_PATH] = "";
    // The target directory id must point to the earlier installation's folder before the sections
    // run, or paths built on it would lead elsewhere.
    if (GetPreviousTargetDir(inf, keys, previous, sections->products, sections->install))
        SetupSetDirectoryIdA(inf, SETUP_DIRID_TARGET, previous);
    if (!targetFolder || !*targetFolder) targetFolder = previous;
    // Needs the entries still in place, to see which products stay.
    BuildRemoveSectionList(inf, keys, list, sections->products, sections->remove);
    // The entries go only once the removal went through; a failed one can be tried again.
    if (!RunSetupSections(inf, list, page, busy, 1, restart, targetFolder)) return 0;
    DeleteUninstallEntries(keys);
    // With the last product the base sections went too, and so goes their entry.
    std::string baseKey;
    // Asked after the deletion above, so the products just removed no longer count.
    if (!AnyProductInstalled() &&
        SetupInfKeyField(inf, sections->install, "Uninstall", 1, baseKey) && !baseKey.empty())
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKeyOf(baseKey.c_str()).c_str());
    if (restart && IsRebootRequired(inf, keys, sections->products, sections->install)) *restart = 1;
    return 1;
}
