// The device list in the settings file (one [DeviceList...] section per folder), the import of
// the old list file, and the merge of search results into the list.
#include <winsock2.h>

#include "brontav/shell/persistfile.h"
#include "brontav/shell/shell.h"
#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

// Keeps the device tree in the settings file and folds search results into it. Loading walks the
// section names and turns each stored entry into a new record in its folder; saving goes the other
// way, folder by folder, into a copy that finally replaces the file. The import of the old list
// runs at the end of loading and saves at once, as it may delete its source only after that. The
// search merge changes the list in memory alone, so its result lasts only if the list is saved
// later.
static int IsDeviceListSection(const char* name) {
    return _strnicmp(name, "DeviceList", 10) == 0;
}

// Section names of an INI file as a multi-string (grows until the names fit).
static std::vector<char> SectionNames(const char* iniFile) {
    std::vector<char> names(1024);
    for (;;) {
        DWORD n = GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), iniFile);
        // When the names do not fit, the call returns the buffer size less 2. With 1024 bytes,
        // 1022 therefore means cut off and leads to a retry with 2048, while a smaller value is
        // complete.
        if (n < names.size() - 2) {
            names.resize(n + 2);
            // Two zeros are set even when there are no names, so callers that walk the list stop
            // at once.
            names[n] = names[n + 1] = 0;
            return names;
        }
        names.resize(names.size() + 1024);
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

struct LoadTarget {
    HWND mainWindow;
    HTREEITEM folder;
};

// Callback for DevListReadSection. The entry is only lent, so its contents go into a record of the
// list's own; 0 reports that no record could be made.
static int AddLoadedEntry(const DeviceEntry* entry, void* user) {
    LoadTarget* target = (LoadTarget*)user;
    DeviceEntry* record = DevListNewRecord();
    if (!record) return 0;
    *record = *entry;
    DevListAddToFolder(target->mainWindow, record, target->folder, 0);
    return 1;
}

// The callback has a single user pointer, so window and folder travel together in a local struct
// that is needed only during the call.
static void LoadSection(HWND mainWindow, const char* section, HTREEITEM folder) {
    LoadTarget target = {mainWindow, folder};
    DevListReadSection(ShellIniFile, section, AddLoadedEntry, &target);
}

int DevListLoad(HWND mainWindow) {
    HWND tree = GetDlgItem(mainWindow, IDC_TREE);
    std::vector<char> names = SectionNames(ShellIniFile);
    for (const char* s = names.data(); *s; s += strlen(s) + 1) {
        // The bare name is the root folder. Otherwise the 11 characters of "DeviceList/" are
        // skipped and the rest is the folder path: "DeviceList/Site/Hall" loads into "Site/Hall".
        // Names that match neither form are not loaded.
        if (_stricmp(s, "DeviceList") == 0)
            LoadSection(mainWindow, s, DevListRoot(mainWindow));
        else if (_strnicmp(s, "DeviceList/", 11) == 0)
            LoadSection(mainWindow, s, DevListFindFolder(mainWindow, s + 11));
    }
    // The old list joins the devices already kept, so none of them is lost by the import.
    if (DevListImportLst(mainWindow)) return 1;
    char current[1024];
    // Reached only when there was no old list; after an import the root has already been selected
    // and the stored folder is not restored.
    GetPrivateProfileStringA("Options", "CurrentFolder", "", current, sizeof current, ShellIniFile);
    TreeView_SelectItem(tree, DevListFindFolder(mainWindow, current));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Saving

static int WriteFolders(HWND mainWindow, const char* iniFile) {
    HWND tree = GetDlgItem(mainWindow, IDC_TREE);
    std::vector<char> names = SectionNames(iniFile);
    // All old sections go first, or deleted folders and surplus entries would come back at the
    // next load. The names were collected beforehand, so deleting does not disturb the walk.
    for (const char* s = names.data(); *s; s += strlen(s) + 1)
        if (IsDeviceListSection(s)) WritePrivateProfileStringA(s, NULL, NULL, iniFile);
    // The shown folder is noted before the selection is cleared, both to store its path and to
    // select it again at the end.
    HTREEITEM shown = DevListShownFolder(mainWindow);
    char* path = DevListFolderPath(mainWindow, shown ? shown : DevListRoot(mainWindow));
    int ok = WritePrivateProfileStringA("Options", "CurrentFolder", path ? path : "", iniFile);
    free(path);
    // The shown folder's rows go back into its chain while the tree is written.
    TreeView_SelectItem(tree, NULL);
    // If clearing the selection has not already switched the list away from its folder, it is done
    // here. The loop below reads only the folder chains and would miss rows still held by the
    // list.
    if (DevListShownFolder(mainWindow)) DevListSwitchFolder(mainWindow, shown, NULL);
    for (HTREEITEM f = DevListRoot(mainWindow); f && ok; f = DevListNextFolder(tree, f)) {
        char* folderPath = DevListFolderPath(mainWindow, f);
        // The root's path is empty and gives the plain "DeviceList"; a folder "Site/Hall" gives
        // "DeviceList/Site/Hall", the form that DevListLoad takes apart.
        std::string section = "DeviceList";
        if (folderPath && folderPath[0]) section += std::string("/") + folderPath;
        free(folderPath);
        int i = 0;
        for (DeviceEntry* d = DevListFolderChain(tree, f); d && ok; d = d->nextInFolder) {
            // Entries are numbered from 1, so after the loop i is also their count: three devices
            // become 1, 2 and 3 with Count=3, and an empty folder still gets Count=0.
            ok = DevListWriteEntry(iniFile, section.c_str(), ++i, d);
        }
        char count[16];
        snprintf(count, sizeof count, "%d", i);
        ok = ok && WritePrivateProfileStringA(section.c_str(), "Count", count, iniFile);
    }
    // Runs after a failure too, so the user sees the same folder as before the save.
    if (shown) TreeView_SelectItem(tree, shown);
    return ok;
}

int DevListWriteIni(HWND mainWindow, const char* iniFile) {
    // The new state goes to a copy, which then replaces the file: a crash while writing leaves
    // either the old or the new list, never half of one.
    char work[MAX_PATH + 8];
    // snprintf returns the length it needed, so a result of 12 or more for a 12-byte buffer would
    // mean a cut name. Writing under a cut name could hit another file.
    if (snprintf(work, sizeof work, "%s.new", iniFile) >= (int)sizeof work) return 0;
    // With all names null the call only empties the system's cache of the file, so that the copy
    // below contains the latest settings.
    WritePrivateProfileStringA(NULL, NULL, NULL, iniFile); // flush cached writes
    DeleteFileA(work);
    if (!CopyFileA(iniFile, work, FALSE)) {
        // A file that exists but cannot be copied ends the save, since starting from an empty one
        // would lose the other settings. Only a missing file, as at a first save, is replaced by a
        // new empty copy.
        if (GetFileAttributesA(iniFile) != INVALID_FILE_ATTRIBUTES) return 0;
        HANDLE h = CreateFileA(work, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (h == INVALID_HANDLE_VALUE) return 0;
        CloseHandle(h);
    }
    int ok = WriteFolders(mainWindow, work);
    // The copy must be fully on disk before it is moved over the original.
    WritePrivateProfileStringA(NULL, NULL, NULL, work);
    if (ok) ok = MoveFileExA(work, iniFile, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileA(work);
    return ok ? 1 : 0;
}

int DevListSave(HWND mainWindow) {
    return DevListWriteIni(mainWindow, ShellIniFile);
}

// ---------------------------------------------------------------------------------------------
// Old list import

int DevListImportLst(HWND mainWindow) {
    // A missing old list is the usual case; 0 tells DevListLoad to go on and restore the current
    // folder.
    FILE* file = fopen(ShellOldListFile, "r");
    if (!file) return 0;
    HTREEITEM root = DevListRoot(mainWindow);
    char line[512];
    while (DevListReadLstLine(file, line, sizeof line)) {
        DeviceEntry* record = DevListNewRecord();
        if (!record) break;
        // A parsed record passes to the folder; one whose line could not be read is still owned
        // here and must be freed.
        if (DevListParseLstLine(line, record))
            DevListAddToFolder(mainWindow, record, root, 0);
        else
            DevListFreeRecord(record);
    }
    fclose(file);
    // The old file goes only once its devices are stored.
    if (DevListSave(mainWindow)) DeleteFileA(ShellOldListFile);
    TreeView_SelectItem(GetDlgItem(mainWindow, IDC_TREE), root);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Search merge

static void MoveToFront(DeviceEntry* records, int index) {
    // The records before index move up by one and keep their order: index 2 in A B C D gives C A B
    // D. Index 0 is already in place.
    if (index <= 0) return;
    DeviceEntry moved = records[index];
    memmove(records + 1, records, (size_t)index * sizeof(DeviceEntry));
    records[0] = moved;
}

// Devices are told apart by how they are reached: serial ones by port name without regard to case,
// IP ones by address. The MAC address is not compared, so another device at a known address
// updates the existing record. Records of different kinds never match.
static int SameDevice(const DeviceEntry* a, const DeviceEntry* b) {
    if (a->interfaceKind == DEVICE_IF_SERIAL && b->interfaceKind == DEVICE_IF_SERIAL)
        return _stricmp(a->comPort, b->comPort) == 0;
    return a->interfaceKind == DEVICE_IF_IP && b->interfaceKind == DEVICE_IF_IP &&
           a->ipAddress == b->ipAddress;
}

// Reorders the caller's results: the first *duplicates entries are the conflicting ones, and only
// the rest is merged. Known devices are updated in place and new ones are added as copies; the
// return value counts the added ones.
int DevListMergeSearch(HWND mainWindow, DeviceEntry* results, int count, int* duplicates,
                       DeviceEntry** wizardCandidate, int startup) {
    int dup = 0;
    if (wizardCandidate) *wizardCandidate = NULL;
    // Devices that answer under one address with different MAC addresses are set aside.
    for (int i = 0; i < count; i++) {
        int partners = 0;
        for (int k = i + 1; k < count; k++) {
            DeviceEntry* a = &results[i];
            DeviceEntry* b = &results[k];
            if (a->interfaceKind == DEVICE_IF_IP && b->interfaceKind == DEVICE_IF_IP &&
                a->ipAddress == b->ipAddress && strcmp(a->macAddress, b->macAddress) != 0) {
                // Moving record k to the front pushes record i up by one, hence i++. For A B A2,
                // where A and A2 share an address, the order becomes A2 A B with i at 1. The step
                // after the inner loop then gives A A2 B.
                MoveToFront(results, k);
                i++;
                dup++;
                partners++;
            }
        }
        // The record that the others conflicted with joins them, so two devices at one address
        // count as 2.
        if (partners) {
            MoveToFront(results, i);
            dup++;
        }
    }
    if (duplicates) *duplicates = dup;

    DeviceEntry* rest = results + dup;
    int remaining = count - dup;
    std::vector<int> ipSlots;
    std::vector<DeviceEntry> ipRecords;
    for (int i = 0; i < remaining; i++)
        if (rest[i].interfaceKind == DEVICE_IF_IP) {
            ipSlots.push_back(i);
            ipRecords.push_back(rest[i]);
        }
    std::stable_sort(ipRecords.begin(), ipRecords.end(),
                     [](const DeviceEntry& a, const DeviceEntry& b) {
                         return ntohl(a.ipAddress) < ntohl(b.ipAddress);
                     });
    for (size_t i = 0; i < ipSlots.size(); i++)
        rest[ipSlots[i]] = ipRecords[i];

    if (remaining > 0) DevListSelectAll(mainWindow, 0);
    int added = 0;
    // At start-up new devices go to the root, otherwise to the folder that the user is looking at.
    HTREEITEM target = startup ? DevListRoot(mainWindow) : DevListShownFolder(mainWindow);
    for (int i = 0; i < remaining; i++) {
        const DeviceEntry* found = &rest[i];
        DeviceEntry* known = NULL;
        for (DeviceEntry* d = DevListNext(mainWindow, NULL, 0); d && !known;
             d = DevListNext(mainWindow, d, 0))
            if (SameDevice(d, found)) known = d;
        if (known) {
            // Only what the device reported is taken over. The record itself stays, and with it
            // its folder, its file path and any configuration already loaded.
            memcpy(known->name, found->name, sizeof known->name);
            memcpy(known->deviceType, found->deviceType, sizeof known->deviceType);
            memcpy(known->firmwareVersion, found->firmwareVersion, sizeof known->firmwareVersion);
            memcpy(known->firmwareDate, found->firmwareDate, sizeof known->firmwareDate);
            memcpy(known->serialNumber, found->serialNumber, sizeof known->serialNumber);
            memcpy(known->macAddress, found->macAddress, sizeof known->macAddress);
            memcpy(known->hwRelease, found->hwRelease, sizeof known->hwRelease);
            memcpy(known->cSysTime, found->cSysTime, sizeof known->cSysTime);
            known->firmwareStatus = found->firmwareStatus;
            known->flags = found->flags;
            DevListUpdateDevice(known);
            continue;
        }
        DeviceEntry* record = DevListNewRecord();
        if (!record) break;
        *record = *found;
        // Merged data is copied, never linked.
        record->configStream = NULL;
        // The copy brought along the pointers of the search result. They are cleared so that two
        // records never refer to the same data or chain.
        record->cfgDescription = NULL;
        record->wizDescription = NULL;
        record->filePath = record->fileDescription = NULL;
        record->nextInChain = record->nextInFolder = NULL;
        record->rasConnection = NULL;
        DevListAddToFolder(mainWindow, record, target, 1);
        // Scrolls to the new row only if its folder is the one on display.
        if (!target || target == DevListShownFolder(mainWindow)) {
            HWND list = GetDlgItem(mainWindow, IDC_LIST);
            int row = DevListRowOf(list, record);
            if (row >= 0) ListView_EnsureVisible(list, row, FALSE);
        }
        added++;
        // The first new device with an empty configuration is offered to the wizard, as a pointer
        // to the list's own record. Known devices never get here, whatever their flags.
        if (wizardCandidate && !*wizardCandidate && (record->flags & DEVFLAG_EMPTY_CONFIG))
            *wizardCandidate = record;
    }
    // Updated and set-aside devices are not counted: five results with one conflicting pair and
    // one known device give 2.
    return added;
}
