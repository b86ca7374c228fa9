// Benchmarks of the SNMP codec and client, run by hand through run.sh.
//   snmpbench codec RESPONSE.hex SECONDS
//     encodes a 32-name GetRequest and decodes its 32-binding response, as often as it can
//   snmpbench engine FIRST COUNT VARS SECONDS
//     polls COUNT agents on 127.0.0.FIRST... with VARS variables each at 1 s intervals and
//     reports the process's CPU time per 100 ms tick
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kestro/engine/snmp.h"

static double Seconds() {
    static LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    // The counter's frequency is fixed while the system runs, so it is asked for once, on the
    // first call.
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

// Kernel and user time of all the process's threads together, converted from 100 ns units:
// 15,000,000 kernel and 5,000,000 user units give 2.0 s. With several busy threads it can grow
// faster than the wall clock.
static double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return (double)(k.QuadPart + u.QuadPart) / 1e7;
}

// Adds the kinds of the level 2 entries to the caller's sum, so every decoded value contributes to
// the printed check.
static int CountBinding(SnmpPduInfo* info, void* context) {
    if (info->level == 2) *(unsigned long long*)context += (unsigned)info->value.kind;
    return 1;
}

static int RunCodec(const char* responseFile, double seconds) {
    FILE* f = fopen(responseFile, "rb");
    if (!f) {
        fprintf(stderr, "cannot read %s\n", responseFile);
        return 1;
    }
    std::vector<unsigned char> response;
    int a, b;
    while ((a = fgetc(f)) != EOF) {
        // Separators are skipped only before a pair. The second digit is taken from the very next
        // character, so a byte's two digits must stand together.
        if (!isxdigit(a)) continue;
        b = fgetc(f);
        char pair[3] = {(char)a, (char)b, 0};
        response.push_back((unsigned char)strtoul(pair, NULL, 16));
    }
    fclose(f);
    SnmpOid names[32];
    for (int i = 0; i < 32; i++) {
        char text[64];
        snprintf(text, sizeof text, "1.3.6.1.2.1.2.2.1.10.%d", i + 1);
        OidFromText(text, &names[i]);
    }
    unsigned char out[SNMP_MESSAGE_MAX];
    unsigned long long check = 0;
    long rounds = 0;
    double start = Seconds(), end = start + seconds, now;
    do {
        for (int i = 0; i < 1000; i++) {
            // The request id changes with each round, while names and output buffer are reused, so
            // the loop measures the codec and not its setup.
            size_t n = BerBuildGetRequest("public", (uint32_t)(rounds + i), names, 32, out);
            check += n;
            if (!BerParseMessage(response.data(), response.size(), CountBinding, &check)) {
                fprintf(stderr, "the response does not decode\n");
                return 1;
            }
        }
        rounds += 1000;
    } while ((now = Seconds()) < end);
    printf("kestro codec: %.0f GetRequest encodes + response decodes per second (32 names; "
           "check %u)\n",
           rounds / (now - start), (unsigned)(check % 1000));
    return 0;
}

// One polled variable. Its address is the userData of its subscription, so it must stay in place
// while the engine runs.
struct BenchVar {
    SnmpOid oid;
    uint32_t address;
};
static volatile LONG g_answers, g_failures;

// Counts the answer and subscribes again, which keeps the polling going from one value to the
// next. The main thread sleeps meanwhile, so this runs on another thread and the counters are
// changed with interlocked calls.
static void OnValue(void* userData, SnmpStatus status) {
    BenchVar* v = (BenchVar*)userData;
    if (status == 0)
        InterlockedIncrement(&g_answers);
    else
        InterlockedIncrement(&g_failures);
    SnmpSubscribe(&v->oid, v->address, "public", 1000, v, OnValue); // as the items do
}

static int RunEngine(int first, int count, int vars, double seconds) {
    if (!SnmpStart(0)) {
        fprintf(stderr, "SnmpStart failed\n");
        return 1;
    }
    // Sized once and never grown, because growing would move the elements whose addresses the
    // subscriptions hold.
    std::vector<BenchVar> all((size_t)count * (size_t)vars);
    SnmpLockRegistry();
    for (int d = 0; d < count; d++) {
        char address[32];
        snprintf(address, sizeof address, "127.0.0.%d", first + d);
        for (int i = 0; i < vars; i++) {
            // Variables lie device by device: with 5 variables each, variable 3 of device 2 is
            // element 2 * 5 + 3 = 13.
            BenchVar& v = all[(size_t)d * (size_t)vars + (size_t)i];
            char text[64];
            snprintf(text, sizeof text, "1.3.6.1.4.1.99.20.%d.0", i + 1);
            OidFromText(text, &v.oid);
            v.address = inet_addr(address);
            SnmpSubscribe(&v.oid, v.address, "public", 1000, &v, OnValue);
        }
    }
    SnmpUnlockRegistry();
    Sleep(3000); // the first rounds settle the response classes
    // Counters and clocks are read as starting values after the settling time, so startup work
    // stays out of the result.
    LONG answers0 = g_answers, failures0 = g_failures;
    double cpu0 = CpuSeconds(), wall0 = Seconds();
    Sleep((DWORD)(seconds * 1000));
    double cpu = CpuSeconds() - cpu0, wall = Seconds() - wall0;
    LONG answers = g_answers - answers0, failures = g_failures - failures0;
    // Stopped before the function returns, since the callbacks use elements of the vector that is
    // destroyed there.
    SnmpStop();
    // For example, 0.05 s of CPU over 10 s is spread over 100 ticks: 0.5 ms per tick, or 0.5% of
    // one core.
    double ticks = wall / 0.1;
    printf("kestro engine: %d devices x %d variables at 1 s: %.3f ms CPU per 100 ms tick "
           "(%.1f%% of one core), %.0f values/s answered, %ld failed\n",
           count, vars, cpu * 1000 / ticks, 100 * cpu / wall, answers / wall, (long)failures);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 4 && !strcmp(argv[1], "codec")) return RunCodec(argv[2], atof(argv[3]));
    if (argc >= 6 && !strcmp(argv[1], "engine"))
        return RunEngine(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atof(argv[5]));
    fprintf(stderr,
            "usage: snmpbench codec RESPONSE.hex SECONDS | engine FIRST COUNT VARS SECONDS\n");
    // 2 marks wrong usage, while a run that could not be carried out returns 1.
    return 2;
}
