// Firmware file header: any file's first bytes read without a read past them, every text
// output terminated within its size, and the kind decided by the magic alone.
#include "brontav/device/device.h"
#include "fuzzsupport.h"

#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = FuzzFileStream(data, size);
    FUZZ_CHECK(file != NULL, "no stream");
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fileno(file));
    char description[41], version[10], fromVersion[5], date[9], language[256];
    int wait = -1;
    memset(description, 0x55, sizeof description);
    memset(version, 0x55, sizeof version);
    memset(fromVersion, 0x55, sizeof fromVersion);
    memset(date, 0x55, sizeof date);
    memset(language, 0x55, sizeof language);
    int kind = ReadQvxHeader(path, description, version, fromVersion, date, language, &wait);
    fclose(file);
    bool magic = size >= 66 && memcmp(data + 62, "ORD", 3) == 0;
    FUZZ_CHECK((kind != QVX_NONE) == magic, "kind %d for a file %s the magic", kind,
               magic ? "with" : "without");
    if (kind == QVX_NONE) return 0;
    FUZZ_CHECK(memchr(description, 0, sizeof description), "description");
    FUZZ_CHECK(memchr(version, 0, sizeof version), "version");
    FUZZ_CHECK(memchr(fromVersion, 0, sizeof fromVersion), "fromVersion");
    FUZZ_CHECK(memchr(date, 0, sizeof date), "date");
    FUZZ_CHECK(memchr(language, 0, sizeof language), "language");
    return 0;
}
