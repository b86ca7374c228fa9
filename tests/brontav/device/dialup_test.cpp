// Dial-up access against the stand-in remote access library (rasstub/, built beside the test
// program); behind a "connected" line is the device simulator on loopback.
#include "devtest.h"

#include <ras.h>

#include <string>
#include <thread>

// Drives dial-up connections through a replacement rasapi32.dll that takes its behaviour from key
// and value settings and writes a text log of the calls made to it. The fixture loads the library,
// resets it and sets defaults; a test then changes single settings, runs an operation on a
// DeviceEntry and compares the record, DialupActiveDevice and the log. Settings have to come after
// the reset and before the call that is to meet them. The last test needs neither library nor
// simulator: it feeds fixed numbers to the address choice.
extern DeviceEntry* volatile DialupActiveDevice;

namespace {

typedef void (*StubSetFn)(const char*, const char*);
typedef void (*StubResetFn)(void);
typedef size_t (*StubLogFn)(char*, size_t);

// GetModuleHandleA finds a module only if it is already loaded, so this gives NULL until
// DialupLoad has run.
HMODULE Stub() {
    return GetModuleHandleA("rasapi32.dll");
}

void StubSet(const char* key, const char* value) {
    ((StubSetFn)(void*)GetProcAddress(Stub(), "RasStubSet"))(key, value);
}

// The static buffer is overwritten by each call, so the text is returned as a copy. Two threads
// must not call this at once; the cancel test joins its polling thread before it reads the log
// itself.
std::string StubLog() {
    static char buffer[65536];
    ((StubLogFn)(void*)GetProcAddress(Stub(), "RasStubLog"))(buffer, sizeof buffer);
    return buffer;
}

class Dialup : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(DialupLoad(), 1);
        // The export tells the replacement from the system library of the same name, which has no
        // RasStubReset. The helpers above call their exports on the strength of this check.
        ASSERT_NE(GetProcAddress(Stub(), "RasStubReset"), (FARPROC)NULL)
            << "the stand-in beside the program was not the one loaded";
        ((StubResetFn)(void*)GetProcAddress(Stub(), "RasStubReset"))();
        // The modem stands first and there are two ISDN devices, so a test that gets "ISDN Card"
        // shows a choice by kind first and by position second.
        StubSet("devices", "modem:Modem One;isdn:ISDN Card;isdn:ISDN Two");
        StubSet("delay_ms", "20");
        StubSet("password", "secret");
        // The temporary string behind c_str() lives until the end of the full expression, so the
        // pointer holds for the whole call.
        StubSet("server_ip",
                EnvText("DEVSIM_ADDR").empty() ? "127.0.0.2" : EnvText("DEVSIM_ADDR").c_str());
        // The scale outlasts the test, which is why TearDown puts 100 back.
        DevSetPauseScale(5);
    }
    void TearDown() override {
        DialupHangUp(1);
        DevSetPauseScale(100);
    }

    // The record matches the defaults of SetUp: the password is the one the library accepts, and
    // one second of idle time keeps the hang-up test short. rasEntryName stays empty, so
    // DialupSetEntry has to find a name.
    DeviceEntry Device() {
        DeviceEntry d = {};
        d.interfaceKind = DEVICE_IF_DIALUP;
        xUtilCopyText(d.phoneNumber, sizeof d.phoneNumber, "0401234567");
        xUtilCopyText(d.password, sizeof d.password, "secret");
        d.tftpPort = SimPort();
        d.tftpTimeout = 2;
        d.hangUpDelay = 1;
        return d;
    }
};

TEST_F(Dialup, LoadsTheLibraryBesideTheProgramByFullPath) {
    char module[MAX_PATH], program[MAX_PATH];
    GetModuleFileNameA(Stub(), module, sizeof module);
    GetModuleFileNameA(NULL, program, sizeof program);
    *strrchr(program, '\\') = 0;
    // Cutting the program path at its last backslash leaves the folder, which must be a prefix of
    // the module path. Case is ignored, as Windows paths may differ in it.
    EXPECT_EQ(_strnicmp(module, program, strlen(program)), 0) << module;
}

TEST_F(Dialup, NewEntryTakesTheFirstFreeNameAndTheIsdnDevice) {
    // Repeating "entry" adds a second entry, while a repeated "password" or "server_ip" replaces
    // the default. With #1 and #2 taken, #3 is the first free name.
    StubSet("entry", "Brontavel Dial-Up Connection #1");
    StubSet("entry", "Brontavel Dial-Up Connection #2");
    DeviceEntry d = Device();
    ASSERT_EQ(DialupSetEntry(&d), 1);
    EXPECT_STREQ(d.rasEntryName, "Brontavel Dial-Up Connection #3");
    std::string log = StubLog();
    // Country codes as the default entry had them, the three options, IP only over PPP.
    char expected[256];
    // The expected text stops at "ip=" because the address after it is not fixed; the rest of the
    // log line is compared separately through tail.
    snprintf(expected, sizeof expected,
             "RasSetEntryPropertiesA Brontavel Dial-Up Connection #3 phone=0401234567 "
             "options=0x%08lx ip=",
             (unsigned long)(RASEO_UseCountryAndAreaCodes | RASEO_SpecificIpAddr |
                             RASEO_IpHeaderCompression | RASEO_SwCompression));
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    char tail[128];
    snprintf(tail, sizeof tail, " protocols=%lu framing=%lu device=isdn/ISDN Card",
             (unsigned long)RASNP_Ip, (unsigned long)RASFP_Ppp);
    EXPECT_NE(log.find(tail), std::string::npos) << log;

    // An existing entry keeps its name and is updated.
    xUtilCopyText(d.phoneNumber, sizeof d.phoneNumber, "999");
    ASSERT_EQ(DialupSetEntry(&d), 1);
    EXPECT_STREQ(d.rasEntryName, "Brontavel Dial-Up Connection #3");
    EXPECT_NE(StubLog().find("#3 phone=999 "), std::string::npos);

    // This is the number the edit dialog hands back; DialupEditEntry must copy it into the record.
    StubSet("edit_phone", "0815");
    ASSERT_EQ(DialupEditEntry(&d, NULL), 1);
    EXPECT_STREQ(d.phoneNumber, "0815");
    ASSERT_EQ(DialupDeleteEntry(&d), 1);
    EXPECT_STREQ(d.rasEntryName, "");
}

TEST_F(Dialup, OperationsWithinTheIdleTimeDialOnce) {
    REQUIRE_SIMULATOR();
    SimReset();
    DeviceEntry d = Device();
    ASSERT_EQ(DevCheck(&d), 1) << d.status;
    EXPECT_EQ(d.status, 110);
    EXPECT_EQ(d.ipAddress, SimAddress());
    ASSERT_EQ(DevCheck(&d), 1) << d.status;
    std::string log = StubLog();
    // The second check ran within the idle second, so it used the line that was already up. The
    // blank after the name keeps longer call names out of the count.
    EXPECT_EQ(CountOf(log, "RasDialA "), 1u) << log;
    EXPECT_NE(log.find("user=ADMIN password=ok"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << "password in the clear";
    // The idle time passes: the line goes down by itself.
    ASSERT_TRUE(WaitUntilQuiet([] { return CountOf(StubLog(), "RasHangUpA ") > 0; }, 10000,
                               "the hang-up after the idle time"));
    EXPECT_EQ(CountOf(StubLog(), "RasHangUpA "), 1u) << StubLog();
    EXPECT_EQ(d.rasConnection, (HANDLE)NULL);
    EXPECT_EQ(d.ipAddress, 0u);
    EXPECT_EQ(DialupActiveDevice, (DeviceEntry*)NULL);
    EXPECT_EQ(DialupHangUp(0), 0) << "nothing to hang up";
}

TEST_F(Dialup, WaitReachableDialsAgainAndChecks) {
    REQUIRE_SIMULATOR();
    SimReset();
    DeviceEntry d = Device();
    d.status = 109;
    ASSERT_EQ(DevWaitReachable(&d, 0, 0), 1) << d.status;
    EXPECT_EQ(d.status, 110);
    EXPECT_EQ(CountOf(StubLog(), "RasDialA "), 1u);
    // A refused password is no reason to try again.
    DialupHangUp(1);
    // The line is down by now, so the next wait has to dial and meets the new password. Over a
    // line still up, no password would be asked for.
    StubSet("password", "other");
    // Unsigned subtraction of tick counts stays right even if the counter wraps in between.
    DWORD start = GetTickCount();
    EXPECT_EQ(DevWaitReachable(&d, 0, 0), 0);
    EXPECT_EQ(d.status, 116);
    EXPECT_LT(GetTickCount() - start, 5000u);
}

TEST_F(Dialup, TheWorkerHangsUpWhenItEnds) {
    DeviceEntry d = Device();
    d.hangUpDelay = 60;
    ASSERT_EQ(DialupConnect(&d), 1);
    // With 0 the call reports the waiting line but leaves it up, so the single hang-up counted
    // below belongs to the end of the worker.
    ASSERT_EQ(DialupHangUp(0), 1) << "a minute of idle time pending";
    ASSERT_EQ(StartDeviceWorker(), 1);
    ASSERT_EQ(StopDeviceWorker(NULL), 1);
    EXPECT_EQ(CountOf(StubLog(), "RasHangUpA "), 1u);
    EXPECT_EQ(DialupActiveDevice, (DeviceEntry*)NULL);
    EXPECT_EQ(d.rasConnection, (HANDLE)NULL);
}

TEST_F(Dialup, AnotherDeviceHangsTheFirstUp) {
    DeviceEntry a = Device(), b = Device();
    ASSERT_EQ(DialupConnect(&a), 1);
    ASSERT_EQ(DialupConnect(&b), 1);
    EXPECT_EQ(a.rasConnection, (HANDLE)NULL);
    EXPECT_EQ(a.ipAddress, 0u);
    // The pointer is the address of the caller's own record, not of a copy, so a record must
    // outlive its line.
    EXPECT_EQ(DialupActiveDevice, &b);
    EXPECT_EQ(CountOf(StubLog(), "RasHangUpA "), 1u);
    EXPECT_EQ(DialupHangUp(1), 1);
    EXPECT_EQ(b.rasConnection, (HANDLE)NULL);
}

TEST_F(Dialup, FailuresLeaveStatusAndErrorText) {
    // A refused password gives 116, other failures 114. The two "server_ip" rows get a line but no
    // usable address, which counts as a failed dial with error 716.
    struct {
        const char* key;
        const char* value;
        int status;
        DWORD rasError;
        const char* text;
    } cases[] = {
        {"password", "other", 116, 691, "Access denied: user name or password not valid."},
        {"dial_error", "678", 114, 678, NULL},
        {"start_error", "633", 114, 633, NULL},
        {"server_ip", "", 114, 716, NULL},
        {"server_ip", "0.0.0.0", 114, 716, NULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // Called again for each row to clear the log and the previous row's setting; otherwise
        // hang-ups would add up and an earlier failure could hide the next.
        SetUp();
        StubSet(c.key, c.value);
        DeviceEntry d = Device();
        EXPECT_EQ(DevCheck(&d), 0);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.rasError, c.rasError);
        EXPECT_EQ(d.progressPhase, 0);
        EXPECT_EQ(d.progressCount, 0);
        EXPECT_EQ(DialupActiveDevice, (DeviceEntry*)NULL);
        if (c.text) {
            EXPECT_STREQ(DialupErrorText(&d), c.text);
        }
        // Every handle that dialling made is hung up again.
        std::string log = StubLog();
        // With "start_error" the dial fails at its start, so a hang-up is not demanded there.
        if (strcmp(c.key, "start_error") != 0) {
            EXPECT_EQ(CountOf(log, "RasHangUpA "), 1u) << log;
        }
    }
}

TEST_F(Dialup, CancelWhileDiallingEndsWithoutConnection) {
    StubSet("delay_ms", "5000");
    DeviceEntry d = Device();
    // Cancelled once the dial has begun; the dial itself would take five seconds.
    DWORD cancelledAt = 0;
    // cancelledAt is a plain variable: the thread writes it before raising the flag, and the test
    // reads it only after join.
    std::thread canceller([&d, &cancelledAt] {
        EXPECT_TRUE(WaitUntilQuiet([] { return CountOf(StubLog(), "RasDialA ") > 0; }, 10000,
                                   "the dial to begin"));
        cancelledAt = GetTickCount();
        DevAtomicSet(&d.cancelRequested, 1);
    });
    EXPECT_EQ(DialupConnect(&d), 0);
    DWORD endedAt = GetTickCount();
    canceller.join();
    // Three seconds is less than the five the dial would take, so passing needs a real
    // interruption. Had the connect ended before the cancel, the unsigned difference would wrap to
    // a huge value and fail.
    EXPECT_LT(endedAt - cancelledAt, 3000u);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.rasConnection, (HANDLE)NULL);
    EXPECT_EQ(DialupActiveDevice, (DeviceEntry*)NULL);
    EXPECT_EQ(CountOf(StubLog(), "RasHangUpA "), 1u);
}

TEST(DialupAddress, PicksAPrivateNetworkNoInterfaceUses) {
    struct {
        std::vector<const char*> own;
        int count; // -1: the own addresses could not be looked up
        uint32_t random;
        const char* expected;
    } cases[] = {
        {{}, -1, 0x12345678, "172.17.17.17"},
        {{"192.168.1.5"}, 1, 0x12345678, "10.52.86.120"},
        {{"10.1.2.3", "172.16.4.4"}, 2, 0x1234FF00, "172.17.255.2"},
        {{"10.1.2.3", "172.16.4.4"}, 2, 0x123400FF, "172.17.0.253"},
        {{"10.0.0.1"}, 1, 0x12340001, "172.16.0.3"},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> own;
        for (const char* a : c.own)
            own.push_back(Ip(a));
        in_addr chosen;
        chosen.s_addr = DialupPickAddressFrom(own.data(), c.count, c.random);
        EXPECT_STREQ(inet_ntoa(chosen), c.expected);
    }
    // Every 172.16-31 network taken: the first free 192.168 network.
    std::vector<uint32_t> own = {Ip("10.0.0.1"), Ip("192.168.0.9")};
    for (int b = 16; b <= 31; b++) {
        char a[32];
        snprintf(a, sizeof a, "172.%d.0.1", b);
        own.push_back(Ip(a));
    }
    in_addr chosen;
    // 192.168.0 is taken, so the third byte becomes 1, and only the last byte of random is used:
    // 0x44 is 68.
    chosen.s_addr = DialupPickAddressFrom(own.data(), (int)own.size(), 0x11223344);
    EXPECT_STREQ(inet_ntoa(chosen), "192.168.1.68");
}

} // namespace
