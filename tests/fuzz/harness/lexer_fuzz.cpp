// Statement lexer of the description and wizard languages, with string tables: any file
// gives statements whose keyword and argument list lie within their buffers (the list ended by
// an empty entry), the line counter never goes back, and the file is read to its end.
#include "brontav/model/cfg.h"
#include "fuzzsupport.h"

#include <string.h>

#include <vector>

static void CheckStatement(const char* keyword, const char* args) {
    FUZZ_CHECK(memchr(keyword, 0, DSC_STATEMENT_SIZE) != NULL, "keyword not terminated");
    // A multi-string: entries each ended by NUL, the list by one more.
    size_t at = 0;
    for (;;) {
        const char* nul = (const char*)memchr(args + at, 0, DSC_STATEMENT_SIZE - at);
        FUZZ_CHECK(nul != NULL, "argument entry not terminated");
        size_t length = (size_t)(nul - (args + at));
        if (length == 0) break;
        at += length + 1;
        FUZZ_CHECK(at < DSC_STATEMENT_SIZE, "argument list runs past its buffer");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Buffers of exactly the size the lexer is told, on the heap, so that a write past them
    // is seen.
    std::vector<char> keyword(DSC_STATEMENT_SIZE), args(DSC_STATEMENT_SIZE);
    for (int pass = 0; pass < 2; pass++) {
        FILE* file = FuzzStream(data, size);
        FUZZ_CHECK(file != NULL, "no stream");
        DscStringTables* tables =
            pass ? DscNewStringTables(size && data[0] & 1 ? "English" : NULL) : NULL;
        int line = 0, last = 0, statements = 0;
        while (pass ? DscReadToken(file, keyword.data(), args.data(), &line, tables)
                    : DscReadLine(file, keyword.data(), args.data(), &line)) {
            CheckStatement(keyword.data(), args.data());
            FUZZ_CHECK(line >= last, "line %d after %d", line, last);
            last = line;
            FUZZ_CHECK(++statements <= (int)size + 1, "more statements than bytes");
        }
        FUZZ_CHECK(feof(file) || ferror(file), "stopped before the end of the file");
        if (tables) DscFreeStringTables(tables);
        fclose(file);
    }
    return 0;
}
