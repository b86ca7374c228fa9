// Device commands over TFTP: the remote file names, the answer checks and the status codes.
// Remote names carry the device password in front of the command word, so they are never
// traced or printed; traces name the command word only.
#include <winsock2.h>

#include "brontav/device/device.h"

#include <string.h>

static volatile LONG socketsAvailable;

int DevSocketsStart(void) {
    WSADATA data;
    int ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    DevAtomicSet(&socketsAvailable, ok);
    return ok;
}

void DevSocketsStop(void) {
    if (DevAtomicGet(&socketsAvailable)) WSACleanup();
    DevAtomicSet(&socketsAvailable, 0);
}

int DevSocketsAvailable(void) {
    return DevAtomicGet(&socketsAvailable) != 0;
}

// Status of a command after a failed transfer.
static int FailureStatus(int sysinfo, volatile LONG* cancel) {
    LONG error = DevAtomicGet(&TftpLastError);
    if (error == 4) return sysinfo ? DEV_STATUS_UNKNOWN : DEV_STATUS_WRONG_PASSWORD;
    if (error == -1) return DEV_STATUS_NO_RESPONSE;
    if (error == 2) return DEV_STATUS_ACCESS_DENIED;
    if (error != 0) return DEV_STATUS_UNKNOWN;
    if (cancel && DevAtomicGet(cancel)) return DEV_STATUS_NONE;
    return DEV_STATUS_IP_ERROR;
}

// password + command word (+ suffix); 0 when it does not fit.
static int MakeName(char* name, size_t size, const char* password, const char* command,
                    const char* suffix) {
    int n = snprintf(name, size, "%s%s%s", password ? password : "", command, suffix ? suffix : "");
    return n > 0 && (size_t)n < size;
}

// Reads a command's answer into a scratch stream that is dropped.
static int ReadAndDiscard(uint32_t address, uint16_t port, const char* name, int timeoutMs,
                          int blockSize, volatile LONG* cancel) {
    FILE* scratch = xUtilCreateTempStream("QVF", 1);
    if (!scratch) return DEV_STATUS_UNKNOWN;
    int ok = TftpReadFile(address, port, name, scratch, timeoutMs, blockSize, NULL, cancel);
    fclose(scratch);
    return ok ? DEV_STATUS_OK : FailureStatus(0, cancel);
}

int TftpReadSysinfo(uint32_t address, uint16_t port, char* buffer, size_t size, int timeoutMs,
                    int blockSize, volatile LONG* cancel) {
    if (size) buffer[0] = 0;
    if (!DevSocketsAvailable()) return DEV_STATUS_IP_ERROR;
    TraceMsg("Brontavel.Tftp.TftpReadSysinfo();\n");
    FILE* scratch = xUtilCreateTempStream("QVF", 1);
    if (!scratch) return DEV_STATUS_UNKNOWN;
    if (!TftpReadFile(address, port, "sysinfo", scratch, timeoutMs, blockSize, NULL, cancel)) {
        fclose(scratch);
        return FailureStatus(1, cancel);
    }
    rewind(scratch);
    size_t n = size ? fread(buffer, 1, size - 1, scratch) : 0;
    if (size) buffer[n] = 0;
    fclose(scratch);
    return DEV_STATUS_OK;
}

int TftpReadConfig(uint32_t address, uint16_t port, const char* password, FILE* stream,
                   int timeoutMs, int blockSize, volatile LONG* progress, volatile LONG* cancel) {
    if (!DevSocketsAvailable()) return DEV_STATUS_IP_ERROR;
    TraceMsg("Brontavel.Tftp.TftpReadConfig();\n");
    char name[160];
    if (!MakeName(name, sizeof name, password, "readconfig", NULL)) return DEV_STATUS_UNKNOWN;
    int ok = TftpReadFile(address, port, name, stream, timeoutMs, blockSize, progress, cancel);
    SecureZeroMemory(name, sizeof name);
    if (!ok) return FailureStatus(0, cancel);
    // A device that refused the password sends a text that names the command instead.
    rewind(stream);
    char line[1024];
    while (fgets(line, sizeof line, stream)) {
        if (strstr(line, "readconfig")) return DEV_STATUS_WRONG_PASSWORD;
        char* text = xUtilTrim(line, " \r\n");
        if (text[0] == '[' && strchr(text, ']')) {
            rewind(stream);
            return DEV_STATUS_OK;
        }
    }
    return DEV_STATUS_UNKNOWN;
}

int TftpWriteConfig(uint32_t address, uint16_t port, const char* password, FILE* stream,
                    int timeoutMs, int blockSize, volatile LONG* progress) {
    if (!DevSocketsAvailable()) return DEV_STATUS_IP_ERROR;
    TraceMsg("Brontavel.Tftp.TftpWriteConfig();\n");
    char name[160];
    if (!MakeName(name, sizeof name, password, "writeconfig", NULL)) return DEV_STATUS_UNKNOWN;
    int ok = TftpWriteFile(address, port, name, stream, timeoutMs, blockSize, progress, NULL);
    SecureZeroMemory(name, sizeof name);
    rewind(stream);
    return ok ? DEV_STATUS_OK : FailureStatus(0, NULL);
}

int TftpWriteFlash(uint32_t address, uint16_t port, const char* password, FILE* file, int32_t mode,
                   int timeoutMs, int blockSize, volatile LONG* progress) {
    if (!DevSocketsAvailable()) return DEV_STATUS_IP_ERROR;
    TraceMsg("Brontavel.Tftp.TftpWriteFlash(); mode %d\n", (int)mode);
    char suffix[32];
    uint32_t word = (uint32_t)mode;
    if (word & 0xFFFF)
        snprintf(suffix, sizeof suffix, "_%d_%d", (int)(word & 0xFFFF), (int)(word >> 16));
    else
        snprintf(suffix, sizeof suffix, "_0");
    char name[160];
    if (!MakeName(name, sizeof name, password, "writeflash", suffix)) return DEV_STATUS_UNKNOWN;
    int ok = TftpWriteFile(address, port, name, file, timeoutMs, blockSize, progress, NULL);
    SecureZeroMemory(name, sizeof name);
    rewind(file);
    return ok ? DEV_STATUS_OK : FailureStatus(0, NULL);
}

int TftpActivateImage(uint32_t address, uint16_t port, const char* password, int image,
                      int timeoutMs, int blockSize, volatile LONG* cancel) {
    if (!DevSocketsAvailable()) return DEV_STATUS_IP_ERROR;
    TraceMsg("Brontavel.Tftp.TftpActivateImage(); image %d\n", image);
    char suffix[16], name[160];
    snprintf(suffix, sizeof suffix, "_%d", image);
    if (!MakeName(name, sizeof name, password, "activateimage", suffix)) return DEV_STATUS_UNKNOWN;
    int status = ReadAndDiscard(address, port, name, timeoutMs, blockSize, cancel);
    SecureZeroMemory(name, sizeof name);
    return status;
}

int TftpSetTime(uint32_t address, uint16_t port, const char* password, const char* clock,
                int timeoutMs, int blockSize, volatile LONG* cancel) {
    if (!DevSocketsAvailable()) return DEV_STATUS_IP_ERROR;
    TraceMsg("Brontavel.Tftp.TftpSetTime();\n");
    char suffix[24], name[160];
    snprintf(suffix, sizeof suffix, "_p%.18s", clock ? clock : "");
    if (!MakeName(name, sizeof name, password, "time", suffix)) return DEV_STATUS_UNKNOWN;
    int status = ReadAndDiscard(address, port, name, timeoutMs, blockSize, cancel);
    SecureZeroMemory(name, sizeof name);
    return status;
}
