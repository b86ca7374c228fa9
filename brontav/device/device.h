// Device access: the device record, TFTP commands, device information text, firmware file
// header, the serial console with XMODEM, dial-up networking, device operations by connection
// kind, the search and the job worker.
// Addresses are IPv4 in network byte order. Sources that need sockets include winsock2.h
// before this header; the header itself needs none.
#pragma once

#include "xutil/xutil.h"
#include "brontav/model/cfg.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// ---------------------------------------------------------------------------------------------
// Shared status words
//
// Words that the worker and the user interface thread both touch (status, progress, cancel
// flags, the busy flag, search progress) are read and written through these.

inline LONG DevAtomicGet(volatile LONG* word) {
    return InterlockedCompareExchange(word, 0, 0);
}
inline void DevAtomicSet(volatile LONG* word, LONG value) {
    InterlockedExchange(word, value);
}

// ---------------------------------------------------------------------------------------------
// Device record

enum { DEVICE_IF_IP = 0, DEVICE_IF_DIALUP = 1, DEVICE_IF_SERIAL = 2 };

// DeviceStatus codes.
enum {
    DEV_STATUS_NONE = 0,
    DEV_STATUS_CHECKING = 100,
    DEV_STATUS_READING = 102,
    DEV_STATUS_WRITING = 103,
    DEV_STATUS_UPLOADING = 104,
    DEV_STATUS_UPDATING = 105,
    DEV_STATUS_ACTIVATING = 106,
    DEV_STATUS_SETTING_CLOCK = 107,
    DEV_STATUS_RESTARTING = 109,
    DEV_STATUS_OK = 110,
    DEV_STATUS_NO_INTERFACE = 111,
    DEV_STATUS_SERIAL_ERROR = 112,
    DEV_STATUS_IP_ERROR = 113,
    DEV_STATUS_DIALUP_ERROR = 114,
    DEV_STATUS_NO_RESPONSE = 115,
    DEV_STATUS_WRONG_PASSWORD = 116,
    DEV_STATUS_ACCESS_DENIED = 117,
    DEV_STATUS_UNKNOWN = 118,
};

// DeviceFlags bits, learned from the device information.
#define DEVFLAG_EMPTY_CONFIG 0x0001
#define DEVFLAG_CONFIG_10 0x0002
#define DEVFLAG_NO_RESTART 0x0004
#define DEVFLAG_QUASOLT 0x0008
#define DEVFLAG_MULTI_IMAGE 0x0010
#define DEVFLAG_ASYMMETRIC_IMAGES 0x0020
#define DEVFLAG_AUTO_DHCP 0x0040
#define DEVFLAG_DHCP_ADDRESS 0x0080
#define DEVFLAG_HAS_CLOCK 0x0100
#define DEVFLAG_CLOCK_VALID 0x0200
#define DEVFLAG_FEATUREWORD 0x0400
#define DEVFLAG_HW_MASK 0x0800
#define DEVFLAG_HIDDEN_VALUES 0x1000

// ProgressPhase codes.
enum {
    PROGRESS_NONE = 0,
    PROGRESS_LINES = 200,
    PROGRESS_BYTES = 201,
    PROGRESS_FIRMWARE = 202,
    PROGRESS_DIALING = 203,
};

struct FirmwareStatus {
    int32_t activeImage;
    int32_t testImage;
    int32_t thirdValue;
    int32_t imageCount;
    char imageVersions[128]; // multi-string
    char imageDates[128];    // multi-string
};

struct DeviceEntry {
    int32_t interfaceKind;
    int32_t checkAtStart;
    uint32_t ipAddress;
    uint32_t altAddresses[32];
    int32_t tftpTimeout; // seconds
    uint16_t tftpPort;   // 0 = 69
    char phoneNumber[64];
    char rasEntryName[64];
    int32_t hangUpDelay;
    uint32_t rasError;
    HANDLE rasConnection;
    char comPort[16];
    char description[256];
    char password[64];
    int32_t passwordUnsaved;
    volatile LONG status;
    uint32_t flags;
    uint32_t featureWord;
    uint32_t hwMask;
    char name[64];
    char deviceType[64];
    char firmwareVersion[10];
    char firmwareDate[12];
    char serialNumber[16];
    char macAddress[14];
    char hwRelease[5];
    char cSysTime[19];
    FirmwareStatus firmwareStatus;
    FILE* configStream;
    CfgDescription* cfgDescription;
    WizDescription* wizDescription; // (WizDescription*)-1 after the default wizard
    char* filePath;                 // heap text owned by the record
    char* fileDescription;          // heap text owned by the record
    int32_t jobParam;
    volatile LONG progressPhase;
    volatile LONG progressCount;
    volatile LONG progressTotal;
    volatile LONG cancelRequested;
    volatile LONG rateValid;
    DeviceEntry* nextInChain;
    DeviceEntry* nextInFolder;
};

struct DeviceChain {
    int32_t count;
    DeviceEntry* pFirst;
};

// Search request flags.
#define SEARCH_SERIAL 1
#define SEARCH_LAN 2
#define SEARCH_WAN 4
#define SEARCH_STARTUP 8
#define SEARCH_MAX_RESULTS 1024

// Search phases (progress texts 2163-2165).
enum {
    SEARCH_PHASE_IDLE = 0,
    SEARCH_PHASE_SERIAL = 400,
    SEARCH_PHASE_LAN = 401,
    SEARCH_PHASE_WAN = 402
};

struct SearchRequest {
    DeviceEntry* results; // SEARCH_MAX_RESULTS records, right behind the head
    int32_t resultCount;
    uint32_t searchFlags;
    uint32_t remoteAddress;
    uint32_t remoteNetmask;
    char currentComPort[16];
    volatile LONG phase;
    volatile LONG foundCount;
    volatile LONG cancelRequested;
};

// A zeroed request with room for the results behind it; free with free().
SearchRequest* SearchRequestNew(void);

// Worker messages.
#define WMU_BUSY (WM_USER + 1)
#define WMU_WORKERDONE (WM_USER + 2)
#define WMU_STARTUPCHECK 1027
#define WMU_SEARCH 1028
#define WMU_CHECK 1029
#define WMU_CHECKALL 1030
#define WMU_READCONFIG 1031
#define WMU_READWIZARD 1032
#define WMU_READPRINT 1033
#define WMU_WRITECONFIG 1034
#define WMU_RELEASECONFIG 1035
#define WMU_SAVETOFILE 1036
#define WMU_RESTOREFILE 1037
#define WMU_UPLOADFIRMWARE 1038
#define WMU_ACTIVATEIMAGE 1039
#define WMU_SETTIME 1040

// String id of a status code's list text (2130-2147), or 0 for a code without text.
int DevStatusTextId(int status);
// English list text of a status code; "" for a code without text.
const char* DevStatusText(int status);

// ---------------------------------------------------------------------------------------------
// Sockets layer (started by the program; every network command needs it)

// WSAStartup 2.2; 1 when the sockets layer is available.
int DevSocketsStart(void);
void DevSocketsStop(void);
int DevSocketsAvailable(void);

// ---------------------------------------------------------------------------------------------
// TFTP client and device commands

#define TFTP_MAX_BLOCK 8192

// 0 none, -1 no answer or protocol violation, else the code of a received ERROR packet.
extern volatile LONG TftpLastError;

// Transfers return 1 or 0 with TftpLastError set. port 0 = 69; blockSize 0 = 8192. progress
// and cancel may be NULL.
int TftpReadFile(uint32_t address, uint16_t port, const char* remoteName, FILE* stream,
                 int timeoutMs, int blockSize, volatile LONG* progress, volatile LONG* cancel);
int TftpWriteFile(uint32_t address, uint16_t port, const char* remoteName, FILE* stream,
                  int timeoutMs, int blockSize, volatile LONG* progress, volatile LONG* cancel);

// Device commands; each returns a DeviceStatus code.
int TftpReadSysinfo(uint32_t address, uint16_t port, char* buffer, size_t size, int timeoutMs,
                    int blockSize, volatile LONG* cancel);
int TftpReadConfig(uint32_t address, uint16_t port, const char* password, FILE* stream,
                   int timeoutMs, int blockSize, volatile LONG* progress, volatile LONG* cancel);
int TftpWriteConfig(uint32_t address, uint16_t port, const char* password, FILE* stream,
                    int timeoutMs, int blockSize, volatile LONG* progress);
int TftpWriteFlash(uint32_t address, uint16_t port, const char* password, FILE* file, int32_t mode,
                   int timeoutMs, int blockSize, volatile LONG* progress);
int TftpActivateImage(uint32_t address, uint16_t port, const char* password, int image,
                      int timeoutMs, int blockSize, volatile LONG* cancel);
int TftpSetTime(uint32_t address, uint16_t port, const char* password, const char* clock,
                int timeoutMs, int blockSize, volatile LONG* cancel);

// ---------------------------------------------------------------------------------------------
// Device information text

// Splits text in place; every output may be NULL. Sizes: deviceType, name 64; version 10;
// date 12; serial 16; mac 14; address texts 16; hwRelease 5; clock 19. Returns 1 when each
// of the six identity keys appeared exactly once.
int DevParseSysinfo(char* text, char* deviceType, char* firmwareVersion, char* firmwareDate,
                    char* serialNumber, char* name, char* macAddress, char* lanAddress,
                    char* lanNetmask, char* hwRelease, char* clock, FirmwareStatus* status,
                    uint32_t* flags, uint32_t* featureWord, uint32_t* hwMask);

// ---------------------------------------------------------------------------------------------
// Firmware file header

enum {
    QVX_NONE = 0,
    QVX_UNKNOWN = 1,
    QVX_LOADER = 2,
    QVX_FIRMWARE = 3,
    QVX_UPDATE = 4,
    QVX_DATA = 5
};
#define QVX_HEADER_SIZE 128

// Outputs may be NULL; sizes: description 41, version 10, fromVersion 5, date 9, language
// 256. Returns the QvxKind.
int ReadQvxHeader(const char* path, char* description, char* version, char* fromVersion, char* date,
                  char* language, int* waitMinutes);
// Name of the language of the first installed locale with this telephone country code,
// without a bracketed region; "" when none has it. Static buffer.
const char* CountryLanguageName(int countryCode);

// ---------------------------------------------------------------------------------------------
// Device operations by connection kind (1 or 0 with a DeviceStatus in the record)

int DevCheck(DeviceEntry* device);
FILE* DevReadConfig(DeviceEntry* device);
int DevWriteConfig(DeviceEntry* device, FILE* stream);
int DevUploadFirmware(DeviceEntry* device, FILE* file, int32_t mode);
int DevActivateImage(DeviceEntry* device, int image);
int DevSetTime(DeviceEntry* device, const char* clock);
// waitFlags: 1 the device restarts (4 s pause, 20 s more), 2 try the alternative addresses.
int DevWaitReachable(DeviceEntry* device, int waitFlags, int extraSeconds);

int DevCheckIp(DeviceEntry* device);
FILE* DevReadConfigIp(DeviceEntry* device);
int DevWriteConfigIp(DeviceEntry* device, FILE* stream);
int DevUploadFirmwareIp(DeviceEntry* device, FILE* file, int32_t mode);
int DevActivateImageIp(DeviceEntry* device, int image);
int DevSetTimeIp(DeviceEntry* device, const char* clock);
int DevWaitReachableIp(DeviceEntry* device, int waitFlags, int extraSeconds);
int DevCheckSerial(DeviceEntry* device);
FILE* DevReadConfigSerial(DeviceEntry* device);
int DevWriteConfigSerial(DeviceEntry* device, FILE* stream);
int DevUploadFirmwareSerial(DeviceEntry* device, FILE* file);
int DevWaitReachableSerial(DeviceEntry* device, int waitFlags, int extraSeconds);
int DevWaitReachableDialup(DeviceEntry* device, int waitFlags, int extraSeconds);

// Scale in percent of the fixed pauses around commands (before a configuration read, after an
// upload, an activation or a clock change, before asking a restarting device); tests shorten
// them. 100 (or 0) keeps the normal pauses.
void DevSetPauseScale(int percent);

// ---------------------------------------------------------------------------------------------
// Serial console access and XMODEM
//
// A port is the handle of an open COM port, NULL for none. Time limits are in milliseconds;
// cancel flags may be NULL and are only read.

// The "nortscts" option: 1 switches the hardware handshake off for ports opened afterwards.
void ComSetNoRtsCts(int off);
int ComGetNoRtsCts(void);
HANDLE ComOpen(const char* name, DWORD baud);
int ComSetBaud(HANDLE port, DWORD baud);
// Discards pending input and closes; NULL is ignored.
void ComClose(HANDLE port);
DWORD ComBytesWaiting(HANDLE port);
DWORD ComRead(HANDLE port, void* buffer, DWORD count);
DWORD ComWrite(HANDLE port, const void* buffer, DWORD count);
// Waits until count bytes are waiting and reads them; 0 when the limit passes first.
DWORD ComReadExact(HANDLE port, void* buffer, DWORD count, DWORD limitMs);
// One line (LF kept), at most capacity - 1 bytes, or what came before the limit; NUL-terminated.
DWORD ComReadLine(HANDLE port, char* buffer, DWORD capacity, DWORD limitMs);
// 1-based index of the text of the multi-string with which the received bytes end; 0 at the
// limit.
int ComWaitFor(HANDLE port, const char* texts, DWORD limitMs);
void ComPauseAndPurge(HANDLE port, DWORD ms);
void ComSendBreak(HANDLE port);
// 1 when the console answered at one of its rates (115200, 57600, 38400).
int ComWakeUp(HANDLE port, volatile LONG* cancel);
// Outputs may be NULL; sizes: deviceType, name 64; version 10; date 12; serial 16; clock 19.
// Returns 110 logged in, 116 password refused, 115 no console, 0 cancelled.
int serial_login_olvarn(HANDLE port, const char* password, char* deviceType, char* firmwareVersion,
                        char* firmwareDate, char* serialNumber, char* name, char* clock,
                        uint32_t* flags, uint32_t* featureWord, uint32_t* hwMask,
                        volatile LONG* cancel);
// Runs the console's "sysinfo"; or-s the learned flags in. Returns the configuration status.
int ComReadSysinfo(HANDLE port, char* clock, uint32_t* flags, uint32_t* featureWord,
                   uint32_t* hwMask, volatile LONG* cancel);

enum { XMODEM_OK = 0, XMODEM_WRITE_ERROR = 1, XMODEM_NO_ANSWER = 2, XMODEM_CANCELLED = 3 };
// Sends the file from its current position; progress receives the position of each block.
int XmodemSendResult(HANDLE port, FILE* file, volatile LONG* progress);
// 1 on success.
int XmodemSend(HANDLE port, FILE* file, volatile LONG* progress);

// ---------------------------------------------------------------------------------------------
// Dial-up networking
//
// The remote access library is loaded at run time; without it every routine returns 0. At
// most one connection is open at a time.

extern DeviceEntry* volatile DialupActiveDevice;
int DialupLoad(void);
void DialupUnload(void);
int DialupAvailable(void);
int DialupSetEntry(DeviceEntry* device);
int DialupEditEntry(DeviceEntry* device, HWND owner);
int DialupDeleteEntry(DeviceEntry* device);
int DialupConnect(DeviceEntry* device);
// now 1 hangs up at once, 0 after the active device's hangUpDelay seconds.
int DialupHangUp(int now);
// The text of the record's rasError; static buffer.
const char* DialupErrorText(DeviceEntry* device);
// Our address for the PPP link in a private network that no local interface uses (network
// byte order).
uint32_t DialupPickClientAddress(void);
// The choice itself: own addresses (count -1 when they could not be looked up) and the random
// number whose last octet is moved into 2..253.
uint32_t DialupPickAddressFrom(const uint32_t* own, int count, uint32_t random);

// ---------------------------------------------------------------------------------------------
// Device search

int SearchDevices(SearchRequest* request);
// target 0xFFFFFFFF is the local network. Returns the number of devices found.
int TftpSearch(DeviceEntry* records, int capacity, uint32_t target, int durationMs,
               volatile LONG* found, volatile LONG* cancel);
// The search reads its [Options] from the configuration model's settings file (CfgGetIniPath).
// Port of the search requests (69; tests use their own).
void DevSetSearchPort(uint16_t port);

// ---------------------------------------------------------------------------------------------
// Job worker

extern HANDLE DeviceWorkerThread;
extern DWORD DeviceWorkerThreadId;
extern volatile LONG WorkerBusy;
extern DeviceEntry* volatile WorkerCurrentDevice;
extern SearchRequest* volatile WorkerCurrentSearch;

int StartDeviceWorker(void);
int StopDeviceWorker(HWND window);
int CancelDeviceJob(void);
// Thread locale of the worker on Windows NT (the user interface language); 0 leaves it.
void DevSetWorkerLocale(LCID locale);
// The configuration jobs (read, write, save to file, restore from file) of the worker; the
// result state, and the record at which the job stopped in *stop.
int DevRunConfigJob(UINT job, DeviceChain* chain, DeviceEntry** stop);

// Supplied by the shell: the chain of the window's device list, and the redraw of one row.
DeviceChain* DevListGetChain(HWND window);
int DevListUpdateDevice(DeviceEntry* device);

// ---------------------------------------------------------------------------------------------
// Firmware update description and matching
//
// The description is an INI file, one section per device family named by its device pattern.
// File names in it are bare names inside the description's own folder.

struct UpdateIniEntry {
    char pattern[256];
    char version[16];
    char date[16]; // DD.MM.YYYY when it came from a firmware header
    uint32_t featureMask;
    uint32_t featureValue;
};

struct UpdateIni {
    char path[MAX_PATH]; // full path of the description file
    int count;
    UpdateIniEntry* entries; // grown one entry at a time; FreeUpdateIni releases it
};

int ReadUpdateIni(const char* path, UpdateIni* ini);
void FreeUpdateIni(UpdateIni* ini);
// Patterns: literal text and "[a;b;...]" groups of alternatives (an empty one allowed).
// patterns is a multi-string; 1 when the text matches one of them completely.
int MatchDevicePattern(const char* text, const char* patterns);
// 0 no match, 1 the device's firmware is newer than the file, 2 an update candidate.
int MatchFirmwareToDevice(const char* deviceType, const char* deviceDate, const char* hwRelease,
                          const char* patterns, const char* firmwareDate);
const UpdateIniEntry* FindUpdateEntry(const UpdateIni* ini, const DeviceEntry* device);
// The file to upload first to the device (path "" when the section names none); 1 when it
// came through a condition, so a further upload may follow.
int SelectUpdateFile(const char* iniPath, const char* section, const DeviceEntry* device,
                     char* path, size_t pathSize);
// Difference (a minus b) of the first differing numbers of two dotted versions; 0 when equal.
int CompareDottedNumbers(const char* a, const char* b);

// ---------------------------------------------------------------------------------------------
// Unattended firmware update run ("autoupdate:")
//
// Searches the local network, lets the user tick the devices a firmware applies to, and
// uploads, each step behind a modal dialog over the owner (the dialogs and the run that shows
// them are the configuration dialogs' AutoUpdateFromIni and AutoUpdateFromFiles); the search
// and the uploads run on threads of their own. What follows is the run without its windows.

#define AUTOUPDATE_MAX_FILES 32
// Uploads to one device in one run; a chain of intermediate updates that does not change the
// device's version would otherwise repeat its first step for ever.
#define AUTOUPDATE_MAX_STEPS 8

// Messages to the progress dialog (1025-1028) and to the search dialog (1025).
#define WMU_AUTOUPDATE_DONE (WM_USER + 1)
#define WMU_AUTOUPDATE_PASSWORD (WM_USER + 2)
#define WMU_AUTOUPDATE_UPLOADFAILED (WM_USER + 3)
#define WMU_AUTOUPDATE_UNREACHABLE (WM_USER + 4)

struct AutoUpdateFile {
    char path[MAX_PATH];
    char description[41]; // the device pattern of the file
    char version[10];
    char date[9];
};

struct AutoUpdateRun {
    int descriptionMode;
    UpdateIni ini;
    AutoUpdateFile files[AUTOUPDATE_MAX_FILES];
    int fileCount;
    SearchRequest* search;
    DeviceEntry* volatile current; // the record being uploaded, read by the progress dialog
    HWND progressDialog;
    HANDLE thread;
    char ticked[SEARCH_MAX_RESULTS]; // the selection's answer, by result index
    int ownSockets;                  // the run started the sockets layer and stops it
};

// A run ready to search: description mode from a firmware update description, file mode from
// comma-separated firmware file patterns (each walked with its subfolders). NULL when there is
// nothing to update with (no section, no firmware file) or memory ran out. The run starts the
// sockets layer when the program has not; AutoUpdateRunFree stops it again.
AutoUpdateRun* AutoUpdateRunFromIni(const char* file);
AutoUpdateRun* AutoUpdateRunFromFiles(const char* patterns);
void AutoUpdateRunFree(AutoUpdateRun* run);
// Where the run searches: SEARCH_LAN (the default) or SEARCH_WAN with a remote network, and
// the port of the devices' commands (0 = 69; tests use their own, with DevSetSearchPort).
void AutoUpdateSetSearch(uint32_t searchFlags, uint32_t remoteAddress, uint32_t remoteNetmask,
                         uint16_t port);
// The search thread's work: the search, its count in resultCount.
void AutoUpdateSearch(AutoUpdateRun* run);
// 1 when a firmware of the run applies to the device (file mode: the first such file's index
// plus 1).
int AutoUpdateApplies(const AutoUpdateRun* run, const DeviceEntry* device);
// How many of the results found so far a firmware applies to (read while the search runs).
int AutoUpdateCountApplicable(const AutoUpdateRun* run);
// After the search: description mode drops the results no firmware applies to, file mode gives
// each result its file. The number of devices to offer.
int AutoUpdateKeepApplicable(AutoUpdateRun* run);
// After the selection: keeps the devices ticked in the run's ticked (description mode drops
// the others, file mode clears their file). The number kept.
int AutoUpdateKeepTicked(AutoUpdateRun* run);
// The upload thread's work over the run's devices; ends by sending WMU_AUTOUPDATE_DONE.
void AutoUpdateUploadAll(AutoUpdateRun* run);
