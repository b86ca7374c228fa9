// Services of a section ("%s.Services" on Windows NT): added, reconfigured, deleted, stopped and
// started through the service control manager, and their place in the service group order.
#include "setup/setupinternal.h"

#include <string.h>
#include <stdlib.h>
#include <vector>

#define SERVICE_GROUP_ORDER_KEY "System\\CurrentControlSet\\Control\\ServiceGroupOrder"

// For a section "Install" this gives "Install.Services".
static std::string ServicesSectionOf(const char* section) {
    return std::string(section) + ".Services";
}

// The service control functions read NULL as "leave unchanged" when reconfiguring and as "use the
// default" or "none" for optional settings when creating, which an empty string would not do. The
// pointer belongs to the text, so the string has to outlive the call.
static const char* NullIfEmpty(const std::string& text) {
    return text.empty() ? NULL : text.c_str();
}

// Edits the multi-string in place and returns 0 when the group is empty or the buffer lacks room.
// A reference "-B" puts the group behind B, while "+B" or plain "B" puts it in front. With the
// list A, B, C, "-B" gives A, B, group, C and "+B" gives A, group, B, C.
int InsertServiceGroup(char* list, size_t listSize, const char* group, const char* reference) {
    if (!group || !*group) return 0;
    // Every earlier occurrence goes first, so repeated installs leave the group in the list once.
    // This also has to precede the lookup of the reference, because a deletion in front of it
    // shifts its index.
    for (int i = xUtilMultiStrIndex(list, group); i >= 0; i = xUtilMultiStrIndex(list, group))
        xUtilMultiStrDelete(list, i);
    if (xUtilMultiStrSize(list) + strlen(group) + 1 > listSize) return 0;
    const char* name = reference ? reference : "";
    int after = name[0] == '-';
    if (name[0] == '-' || name[0] == '+') name++;
    // A reference that is missing, or that names the group itself (just removed), yields -1. The
    // group then goes to index 0, or is inserted with index -1 for the "-" form.
    int at = *name ? xUtilMultiStrIndex(list, name) : -1;
    if (after)
        xUtilMultiStrInsertOne(list, group, at < 0 ? -1 : at + 1);
    else if (at < 0)
        xUtilMultiStrInsertOne(list, group, 0);
    else
        xUtilMultiStrInsertOne(list, group, at);
    return 1;
}

// Reads the group from field 1 of the ServiceGroupOrder line and the reference from field 2, then
// rewrites the system's list. A section without such a line counts as success, since the entry is
// optional.
int EditServiceGroupOrder(HINF inf, const char* serviceSection) {
    std::string group, reference;
    if (!SetupInfKeyField(inf, serviceSection, "ServiceGroupOrder", 1, group) || group.empty())
        return 1;
    SetupInfKeyField(inf, serviceSection, "ServiceGroupOrder", 2, reference);
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, SERVICE_GROUP_ORDER_KEY, 0, NULL, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, NULL, &key, NULL) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0, size = 0;
    // The first query passes no buffer and fetches only the size. A missing value is treated as an
    // empty list, so the write below creates it.
    LONG result = RegQueryValueExA(key, "List", NULL, &type, NULL, &size);
    if (result == ERROR_FILE_NOT_FOUND) {
        size = 0;
    } else if (result != ERROR_SUCCESS) {
        RegCloseKey(key); // there but unreadable: left as it is
        return 1;
    }
    // Room for the value, its closing NULs and the group.
    std::vector<char> list(size + group.size() + 4, '\0');
    // If the value grew since the size query, or is not a multi-string, it is left untouched and
    // the install still goes on.
    if (size > 0) {
        DWORD read = size;
        if (RegQueryValueExA(key, "List", NULL, &type, (BYTE*)list.data(), &read) !=
                ERROR_SUCCESS ||
            type != REG_MULTI_SZ) {
            RegCloseKey(key);
            return 1;
        }
    }
    int ok = InsertServiceGroup(list.data(), list.size(), group.c_str(), reference.c_str());
    if (ok)
        ok = RegSetValueExA(key, "List", 0, REG_MULTI_SZ, (const BYTE*)list.data(),
                            (DWORD)xUtilMultiStrSize(list.data())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// Creates the service, or reconfigures it when it can be opened, then places its group. A failure
// in that last step returns 0 although the service is already registered.
int InstallService(HINF inf, const char* name, const char* serviceSection) {
    if (!name || !*name || !serviceSection || SetupGetLineCountA(inf, serviceSection) <= 0) {
        SetLastError(ERROR_SECTION_NOT_FOUND);
        return 0;
    }
    std::string displayName, serviceType, startType, errorControl, binary, group, startName;
    SetupInfKeyField(inf, serviceSection, "DisplayName", 1, displayName);
    SetupInfKeyField(inf, serviceSection, "ServiceType", 1, serviceType);
    SetupInfKeyField(inf, serviceSection, "StartType", 1, startType);
    SetupInfKeyField(inf, serviceSection, "ErrorControl", 1, errorControl);
    SetupInfKeyField(inf, serviceSection, "ServiceBinary", 1, binary);
    SetupInfKeyField(inf, serviceSection, "LoadOrderGroup", 1, group);
    SetupInfKeyField(inf, serviceSection, "StartName", 1, startName);
    std::string dependencies; // NUL-separated, closed by one more NUL
    INFCONTEXT line;
    if (SetupFindFirstLineA(inf, serviceSection, "Dependencies", &line)) {
        for (int field = 1;; field++) {
            std::string dependency;
            // The list ends at the first missing or empty field. Fields "A" and "B" become A, NUL,
            // B, NUL, and the NUL added after the loop closes the list.
            if (!SetupInfField(&line, field, dependency) || dependency.empty()) break;
            dependencies += dependency;
            dependencies += '\0';
        }
    }
    dependencies += '\0';
    DWORD type = (DWORD)xUtilReadNumber(serviceType.c_str());
    DWORD start = (DWORD)xUtilReadNumber(startType.c_str());
    DWORD errors = (DWORD)xUtilReadNumber(errorControl.c_str());

    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS);
    if (!manager) return 0;
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
    if (service) {
        // The dependency list is passed even when it has no names, because a non-NULL empty list
        // clears old dependencies where NULL would keep them.
        ChangeServiceConfigA(service, type, start, errors, NullIfEmpty(binary), NullIfEmpty(group),
                             NULL, dependencies.data(), NullIfEmpty(startName), NULL,
                             NullIfEmpty(displayName));
    } else {
        service = CreateServiceA(manager, name, NullIfEmpty(displayName), SERVICE_ALL_ACCESS, type,
                                 start, errors, NullIfEmpty(binary), NullIfEmpty(group), NULL,
                                 dependencies.data(), NullIfEmpty(startName), NULL);
        if (!service) {
            // Closing the handle may change the last error, so the cause of the failed creation is
            // saved and restored for the caller.
            DWORD error = GetLastError();
            CloseServiceHandle(manager);
            SetLastError(error);
            return 0;
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return EditServiceGroupOrder(inf, serviceSection);
}

// On success the caller owns both handles and must close both. On failure nothing stays open, and
// the last error still tells why, which the stop and delete functions test.
static SC_HANDLE OpenNamedService(const char* name, DWORD access, SC_HANDLE* manager) {
    *manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
    if (!*manager) return NULL;
    SC_HANDLE service = OpenServiceA(*manager, name, access);
    if (!service) {
        DWORD error = GetLastError();
        CloseServiceHandle(*manager);
        *manager = NULL;
        SetLastError(error);
    }
    return service;
}

// Polls up to 20 times at 250 ms, about five seconds in total. The state is checked before each
// sleep, so a service already there returns at once.
static int WaitForServiceState(SC_HANDLE service, DWORD state) {
    for (int i = 0; i < 20; i++) {
        SERVICE_STATUS status;
        if (QueryServiceStatus(service, &status) && status.dwCurrentState == state) return 1;
        Sleep(250);
    }
    return 0;
}

// A service that does not exist counts as stopped. The result depends on the state finally
// reached, not on whether the stop request was accepted.
int StopServiceByName(const char* name) {
    SC_HANDLE manager;
    SC_HANDLE service = OpenNamedService(name, SERVICE_STOP | SERVICE_QUERY_STATUS, &manager);
    if (!service) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    SERVICE_STATUS status;
    if (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED)
        ControlService(service, SERVICE_CONTROL_STOP, &status);
    int stopped = WaitForServiceState(service, SERVICE_STOPPED);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return stopped;
}

// Success needs both an accepted start request and the running state within the polling time; a
// service that is not there is a failure here.
int StartServiceByName(const char* name) {
    SC_HANDLE manager;
    SC_HANDLE service = OpenNamedService(name, SERVICE_START | SERVICE_QUERY_STATUS, &manager);
    if (!service) return 0;
    int running = StartServiceA(service, 0, NULL) && WaitForServiceState(service, SERVICE_RUNNING);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return running;
}

// A service that is absent or already marked for deletion counts as deleted. The system removes a
// marked service only once it has stopped and its open handles are closed.
int DeleteServiceByName(const char* name) {
    SC_HANDLE manager;
    SC_HANDLE service = OpenNamedService(name, DELETE, &manager);
    if (!service) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    int deleted = DeleteService(service) || GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return deleted;
}

// Zero reports a failure, so a handler must return 1 for lines it does not handle.
typedef int (*ServiceLineFn)(HINF inf, PINFCONTEXT line, const char* key);

// Visits the lines of the section's services section; 1 when every visited line succeeded.
static int ForEachServiceLine(HINF inf, const char* section, ServiceLineFn fn, int stopOnFailure) {
    // Only Windows NT has a service control manager; elsewhere there is nothing to do, and that is
    // a success.
    if (!xUtilIsWindowsNT()) return 1;
    std::string services = ServicesSectionOf(section);
    INFCONTEXT line;
    if (SetupGetLineCountA(inf, services.c_str()) <= 0 ||
        !SetupFindFirstLineA(inf, services.c_str(), NULL, &line))
        return 1;
    int ok = 1;
    do {
        std::string key;
        SetupInfField(&line, 0, key);
        if (!fn(inf, &line, key.c_str())) {
            ok = 0;
            if (stopOnFailure) break;
        }
    } while (SetupFindNextLine(&line, &line));
    return ok;
}

// AddService takes the service's name from field 1 and its section from field 3; DelService needs
// only the name. Any other key is passed over as a success, so stop and start lines can share the
// section.
static int AddOrDeleteLine(HINF inf, PINFCONTEXT line, const char* key) {
    std::string name, serviceSection;
    SetupInfField(line, 1, name);
    if (_stricmp(key, "AddService") == 0) {
        SetupInfField(line, 3, serviceSection);
        return InstallService(inf, name.c_str(), serviceSection.c_str());
    }
    if (_stricmp(key, "DelService") == 0) return DeleteServiceByName(name.c_str());
    return 1;
}

// A line of that key acts on the service its first field names; other lines are left alone.
static int NamedServiceLine(PINFCONTEXT line, const char* key, const char* wanted,
                            int (*act)(const char* name)) {
    if (_stricmp(key, wanted) != 0) return 1;
    std::string name;
    SetupInfField(line, 1, name);
    return act(name.c_str());
}

static int StopLine(HINF inf, PINFCONTEXT line, const char* key) {
    (void)inf;
    return NamedServiceLine(line, key, "StopService", StopServiceByName);
}

static int StartLine(HINF inf, PINFCONTEXT line, const char* key) {
    (void)inf;
    return NamedServiceLine(line, key, "StartService", StartServiceByName);
}

// Ends at the first failing line, so lines after it are not carried out.
int InstallSectionServices(HINF inf, const char* section) {
    return ForEachServiceLine(inf, section, AddOrDeleteLine, 1);
}

// A service that fails to stop does not keep the later ones from being tried, but the result is
// still 0.
int StopSectionServices(HINF inf, const char* section) {
    return ForEachServiceLine(inf, section, StopLine, 0);
}

// Continues past failures just as stopping does, so one service that will not start does not hold
// back the rest.
int StartSectionServices(HINF inf, const char* section) {
    return ForEachServiceLine(inf, section, StartLine, 0);
}
