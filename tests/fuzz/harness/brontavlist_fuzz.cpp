// The configuration program's device lists: the old list file (.lst) and the DeviceList
// sections of the settings file. Every text of a record read stays within its field; a list
// read from either file and saved in the settings file reads back as the same devices, as the
// import and every later start read it; and the connection text never runs past its buffer.
// The first byte chooses the file: even, an old list; odd, a settings file.
#include "brontav/shell/persistfile.h"
#include "brontav/shell/shell.h"
#include "fuzzsupport.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// Folders by section name, in file order; equal names (case ignored) are one folder.
struct Folder {
    std::string section;
    std::vector<DeviceEntry> devices;
};

#define CHECK_TEXT(record, field)                                                                  \
    FUZZ_CHECK(memchr((record).field, 0, sizeof(record).field), #field " not terminated")

static void CheckTexts(const DeviceEntry& r) {
    CHECK_TEXT(r, name);
    CHECK_TEXT(r, description);
    CHECK_TEXT(r, password);
    CHECK_TEXT(r, comPort);
    CHECK_TEXT(r, rasEntryName);
    CHECK_TEXT(r, phoneNumber);
}

// What the list keeps of a device: the common fields and those of its connection kind.
static std::string Describe(const DeviceEntry& r) {
    char text[1024];
    int n = snprintf(text, sizeof text, "[%s] [%s] kind %d check %d password [%s]", r.name,
                     r.description, r.interfaceKind, r.checkAtStart, r.password);
    if (r.interfaceKind == DEVICE_IF_SERIAL)
        snprintf(text + n, sizeof text - n, " port [%s]", r.comPort);
    else if (r.interfaceKind == DEVICE_IF_DIALUP)
        snprintf(text + n, sizeof text - n, " entry [%s] phone [%s] hang-up %d", r.rasEntryName,
                 r.phoneNumber, r.hangUpDelay);
    else
        snprintf(text + n, sizeof text - n, " address %08x port %d time-out %d", r.ipAddress,
                 r.tftpPort, r.tftpTimeout);
    return text;
}

static Folder* FolderNamed(std::vector<Folder>& folders, const char* section) {
    for (Folder& f : folders)
        if (strcasecmp(f.section.c_str(), section) == 0) return &f;
    folders.push_back(Folder{section, {}});
    return &folders.back();
}

static int Collect(const DeviceEntry* entry, void* user) {
    CheckTexts(*entry);
    ((std::vector<DeviceEntry>*)user)->push_back(*entry);
    return 1;
}

// The DeviceList sections of the settings file text, as the list's loading reads them.
static std::vector<Folder> ReadSettings(void) {
    std::vector<char> names(FuzzIniText().size() + 2);
    GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), "brontav.ini");
    std::vector<Folder> folders;
    for (const char* s = names.data(); *s; s += strlen(s) + 1) {
        if (strcasecmp(s, "DeviceList") != 0 && strncasecmp(s, "DeviceList/", 11) != 0) continue;
        Folder* f = FolderNamed(folders, s);
        DevListReadSection("brontav.ini", s, Collect, &f->devices);
    }
    return folders;
}

// A settings file that holds just these folders, written as the list's saving writes them.
static void WriteSettings(const std::vector<Folder>& folders) {
    FuzzSetIniText("");
    for (const Folder& f : folders) {
        int i = 0;
        for (const DeviceEntry& d : f.devices)
            FUZZ_CHECK(DevListWriteEntry("brontav.ini", f.section.c_str(), ++i, &d),
                       "entry not written");
        WritePrivateProfileStringA(f.section.c_str(), "Count", std::to_string(i).c_str(),
                                   "brontav.ini");
    }
}

static void CheckSame(const std::vector<Folder>& a, const std::vector<Folder>& b) {
    FUZZ_CHECK(a.size() == b.size(), "%zu folders read back as %zu", a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        const Folder &x = a[i], &y = b[i];
        FUZZ_CHECK(strcasecmp(x.section.c_str(), y.section.c_str()) == 0, "[%s] read back as [%s]",
                   x.section.c_str(), y.section.c_str());
        FUZZ_CHECK(x.devices.size() == y.devices.size(), "[%s]: %zu devices read back as %zu",
                   x.section.c_str(), x.devices.size(), y.devices.size());
        for (size_t k = 0; k < x.devices.size(); k++) {
            std::string was = Describe(x.devices[k]), now = Describe(y.devices[k]);
            FUZZ_CHECK(was == now, "[%s] device %zu\n  %s\nread back as\n  %s", x.section.c_str(),
                       k + 1, was.c_str(), now.c_str());
        }
    }
}

// The connection text in a buffer of every size up to the whole: cut, terminated, never past.
static void CheckFormatBounds(const DeviceEntry& d) {
    char whole[512];
    int length = DevListFormatParameters(&d, whole, sizeof whole);
    FUZZ_CHECK(length >= 0 && (size_t)length == strlen(whole), "length %d", length);
    for (size_t size = 1; size <= (size_t)length + 1; size += 1 + size / 4) {
        char* room = (char*)malloc(size);
        int n = DevListFormatParameters(&d, room, size);
        FUZZ_CHECK((size_t)n < size && strlen(room) == (size_t)n, "%d in %zu", n, size);
        FUZZ_CHECK(memcmp(room, whole, n) == 0, "cut text differs");
        free(room);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* text = (const char*)data + 1;
    size_t length = size - 1;
    std::vector<Folder> first;
    if (data[0] % 2 == 0) {
        Folder root{"DeviceList", {}};
        // The lines as the import reads them, each in a buffer of just the reader's room.
        FILE* file = FuzzStream(text, length);
        char* line = (char*)malloc(512);
        while (DevListReadLstLine(file, line, 512)) {
            DeviceEntry* d = (DeviceEntry*)calloc(1, sizeof(DeviceEntry));
            if (DevListParseLstLine(line, d)) {
                CheckTexts(*d);
                root.devices.push_back(*d);
            }
            free(d);
        }
        free(line);
        fclose(file);
        first.push_back(root);
    } else {
        // The system reads a settings file as text, up to a NUL.
        FuzzSetIniText(FuzzText(data + 1, length));
        first = ReadSettings();
    }
    for (const Folder& f : first)
        for (const DeviceEntry& d : f.devices)
            CheckFormatBounds(d);
    WriteSettings(first);
    std::vector<Folder> second = ReadSettings();
    // The import keeps an old list's devices in the root folder, which is written empty too.
    CheckSame(first, second);
    return 0;
}
