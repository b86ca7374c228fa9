// Command lines of the execute actions: the program word with its quotes, and a real start of a
// program whose path has a blank, through the execute action, with a device value that tries to
// add arguments and commands.
#include "objtretestutil.h"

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

std::string TempDir() {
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

std::vector<std::string> WaitForLines(const std::string& file) {
    for (int i = 0; i < 300 && GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES; i++)
        Sleep(50);
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(ObjTreCommandLine, ExecuteStartsTheProgramWithEachValueOneArgument) {
    std::string dir = TempDir();
    CreateDirectoryA(dir.c_str(), NULL);
    std::string program = dir + "\\arg recorder.exe";
    ASSERT_TRUE(CopyFileA(Recorder().c_str(), program.c_str(), FALSE)) << Recorder();
    std::string out = dir + "\\args.txt";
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
    std::string script = dir + "\\t.bat";
    std::ofstream(script) << "@echo off\r\n";
    EXPECT_EQ(0, ObjTreRunCommandLine(("\"" + script + "\" \"100%PATH%\"").c_str(), 1));
    EXPECT_EQ(0, ObjTreRunCommandLine(("\"" + script + "\" \"a\\\" & b\"").c_str(), 1));
    EXPECT_EQ(0, ObjTreRunCommandLine("", 0));

    ObjTreDestroyDevice(device);
    ObjTreFreeAll();
    Sleep(200); // the recorder may still hold its file
    DeleteFileA(out.c_str());
    DeleteFileA(script.c_str());
    DeleteFileA(program.c_str());
    RemoveDirectoryA(dir.c_str());
}
