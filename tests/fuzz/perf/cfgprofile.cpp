// The configuration text reader and writer of cfg_bench, built natively without sanitizers
// so that perf sees where they spend their time (same sources, same synthetic description
// and text). Run by hand: perf record build/fuzz/cfg_profile [lines [rounds]]
#include "brontav/model/cfg.h"
#include "fuzzsupport.h"
#include "tests/brontav/model/bench/cfgbenchtext.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 20000;
    int rounds = argc > 2 ? atoi(argv[2]) : 50;
    // "read" leaves out the write, for a profile of the reader alone.
    bool writes = argc <= 3 || strcmp(argv[3], "read") != 0;
    FuzzQuietMessages();
    FuzzSetDescriptionText(MakeDescription());
    std::string text = MakeText(lines);
    double plain = 0, read = 0, write = 0;
    for (int round = 0; round < rounds; round++) {
        FILE* stream = FuzzStream(text);
        double t0 = Now();
        char line[1024];
        volatile size_t total = 0;
        while (fgets(line, sizeof line, stream))
            total += strlen(line);
        rewind(stream);
        plain += Now() - t0;
        CfgDescription* tree = CfgReadDescription("BENCH", "1.0", NULL, 0, 0, 0);
        if (!tree) return 1;
        t0 = Now();
        CfgReadConfigFile(stream, tree);
        read += Now() - t0;
        if (writes) {
            t0 = Now();
            FILE* out = CfgWriteConfigFile(stream, tree, 1);
            write += Now() - t0;
            if (out) fclose(out);
        } else {
            fclose(stream);
        }
        CfgFreeDescription(tree);
    }
    printf("%d lines: plain read %.2f ms, read %.2f ms (%.2f), write %.2f ms\n", lines,
           plain * 1000 / rounds, read * 1000 / rounds, read / plain, write * 1000 / rounds);
    return 0;
}
