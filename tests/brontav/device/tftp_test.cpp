// TFTP client and device commands against the device simulator and tftp-hpa's in.tftpd.
#include "devtest.h"

#include <io.h>
#include <fcntl.h>
#include <thread>

namespace {

// Registered with googletest by a static initialiser, so sockets start once before the first test
// of the program and stop after the last. googletest owns the object, so it must not be deleted
// here.
struct SocketsEnv : ::testing::Environment {
    void SetUp() override { ASSERT_TRUE(DevSocketsStart()); }
    void TearDown() override { DevSocketsStop(); }
};
::testing::Environment* const socketsEnv = ::testing::AddGlobalTestEnvironment(new SocketsEnv);

// Milliseconds a transfer may go unanswered. Requests are repeated about one second apart, so 3000
// leaves room for three of them.
const int kTimeout = 3000;

class TftpSim : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_SIMULATOR();
        SimReset();
    }
    // Set when googletest constructs the fixture, thus before SetUp runs. SetUp then resets the
    // simulator, so settings and packet log do not carry over from the test before.
    uint32_t addr = SimAddress();
    uint16_t port = SimPort();
};

// Bytes of a request as the client must send it.
std::string Request(int opcode, const std::string& name) {
    std::string r;
    r += (char)0;
    r += (char)opcode;
    // The explicit length is needed because the text contains zeros: 1 + 5 + 1 + 7 + 1 bytes for
    // mode and option name, 3 + 1 for the size, 19 in all. The literal is split before 512, since
    // \0512 would be read as the octal escape \051 and a 2.
    r += name + std::string("\0octet\0blksize\0"
                            "512\0",
                            19);
    return r;
}

TEST_F(TftpSim, CommandsSendTheirExactRemoteNamesAndTakeEffect) {
    // 110 is the status for success in these calls. Their order matters, since the request log is
    // compared as a list further down.
    SimSet("\"password\": \"pw\"");
    char info[1024];
    EXPECT_EQ(TftpReadSysinfo(addr, port, info, sizeof info, kTimeout, 512, NULL), 110);
    EXPECT_NE(strstr(info, "DEVICE: Olvarn RT 1202"), nullptr);

    FILE* config = xUtilCreateTempStream("TST", 1);
    EXPECT_EQ(TftpReadConfig(addr, port, "pw", config, kTimeout, 512, NULL, NULL), 110);
    EXPECT_EQ(StreamText(config), "[System]\r\nName=sim\r\n");
    fclose(config);

    FILE* text = StreamOf("[System]\r\nName=new\r\n");
    EXPECT_EQ(TftpWriteConfig(addr, port, "pw", text, kTimeout, 512, NULL), 110);
    EXPECT_EQ(ftell(text), 0) << "the stream is rewound afterwards";
    fclose(text);

    std::string firmware = Pattern(1300);
    memcpy(&firmware[62], "ORDF", 4);
    memcpy(&firmware[80], "3.50", 4);
    FILE* fw = StreamOf(firmware);
    EXPECT_EQ(TftpWriteFlash(addr, port, "pw", fw, 0, kTimeout, 512, NULL), 110);
    // The low 16 bits are the mode and the high 16 bits a second number: (600 << 16) + 1 becomes
    // writeflash_1_600, plain 0 becomes writeflash_0. The stream is used again without rewinding
    // it here, and the size of 1300 in the state shows that it was sent from its start.
    EXPECT_EQ(TftpWriteFlash(addr, port, "pw", fw, (600 << 16) + 1, kTimeout, 512, NULL), 110);
    fclose(fw);
    EXPECT_EQ(TftpActivateImage(addr, port, "pw", 2, kTimeout, 512, NULL), 110);
    EXPECT_EQ(TftpSetTime(addr, port, "pw", "13141501022025", kTimeout, 512, NULL), 110);

    // Data packets are left out, so what remains is opcode, name and options of the requests,
    // compared byte for byte. The password stands directly before the command with no separator.
    std::vector<std::string> requests;
    for (const SimPacket& p : SimLog("in"))
        if (p.op == "RRQ" || p.op == "WRQ") requests.push_back(p.raw);
    std::vector<std::string> expected = {
        Hex(Request(1, "sysinfo")),
        Hex(Request(1, "pwreadconfig")),
        Hex(Request(2, "pwwriteconfig")),
        Hex(Request(2, "pwwriteflash_0")),
        Hex(Request(2, "pwwriteflash_1_600")),
        Hex(Request(1, "pwactivateimage_2")),
        Hex(Request(1, "pwtime_p13141501022025")),
    };
    EXPECT_EQ(requests, expected);

    std::string state = SimState();
    EXPECT_NE(state.find("\"config\": \"[System]\\r\\nName=new\\r\\n\""), std::string::npos);
    EXPECT_NE(state.find("\"firmware_size\": 1300"), std::string::npos);
    EXPECT_NE(state.find("\"flash_mode\": \"1_600\""), std::string::npos);
    EXPECT_NE(state.find("\"active_image\": 2"), std::string::npos);
    EXPECT_NE(state.find("\"clock\": \"13141501022025\""), std::string::npos);
    EXPECT_NE(state.find("\"firmware_version\": \"3.50\""), std::string::npos);
}

// Round trips with and without OACK, from a fresh port or the listening one, at sizes around
// the block size; a write of a whole number of blocks ends with an empty block.
TEST_F(TftpSim, TransfersKeepEveryByteInEachServerManner) {
    struct {
        bool oack, fresh;
        size_t size;
    } cases[] = {
        {true, true, 1024},   {false, true, 1024}, {true, false, 1024},
        {false, false, 1000}, {true, true, 0},     {true, true, 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "oack " << c.oack << " fresh " << c.fresh << " size " << c.size);
        SimReset();
        SimSet(std::string("\"oack\": ") + (c.oack ? "true" : "false") +
               ", \"fresh_port\": " + (c.fresh ? "true" : "false"));
        std::string data = Pattern(c.size);
        FILE* out = StreamOf(data);
        volatile LONG progress = 0;
        ASSERT_TRUE(TftpWriteFile(addr, port, "writeconfig", out, kTimeout, 512, &progress, NULL));
        EXPECT_EQ(progress, (LONG)c.size);
        fclose(out);
        // Only the write has run so far. 1024 bytes give 1024 / 512 + 1 = 3 packets with an empty
        // last one, 1000 give 2 with 488 bytes in the last, and 0 still gives one empty packet.
        std::vector<int> sizes;
        for (const SimPacket& p : SimPackets("in", "DATA"))
            sizes.push_back(p.size);
        size_t blocks = c.size / 512 + 1;
        ASSERT_EQ(sizes.size(), blocks);
        EXPECT_EQ(sizes.back(), (int)(c.size % 512));

        FILE* in = xUtilCreateTempStream("TST", 1);
        progress = 0;
        ASSERT_TRUE(TftpReadFile(addr, port, "readconfig", in, kTimeout, 512, &progress, NULL));
        EXPECT_EQ(progress, (LONG)c.size);
        EXPECT_TRUE(StreamText(in) == data);
        fclose(in);
        // The client's ACKs count 1, 2, 3 ... (ACK 0 first after an OACK).
        std::vector<int> acks;
        // During the write the acknowledgements came from the device, so the client's packets here
        // belong to the read alone.
        for (const SimPacket& p : SimPackets("in", "ACK"))
            acks.push_back(p.block);
        ASSERT_EQ(acks.size(), blocks + (c.oack ? 1 : 0));
        // Packet i carries block i after an OACK, because ACK 0 comes first, and i + 1 without
        // one. The mask reflects the 16-bit block number.
        for (size_t i = 0; i < acks.size(); i++)
            EXPECT_EQ(acks[i], (int)(i + (c.oack ? 0 : 1)) & 0xFFFF);
    }
}

TEST_F(TftpSim, SilenceResendsEverySecondThenGivesUpWithErrorZero) {
    SimSet("\"ignore_requests\": 1000");
    FILE* in = xUtilCreateTempStream("TST", 1);
    DWORD start = GetTickCount();
    EXPECT_EQ(TftpReadConfig(addr, port, "", in, kTimeout, 512, NULL, NULL), 115);
    DWORD took = GetTickCount() - start;
    fclose(in);
    EXPECT_GE(took, 3000u);
    EXPECT_LT(took, 5500u);
    std::vector<SimPacket> in_ = SimLog("in");
    // Three requests, at about 0, 1 and 2 seconds, and the closing ERROR make at least four
    // packets.
    ASSERT_GE(in_.size(), 4u);
    std::vector<double> times;
    for (const SimPacket& p : in_)
        if (p.op == "RRQ") times.push_back(p.t);
    ASSERT_GE(times.size(), 3u);
    for (size_t i = 1; i < times.size(); i++)
        EXPECT_NEAR(times[i] - times[i - 1], 1.0, 0.3) << "resend " << i;
    EXPECT_EQ(in_.back().op, "ERROR");
    // The hex is opcode 0005, code 0000 and the zero byte that ends the empty message.
    EXPECT_EQ(in_.back().raw, "0005000000") << "ERROR 0 with an empty message";
}

TEST_F(TftpSim, LateAnswersAndDroppedPacketsStillDeliverTheData) {
    // With two requests ignored, the third goes out after about two seconds and still falls inside
    // the 3000 ms. In the delayed case 1.4 seconds exceed the one-second resend, which is why a
    // second request is sent at all.
    struct {
        const char* settings;
    } cases[] = {
        {"\"ignore_requests\": 2"},
        {"\"answer_delay\": 1.4"}, // two transfers start; the second one gets ERROR 5
        {"\"drop_acks\": 2"},
        {"\"drop_acks\": 1, \"oack\": false"},
    };
    std::string data = Pattern(3000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        SimReset();
        SimSet("\"config_text\": " + JsonText(data) + ", " + c.settings);
        FILE* in = xUtilCreateTempStream("TST", 1);
        EXPECT_TRUE(TftpReadFile(addr, port, "readconfig", in, kTimeout, 512, NULL, NULL));
        EXPECT_TRUE(StreamText(in) == data);
        fclose(in);
    }
}

TEST_F(TftpSim, PacketsFromAnotherPortOrAddressGetErrorFiveAndAreIgnored) {
    std::string data = Pattern(2000);
    // A server that answers from its request port (69) has its port fixed all the same.
    struct {
        const char* foreign;
        bool fresh;
    } servers[] = {{"", true}, {"127.0.0.9", true}, {"", false}};
    for (const auto& server : servers) {
        const char* foreign = server.foreign;
        // Both directions run against each server, since the sender has to be checked for received
        // DATA as well as for received ACKs. A read is judged by the stream, a write by the
        // configuration the device ends up with.
        for (bool write : {false, true}) {
            SCOPED_TRACE(testing::Message() << "from '" << foreign << "' fresh " << server.fresh
                                            << " write " << write);
            SimReset();
            SimSet("\"config_text\": " + JsonText(data) + ", \"foreign_after_block\": 1, " +
                   "\"foreign_address\": \"" + foreign +
                   "\", \"fresh_port\": " + (server.fresh ? "true" : "false"));
            FILE* f = write ? StreamOf(data) : xUtilCreateTempStream("TST", 1);
            int ok = write ? TftpWriteFile(addr, port, "writeconfig", f, kTimeout, 512, NULL, NULL)
                           : TftpReadFile(addr, port, "readconfig", f, kTimeout, 512, NULL, NULL);
            EXPECT_TRUE(ok);
            if (!write) {
                EXPECT_TRUE(StreamText(f) == data);
            }
            fclose(f);
            // The loop keeps the verdict on the last stray ERROR. Its hex is opcode 0005, code
            // 0005 and the zero of an empty message.
            bool answered = false;
            for (const SimPacket& p : SimLog("in"))
                if (p.line.find("\"stray\": true") != std::string::npos && p.op == "ERROR")
                    answered = p.code == 5 && p.raw == "0005000500";
            EXPECT_TRUE(answered) << "the stray packet is answered with ERROR 5";
            if (write) {
                EXPECT_NE(SimState().find("\"config\": " + JsonText(data)), std::string::npos);
            }
        }
    }
}

// The block size that an OACK names: within 8 to the requested size, or the transfer fails
// with ERROR 8 instead of running with a block the buffers do not expect.
TEST_F(TftpSim, OackBlockSizeIsHonouredOrRefused) {
    // 7 lies below the lower limit, 513 and 9000 lie above the requested size. The data has 1200
    // bytes, so a block size larger than that shows as a single first block of 1200, as in the row
    // that requests 4000.
    struct {
        const char* settings;
        int request;
        bool ok;
        int dataSize; // payload size of the first DATA block the client sends
    } cases[] = {
        {"\"oack_blksize\": 8", 512, true, 8},
        {"\"oack_blksize\": 100", 512, true, 100},
        {"\"oack_blksize\": 7", 512, false, 0},
        {"\"oack_blksize\": 513", 512, false, 0},
        {"\"oack_blksize\": 9000", 8192, false, 0},
        {"\"oack_drop_blksize\": true", 512, true, 512},
        {"\"oack_drop_blksize\": true, \"oack_tail\": \"bl\"", 4000, true, 1200},
        {"\"oack_drop_blksize\": true, \"oack_tail\": \"BL\"", 1000, true, 1000},
    };
    std::string data = Pattern(1200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        SimReset();
        SimSet(c.settings);
        FILE* out = StreamOf(data);
        EXPECT_EQ(TftpWriteFile(addr, port, "writeconfig", out, kTimeout, c.request, NULL, NULL),
                  c.ok ? 1 : 0);
        fclose(out);
        std::vector<SimPacket> sent = SimPackets("in", "DATA");
        if (c.ok) {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent[0].size, c.dataSize);
            EXPECT_NE(SimState().find("\"config\": " + JsonText(data)), std::string::npos);
        } else {
            // The refusal comes before any DATA packet leaves. The -1 in TftpLastError tells a
            // failure found by the client from an error code sent by the server.
            EXPECT_TRUE(sent.empty());
            std::vector<SimPacket> errors = SimPackets("in", "ERROR");
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.back().code, 8);
            EXPECT_EQ(TftpLastError, -1);
        }
    }
}

TEST_F(TftpSim, ReadWithBlBlockSizeUsesAtMost1432) {
    // 1000 bytes in one block of 1432 end the transfer; a client still at 512 would wait.
    std::string data = Pattern(1000);
    SimSet("\"oack_drop_blksize\": true, \"oack_tail\": \"bl\", \"config_text\": " +
           JsonText(data));
    FILE* in = xUtilCreateTempStream("TST", 1);
    EXPECT_TRUE(TftpReadFile(addr, port, "readconfig", in, kTimeout, 2000, NULL, NULL));
    EXPECT_TRUE(StreamText(in) == data);
    fclose(in);
}

TEST_F(TftpSim, DuplicateAckRepeatsTheCurrentBlockWithoutAdvancing) {
    // 1500 bytes make blocks of 512, 512 and 476. Block 2 is sent twice and the stored text still
    // matches, so the repeat carries the same bytes and does not read on in the file.
    std::string data = Pattern(1500);
    SimSet("\"dup_ack_block\": 2");
    FILE* out = StreamOf(data);
    EXPECT_TRUE(TftpWriteFile(addr, port, "writeconfig", out, kTimeout, 512, NULL, NULL));
    fclose(out);
    std::vector<int> blocks;
    for (const SimPacket& p : SimPackets("in", "DATA"))
        blocks.push_back(p.block);
    EXPECT_EQ(blocks, (std::vector<int>{1, 2, 2, 3}));
    EXPECT_NE(SimState().find("\"config\": " + JsonText(data)), std::string::npos);
}

TEST_F(TftpSim, ErrorsMapToTheirStatus) {
    SimSet("\"password\": \"secret\"");
    FILE* f = xUtilCreateTempStream("TST", 1);
    // There are two levels of result: the commands turn a refusal into 116, and TftpLastError
    // keeps the code of the ERROR packet, 4 here. TftpReadFile reports just success or failure, so
    // the unknown name below is told by its code 2.
    EXPECT_EQ(TftpReadConfig(addr, port, "wrong", f, kTimeout, 512, NULL, NULL), 116);
    EXPECT_EQ(TftpLastError, 4);
    EXPECT_EQ(TftpActivateImage(addr, port, "", 1, kTimeout, 512, NULL), 116);
    EXPECT_EQ(TftpSetTime(addr, port, "x", "00000001012000", kTimeout, 512, NULL), 116);
    EXPECT_FALSE(TftpReadFile(addr, port, "nosuchcommand", f, kTimeout, 512, NULL, NULL));
    EXPECT_EQ(TftpLastError, 2);
    SimSet("\"wrong_password_text\": true");
    EXPECT_EQ(TftpReadConfig(addr, port, "wrong", f, kTimeout, 512, NULL, NULL), 116);
    fclose(f);
    // Nobody at that port: the request goes unanswered.
    EXPECT_EQ(TftpActivateImage(Ip("127.0.0.2"),
                                (uint16_t)atoi(EnvText("DEVTEST_SPARE_PORT").c_str()), "", 1,
                                kTimeout, 512, NULL),
              115);
}

TEST_F(TftpSim, ConfigAnswerNeedsASectionLine) {
    // A section line must start with [ and end with ] once the spaces around it are removed, and
    // it need not be the first line. An answer starting with Error: is a refusal and gives 116,
    // even though a section line follows; an empty answer gives 118.
    struct {
        const char* text;
        int status;
    } cases[] = {
        {"[System]\r\nName=x\r\n", 110},
        {"comment\r\n \t[Lan] \r\nIP=1\r\n", 118}, // a tab is not trimmed
        {"comment\r\n  [Lan]  \r\n", 110},
        {"Name=x\r\n", 118},
        {"", 118},
        {"Error: readconfig refused\r\n[System]\r\n", 116},
        {"[broken\r\n", 118},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SimSet(std::string("\"config_text\": ") + JsonText(c.text));
        FILE* f = xUtilCreateTempStream("TST", 1);
        EXPECT_EQ(TftpReadConfig(addr, port, "", f, kTimeout, 512, NULL, NULL), c.status);
        if (c.status == 110) {
            EXPECT_EQ(ftell(f), 0);
        }
        fclose(f);
    }
}

TEST_F(TftpSim, CancelEndsAReadWithErrorZeroAndStatusNone) {
    SimSet("\"ignore_requests\": 1000");
    volatile LONG cancel = 0;
    // Cancelled once the request has reached the (silent) device.
    DWORD cancelledAt = 0;
    std::thread canceller([&] {
        EXPECT_TRUE(WaitUntilQuiet([] { return !SimLog("in").empty(); }, 10000,
                                   "the request to reach the device"));
        cancelledAt = GetTickCount();
        DevAtomicSet(&cancel, 1);
    });
    FILE* f = xUtilCreateTempStream("TST", 1);
    EXPECT_EQ(TftpReadConfig(addr, port, "", f, 10000, 512, NULL, &cancel), 0);
    DWORD endedAt = GetTickCount();
    // cancelledAt is a plain variable written by the other thread, so it may be read only after
    // the join. The limit of 2500 ms lies well below the 10000 ms timeout, which shows that the
    // cancel ended the read.
    canceller.join();
    EXPECT_LT(endedAt - cancelledAt, 2500u);
    fclose(f);
    std::vector<SimPacket> in = SimLog("in");
    ASSERT_FALSE(in.empty());
    EXPECT_EQ(in.back().raw, "0005000000");
}

TEST_F(TftpSim, PasswordNeverReachesTheOutput) {
    SimSet("\"password\": \"Geheim42\"");
    // Catch standard output (the error lines) in a file.
    char path[MAX_PATH], dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    GetTempFileNameA(dir, "OUT", 0, path);
    // Without this flush, text already buffered would land in the capture file. The duplicated
    // descriptor is the way back to the real output.
    fflush(stdout);
    int saved = _dup(_fileno(stdout));
    FILE* capture = fopen(path, "wb");
    _dup2(_fileno(capture), _fileno(stdout));
    FILE* f = xUtilCreateTempStream("TST", 1);
    // Both passwords share their first six letters, so one search finds either of them. No check
    // may stand before the output is switched back, since its message would go into the file.
    TftpReadConfig(addr, port, "Geheim41", f, kTimeout, 512, NULL, NULL);
    TftpWriteConfig(addr, port, "Geheim41", f, kTimeout, 512, NULL);
    TftpWriteFlash(addr, port, "Geheim41", f, 0, kTimeout, 512, NULL);
    TftpActivateImage(addr, port, "Geheim41", 0, kTimeout, 512, NULL);
    TftpSetTime(addr, port, "Geheim41", "00000001012000", kTimeout, 512, NULL);
    fclose(f);
    // Pushes the remaining lines into the capture file while the descriptor still points there.
    fflush(stdout);
    _dup2(saved, _fileno(stdout));
    _close(saved);
    fclose(capture);
    FILE* r = fopen(path, "rb");
    std::string out = StreamText(r);
    fclose(r);
    DeleteFileA(path);
    EXPECT_NE(out.find("tftp read error: 'Wrong password' [4]"), std::string::npos) << out;
    EXPECT_NE(out.find("tftp write error: 'Wrong password' [4]"), std::string::npos) << out;
    EXPECT_EQ(out.find("Geheim"), std::string::npos) << out;
}

// Plain transfers against tftp-hpa's server.
class TftpHpa : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp and keeps the test body from running, so the zero defaults of
        // the fields are not used as a server address.
        if (EnvText("TFTPD_ADDR").empty()) GTEST_SKIP() << "no in.tftpd: run through ctest";
        addr = Ip(EnvText("TFTPD_ADDR").c_str());
        port = (uint16_t)atoi(EnvText("TFTPD_PORT").c_str());
        dir = EnvText("TFTPD_DIR");
    }
    std::string Put(const char* name, const std::string& data) {
        std::string path = dir + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
        return path;
    }
    uint32_t addr = 0;
    uint16_t port = 0;
    std::string dir;
};

TEST_F(TftpHpa, ReadsAndWritesWholeFiles) {
    // 511 bytes fit in one short block, 512 need an empty block after the full one, and 100000
    // take 196 blocks.
    for (size_t size : {(size_t)0, (size_t)511, (size_t)512, (size_t)4096, (size_t)100000}) {
        SCOPED_TRACE(size);
        std::string data = Pattern(size);
        Put("down.bin", data);
        FILE* in = xUtilCreateTempStream("TST", 1);
        // Starts at -1 so that the empty file shows whether the counter is really set to 0.
        volatile LONG progress = -1;
        ASSERT_TRUE(TftpReadFile(addr, port, "down.bin", in, kTimeout, 512, &progress, NULL));
        EXPECT_TRUE(StreamText(in) == data);
        EXPECT_EQ(progress, (LONG)size);
        fclose(in);

        FILE* out = StreamOf(data);
        ASSERT_TRUE(TftpWriteFile(addr, port, "up.bin", out, kTimeout, 512, NULL, NULL));
        fclose(out);
        FILE* back = fopen((dir + "/up.bin").c_str(), "rb");
        ASSERT_TRUE(back);
        EXPECT_TRUE(StreamText(back) == data);
        fclose(back);
    }
}

TEST_F(TftpHpa, MissingFileReportsTheServerError) {
    FILE* in = xUtilCreateTempStream("TST", 1);
    EXPECT_FALSE(TftpReadFile(addr, port, "missing.bin", in, kTimeout, 512, NULL, NULL));
    // Code 1 is the protocol's "file not found".
    EXPECT_EQ(TftpLastError, 1);
    fclose(in);
}

} // namespace
