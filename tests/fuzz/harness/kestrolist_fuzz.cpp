// The monitoring program's device list file: any file loads without a read past a buffer or a
// leak; no line is lost (each becomes a device or is written back as it was); and the saved
// list loads as the same devices (type, address, password, dial-up mode, expanded items) and
// saves as the same text.
#include "fuzzfiles.h"
#include "fuzzsupport.h"
#include "kestro/app/kestro.h"

#include <string.h>

#include <string>
#include <vector>

// What the program keeps of its list; the harness is the program here.
MonDevice* MonDevices;
char MonListFile[MAX_PATH];

static void FreeDevices(void) {
    while (MonDevices) {
        MonDevice* next = MonDevices->next;
        ObjTreFreeDevice(MonDevices);
        MonDevices = next;
    }
}

// The expanded state of every item that can open (one with children); the code keeps no
// other.
static void Flags(MonItem* item, std::string* out) {
    for (; item; item = item->nextSibling) {
        out->push_back(!item->firstChild ? '-' : item->expanded ? '1' : '0');
        Flags(item->firstChild, out);
    }
}

static std::string Describe(MonDevice* d) {
    char text[512];
    snprintf(text, sizeof text, "%s %08x mode %d password [%s] items ", d->typeName, d->address,
             d->dialupMode, d->password);
    std::string s = text;
    Flags(d->items, &s);
    return s;
}

static std::vector<std::string> ListDevices(void) {
    std::vector<std::string> list;
    for (MonDevice* d = MonDevices; d; d = d->next) {
        FUZZ_CHECK(memchr(d->password, 0, sizeof d->password), "password not terminated");
        list.push_back(Describe(d));
    }
    return list;
}

// The lines of a file as the reader takes them: at each line feed, without the carriage
// returns before it, empty ones left out.
static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty()) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FILE* quiet = freopen("/dev/null", "w", stdout); // the object-tree reader's messages
    (void)quiet;
    // Two device types: the test list's small tree and the program's own description.
    const char* files[] = {"tests/kestro/app/data/kestlist.dsc", "kestro/app/data/kestolvarn.dsc"};
    for (const char* file : files) {
        std::string path = FuzzFilePath("kestro.dsc");
        std::string text = FuzzSourceFile(file);
        FuzzWriteFile(path, text.data(), text.size());
        FUZZ_CHECK(ObjTreLoadFile(path.c_str(), "English"), "%s unreadable", file);
    }
    xUtilCopyText(MonListFile, sizeof MonListFile, FuzzFilePath("kestro.lst").c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzWriteFile(MonListFile, data, size);
    FUZZ_CHECK(LoadDeviceList(NULL) == 1, "list not loaded");
    std::vector<std::string> devices = ListDevices();
    FUZZ_CHECK(SaveDeviceList() == 1, "list not saved");
    FreeDevices();
    std::string saved = FuzzReadFile(MonListFile);

    std::vector<std::string> in = Lines(std::string((const char*)data, size)), out = Lines(saved);
    FUZZ_CHECK(in.size() == out.size(), "%zu lines saved as %zu", in.size(), out.size());
    for (size_t i = devices.size(); i < out.size(); i++) {
        bool found = false;
        for (const std::string& line : in)
            found = found || line == out[i];
        FUZZ_CHECK(found, "line %zu written back as a line the file did not have:\n%s", i + 1,
                   out[i].c_str());
    }

    FUZZ_CHECK(LoadDeviceList(NULL) == 1, "saved list not loaded");
    std::vector<std::string> again = ListDevices();
    FUZZ_CHECK(again.size() == devices.size(), "%zu devices saved, %zu loaded", devices.size(),
               again.size());
    for (size_t i = 0; i < devices.size(); i++)
        FUZZ_CHECK(again[i] == devices[i], "device %zu\n  %s\nloaded as\n  %s", i + 1,
                   devices[i].c_str(), again[i].c_str());
    FUZZ_CHECK(SaveDeviceList() == 1, "list not saved again");
    FreeDevices();
    FUZZ_CHECK(FuzzReadFile(MonListFile) == saved, "the saved list saves differently");
    return 0;
}
