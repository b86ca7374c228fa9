// Configuration file (.qvf) headers: any file's first lines read without a read past a buffer,
// every field terminated within its size; and a header written from what was read reads back
// as the same fields.
#include "brontav/model/cfg.h"
#include "fuzzsupport.h"

#include <string.h>

struct Header {
    int ok;
    char description[CFG_HEADER_DESCRIPTION_SIZE];
    char type[CFG_HEADER_FIELD_SIZE];
    char version[CFG_HEADER_FIELD_SIZE];
    uint32_t feature, mask;
};

static Header Read(FILE* file) {
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fileno(file));
    Header h;
    memset(&h, 0x55, sizeof h);
    h.ok = CfgReadFileHeader(path, h.description, h.type, h.version, &h.feature, &h.mask);
    FUZZ_CHECK(memchr(h.description, 0, sizeof h.description), "description");
    FUZZ_CHECK(memchr(h.type, 0, sizeof h.type), "type");
    FUZZ_CHECK(memchr(h.version, 0, sizeof h.version), "version");
    return h;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = FuzzFileStream(data, size);
    FUZZ_CHECK(file != NULL, "no stream");
    Header h = Read(file);
    fclose(file);
    if (!h.ok) return 0;
    FILE* out = FuzzFileStream("", 0);
    FUZZ_CHECK(CfgWriteFileHeader(out, h.description, h.type, h.version, h.feature, h.mask),
               "header not written");
    fflush(out);
    Header again = Read(out);
    fclose(out);
    FUZZ_CHECK(again.ok && strcmp(again.description, h.description) == 0 &&
                   strcmp(again.type, h.type) == 0 && strcmp(again.version, h.version) == 0 &&
                   again.feature == h.feature && again.mask == h.mask,
               "(%s) (%s) [%s] %08x %08x read back as (%s) (%s) [%s] %08x %08x", h.description,
               h.version, h.type, h.feature, h.mask, again.description, again.version, again.type,
               again.feature, again.mask);
    return 0;
}
