// Command lines of the execute actions: the program word with its quotes, and a real start of a
// program whose path has a blank, through the execute action, with a device value that tries to
// add arguments and commands.
#include "objtretestutil.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

TEST(ObjTreCommandLine, ProgramIsTheFirstWordWithItsQuotes) {
    struct {
        const char* line;
        int result;
        const char* program;
        const char* parameters;
    } cases[] = {
        {"prog a b", 1, "prog", "a b"},
        {"  \"C:\\Program Files\\x.exe\"   -q \"a b\"", 1, "C:\\Program Files\\x.exe",
         "-q \"a b\""},
        {"C:\\dir\\prog", 1, "C:\\dir\\prog", ""},
        {"a\"b c\"d e", 1, "ab cd", "e"},
        {"\"x\\\"y\" z", 1, "x\"y", "z"}, // the command form's escaped quote
        {"\"\"", 0, "", ""},
        {"   ", 0, "", ""},
    };
    for (auto& c : cases) {
        char program[MAX_PATH];
        const char* parameters = nullptr;
        EXPECT_EQ(c.result, ObjTreSplitCommandLine(c.line, program, sizeof program, &parameters))
            << c.line;
        EXPECT_STREQ(c.program, program) << c.line;
        EXPECT_STREQ(c.parameters, parameters) << c.line;
    }
    char small[4];
    EXPECT_EQ(0, ObjTreSplitCommandLine("program", small, sizeof small, NULL));
}

namespace {

std::string RunFolder() {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + "objtre run " + std::to_string(GetCurrentProcessId());
}

std::string Recorder() {
    char exe[MAX_PATH];
    GetModuleFileNameA(NULL, exe, sizeof exe);
    std::string path = exe;
    return path.substr(0, path.find_last_of("\\/") + 1) + "kestro_argrec.exe";
}

// The recorder's lines once it has closed its file (it is opened here without sharing only then).
std::vector<std::string> WaitForLines(const std::string& file) {
    EXPECT_TRUE(WaitUntilQuiet(
        [&] {
            HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
            if (h == INVALID_HANDLE_VALUE) return false;
            CloseHandle(h);
            return true;
        },
        15000, "the recorder to write and close its file"));
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(ObjTreCommandLine, ExecuteStartsTheProgramWithEachValueOneArgument) {
    std::string dir = RunFolder();
    CreateDirectoryA(dir.c_str(), NULL);
    std::string program = dir + "\\arg recorder.exe";
    std::string out = dir + "\\args.txt";
    std::string script = dir + "\\t.bat";
    // The descriptions and the files go also when an assertion ends the test early; the last
    // recorder may still be running from its file for a moment.
    AtScopeExit cleanup([&] {
        ObjTreFreeAll();
        DeleteFileA(out.c_str());
        DeleteFileA(script.c_str());
        WaitUntilQuiet([&] { return DeleteFileA(program.c_str()) || !FileExists(program); },
                       15000, "the recorder to end");
        RemoveDirectoryA(dir.c_str());
    });
    ASSERT_TRUE(CopyFileA(Recorder().c_str(), program.c_str(), FALSE)) << Recorder();
    ASSERT_EQ("", LoadDescription("device T\nfunction Run\nexecute $1 $2 $3 -n 1\n"
                                  "function Hide\nexechidden $1 $2 $3\n"));
    MonDevice* device = ObjTreCreateDevice("T");
    ASSERT_TRUE(device);
    ObjTreFile* file = ObjTreGetFiles();
    const char* hostile = "x\" & echo owned > c:\\owned.txt & \"y";
    for (const char* function : {"menu:Run", "menu:Hide"}) {
        DeleteFileA(out.c_str());
        MonAction* action = ObjTreParseHandlers(function, device, file->devices, file);
        MonValue args[3];
        for (MonValue& v : args)
            MonValueInit(&v);
        MonValueSetText(&args[0], program.c_str());
        MonValueSetText(&args[1], out.c_str());
        MonValueSetText(&args[2], hostile);
        ObjTreArgs a = {args, 3};
        EXPECT_EQ(1, ObjTreRunFunction(action, &a, device, nullptr, NULL, nullptr, 0));
        std::vector<std::string> expected = {hostile};
        if (std::string(function) == "menu:Run") expected = {hostile, "-n", "1"};
        EXPECT_EQ(expected, WaitForLines(out)) << function;
        for (MonValue& v : args)
            MonValueRelease(&v);
        ObjTreFreeActions(action);
    }
    // A batch script would hand its line to cmd.exe, which expands "%" inside quotes.
    std::ofstream(script) << "@echo off\r\n";
    EXPECT_EQ(0, ObjTreRunCommandLine(("\"" + script + "\" \"100%PATH%\"").c_str(), 1));
    EXPECT_EQ(0, ObjTreRunCommandLine(("\"" + script + "\" \"a\\\" & b\"").c_str(), 1));
    EXPECT_EQ(0, ObjTreRunCommandLine("", 0));

    ObjTreDestroyDevice(device);
}
