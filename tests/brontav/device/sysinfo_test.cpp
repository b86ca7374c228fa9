// Device information text parser.
#include "devtest.h"

namespace {

// Has the six identity keys once each, so a test can append lines and still expect success. Two
// values exceed their outputs: the hardware release has 6 characters for 4 places, the serial
// number 18 for 15.
const char kFull[] = "DEVICE: Olvarn RT 1202 Pro\r\n"
                     "HW-RELEASE: A1B2C3\r\n"
                     "VERSION: 3.42 from 01022003 extra\r\n"
                     "SERIAL-NUMBER: 0123456789ABCDEFGH\r\n"
                     "NAME: office router\r\n"
                     "MAC-ADDRESS: 00A0570A0B0C\r\n";

// DevParseSysinfo gets bare pointers and no sizes, so these arrays must match the room it assumes.
// One byte is for the terminator: hw[5] leaves 4 characters.
struct Parsed {
    int ok;
    char type[64], version[10], date[12], serial[16], name[64], mac[14], lan[16], mask[16], hw[5],
        clock[19];
    FirmwareStatus fw;
    uint32_t flags, feature, hwMask;
};

Parsed Parse(const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    Parsed p;
    memset(&p, 0x55, sizeof p); // every output must be cleared
    p.ok = DevParseSysinfo(buf.data(), p.type, p.version, p.date, p.serial, p.name, p.mac, p.lan,
                           p.mask, p.hw, p.clock, &p.fw, &p.flags, &p.feature, &p.hwMask);
    return p;
}

TEST(Sysinfo, IdentityFieldsAreCutToTheirRoom) {
    Parsed p = Parse(kFull);
    EXPECT_EQ(p.ok, 1);
    EXPECT_STREQ(p.type, "Olvarn RT 1202 Pro"); // the rest of the line
    EXPECT_STREQ(p.hw, "A1B2");
    EXPECT_STREQ(p.version, "3.42");
    EXPECT_STREQ(p.date, "01022003");
    EXPECT_STREQ(p.serial, "0123456789ABCDE");
    EXPECT_STREQ(p.name, "office"); // first word only
    EXPECT_STREQ(p.mac, "00A0570A0B0C");
    EXPECT_STREQ(p.lan, "");
    EXPECT_STREQ(p.clock, "");
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.fw.imageCount, 0);
    EXPECT_EQ(p.fw.imageVersions[0], 0);
}

TEST(Sysinfo, SuccessNeedsEachIdentityKeyExactlyOnce) {
    // The lines go after a complete text, so a repeated key is found twice and turns the result to
    // 0. Keys that merely look alike are not counted.
    struct {
        const char* change;
        int ok;
    } cases[] = {
        {"", 1},
        {"NAME: again\r\n", 0},
        {"DEVICE: twice\r\n", 0},
        {" NAME: x\r\n", 1}, // not at the start of the line: ignored
        {"name: x\r\n", 1},  // case matters
        {"XNAME: x\r\n", 1},
        {"SERIENNUMMER: 42\r\n", 0}, // the German key is the same key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_EQ(Parse(std::string(kFull) + c.change).ok, c.ok);
    }
    std::string noName = kFull;
    // 21 is the 19 characters of the line plus CR and LF; a smaller count would leave a piece of
    // the line in front of MAC-ADDRESS.
    noName.erase(noName.find("NAME: office router\r\n"), 21);
    Parsed p = Parse(noName);
    EXPECT_EQ(p.ok, 0);
    EXPECT_STREQ(p.name, "Olvarn RT 1202 Pro") << "the name falls back to the device type";
}

TEST(Sysinfo, GermanKeysAndLineEndsReadAlike) {
    // Lines end in LF, CR or CR LF, and empty lines do no harm. The date is the third word of the
    // VERSION value, so the x in between is skipped.
    Parsed p = Parse(
        "DEVICE: T\nHW-RELEASE: 0001\rVERSION: 1.0 x 02032004\n\nSERIENNUMMER: 77\r\n"
        "NAME: n\r\rMAC-ADRESSE: 001122334455\nIP-ADRESSE: 10.1.2.3\nIP-NETZ-MASKE: 255.0.0.0\n");
    EXPECT_EQ(p.ok, 1);
    EXPECT_STREQ(p.serial, "77");
    EXPECT_STREQ(p.mac, "001122334455");
    EXPECT_STREQ(p.lan, "10.1.2.3");
    EXPECT_STREQ(p.mask, "255.0.0.0");
    EXPECT_STREQ(p.date, "02032004");
}

TEST(Sysinfo, FlagsFromTheirLines) {
    // A TIME line of zeros gives 0x0100 and a real clock adds 0x0200. A zero address gives 0x0001,
    // which a later nonzero address takes away. An m after the image version adds 0x0020 to
    // 0x0010.
    struct {
        const char* lines;
        uint32_t flags;
    } cases[] = {
        {"CONFIG-STATUS: 1264\r\n", 0x0002 | 0x0004 | 0x0040 | 0x0080 | 0x1000}, // 0x4F0
        {"TIME: 00000000000000\r\n", 0x0100},
        {"TIME: 12304501022004\r\n", 0x0300},
        {"QUASOLT-PORT: 0\r\n", 0},
        {"QUASOLT-PORT: 2000\r\n", 0x0008},
        {"IP-ADDRESS: 0.0.0.0\r\n", 0x0001},
        {"IP-ADDRESS: 0.0.0.0\r\nINTRANET-ADDRESS: 10.0.0.1\r\n", 0},
        {"INTRANET-ADDRESS: 0.0.0.0\r\nIP-ADDRESS: 0.0.0.0\r\n", 0x0001},
        {"IP-ADDRESS: 192.168.1.1\r\n", 0},
        {"FEATUREWORD: 101\r\nHW-MASK: 11\r\n", 0x0400 | 0x0800},
        {"FIRMWARE-STATUS: 0;0;0;3.42.01022003.x\r\n", 0x0010},
        {"FIRMWARE-STATUS: 0;0;0;3.42m.01022003.x\r\n", 0x0030},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Parsed p = Parse(std::string(kFull) + c.lines);
        EXPECT_EQ(p.ok, 1);
        EXPECT_EQ(p.flags, c.flags);
    }
    Parsed p = Parse(std::string(kFull) + "FEATUREWORD: 1012\r\nHW-MASK: 1111\r\nTIME: 1\r\n");
    EXPECT_EQ(p.feature, 5u); // base 2 up to the first other digit
    EXPECT_EQ(p.hwMask, 15u);
    EXPECT_STREQ(p.clock, "1");
}

TEST(Sysinfo, ClockFlagsNeedTheClockOutput) {
    // The same TIME line gives 0x0300 in the table above, but without a clock buffer neither flag
    // is set.
    std::string text = std::string(kFull) + "TIME: 12304501022004\r\n";
    uint32_t flags = 0;
    EXPECT_EQ(DevParseSysinfo(&text[0], NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                              NULL, &flags, NULL, NULL),
              1);
    EXPECT_EQ(flags, 0u);
}

TEST(Sysinfo, FirmwareImagesSplitIntoVersionAndDate) {
    // Three numbers come first, then the images. The split works from the right: in
    // 3.50.31122004.bin the last part is dropped, the one before it is the date, and the rest, dot
    // included, is the version. An image without dots gets * in both lists.
    Parsed p = Parse(std::string(kFull) + "FIRMWARE-STATUS: 1;0;7;a.b.c;x;3.50.31122004.bin\r\n");
    EXPECT_EQ(p.fw.activeImage, 1);
    EXPECT_EQ(p.fw.testImage, 0);
    EXPECT_EQ(p.fw.thirdValue, 7);
    ASSERT_EQ(p.fw.imageCount, 3);
    // The literal is split because \0 followed by 3 would be read as one octal escape.
    EXPECT_EQ(std::string(p.fw.imageVersions, 8), std::string("a\0*\0"
                                                              "3.50",
                                                              8));
    EXPECT_STREQ(xUtilMultiStrNth(p.fw.imageVersions, 2), "3.50");
    EXPECT_STREQ(xUtilMultiStrNth(p.fw.imageDates, 0), "b");
    EXPECT_STREQ(xUtilMultiStrNth(p.fw.imageDates, 1), "*");
    EXPECT_STREQ(xUtilMultiStrNth(p.fw.imageDates, 2), "31122004");
    EXPECT_EQ(xUtilMultiStrCount(p.fw.imageDates), 3);
}

TEST(Sysinfo, ImageListsThatDoNotFitStopAtTheLastWholeImage) {
    std::string list = "0;0;0";
    // 20 digits and a terminator make the 21 bytes; the 1 added in the limit is the zero that ends
    // the list. The dates, 2 bytes apiece, stop at the same image, which keeps an index valid in
    // both lists.
    for (int i = 0; i < 10; i++)
        list += ";12345678901234567890.1.x"; // 21 bytes of version text per image
    Parsed p = Parse(std::string(kFull) + "FIRMWARE-STATUS: " + list + "\r\n");
    EXPECT_EQ(p.fw.imageCount, 6); // 6 x 21 + 1 <= 128 < 7 x 21 + 1
    EXPECT_EQ(xUtilMultiStrCount(p.fw.imageVersions), 6);
    EXPECT_EQ(xUtilMultiStrCount(p.fw.imageDates), 6);
}

} // namespace
