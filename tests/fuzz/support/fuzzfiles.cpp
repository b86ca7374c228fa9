// Files of the harness process in a directory of its own in memory (see fuzzfiles.h).
#include "fuzzfiles.h"
#include "fuzzsupport.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Keeps one directory per process, made by the first FuzzFilePath call and remembered in g_dir for
// later ones. Writing and reading take full paths, normally those FuzzFilePath returned.
static std::string g_dir;

static void RemoveDir(void) {
    DIR* d = opendir(g_dir.c_str());
    if (!d) return;
    // Only plain files are unlinked, and rmdir needs an empty directory, so harnesses must not
    // create subdirectories here.
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            unlink((g_dir + "/" + e->d_name).c_str());
    closedir(d);
    rmdir(g_dir.c_str());
}

std::string FuzzFilePath(const char* name) {
    if (g_dir.empty()) {
        char pattern[] = "/dev/shm/olvarn-fuzz-XXXXXX";
        char tmp[] = "/tmp/olvarn-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        // mkdtemp fills in the X characters in place, hence the writable arrays.
        if (!made) made = mkdtemp(tmp);
        FUZZ_CHECK(made != NULL, "no directory for the files");
        g_dir = made;
        atexit(RemoveDir);
    }
    return g_dir + "/" + name;
}

void FuzzWriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != NULL, "%s not created", path.c_str());
    // Buffered bytes may fail to reach the file only at fclose, so its result counts too.
    FUZZ_CHECK(fwrite(data, 1, size, f) == size && fclose(f) == 0, "%s not written", path.c_str());
}

std::string FuzzReadFile(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return std::string();
    std::string text = FuzzReadAll(f);
    fclose(f);
    return text;
}
