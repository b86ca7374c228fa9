// Firmware update descriptions: any description reads without a read past a buffer; every
// entry's texts are terminated within their fields, and every file that a description names
// for an upload is a bare name inside the description's own folder.
#include "brontav/device/device.h"
#include "fuzzsupport.h"

#include <string.h>

#include <string>

// Feeds the input to the update description reader as its INI text, then runs what was read
// against one made-up device: each entry goes through file selection, version comparison and
// pattern matching, and the whole list through the entry search at the end. The reader gets its
// text from FuzzSetIniText, so that call must come first. kFolder has to stay the folder part of
// kIni, because CheckPath compares selected paths with it.
static const char kIni[] = "/fuzz/updates/update.ini";
static const char kFolder[] = "/fuzz/updates/";

// An empty path passes as no file selected. The terminator is checked first because the string
// calls below rely on it.
static void CheckPath(const char* path, size_t size) {
    FUZZ_CHECK(memchr(path, 0, size) != NULL, "path not terminated");
    if (!*path) return;
    FUZZ_CHECK(strncmp(path, kFolder, strlen(kFolder)) == 0, "file outside the folder: %s", path);
    const char* name = path + strlen(kFolder);
    FUZZ_CHECK(*name && !strpbrk(name, "/\\:") && strcmp(name, ".") && strcmp(name, ".."),
               "not a bare file name: %s", path);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText(data, size);
    FuzzSetIniText(text);
    UpdateIni ini;
    memset(&ini, 0, sizeof ini);
    int count = ReadUpdateIni(kIni, &ini);
    FUZZ_CHECK(count == ini.count && count >= 0, "count %d of %d entries", count, ini.count);
    DeviceEntry device;
    memset(&device, 0, sizeof device);
    snprintf(device.deviceType, sizeof device.deviceType, "Olvarn RT 1202");
    snprintf(device.firmwareVersion, sizeof device.firmwareVersion, "3.42");
    snprintf(device.firmwareDate, sizeof device.firmwareDate, "01.02.2003");
    snprintf(device.hwRelease, sizeof device.hwRelease, "A1");
    for (int i = 0; i < ini.count; i++) {
        const UpdateIniEntry* e = &ini.entries[i];
        FUZZ_CHECK(memchr(e->pattern, 0, sizeof e->pattern), "pattern");
        FUZZ_CHECK(memchr(e->version, 0, sizeof e->version), "version");
        FUZZ_CHECK(memchr(e->date, 0, sizeof e->date), "date");
        char path[MAX_PATH];
        // Non-zero filler keeps leftover zero bytes from passing as a terminator.
        memset(path, 0x55, sizeof path);
        SelectUpdateFile(kIni, e->pattern, &device, path, sizeof path);
        CheckPath(path, sizeof path);
        // Dotted versions compare both ways alike.
        int ab = CompareDottedNumbers(e->version, device.firmwareVersion);
        int ba = CompareDottedNumbers(device.firmwareVersion, e->version);
        // Only signs are compared, so 1 against -5 agrees while 1 against 0 fails.
        FUZZ_CHECK((ab > 0) == (ba < 0) && (ab == 0) == (ba == 0), "%s against %s: %d, %d",
                   e->version, device.firmwareVersion, ab, ba);
        // The added NUL and the one from c_str() end the list: "RT*" becomes "RT*", NUL, NUL.
        std::string list = std::string(e->pattern) + '\0';
        MatchDevicePattern(device.deviceType, list.c_str());
    }
    FindUpdateEntry(&ini, &device);
    FreeUpdateIni(&ini);
    return 0;
}
