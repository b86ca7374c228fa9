// The device list's texts without the window: the entries of the settings file's DeviceList
// sections with their connection text, and the lines of the old list file.
#include <winsock2.h>

#include "brontav/shell/persistfile.h"
#include "brontav/shell/shell.h"
#include <algorithm>
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Connection text

int DevListFormatParameters(const DeviceEntry* record, char* text, size_t size) {
    // With passwordUnsaved set, the second field is written empty but keeps its place, because
    // DevListParseParameters knows the fields by position alone. Reading such an entry back leaves
    // the record's password as it was.
    char password[256] = "";
    if (!record->passwordUnsaved)
        xUtilCopyText(password, sizeof password, xUtilEncodePassword(record->password));
    char dotted[16];
    xUtilFormatIPv4(record->ipAddress, dotted, sizeof dotted);
    std::string kind;
    char buffer[512];
    switch (record->interfaceKind) {
    case DEVICE_IF_DIALUP:
        snprintf(buffer, sizeof buffer, "RAS;%s;%s;%d;", record->rasEntryName, record->phoneNumber,
                 (int)record->hangUpDelay);
        break;
    case DEVICE_IF_SERIAL:
        snprintf(buffer, sizeof buffer, "COM;%s;", record->comPort);
        break;
    default:
        // Port 0 is left out together with its colon; the parser reads a missing colon as port 0,
        // so both forms survive a write and a read.
        if (record->tftpPort)
            snprintf(buffer, sizeof buffer, "IP;%s:%d;%d;", dotted, (int)record->tftpPort,
                     (int)record->tftpTimeout);
        else
            snprintf(buffer, sizeof buffer, "IP;%s;%d;", dotted, (int)record->tftpTimeout);
    }
    int n = snprintf(text, size, "%d;%s;%s", (int)record->checkAtStart, password, buffer);
    // snprintf returns the length the whole text would have had. For a cut text the stored length
    // is returned instead: 600 characters into 512 bytes give 511.
    return n < 0 ? 0 : (size_t)n < size ? n : (int)size - 1;
}

// Fields are taken by number, and an empty one leaves its member untouched, so the caller must
// hand in a record that already holds the defaults. The kind in field 2 has to come before fields
// 3 to 5, whose meaning depends on it.
void DevListParseParameters(const char* text, DeviceEntry* record) {
    int field = 0;
    const char* p = text;
    // A closing ';' adds no further field, since the loop ends when p stands on the final NUL. An
    // empty text still makes one round, which changes nothing.
    while (*p || field == 0) {
        const char* end = strchr(p, ';');
        size_t length = end ? (size_t)(end - p) : strlen(p);
        std::string value(p, length);
        if (!value.empty()) {
            switch (field) {
            case 0:
                record->checkAtStart = atoi(value.c_str());
                break;
            case 1:
                xUtilCopyText(record->password, sizeof record->password,
                              xUtilDecodePassword(value.c_str()));
                break;
            case 2:
                // A kind other than COM or RAS counts as IP, matching the default branch of
                // DevListFormatParameters.
                record->interfaceKind = value == "COM"   ? DEVICE_IF_SERIAL
                                        : value == "RAS" ? DEVICE_IF_DIALUP
                                                         : DEVICE_IF_IP;
                break;
            case 3:
                if (record->interfaceKind == DEVICE_IF_SERIAL) {
                    xUtilCopyText(record->comPort, sizeof record->comPort, value.c_str());
                } else if (record->interfaceKind == DEVICE_IF_DIALUP) {
                    xUtilCopyText(record->rasEntryName, sizeof record->rasEntryName, value.c_str());
                } else {
                    size_t colon = value.find(':');
                    std::string address = value.substr(0, colon);
                    record->ipAddress = inet_addr(address.c_str());
                    record->tftpPort = colon == std::string::npos
                                           ? 0
                                           : (uint16_t)strtoul(value.c_str() + colon + 1, NULL, 10);
                }
                break;
            case 4:
                // A serial record has nothing after its port name, so a fourth or fifth field is
                // ignored for it.
                if (record->interfaceKind == DEVICE_IF_IP)
                    record->tftpTimeout = atoi(value.c_str());
                else if (record->interfaceKind == DEVICE_IF_DIALUP)
                    xUtilCopyText(record->phoneNumber, sizeof record->phoneNumber, value.c_str());
                break;
            case 5:
                if (record->interfaceKind == DEVICE_IF_DIALUP)
                    record->hangUpDelay = atoi(value.c_str());
                break;
            }
        }
        field++;
        if (!end) break;
        p = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Settings file entries

// The number of key lines of a section (a buffer that grows until they fit).
static int SectionKeyCount(const char* iniFile, const char* section) {
    std::vector<char> keys(4096);
    for (;;) {
        DWORD n = GetPrivateProfileSectionA(section, keys.data(), (DWORD)keys.size(), iniFile);
        // A section that does not fit makes the call return the size less 2, so only a smaller
        // result is complete. Each key line ends in its own NUL, which makes the NULs the number
        // of lines; otherwise the buffer doubles, 4096 to 8192 and on.
        if (n < keys.size() - 2) return (int)std::count(keys.begin(), keys.begin() + n, '\0');
        keys.resize(keys.size() * 2);
    }
}

int DevListReadSection(const char* iniFile, const char* section, DevListEntryVisit visit,
                       void* user) {
    // A section holds no more entries than keys: a damaged Count such as 301234 must not keep
    // the start busy for hours asking for keys that are not there.
    int count = (int)GetPrivateProfileIntA(section, "Count", 0, iniFile);
    // With two entries of three keys and the Count line itself, the section has 7 lines, so a
    // Count of 301234 becomes 7 rounds, of which five find nothing. A Count of zero or less reads
    // no entry.
    if (count > 0) count = std::min(count, SectionKeyCount(iniFile, section));
    int visited = 0;
    for (int i = 1; i <= count; i++) {
        char key[32], name[64], description[256], parameters[512];
        snprintf(key, sizeof key, "%d_Name", i);
        GetPrivateProfileStringA(section, key, "", name, sizeof name, iniFile);
        snprintf(key, sizeof key, "%d_Description", i);
        GetPrivateProfileStringA(section, key, "", description, sizeof description, iniFile);
        snprintf(key, sizeof key, "%d_Parameters", i);
        GetPrivateProfileStringA(section, key, "", parameters, sizeof parameters, iniFile);
        // A missing key reads as empty, so gaps in the numbering are passed over without ending
        // the loop or being counted.
        if (!name[0] || !parameters[0]) continue;
        // Zeroed anew for every entry: the parser skips empty fields, and values of the previous
        // device would otherwise show through.
        DeviceEntry record = {};
        xUtilCopyText(record.name, sizeof record.name, name);
        xUtilCopyText(record.description, sizeof record.description, description);
        DevListParseParameters(parameters, &record);
        // Counted before the call, so the entry at which the visitor stops is included in the
        // result.
        visited++;
        if (!visit(&record, user)) break;
    }
    return visited;
}

// A settings file value reads back without its leading and trailing blanks and without quotes
// that enclose it: such a name or description goes in double quotes, which the read removes.
static std::string IniValueText(const char* value) {
    size_t n = strlen(value);
    if (!n) return value;
    // The casts matter for characters above 127: isspace is undefined for negative values other
    // than EOF. The early return for an empty text keeps value[n - 1] inside it.
    bool edgeBlank = isspace((unsigned char)value[0]) || isspace((unsigned char)value[n - 1]);
    // A lone quote character encloses nothing, hence the length test. A name that is itself in
    // quotes gets a second pair, and the read takes off just the outer one.
    bool quoted = n >= 2 && (value[0] == '"' || value[0] == '\'') && value[n - 1] == value[0];
    return edgeBlank || quoted ? "\"" + std::string(value) + "\"" : std::string(value);
}

// The keys are written in turn and the first failure ends the writing, leaving the keys before it
// in the file. Count is not touched here, and DevListReadSection sees the entry only when Count
// reaches index.
int DevListWriteEntry(const char* iniFile, const char* section, int index,
                      const DeviceEntry* record) {
    char key[32], parameters[512];
    snprintf(key, sizeof key, "%d_Name", index);
    int ok = WritePrivateProfileStringA(section, key, IniValueText(record->name).c_str(), iniFile);
    snprintf(key, sizeof key, "%d_Description", index);
    ok = ok && WritePrivateProfileStringA(section, key, IniValueText(record->description).c_str(),
                                          iniFile);
    snprintf(key, sizeof key, "%d_Parameters", index);
    // This text needs no IniValueText: it starts with the checkAtStart number, so no blank or
    // quote can open it.
    DevListFormatParameters(record, parameters, sizeof parameters);
    ok = ok && WritePrivateProfileStringA(section, key, parameters, iniFile);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Old list import

static std::string Trimmed(const std::string& text) {
    // Only blanks and tabs are cut; a text made of nothing else becomes empty.
    size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

int DevListReadLstLine(FILE* file, char* line, size_t size) {
    int c = fgetc(file);
    // Only an end of file before the first byte returns 0. An empty line returns 1 with an empty
    // text, and a last line without a newline is still delivered.
    if (c == EOF) return 0;
    // Counted by bytes, not by the text's length: a NUL in a line must not make the reader take
    // the next line for this one's rest.
    size_t n = 0;
    for (; c != EOF && c != '\n'; c = fgetc(file))
        if (n + 1 < size) line[n++] = (char)c; // longer than a line may be: the rest is dropped
    if (n && line[n - 1] == '\r') n--;
    line[n] = 0;
    return 1;
}

// The record can be partly filled when 0 is returned, so its contents count only after a 1.
// Members the line does not supply, such as tftpPort, keep the caller's values.
int DevListParseLstLine(const char* line, DeviceEntry* record) {
    if (!line[0] || line[0] == '#') return 0;
    std::vector<std::string> f;
    std::string field;
    for (const char* p = line;; p++) {
        if (*p == ';' || !*p) {
            if (!field.empty()) f.push_back(field); // runs of separators count as one
            field.clear();
            if (!*p) break;
        } else {
            field += *p;
        }
    }
    if (f.size() < 3) return 0;
    // A name of blanks alone would be imported and then dropped by the next start, which skips
    // entries without a name: such a line is skipped here already.
    if (Trimmed(f[0]).empty()) return 0;
    xUtilCopyText(record->name, sizeof record->name, Trimmed(f[0]).c_str());
    xUtilCopyText(record->description, sizeof record->description, Trimmed(f[1]).c_str());
    size_t next;
    if (f[2] == "IP") {
        if (f.size() < 4) return 0;
        record->interfaceKind = DEVICE_IF_IP;
        record->ipAddress = inet_addr(Trimmed(f[3]).c_str());
        record->tftpTimeout = 10;
        next = 4;
    } else if (f[2] == "COM") {
        if (f.size() < 4) return 0;
        record->interfaceKind = DEVICE_IF_SERIAL;
        std::string port = Trimmed(f[3]);
        // A single character is taken as the bare port number, so "3" becomes "COM3", while "COM3"
        // is kept as written.
        if (port.size() < 2)
            snprintf(record->comPort, sizeof record->comPort, "COM%d", atoi(port.c_str()));
        else
            xUtilCopyText(record->comPort, sizeof record->comPort, port.c_str());
        next = 4;
    } else if (f[2] == "RAS") {
        // Dial-up takes two fields, entry name and phone number, which moves its password one
        // place further back.
        if (f.size() < 5) return 0;
        record->interfaceKind = DEVICE_IF_DIALUP;
        xUtilCopyText(record->rasEntryName, sizeof record->rasEntryName, Trimmed(f[3]).c_str());
        xUtilCopyText(record->phoneNumber, sizeof record->phoneNumber, Trimmed(f[4]).c_str());
        record->hangUpDelay = 20;
        next = 5;
    } else {
        return 0;
    }
    if (f.size() <= next) return 0; // ends before its password
    xUtilCopyText(record->password, sizeof record->password,
                  xUtilDecodePassword(Trimmed(f[next]).c_str()));
    if (f.size() > next + 1) record->checkAtStart = atoi(Trimmed(f[next + 1]).c_str());
    if (f.size() > next + 2) {
        int value = atoi(Trimmed(f[next + 2]).c_str());
        // The last field replaces the preset of 10 or 20; a serial record has no such value and
        // ignores it.
        if (record->interfaceKind == DEVICE_IF_IP) record->tftpTimeout = value;
        if (record->interfaceKind == DEVICE_IF_DIALUP) record->hangUpDelay = value;
    }
    return 1;
}
