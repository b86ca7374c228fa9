// The search by device information: the keys read from an answer's text, and the broadcast
// search against the device simulator inside the namespace of run_engine_in_netns.sh.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "kestro/engine/sysinfosearch.h"

TEST(SysinfoParse, ValidTextsHaveDeviceNameAndMacOnce) {
    struct {
        const char* text;
        int valid;
        const char* device;
        const char* name;
        const char* netmask;
        int flags;
    } cases[] = {
        {"DEVICE: Olvarn RT 1202\r\nNAME: sim\r\nMAC-ADDRESS: 00A0570A0B0C\r\n"
         "IP-ADDRESS: 10.0.0.1\r\nIP-NETMASK: 255.255.255.0\r\n",
         1, "Olvarn RT 1202", "sim", "255.255.255.0", 0},
        // German key forms, delivery state, DHCP bit
        {"DEVICE:   RT x\nNAME: a b\nMAC-ADRESSE: 1\nIP-ADRESSE: 0.0.0.0\nCONFIG-STATUS: 192\n", 1,
         "RT x", "a", "", 0x01 | 0x40 | 0x80},
        // both addresses given, one not 0.0.0.0: not empty
        {"DEVICE: d\nNAME: n\nMAC-ADDRESS: m\nIP-ADDRESS: 0.0.0.0\nINTRANET-ADDRESS: 10.1.1.1\n", 1,
         "d", "n", "", 0},
        {"DEVICE: d\nNAME: n\nMAC-ADDRESS: m\nINTRANET-ADDRESS: 0.0.0.0\n", 1, "d", "n", "", 1},
        // no NAME line; two NAME lines: not valid
        {"DEVICE: d\nMAC-ADDRESS: m\n", 0, "d", "d", "", 0},
        {"DEVICE: d\nNAME: a\nNAME: b\nMAC-ADDRESS: m\n", 0, "d", "b", "", 0},
        // a key counts only at the start of its line, at its first place there
        {"DEVICE: d\n NAME: n\nMAC-ADDRESS: m\n", 0, "d", "d", "", 0},
        {"DEVICE: d NAME: x\nNAME: n\nMAC-ADDRESS: m\n", 1, "d NAME: x", "n", "", 0},
        // the second form anywhere in the line decides: the first form is not tested then
        {"DEVICE: d\nNAME: n\nMAC-ADDRESS: m MAC-ADRESSE: q\n", 0, "d", "n", "", 0},
        {"", 0, "", "", "", 0},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        char device[64] = "?", name[64] = "?", mac[14], ip[16], netmask[16] = "?";
        int flags = -1;
        EXPECT_EQ(c.valid, SysinfoParse(&text[0], device, name, mac, ip, netmask, &flags))
            << c.text;
        EXPECT_STREQ(c.device, device) << c.text;
        EXPECT_STREQ(c.name, name) << c.text;
        EXPECT_STREQ(c.netmask, netmask) << c.text;
        EXPECT_EQ(c.flags, flags) << c.text;
        EXPECT_EQ(std::string(c.text), text) << "the text is given back unchanged";
    }
    // Long values are cut to their room.
    std::string longText = "DEVICE: " + std::string(100, 'd') + "\nNAME: " + std::string(100, 'n') +
                           "\nMAC-ADDRESS: " + std::string(30, 'm') + "\n";
    char device[64], name[64], mac[14];
    EXPECT_EQ(1, SysinfoParse(&longText[0], device, name, mac, NULL, NULL, NULL));
    EXPECT_EQ(63u, strlen(device));
    EXPECT_EQ(63u, strlen(name));
    EXPECT_EQ(13u, strlen(mac));
}

// Sends one JSON request to the device simulator's control socket; its answer.
static std::string SimControl(const std::string& request) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons((u_short)atoi(getenv("DEVSIM_CONTROL")));
    DWORD wait = 3000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&wait, sizeof wait);
    sendto(s, request.data(), (int)request.size(), 0, (sockaddr*)&to, sizeof to);
    char buffer[8192];
    int n = recv(s, buffer, sizeof buffer, 0);
    closesocket(s);
    return n > 0 ? std::string(buffer, (size_t)n) : std::string();
}

struct Found {
    std::map<std::string, int> count;
    std::map<std::string, std::string> device;
};

static void Collect(void* arg, const char* address, const char* device) {
    Found* f = (Found*)arg;
    f->count[address]++;
    f->device[address] = device;
}

struct SysinfoSearchNetns : ::testing::Test {
    void SetUp() override {
        if (!getenv("KESTRO_NETNS")) GTEST_SKIP() << "needs the namespace of run_engine_in_netns.sh";
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
    }
    void TearDown() override {
        if (getenv("KESTRO_NETNS")) {
            SimControl("{\"op\": \"set\", \"dev\": \"127.0.0.3\", \"sysinfo_missing\": []}");
            WSACleanup();
        }
    }
};

TEST_F(SysinfoSearchNetns, BroadcastReportsEveryAnswerOfValidTexts) {
    Found f;
    DWORD start = GetTickCount();
    EXPECT_EQ(1, SysinfoSearch(&f, INADDR_NONE, 3000, NULL, Collect));
    DWORD took = GetTickCount() - start;
    EXPECT_GE(took, 3000u);
    EXPECT_LT(took, 4000u);
    // Asked every second: each device answers three times and is reported each time.
    EXPECT_EQ(3, f.count["127.0.0.2"]);
    EXPECT_EQ(3, f.count["127.0.0.3"]);
    EXPECT_EQ("Olvarn RT 1202", f.device["127.0.0.2"]);
    EXPECT_EQ("Olvarn RT 1604 VPN", f.device["127.0.0.3"]);
    // A text without NAME is acknowledged and not reported.
    ASSERT_NE(
        "",
        SimControl("{\"op\": \"set\", \"dev\": \"127.0.0.3\", \"sysinfo_missing\": [\"name\"]}"));
    Found g;
    SysinfoSearch(&g, INADDR_NONE, 1500, NULL, Collect);
    EXPECT_EQ(2, g.count["127.0.0.2"]);
    EXPECT_EQ(0, g.count["127.0.0.3"]);
}

static DWORD WINAPI SetLater(LPVOID flag) {
    Sleep(300);
    *(volatile int*)flag = 1;
    return 0;
}

TEST_F(SysinfoSearchNetns, CancelEndsTheSearchAtOnceAndOneAddressIsAskedAlone) {
    Found f;
    volatile int cancel = 0;
    HANDLE t = CreateThread(NULL, 0, SetLater, (LPVOID)&cancel, 0, NULL);
    DWORD start = GetTickCount();
    SysinfoSearch(&f, INADDR_NONE, 10000, &cancel, Collect);
    EXPECT_LT(GetTickCount() - start, 1000u);
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
    Found one;
    SysinfoSearch(&one, inet_addr("127.0.0.3"), 1200, NULL, Collect);
    EXPECT_EQ(0, one.count["127.0.0.2"]);
    EXPECT_EQ(2, one.count["127.0.0.3"]);
}
