// The serial console access against the simulated console (tools/devsim/serialdev.py) on a
// pseudo terminal that Wine sees as a COM port: wake-up, login dialogue, console device
// information, configuration read and write, XMODEM upload.
#include "devtest.h"

#include <string>

namespace {

// Sends one JSON request to the simulator's control channel, which the environment variable names,
// and returns the reply as text.
std::string SerialControl(const std::string& request) {
    return JsonControl("SERIALDEV_CONTROL", request);
}

// Settings as JSON members; the console starts from its defaults each time.
void Console(const std::string& members = "") {
    // members is pasted in as it stands, so it needs its own quotes but no braces: "silent": true
    // becomes {"op": "set", "reset": true, "silent": true}. The reset keeps settings of an earlier
    // case from reaching the next one.
    std::string req = "{\"op\": \"set\", \"reset\": true";
    if (!members.empty()) req += ", " + members;
    // A failure here ends Console only; the calling test goes on, with the failure recorded.
    ASSERT_NE(SerialControl(req + "}").find("\"ok\": true"), std::string::npos) << members;
}

// Returns settings and logged events as one text. The tests look for literal pieces of it, so the
// simulator's spacing and key order matter.
std::string ConsoleState() {
    return SerialControl("{\"op\": \"get\"}");
}

// Skips its tests when no simulator is running. The pause scale is lowered to keep them short and
// outlives a test, so TearDown sets it back to 100.
class SerialConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        if (EnvText("SERIALDEV_CONTROL").empty())
            GTEST_SKIP() << "no serial simulator: run through ctest (run_with_serial.sh)";
        DevSetPauseScale(5);
    }
    void TearDown() override { DevSetPauseScale(100); }

    // A zeroed entry with just the port and the password. The default "secret" is the one the
    // console accepts after a plain Console().
    DeviceEntry Device(const char* password = "secret") {
        DeviceEntry d = {};
        d.interfaceKind = DEVICE_IF_SERIAL;
        xUtilCopyText(d.comPort, sizeof d.comPort, EnvText("SERIALDEV_PORT").c_str());
        xUtilCopyText(d.password, sizeof d.password, password);
        return d;
    }
};

TEST_F(SerialConsole, CheckReadsTheBannerAndTheConsoleDeviceInformation) {
    Console();
    DeviceEntry d = Device();
    // ASSERT stops here if the check fails, as the fields compared below would then mean nothing.
    ASSERT_EQ(DevCheck(&d), 1);
    EXPECT_EQ(d.status, 110);
    EXPECT_STREQ(d.deviceType, "1612 Office");
    EXPECT_STREQ(d.firmwareVersion, "3.42.0012");
    EXPECT_STREQ(d.firmwareDate, "12.03.2026");
    EXPECT_STREQ(d.serialNumber, "4711000815");
    EXPECT_STREQ(d.name, "Buero-1");
    // Status 48 = 0x20 | 0x10; fourteen zero digits of clock; both addresses 0.0.0.0.
    EXPECT_EQ(d.flags, (uint32_t)(DEVFLAG_NO_RESTART | DEVFLAG_CONFIG_10 | DEVFLAG_HAS_CLOCK |
                                  DEVFLAG_FEATUREWORD | DEVFLAG_HW_MASK | DEVFLAG_EMPTY_CONFIG));
    EXPECT_EQ(d.featureWord, 10u);
    EXPECT_EQ(d.hwMask, 3u);
    EXPECT_STREQ(d.cSysTime, "00000000000000");
    std::string state = ConsoleState();
    // The console logs the length of the password and whether it matched. Length 6 is that of
    // "secret", while the text itself must not appear anywhere in the state.
    EXPECT_NE(state.find("\"ok\": true, \"length\": 6"), std::string::npos) << state;
    EXPECT_EQ(state.find("secret"), std::string::npos) << "password in the clear";
    EXPECT_NE(state.find("\"text\": \"sysinfo\""), std::string::npos);
    EXPECT_NE(state.find("\"text\": \"x\""), std::string::npos) << "logged out";
}

TEST_F(SerialConsole, LoginDialogues) {
    // In the results 110 is success, 116 a refused password and 115 no answer. mustLog is a piece
    // of the console's state that proves which way the dialogue went; NULL skips that check.
    struct {
        const char* settings;
        const char* password;
        int result;
        const char* name;
        const char* mustLog;
    } cases[] = {
        // A wrong password still identifies the device.
        {"", "wrong", 116, "Buero-1", "\"ok\": false"},
        // A second prompt is answered with an empty line.
        {"\"reprompt\": true", "secret", 110, "Buero-1", "\"empty\": true"},
        // Without a password the prompt follows the name line.
        {"\"password\": \"\"", "unused", 110, "Buero-1", "\"text\": \"sysinfo\""},
        // No quotes: the last word before the last comma.
        {"\"name_line\": \"Router Hafen, Olvarn Systems, 2026\"", "secret", 110, "Systems",
         "\"text\": \"sysinfo\""},
        // No name at all: the device type stands in.
        {"\"name_line\": \"no name here\"", "secret", 110, "1612 Office", "\"text\": \"sysinfo\""},
        {"\"silent\": true", "secret", 115, "", NULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Console(c.settings);
        // Goes through open, wake-up and login one by one instead of through DevCheck, so the
        // login's own result and name can be checked.
        HANDLE port = ComOpen(EnvText("SERIALDEV_PORT").c_str(), 115200);
        ASSERT_NE(port, (HANDLE)NULL);
        char name[64] = "", type[64] = "";
        uint32_t flags = 0xFFFF;
        // The silent console fails already here. The login is then not called, which is why that
        // case expects an empty name.
        int woke = ComWakeUp(port, NULL);
        int result = woke ? serial_login_olvarn(port, c.password, type, NULL, NULL, NULL, name,
                                                NULL, &flags, NULL, NULL, NULL)
                          : DEV_STATUS_NO_RESPONSE;
        ComClose(port);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(name, c.name);
        std::string state = ConsoleState();
        if (c.mustLog) {
            EXPECT_NE(state.find(c.mustLog), std::string::npos) << state;
        }
        // The password passed in this case is "unused": with no prompt from the console, it must
        // not be sent at all.
        if (strcmp(c.settings, "\"password\": \"\"") == 0) {
            EXPECT_EQ(state.find("\"event\": \"password\""), std::string::npos) << state;
        }
    }
}

TEST_F(SerialConsole, WakeUpFallsBackToSlowerRates) {
    Console("\"baud\": 38400");
    HANDLE port = ComOpen(EnvText("SERIALDEV_PORT").c_str(), 115200);
    ASSERT_NE(port, (HANDLE)NULL);
    EXPECT_EQ(ComWakeUp(port, NULL), 1);
    ComClose(port);
    std::string state = ConsoleState();
    EXPECT_NE(state.find("\"baud\": 38400"), std::string::npos) << state;
    // The port opens at 115200. Ten tries at each of two faster rates make 20, and the first try
    // at 38400, the 21st, is answered.
    EXPECT_EQ(JsonField(state, "wake_attempts"), "21") << "ten at each faster rate first";

    Console("\"silent\": true");
    DeviceEntry d = Device();
    EXPECT_EQ(DevCheck(&d), 0);
    EXPECT_EQ(d.status, 115);
}

TEST_F(SerialConsole, ConfigurationRoundTrip) {
    Console();
    DeviceEntry d = Device();
    // The returned stream belongs to the caller, which reads it and closes it.
    FILE* in = DevReadConfig(&d);
    ASSERT_NE(in, (FILE*)NULL) << d.status;
    EXPECT_EQ(d.status, 110);
    std::string text;
    char line[256];
    while (fgets(line, sizeof line, in))
        text += line;
    // Leading empty lines are skipped; the first empty line after the text ends it.
    EXPECT_EQ(text, "[General]\r\nName=Buero-1\r\n");
    // One step for each line of the text; the skipped empty lines are not counted.
    EXPECT_EQ(d.progressCount, 2);
    fclose(in);

    FILE* out = xUtilCreateTempStream("TST", 1);
    // Mixes CR LF and plain LF on purpose. The stored lines below carry neither, so both endings
    // have to arrive as the same line break.
    fputs("[General]\r\nName=Neu\r\n[Lan]\nAddress=10.0.0.9\n", out);
    rewind(out);
    ASSERT_EQ(DevWriteConfig(&d, out), 1);
    // Four lines were written. The count starts afresh for the write, or the two from the read
    // would make it six.
    EXPECT_EQ(d.progressCount, 4);
    EXPECT_EQ(ftell(out), 0L) << "rewound";
    fclose(out);
    // The console stores the text once it has read the end of it.
    const char* stored = "\"stored_config\": [\"[General]\", \"Name=Neu\", \"[Lan]\", "
                         "\"Address=10.0.0.9\"]";
    // DevWriteConfig can return before the console has finished storing, so the state is asked for
    // repeatedly until the text appears or 10000 ms are over.
    EXPECT_TRUE(WaitUntilQuiet([&] { return ConsoleState().find(stored) != std::string::npos; },
                               10000, "the console to store the written text"))
        << ConsoleState();
}

TEST_F(SerialConsole, WaitReachableKeepsAskingASilentConsoleUntilItsTime) {
    Console("\"silent\": true");
    DeviceEntry d = Device();
    // A starting value that differs from both expected results, so that 115 must have been set by
    // the call.
    d.status = 109;
    DWORD start = GetTickCount();
    EXPECT_EQ(DevWaitReachable(&d, 0, 1), 0);
    EXPECT_EQ(d.status, 115);
    EXPECT_GE(GetTickCount() - start, 1000u) << "the whole wake-up table was tried";
    // The reset makes the same console answer again. The same entry then succeeds, so the earlier
    // failure leaves nothing behind in it that stops a new attempt.
    Console();
    EXPECT_EQ(DevWaitReachable(&d, 0, 1), 1);
    EXPECT_EQ(d.status, 110);
}

TEST_F(SerialConsole, ActivateAndSetTimeHaveNoSerialForm) {
    DeviceEntry d = Device();
    EXPECT_EQ(DevActivateImage(&d, 1), 0);
    EXPECT_EQ(d.status, 111);
    // Cleared so that the second 111 comes from DevSetTime and is not left over from
    // DevActivateImage.
    d.status = 0;
    EXPECT_EQ(DevSetTime(&d, "00000001012000"), 0);
    EXPECT_EQ(d.status, 111);
}

// Byte i is (i * 7 + 1) & 0xFF: 1, 8, 15 and so on. As 7 is odd, the pattern repeats only after
// 256 bytes, so the first two blocks of 128 differ (they start with 0x01 and 0x81) and a swapped
// or doubled block shows.
static FILE* FirmwareFile(size_t size) {
    FILE* f = xUtilCreateTempStream("TST", 1);
    for (size_t i = 0; i < size; i++)
        fputc((int)(i * 7 + 1) & 0xFF, f);
    rewind(f);
    return f;
}

// The same bytes as FirmwareFile in hex, followed by zeros up to padded. The formula must stay the
// same in both. Hex(129, 256) ends in 127 times "00".
static std::string Hex(size_t size, size_t padded) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < padded; i++) {
        int b = i < size ? (int)(i * 7 + 1) & 0xFF : 0;
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST_F(SerialConsole, FirmwareGoesByXmodemInZeroPaddedBlocks) {
    // 129 bytes: two blocks, the second holding one byte; the first is refused once.
    Console("\"xmodem_nak_first\": 1");
    DeviceEntry d = Device();
    FILE* f = FirmwareFile(129);
    ASSERT_EQ(DevUploadFirmware(&d, f, 0), 1) << d.status;
    EXPECT_EQ(d.status, 110);
    EXPECT_EQ(d.progressTotal, 129);
    // Progress follows the file and not the line: 129, although two full blocks of 256 bytes in
    // all were sent.
    EXPECT_EQ(d.progressCount, 129) << "position of the end";
    fclose(f);
    std::string state = ConsoleState();
    EXPECT_NE(state.find("\"firmware_hex\": \"" + Hex(129, 256) + "\""), std::string::npos)
        << state;
    // The refused block has to be sent again as it was. Two sendings of block 1 and one of block 2
    // make three events, yet the stored image holds each block once.
    EXPECT_EQ(CountOf(state, "\"event\": \"xmodem_block\""), 3u) << "block 1 twice, block 2";
    EXPECT_NE(state.find("\"text\": \"do f/f\""), std::string::npos);
}

TEST_F(SerialConsole, XmodemOutcomes) {
    Console("\"xmodem_cancel_at\": 2");
    DeviceEntry d = Device();
    // 300 bytes need three blocks, so a cancel at block 2 falls in the middle of the transfer and
    // not at its end.
    FILE* f = FirmwareFile(300);
    EXPECT_EQ(DevUploadFirmware(&d, f, 0), 0);
    EXPECT_EQ(d.status, 118) << "cancelled by the receiver";
    fclose(f);
}

TEST_F(SerialConsole, UploadReachesASleepingConsoleThroughItsBootLoader) {
    Console("\"boot_loader\": true");
    DeviceEntry d = Device();
    // 200 bytes fill one block and 72 bytes of a second, which is padded to 256 in all.
    FILE* f = FirmwareFile(200);
    ASSERT_EQ(DevUploadFirmware(&d, f, 0), 1) << d.status;
    fclose(f);
    std::string state = ConsoleState();
    EXPECT_NE(state.find("\"event\": \"bootloader\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"firmware_hex\": \"" + Hex(200, 256) + "\""), std::string::npos);
}

TEST_F(SerialConsole, MissingPortIsASerialError) {
    DeviceEntry d = Device();
    // A port that cannot be opened gives 112, unlike 115 for a port that opens but stays silent.
    xUtilCopyText(d.comPort, sizeof d.comPort, "COM199");
    EXPECT_EQ(DevCheck(&d), 0);
    EXPECT_EQ(d.status, 112);
}

// The computer's serial port list holds only the simulated port while the search runs.
struct OnlySimulatedPort {
    // The machine's real entries as name and port, kept so that the destructor can write them
    // back.
    std::vector<std::pair<std::string, std::string>> saved;
    HKEY key = NULL;
    OnlySimulatedPort() {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\SerialComm", 0,
                          KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
            return;
        // Each value is deleted after it is saved, so the next one moves up to index 0. Counting
        // the index up would skip every second value. The loop ends when nothing is left.
        for (;;) {
            char name[256], data[256];
            DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
            if (RegEnumValueA(key, 0, name, &nameSize, NULL, &type, (BYTE*)data, &dataSize) !=
                ERROR_SUCCESS)
                break;
            // Registry text need not end in NUL, so the length is limited to the bytes actually
            // read.
            saved.emplace_back(name, std::string(data, strnlen(data, dataSize)));
            RegDeleteValueA(key, name);
        }
        std::string port = EnvText("SERIALDEV_PORT");
        // The size includes the final NUL, as REG_SZ expects. The destructor removes the value by
        // this same name, so change both together.
        RegSetValueExA(key, "\\Device\\Serial37", 0, REG_SZ, (const BYTE*)port.c_str(),
                       (DWORD)port.size() + 1);
    }
    // Takes out the simulated port first and then restores the saved ones. It also runs when an
    // ASSERT leaves the test early, so the machine's list comes back in that case too.
    ~OnlySimulatedPort() {
        if (!key) return;
        RegDeleteValueA(key, "\\Device\\Serial37");
        for (const auto& v : saved)
            RegSetValueExA(key, v.first.c_str(), 0, REG_SZ, (const BYTE*)v.second.c_str(),
                           (DWORD)v.second.size() + 1);
        RegCloseKey(key);
    }
};

TEST_F(SerialConsole, SearchFindsTheConsoleOnASerialPort) {
    Console();
    // Must be made before the search starts, since the search takes its ports from this list, and
    // must live until it is over.
    OnlySimulatedPort ports;
    ASSERT_NE(ports.key, (HKEY)NULL);
    SearchRequest* r = SearchRequestNew();
    r->searchFlags = SEARCH_SERIAL;
    // With only one port listed, exactly one device can be found, and currentComPort still names
    // that port afterwards.
    EXPECT_EQ(SearchDevices(r), 1);
    EXPECT_EQ(r->foundCount, 1);
    EXPECT_STREQ(r->currentComPort, EnvText("SERIALDEV_PORT").c_str());
    const DeviceEntry& d = r->results[0];
    EXPECT_EQ(d.interfaceKind, DEVICE_IF_SERIAL);
    EXPECT_STREQ(d.comPort, EnvText("SERIALDEV_PORT").c_str());
    EXPECT_EQ(d.checkAtStart, 1);
    EXPECT_EQ(d.status, 110) << "found without its password";
    EXPECT_STREQ(d.deviceType, "1612 Office");
    EXPECT_EQ(r->phase, 0);
    free(r);
}

} // namespace
