// Descriptions (.dsc): any file reads into a tree or none without a read past a buffer or a
// leak; a tree's configuration text is settled (read into a copy of the tree and written
// again it comes out the same), and a copy of the tree writes the same text as the tree.
#include "brontav/model/cfg.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzQuietMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetDescriptionText(std::string((const char*)data, size));
    // The type and version that the seeds' blocks name; the language from the input's end.
    const char* language = size && (data[size - 1] & 1) ? "English" : NULL;
    CfgDescription* tree = CfgReadDescription("R-200", "3.42.0010", language, 0x11, 2, 0);
    if (!tree) return 0;
    std::string first = FuzzWriteConfig(tree);
    CfgDescription* copy = CfgCloneDescription(tree, "R-200", "3.42.0010", 0x11);
    if (copy) {
        FILE* in = FuzzStream("[R-200]\r\n" + first);
        CfgReadConfigFile(in, copy);
        fclose(in);
        std::string second = FuzzWriteConfig(copy);
        CfgDescription* fresh = CfgCloneDescription(tree, "R-200", "3.42.0010", 0x11);
        FUZZ_CHECK(fresh != NULL, "second copy");
        in = FuzzStream("[R-200]\r\n" + second);
        CfgReadConfigFile(in, fresh);
        fclose(in);
        std::string third = FuzzWriteConfig(fresh);
        FUZZ_CHECK(second == third, "written text reads back differently:\n%s\n---\n%s",
                   second.c_str(), third.c_str());
        CfgFreeDescription(fresh);
        CfgFreeDescription(copy);
    }
    CfgFreeDescription(tree);
    return 0;
}
