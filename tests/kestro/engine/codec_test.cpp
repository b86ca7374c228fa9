// SNMPv1 codec and identifier text: byte-exact encodings, decodings and malformed input.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "snmptestutil.h"

// Checks the SNMPv1 codec against octets written out as hex text, first identifiers, then the
// single element writers, whole requests and finally the parser. Writers and readers return the
// number of octets produced or consumed, and 0 stands for a refusal throughout. The parser reports
// through a callback, level 0 for the message, 1 for the PDU and 2 for each binding, and
// RecordDecoded collects these calls so that a test can see how far decoding got. The tests share
// no changing state, only the constant response kAllTypes.
TEST(OidText, ParsesAndPrintsDottedText) {
    // The first two arcs share one sub-identifier, 40 times the first plus the second: 1.3 gives
    // 43 (2B), and 2.100 gives 180, which needs two octets, 81 34. A lone 1 counts as 1.0, an
    // empty arc as 0, and a letter becomes an arc with its character code, so "ab" turns into 97
    // and 98.
    struct {
        const char* text;
        const char* octets;
        const char* printed;
    } cases[] = {
        {"1.3.6.1.2.1.1.5.0", "2B 06 01 02 01 01 05 00", "1.3.6.1.2.1.1.5.0"},
        {"1.3.6.ab", "2B 06 61 62", "1.3.6.97.98"},
        {"1.3..6", "2B 00 06", "1.3.0.6"},
        {"1.3.127.128.16384", "2B 7F 81 00 81 80 00", "1.3.127.128.16384"},
        {"1.3.268435455", "2B FF FF FF 7F", "1.3.268435455"},
        {"1.3", "2B", "1.3"},
        {"1", "28", "1.0"},
        {"2.100.3", "81 34 03", "2.100.3"},
    };
    for (auto& c : cases) {
        SnmpOid oid;
        std::vector<unsigned char> want = HexBytes(c.octets);
        EXPECT_EQ((int)want.size(), OidFromText(c.text, &oid)) << c.text;
        EXPECT_EQ(c.octets, BytesHex(oid.octets, (size_t)oid.length)) << c.text;
        EXPECT_EQ(c.printed, OidText(oid)) << c.text;
    }
}

TEST(OidText, FirstSubIdentifierSplitsIntoTwoArcs) {
    // Printing undoes the sum: values below 40 belong to arc 0, 40 to 79 to arc 1, and everything
    // from 80 to arc 2, whose second arc may exceed 39. So 81 34 is 180, and 180 - 80 gives 2.100.
    // An empty identifier prints as empty text.
    struct {
        const char* octets;
        const char* printed;
    } cases[] = {{"2B", "1.3"}, {"27", "0.39"}, {"50", "2.0"}, {"81 34", "2.100"}, {"", ""}};
    for (auto& c : cases) {
        SnmpOid oid;
        std::vector<unsigned char> b = HexBytes(c.octets);
        oid.length = (int)b.size();
        memcpy(oid.octets, b.data(), b.size());
        EXPECT_EQ(c.printed, OidText(oid));
    }
}

TEST(OidText, RefusesWhatDoesNotFit) {
    SnmpOid oid;
    // A sub-identifier may take four octets of 7 bits, so 268435455 is the largest. The last two
    // texts pass that limit only after the first arcs are joined: 7000000 * 40 + 1 is 280000001,
    // and 40 + 268435450 is 268435490.
    const char* bad[] = {"", "1.3.268435456", "1.3.99999999999999999999", "7000000.1",
                         "1.268435450"};
    for (const char* t : bad) {
        EXPECT_EQ(0, OidFromText(t, &oid)) << t;
        // A refused text leaves the identifier empty, not half filled.
        EXPECT_EQ(0, oid.length) << t;
    }
    // 256 octets fit; one arc more does not.
    std::string text = "1.3";
    // 1.3 takes one octet and each further .1 one more, so 255 of them fill the 256 octets
    // exactly.
    for (int i = 0; i < 255; i++)
        text += ".1";
    EXPECT_EQ(256, OidFromText(text.c_str(), &oid));
    text += ".1";
    EXPECT_EQ(0, OidFromText(text.c_str(), &oid));
    std::string wide = "1.3." + std::string(300, 'a');
    EXPECT_EQ(0, OidFromText(wide.c_str(), &oid));
}

TEST(OidText, PrintingNeverOverrunsTheBuffer) {
    SnmpOid oid;
    oid.length = SNMP_OID_MAX;
    memset(oid.octets, 0x7F, sizeof oid.octets); // 256 arcs of 127
    char big[SNMP_OID_TEXT_ROOM];
    int full = OidToText(&oid, big, sizeof big);
    // The first octet 127 prints as 2.47, four characters, and each of the other 255 as .127,
    // another four, which makes 1024.
    EXPECT_EQ(3 + 1 + 255 * 4, full);

    char small[300];
    memset(small, 'x', sizeof small);
    EXPECT_EQ(0, OidToText(&oid, small, 256));
    // The buffer was filled with x and holds no terminator of its own, so a short strlen proves
    // that the failed call still ended the text within the stated size.
    EXPECT_LT(strlen(small), 256u);
    EXPECT_EQ('x', small[256]); // nothing written behind the stated size

    // A last sub-identifier whose octets end with bit 7 set is incomplete.
    oid = Oid("1.3.6");
    oid.octets[oid.length++] = 0x81;
    EXPECT_EQ(0, OidToText(&oid, big, sizeof big));
    // A sub-identifier beyond 32 bits is malformed, not wrapped.
    std::vector<unsigned char> huge = HexBytes("2B 90 80 80 80 00");
    // The five octets behind 2B hold 16 * 2^28, exactly 2^32, which would come out as a plausible
    // 0 if it wrapped.
    memcpy(oid.octets, huge.data(), huge.size());
    oid.length = (int)huge.size();
    EXPECT_EQ(0, OidToText(&oid, big, sizeof big));
}

TEST(OidText, AppendIndexCopyAndEqual) {
    SnmpOid oid = Oid("1.3.6.1.2.1.2.2.1");
    MonValue v;
    MonValueInit(&v);
    MonValueSetInt(&v, 2);
    // The column's name has 8 octets and the index 2 adds one. The later refusals return the same
    // 9, so the result is the current length and does not tell whether something was appended.
    EXPECT_EQ(9, OidAppendIndex(&oid, &v));
    EXPECT_EQ("1.3.6.1.2.1.2.2.1.2", OidText(oid));
    MonValueSetText(&v, "7");
    EXPECT_EQ(9, OidAppendIndex(&oid, &v)); // only int values append
    MonValueSetInt(&v, 300000000);          // beyond 4 octets: unchanged
    EXPECT_EQ(9, OidAppendIndex(&oid, &v));
    MonValueRelease(&v);

    SnmpOid copy;
    EXPECT_EQ(9, OidCopy(&copy, &oid));
    EXPECT_TRUE(OidEqual(&copy, &oid));
    // Octet 8 is the last one, the appended index, so the comparison has to reach the very end to
    // see the difference.
    copy.octets[8] = 3;
    EXPECT_FALSE(OidEqual(&copy, &oid));
    SnmpOid e1 = Oid(""), e2 = Oid("");
    EXPECT_TRUE(OidEqual(&e1, &e2));
    SnmpOid prefix = Oid("1.3.6.1.2.1.2.2.1");
    EXPECT_TRUE(OidStartsWith(&oid, &prefix));
    // An identifier longer than the other cannot be its beginning, even though all shared octets
    // match.
    EXPECT_FALSE(OidStartsWith(&prefix, &oid));
}

TEST(BerEncode, ElementWriters) {
    unsigned char out[16];
    // The short form ends at 126 here; 127 already takes the long form, 81 7F. From there the
    // first octet is 80 plus the number of length octets that follow.
    struct {
        size_t value;
        const char* octets;
    } lengths[] = {{0, "00"},
                   {126, "7E"},
                   {127, "81 7F"},
                   {255, "81 FF"},
                   {256, "82 01 00"},
                   {65536, "83 01 00 00"},
                   {16777216, "84 01 00 00 00"}};
    for (auto& c : lengths)
        EXPECT_EQ(c.octets, BytesHex(out, BerPutLength(out, sizeof out, c.value)));
    // Values are written as signed 32-bit numbers in the fewest octets. 128 gets a leading 00
    // because a lone 80 would read as -128, while 4294967295 is -1 and shrinks to FF, and
    // 4294967167 is -129, which needs FF 7F.
    struct {
        uint32_t value;
        const char* octets;
    } integers[] = {{0, "02 01 00"},
                    {127, "02 01 7F"},
                    {128, "02 02 00 80"},
                    {256, "02 02 01 00"},
                    {4294967295u, "02 01 FF"},
                    {4294967168u, "02 01 80"},
                    {4294967167u, "02 02 FF 7F"},
                    {2147483648u, "02 04 80 00 00 00"},
                    {16777216 + 5, "02 04 01 00 00 05"}};
    for (auto& c : integers)
        EXPECT_EQ(c.octets, BytesHex(out, BerPutInteger(out, sizeof out, c.value)));
    struct {
        uint32_t value;
        const char* octets;
    } subIds[] = {
        {0, "00"}, {127, "7F"}, {128, "81 00"}, {16384, "81 80 00"}, {268435455, "FF FF FF 7F"}};
    for (auto& c : subIds)
        EXPECT_EQ(c.octets, BytesHex(out, BerPutSubId(out, sizeof out, c.value)));
    EXPECT_EQ(0u, BerPutSubId(out, sizeof out, 268435456));
    // The room counts the whole element: 128 needs two octets as a sub-identifier, and four as an
    // integer with tag and length. The 23 characters below need 25 octets and out has 16.
    EXPECT_EQ(0u, BerPutSubId(out, 1, 128));
    EXPECT_EQ(0u, BerPutInteger(out, 3, 128));
    EXPECT_EQ(0u, BerPutOctetString(out, sizeof out, "a text longer than room"));
}

TEST(BerEncode, GetRequestIsByteExact) {
    unsigned char out[SNMP_MESSAGE_MAX];
    SnmpOid name = Oid("1.3.6.1.2.1.1.5.0");
    size_t n = BerBuildGetRequest("public", 1, &name, 1, out);
    EXPECT_EQ("30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 02 01 01 02 01 00 02 01 00 30 0E 30 "
              "0C 06 08 2B 06 01 02 01 01 05 00 05 00",
              BytesHex(out, n));
    // This request id is 2^24 + 5 and takes four octets instead of one, so the two lengths around
    // it grow by three, 26 to 29 and 19 to 1C, while the binding list keeps 0E.
    n = BerBuildGetNextRequest("public", 16777216 + 5, &name, 1, out);
    EXPECT_EQ("30 29 02 01 00 04 06 70 75 62 6C 69 63 A1 1C 02 04 01 00 00 05 02 01 00 02 01 00 "
              "30 0E 30 0C 06 08 2B 06 01 02 01 01 05 00 05 00",
              BytesHex(out, n));
}

TEST(BerEncode, SetRequestValueForms) {
    struct {
        int kind;
        uint32_t number;
        const char* text;
        const char* valueOctets;
    } cases[] = {
        {MON_VALUE_INT, 300, NULL, "02 02 01 2C"},
        {MON_VALUE_INT, 4294967295u, NULL, "02 01 FF"},
        {MON_VALUE_IPADDR, 0x0100A8C0, NULL, "04 0B 31 39 32 2E 31 36 38 2E 30 2E 31"},
        {MON_VALUE_TEXT, 0, "ab", "04 02 61 62"},
        {MON_VALUE_NONE, 0, NULL, "04 00"},
    };
    SnmpOid name = Oid("1.3.6.1.2.1.1.6.0");
    for (auto& c : cases) {
        MonValue v;
        MonValueInit(&v);
        if (c.kind == MON_VALUE_INT)
            MonValueSetInt(&v, c.number);
        else if (c.kind == MON_VALUE_IPADDR)
            MonValueSetIpAddr(&v, c.number); // 192.168.0.1 in network order on x86
        else if (c.kind == MON_VALUE_TEXT)
            MonValueSetText(&v, c.text);
        unsigned char out[SNMP_MESSAGE_MAX];
        size_t n = BerBuildSetRequest("private", 9, &name, &v, 1, out);
        std::string value = c.valueOctets;
        std::vector<unsigned char> vb = HexBytes(value.c_str());
        char head[64];
        // The binding's length is the name element, 2 + 8 octets, plus the value: the four octets
        // of 300 give 0E.
        snprintf(head, sizeof head, "30 %02X 06 08 2B 06 01 02 01 01 06 00 ",
                 (unsigned)(10 + vb.size()));
        std::string hex = BytesHex(out, n);
        // Only the end of the message is compared, because the lengths in front of it change with
        // each value.
        EXPECT_EQ(std::string(head) + value, hex.substr(hex.size() - strlen(head) - value.size()));
        // The offset holds only while the message length fits one octet: 2 for the outer header, 3
        // for the version and 9 for the community put the PDU tag at 14.
        EXPECT_EQ(0xA3, out[2 + 3 + 9]); // PDU tag behind version and "private"
        MonValueRelease(&v);
    }
}

TEST(BerEncode, RefusesRequestsBeyondTheLimits) {
    // The 64 octets beyond the limit keep the fill value EE, so a write past SNMP_MESSAGE_MAX
    // shows.
    unsigned char out[SNMP_MESSAGE_MAX + 64];
    memset(out, 0xEE, sizeof out);
    // 32 long names do not fit 1024 octets.
    std::string text = "1.3.6.1.4.1";
    for (int i = 0; i < 30; i++)
        text += ".200";
    std::vector<SnmpOid> names(32, Oid(text.c_str()));
    EXPECT_EQ(0u, BerBuildGetRequest("public", 1, names.data(), 32, out));
    // Each name has 5 + 30 * 2 = 65 octets, as 200 takes two, and its binding has 71 with headers
    // and the NULL. Thirteen make 923, and the 32 octets of version, community, request fields and
    // outer headers give 955. One more binding passes 1024.
    EXPECT_EQ(955u, BerBuildGetRequest("public", 1, names.data(), 13, out));
    EXPECT_EQ(0u, BerBuildGetRequest("public", 1, names.data(), 14, out)); // 1025 octets
    EXPECT_EQ(0xEE, out[SNMP_MESSAGE_MAX]);
    // A set text that does not fit the binding's room.
    MonValue v;
    MonValueInit(&v);
    // The message as a whole would fit 1024 octets with this text, so the refusal comes from the
    // limit on a single binding. With 150 characters the same name passes.
    MonValueSetText(&v, std::string(250, 'x').c_str());
    EXPECT_EQ(0u, BerBuildSetRequest("public", 1, &names[0], &v, 1, out));
    MonValueSetText(&v, std::string(150, 'x').c_str());
    EXPECT_GT(BerBuildSetRequest("public", 1, &names[0], &v, 1, out), 150u);
    MonValueRelease(&v);
    // A community above 255 characters.
    EXPECT_EQ(0u, BerBuildGetRequest(std::string(256, 'c').c_str(), 1, names.data(), 1, out));
    EXPECT_EQ(0xEE, out[SNMP_MESSAGE_MAX]);
}

// Response with request id 5 and one binding per value type of 1.3.6.1.2.1.1.N.0.
static const char* kAllTypes =
    "30 81 BA 02 01 00 04 06 70 75 62 6C 69 63 A2 81 AC 02 01 05 02 01 00 02 01 00 30 81 A0 30 "
    "0E 06 08 2B 06 01 02 01 01 01 00 04 02 68 69 30 0D 06 08 2B 06 01 02 01 01 02 00 02 01 FF "
    "30 11 06 08 2B 06 01 02 01 01 03 00 42 05 00 80 00 00 00 30 0D 06 08 2B 06 01 02 01 01 04 "
    "00 41 01 05 30 0E 06 08 2B 06 01 02 01 01 05 00 43 02 01 00 30 10 06 08 2B 06 01 02 01 01 "
    "06 00 40 04 C0 A8 00 01 30 0F 06 08 2B 06 01 02 01 01 07 00 06 03 2B 06 01 30 0D 06 08 2B "
    "06 01 02 01 01 08 00 44 01 41 30 0C 06 08 2B 06 01 02 01 01 09 00 05 00 30 0D 06 08 2B 06 "
    "01 02 01 01 0A 00 02 01 FE";

TEST(BerDecode, GetResponseDeliversEveryLevel) {
    std::vector<unsigned char> msg = HexBytes(kAllTypes);
    msg.push_back(0x99); // trailing octets behind the announced length are ignored
    msg.push_back(0x00);
    DecodeRecord r;
    // The result is the end of the announced message, not the size of the buffer.
    EXPECT_EQ(msg.size() - 2, BerParseMessage(msg.data(), msg.size(), RecordDecoded, &r));
    // One message level, one PDU level and ten bindings.
    ASSERT_EQ(12u, r.levels.size());
    EXPECT_EQ(0, r.levels[0].level);
    EXPECT_EQ("public", r.levels[0].community);
    EXPECT_EQ(1, r.levels[1].level);
    EXPECT_EQ(2, r.levels[1].pduType);
    EXPECT_EQ(5, r.levels[1].requestId);
    // Integers arrive as unsigned 32-bit values, so the INTEGER octet FF, -1, reads 4294967295,
    // while type 42 with a leading 00 gives 2147483648. An identifier as a value arrives as dotted
    // text, and NULL as kind none.
    struct {
        int kind;
        const char* value;
    } want[] = {{MON_VALUE_TEXT, "hi"},        {MON_VALUE_INT, "4294967295"},
                {MON_VALUE_INT, "2147483648"}, {MON_VALUE_INT, "5"},
                {MON_VALUE_INT, "256"},        {MON_VALUE_IPADDR, "192.168.0.1"},
                {MON_VALUE_TEXT, "1.3.6.1"},   {MON_VALUE_TEXT, "A"},
                {MON_VALUE_NONE, ""},          {MON_VALUE_INT, "4294967294"}};
    for (int i = 0; i < 10; i++) {
        const DecodedLevel& d = r.levels[2 + i];
        EXPECT_EQ(2, d.level);
        EXPECT_EQ(i + 1, d.index);
        EXPECT_EQ("1.3.6.1.2.1.1." + std::to_string(i + 1) + ".0", d.name);
        EXPECT_EQ(want[i].kind, d.kind) << i;
        EXPECT_EQ(want[i].value, d.value) << i;
    }
    // A callback that refuses the PDU level stops before the bindings.
    DecodeRecord stop;
    stop.stopAtLevel = 1;
    EXPECT_EQ(0u, BerParseMessage(msg.data(), msg.size(), RecordDecoded, &stop));
    // The refused PDU level was itself reported, so it is in the record, yet the parse as a whole
    // returns 0.
    EXPECT_EQ(2u, stop.levels.size());
}

TEST(BerDecode, FailingBindingEndsTheListAfterEarlierOnes) {
    // The counts include the message and PDU levels, so 4 means that two bindings were delivered
    // before the third failed. A callback therefore sees good bindings of a message whose parse
    // then returns 0. A wrong version stops even before level 0.
    struct {
        const char* name;
        const char* hex;
        size_t delivered; // levels reached
    } cases[] = {
        {"third binding of type 0x46",
         "30 46 02 01 00 04 06 70 75 62 6C 69 63 A2 39 02 01 06 02 01 00 02 01 00 30 2E 30 0E 06 "
         "08 2B 06 01 02 01 01 01 00 04 02 68 69 30 0D 06 08 2B 06 01 02 01 01 02 00 02 01 FF 30 "
         "0D 06 08 2B 06 01 02 01 01 03 00 46 01 00",
         4},
        {"NULL with a long-form length",
         "30 27 02 01 00 04 06 70 75 62 6C 69 63 A2 1A 02 01 07 02 01 00 02 01 00 30 0F 30 0D 06 "
         "08 2B 06 01 02 01 01 01 00 05 81 00",
         2},
        {"version 1 (SNMPv2c)",
         "30 28 02 01 01 04 06 70 75 62 6C 69 63 A2 1B 02 01 08 02 01 00 02 01 00 30 10 30 0E 06 "
         "08 2B 06 01 02 01 01 01 00 04 02 68 69",
         0},
        {"IpAddress of 5 octets",
         "30 26 02 01 00 04 06 70 75 62 6C 69 63 A2 19 02 01 07 02 01 00 02 01 00 30 0E 30 0C 06 "
         "06 2B 06 01 02 01 01 40 05 01 02 03 04 05",
         2},
        {"GetRequest PDU is not decoded",
         "30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 02 01 01 02 01 00 02 01 00 30 0E 30 0C 06 "
         "08 2B 06 01 02 01 01 05 00 05 00",
         1},
    };
    for (auto& c : cases) {
        std::vector<unsigned char> msg = HexBytes(c.hex);
        DecodeRecord r;
        EXPECT_EQ(0u, BerParseMessage(msg.data(), msg.size(), RecordDecoded, &r)) << c.name;
        EXPECT_EQ(c.delivered, r.levels.size()) << c.name;
    }
}

TEST(BerDecode, TrapBindingsComeOnlyThroughTheTrapReader) {
    std::vector<unsigned char> msg = HexBytes(
        "30 37 02 01 00 04 06 70 75 62 6C 69 63 A4 2A 06 06 2B 06 01 04 01 63 40 04 7F 00 00 3D "
        "02 01 06 02 01 01 43 02 01 02 30 10 30 0E 06 08 2B 06 01 02 01 01 05 00 04 02 6F 6B");
    DecodeRecord r;
    // A trap returns 0 although its header was decoded; the binding list is only handed over as
    // raw octets for the second reader.
    EXPECT_EQ(0u, BerParseMessage(msg.data(), msg.size(), RecordDecoded, &r));
    ASSERT_EQ(2u, r.levels.size());
    EXPECT_EQ(4, r.levels[1].pduType);
    EXPECT_EQ("1.3.6.1.4.1.99", r.levels[1].name);
    // Agent address, generic trap 6, specific trap 1 and the time stamp, whose octets 01 02 make
    // 258.
    EXPECT_EQ("127.0.0.61 6 1 258", r.levels[1].value);
    ASSERT_EQ(18u, r.trapVarbindsLength);

    DecodeRecord b;
    EXPECT_EQ(18u, BerParseTrapVarbinds(r.trapVarbinds, r.trapVarbindsLength, RecordDecoded, &b));
    ASSERT_EQ(1u, b.levels.size());
    // The bindings carry the type of a response, 2, although the trap itself was reported as 4.
    EXPECT_EQ(2, b.levels[0].pduType);
    EXPECT_EQ(1, b.levels[0].index);
    EXPECT_EQ("1.3.6.1.2.1.1.5.0", b.levels[0].name);
    EXPECT_EQ("ok", b.levels[0].value);
    // A list that does not cover the given length exactly.
    EXPECT_EQ(0u,
              BerParseTrapVarbinds(r.trapVarbinds, r.trapVarbindsLength - 1, RecordDecoded, &b));
}

TEST(BerDecode, LengthsNearTwoToThe32AreRejected) {
    // With a 32-bit size_t, adding such a length to a position wraps. In the community case the
    // text starts at offset 11, and 11 + 2^32 - 8 comes out as 3, which would pass a check of the
    // form position + length <= size.
    struct {
        const char* name;
        const char* hex;
    } cases[] = {
        {"message length 2^32-1", "30 84 FF FF FF FF 02 01 00"},
        {"five length octets", "30 85 00 00 00 00 05 02 01 00"},
        {"community length 2^32-8",
         "30 12 02 01 00 04 84 FF FF FF F8 70 75 62 6C 69 63 A2 00 00 00"},
        {"binding list length near 2^32",
         "30 1C 02 01 00 04 06 70 75 62 6C 69 63 A2 0F 02 01 01 02 01 00 02 01 00 30 84 FF FF FF "
         "FE 00"},
        {"OCTET STRING value length near 2^32",
         "30 25 02 01 00 04 06 70 75 62 6C 69 63 A2 18 02 01 01 02 01 00 02 01 00 30 0D 30 0B 06 "
         "03 2B 06 01 04 84 FF FF FF FC 00"},
        {"truncated message", "30 26 02 01 00 04 06 70 75 62"},
        {"empty", ""},
    };
    for (auto& c : cases) {
        std::vector<unsigned char> msg = HexBytes(c.hex);
        DecodeRecord r;
        EXPECT_EQ(0u, BerParseMessage(msg.data(), msg.size(), RecordDecoded, &r)) << c.name;
        // Levels 0 and 1 may have been reported before the bad length was met, but no binding.
        for (auto& d : r.levels)
            EXPECT_NE(2, d.level) << c.name;
    }
    size_t length;
    unsigned char l4[] = {0x84, 0xFF, 0xFF, 0xFF, 0xFF};
    // BerGetLength accepts any length that four octets can state and returns the octets it read;
    // comparing it with the remaining data is left to its callers, as BerGetOctetString does
    // below.
    EXPECT_EQ(5u, BerGetLength(l4, 5, &length));
    EXPECT_EQ(0xFFFFFFFFu, length);
    EXPECT_EQ(0u, BerGetLength(l4, 4, &length));
    unsigned char e[] = {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x41};
    MonValue v;
    MonValueInit(&v);
    EXPECT_EQ(0u, BerGetOctetString(e, sizeof e, &v));
    EXPECT_EQ(MON_VALUE_NONE, v.kind);
}

TEST(BerDecode, EveryTruncationOrFlippedOctetIsSafe) {
    std::vector<unsigned char> msg = HexBytes(kAllTypes);
    // The full length is left out because it is the one prefix that parses.
    for (size_t n = 0; n < msg.size(); n++) {
        std::vector<unsigned char> part(msg.begin(), msg.begin() + n); // exact size for ASan-like
        DecodeRecord r;
        EXPECT_EQ(0u, BerParseMessage(part.data(), part.size(), RecordDecoded, &r)) << n;
    }
    // A fixed seed gives the same 4000 damaged messages in every run, so a failing round can be
    // repeated.
    unsigned seed = 12345;
    for (int round = 0; round < 4000; round++) {
        std::vector<unsigned char> m = msg;
        for (int k = 0; k < 3; k++) {
            seed = seed * 1103515245 + 12345;
            // Position and value come from the upper bits, since the lowest bits of such a
            // generator repeat after a few steps.
            m[(seed >> 8) % m.size()] = (unsigned char)(seed >> 20);
        }
        DecodeRecord r;
        size_t used = BerParseMessage(m.data(), m.size(), RecordDecoded, &r);
        // A changed text or number can leave the message valid, so the result may be 0 or a
        // length; it just may not exceed the buffer.
        EXPECT_LE(used, m.size());
    }
}

TEST(BerDecode, OversizedNamesAndCommunitiesAreMalformed) {
    // Community of 256 characters.
    std::string c(256, 'c');
    std::vector<unsigned char> msg = {0x30, 0x82, 0x01, 0x0C, 0x02, 0x01,
                                      0x00, 0x04, 0x82, 0x01, 0x00};
    msg.insert(msg.end(), c.begin(), c.end());
    std::vector<unsigned char> pdu = HexBytes("A2 0B 02 01 01 02 01 00 02 01 00 30 00");
    msg.insert(msg.end(), pdu.begin(), pdu.end());
    DecodeRecord r;
    EXPECT_EQ(0u, BerParseMessage(msg.data(), msg.size(), RecordDecoded, &r));
    // The community is refused before level 0 is reported, so the callback sees nothing.
    EXPECT_TRUE(r.levels.empty());
    // An identifier of 257 octets.
    std::vector<unsigned char> oid = {0x06, 0x82, 0x01, 0x01};
    // Each 01 is a complete sub-identifier, so the size alone makes this name malformed.
    oid.insert(oid.end(), 257, 0x01);
    SnmpOid o;
    EXPECT_EQ(0u, BerGetOid(oid.data(), oid.size(), &o));
    oid[3] = 0x00; // 256 octets fit
    // Four octets of tag and length plus 256 of content; the 257th octet stays unread.
    EXPECT_EQ(260u, BerGetOid(oid.data(), oid.size(), &o));
    EXPECT_EQ(256, o.length);
}
