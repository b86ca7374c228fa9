// The device list in the settings file (one [DeviceList...] section per folder), the import of
// the old list file, and the merge of search results into the list.
#include <winsock2.h>

#include "brontav/shell/shell.h"
#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

static int IsDeviceListSection(const char* name) {
    return _strnicmp(name, "DeviceList", 10) == 0;
}

// Section names of an INI file as a multi-string (grows until the names fit).
static std::vector<char> SectionNames(const char* iniFile) {
    std::vector<char> names(1024);
    for (;;) {
        DWORD n = GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), iniFile);
        if (n < names.size() - 2) {
            names.resize(n + 2);
            names[n] = names[n + 1] = 0;
            return names;
        }
        names.resize(names.size() + 1024);
    }
}

// ---------------------------------------------------------------------------------------------
// Connection text

int DevListFormatParameters(const DeviceEntry* record, char* text, size_t size) {
    char password[256] = "";
    if (!record->passwordUnsaved)
        xUtilCopyText(password, sizeof password, xUtilEncodePassword(record->password));
    in_addr a;
    a.s_addr = record->ipAddress;
    std::string kind;
    char buffer[512];
    switch (record->interfaceKind) {
    case DEVICE_IF_DIALUP:
        snprintf(buffer, sizeof buffer, "RAS;%s;%s;%d;", record->rasEntryName, record->phoneNumber,
                 (int)record->hangUpDelay);
        break;
    case DEVICE_IF_SERIAL:
        snprintf(buffer, sizeof buffer, "COM;%s;", record->comPort);
        break;
    default:
        if (record->tftpPort)
            snprintf(buffer, sizeof buffer, "IP;%s:%d;%d;", inet_ntoa(a), (int)record->tftpPort,
                     (int)record->tftpTimeout);
        else
            snprintf(buffer, sizeof buffer, "IP;%s;%d;", inet_ntoa(a), (int)record->tftpTimeout);
    }
    int n = snprintf(text, size, "%d;%s;%s", (int)record->checkAtStart, password, buffer);
    return n < 0 ? 0 : (size_t)n < size ? n : (int)size - 1;
}

void DevListParseParameters(const char* text, DeviceEntry* record) {
    int field = 0;
    const char* p = text;
    while (*p || field == 0) {
        const char* end = strchr(p, ';');
        size_t length = end ? (size_t)(end - p) : strlen(p);
        std::string value(p, length);
        if (!value.empty()) {
            switch (field) {
            case 0:
                record->checkAtStart = atoi(value.c_str());
                break;
            case 1:
                xUtilCopyText(record->password, sizeof record->password,
                              xUtilDecodePassword(value.c_str()));
                break;
            case 2:
                record->interfaceKind = value == "COM"   ? DEVICE_IF_SERIAL
                                        : value == "RAS" ? DEVICE_IF_DIALUP
                                                         : DEVICE_IF_IP;
                break;
            case 3:
                if (record->interfaceKind == DEVICE_IF_SERIAL) {
                    xUtilCopyText(record->comPort, sizeof record->comPort, value.c_str());
                } else if (record->interfaceKind == DEVICE_IF_DIALUP) {
                    xUtilCopyText(record->rasEntryName, sizeof record->rasEntryName, value.c_str());
                } else {
                    size_t colon = value.find(':');
                    std::string address = value.substr(0, colon);
                    record->ipAddress = inet_addr(address.c_str());
                    record->tftpPort = colon == std::string::npos
                                           ? 0
                                           : (uint16_t)strtoul(value.c_str() + colon + 1, NULL, 10);
                }
                break;
            case 4:
                if (record->interfaceKind == DEVICE_IF_IP)
                    record->tftpTimeout = atoi(value.c_str());
                else if (record->interfaceKind == DEVICE_IF_DIALUP)
                    xUtilCopyText(record->phoneNumber, sizeof record->phoneNumber, value.c_str());
                break;
            case 5:
                if (record->interfaceKind == DEVICE_IF_DIALUP)
                    record->hangUpDelay = atoi(value.c_str());
                break;
            }
        }
        field++;
        if (!end) break;
        p = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

static void LoadSection(HWND mainWindow, const char* section, HTREEITEM folder) {
    int count = (int)GetPrivateProfileIntA(section, "Count", 0, ShellIniFile);
    for (int i = 1; i <= count; i++) {
        char key[32], name[64], description[256], parameters[512];
        snprintf(key, sizeof key, "%d_Name", i);
        GetPrivateProfileStringA(section, key, "", name, sizeof name, ShellIniFile);
        snprintf(key, sizeof key, "%d_Description", i);
        GetPrivateProfileStringA(section, key, "", description, sizeof description, ShellIniFile);
        snprintf(key, sizeof key, "%d_Parameters", i);
        GetPrivateProfileStringA(section, key, "", parameters, sizeof parameters, ShellIniFile);
        if (!name[0] || !parameters[0]) continue;
        DeviceEntry* record = DevListNewRecord();
        if (!record) return;
        xUtilCopyText(record->name, sizeof record->name, name);
        xUtilCopyText(record->description, sizeof record->description, description);
        DevListParseParameters(parameters, record);
        DevListAddToFolder(mainWindow, record, folder, 0);
    }
}

int DevListLoad(HWND mainWindow) {
    HWND tree = GetDlgItem(mainWindow, IDC_TREE);
    std::vector<char> names = SectionNames(ShellIniFile);
    for (const char* s = names.data(); *s; s += strlen(s) + 1) {
        if (_stricmp(s, "DeviceList") == 0)
            LoadSection(mainWindow, s, DevListRoot(mainWindow));
        else if (_strnicmp(s, "DeviceList/", 11) == 0)
            LoadSection(mainWindow, s, DevListFindFolder(mainWindow, s + 11));
    }
    // The old list joins the devices already kept, so none of them is lost by the import.
    if (DevListImportLst(mainWindow)) return 1;
    char current[1024];
    GetPrivateProfileStringA("Options", "CurrentFolder", "", current, sizeof current, ShellIniFile);
    TreeView_SelectItem(tree, DevListFindFolder(mainWindow, current));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Saving

static int WriteFolders(HWND mainWindow, const char* iniFile) {
    HWND tree = GetDlgItem(mainWindow, IDC_TREE);
    std::vector<char> names = SectionNames(iniFile);
    for (const char* s = names.data(); *s; s += strlen(s) + 1)
        if (IsDeviceListSection(s)) WritePrivateProfileStringA(s, NULL, NULL, iniFile);
    HTREEITEM shown = DevListShownFolder(mainWindow);
    char* path = DevListFolderPath(mainWindow, shown ? shown : DevListRoot(mainWindow));
    int ok = WritePrivateProfileStringA("Options", "CurrentFolder", path ? path : "", iniFile);
    free(path);
    // The shown folder's rows go back into its chain while the tree is written.
    TreeView_SelectItem(tree, NULL);
    if (DevListShownFolder(mainWindow)) DevListSwitchFolder(mainWindow, shown, NULL);
    for (HTREEITEM f = DevListRoot(mainWindow); f && ok; f = DevListNextFolder(tree, f)) {
        char* folderPath = DevListFolderPath(mainWindow, f);
        std::string section = "DeviceList";
        if (folderPath && folderPath[0]) section += std::string("/") + folderPath;
        free(folderPath);
        int i = 0;
        for (DeviceEntry* d = DevListFolderChain(tree, f); d && ok; d = d->nextInFolder) {
            char key[32], parameters[512];
            i++;
            snprintf(key, sizeof key, "%d_Name", i);
            ok = WritePrivateProfileStringA(section.c_str(), key, d->name, iniFile);
            snprintf(key, sizeof key, "%d_Description", i);
            ok = ok && WritePrivateProfileStringA(section.c_str(), key, d->description, iniFile);
            snprintf(key, sizeof key, "%d_Parameters", i);
            DevListFormatParameters(d, parameters, sizeof parameters);
            ok = ok && WritePrivateProfileStringA(section.c_str(), key, parameters, iniFile);
        }
        char count[16];
        snprintf(count, sizeof count, "%d", i);
        ok = ok && WritePrivateProfileStringA(section.c_str(), "Count", count, iniFile);
    }
    if (shown) TreeView_SelectItem(tree, shown);
    return ok;
}

int DevListWriteIni(HWND mainWindow, const char* iniFile) {
    // The new state goes to a copy, which then replaces the file: a crash while writing leaves
    // either the old or the new list, never half of one.
    char work[MAX_PATH + 8];
    if (snprintf(work, sizeof work, "%s.new", iniFile) >= (int)sizeof work) return 0;
    WritePrivateProfileStringA(NULL, NULL, NULL, iniFile); // flush cached writes
    DeleteFileA(work);
    if (!CopyFileA(iniFile, work, FALSE)) {
        if (GetFileAttributesA(iniFile) != INVALID_FILE_ATTRIBUTES) return 0;
        HANDLE h = CreateFileA(work, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (h == INVALID_HANDLE_VALUE) return 0;
        CloseHandle(h);
    }
    int ok = WriteFolders(mainWindow, work);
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

static std::string Trimmed(const std::string& text) {
    size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

int DevListParseLstLine(const char* line, DeviceEntry* record) {
    if (!line[0] || line[0] == '#') return 0;
    std::vector<std::string> f;
    std::string field;
    for (const char* p = line;; p++) {
        if (*p == ';' || !*p) {
            if (!field.empty()) f.push_back(field); // runs of separators count as one
            field.clear();
            if (!*p) break;
        } else {
            field += *p;
        }
    }
    if (f.size() < 3) return 0;
    xUtilCopyText(record->name, sizeof record->name, Trimmed(f[0]).c_str());
    xUtilCopyText(record->description, sizeof record->description, Trimmed(f[1]).c_str());
    size_t next;
    if (f[2] == "IP") {
        if (f.size() < 4) return 0;
        record->interfaceKind = DEVICE_IF_IP;
        record->ipAddress = inet_addr(Trimmed(f[3]).c_str());
        record->tftpTimeout = 10;
        next = 4;
    } else if (f[2] == "COM") {
        if (f.size() < 4) return 0;
        record->interfaceKind = DEVICE_IF_SERIAL;
        std::string port = Trimmed(f[3]);
        if (port.size() < 2)
            snprintf(record->comPort, sizeof record->comPort, "COM%d", atoi(port.c_str()));
        else
            xUtilCopyText(record->comPort, sizeof record->comPort, port.c_str());
        next = 4;
    } else if (f[2] == "RAS") {
        if (f.size() < 5) return 0;
        record->interfaceKind = DEVICE_IF_DIALUP;
        xUtilCopyText(record->rasEntryName, sizeof record->rasEntryName, Trimmed(f[3]).c_str());
        xUtilCopyText(record->phoneNumber, sizeof record->phoneNumber, Trimmed(f[4]).c_str());
        record->hangUpDelay = 20;
        next = 5;
    } else {
        return 0;
    }
    if (f.size() <= next) return 0; // ends before its password
    xUtilCopyText(record->password, sizeof record->password,
                  xUtilDecodePassword(Trimmed(f[next]).c_str()));
    if (f.size() > next + 1) record->checkAtStart = atoi(Trimmed(f[next + 1]).c_str());
    if (f.size() > next + 2) {
        int value = atoi(Trimmed(f[next + 2]).c_str());
        if (record->interfaceKind == DEVICE_IF_IP) record->tftpTimeout = value;
        if (record->interfaceKind == DEVICE_IF_DIALUP) record->hangUpDelay = value;
    }
    return 1;
}

int DevListImportLst(HWND mainWindow) {
    FILE* file = fopen(ShellOldListFile, "r");
    if (!file) return 0;
    HTREEITEM root = DevListRoot(mainWindow);
    char line[512];
    while (fgets(line, sizeof line, file)) {
        size_t n = strlen(line);
        if (n && line[n - 1] == '\n') {
            line[--n] = 0;
        } else if (!feof(file)) {
            // Longer than a line may be: keep its start, drop the rest.
            int c;
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
        }
        if (n && line[n - 1] == '\r') line[--n] = 0;
        DeviceEntry* record = DevListNewRecord();
        if (!record) break;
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
    if (index <= 0) return;
    DeviceEntry moved = records[index];
    memmove(records + 1, records, (size_t)index * sizeof(DeviceEntry));
    records[0] = moved;
}

static int SameDevice(const DeviceEntry* a, const DeviceEntry* b) {
    if (a->interfaceKind == DEVICE_IF_SERIAL && b->interfaceKind == DEVICE_IF_SERIAL)
        return _stricmp(a->comPort, b->comPort) == 0;
    return a->interfaceKind == DEVICE_IF_IP && b->interfaceKind == DEVICE_IF_IP &&
           a->ipAddress == b->ipAddress;
}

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
                MoveToFront(results, k);
                i++;
                dup++;
                partners++;
            }
        }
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
    HTREEITEM target = startup ? DevListRoot(mainWindow) : DevListShownFolder(mainWindow);
    for (int i = 0; i < remaining; i++) {
        const DeviceEntry* found = &rest[i];
        DeviceEntry* known = NULL;
        for (DeviceEntry* d = DevListNext(mainWindow, NULL, 0); d && !known;
             d = DevListNext(mainWindow, d, 0))
            if (SameDevice(d, found)) known = d;
        if (known) {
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
        record->cfgDescription = NULL;
        record->wizDescription = NULL;
        record->filePath = record->fileDescription = NULL;
        record->nextInChain = record->nextInFolder = NULL;
        record->rasConnection = NULL;
        DevListAddToFolder(mainWindow, record, target, 1);
        if (!target || target == DevListShownFolder(mainWindow)) {
            HWND list = GetDlgItem(mainWindow, IDC_LIST);
            int row = DevListRowOf(list, record);
            if (row >= 0) ListView_EnsureVisible(list, row, FALSE);
        }
        added++;
        if (wizardCandidate && !*wizardCandidate && (record->flags & DEVFLAG_EMPTY_CONFIG))
            *wizardCandidate = record;
    }
    return added;
}
