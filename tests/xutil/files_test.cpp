// Files: the temporary stream, finding and walking file trees, and deletion at the next restart.
#include "xutil/xutilinternal.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// GetTempPathA ends its result with a backslash, so callers append a file name directly.
static std::string TempFolder() {
    char buf[MAX_PATH];
    GetTempPathA(sizeof buf, buf);
    return buf;
}

// The files of the temporary folder that a stream with the prefix "XUT" made.
static std::vector<std::string> TempFilesOfPrefix(const char* prefix) {
    // Full paths are collected so that callers can open the files as well as count them.
    std::vector<std::string> names;
    std::string folder = TempFolder();
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((folder + prefix + "*.tmp").c_str(), &data);
    // FindFirstFileA reports "no match" as INVALID_HANDLE_VALUE, not NULL, and there is then no
    // handle to close; the empty list is a normal result here.
    if (h == INVALID_HANDLE_VALUE) return names;
    do
        names.push_back(folder + data.cFileName);
    while (FindNextFileA(h, &data));
    FindClose(h);
    return names;
}

TEST(TempStream, ReadsBackAndIsDeletedOnClose) {
    struct {
        int binary;
        // Text mode writes each \n as \r\n: four characters with two line ends make 4 bytes in
        // binary and 4 + 2 = 6 in text mode.
        long size; // of "a\nb\n" on disk
    } cases[] = {{1, 4}, {0, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binary);
        // Files left by earlier runs may carry the same prefix, so the checks compare with this
        // count instead of expecting exactly one file or none.
        size_t before = TempFilesOfPrefix("XUT").size();
        FILE* f = xUtilCreateTempStream("XUT", c.binary);
        ASSERT_NE(nullptr, f);
        std::vector<std::string> files = TempFilesOfPrefix("XUT");
        ASSERT_EQ(before + 1, files.size());
        fputs("a\nb\n", f);
        fflush(f);
        fseek(f, 0, SEEK_END);
        EXPECT_EQ(c.size, ftell(f));
        // Going from writing to reading on one stream needs a repositioning call in between;
        // rewind is that call and also goes back to the first byte.
        rewind(f);
        char buf[16] = {};
        // Both modes give 4 characters, because text mode turns \r\n back into \n. The zeroed
        // buffer supplies the terminator for the string comparison.
        EXPECT_EQ(4u, fread(buf, 1, sizeof buf, f));
        EXPECT_STREQ("a\nb\n", buf);
        // No sharing while the stream is open.
        for (const auto& name : files) {
            HANDLE other =
                CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, 0, NULL);
            if (other != INVALID_HANDLE_VALUE)
                CloseHandle(other);
            else
                EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
        }
        // A plain fclose has to be enough to remove the file; no separate delete call follows.
        fclose(f);
        EXPECT_EQ(before, TempFilesOfPrefix("XUT").size());
    }
    // A null prefix is accepted, and the file is then looked for under "TMP". Other programs may
    // use that prefix too, so the test asks for at least one file, not for a count.
    FILE* f = xUtilCreateTempStream(NULL, 0);
    ASSERT_NE(nullptr, f);
    EXPECT_FALSE(TempFilesOfPrefix("TMP").empty());
    fclose(f);
}

// Emptied before it is closed, so what the stream still buffers must not come back: the file
// goes all the same.
TEST(TempStream, ClosingAsTemporaryDeletesTheFile) {
    size_t before = TempFilesOfPrefix("XUT").size();
    FILE* f = xUtilCreateTempStream("XUT", 1);
    ASSERT_NE(nullptr, f);
    // The large block is flushed so that the file has real content on disk, while the short text
    // after it stays in the stream's buffer until the close.
    std::string block(100000, 'x');
    fwrite(block.data(), 1, block.size(), f);
    fflush(f);
    fputs("still buffered", f);
    ASSERT_EQ(before + 1, TempFilesOfPrefix("XUT").size());
    xUtilCloseTempStream(f);
    EXPECT_EQ(before, TempFilesOfPrefix("XUT").size());
    // Closing a null stream must be harmless.
    xUtilCloseTempStream(NULL);
}

// d\a.txt d\c.log d\sub\b.txt d\sub\x.log d\sub\deep\c.txt d\sub2\e.txt and a folder d\dir.txt
class FileTree : public ::testing::Test {
  protected:
    TempDir d;
    void SetUp() override {
        // A parent has to come before its child, since CreateDirectoryA makes just the last part
        // of a path. The folder "dir.txt" matches *.txt on purpose, which shows where a search
        // counts folders and where it doesn't.
        for (const char* sub : {"sub", "sub\\deep", "sub2", "dir.txt"})
            CreateDirectoryA((d / sub).c_str(), NULL);
        for (const char* file :
             {"a.txt", "c.log", "sub\\b.txt", "sub\\x.log", "sub\\deep\\c.txt", "sub2\\e.txt"})
            WriteTextFile(d / file, "x");
    }
    // The pattern goes in with the first call alone; NULL then continues the same search, whose
    // state lives inside xUtilFindFile. The loop runs until null, and each result is copied into a
    // string before the next call. Sorting makes the comparison independent of the file system's
    // order.
    std::vector<std::string> FindAll(const std::string& pattern, int flags) {
        std::vector<std::string> found;
        for (const char* p = xUtilFindFile(pattern.c_str(), flags); p;
             p = xUtilFindFile(NULL, flags))
            found.push_back(p);
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(FileTree, FindFileReturnsPathsOrNames) {
    // With flags 0 the results carry the folder of the pattern, with flag 1 they are bare names.
    // The folder dir.txt is among them, unlike in xUtilWalkFiles below.
    EXPECT_EQ((std::vector<std::string>{d / "a.txt", d / "dir.txt"}), FindAll(d / "*.txt", 0));
    EXPECT_EQ((std::vector<std::string>{"a.txt", "dir.txt"}), FindAll(d / "*.txt", 1));
    EXPECT_EQ((std::vector<std::string>{d / "sub\\b.txt"}), FindAll(d / "sub\\b.*", 0));
    EXPECT_TRUE(FindAll(d / "*.none", 0).empty());
    EXPECT_TRUE(FindAll(d / "nosuch\\*", 0).empty());
    // Continuing without a search finds nothing.
    EXPECT_EQ(nullptr, xUtilFindFile(NULL, 0));
}

TEST_F(FileTree, FindFileFlagsCloseAndShortName) {
    ASSERT_NE(nullptr, xUtilFindFile((d / "*.txt").c_str(), 4));
    EXPECT_EQ(nullptr, xUtilFindFile(NULL, 0)) << "flag 4 closes the search";

    WriteTextFile(d / "a rather long name.text", "x");
    // Flag 2 asks for the short 8.3 name, at most 8 + 1 + 3 = 12 characters, with a ~ where the
    // long name was shortened. The volume must create short names for this to hold. Flag 4 ends
    // the search, so no continuing call is needed.
    const char* shortName = xUtilFindFile((d / "a rather*").c_str(), 1 | 2 | 4);
    ASSERT_NE(nullptr, shortName);
    EXPECT_LE(strlen(shortName), 12u);
    EXPECT_NE(std::string::npos, std::string(shortName).find('~')) << shortName;
}

TEST_F(FileTree, WalkReportsFilesBeforeSubdirectories) {
    std::vector<std::string> paths;
    // The callback is a plain function pointer, so the lambda can't capture anything and the
    // vector travels through the user argument.
    int n = xUtilWalkFiles(
        (d / "*.txt").c_str(),
        [](const char* path, void* user) { ((std::vector<std::string>*)user)->push_back(path); },
        &paths);
    // The four are a.txt, b.txt, c.txt and e.txt; the folder dir.txt matches the pattern but isn't
    // reported.
    EXPECT_EQ(4, n);
    ASSERT_EQ(4u, paths.size());
    EXPECT_EQ(d / "a.txt", paths[0]);
    auto at = [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p); };
    // The order within one branch is checked, but not which of sub and sub2 comes first.
    EXPECT_LT(at(d / "sub\\b.txt"), at(d / "sub\\deep\\c.txt"));
    EXPECT_NE(paths.end(), at(d / "sub2\\e.txt"));

    // Without a callback the walk just counts. A missing folder counts as 0, and the two .log
    // files are c.log and sub\x.log.
    EXPECT_EQ(0, xUtilWalkFiles((d / "nosuch\\*.txt").c_str(), NULL, NULL));
    EXPECT_EQ(2, xUtilWalkFiles((d / "*.log").c_str(), NULL, NULL));
}

TEST_F(FileTree, SubdirSearchSkipsFilesAndDots) {
    WIN32_FIND_DATAA data;
    std::vector<std::string> names;
    HANDLE h = xUtilFindFirstSubdir((d / "*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    do
        names.push_back(data.cFileName);
    while (xUtilFindNextSubdir(h, &data));
    // The handle is an ordinary find handle that the caller must close.
    FindClose(h);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"dir.txt", "sub", "sub2"}), names);
    // A folder holding nothing but a file and the dot entries gives the same result as a missing
    // folder.
    EXPECT_EQ(INVALID_HANDLE_VALUE, xUtilFindFirstSubdir((d / "sub\\deep\\*").c_str(), &data));
    EXPECT_EQ(INVALID_HANDLE_VALUE, xUtilFindFirstSubdir((d / "nosuch\\*").c_str(), &data));
}

// Paths near MAX_PATH: a name that would not fit behind its folder is skipped, never cut.
TEST(FindFileBounds, SkipsNamesThatDoNotFit) {
    TempDir d;
    std::string deep = d.path.substr(0, d.path.size() - 1); // without the trailing backslash
    while (deep.size() < 230) {
        // Each round adds a backslash and up to 40 characters, so the path ends at 230 or 231:
        // from 60 it goes 101, 142, 183, 224, and then 1 + 6 gives 231. That stays below the 248
        // characters at which CreateDirectoryA refuses, and leaves room for "\short.txt".
        deep += "\\" + std::string(std::min<size_t>(40, 230 - deep.size()), 'd');
        ASSERT_TRUE(CreateDirectoryA(deep.c_str(), NULL)) << deep.size();
    }
    WriteTextFile(deep + "\\short.txt", "x");
    // With a folder of 231 characters the name gets 260 - 231 - 1 + 4 = 32, and 231 + 1 + 32 =
    // 264. The last four characters are then replaced by the extension, so the length stays the
    // same and the name still matches *.txt.
    std::string longName(260 - deep.size() - 1 + 4, 'n'); // a path of 264 characters
    longName.replace(longName.size() - 4, 4, ".txt");
    // The A functions stop at MAX_PATH, so the long one is made through the wide form.
    std::string full = "\\\\?\\" + deep + "\\" + longName;
    std::wstring wide(full.begin(), full.end());
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);

    std::vector<std::string> found;
    for (const char* p = xUtilFindFile((deep + "\\*.txt").c_str(), 0); p;
         p = xUtilFindFile(NULL, 0))
        found.push_back(p);
    EXPECT_EQ(std::vector<std::string>{deep + "\\short.txt"}, found);

    std::vector<std::string> walked;
    // The walk starts at the top folder, so it has to descend through the whole chain; the skipped
    // file must be missing from the count as well as from the callback.
    EXPECT_EQ(1, xUtilWalkFiles((d.path + "*.txt").c_str(),
                                [](const char* path, void* user) {
                                    ((std::vector<std::string>*)user)->push_back(path);
                                },
                                &walked));
    EXPECT_EQ(std::vector<std::string>{deep + "\\short.txt"}, walked);

    // Here the pattern itself is longer than MAX_PATH, and both functions answer as if nothing
    // matched.
    std::string tooLong = std::string(270, 'x') + "\\*";
    EXPECT_EQ(nullptr, xUtilFindFile(tooLong.c_str(), 0));
    EXPECT_EQ(0, xUtilWalkFiles(tooLong.c_str(), NULL, NULL));
}

TEST(DeleteAtReboot, SchedulesRemovalWithTheSystem) {
    TempDir d;
    for (auto fn : {xUtilDeleteFileAtReboot, xUtilDeleteAtRebootNT}) {
        // Different names keep the entry made by the first function from satisfying the search for
        // the second.
        std::string file = d / (fn == xUtilDeleteFileAtReboot ? "one.tmp" : "two.tmp");
        WriteTextFile(file, "x");
        EXPECT_TRUE(fn(file.c_str()));
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                                "System\\CurrentControlSet\\Control\\Session Manager", 0,
                                KEY_QUERY_VALUE, &key));
        std::vector<char> data(1 << 20);
        // The value must fit in this 1 MB buffer, or the query fails with ERROR_MORE_DATA.
        DWORD size = (DWORD)data.size() - 2, type;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "PendingFileRenameOperations", NULL, &type,
                                                  (BYTE*)data.data(), &size));
        RegCloseKey(key);
        // The value is a list of strings separated by nulls. Building the string with an explicit
        // size keeps those nulls, so find reaches entries behind the first one.
        std::string all(data.data(), size);
        std::string tail = file.substr(2); // without the drive, whatever prefix the system adds
        EXPECT_NE(std::string::npos, all.find(tail)) << tail;
    }
}

// The Windows 9x form: lines of [Rename] in wininit.ini.
TEST(DeleteAtReboot, RenameSectionKeepsLinesAndRefusesOverflow) {
    TempDir d;
    std::string ini = d / "wininit.ini";
    // A second NUL line must be added beside the old one, although both have the same key. In the
    // third case the line alone would be fine, but 1004 characters already there plus 24 more are
    // refused; in the fourth the section is too long before a 12-character line is added. A
    // refusal returns 0 and leaves the section as it was.
    struct {
        std::string before; // file content
        std::string line;
        int result;
        std::string section; // entries of [Rename] afterwards
    } cases[] = {
        {"", "NUL=C:\\A.TMP", 1, "NUL=C:\\A.TMP|"},
        {"[Other]\r\nk=v\r\n[Rename]\r\nNUL=C:\\OLD\r\n", "NUL=C:\\B.TMP", 1,
         "NUL=C:\\OLD|NUL=C:\\B.TMP|"},
        {"[Rename]\r\nNUL=" + std::string(1000, 'x') + "\r\n", "NUL=" + std::string(20, 'y'), 0,
         "NUL=" + std::string(1000, 'x') + "|"},
        {"[Rename]\r\nNUL=" + std::string(1100, 'x') + "\r\n", "NUL=C:\\B.TMP", 0,
         "NUL=" + std::string(1100, 'x') + "|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        DeleteFileA(ini.c_str());
        // An empty "before" means no file at all, so the function has to create it.
        if (!c.before.empty()) WriteTextFile(ini, c.before);
        EXPECT_EQ(c.result, xUtilAddRenameLine(ini.c_str(), c.line.c_str()));
        std::vector<char> buf(4096);
        DWORD n = GetPrivateProfileSectionA("Rename", buf.data(), (DWORD)buf.size(), ini.c_str());
        std::string got;
        // The section comes back as strings that each end in a null, and n leaves out the extra
        // null closing the list. Each counted null becomes a '|', which is why every expected
        // entry ends with one.
        for (DWORD i = 0; i < n; i++)
            got += buf[i] ? buf[i] : '|';
        EXPECT_EQ(c.section, got);
    }
}
