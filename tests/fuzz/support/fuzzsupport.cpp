#include "fuzzsupport.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "brontav/model/cfg.h"

FILE* FuzzStream(const void* data, size_t size) {
    int fd = memfd_create("fuzz", 0);
    if (fd < 0) return NULL;
    FILE* f = fdopen(fd, "w+b");
    if (!f) {
        close(fd);
        return NULL;
    }
    if (size) fwrite(data, 1, size, f);
    rewind(f);
    return f;
}

std::string FuzzReadAll(FILE* stream) {
    std::string text;
    if (!stream) return text;
    rewind(stream);
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, stream)) > 0)
        text.append(buf, n);
    rewind(stream);
    return text;
}

void FuzzQuietMessages(void) {
    static FILE* sink = fopen("/dev/null", "w");
    CfgSetMessageStream(sink);
}

void FuzzFail(const char* file, int line, const char* condition, const char* format, ...) {
    fprintf(stderr, "%s:%d: check failed: %s\n  ", file, line, condition);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    abort();
}

std::string FuzzText(const uint8_t* data, size_t size) {
    const void* nul = memchr(data, 0, size);
    return std::string((const char*)data, nul ? (size_t)((const uint8_t*)nul - data) : size);
}

std::string FuzzSourceFile(const char* path) {
    std::string full = std::string(OLVARN_SOURCE_ROOT) + "/" + path;
    FILE* f = fopen(full.c_str(), "rb");
    if (!f) return std::string();
    std::string text = FuzzReadAll(f);
    fclose(f);
    return text;
}

std::string FuzzWriteConfig(CfgDescription* tree) {
    FILE* out = CfgWriteConfigFile(NULL, tree, 0);
    FUZZ_CHECK(out != NULL, "no output stream");
    std::string text = FuzzReadAll(out);
    fclose(out);
    return text;
}
