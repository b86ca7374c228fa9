// Timing of the description index and the description reader over a large synthetic set of
// description files, each against a plain read of the same bytes with line splitting.
// Run by hand: <build>/x64/wine-run <build>/x64/tests/model_bench.exe [files]
#include "brontav/model/cfg.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Gives seconds as the counter divided by its frequency. The starting point is arbitrary, so
// callers use differences of two calls.
double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / (double)f.QuadPart;
}

// One description file: two string tables and `blocks` version blocks of about 5 KB.
std::string MakeFile(int file, int blocks) {
    std::string t;
    t.reserve(64 * 1024);
    const char* langs[] = {"English", "Deutsch"};
    for (const char* lang : langs) {
        t += std::string("stringtable ") + lang + "\n";
        for (int s = 0; s < 40; s++)
            t += "string s" + std::to_string(s) + ", \"" + lang + " text number " +
                 std::to_string(s) + "\"\n";
    }
    char line[256];
    for (int b = 0; b < blocks; b++) {
        // For file 5 and b = 13 this gives "B5 [13.0;13.1]". main asks for type B5, version 13.1.5
        // of the last block, so a change of the names or ranges here needs the same change there.
        snprintf(line, sizeof line, "version \"B%d [%d.0;%d.1]\", English\n", file, b, b);
        t += line;
        for (int s = 0; s < 4; s++) {
            snprintf(line, sizeof line, "section page%d, str.s%d ; page %d\n", s, s, s);
            t += line;
            t += "group str.s1\n";
            for (int i = 0; i < 6; i++) {
                snprintf(line, sizeof line,
                         "entryfield_text Item%d_%d, 0x%x\n  description str.s%d, \"more\"\n"
                         "  max_len 31\n  default_value \"value %d\"\n  help_id %d\n",
                         s, i, 1 << i, i, i, 1000 + i);
                t += line;
            }
            t += "group_end\ntable Table";
            t += std::to_string(s);
            t += "\n  num_columns 3\n  default_entry 1, 10.0.0.1, x\n"
                 "entryfield_text 1\nentryfield_ipaddress 2\n  very_important 1\n"
                 "selection_list 3\n  item_text a, b, c\n  item_value 1, 2, 3\n";
        }
    }
    return t;
}

// Reads every line of the files with fgets, as the readers do; returns the time taken.
double PlainRead(const std::vector<std::string>& paths) {
    // The buffer has the readers' statement size, so a longer line is counted in pieces rather
    // than cut.
    char line[DSC_STATEMENT_SIZE];
    double start = Now();
    // Without volatile the compiler could drop the sum, which nothing reads, along with the strlen
    // calls that are to be timed.
    volatile size_t total = 0;
    for (const std::string& p : paths) {
        FILE* f = fopen(p.c_str(), "r");
        if (!f) continue;
        while (fgets(line, sizeof line, f))
            total += strlen(line);
        fclose(f);
    }
    return Now() - start;
}

double Best(double a, double b) {
    return a < b ? a : b;
}

} // namespace

int main(int argc, char** argv) {
    int files = argc > 1 ? atoi(argv[1]) : 200;
    const int blocks = 14;
    char tmp[MAX_PATH], dir[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // The process id keeps two runs at the same time in separate folders. GetTempPathA returns a
    // path that ends with a backslash, so the format adds none.
    snprintf(dir, sizeof dir, "%sdscbench%lu", tmp, GetCurrentProcessId());
    CreateDirectoryA(dir, NULL);

    std::vector<std::string> paths;
    size_t written = 0;
    for (int f = 0; f < files; f++) {
        std::string text = MakeFile(f, blocks);
        char path[MAX_PATH];
        snprintf(path, sizeof path, "%s\\bench%03d.dsc", dir, f);
        // Binary mode keeps the bare line feeds, so the bytes on disk match the size added to
        // written.
        FILE* out = fopen(path, "wb");
        if (!out) return 1;
        fwrite(text.data(), 1, text.size(), out);
        fclose(out);
        written += text.size();
        paths.push_back(path);
    }
    printf("description set: %d files, %.1f MB\n", files, written / 1048576.0);

    // Messages go to NUL so that printing them does not count in the timings. The stream has to
    // stay open until CfgSetMessageStream(NULL) below.
    FILE* nul = fopen("NUL", "w");
    CfgSetMessageStream(nul);
    char pattern[MAX_PATH];
    snprintf(pattern, sizeof pattern, "%s\\*.dsc", dir);
    DscSetLanguage("English");

    // Times are in seconds; 1e9 is larger than any real round, so the first round replaces it.
    // Keeping the smallest of three rounds leaves out delays from other programs and a cold file
    // cache.
    double plain = 1e9, index = 1e9, read = 1e9;
    for (int round = 0; round < 3; round++) {
        plain = Best(plain, PlainRead(paths));

        // Drops the index of the round before, so that each round times a new build instead of a
        // finished index.
        DscIndexExit();
        DscSetFilePatterns(pattern, "");
        double start = Now();
        char types[256];
        DscListDeviceTypes(types, sizeof types); // waits for the whole index
        index = Best(index, Now() - start);

        // The last block of every file: each read goes through its whole file.
        start = Now();
        int found = 0;
        for (int f = 0; f < files; f++) {
            char type[32], version[32];
            snprintf(type, sizeof type, "B%d", f);
            // With 14 blocks this asks for version 13.1.5, which belongs to the block with the
            // range 13.0 to 13.1.
            snprintf(version, sizeof version, "%d.1.5", blocks - 1);
            CfgDescription* d = CfgReadDescription(type, version, "English", 0, 0, 0);
            found += d != NULL;
            CfgFreeDescription(d);
        }
        read = Best(read, Now() - start);
        if (found != files) printf("warning: %d of %d descriptions found\n", found, files);
    }
    printf("plain read with line splitting: %8.1f ms\n", plain * 1000);
    printf("index build:                    %8.1f ms  ratio %.2f\n", index * 1000, index / plain);
    printf("description reads (%d):        %8.1f ms  ratio %.2f\n", files, read * 1000,
           read / plain);

    // The index is ended before its files are deleted, and the message stream is reset before nul
    // is closed, so neither is left pointing at something gone.
    DscIndexExit();
    CfgSetMessageStream(NULL);
    fclose(nul);
    for (const std::string& p : paths)
        DeleteFileA(p.c_str());
    // RemoveDirectoryA removes only an empty folder, so the files have to be deleted first.
    RemoveDirectoryA(dir);
    return 0;
}
