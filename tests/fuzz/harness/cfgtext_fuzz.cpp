// Configuration text: whatever a device or a .qvf file holds, reading it and writing the tree
// never fails, and the written text is settled: read into a new tree and written again, it
// comes out the same. (The first write may still differ from the input's values where the
// text cannot hold them: a decoded value's leading blanks, a value cut at a line break.)
#include "brontav/model/cfg.h"
#include "fuzzsupport.h"

#include <stdlib.h>

static CfgDescription* g_description;

static CfgDescription* NewTree(void) {
    CfgDescription* tree = CfgCloneDescription(g_description, "R-200", "3.42.0010", 0);
    FUZZ_CHECK(tree != NULL, "description not copied");
    return tree;
}

static std::string ReadAndWrite(const std::string& text) {
    CfgDescription* tree = NewTree();
    FILE* in = FuzzStream("[R-200]\r\n" + text);
    CfgReadConfigFile(in, tree);
    fclose(in);
    std::string written = FuzzWriteConfig(tree);
    CfgFreeDescription(tree);
    return written;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzQuietMessages();
    FuzzSetDescriptionText(FuzzSourceFile("tests/brontav/model/data/cfgtext/r200.dsc"));
    g_description = CfgReadDescription("R-200", "3.42.0010", NULL, 0, 0, 0);
    FUZZ_CHECK(g_description != NULL, "description unreadable");
    return 0;
}

// A "." followed by four or more digits: a row number that may reach 65,536. Such tables are
// written in linear time (the auto index test and cfg_bench time them), but each input that
// makes one takes so long that the search would crawl; they are left out here.
static bool NamesHighRow(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; i++) {
        if (data[i] != '.') continue;
        size_t digits = 0;
        while (i + 1 + digits < size && data[i + 1 + digits] >= '0' && data[i + 1 + digits] <= '9')
            digits++;
        if (digits >= 4) return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (NamesHighRow(data, size)) return 0;
    CfgDescription* tree = NewTree();
    FILE* in = FuzzStream(data, size);
    CfgReadConfigFile(in, tree);
    // The writer consumes the old text and keeps the lines the tree does not know.
    int acceptsHidden = size && (data[0] & 1);
    FILE* out = CfgWriteConfigFile(in, tree, acceptsHidden);
    FUZZ_CHECK(out != NULL, "no output stream");
    fclose(out);
    std::string first = FuzzWriteConfig(tree);
    CfgFreeDescription(tree);

    std::string second = ReadAndWrite(first);
    std::string third = ReadAndWrite(second);
    FUZZ_CHECK(second == third, "written text reads back differently:\n%s\n---\n%s", second.c_str(),
               third.c_str());
    return 0;
}
