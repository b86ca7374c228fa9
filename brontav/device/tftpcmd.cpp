// Device commands over TFTP: the remote file names, the answer checks and the status codes.
// Remote names carry the device password in front of the command word, so they are never
// traced or printed; traces name the command word only.
#include <winsock2.h>

#include "brontav/device/device.h"

#include <string.h>

// A device command is one TFTP transfer whose remote name is the password, the command word and a
// suffix run together. Commands that ask for something read a file, and commands that deliver
// something write the caller's stream. DevSocketsStart has to succeed first, because the commands
// return DEV_STATUS_IP_ERROR while the socket flag is 0. RunCommand makes the transfer and
// FailureStatus turns the shared TftpLastError into a status code. Streams passed in stay open for
// the caller, while scratch streams are closed here.
static volatile LONG g_socketsAvailable;

int DevSocketsStart(void) {
    WSADATA data;
    int ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    DevAtomicSet(&g_socketsAvailable, ok);
    return ok;
}

void DevSocketsStop(void) {
    // The flag pairs WSACleanup with a successful WSAStartup; clearing it afterwards makes a
    // second stop do nothing.
    if (DevAtomicGet(&g_socketsAvailable)) WSACleanup();
    DevAtomicSet(&g_socketsAvailable, 0);
}

int DevSocketsAvailable(void) {
    return DevAtomicGet(&g_socketsAvailable) != 0;
}

// Status of a command after a failed transfer.
static int FailureStatus(int sysinfo, volatile LONG* cancel) {
    // The transfer error outranks a cancel: error -1 gives DEV_STATUS_NO_RESPONSE even if cancel
    // is set. Only error 0 looks at the flag, giving DEV_STATUS_NONE when it is set and
    // DEV_STATUS_IP_ERROR when it is clear or absent.
    LONG error = DevAtomicGet(&TftpLastError);
    if (error == 4) return sysinfo ? DEV_STATUS_UNKNOWN : DEV_STATUS_WRONG_PASSWORD;
    if (error == -1) return DEV_STATUS_NO_RESPONSE;
    if (error == 2) return DEV_STATUS_ACCESS_DENIED;
    if (error != 0) return DEV_STATUS_UNKNOWN;
    if (cancel && DevAtomicGet(cancel)) return DEV_STATUS_NONE;
    return DEV_STATUS_IP_ERROR;
}

// One command transfer under the remote name password + command + suffix, which is wiped
// afterwards; the status of the command.
static int RunCommand(int write, uint32_t address, uint16_t port, const char* password,
                      const char* command, const char* suffix, FILE* stream, int timeoutMs,
                      int blockSize, volatile LONG* progress, volatile LONG* cancel) {
    char name[160];
    int n = snprintf(name, sizeof name, "%s%s%s", password ? password : "", command,
                     suffix ? suffix : "");
    // snprintf returns the length it needed, so a name of 160 characters or more was cut. It is
    // refused because a shortened name would be a different command; 159 characters still pass.
    if (n <= 0 || (size_t)n >= sizeof name) return DEV_STATUS_UNKNOWN;
    int ok =
        write ? TftpWriteFile(address, port, name, stream, timeoutMs, blockSize, progress, cancel)
              : TftpReadFile(address, port, name, stream, timeoutMs, blockSize, progress, cancel);
    // A plain memset could be dropped by the compiler, as the buffer is not read again.
    SecureZeroMemory(name, sizeof name);
    return ok ? DEV_STATUS_OK : FailureStatus(0, cancel);
}

// Reads a command's answer into a scratch stream that is dropped.
static int ReadAndDiscard(uint32_t address, uint16_t port, const char* password,
                          const char* command, const char* suffix, int timeoutMs, int blockSize,
                          volatile LONG* cancel) {
    FILE* scratch = xUtilCreateTempStream("QVF", 1);
    if (!scratch) return DEV_STATUS_UNKNOWN;
    int status = RunCommand(0, address, port, password, command, suffix, scratch, timeoutMs,
                            blockSize, NULL, cancel);
    fclose(scratch);
    return status;
}

int TftpReadSysinfo(uint32_t address, uint16_t port, char* buffer, size_t size, int timeoutMs,
                    int blockSize, volatile LONG* cancel) {
    // The buffer is emptied before the first check, so a failed call leaves an empty string. With
    // size 0 the buffer is not touched.
    if (size) buffer[0] = 0;
    if (!DevSocketsAvailable()) return DEV_STATUS_IP_ERROR;
    TraceMsg("Brontavel.Tftp.TftpReadSysinfo();\n");
    FILE* scratch = xUtilCreateTempStream("QVF", 1);
    if (!scratch) return DEV_STATUS_UNKNOWN;
    if (!TftpReadFile(address, port, "sysinfo", scratch, timeoutMs, blockSize, NULL, cancel)) {
        fclose(scratch);
        // No password goes out with sysinfo, so the 1 makes error 4 an unknown failure instead of
        // a wrong password.
        return FailureStatus(1, cancel);
    }
    rewind(scratch);
    // One byte is kept for the terminator: with size 512 at most 511 bytes are read, and a longer
    // answer is cut without an error.
    size_t n = size ? fread(buffer, 1, size - 1, scratch) : 0;
    if (size) buffer[n] = 0;
    fclose(scratch);
    return DEV_STATUS_OK;
}

int TftpReadConfig(uint32_t address, uint16_t port, const char* password, FILE* stream,
                   int timeoutMs, int blockSize, volatile LONG* progress, volatile LONG* cancel) {
    if (!DevSocketsAvailable()) return DEV_STATUS_IP_ERROR;
    TraceMsg("Brontavel.Tftp.TftpReadConfig();\n");
    int status = RunCommand(0, address, port, password, "readconfig", NULL, stream, timeoutMs,
                            blockSize, progress, cancel);
    if (status != DEV_STATUS_OK) return status;
    // A device that refused the password sends a text that names the command instead.
    rewind(stream);
    char line[1024];
    // A completed transfer does not prove that a configuration arrived, so the first telling line
    // decides. Blank and other lines are passed over, "[Main]" means success, and a text that ends
    // without either sign gives DEV_STATUS_UNKNOWN.
    while (fgets(line, sizeof line, stream)) {
        if (strstr(line, "readconfig")) return DEV_STATUS_WRONG_PASSWORD;
        char* text = xUtilTrim(line, " \r\n");
        if (text[0] == '[' && strchr(text, ']')) {
            // The scan has used up the first lines, and the caller needs the stream from its
            // start.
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
    int status = RunCommand(1, address, port, password, "writeconfig", NULL, stream, timeoutMs,
                            blockSize, progress, NULL);
    rewind(stream);
    return status;
}

int TftpWriteFlash(uint32_t address, uint16_t port, const char* password, FILE* file, int32_t mode,
                   int timeoutMs, int blockSize, volatile LONG* progress) {
    if (!DevSocketsAvailable()) return DEV_STATUS_IP_ERROR;
    TraceMsg("Brontavel.Tftp.TftpWriteFlash(); mode %d\n", (int)mode);
    char suffix[32];
    uint32_t word = (uint32_t)mode;
    // The mode packs two 16-bit numbers, low word first in the name: 0x00020001 becomes "_1_2".
    // With a low word of 0 the high word is ignored, so 0x00030000 becomes "_0".
    if (word & 0xFFFF)
        snprintf(suffix, sizeof suffix, "_%d_%d", (int)(word & 0xFFFF), (int)(word >> 16));
    else
        snprintf(suffix, sizeof suffix, "_0");
    int status = RunCommand(1, address, port, password, "writeflash", suffix, file, timeoutMs,
                            blockSize, progress, NULL);
    // JobUpload sends the same file to one record after another, so it goes back to the start even
    // after a failure.
    rewind(file);
    return status;
}

int TftpActivateImage(uint32_t address, uint16_t port, const char* password, int image,
                      int timeoutMs, int blockSize, volatile LONG* cancel) {
    if (!DevSocketsAvailable()) return DEV_STATUS_IP_ERROR;
    TraceMsg("Brontavel.Tftp.TftpActivateImage(); image %d\n", image);
    char suffix[16];
    snprintf(suffix, sizeof suffix, "_%d", image);
    return ReadAndDiscard(address, port, password, "activateimage", suffix, timeoutMs, blockSize,
                          cancel);
}

int TftpSetTime(uint32_t address, uint16_t port, const char* password, const char* clock,
                int timeoutMs, int blockSize, volatile LONG* cancel) {
    if (!DevSocketsAvailable()) return DEV_STATUS_IP_ERROR;
    TraceMsg("Brontavel.Tftp.TftpSetTime();\n");
    char suffix[24];
    // The precision limits the clock text to 18 characters, so prefix, text and terminator take at
    // most 21 of the 24 bytes.
    snprintf(suffix, sizeof suffix, "_p%.18s", clock ? clock : "");
    return ReadAndDiscard(address, port, password, "time", suffix, timeoutMs, blockSize, cancel);
}
