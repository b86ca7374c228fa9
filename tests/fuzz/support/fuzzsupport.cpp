// What every harness shares (see fuzzsupport.h): memory streams, the input as text, fixture files.
#include "fuzzsupport.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "brontav/model/cfg.h"

// A stream over a growing buffer in this process: no system call per input, where a file
// descriptor per stream (memfd) cost the slower harnesses a good part of their time.
namespace {
// Backs the harnesses' streams and turns input, files and written configurations into strings.
// FuzzStream hangs a MemoryStream on a stdio stream through the four callbacks, which share its
// bytes and one position for both reading and writing. FuzzFileStream uses a real descriptor
// instead, and FuzzReadAll drains either kind.
struct MemoryStream {
    std::string bytes;
    size_t at = 0;
};

ssize_t MemoryRead(void* cookie, char* out, size_t size) {
    MemoryStream* m = (MemoryStream*)cookie;
    // A position at or past the end yields 0 bytes, which stdio takes as end of file.
    size_t n = m->at < m->bytes.size() ? std::min(size, m->bytes.size() - m->at) : 0;
    memcpy(out, m->bytes.data() + m->at, n);
    m->at += n;
    return (ssize_t)n;
}

ssize_t MemoryWrite(void* cookie, const char* in, size_t size) {
    MemoryStream* m = (MemoryStream*)cookie;
    // Writing past the end grows the buffer and zero-fills the gap: 4 bytes, position 6 and a
    // write of 3 give 9 bytes, with bytes 4 and 5 zero.
    if (m->bytes.size() < m->at + size) m->bytes.resize(m->at + size);
    memcpy(&m->bytes[m->at], in, size);
    m->at += size;
    return (ssize_t)size;
}

int MemorySeek(void* cookie, off64_t* offset, int whence) {
    MemoryStream* m = (MemoryStream*)cookie;
    off64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? (off64_t)m->at
                                        : (off64_t)m->bytes.size();
    // Only positions before the start are refused; one past the end is kept, and the buffer grows
    // only when something is written there.
    if (base + *offset < 0) return -1;
    m->at = (size_t)(base + *offset);
    *offset = (off64_t)m->at;
    return 0;
}

int MemoryClose(void* cookie) {
    delete (MemoryStream*)cookie;
    return 0;
}
} // namespace

FILE* FuzzStream(const void* data, size_t size) {
    MemoryStream* m = new MemoryStream;
    if (size) m->bytes.assign((const char*)data, size);
    static const cookie_io_functions_t functions = {MemoryRead, MemoryWrite, MemorySeek,
                                                    MemoryClose};
    FILE* f = fopencookie(m, "w+b", functions);
    // Once the stream exists it owns m, and MemoryClose deletes it at fclose; on failure it still
    // has to be freed here.
    if (!f) delete m;
    return f;
}

FILE* FuzzFileStream(const void* data, size_t size) {
    int fd = memfd_create("fuzz", 0);
    if (fd < 0) return NULL;
    FILE* f = fdopen(fd, "w+b");
    if (!f) {
        // A failed fdopen does not take over the descriptor.
        close(fd);
        return NULL;
    }
    if (size) fwrite(data, 1, size, f);
    // Rewinding also flushes the buffered bytes to the descriptor, so a parser that opens it by
    // path finds them.
    rewind(f);
    return f;
}

std::string FuzzReadAll(FILE* stream) {
    std::string text;
    if (!stream) return text;
    // The whole text is wanted wherever the caller stopped; this also flushes pending writes and
    // clears the end-of-file state.
    rewind(stream);
    char buf[16384];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, stream)) > 0)
        text.append(buf, n);
    rewind(stream);
    return text;
}

void FuzzQuietMessages(void) {
    // Opened on the first call only and never closed, since the message stream keeps using it.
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
    // The 5 bytes "ab", NUL, "cd" give "ab"; without a NUL all size bytes are taken.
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
    // The writer's returned stream is closed here, after its text has been copied.
    fclose(out);
    return text;
}
