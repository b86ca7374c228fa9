// Object-tree descriptions: any file loads without a read past a buffer or a leak, and the
// same file loaded again gives the same declarations.
#include "kestro/engine/objtre.h"
#include "fuzzsupport.h"

static int CountDeclarations(void) {
    int n = 0;
    for (ObjTreFile* f = ObjTreGetFiles(); f; f = f->next)
        n++;
    return n;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's "ObjTre: file(line): ..." messages go to standard output; libFuzzer
    // reports on standard error.
    FILE* quiet = freopen("/dev/null", "w", stdout);
    (void)quiet;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = FuzzFileStream(data, size);
    FUZZ_CHECK(file != NULL, "no stream");
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fileno(file));
    int first = ObjTreLoadFile(path, "English");
    int files = CountDeclarations();
    ObjTreFreeAll();
    rewind(file);
    int second = ObjTreLoadFile(path, "English");
    FUZZ_CHECK(first == second && files == CountDeclarations(), "a second load differs");
    ObjTreFreeAll();
    fclose(file);
    return 0;
}
