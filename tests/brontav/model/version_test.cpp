// Device type and firmware version keys, version patterns, and the program files setting.
#include "dsctest.h"

#include <gtest/gtest.h>

#include <string>

TEST(DscMatchVersion, PatternLanguage) {
    struct {
        const char* pattern;
        const char* key;
        uint32_t features;
        int match;
    } cases[] = {
        {"R1 3.4", "R1 3.4", 0, 1},
        {"R1 3.4", "R1 3.42.0010", 0, 1}, // a pattern matches every key it begins
        {"R1 3.4", "R1 3", 0, 0},
        {"R1 3.4", "r1 3.4", 0, 0}, // case-sensitive
        {"", "anything", 0, 1},
        {"R1 [3.4;3.42]x", "R1 3.42x", 0, 1}, // the longer alternative
        {"R1 [3.4;3.42]x", "R1 3.4x", 0, 1},  // only the shorter one fits
        {"R1 [3.42;3.4]x", "R1 3.42x", 0, 1}, // longest wins whatever the order
        {"R1 [3.4;3.42]x", "R1 3.5x", 0, 0},
        {"R1 [;3.]4", "R1 4", 0, 1}, // an empty alternative consumes nothing
        {"R1 [;3.]4", "R1 3.4", 0, 1},
        {"R1 [3.4", "R1 3.4", 0, 0}, // "[" without "]"
        {"R1 3.4#0x10", "R1 3.42", 0x10, 1},
        {"R1 3.4#0x10", "R1 3.42", 0x2f, 0},
        {"R1 3.4#!0x10", "R1 3.42", 0x2f, 1},
        {"R1 3.4#!0x10", "R1 3.42", 0x10, 0},
        {"R1 3.4#0", "R1 3.4", 0xffffffff, 0},      // mask 0 never matches
        {"R1 3.4#020 trailing", "R1 3.4", 0x10, 1}, // octal; text after the number ignored
        {"R1#0x80000000", "R1 3", 0x80000000, 1},   // the top bit survives
        {"R1 3.4#0x10", "R1 3.5", 0x10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.match, DscMatchVersion(c.pattern, c.key, c.features))
            << c.pattern << " / " << c.key;
}

TEST(DscMakeKey, OverrideVersionReplacesTheFirmwareVersion) {
    ScratchFolder dir;
    dir.Write("test.ini", "[OverrideVersion]\r\nR1 3.42=3.42x\r\nR2 1.0=123456789AB\r\n"
                          "R3 2=two\r\n");
    CfgSetIniPath((dir.path + "\\test.ini").c_str());
    struct {
        const char *type, *version, *key;
    } cases[] = {
        {"R1", "3.42.0010", "R1 3.42x"}, {"R1", "3.42", "R1 3.42x"},
        {"R1", "3.421", "R1 3.421"},     {"R1", "3.5.1", "R1 3.5.1"},
        {"R2", "1.0.7", "R2 12345678"}, // at most 8 characters
        {"R3", "2", "R3 two"},          // a version without "." is the INI key itself
        {"R9", "1.0", "R9 1.0"},
    };
    for (const auto& c : cases) {
        char key[DSC_KEY_SIZE];
        DscMakeKey(c.type, c.version, key);
        EXPECT_STREQ(c.key, key) << c.type << " " << c.version;
    }
    char out[DSC_OVERRIDE_SIZE];
    EXPECT_EQ(0, DscGetVersionOverride("R9", "1.0", out));
    EXPECT_EQ(5, DscGetVersionOverride("R1", "3.42.1", out));
    CfgSetIniPath(NULL);

    // Keys are bounded by their buffer.
    std::string longType(400, 'T');
    char key[DSC_KEY_SIZE];
    DscMakeKey(longType.c_str(), "1.0", key);
    EXPECT_EQ(std::string(DSC_KEY_SIZE - 1, 'T'), key);
}

TEST(CfgSetProgramFiles, DerivesFilesFromTheModulePath) {
    ScratchFolder dir;
    dir.Write("brontav.ini", "[Override]\r\nDscLanguage=Deutsch\r\n");
    std::string exe = dir.path + "\\brontav.exe";
    ASSERT_EQ(1, CfgSetProgramFiles(exe.c_str(), "English"));
    EXPECT_EQ(dir.path + "\\brontav.ini", CfgGetIniPath());
    EXPECT_EQ(dir.path + "\\bron*.dsc", DscGetDescriptionPattern());
    EXPECT_EQ(dir.path + "\\bron*.wiz", DscGetWizardPattern());
    EXPECT_STREQ("Deutsch", DscGetLanguage());

    ASSERT_EQ(1, CfgSetProgramFiles("C:\\Tools\\bx.v2.exe", "English"));
    EXPECT_STREQ("C:\\Tools\\bx.ini", CfgGetIniPath());
    EXPECT_STREQ("C:\\Tools\\bx*.dsc", DscGetDescriptionPattern());
    EXPECT_STREQ("English", DscGetLanguage());
    EXPECT_EQ(0, CfgSetProgramFiles("C:\\Tools\\", "English"));

    CfgSetIniPath(NULL);
    DscSetLanguage(NULL);
}
