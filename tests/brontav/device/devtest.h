// Helpers of the device tests: the simulator's control socket and packet log, the peers'
// addresses from the environment the run script sets, and temporary files.
#pragma once

#include <winsock2.h>

#include "brontav/device/device.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

inline std::string EnvText(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

inline uint32_t Ip(const char* dotted) {
    return inet_addr(dotted);
}

// Skips the test when the run script did not start the peers.
#define REQUIRE_SIMULATOR()                                                                        \
    do {                                                                                           \
        if (EnvText("DEVSIM_CONTROL").empty())                                                     \
            GTEST_SKIP() << "no device simulator: run through ctest (run_with_peers.sh)";          \
    } while (0)

inline uint32_t SimAddress() {
    return Ip(EnvText("DEVSIM_ADDR").c_str());
}
inline uint16_t SimPort() {
    return (uint16_t)atoi(EnvText("DEVSIM_PORT").c_str());
}

// Sends one JSON request to the control socket whose port the environment variable names; its
// answer, or "" after 3 s.
inline std::string JsonControl(const char* portVariable, const std::string& request) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = Ip("127.0.0.1");
    to.sin_port = htons((u_short)atoi(EnvText(portVariable).c_str()));
    DWORD wait = 3000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&wait, sizeof wait);
    sendto(s, request.data(), (int)request.size(), 0, (sockaddr*)&to, sizeof to);
    std::vector<char> buffer(65536);
    int n = recv(s, buffer.data(), (int)buffer.size(), 0);
    closesocket(s);
    return n > 0 ? std::string(buffer.data(), (size_t)n) : std::string();
}

// The device simulator's control socket.
inline std::string SimControl(const std::string& request) {
    return JsonControl("DEVSIM_CONTROL", request);
}

// How often a text occurs in a log.
inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        n++;
    return n;
}

// Settings as JSON members without braces: SimSet("\"oack\": false").
inline void SimSet(const std::string& members, const char* dev = NULL) {
    std::string req = "{\"op\": \"set\"";
    if (dev) req += std::string(", \"dev\": \"") + dev + "\"";
    if (!members.empty()) req += ", " + members;
    req += "}";
    std::string answer = SimControl(req);
    ASSERT_NE(answer.find("\"ok\": true"), std::string::npos) << req << " -> " << answer;
}

inline void SimAdd(const char* dev, const std::string& members) {
    std::string req = std::string("{\"op\": \"add\", \"dev\": \"") + dev + "\"";
    if (!members.empty()) req += ", " + members;
    req += "}";
    ASSERT_NE(SimControl(req).find("\"ok\": true"), std::string::npos) << req;
}

inline void SimReset() {
    ASSERT_NE(SimControl("{\"op\": \"reset\"}").find("\"ok\": true"), std::string::npos);
}

inline std::string SimState(const char* dev = NULL) {
    SimControl("{\"op\": \"sync\"}"); // a finished write is stored
    std::string req = "{\"op\": \"state\"";
    if (dev) req += std::string(", \"dev\": \"") + dev + "\"";
    return SimControl(req + "}");
}

// Value of a member of a one-line JSON object: a string without its quotes (escapes left as
// they are), or the raw text of a number or literal; "" when missing.
inline std::string JsonField(const std::string& line, const char* key) {
    std::string k = std::string("\"") + key + "\": ";
    size_t p = line.find(k);
    if (p == std::string::npos) return "";
    p += k.size();
    if (line[p] == '"') {
        size_t e = p + 1;
        while (e < line.size() && line[e] != '"')
            e += line[e] == '\\' ? 2 : 1;
        return line.substr(p + 1, e - p - 1);
    }
    size_t e = line.find_first_of(",}", p);
    return line.substr(p, e - p);
}

struct SimPacket {
    std::string line;
    std::string dir, op, file, raw, peer, local;
    double t;
    int block, code, size;
};

// Packets of the log so far, optionally only those of one direction.
inline std::vector<SimPacket> SimLog(const char* dir = NULL) {
    std::vector<SimPacket> out;
    SimControl("{\"op\": \"sync\"}"); // running transfers have logged their last packet
    FILE* f = fopen(EnvText("DEVSIM_LOG").c_str(), "rb");
    if (!f) return out;
    char line[65536];
    while (fgets(line, sizeof line, f)) {
        SimPacket p;
        p.line = line;
        p.dir = JsonField(p.line, "dir");
        if (dir && p.dir != dir) continue;
        p.op = JsonField(p.line, "op");
        p.file = JsonField(p.line, "file");
        p.raw = JsonField(p.line, "raw");
        p.peer = JsonField(p.line, "peer");
        p.local = JsonField(p.line, "local");
        p.t = atof(JsonField(p.line, "t").c_str());
        p.block = atoi(JsonField(p.line, "block").c_str());
        p.code = atoi(JsonField(p.line, "code").c_str());
        p.size = atoi(JsonField(p.line, "size").c_str());
        out.push_back(p);
    }
    fclose(f);
    return out;
}

inline std::vector<SimPacket> SimPackets(const char* dir, const char* op) {
    std::vector<SimPacket> out;
    for (const SimPacket& p : SimLog(dir))
        if (p.op == op) out.push_back(p);
    return out;
}

// Hex text of bytes, as the simulator logs raw packets.
inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string StreamText(FILE* f) {
    std::string out;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    rewind(f);
    return out;
}

inline FILE* StreamOf(const std::string& text) {
    FILE* f = xUtilCreateTempStream("TST", 1);
    if (f) {
        fwrite(text.data(), 1, text.size(), f);
        rewind(f);
    }
    return f;
}

// A text of n bytes whose content shows a shifted or lost block.
inline std::string Pattern(size_t n) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)('A' + (i * 7 + i / 512) % 26);
    return s;
}

// JSON string of a text (for the simulator's settings).
inline std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        char esc[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7F) {
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

// A record for the simulated device with a short timeout.
inline DeviceEntry SimDevice(const char* password = "") {
    DeviceEntry d = {};
    d.ipAddress = SimAddress();
    d.tftpPort = SimPort();
    d.tftpTimeout = 3;
    xUtilCopyText(d.password, sizeof d.password, password);
    return d;
}
