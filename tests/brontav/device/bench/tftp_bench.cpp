// TFTP throughput benchmark (run by hand through run_tftp_bench.sh, not a test): downloads and
// uploads a file with this system's client and with a bare lock-step UDP loop that does only
// what the protocol needs (send, receive, send ...), both under the same Wine, and prints
// their throughputs. The loop is the floor that the platform's socket calls set.
// Usage: tftp_bench ADDRESS PORT REMOTE_FILE LOCAL_FILE ROUNDS
#include <winsock2.h>

#include "brontav/device/device.h"

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

static double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / (double)f.QuadPart;
}

// The bare loop: a request without options, then one receive and one send per block; no
// checks but the block number, no timeouts, no stream.

// A socket that has sent a request without options (opcode 1 read, 2 write).
static SOCKET SendRequest(uint32_t address, uint16_t port, int opcode, const char* name) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = address;
    server.sin_port = htons(port);
    char request[256];
    int len = 2 + snprintf(request + 2, sizeof request - 2, "%s", name) + 1;
    request[0] = 0;
    request[1] = (char)opcode;
    memcpy(request + len, "octet", 6);
    len += 6;
    sendto(s, request, len, 0, (sockaddr*)&server, sizeof server);
    return s;
}

static long BareDownload(uint32_t address, uint16_t port, const char* name) {
    SOCKET s = SendRequest(address, port, 1, name);
    std::vector<char> buf(1024);
    long total = 0;
    for (unsigned expect = 1;; expect++) {
        sockaddr_in from;
        int fromLen = sizeof from;
        int n = recvfrom(s, buf.data(), (int)buf.size(), 0, (sockaddr*)&from, &fromLen);
        if (n < 4) break;
        total += n - 4;
        char ack[4] = {0, 4, buf[2], buf[3]};
        sendto(s, ack, 4, 0, (sockaddr*)&from, fromLen);
        if (n - 4 < 512) break;
    }
    closesocket(s);
    return total;
}

static long BareUpload(uint32_t address, uint16_t port, const char* name, const std::string& data) {
    SOCKET s = SendRequest(address, port, 2, name);
    std::vector<char> buf(1024), packet(516);
    sockaddr_in from;
    int fromLen = sizeof from;
    if (recvfrom(s, buf.data(), (int)buf.size(), 0, (sockaddr*)&from, &fromLen) < 4) return -1;
    size_t pos = 0;
    for (unsigned block = 1;; block++) {
        size_t chunk = data.size() - pos < 512 ? data.size() - pos : 512;
        packet[0] = 0;
        packet[1] = 3;
        packet[2] = (char)(block >> 8);
        packet[3] = (char)block;
        memcpy(packet.data() + 4, data.data() + pos, chunk);
        pos += chunk;
        sendto(s, packet.data(), (int)(4 + chunk), 0, (sockaddr*)&from, fromLen);
        if (recvfrom(s, buf.data(), (int)buf.size(), 0, (sockaddr*)&from, &fromLen) < 4) break;
        if (chunk < 512) break;
    }
    closesocket(s);
    return (long)pos;
}

int main(int argc, char** argv) {
    if (argc < 6) {
        fprintf(stderr, "usage: tftp_bench ADDRESS PORT REMOTE_FILE LOCAL_FILE ROUNDS\n");
        return 2;
    }
    uint32_t address = inet_addr(argv[1]);
    uint16_t port = (uint16_t)atoi(argv[2]);
    const char* remote = argv[3];
    int rounds = atoi(argv[5]);
    FILE* local = fopen(argv[4], "rb");
    if (!local) return 2;
    std::string data;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, local)) > 0)
        data.append(chunk, n);
    fclose(local);
    DevSocketsStart();
    double mb = (double)data.size() * rounds / (1024.0 * 1024.0);

    // Rounds alternate between the two, so that a busy moment of the machine hits both alike.
    double clientDown = 0, clientUp = 0, bareDown = 0, bareUp = 0;
    for (int i = 0; i < rounds; i++) {
        double t = Now();
        FILE* in = xUtilCreateTempStream("BEN", 1);
        if (!TftpReadFile(address, port, remote, in, 10000, 512, NULL, NULL) ||
            ftell(in) != (long)data.size()) {
            fprintf(stderr, "client download failed\n");
            return 1;
        }
        fclose(in);
        clientDown += Now() - t;

        t = Now();
        if (BareDownload(address, port, remote) != (long)data.size()) {
            fprintf(stderr, "bare download failed\n");
            return 1;
        }
        bareDown += Now() - t;

        t = Now();
        FILE* out = xUtilCreateTempStream("BEN", 1);
        fwrite(data.data(), 1, data.size(), out);
        rewind(out);
        if (!TftpWriteFile(address, port, "up-client.bin", out, 10000, 512, NULL, NULL)) {
            fprintf(stderr, "client upload failed\n");
            return 1;
        }
        fclose(out);
        clientUp += Now() - t;

        t = Now();
        if (BareUpload(address, port, "up-bare.bin", data) != (long)data.size()) {
            fprintf(stderr, "bare upload failed\n");
            return 1;
        }
        bareUp += Now() - t;
    }
    clientDown = mb / clientDown;
    clientUp = mb / clientUp;
    bareDown = mb / bareDown;
    bareUp = mb / bareUp;
    printf("client download %.2f MB/s upload %.2f MB/s\n", clientDown, clientUp);
    printf("bare   download %.2f MB/s upload %.2f MB/s\n", bareDown, bareUp);
    DevSocketsStop();
    return 0;
}
