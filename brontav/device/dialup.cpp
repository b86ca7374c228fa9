// Dial-up networking through the system's remote access library, loaded at run time: the
// phonebook entry kept per device, dialling with the device's address learned from the PPP
// projection, the delayed hang-up and the error texts.
#include <winsock2.h>

#include "brontav/device/device.h"
#include "brontav/device/internal.h"

#include <ras.h>
#include <raserror.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// These types have to match the ANSI exports exactly, WINAPI included: GetProcAddress returns an
// untyped pointer, so the compiler cannot notice a wrong parameter list.
typedef DWORD(WINAPI* RasCreatePhonebookEntryFn)(HWND, LPCSTR);
typedef DWORD(WINAPI* RasDeleteEntryFn)(LPCSTR, LPCSTR);
typedef DWORD(WINAPI* RasDialFn)(LPRASDIALEXTENSIONS, LPCSTR, LPRASDIALPARAMSA, DWORD, LPVOID,
                                 LPHRASCONN);
typedef DWORD(WINAPI* RasEditPhonebookEntryFn)(HWND, LPCSTR, LPCSTR);
typedef DWORD(WINAPI* RasEnumDevicesFn)(LPRASDEVINFOA, LPDWORD, LPDWORD);
typedef DWORD(WINAPI* RasGetEntryPropertiesFn)(LPCSTR, LPCSTR, LPRASENTRYA, LPDWORD, LPBYTE,
                                               LPDWORD);
typedef DWORD(WINAPI* RasGetErrorStringFn)(UINT, LPSTR, DWORD);
typedef DWORD(WINAPI* RasGetConnectStatusFn)(HRASCONN, LPRASCONNSTATUSA);
typedef DWORD(WINAPI* RasGetProjectionInfoFn)(HRASCONN, RASPROJECTION, LPVOID, LPDWORD);
typedef DWORD(WINAPI* RasHangUpFn)(HRASCONN);
typedef DWORD(WINAPI* RasSetEntryPropertiesFn)(LPCSTR, LPCSTR, LPRASENTRYA, DWORD, LPBYTE, DWORD);
typedef DWORD(WINAPI* RasValidateEntryNameFn)(LPCSTR, LPCSTR);

// Either wholly filled or wholly zero. A non-zero library therefore means that every function
// pointer can be called, and it is the one field the entry points test.
static struct {
    HMODULE library;
    RasCreatePhonebookEntryFn createEntry;
    RasDeleteEntryFn deleteEntry;
    RasDialFn dial;
    RasEditPhonebookEntryFn editEntry;
    RasEnumDevicesFn enumDevices;
    RasGetEntryPropertiesFn getEntry;
    RasGetErrorStringFn errorString;
    RasGetConnectStatusFn connectStatus;
    RasGetProjectionInfoFn projection;
    RasHangUpFn hangUp;
    RasSetEntryPropertiesFn setEntry;
    RasValidateEntryNameFn validateName;
} ras;

// The device that owns the single connection, or NULL. DialNotify and the hang-up thread find
// their record through it, so it has to be set before dialling and cleared when the line goes
// down.
DeviceEntry* volatile DialupActiveDevice;
static HANDLE g_hangUpEvent;
// Not NULL from the start of a delayed hang-up until CancelPendingHangUp has joined the thread,
// even if the thread has finished by then.
static HANDLE g_hangUpThread;
static CRITICAL_SECTION g_hangUpLock;
// Shared result buffer of DialupErrorText; the next call overwrites it.
static char g_errorText[256];

struct RasProc {
    const char* name;
    // Address of the matching field in ras, as void** so that one loop can fill fields of
    // different types.
    void** slot;
};

// The library of the program's folder when there is one, else the system's; always by full
// path, never through the search path.
static HMODULE LoadRasLibrary(void) {
    HMODULE own = xUtilLoadProgramLibrary("rasapi32.dll");
    return own ? own : xUtilLoadSystemLibrary("rasapi32.dll");
}

int DialupLoad(void) {
    // A repeated call succeeds at once and must not go further, since it would create a second
    // event and initialise the lock again.
    if (ras.library) return 1;
    HMODULE library = LoadRasLibrary();
    if (!library) return 0;
    const RasProc procs[] = {
        {"RasCreatePhonebookEntryA", (void**)&ras.createEntry},
        {"RasDeleteEntryA", (void**)&ras.deleteEntry},
        {"RasDialA", (void**)&ras.dial},
        {"RasEditPhonebookEntryA", (void**)&ras.editEntry},
        {"RasEnumDevicesA", (void**)&ras.enumDevices},
        {"RasGetEntryPropertiesA", (void**)&ras.getEntry},
        {"RasGetErrorStringA", (void**)&ras.errorString},
        {"RasGetConnectStatusA", (void**)&ras.connectStatus},
        {"RasGetProjectionInfoA", (void**)&ras.projection},
        {"RasHangUpA", (void**)&ras.hangUp},
        {"RasSetEntryPropertiesA", (void**)&ras.setEntry},
        {"RasValidateEntryNameA", (void**)&ras.validateName},
    };
    for (const RasProc& p : procs) {
        *p.slot = (void*)GetProcAddress(library, p.name);
        // One missing function makes the whole library unusable here. Clearing the struct removes
        // the pointers already stored, which would point into the freed library.
        if (!*p.slot) {
            FreeLibrary(library);
            memset(&ras, 0, sizeof ras);
            return 0;
        }
    }
    // Auto-reset and initially not signalled: one SetEvent releases one waiting hang-up thread.
    g_hangUpEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
    InitializeCriticalSection(&g_hangUpLock);
    srand(GetTickCount());
    // Stored last, so the other functions see the library as loaded only when the pointers, the
    // event and the lock are ready.
    ras.library = library;
    return 1;
}

int DialupAvailable(void) {
    return ras.library != NULL;
}

static void CancelPendingHangUp(void);

void DialupUnload(void) {
    if (!ras.library) return;
    // The thread has to end first, as it uses the event, the lock and ras.hangUp, all of which go
    // away below. This only stops the timer; to bring the line down, call DialupHangUp(1) before
    // unloading.
    CancelPendingHangUp();
    CloseHandle(g_hangUpEvent);
    g_hangUpEvent = NULL;
    DeleteCriticalSection(&g_hangUpLock);
    FreeLibrary(ras.library);
    memset(&ras, 0, sizeof ras);
}

// ---------------------------------------------------------------------------------------------
// Client address

static int InNetwork(const uint32_t* own, int count, uint32_t network, uint32_t mask) {
    for (int i = 0; i < count; i++)
        if ((ntohl(own[i]) & mask) == network) return 1;
    return 0;
}

uint32_t DialupPickAddressFrom(const uint32_t* own, int count, uint32_t random) {
    uint32_t last = random & 0xFF;
    // Keeps the last byte within 2 to 253 by changing one bit: 0 and 1 become 2 and 3, 254 and 255
    // become 252 and 253.
    if (last < 2) last |= 2;
    if (last > 253) last &= ~2u;
    random = (random & 0xFFFFFF00u) | last;
    // A negative count means that the own addresses could not be found out, which differs from 0,
    // none found. Nothing can be compared then, so a fixed address is used.
    if (count < 0) return htonl(0xAC111111); // 172.17.17.17
    if (!InNetwork(own, count, 0x0A000000, 0xFF000000))
        return htonl(0x0A000000 | (random & 0x00FFFFFF));
    for (uint32_t b = 16; b <= 31; b++) {
        uint32_t net = 0xAC000000 | (b << 16);
        if (!InNetwork(own, count, net, 0xFFFF0000)) return htonl(net | (random & 0xFFFF));
    }
    for (uint32_t c = 0; c <= 255; c++) {
        uint32_t net = 0xC0A80000 | (c << 8);
        // Only the last byte is random here, because the third one is the network number just
        // tested.
        if (!InNetwork(own, count, net, 0xFFFFFF00)) return htonl(net | last);
    }
    return htonl(0xAC111111);
}

uint32_t DialupPickClientAddress(void) {
    uint32_t random = ((uint32_t)(rand() & 0xFFFF) << 16) | (uint32_t)(rand() & 0xFFFF);
    std::vector<uint32_t> own;
    // Stays -1 unless the host lookup succeeds, which tells DialupPickAddressFrom that the list is
    // unknown rather than empty.
    int count = -1;
    char host[256];
    if (gethostname(host, sizeof host) == 0) {
        hostent* he = gethostbyname(host);
        if (he && he->h_addrtype == AF_INET && he->h_length == 4) {
            for (int i = 0; he->h_addr_list[i]; i++) {
                uint32_t a;
                memcpy(&a, he->h_addr_list[i], 4);
                own.push_back(a);
            }
            count = (int)own.size();
        }
    }
    uint32_t chosen = DialupPickAddressFrom(own.empty() ? NULL : own.data(), count, random);
    in_addr a;
    a.s_addr = chosen;
    printf("using ip address %s for RAS connection\n", inet_ntoa(a));
    return chosen;
}

// ---------------------------------------------------------------------------------------------
// Phonebook entry

// The first remote access device of type "isdn", else "modem", else the first one.
static int PickRasDevice(RASENTRYA* entry) {
    DWORD bytes = 0, count = 0;
    std::vector<RASDEVINFOA> devices(1);
    devices[0].dwSize = sizeof(RASDEVINFOA);
    bytes = sizeof(RASDEVINFOA);
    DWORD rc = ras.enumDevices(devices.data(), &bytes, &count);
    // The first call has room for one device. When there are more, RAS returns the size it needs
    // in bytes; the bounds keep the division from giving zero elements and the allocation below 1
    // MB.
    if (rc == ERROR_BUFFER_TOO_SMALL && bytes >= sizeof(RASDEVINFOA) && bytes < (1u << 20)) {
        devices.resize(bytes / sizeof(RASDEVINFOA));
        for (RASDEVINFOA& d : devices)
            d.dwSize = sizeof(RASDEVINFOA);
        rc = ras.enumDevices(devices.data(), &bytes, &count);
    }
    if (rc != 0 || count == 0) return 0;
    // Never read beyond the array, whatever number the call reported.
    if (count > devices.size()) count = (DWORD)devices.size();
    const RASDEVINFOA* chosen = &devices[0];
    int found = 0;
    // The type is the outer loop, so preference beats position: an ISDN device in third place wins
    // over a modem in first. If neither type exists, chosen still points to the first device.
    for (const char* type : {"isdn", "modem"}) {
        for (DWORD i = 0; i < count && !found; i++)
            if (_stricmp(devices[i].szDeviceType, type) == 0) {
                chosen = &devices[i];
                found = 1;
            }
        if (found) break;
    }
    xUtilCopyText(entry->szDeviceType, sizeof entry->szDeviceType, chosen->szDeviceType);
    xUtilCopyText(entry->szDeviceName, sizeof entry->szDeviceName, chosen->szDeviceName);
    printf("    selected DeviceType: %s\n", entry->szDeviceType);
    printf("    selected DeviceName: %s\n", entry->szDeviceName);
    return 1;
}

static int ReadEntry(const char* name, RASENTRYA* entry) {
    memset(entry, 0, sizeof *entry);
    // RAS recognises the structure version by dwSize and refuses the call without it. The NULL
    // phonebook stands for the default one.
    entry->dwSize = sizeof *entry;
    DWORD size = sizeof *entry;
    return ras.getEntry(NULL, name, entry, &size, NULL, NULL) == 0;
}

// The program's text for new entry names (string 2168) when it has one with a single "%d" and
// no other conversion, since it becomes a format.
static void EntryNameFormat(char* format, size_t size) {
    xUtilCopyText(format, size, "Brontavel Dial-Up Connection #%d");
    char text[64];
    if (!LoadStringA(GetModuleHandleA(NULL), 2168, text, sizeof text)) return;
    const char* d = strstr(text, "%d");
    // The first "%d" must also be the first and last percent sign. "Line %d" passes, while "100%
    // line %d" and "%d of %s" are refused and the built-in text stays.
    if (!d || strchr(d + 2, '%') || strchr(text, '%') != d) return;
    xUtilCopyText(format, size, text);
}

// Creates the phonebook entry or brings it up to date. An empty rasEntryName means that the device
// has none yet; the name chosen is kept in the record even if writing the entry fails.
int DialupSetEntry(DeviceEntry* d) {
    if (!ras.library) return 0;
    RASENTRYA entry;
    int isNew = d->rasEntryName[0] == 0;
    if (isNew) {
        char name[64] = "", format[64];
        EntryNameFormat(format, sizeof format);
        for (int n = 1; n <= 254; n++) {
            snprintf(name, sizeof name, format, n);
            if (ras.validateName(NULL, name) == 0) break;
            // Emptying the name marks it as refused, so an empty name after the loop means that
            // none of the 254 numbers was free.
            name[0] = 0;
        }
        if (!name[0]) return 0;
        xUtilCopyText(d->rasEntryName, sizeof d->rasEntryName, name);
    }
    // An existing entry is changed in place and keeps its device and the settings not touched
    // below. A new one, or one that can no longer be read, starts from a default or from zeros and
    // needs a device picked.
    if (isNew || !ReadEntry(d->rasEntryName, &entry)) {
        if (!ReadEntry("", &entry)) {
            memset(&entry, 0, sizeof entry);
            entry.dwSize = sizeof entry;
        }
        PickRasDevice(&entry);
    }
    xUtilCopyText(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, d->phoneNumber);
    // Of the old options only the country and area code setting survives. RASEO_SpecificIpAddr is
    // what makes RAS use the address filled in below.
    entry.dwfOptions = (entry.dwfOptions & RASEO_UseCountryAndAreaCodes) | RASEO_SpecificIpAddr |
                       RASEO_IpHeaderCompression | RASEO_SwCompression;
    uint32_t client = ntohl(DialupPickClientAddress());
    entry.ipaddr.a = (BYTE)(client >> 24);
    entry.ipaddr.b = (BYTE)(client >> 16);
    entry.ipaddr.c = (BYTE)(client >> 8);
    entry.ipaddr.d = (BYTE)client;
    entry.dwfNetProtocols = RASNP_Ip;
    entry.dwFramingProtocol = RASFP_Ppp;
    return ras.setEntry(NULL, d->rasEntryName, &entry, sizeof entry, NULL, 0) == 0;
}

int DialupEditEntry(DeviceEntry* d, HWND owner) {
    if (!ras.library) return 0;
    if (!d->rasEntryName[0] && !DialupSetEntry(d)) return 0;
    // A dialog closed without saving gives a non-zero result, and the record keeps its number.
    if (ras.editEntry(owner, NULL, d->rasEntryName) != 0) return 0;
    RASENTRYA entry;
    if (!ReadEntry(d->rasEntryName, &entry)) return 0;
    // The number has to come back into the record, because DialupSetEntry writes the record's
    // number over the entry's before each dial and would undo the edit.
    xUtilCopyText(d->phoneNumber, sizeof d->phoneNumber, entry.szLocalPhoneNumber);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Connection

static void HangUpRecord(DeviceEntry* d) {
    if (d->rasConnection) ras.hangUp((HRASCONN)d->rasConnection);
    d->rasConnection = NULL;
    // The address was learned from this connection and means nothing once the line is down.
    d->ipAddress = 0;
}

// The parameter is the delay in seconds itself, not a pointer. Only a timeout leads to a hang-up;
// a signalled event means that CancelPendingHangUp wants the line kept.
static DWORD WINAPI DelayedHangUp(LPVOID param) {
    DWORD seconds = (DWORD)(UINT_PTR)param;
    if (WaitForSingleObject(g_hangUpEvent, seconds * 1000) != WAIT_TIMEOUT) return 0;
    EnterCriticalSection(&g_hangUpLock);
    DeviceEntry* d = DialupActiveDevice;
    if (d) {
        HangUpRecord(d);
        DialupActiveDevice = NULL;
    }
    LeaveCriticalSection(&g_hangUpLock);
    return 0;
}

// A pending delayed hang-up either has done its hang-up or gives way; it has ended when this
// returns, so its wake-up cannot be taken for a later one.
static void CancelPendingHangUp(void) {
    if (!g_hangUpThread) return;
    SetEvent(g_hangUpEvent);
    // Do not call this while holding g_hangUpLock: a thread whose delay has just run out waits for
    // that lock, and both would wait for ever.
    WaitForSingleObject(g_hangUpThread, INFINITE);
    CloseHandle(g_hangUpThread);
    g_hangUpThread = NULL;
    // If the thread had already timed out, nobody consumed the signal, and the next delayed
    // hang-up would end at once without hanging up.
    ResetEvent(g_hangUpEvent);
}

static void HangUpActive(void) {
    EnterCriticalSection(&g_hangUpLock);
    if (DialupActiveDevice) HangUpRecord(DialupActiveDevice);
    DialupActiveDevice = NULL;
    LeaveCriticalSection(&g_hangUpLock);
}

int DialupHangUp(int now) {
    if (!ras.library) return 0;
    CancelPendingHangUp();
    // Read only after the cancel, since the pending thread may just have hung up and cleared it.
    DeviceEntry* d = DialupActiveDevice;
    if (!d) return 0;
    if (now) {
        HangUpActive();
        return 1;
    }
    int delay = d->hangUpDelay > 0 ? d->hangUpDelay : 0;
    g_hangUpThread = CreateThread(NULL, 0, DelayedHangUp, (LPVOID)(UINT_PTR)delay, 0, NULL);
    // Without a thread nobody would end the connection later, so it is ended now.
    if (!g_hangUpThread) HangUpActive();
    return 1;
}

// Called by RAS during the dial. It reports the outcome through progressCount: 0 still dialling,
// 300 connected, 301 failed. Notifications that arrive after DialFailed has cleared the active
// device are dropped.
static VOID WINAPI DialNotify(UINT, RASCONNSTATE state, DWORD error) {
    DeviceEntry* d = DialupActiveDevice;
    if (!d) return;
    if (error) {
        d->rasError = error;
        DevAtomicSet(&d->status, (error == ERROR_ACCESS_DENIED || error == 691)
                                     ? DEV_STATUS_WRONG_PASSWORD
                                     : DEV_STATUS_DIALUP_ERROR);
        // Set after the error and the status, because DialupConnect stops waiting as soon as this
        // value changes and then relies on both.
        DevAtomicSet(&d->progressCount, 301);
    } else if (state == RASCS_Connected) {
        DevAtomicSet(&d->progressCount, 300);
    }
}

static int IsConnected(HANDLE connection) {
    if (!connection) return 0;
    RASCONNSTATUSA st;
    memset(&st, 0, sizeof st);
    st.dwSize = sizeof st;
    // RAS is asked directly, as the line may have dropped while the record still holds its handle.
    return ras.connectStatus((HRASCONN)connection, &st) == 0 && st.rasconnstate == RASCS_Connected;
}

// Ends a dial that did not give a usable connection.
static int DialFailed(DeviceEntry* d, HRASCONN connection, int status) {
    // RAS can hand out a connection handle even for a failed dial, and it has to be hung up all
    // the same.
    if (connection) ras.hangUp(connection);
    d->rasConnection = NULL;
    DialupActiveDevice = NULL;
    DevAtomicSet(&d->progressCount, 0);
    DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
    // A negative status keeps the one that DialNotify has already stored.
    if (status >= 0) DevAtomicSet(&d->status, status);
    return 0;
}

int DialupConnect(DeviceEntry* d) {
    if (!ras.library) return 0;
    CancelPendingHangUp();
    // A line left open by the delayed hang-up is reused, so consecutive operations need only one
    // dial.
    if (DialupActiveDevice == d && IsConnected(d->rasConnection)) return 1;
    if (d->rasConnection || DialupActiveDevice) {
        HangUpActive();
        // Covers a record that still holds a handle without being the active device.
        if (d->rasConnection) HangUpRecord(d);
    }
    // Has to come before ras.dial, since DialNotify may run before that call returns.
    DialupActiveDevice = d;
    DialupSetEntry(d);
    d->rasError = 0;
    DevAtomicSet(&d->progressPhase, PROGRESS_DIALING);
    // A cancel of the running job that came before the dial still counts.
    DevAtomicSet(&d->cancelRequested, DevJobCancelPending());
    DevAtomicSet(&d->progressCount, 0);
    RASDIALPARAMSA params;
    memset(&params, 0, sizeof params);
    params.dwSize = sizeof params;
    xUtilCopyText(params.szEntryName, sizeof params.szEntryName, d->rasEntryName);
    xUtilCopyText(params.szPhoneNumber, sizeof params.szPhoneNumber, d->phoneNumber);
    xUtilCopyText(params.szUserName, sizeof params.szUserName, "ADMIN");
    xUtilCopyText(params.szPassword, sizeof params.szPassword, d->password);
    HRASCONN connection = NULL;
    // With a notification function RasDial returns at once and the dial goes on in the background;
    // the loop below waits for its outcome.
    DWORD rc = ras.dial(NULL, NULL, &params, 0, (LPVOID)DialNotify, &connection);
    SecureZeroMemory(params.szPassword, sizeof params.szPassword);
    if (rc != 0) {
        d->rasError = rc;
        return DialFailed(d, connection, DEV_STATUS_DIALUP_ERROR);
    }
    while (!DevAtomicGet(&d->cancelRequested) && DevAtomicGet(&d->progressCount) == 0)
        Sleep(1);
    // Tested before the outcome, so a cancel wins even over a connection made at the same moment.
    if (DevAtomicGet(&d->cancelRequested)) return DialFailed(d, connection, DEV_STATUS_NONE);
    if (DevAtomicGet(&d->progressCount) != 300) return DialFailed(d, connection, -1);
    RASPPPIPA ip;
    memset(&ip, 0, sizeof ip);
    ip.dwSize = sizeof ip;
    DWORD size = sizeof ip;
    uint32_t address = 0;
    // The server side of the PPP link is the device, so its projected address is where the TFTP
    // commands go. A failed call, a negotiation error and unreadable text all leave 0, which
    // counts as a failed dial.
    if (ras.projection(connection, RASP_PppIp, &ip, &size) == 0 && ip.dwError == 0) {
        ip.szServerIpAddress[sizeof ip.szServerIpAddress - 1] = 0;
        address = inet_addr(ip.szServerIpAddress);
        if (address == INADDR_NONE) address = 0;
    }
    if (!address) {
        d->rasError = 716;
        return DialFailed(d, connection, DEV_STATUS_DIALUP_ERROR);
    }
    d->ipAddress = address;
    d->rasConnection = (HANDLE)connection;
    DevAtomicSet(&d->progressCount, 0);
    DevAtomicSet(&d->progressPhase, PROGRESS_NONE);
    return 1;
}

int DialupDeleteEntry(DeviceEntry* d) {
    if (!ras.library) return 0;
    if (DialupActiveDevice == d) DialupHangUp(1);
    DWORD rc = ras.deleteEntry(NULL, d->rasEntryName);
    // Forgotten even when the deletion fails; the next DialupSetEntry then looks for a new name.
    d->rasEntryName[0] = 0;
    return rc == 0;
}

// Returns an empty string, not NULL, when there is no error or no text. The text is sought in RAS
// first, then among the system messages in the interface language, then in the system's default
// language choice.
const char* DialupErrorText(DeviceEntry* d) {
    g_errorText[0] = 0;
    if (!d || !d->rasError) return g_errorText;
    if (ras.library && ras.errorString(d->rasError, g_errorText, sizeof g_errorText) == 0 &&
        g_errorText[0])
        return g_errorText;
    g_errorText[0] = 0;
    LANGID language = xUtilGetUiLanguage(NULL, 0);
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                             d->rasError, language, g_errorText, sizeof g_errorText, NULL);
    if (!n)
        n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                           d->rasError, 0, g_errorText, sizeof g_errorText, NULL);
    if (!n) g_errorText[0] = 0;
    return g_errorText;
}
