// Device information text: any answer of a device splits without writing past an output, every
// output is a terminated text within its size, and splitting the same text again gives the
// same result.
#include "brontav/device/device.h"
#include "fuzzsupport.h"

#include <string.h>

#include <vector>

struct Parsed {
    int ok;
    char type[64], version[10], date[12], serial[16], name[64], mac[14], lan[16], mask[16], hw[5],
        clock[19];
    FirmwareStatus fw;
    uint32_t flags, feature, hwMask;
};

static Parsed Parse(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    Parsed p;
    memset(&p, 0x55, sizeof p);
    p.ok = DevParseSysinfo(text.data(), p.type, p.version, p.date, p.serial, p.name, p.mac, p.lan,
                           p.mask, p.hw, p.clock, &p.fw, &p.flags, &p.feature, &p.hwMask);
    return p;
}

#define TERMINATED(field) FUZZ_CHECK(memchr(p.field, 0, sizeof p.field) != NULL, #field)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Parsed p = Parse(data, size);
    TERMINATED(type);
    TERMINATED(version);
    TERMINATED(date);
    TERMINATED(serial);
    TERMINATED(name);
    TERMINATED(mac);
    TERMINATED(lan);
    TERMINATED(mask);
    TERMINATED(hw);
    TERMINATED(clock);
    Parsed again = Parse(data, size);
    FUZZ_CHECK(again.ok == p.ok && strcmp(again.type, p.type) == 0 &&
                   strcmp(again.version, p.version) == 0 && again.flags == p.flags &&
                   again.feature == p.feature && again.hwMask == p.hwMask,
               "a second split differs");
    return 0;
}
