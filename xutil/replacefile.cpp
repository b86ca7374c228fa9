// Files replaced only once their new content is complete: a crash, a full disk or a failed
// write leaves the old file as it was instead of a truncated one.
#include "xutil/xutil.h"

#include <stdio.h>
#include <string>

static std::string WorkName(const char* path) {
    return std::string(path) + ".new";
}

FILE* xUtilOpenReplacement(const char* path) {
    if (!path || !*path) return NULL;
    std::string work = WorkName(path);
    if (work.size() >= MAX_PATH) return NULL;
    return fopen(work.c_str(), "wb");
}

int xUtilCommitReplacement(FILE* file, const char* path) {
    if (!file) return 0;
    std::string work = WorkName(path);
    int ok = fflush(file) == 0 && !ferror(file);
    ok &= fclose(file) == 0;
    if (ok)
        ok = MoveFileExA(work.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
             0;
    if (!ok) DeleteFileA(work.c_str());
    return ok;
}
