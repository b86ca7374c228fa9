// Device information text: the key lines a device returns for "sysinfo" and in search answers.
#include "brontav/device/device.h"

#include <stdlib.h>
#include <string.h>

// Cuts the text into lines in place, compares each with a chain of keys and copies the values into
// the caller's buffers, shortened where they do not fit. The text is used up by this and cannot be
// parsed a second time. FIRMWARE-STATUS is set aside during the loop and split afterwards into two
// parallel lists, one of versions and one of dates. A null output pointer just skips that value.
static const char kBlanks[] = " \t";

// Copies the text of [start, start + length) cut to size - 1 bytes.
static void CopyCut(char* out, size_t size, const char* start, size_t length) {
    if (!out || !size) return;
    if (length > size - 1) length = size - 1;
    memcpy(out, start, length);
    out[length] = 0;
}

// Token n (from 1) after the key, cut to size - 1 bytes; empty when the line has fewer.
static void Token(const char* value, int n, char* out, size_t size) {
    if (!out || !size) return;
    out[0] = 0;
    const char* p = value;
    for (int i = 1;; i++) {
        // Blanks are skipped before each token, so several in a row do not make empty tokens.
        p += strspn(p, kBlanks);
        if (!*p) return;
        size_t len = strcspn(p, kBlanks);
        if (i == n) {
            CopyCut(out, size, p, len);
            return;
        }
        p += len;
    }
}

// Base-2 digits up to the first other character, kept to 32 bits.
static uint32_t ReadBinary(const char* text) {
    // "101" goes 1, 2, 5. Beyond 32 digits the oldest ones are shifted out.
    uint32_t v = 0;
    for (; *text == '0' || *text == '1'; text++)
        v = (v << 1) | (uint32_t)(*text - '0');
    return v;
}

// Bytes of a multi-string before its closing NUL.
static size_t MultiUsed(const char* list) {
    // Each step jumps over one entry and its NUL, so the result is the index of the closing NUL;
    // "ab\0c\0" gives 5.
    size_t used = 0;
    while (list[used])
        used += strlen(list + used) + 1;
    return used;
}

// Appends one entry to a multi-string of the given capacity.
static void AppendEntry(char* list, const char* text) {
    // The new entry overwrites the closing NUL and a new one is set behind it. There is no bounds
    // check here: the caller must have made sure of strlen(text) + 2 free bytes.
    size_t used = MultiUsed(list), len = strlen(text);
    memcpy(list + used, text, len + 1);
    list[used + len + 1] = 0;
}

// FIRMWARE-STATUS: "active;test;third;image;image...", each image "version.date.rest".
static void ParseImages(char* list, FirmwareStatus* status, uint32_t* flags) {
    int field = 0;
    for (char* p = list; p;) {
        char* next = strchr(p, ';');
        if (next) *next++ = 0;
        if (field < 3) {
            // The first three fields are decimal numbers; an empty one reads as 0.
            int32_t v = (int32_t)strtol(p, NULL, 10);
            if (field == 0) status->activeImage = v;
            if (field == 1) status->testImage = v;
            if (field == 2) status->thirdValue = v;
        } else {
            const char* version = "*";
            const char* date = "*";
            // Splits from the right, because the version may contain dots itself:
            // "9.10.0426.05022016.3" first loses ".3", then gives the date "05022016" and the
            // version "9.10.0426". With fewer than two dots both stay "*".
            char* last = strrchr(p, '.');
            if (last) {
                *last = 0;
                char* dot = strrchr(p, '.');
                if (dot) {
                    *dot = 0;
                    version = p;
                    date = dot + 1;
                }
            }
            // Lists that would overflow their 128 bytes end with the last image that fits.
            if (MultiUsed(status->imageVersions) + strlen(version) + 2 >
                    sizeof status->imageVersions ||
                MultiUsed(status->imageDates) + strlen(date) + 2 > sizeof status->imageDates)
                break;
            AppendEntry(status->imageVersions, version);
            AppendEntry(status->imageDates, date);
            status->imageCount++;
            if (flags && strpbrk(version, "mM")) *flags |= DEVFLAG_ASYMMETRIC_IMAGES;
        }
        field++;
        p = next;
    }
}

// The value after a key at the very start of the line, or NULL.
static const char* AfterKey(const char* line, const char* key, const char* key2) {
    // Only the start of the line counts, so "NAME:" is not found inside a longer key. Blanks after
    // the key are left for the caller to skip.
    size_t n = strlen(key);
    if (strncmp(line, key, n) == 0) return line + n;
    if (key2) {
        n = strlen(key2);
        if (strncmp(line, key2, n) == 0) return line + n;
    }
    return NULL;
}

// Returns 1 when exactly six identity lines were found: device, hardware release, version, serial
// number, name and MAC address. The count is of lines, not of different keys, so five or seven
// give 0. Values are filled in either way.
int DevParseSysinfo(char* text, char* deviceType, char* firmwareVersion, char* firmwareDate,
                    char* serialNumber, char* name, char* macAddress, char* lanAddress,
                    char* lanNetmask, char* hwRelease, char* clock, FirmwareStatus* status,
                    uint32_t* flags, uint32_t* featureWord, uint32_t* hwMask) {
    char* texts[] = {deviceType, firmwareVersion, firmwareDate, serialNumber, name,
                     macAddress, lanAddress,      lanNetmask,   hwRelease,    clock};
    // Outputs are cleared first, so a value whose line is absent is empty or 0 and not left over
    // from an earlier call.
    for (char* t : texts)
        if (t) t[0] = 0;
    if (status) memset(status, 0, sizeof *status);
    if (flags) *flags = 0;
    if (featureWord) *featureWord = 0;
    if (hwMask) *hwMask = 0;

    int identity = 0;
    char type[64] = "", ipText[16] = "", intranetText[16] = "", images[256] = "";
    int haveImages = 0;
    // With CR LF the line feed starts an empty line of its own, which matches no key and is passed
    // over; the loop ends only at the end of the text.
    for (char* line = text; line && *line;) {
        char* end = line + strcspn(line, "\r\n");
        char* next = *end ? end + 1 : NULL;
        *end = 0;
        const char* v;
        if ((v = AfterKey(line, "DEVICE:", NULL))) {
            identity++;
            v += strspn(v, kBlanks);
            // The type keeps its inner blanks, unlike the name, of which only the first word is
            // taken.
            CopyCut(type, sizeof type, v, strlen(v));
            if (deviceType) xUtilCopyText(deviceType, 64, type);
        } else if ((v = AfterKey(line, "HW-RELEASE:", NULL))) {
            identity++;
            v += strspn(v, kBlanks);
            CopyCut(hwRelease, 5, v, strlen(v));
        } else if ((v = AfterKey(line, "VERSION:", NULL))) {
            identity++;
            Token(v, 1, firmwareVersion, 10);
            // Token 3 is the date because a separator stands as token 2, as in "9.10.0426 /
            // 05.02.2016".
            Token(v, 3, firmwareDate, 12);
        } else if ((v = AfterKey(line, "SERIAL-NUMBER:", "SERIENNUMMER:"))) {
            identity++;
            Token(v, 1, serialNumber, 16);
        } else if ((v = AfterKey(line, "NAME:", NULL))) {
            identity++;
            Token(v, 1, name, 64);
        } else if ((v = AfterKey(line, "MAC-ADDRESS:", "MAC-ADRESSE:"))) {
            identity++;
            Token(v, 1, macAddress, 14);
        } else if ((v = AfterKey(line, "IP-ADDRESS:", "IP-ADRESSE:"))) {
            Token(v, 1, ipText, sizeof ipText);
            if (lanAddress) xUtilCopyText(lanAddress, 16, ipText);
        } else if ((v = AfterKey(line, "IP-NETMASK:", "IP-NETZ-MASKE:"))) {
            Token(v, 1, lanNetmask, 16);
        } else if ((v = AfterKey(line, "INTRANET-ADDRESS:", "INTRANET-ADRESSE:"))) {
            Token(v, 1, intranetText, sizeof intranetText);
        } else if (AfterKey(line, "INTRANET-MASK:", "INTRANET-MASKE:")) {
            // read and not used
        } else if ((v = AfterKey(line, "CONFIG-STATUS:", NULL))) {
            // The value is decimal and tested bit by bit: 1104 is 0x450, which sets
            // DEVFLAG_CONFIG_10, DEVFLAG_AUTO_DHCP and DEVFLAG_HIDDEN_VALUES.
            uint32_t cs = (uint32_t)strtoul(v, NULL, 10);
            if (flags) {
                if (cs & 0x10) *flags |= DEVFLAG_CONFIG_10;
                if (cs & 0x20) *flags |= DEVFLAG_NO_RESTART;
                if (cs & 0x40) *flags |= DEVFLAG_AUTO_DHCP;
                if (cs & 0x80) *flags |= DEVFLAG_DHCP_ADDRESS;
                if (cs & 0x400) *flags |= DEVFLAG_HIDDEN_VALUES;
            }
        } else if ((v = AfterKey(line, "TIME:", NULL))) {
            char token[16];
            Token(v, 1, token, sizeof token);
            // The clock flags are set only when the caller also takes the clock text. A time of 0
            // counts as present but not valid.
            if (clock) {
                xUtilCopyText(clock, 19, token);
                if (flags) {
                    *flags |= DEVFLAG_HAS_CLOCK;
                    if (strtoull(token, NULL, 10) != 0) *flags |= DEVFLAG_CLOCK_VALID;
                }
            }
        } else if ((v = AfterKey(line, "FIRMWARE-STATUS:", NULL))) {
            // Kept in a local copy because ParseImages writes into its list; if the line comes
            // twice, the last one counts.
            Token(v, 1, images, sizeof images);
            haveImages = 1;
            if (flags) *flags |= DEVFLAG_MULTI_IMAGE;
        } else if ((v = AfterKey(line, "QUASOLT-PORT:", NULL))) {
            if (flags && strtoul(v, NULL, 10) != 0) *flags |= DEVFLAG_QUASOLT;
        } else if ((v = AfterKey(line, "FEATUREWORD:", NULL))) {
            char token[64];
            Token(v, 1, token, sizeof token);
            if (featureWord) *featureWord = ReadBinary(token);
            if (flags) *flags |= DEVFLAG_FEATUREWORD;
        } else if ((v = AfterKey(line, "HW-MASK:", NULL))) {
            char token[64];
            Token(v, 1, token, sizeof token);
            if (hwMask) *hwMask = ReadBinary(token);
            if (flags) *flags |= DEVFLAG_HW_MASK;
        }
        line = next;
    }

    // Runs after the loop, since the type may come after the name in the text.
    if (name && !name[0] && type[0]) xUtilCopyText(name, 64, type);
    if (flags && (ipText[0] || intranetText[0]) && (!ipText[0] || strcmp(ipText, "0.0.0.0") == 0) &&
        (!intranetText[0] || strcmp(intranetText, "0.0.0.0") == 0))
        *flags |= DEVFLAG_EMPTY_CONFIG;
    if (haveImages && status) ParseImages(images, status, flags);
    return identity == 6;
}
