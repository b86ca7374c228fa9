// Libraries loaded only from the folder the program chose, by bare file names.
#include "xutil/xutil.h"

#include "tempdir.h"

#include <gtest/gtest.h>

// Checks which names count as bare and which folders a library may come from. A bare name has no
// slash, backslash, colon or double dot, is not empty or null, and is shorter than MAX_PATH. The
// loading test puts a copy of a system library under a new name into a temporary folder, so a
// successful load shows which folder was searched.
TEST(LibraryLoading, TakesOnlyBareFileNames) {
    struct {
        const char* name;
        int bare;
    } cases[] = {
        {"brontav.dll", 1}, {"a b.dll", 1}, {"..\\x.dll", 0}, {"sub\\x.dll", 0}, {"sub/x.dll", 0},
        {"C:x.dll", 0},     {"x..dll", 0},  {"", 0},          {NULL, 0},         {"\\\\host\\x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bare, xUtilIsBareFileName(c.name)) << (c.name ? c.name : "NULL");
    std::string longName(MAX_PATH, 'n');
    EXPECT_EQ(0, xUtilIsBareFileName(longName.c_str()));
}

TEST(LibraryLoading, FromTheChosenFolderOnlyAndNeverTheCurrentOne) {
    TempDir dir;
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    // A library that exists only in the temporary folder, which is also the current folder.
    ASSERT_TRUE(CopyFileA((std::string(system) + "\\comctl32.dll").c_str(),
                          dir.File("olvloadtest.dll").c_str(), FALSE));
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // remaining loads.
    char saved[MAX_PATH];
    GetCurrentDirectoryA(sizeof saved, saved);
    SetCurrentDirectoryA(dir.path.c_str());
    EXPECT_EQ(NULL, xUtilLoadProgramLibrary("olvloadtest.dll")) << "taken from the current folder";
    EXPECT_EQ(NULL, xUtilLoadSystemLibrary("olvloadtest.dll"));
    SetCurrentDirectoryA(saved);
    EXPECT_EQ(NULL, xUtilLoadLibraryFrom(dir.path.c_str(), "..\\olvloadtest.dll"));

    HMODULE own = xUtilLoadLibraryFrom(dir.path.c_str(), "olvloadtest.dll");
    ASSERT_TRUE(own != NULL);
    char loaded[MAX_PATH];
    // Asks Windows for the path actually mapped, since a handle alone would not show the folder.
    GetModuleFileNameA(own, loaded, sizeof loaded);
    EXPECT_EQ(0, lstrcmpiA(loaded, dir.File("olvloadtest.dll").c_str())) << loaded;
    // Windows refuses to delete the file of a loaded library, so it is released while dir still
    // exists.
    FreeLibrary(own);

    HMODULE comctl = xUtilLoadSystemLibrary("comctl32.dll");
    EXPECT_TRUE(comctl != NULL);
    if (comctl) FreeLibrary(comctl);
}
