// Serial console access: the port, the wake-up of the console, the login dialogue and the
// console form of the device information. Every answer from the line is read into a bounded
// buffer; the device password is sent but never traced.
#include "brontav/device/device.h"

#include <stdlib.h>
#include <string.h>

#include <string>

// Talks to a device console by polling: reads return at once with what is queued, and the routines
// that wait for input loop until their own limit in milliseconds runs out. A session runs in
// order: ComOpen, ComWakeUp to find the rate at which the console answers, serial_login_olvarn for
// the banner and the password prompt, and from there ComReadSysinfo once the command prompt
// appears. The handle stays with the caller, who closes it with ComClose after a failed wake-up or
// login too.
static volatile LONG g_noRtsCts = 0;

// Works from the next SetLine on, so a port that is already open keeps its handshake until
// ComSetBaud runs.
void ComSetNoRtsCts(int off) {
    DevAtomicSet(&g_noRtsCts, off ? 1 : 0);
}

int ComGetNoRtsCts(void) {
    return DevAtomicGet(&g_noRtsCts) != 0;
}

// Unsigned subtraction stays right when the tick count wraps: start 0xFFFFFFF0 and now 0x10 give
// 0x20, 32 ms.
static DWORD Elapsed(DWORD start) {
    return GetTickCount() - start;
}

// Applies the line settings at the given rate; the other fields stay as the system has them.
static int SetLine(HANDLE port, DWORD baud) {
    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) return 0;
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    // With XON/XOFF off in both directions the bytes 0x11 and 0x13 pass as plain data, which a
    // binary transfer on this port needs.
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    // With the handshake on, output waits for CTS; on a cable that lacks the line, writes can run
    // into their timeout. The switch ignores CTS and holds RTS on.
    if (DevAtomicGet(&g_noRtsCts)) {
        dcb.fOutxCtsFlow = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    } else {
        dcb.fOutxCtsFlow = TRUE;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    }
    return SetCommState(port, &dcb) ? 1 : 0;
}

// Opens the port for exclusive use and returns NULL on any failure, since the other routines test
// for NULL and not for INVALID_HANDLE_VALUE. The prefix takes 4 of the 32 bytes, so a name of 27
// characters fits and one of 28 is refused.
HANDLE ComOpen(const char* name, DWORD baud) {
    if (!name || !*name) return NULL;
    char path[32];
    // The device namespace form reaches COM10 and above as well.
    if (snprintf(path, sizeof path, "\\\\.\\%s", name) >= (int)sizeof path) return NULL;
    HANDLE port = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (port == INVALID_HANDLE_VALUE) return NULL;
    COMMTIMEOUTS timeouts;
    memset(&timeouts, 0, sizeof timeouts);
    timeouts.ReadIntervalTimeout = MAXDWORD; // reads return what is waiting at once
    // A write may take 100 ms plus 10 ms per byte, so 50 bytes get 600 ms. When the time runs out
    // WriteFile can still succeed with a smaller count, which is why callers compare counts.
    timeouts.WriteTotalTimeoutMultiplier = 10;
    timeouts.WriteTotalTimeoutConstant = 100;
    if (!SetLine(port, baud) || !SetCommTimeouts(port, &timeouts)) {
        CloseHandle(port);
        return NULL;
    }
    return port;
}

int ComSetBaud(HANDLE port, DWORD baud) {
    return port ? SetLine(port, baud) : 0;
}

void ComClose(HANDLE port) {
    if (!port) return;
    // Only the receive side is purged, so a command written just before closing is not thrown away
    // here.
    PurgeComm(port, PURGE_RXCLEAR | PURGE_RXABORT);
    CloseHandle(port);
}

// A failed query looks like an empty queue, so polling loops run on to their limit.
DWORD ComBytesWaiting(HANDLE port) {
    DWORD errors = 0;
    COMSTAT stat;
    memset(&stat, 0, sizeof stat);
    if (!port || !ClearCommError(port, &errors, &stat)) return 0;
    return stat.cbInQue;
}

DWORD ComRead(HANDLE port, void* buffer, DWORD count) {
    DWORD done = 0;
    if (!port || !ReadFile(port, buffer, count, &done, NULL)) return 0;
    return done;
}

DWORD ComWrite(HANDLE port, const void* buffer, DWORD count) {
    DWORD done = 0;
    if (!port || !WriteFile(port, buffer, count, &done, NULL)) return 0;
    return done;
}

static int ComWriteText(HANDLE port, const char* text) {
    DWORD n = (DWORD)strlen(text);
    return ComWrite(port, text, n) == n;
}

// Returns all count bytes or takes none: a shorter answer stays in the queue when the limit
// passes. The first 100 polls do not sleep, which keeps quick answers quick.
DWORD ComReadExact(HANDLE port, void* buffer, DWORD count, DWORD limitMs) {
    DWORD start = GetTickCount();
    for (int polls = 0;; polls++) {
        if (ComBytesWaiting(port) >= count) return ComRead(port, buffer, count);
        if (Elapsed(start) >= limitMs) return 0;
        if (polls >= 100) Sleep(1);
    }
}

// Returns the number of bytes, line feed included; 0 means silence. The limit covers the whole
// line, and when it passes, the part read so far is returned. The login depends on this, because a
// prompt may come without a line feed.
DWORD ComReadLine(HANDLE port, char* buffer, DWORD capacity, DWORD limitMs) {
    if (!buffer || capacity == 0) return 0;
    DWORD n = 0;
    DWORD start = GetTickCount();
    while (n + 1 < capacity && Elapsed(start) < limitMs) {
        if (!ComBytesWaiting(port)) {
            Sleep(1);
            continue;
        }
        char c;
        if (ComRead(port, &c, 1) != 1) continue;
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return n;
}

// Compares the end of the input with each text and returns the position of the match from 1, or 0
// at the limit. The window is as long as the longest text: for "Outband" it keeps 7 bytes, so
// "xxOutband" matches on its last letter. Later bytes stay in the queue.
int ComWaitFor(HANDLE port, const char* texts, DWORD limitMs) {
    int count = xUtilMultiStrCount(texts);
    size_t longest = 0;
    for (int i = 0; i < count; i++) {
        size_t len = strlen(xUtilMultiStrNth(texts, i));
        if (len > longest) longest = len;
    }
    std::string window;
    DWORD start = GetTickCount();
    while (Elapsed(start) < limitMs) {
        char c;
        if (!ComBytesWaiting(port) || ComRead(port, &c, 1) != 1) {
            Sleep(1);
            continue;
        }
        window.push_back(c);
        if (window.size() > longest) window.erase(0, window.size() - longest);
        // Later texts are tried first, so of two that end at the same byte the one further back
        // wins.
        for (int i = count - 1; i >= 0; i--) {
            const char* text = xUtilMultiStrNth(texts, i);
            size_t len = strlen(text);
            if (len && len <= window.size() &&
                memcmp(window.data() + window.size() - len, text, len) == 0)
                return i + 1;
        }
    }
    return 0;
}

void ComPauseAndPurge(HANDLE port, DWORD ms) {
    if (ms) Sleep(ms);
    PurgeComm(port, PURGE_RXCLEAR);
    // Bytes the driver still had in flight.
    char scratch[256];
    // The bound of 64 reads, 16 KB in all, keeps a device that never stops sending from holding
    // the caller here.
    for (int i = 0; i < 64 && ComBytesWaiting(port); i++)
        ComRead(port, scratch, sizeof scratch);
}

void ComSendBreak(HANDLE port) {
    SetCommBreak(port);
    Sleep(500);
    ClearCommBreak(port);
}

static int IsCancelled(volatile LONG* cancel) {
    return cancel && DevAtomicGet(cancel);
}

struct WakeRow {
    DWORD baud;
    int attempts;
    DWORD waitMs;
};

// A silent console costs at least 7.9 s: 0.5 s of break and 10 waits of 100 ms, then twice 0.2 s
// of pause, 0.5 s of break and 10 waits of 250 ms.
static const WakeRow kWakeRows[] = {{115200, 10, 100}, {57600, 10, 250}, {38400, 10, 250}};

// On 1 the port is left at the rate that answered, and the login goes on with it. 0 covers
// silence, a refused rate and a cancel alike; the caller checks its own flag to tell them apart.
int ComWakeUp(HANDLE port, volatile LONG* cancel) {
    for (size_t row = 0; row < sizeof kWakeRows / sizeof kWakeRows[0]; row++) {
        if (IsCancelled(cancel) || !ComSetBaud(port, kWakeRows[row].baud)) return 0;
        if (row) Sleep(200);
        ComSendBreak(port);
        for (int i = 0; i < kWakeRows[row].attempts; i++) {
            ComPauseAndPurge(port, 0);
            ComWriteText(port, "\x1A");
            if (ComWaitFor(port, "Outband\0", kWakeRows[row].waitMs) && !IsCancelled(cancel)) {
                Sleep(250);
                ComWriteText(port, "\r");
                return 1;
            }
            if (IsCancelled(cancel)) return 0;
        }
    }
    return 0;
}

// Console lines lose CR, LF and blanks at both ends.
static char* TrimLine(char* line) {
    return xUtilTrim(line, " \t\r\n");
}

// Copies the n-th (from 0) blank-separated token of text, cut at size - 1.
static void CopyToken(char* dst, size_t size, const char* text, int n) {
    if (!dst) return;
    dst[0] = 0;
    const char* p = text;
    for (int i = 0;; i++) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p) return;
        const char* end = p;
        while (*end && *end != ' ' && *end != '\t')
            end++;
        if (i == n) {
            size_t len = (size_t)(end - p);
            if (len >= size) len = size - 1;
            memcpy(dst, p, len);
            dst[len] = 0;
            return;
        }
        p = end;
    }
}

static void CopyN(char* dst, size_t size, const char* src, size_t len) {
    if (len >= size) len = size - 1;
    memcpy(dst, src, len);
    dst[len] = 0;
}

// The device name of the line after the banner: the text between the first two double
// quotes, else the last word before the last comma, else none.
static void NameFromLine(const char* line, char* name, size_t size) {
    name[0] = 0;
    const char* q1 = strchr(line, '"');
    const char* q2 = q1 ? strchr(q1 + 1, '"') : NULL;
    if (q2) {
        CopyN(name, size, q1 + 1, (size_t)(q2 - q1 - 1));
        return;
    }
    // Without quotes, "router gate1, ready" gives "gate1": end stops at the comma and begin moves
    // back to the blank before the word.
    const char* comma = strrchr(line, ',');
    if (!comma) return;
    const char* end = comma;
    while (end > line && (end[-1] == ' ' || end[-1] == '\t'))
        end--;
    const char* begin = end;
    while (begin > line && begin[-1] != ' ' && begin[-1] != '\t')
        begin--;
    CopyN(name, size, begin, (size_t)(end - begin));
}

// Finds the key anywhere in the line; the result points at the closing NUL when no value follows.
static const char* AfterKey(const char* line, const char* key) {
    const char* p = strstr(line, key);
    if (!p) return NULL;
    p += strlen(key);
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// Reads until a line with '>' shows the prompt again and returns the decimal CONFIG-STATUS, or 0
// when cancelled or when 50 reads bring no prompt. Bits are only added to flags, so the caller
// clears them first.
int ComReadSysinfo(HANDLE port, char* clock, uint32_t* flags, uint32_t* featureWord,
                   uint32_t* hwMask, volatile LONG* cancel) {
    uint32_t localFlags = 0;
    uint32_t* f = flags ? flags : &localFlags;
    ComWriteText(port, "sysinfo\r");
    long configStatus = 0;
    int addresses = 0, zeroAddresses = 0;
    for (int i = 0; i < 50 && !IsCancelled(cancel); i++) {
        char buffer[256];
        if (!ComReadLine(port, buffer, sizeof buffer, 500)) continue;
        char* line = TrimLine(buffer);
        const char* v;
        if (strchr(line, '>')) {
            // The status bits become flags only at the prompt. A status of 48 is 0x30, so
            // DEVFLAG_NO_RESTART and DEVFLAG_CONFIG_10 are set.
            if (configStatus & 0x20) *f |= DEVFLAG_NO_RESTART;
            if (configStatus & 0x10) *f |= DEVFLAG_CONFIG_10;
            if (configStatus & 0x40) *f |= DEVFLAG_AUTO_DHCP;
            if (addresses && addresses == zeroAddresses) *f |= DEVFLAG_EMPTY_CONFIG;
            return (int)configStatus;
        }
        if ((v = AfterKey(line, "CONFIG-STATUS:")) != NULL) {
            configStatus = strtol(v, NULL, 10);
        } else if ((v = AfterKey(line, "FEATUREWORD:")) != NULL) {
            if (featureWord) *featureWord = (uint32_t)strtoul(v, NULL, 2);
            *f |= DEVFLAG_FEATUREWORD;
        } else if ((v = AfterKey(line, "HW-MASK:")) != NULL) {
            if (hwMask) *hwMask = (uint32_t)strtoul(v, NULL, 2);
            *f |= DEVFLAG_HW_MASK;
        } else if ((v = AfterKey(line, "TIME:")) != NULL) {
            if (clock) xUtilCopyText(clock, 19, v);
            *f |= DEVFLAG_HAS_CLOCK;
            if (strtoull(v, NULL, 10) != 0) *f |= DEVFLAG_CLOCK_VALID;
        } else if ((v = AfterKey(line, "INTRANET-ADDRESS:")) != NULL ||
                   (v = AfterKey(line, "IP-ADDRESS:")) != NULL) {
            addresses++;
            if (strncmp(v, "0.0.0.0", 7) == 0 && (v[7] == 0 || v[7] == ' ')) zeroAddresses++;
        }
    }
    return 0;
}

// Moves through states line by line: 0 seeks the banner, 1 takes version and serial number up to
// an empty line, 2 takes the name line, 3 to 5 handle the password. Output pointers may be null;
// the others need room for the sizes used here. Returns 0 when cancelled.
int serial_login_olvarn(HANDLE port, const char* password, char* deviceType, char* firmwareVersion,
                        char* firmwareDate, char* serialNumber, char* name, char* clock,
                        uint32_t* flags, uint32_t* featureWord, uint32_t* hwMask,
                        volatile LONG* cancel) {
    static const char bannerWords[] = "| FENUL \0| SITRANE \0| ORDA \0 OLVARN \0";
    static const char typePrefixes[] = "| \0|  \0| ORDA \0| SITRANE \0| FENUL \0";
    if (flags) *flags = 0;
    char type[64] = "", found[64] = "";
    int state = 0;
    for (int i = 0; i < 20; i++) {
        if (IsCancelled(cancel)) return 0;
        char buffer[256];
        // A single silence of 500 ms ends the dialogue in any state.
        if (!ComReadLine(port, buffer, sizeof buffer, 500)) break;
        char* line = TrimLine(buffer);
        size_t len = strlen(line);
        if (state == 0) {
            if (!xUtilMultiStrFindAny(line, bannerWords, NULL)) continue;
            const char* rest = NULL;
            if (xUtilMultiStrFindAny(line, typePrefixes, &rest))
                xUtilCopyText(type, sizeof type, rest);
            if (deviceType) xUtilCopyText(deviceType, 64, type);
            state = 1;
            continue;
        }
        if (state == 1) {
            const char* v;
            if ((v = strstr(line, "| Ver. ")) != NULL) {
                // For "| Ver. 9.10.0426 / 05.02.2016" token 0 is the version, token 1 the slash
                // and token 2 the date.
                CopyToken(firmwareVersion, 10, v + 7, 0);
                CopyToken(firmwareDate, 12, v + 7, 2);
            } else if ((v = strstr(line, "| SN.  ")) != NULL) {
                CopyToken(serialNumber, 16, v + 7, 0);
            } else if (len == 0) {
                state = 2;
            }
            continue;
        }
        if (state == 2) {
            if (len == 0) continue;
            NameFromLine(line, found, sizeof found);
            state = 3;
            continue;
        }
        // States 3 to 5: the password dialogue.
        if (strchr(line, '>')) {
            // A device that asks for no password gets here straight from state 3, with nothing
            // sent.
            if (name) xUtilCopyText(name, 64, found[0] ? found : type);
            ComReadSysinfo(port, clock, flags, featureWord, hwMask, cancel);
            return DEV_STATUS_OK;
        }
        // The first prompt gets the password, the second a bare CR, and later ones no answer.
        if (len && line[len - 1] == ':') {
            if (state == 3) {
                ComWriteText(port, password ? password : "");
                ComWriteText(port, "\r");
                state = 4;
            } else if (state == 4) {
                ComWriteText(port, "\r");
                state = 5;
            }
            continue;
        }
        // After the password, other text without a '/' counts as a refusal. In state 5 this test
        // no longer applies.
        if (state == 4 && len && !strchr(line, '/')) {
            if (name) xUtilCopyText(name, 64, found[0] ? found : type);
            return DEV_STATUS_WRONG_PASSWORD;
        }
    }
    ComSendBreak(port);
    return DEV_STATUS_NO_RESPONSE;
}
