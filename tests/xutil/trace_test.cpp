// The trace: the debug option, levels, up to sixteen targets, standard output and the debug pipe.
#include "xutil/xutilinternal.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <string>

// Sets up the library's trace from command lines, sends messages and reads back what arrived in
// files, on standard output or in a pipe. Level and targets are state of the whole process, so the
// fixture resets them around every test, and relative log names land in the temporary folder it
// makes current. Opening targets adds to those already open until the trace is closed or reset.
// This helper packs its arguments for xUtilTraceV, which takes the message level.
static int Trace(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = xUtilTraceV(level, format, args);
    va_end(args);
    return n;
}

// Each test starts from the process's start state, in a temporary working folder.
class TraceTest : public ::testing::Test {
  protected:
    TempDir dir;
    char oldCwd[MAX_PATH];
    void SetUp() override {
        xUtilTraceReset();
        GetCurrentDirectoryA(sizeof oldCwd, oldCwd);
        SetCurrentDirectoryA(dir.path.c_str());
    }
    void TearDown() override {
        xUtilTraceReset();
        // The process leaves the temporary folder before dir is destroyed; Windows does not remove
        // a folder that is still a current directory.
        SetCurrentDirectoryA(oldCwd);
    }
};

// The rows show the defaults, level 3 and standard output on. A first item from 0 to 3 is read as
// a level, but "4" becomes a file name. Naming a file turns standard output off, even when the
// file cannot be created, unless stdout is listed as well. A second debug option is ignored.
TEST_F(TraceTest, DebugOptionSetsLevelStdoutAndTargets) {
    struct {
        const char* cmdLine;
        int level, toStdout, targets;
        const char* createdFile;
    } cases[] = {
        {"", 3, 1, 0, nullptr},
        {nullptr, 3, 1, 0, nullptr},
        {"file.qvf -debug", 3, 1, 0, nullptr},
        {"-debug:0", 0, 1, 0, nullptr},
        {"/DEBUG:1,stdout,t.log", 1, 1, 1, "t.log"},
        {"-debug:STDOUT", 3, 1, 0, nullptr},
        {"-debug:4", 3, 0, 1, "4"},
        {"-debug:2,a.log,\"b c.log\"", 2, 0, 2, "b c.log"},
        {"-debug:1,nosuch\\x.log", 1, 0, 0, nullptr},
        {"-other:1 -debug:1,first.log -debug:2,second.log", 1, 0, 1, "first.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmdLine ? c.cmdLine : "NULL");
        // Targets add up from one call to the next, so each row needs an empty start.
        xUtilTraceReset();
        EXPECT_EQ(1, xUtilTraceInit(c.cmdLine));
        EXPECT_EQ(c.level, xUtilTraceGetLevel());
        EXPECT_EQ(c.toStdout, xUtilTraceGetStdout());
        EXPECT_EQ(c.targets, xUtilTraceGetTargetCount());
        if (c.createdFile) {
            EXPECT_TRUE(FileExists(dir / c.createdFile));
        }
    }
}

TEST_F(TraceTest, WritesMessagesUpToLevelToEveryTarget) {
    xUtilTraceInit("-debug:2,one.log,two.log");
    // The result counts the formatted characters before the line end is widened: "a 1" and "\n"
    // make 4, though five bytes reach the file.
    EXPECT_EQ(4, Trace(1, "a %d\n", 1));
    EXPECT_EQ(6, xUtilTraceError("err %s\n", "x"));
    EXPECT_EQ(4, Trace(2, "b %c\n", 'c'));
    EXPECT_EQ(0, Trace(3, "dropped\n"));
    EXPECT_EQ(0, TraceMsg("never %s\n", "written"));
    for (const char* name : {"one.log", "two.log"}) {
        // The files are read while the trace still holds them open, so every message has to be
        // written through at once.
        EXPECT_EQ("a 1\r\nerr x\r\nb c\r\n", ReadTextFile(dir / name)) << name;
    }
    // Level 0 keeps the targets but drops every message.
    xUtilTraceInit("-debug:0,three.log");
    // Two targets from the first call and one from the second.
    EXPECT_EQ(3, xUtilTraceGetTargetCount());
    EXPECT_EQ(0, xUtilTraceError("gone\n"));
    EXPECT_EQ("", ReadTextFile(dir / "three.log"));
}

TEST_F(TraceTest, AcceptsSixteenTargetsAndIgnoresTheRest) {
    // One name more than there is room for; the seventeenth file must not even be created.
    for (int i = 1; i <= 17; i++) {
        char name[32];
        snprintf(name, sizeof name, "t%d.log", i);
        xUtilTraceOpenTarget(name);
    }
    EXPECT_EQ(16, xUtilTraceGetTargetCount());
    EXPECT_TRUE(FileExists(dir / "t16.log"));
    EXPECT_FALSE(FileExists(dir / "t17.log"));
    Trace(1, "x\n");
    EXPECT_EQ("x\r\n", ReadTextFile(dir / "t16.log"));
    xUtilTraceClose();
    EXPECT_EQ(0, xUtilTraceGetTargetCount());
}

TEST_F(TraceTest, WritesToStandardOutput) {
    std::string out = dir / "stdout.txt";
    // Text buffered earlier must leave now, or it would end up in the capture file.
    fflush(stdout);
    // Keeps a way back to the real standard output, as descriptor 1 is about to point at the file.
    int saved = _dup(1);
    // Binary capture: the line end is the stream's own "\n".
    int fd = _open(out.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    ASSERT_GE(fd, 0);
    _dup2(fd, 1);
    _close(fd);
    xUtilTraceInit("-debug:1,stdout");
    Trace(1, "to stdout %d\n", 7);
    Trace(2, "dropped\n");
    // Has to come before descriptor 1 is put back; otherwise the buffered text would go to the
    // real output and the file would stay empty.
    fflush(stdout);
    _dup2(saved, 1);
    _close(saved);
    EXPECT_EQ("to stdout 7\n", ReadTextFile(out));
}

// Without targets on the command line the trace also goes to the debug pipe when a reader
// serves it.
TEST_F(TraceTest, OpensDebugPipeWhenServed) {
    // The pipe must exist before the trace starts, since the trace connects to it as a client. Its
    // 4096-byte buffer takes the whole line, so one thread can write first and read afterwards.
    HANDLE pipe = CreateNamedPipeA("\\\\.\\pipe\\debug", PIPE_ACCESS_INBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
    xUtilTraceInit("");
    ASSERT_EQ(1, xUtilTraceGetTargetCount());
    Trace(1, "piped %s\n", "line");
    char buf[64] = {};
    DWORD got = 0;
    // One byte is kept back so that the zeroed buffer stays terminated.
    ReadFile(pipe, buf, sizeof buf - 1, &got, NULL);
    EXPECT_STREQ("piped line\r\n", buf);
    xUtilTraceClose();
    CloseHandle(pipe);
}
