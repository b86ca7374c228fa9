// A stand-in for the remote access library in the tests: an in-memory phonebook, scripted
// dial outcomes and devices, and a log of calls. A "connected" line leads to the address the
// test sets (the device simulator on loopback). Steered by RasStubSet(key, value):
//   "entry"        add an existing phonebook entry of that name
//   "devices"      "type:name;type:name" remote access devices
//   "password"     the password the far end accepts (a wrong one fails with 691)
//   "dial_error"   error the notification reports instead of connecting
//   "start_error"  return code of RasDialA
//   "delay_ms"     time until the notification
//   "server_ip"    server address of the IP projection ("" = no projection)
//   "edit_phone"   phone number the entry dialog enters
// The password is never logged, only whether it matched.
#include <windows.h>

#include <ras.h>
#include <raserror.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <string>

namespace {

// State shared by the exported functions and guarded by lock. live holds the handles that RasDialA
// gave out and RasHangUpA has not yet taken back; the calls that ask about a connection look only
// there.
struct Stub {
    CRITICAL_SECTION lock;
    std::map<std::string, RASENTRYA> entries;
    std::map<std::string, std::string> settings;
    std::set<UINT_PTR> live;
    UINT_PTR nextHandle = 0x100;
    std::string log;
    Stub() { InitializeCriticalSection(&lock); }
};

// The static is built on first use, so the tests may call the exported functions in any order
// without a setup call.
Stub& S() {
    static Stub stub;
    return stub;
}

// Holds the stub's lock for one scope. Setting and Log do not lock for themselves, so their
// callers must hold a Lock while they use them.
struct Lock {
    Lock() { EnterCriticalSection(&S().lock); }
    ~Lock() { LeaveCriticalSection(&S().lock); }
};

// A key that was never set reads as empty text, the same as one set to "". Number settings go
// through atol, so a missing one counts as 0.
std::string Setting(const char* key) {
    auto it = S().settings.find(key);
    return it == S().settings.end() ? std::string() : it->second;
}

void Log(const std::string& line) {
    S().log += line + "\n";
}

// A copy of what one dial needs, taken under the lock. A later RasStubSet or RasStubReset
// therefore does not change a dial that is already running.
struct DialJob {
    RASDIALFUNC notify;
    DWORD delay;
    DWORD error;
};

// Takes over the DialJob and frees it before the wait. It runs without the stub's lock, so the
// notified code may call back into these functions, for example to hang up.
DWORD WINAPI DialThread(LPVOID param) {
    DialJob job = *(DialJob*)param;
    delete (DialJob*)param;
    Sleep(job.delay);
    if (job.error)
        job.notify(0, RASCS_Disconnected, job.error);
    else
        job.notify(0, RASCS_Connected, 0);
    return 0;
}

} // namespace

extern "C" {

__declspec(dllexport) void RasStubSet(const char* key, const char* value) {
    Lock l;
    if (strcmp(key, "entry") == 0) {
        // The entry carries only its size and is otherwise zero. Setting the same name again
        // replaces the entry with a blank one.
        RASENTRYA e = {};
        e.dwSize = sizeof e;
        S().entries[value] = e;
    } else {
        S().settings[key] = value;
    }
}

// nextHandle is not set back, so a handle from before the reset stays invalid afterwards instead
// of matching a new connection. A DialThread already started still sends its notification.
__declspec(dllexport) void RasStubReset(void) {
    Lock l;
    S().entries.clear();
    S().settings.clear();
    S().live.clear();
    S().log.clear();
}

// Copies the log into the buffer; returns its full length.
__declspec(dllexport) size_t RasStubLog(char* buffer, size_t size) {
    Lock l;
    // Size 0 only asks for the length. Otherwise the text is cut to size - 1 bytes and ended: a
    // log of 100 bytes and a size of 11 copy 10 bytes and return 100.
    if (size) {
        size_t n = S().log.size() < size - 1 ? S().log.size() : size - 1;
        memcpy(buffer, S().log.data(), n);
        buffer[n] = 0;
    }
    return S().log.size();
}

DWORD WINAPI RasCreatePhonebookEntryA(HWND, LPCSTR) {
    return 0;
}

DWORD WINAPI RasValidateEntryNameA(LPCSTR, LPCSTR name) {
    Lock l;
    Log(std::string("RasValidateEntryNameA ") + name);
    // Success means that the name is still free; an existing entry is reported as an error code.
    // The characters of the name are not checked.
    return S().entries.count(name) ? ERROR_ALREADY_EXISTS : 0;
}

DWORD WINAPI RasGetEntryPropertiesA(LPCSTR, LPCSTR name, LPRASENTRYA entry, LPDWORD size, LPBYTE,
                                    LPDWORD) {
    Lock l;
    if (!size || *size < sizeof(RASENTRYA) || !entry) return ERROR_BUFFER_TOO_SMALL;
    // An empty name asks for the defaults of a new entry. The two option bits are set so that a
    // test can tell from the logged options what the caller did with them.
    if (!name || !*name) {
        memset(entry, 0, sizeof *entry);
        entry->dwSize = sizeof *entry;
        entry->dwfOptions = RASEO_UseCountryAndAreaCodes | RASEO_ModemLights;
        return 0;
    }
    auto it = S().entries.find(name);
    if (it == S().entries.end()) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    *entry = it->second;
    return 0;
}

DWORD WINAPI RasSetEntryPropertiesA(LPCSTR, LPCSTR name, LPRASENTRYA entry, DWORD size, LPBYTE,
                                    DWORD) {
    Lock l;
    if (size < sizeof(RASENTRYA)) return ERROR_BUFFER_TOO_SMALL;
    // Creates the entry or replaces all of it; no field of an older entry is kept.
    S().entries[name] = *entry;
    char line[512];
    snprintf(line, sizeof line,
             "RasSetEntryPropertiesA %s phone=%s options=0x%08lx ip=%u.%u.%u.%u protocols=%lu "
             "framing=%lu device=%s/%s",
             name, entry->szLocalPhoneNumber, (unsigned long)entry->dwfOptions, entry->ipaddr.a,
             entry->ipaddr.b, entry->ipaddr.c, entry->ipaddr.d,
             (unsigned long)entry->dwfNetProtocols, (unsigned long)entry->dwFramingProtocol,
             entry->szDeviceType, entry->szDeviceName);
    Log(line);
    return 0;
}

DWORD WINAPI RasDeleteEntryA(LPCSTR, LPCSTR name) {
    Lock l;
    Log(std::string("RasDeleteEntryA ") + name);
    // erase returns how many entries it removed, so 1 becomes success and 0 the error for an
    // unknown name.
    return S().entries.erase(name) ? 0 : ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
}

DWORD WINAPI RasEditPhonebookEntryA(HWND, LPCSTR, LPCSTR name) {
    Lock l;
    auto it = S().entries.find(name);
    if (it == S().entries.end()) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // Plays the user who types a number and confirms at once. Without "edit_phone" the entry's
    // number becomes empty.
    std::string phone = Setting("edit_phone");
    snprintf(it->second.szLocalPhoneNumber, sizeof it->second.szLocalPhoneNumber, "%s",
             phone.c_str());
    Log(std::string("RasEditPhonebookEntryA ") + name);
    return 0;
}

DWORD WINAPI RasEnumDevicesA(LPRASDEVINFOA devices, LPDWORD bytes, LPDWORD count) {
    Lock l;
    std::string list = Setting("devices");
    DWORD n = 0;
    // Room for 16 devices; the loop ignores further items in the setting.
    RASDEVINFOA parsed[16];
    size_t p = 0;
    while (p < list.size() && n < 16) {
        size_t end = list.find(';', p);
        // The last item needs no semicolon: it runs to the end of the text, and p then lies past
        // it and ends the loop. A semicolon at the very end adds no empty device.
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(p, end - p);
        size_t colon = item.find(':');
        memset(&parsed[n], 0, sizeof parsed[n]);
        parsed[n].dwSize = sizeof(RASDEVINFOA);
        // Without a colon the whole item becomes the type and the name stays empty.
        snprintf(parsed[n].szDeviceType, sizeof parsed[n].szDeviceType, "%s",
                 item.substr(0, colon).c_str());
        snprintf(parsed[n].szDeviceName, sizeof parsed[n].szDeviceName, "%s",
                 colon == std::string::npos ? "" : item.substr(colon + 1).c_str());
        n++;
        p = end + 1;
    }
    DWORD need = n * (DWORD)sizeof(RASDEVINFOA);
    // Lets the caller ask twice: a buffer that is too small gets the needed size and a count of 0,
    // and the second call can bring enough room. Two devices need twice the size of RASDEVINFOA.
    if (*bytes < need) {
        *bytes = need;
        *count = 0;
        return ERROR_BUFFER_TOO_SMALL;
    }
    memcpy(devices, parsed, need);
    *bytes = need;
    *count = n;
    return 0;
}

DWORD WINAPI RasDialA(LPRASDIALEXTENSIONS, LPCSTR, LPRASDIALPARAMSA params, DWORD type,
                      LPVOID notifier, LPHRASCONN connection) {
    Lock l;
    std::string wanted = Setting("password");
    // With no password set, the far end accepts whatever is sent.
    bool passwordOk = wanted.empty() || wanted == params->szPassword;
    char line[512];
    snprintf(line, sizeof line, "RasDialA %s phone=%s user=%s password=%s", params->szEntryName,
             params->szPhoneNumber, params->szUserName, passwordOk ? "ok" : "wrong");
    Log(line);
    // Checked after the log line, so a dial that fails to start is still logged, but it makes no
    // handle and sends no notification.
    DWORD start = (DWORD)atol(Setting("start_error").c_str());
    if (start) return start;
    if (type != 0 || !notifier) return ERROR_INVALID_PARAMETER;
    // The handle is live and stored before the thread starts. With a delay of 0 the notification
    // may arrive before RasDialA returns, and the notified code can then already use the handle.
    UINT_PTR handle = S().nextHandle++;
    S().live.insert(handle);
    *connection = (HRASCONN)handle;
    DialJob* job = new DialJob;
    job->notify = (RASDIALFUNC)notifier;
    job->delay = (DWORD)atol(Setting("delay_ms").c_str());
    // A wrong password wins over "dial_error": the notification then reports 691 whatever that
    // setting says.
    job->error = passwordOk ? (DWORD)atol(Setting("dial_error").c_str()) : 691;
    HANDLE t = CreateThread(NULL, 0, DialThread, job, 0, NULL);
    // Closing the handle does not stop the thread; it runs on and ends by itself.
    if (t) CloseHandle(t);
    return 0;
}

DWORD WINAPI RasHangUpA(HRASCONN connection) {
    Lock l;
    char line[64];
    snprintf(line, sizeof line, "RasHangUpA %lu", (unsigned long)(UINT_PTR)connection);
    Log(line);
    // Each handle can be hung up once; a second call finds it gone and gets ERROR_INVALID_HANDLE.
    return S().live.erase((UINT_PTR)connection) ? 0 : ERROR_INVALID_HANDLE;
}

DWORD WINAPI RasGetConnectStatusA(HRASCONN connection, LPRASCONNSTATUSA status) {
    Lock l;
    // Being live is all that counts here: the delay and the dial error show only in the
    // notification.
    if (!S().live.count((UINT_PTR)connection)) return ERROR_INVALID_HANDLE;
    status->rasconnstate = RASCS_Connected;
    status->dwError = 0;
    return 0;
}

DWORD WINAPI RasGetProjectionInfoA(HRASCONN connection, RASPROJECTION projection, LPVOID info,
                                   LPDWORD size) {
    Lock l;
    if (!S().live.count((UINT_PTR)connection)) return ERROR_INVALID_HANDLE;
    std::string server = Setting("server_ip");
    // An empty server address stands for a line without IP, so a test can take the caller through
    // that case.
    if (projection != RASP_PppIp || server.empty()) return ERROR_PROTOCOL_NOT_CONFIGURED;
    if (*size < sizeof(RASPPPIPA)) return ERROR_BUFFER_TOO_SMALL;
    RASPPPIPA* ip = (RASPPPIPA*)info;
    ip->dwError = 0;
    snprintf(ip->szIpAddress, sizeof ip->szIpAddress, "%s", "172.17.1.2");
    snprintf(ip->szServerIpAddress, sizeof ip->szServerIpAddress, "%s", server.c_str());
    return 0;
}

DWORD WINAPI RasGetErrorStringA(UINT error, LPSTR buffer, DWORD size) {
    // Only 691 has a text. For other codes the call fails and leaves the buffer untouched, so the
    // caller has to manage without one.
    if (error != 691) return ERROR_INVALID_PARAMETER;
    snprintf(buffer, size, "%s", "Access denied: user name or password not valid.");
    return 0;
}

} // extern "C"
