// Timing of the configuration text reader and writer on a 20,000-line text of a large
// synthetic description: the reader against a plain read of the same bytes with line
// splitting, the writer against a plain write of the text it writes; then the writes of
// auto-indexed tables of 1,000, 10,000 and 65,536 rows against plain writes of their texts.
// Run by hand: <build>/x64/wine-run <build>/x64/tests/cfg_bench.exe [lines [hidden every n]]
#include "brontav/model/cfg.h"
#include "cfgbenchtext.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>

namespace {

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / (double)f.QuadPart;
}

FILE* StreamOf(const std::string& text) {
    FILE* f = xUtilCreateTempStream("BEN", 1);
    if (!f) return NULL;
    fwrite(text.data(), 1, text.size(), f);
    rewind(f);
    return f;
}

// Every line of the stream with fgets and its CR LF cut, as the readers do.
double PlainRead(FILE* f) {
    char line[1024];
    volatile size_t total = 0;
    double t0 = Now();
    rewind(f);
    while (fgets(line, sizeof line, f)) {
        size_t n = strlen(line);
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        total += n;
    }
    rewind(f);
    return Now() - t0;
}

// The text's lines written to a new stream with CR LF, gathered and written in 64 KB pieces
// as the writer does: what any writer of this text costs at least.
double PlainWrite(const std::string& text) {
    double t0 = Now();
    FILE* out = xUtilCreateTempStream("BEN", 1);
    if (!out) return 0;
    std::string buf;
    buf.reserve(1 << 16);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        while (stop > start && text[stop - 1] == '\r')
            stop--;
        buf.append(text, start, stop - start);
        buf += "\r\n";
        if (buf.size() >= (1 << 16)) {
            fwrite(buf.data(), 1, buf.size(), out);
            buf.clear();
        }
        start = end + 1;
    }
    fwrite(buf.data(), 1, buf.size(), out);
    fflush(out);
    rewind(out);
    double t = Now() - t0;
    fclose(out);
    return t;
}

// A table of auto-indexed rows whose keys are all empty, each with a user name. The write
// numbers every row; its baseline is a plain write of the text it writes.
void AutoIndexBench(const char* folder) {
    std::string dsc = std::string(folder) + "\\auto.dsc";
    FILE* f = fopen(dsc.c_str(), "wb");
    if (!f) return;
    fputs("version \"AUTO 1.0\", English\n"
          "section s, S\n"
          "table Users\n  num_columns 2\n  auto_index 1, 0\n"
          "entryfield_numbers 1\nentryfield_text 2\n",
          f);
    fclose(f);
    DscIndexExit(); // the next read indexes the folder again, with this file
    printf("auto-indexed rows (all keys empty), write against a plain write of its output:\n");
    for (unsigned long rows : {1000ul, 10000ul, 65536ul}) {
        double write = 1e9, plain = 1e9;
        for (int run = 0; run < 3; run++) {
            CfgDescription* tree = CfgReadDescription("AUTO", "1.0", NULL, 0, 0, 0);
            if (!tree) return;
            std::string text = "[AUTO]\r\n";
            for (unsigned long row = 1; row <= rows; row++)
                text +=
                    "(Users." + std::to_string(row) + ".2) = user" + std::to_string(row) + "\r\n";
            FILE* in = StreamOf(text);
            CfgReadConfigFile(in, tree);
            double t0 = Now();
            FILE* out = CfgWriteConfigFile(in, tree, 1);
            double w = Now() - t0;
            if (w < write) write = w;
            std::string written;
            char buf[65536];
            size_t n;
            while (out && (n = fread(buf, 1, sizeof buf, out)) > 0)
                written.append(buf, n);
            if (out) fclose(out);
            double p = PlainWrite(written);
            if (p < plain) plain = p;
            CfgFreeDescription(tree);
        }
        printf("  %6lu rows: write %8.2f ms, plain write %7.2f ms, ratio %.2f\n", rows,
               write * 1000, plain * 1000, write / plain);
    }
    DeleteFileA(dsc.c_str());
}

} // namespace

int main(int argc, char** argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 20000;
    if (argc > 2) kHidden = atoi(argv[2]);
    char dir[MAX_PATH], folder[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    GetTempFileNameA(dir, "cfb", 0, folder);
    DeleteFileA(folder);
    CreateDirectoryA(folder, NULL);
    std::string dsc = std::string(folder) + "\\bench.dsc";
    FILE* f = fopen(dsc.c_str(), "wb");
    if (!f) return 1;
    std::string description = MakeDescription();
    fwrite(description.data(), 1, description.size(), f);
    fclose(f);
    DscSetFilePatterns((std::string(folder) + "\\*.dsc").c_str(),
                       (std::string(folder) + "\\*.wiz").c_str());
    // The readers' and writer's messages go to a scratch file (the NUL device costs Wine a
    // server round trip per flushed message).
    FILE* messages = xUtilCreateTempStream("MSG", 1);
    CfgSetMessageStream(messages);

    std::string text = MakeText(lines);
    FILE* stream = StreamOf(text);
    CfgDescription* tree = CfgReadDescription("BENCH", "1.0", NULL, 0, 0, 0);
    if (!stream || !tree) {
        printf("no description or stream\n");
        return 1;
    }
    double plain = 1e9, plainWrite = 1e9, read = 1e9, write = 1e9;
    std::string written;
    for (int run = 0; run < 5; run++) {
        double p = PlainRead(stream);
        if (p < plain) plain = p;
        if (!written.empty()) {
            p = PlainWrite(written);
            if (p < plainWrite) plainWrite = p;
        }
        CfgDescription* fresh = CfgReadDescription("BENCH", "1.0", NULL, 0, 0, 0);
        double t0 = Now();
        CfgReadConfigFile(stream, fresh);
        double r = Now() - t0;
        if (r < read) read = r;
        // The writer consumes its old stream: give it a copy.
        FILE* old = StreamOf(text);
        t0 = Now();
        FILE* out = CfgWriteConfigFile(old, fresh, 1);
        double w = Now() - t0;
        if (w < write) write = w;
        if (out && written.empty()) {
            char buf[65536];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, out)) > 0)
                written.append(buf, n);
        }
        if (out) fclose(out);
        CfgFreeDescription(fresh);
    }
    AutoIndexBench(folder);
    CfgSetMessageStream(NULL);
    if (messages) fclose(messages);
    printf("configuration text: %d lines, %u bytes, %d items, %d tables, hidden every %d\n", lines,
           (unsigned)text.size(), kItems, kTables, kHidden);
    printf("plain read with line splitting: %.2f ms\n", plain * 1000);
    printf("configuration read:  %.2f ms, ratio %.2f\n", read * 1000, read / plain);
    printf("plain write of the written text (%u bytes): %.2f ms\n", (unsigned)written.size(),
           plainWrite * 1000);
    printf("configuration write: %.2f ms, ratio %.2f\n", write * 1000, write / plainWrite);

    fclose(stream);
    CfgFreeDescription(tree);
    DscIndexExit();
    DeleteFileA(dsc.c_str());
    RemoveDirectoryA(folder);
    return 0;
}
