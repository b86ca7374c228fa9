// Device operations by connection kind, against the simulator.
#include "devtest.h"

#include <thread>

namespace {

// Runs the device operations against a simulated device and checks both sides of each exchange. A
// test sets the simulator up with SimSet, builds a record with SimDevice, runs an operation and
// then reads status, progress and cancel flag from the record and the effect from SimState or
// SimPackets. The fixture resets the simulator before each test, so settings do not carry over,
// and shortens the pauses until TearDown. Tests of status texts, connection kinds and temporary
// streams do without the simulator.
class OpsSim : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_SIMULATOR();
        SimReset();
        DevSetPauseScale(5);
    }
    void TearDown() override { DevSetPauseScale(100); }
};

// Temporary configuration streams in the temporary folder.
int CountQvfFiles() {
    // Files left by other programs or earlier runs are counted too, so tests compare with a count
    // taken beforehand and not with zero.
    char dir[MAX_PATH], pattern[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    // GetTempPathA returns the folder with its closing backslash, so the pattern needs no
    // separator.
    snprintf(pattern, sizeof pattern, "%sQVF*.tmp", dir);
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern, &data);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    // FindFirstFileA has already delivered one file, hence the count before the first
    // FindNextFileA.
    do
        n++;
    while (FindNextFileA(h, &data));
    FindClose(h);
    return n;
}

TEST_F(OpsSim, CheckFillsTheRecordFromTheDeviceInformation) {
    SimSet("\"name\": \"office\", \"config_status\": 1088, \"firmware_status\": "
           "\"1;1;0;3.42.01022003.x;3.50m.02032004.y\", \"featureword\": \"1010\", "
           "\"hw_mask\": \"11\", \"time\": \"12304501022004\"");
    DeviceEntry d = SimDevice();
    EXPECT_EQ(DevCheck(&d), 1);
    EXPECT_EQ(d.status, 110);
    EXPECT_STREQ(d.deviceType, "Olvarn RT 1202");
    EXPECT_STREQ(d.name, "office");
    // Each image in the firmware status is version, date and a rest: "3.42.01022003.x" splits into
    // 3.42 and 01022003, although the version has a dot of its own.
    EXPECT_STREQ(d.firmwareVersion, "3.42");
    EXPECT_STREQ(d.firmwareDate, "01022003");
    EXPECT_STREQ(d.serialNumber, "0123456789");
    EXPECT_STREQ(d.macAddress, "00A0570A0B0C");
    EXPECT_STREQ(d.hwRelease, "A1B2");
    EXPECT_STREQ(d.cSysTime, "12304501022004");
    // An exact comparison, so a flag set by mistake fails as surely as a missing one.
    EXPECT_EQ(d.flags,
              0x0040u | 0x1000u | 0x0010u | 0x0020u | 0x0100u | 0x0200u | 0x0400u | 0x0800u);
    // Feature word and hardware mask arrive as binary digits: "1010" is 10 and "11" is 3.
    EXPECT_EQ(d.featureWord, 10u);
    EXPECT_EQ(d.hwMask, 3u);
    EXPECT_EQ(d.firmwareStatus.imageCount, 2);
    // Images count from 0, so index 1 is the second one, and the letter belongs to its version.
    EXPECT_STREQ(xUtilMultiStrNth(d.firmwareStatus.imageVersions, 1), "3.50m");
}

TEST_F(OpsSim, CheckOfAnIncompleteInformationTextFailsAsUnknown) {
    for (const char* settings :
         {"\"sysinfo_missing\": [\"name\"]", "\"sysinfo_repeat\": [\"mac\"]"}) {
        SCOPED_TRACE(settings);
        SimSet(settings);
        DeviceEntry d = SimDevice();
        EXPECT_EQ(DevCheck(&d), 0);
        EXPECT_EQ(d.status, 118);
        // Clears the missing field before the next round, which is to fail because of the repeated
        // field alone.
        SimReset();
    }
}

TEST(Ops, KindsWithoutAccessGiveNoInterface) {
    for (int kind : {3, 77}) {
        SCOPED_TRACE(kind);
        DeviceEntry d = {};
        d.interfaceKind = kind;
        // An old status that must be replaced even though nothing is sent.
        d.status = 42;
        FILE* f = xUtilCreateTempStream("TST", 1);
        // A braced list is evaluated from left to right, so the calls run in the order written and
        // the status checked afterwards is that of the last one.
        int results[] = {DevCheck(&d),
                         DevReadConfig(&d) != NULL,
                         DevWriteConfig(&d, f),
                         DevUploadFirmware(&d, f, 0),
                         DevActivateImage(&d, 0),
                         DevSetTime(&d, "00000001012000"),
                         DevWaitReachable(&d, 0, 0)};
        fclose(f);
        for (int r : results)
            EXPECT_EQ(r, 0);
        EXPECT_EQ(d.status, 111);
    }
    EXPECT_STREQ(DevStatusText(111), "No interface");
    EXPECT_EQ(DevStatusTextId(111), 2140);
}

TEST(Ops, StatusTexts) {
    // Code 108 has neither text nor number, so the numbers move by one after it: 100 is 2130, but
    // 109 is 2138. Codes outside the range give an empty string, not NULL, and number 0.
    struct {
        int status, id;
        const char* text;
    } cases[] = {{0, 0, ""},        {100, 2130, "Checking ..."},
                 {108, 0, ""},      {109, 2138, "Restarting ..."},
                 {110, 2139, "Ok"}, {118, 2147, "Status unknown"},
                 {119, 0, ""},      {-1, 0, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(DevStatusTextId(c.status), c.id) << c.status;
        EXPECT_STREQ(DevStatusText(c.status), c.text) << c.status;
    }
}

TEST_F(OpsSim, ReadConfigGivesATemporaryStreamThatGoesWhenClosed) {
    std::string text = "[System]\r\n" + Pattern(2000) + "\r\n";
    SimSet("\"password\": \"pw\", \"config_text\": " + JsonText(text));
    DeviceEntry d = SimDevice("pw");
    // Taken before the read, so that the open stream shows as one more file and its closing as one
    // less.
    int before = CountQvfFiles();
    FILE* f = DevReadConfig(&d);
    ASSERT_TRUE(f);
    EXPECT_EQ(d.status, 110);
    EXPECT_EQ(d.progressPhase, 0);
    EXPECT_EQ(d.progressCount, (LONG)text.size());
    // The stream is handed over at its start, so a caller can read it without rewinding.
    EXPECT_EQ(ftell(f), 0);
    EXPECT_TRUE(StreamText(f) == text);
    EXPECT_EQ(CountQvfFiles(), before + 1);
    fclose(f);
    EXPECT_EQ(CountQvfFiles(), before);

    DeviceEntry wrong = SimDevice("nope");
    EXPECT_EQ(DevReadConfig(&wrong), nullptr);
    EXPECT_EQ(wrong.status, 116);
    // A refused password must not leave a temporary file behind either.
    EXPECT_EQ(CountQvfFiles(), before);
}

// The child half of the next test: holds a configuration stream and dies without closing it.
TEST(TempStreamChild, HoldsAStreamAndDies) {
    // In a normal run the variable is unset and the test is skipped; otherwise it would end the
    // whole test program.
    if (EnvText("DEVTEST_CHILD") != "crash") GTEST_SKIP() << "runs as a child process only";
    int before = CountQvfFiles();
    FILE* f = xUtilCreateTempStream("QVF", 1);
    fputs("Password==41424344\r\n", f);
    fflush(f);
    // TerminateProcess runs no destructors or runtime cleanup, so only the system can remove the
    // file. Code 7 says the file was there while the stream was open, 8 that it was not.
    TerminateProcess(GetCurrentProcess(), CountQvfFiles() == before + 1 ? 7 : 8);
}

TEST(TempStream, IsDeletedWhenTheProgramDiesHoldingIt) {
    char exe[MAX_PATH], cmd[MAX_PATH + 64];
    GetModuleFileNameA(NULL, exe, sizeof exe);
    // The quotes keep a program path with blanks in one piece, and the filter limits the child to
    // the one test.
    snprintf(cmd, sizeof cmd, "\"%s\" --gtest_filter=TempStreamChild.*", exe);
    int before = CountQvfFiles();
    // The child inherits the environment at its creation. The variable is removed right after
    // that, ahead of the assertion, so that even a failed start leaves none behind.
    SetEnvironmentVariableA("DEVTEST_CHILD", "crash");
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi;
    BOOL started = CreateProcessA(NULL, cmd, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi);
    SetEnvironmentVariableA("DEVTEST_CHILD", NULL);
    ASSERT_TRUE(started);
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 0;
    // If the wait ran out, this gives STILL_ACTIVE (259), which fails the comparison with 7.
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(code, 7u) << "the child saw its stream's file";
    EXPECT_EQ(CountQvfFiles(), before);
}

TEST_F(OpsSim, WriteAndUploadRunToTheEndAndReportProgress) {
    DeviceEntry d = SimDevice();
    std::string text = "[System]\r\nName=written\r\n";
    FILE* f = StreamOf(text);
    EXPECT_EQ(DevWriteConfig(&d, f), 1);
    EXPECT_EQ(d.cancelRequested, 1) << "a running write refuses cancelling";
    EXPECT_EQ(d.progressPhase, 0);
    EXPECT_EQ(d.progressCount, (LONG)text.size());
    fclose(f);

    std::string firmware = Pattern(5000);
    FILE* fw = StreamOf(firmware);
    // Moves the stream off its start to show that the upload rewinds: without that, 4900 bytes
    // would be sent instead of 5000.
    fseek(fw, 100, SEEK_SET);
    // The write left the flag at 1; cleared here, the later check proves that the upload sets it
    // itself.
    d.cancelRequested = 0;
    // The low 16 bits carry the mode and the high bits the number of seconds, 600; the simulator
    // reports the pair as "1_600".
    EXPECT_EQ(DevUploadFirmware(&d, fw, (10 * 60 << 16) + 1), 1);
    EXPECT_EQ(d.cancelRequested, 1);
    EXPECT_EQ(d.progressTotal, 5000);
    EXPECT_EQ(d.progressCount, 5000) << "the whole file from its start";
    EXPECT_EQ(d.rateValid, 0);
    EXPECT_EQ(d.progressPhase, 0);
    fclose(fw);
    std::string state = SimState();
    EXPECT_NE(state.find("\"firmware_size\": 5000"), std::string::npos);
    EXPECT_NE(state.find("\"flash_mode\": \"1_600\""), std::string::npos);
}

TEST_F(OpsSim, ActivateAndSetTimeIgnoreAStaleCancelFlag) {
    DeviceEntry d = SimDevice();
    d.cancelRequested = 1; // left over from an earlier job
    EXPECT_EQ(DevActivateImage(&d, 1), 1);
    EXPECT_EQ(d.status, 110);
    // Raised again so that the second operation meets the flag whatever the first did with it.
    d.cancelRequested = 1;
    EXPECT_EQ(DevSetTime(&d, "01020301012030"), 1);
    EXPECT_EQ(d.status, 110);
    std::string state = SimState();
    EXPECT_NE(state.find("\"active_image\": 1"), std::string::npos);
    EXPECT_NE(state.find("\"clock\": \"01020301012030\""), std::string::npos);
}

TEST_F(OpsSim, WaitReachableTakesTheFirstAlternativeAddressThatAnswers) {
    DeviceEntry d = SimDevice();
    d.tftpTimeout = 1;
    d.ipAddress = Ip("127.0.0.6"); // nobody there: the simulator drops the requests
    // The first two addresses stay silent and the third answers, so the wait must go on past
    // failures and store the address that worked.
    d.altAddresses[0] = Ip("127.0.0.6");
    d.altAddresses[1] = Ip("127.0.0.7");
    d.altAddresses[2] = SimAddress();
    d.altAddresses[3] = Ip("127.0.0.8");
    EXPECT_EQ(DevWaitReachable(&d, 2, 0), 1);
    EXPECT_EQ(d.ipAddress, SimAddress());
    EXPECT_EQ(d.tftpTimeout, 1) << "the raised timeout is lowered again";

    DeviceEntry none = SimDevice();
    none.tftpTimeout = 1;
    none.ipAddress = Ip("127.0.0.6");
    none.altAddresses[0] = Ip("127.0.0.6");
    none.altAddresses[1] = Ip("127.0.0.7");
    EXPECT_EQ(DevWaitReachable(&none, 2, 0), 0);
    EXPECT_EQ(none.status, 115);
    // After a search without an answer the record keeps its old address, not the last one tried.
    EXPECT_EQ(none.ipAddress, Ip("127.0.0.6"));
}

TEST_F(OpsSim, WaitReachableOutlastsARestartAndCanBeCancelled) {
    SimSet("\"silence_after_write\": 2.5");
    DeviceEntry d = SimDevice();
    d.tftpTimeout = 1;
    FILE* f = StreamOf("[System]\r\n");
    ASSERT_EQ(DevWriteConfig(&d, f), 1);
    fclose(f);
    DWORD start = GetTickCount();
    // The write before it leaves cancelRequested at 1, yet this wait must succeed, so a flag found
    // at the start is not taken as a cancel.
    EXPECT_EQ(DevWaitReachable(&d, 1, 0), 1);
    // The bound lies below the 2.5 seconds of silence because part of them may pass before start
    // is taken.
    EXPECT_GE(GetTickCount() - start, 2000u);
    EXPECT_EQ(d.status, 110);

    f = StreamOf("[System]\r\n");
    ASSERT_EQ(DevWriteConfig(&d, f), 1);
    fclose(f);
    // Cancelled while the device is silent, once the wait has asked it at least once.
    size_t asked = SimPackets("in", "RRQ").size();
    std::thread canceller([&] {
        EXPECT_TRUE(WaitUntilQuiet([&] { return SimPackets("in", "RRQ").size() > asked; }, 10000,
                                   "the wait to ask the device"));
        // Set atomically because the wait reads the flag on another thread at the same time.
        DevAtomicSet(&d.cancelRequested, 1);
    });
    EXPECT_EQ(DevWaitReachable(&d, 1, 0), 0);
    canceller.join();
    // A cancelled wait ends with status 0, unlike one that finds nobody, which ends with 115.
    EXPECT_EQ(d.status, 0);
}

} // namespace
