// The device list file beside the program: one line per device with its type, address, stored
// password, dial-up mode and the expanded state of its tree items in a compact code.
//
// Lines this version cannot use (an unknown type, too few fields, a bad address) are kept and
// written back unchanged, so that a description missing for a while loses no device. The list is
// written to a new file that then replaces the old one, and a list whose file existed but could
// not be read is never written: a failed read must not turn into an empty list on disk.
#include "kestro/app/kestro.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

static const char kAlphabet[] = "@#0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

static std::vector<std::string> g_keptLines; // lines not understood, in file order
static int g_readFailed;

// ---------------------------------------------------------------------------------------------
// Tree state code

// Pre-order walk over a device's items with the symbols of the code: at each declared item
// (clone index 0) 3 expanded with children or 2, then 1 for a descent or one 0 per level
// climbed. The visitor gets each symbol with the item it belongs to and the kind of step
// (0 expanded symbol, 1 descent, 2 climb); a visitor result of 0 ends the walk.
typedef int (*TreeStateVisit)(MonItem* item, int kind, int symbol, void* user);

static void WalkTreeState(MonDevice* device, TreeStateVisit visit, void* user) {
    MonItem* item = device->items;
    while (item) {
        if (item->cloneIndex == 0) {
            int symbol = item->firstChild && item->expanded ? 3 : 2;
            if (!visit(item, 0, symbol, user)) return;
        }
        if (item->firstChild) {
            if (!visit(item, 1, 1, user)) return;
            item = item->firstChild;
            continue;
        }
        while (!item->nextSibling && item->parent) {
            if (!visit(item, 2, 0, user)) return;
            item = item->parent;
        }
        item = item->nextSibling;
    }
}

static int CollectSymbol(MonItem*, int, int symbol, void* user) {
    ((std::vector<int>*)user)->push_back(symbol);
    return 1;
}

char* EncodeTreeState(MonDevice* device) {
    std::vector<int> symbols;
    if (device) WalkTreeState(device, CollectSymbol, &symbols);
    while (symbols.size() % 3)
        symbols.push_back(0);
    char* text = (char*)malloc(symbols.size() / 3 + 1);
    if (!text) return NULL;
    size_t n = 0;
    for (size_t i = 0; i < symbols.size(); i += 3)
        text[n++] = kAlphabet[symbols[i] * 16 + symbols[i + 1] * 4 + symbols[i + 2]];
    text[n] = 0;
    return text;
}

struct DecodeState {
    std::vector<int> symbols;
    size_t next;
};

static int ApplySymbol(MonItem* item, int kind, int, void* user) {
    DecodeState* d = (DecodeState*)user;
    if (d->next >= d->symbols.size()) return 0;
    int symbol = d->symbols[d->next++];
    if (kind == 0) {
        if (symbol != 2 && symbol != 3) return 0;
        item->expanded = symbol == 3;
        return 1;
    }
    return symbol == (kind == 1 ? 1 : 0);
}

void DecodeTreeState(MonDevice* device, const char* text) {
    if (!device || !text) return;
    DecodeState d;
    d.next = 0;
    for (const char* p = text; *p; p++) {
        const char* at = strchr(kAlphabet, *p);
        if (!at) break;
        int index = (int)(at - kAlphabet);
        d.symbols.push_back(index / 16);
        d.symbols.push_back(index / 4 % 4);
        d.symbols.push_back(index % 4);
    }
    WalkTreeState(device, ApplySymbol, &d);
}

// ---------------------------------------------------------------------------------------------
// Reading

// The fields of a line: split at ";", a run of them counting as one separator, so that no field
// is empty. The last field ends at the line's end.
static std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ';')
            at++;
        if (at >= line.size()) break;
        size_t end = line.find(';', at);
        if (end == std::string::npos) end = line.size();
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

// One whole line without its line end; 0 at the end of the file.
static int ReadWholeLine(FILE* file, std::string* line) {
    line->clear();
    int c, any = 0;
    while ((c = fgetc(file)) != EOF) {
        any = 1;
        if (c == '\n') break;
        line->push_back((char)c);
    }
    while (!line->empty() && (line->back() == '\r'))
        line->pop_back();
    return any;
}

MonDevice* MonDeviceFromListLine(const char* text, HWND mainWindow) {
    std::vector<std::string> fields = SplitFields(text ? text : "");
    if (fields.size() < 3) return NULL;
    uint32_t address;
    if (!xUtilParseIPv4(fields[1].c_str(), &address)) return NULL;
    MonDevice* device = ObjTreCreateDevice(fields[0].c_str());
    if (!device) return NULL;
    device->address = address;
    device->ownerWindow = mainWindow;
    if (fields[2][0] != ' ') {
        // A stored password longer than the 127 bytes that a password may have is cut there.
        char password[128];
        xUtilCopyText(password, sizeof password, xUtilDecodePassword(fields[2].c_str()));
        xUtilCopyText(device->password, sizeof device->password, password);
        SecureZeroMemory(password, sizeof password);
    }
    if (fields.size() > 4) DecodeTreeState(device, fields[4].c_str());
    int mode = fields.size() > 3 ? atoi(fields[3].c_str()) : DIALUP_MODE_NORMAL;
    device->dialupMode = mode == DIALUP_MODE_ACCEPTED ? DIALUP_MODE_ACCEPTED : DIALUP_MODE_NORMAL;
    device->noAnswer = 1;
    return device;
}

int LoadDeviceList(HWND mainWindow) {
    g_keptLines.clear();
    g_readFailed = 0;
    FILE* file = fopen(MonListFile, "rb");
    if (!file) {
        // A file that is there but cannot be read must survive this run untouched.
        if (GetFileAttributesA(MonListFile) != INVALID_FILE_ATTRIBUTES) g_readFailed = 1;
        return 0;
    }
    std::string line;
    while (ReadWholeLine(file, &line)) {
        if (line.empty()) continue;
        MonDevice* device = MonDeviceFromListLine(line.c_str(), mainWindow);
        if (device && !MonFindDevice(device->address)) {
            MonAppendDevice(device);
        } else {
            if (device) ObjTreFreeDevice(device);
            g_keptLines.push_back(line);
        }
    }
    if (ferror(file)) g_readFailed = 1;
    fclose(file);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string MonDeviceListLine(MonDevice* device) {
    char dotted[16];
    xUtilFormatIPv4(device->address, dotted, sizeof dotted);
    char* state = EncodeTreeState(device);
    std::string line = device->typeName ? device->typeName : "";
    line += ";";
    line += dotted;
    line += ";";
    line += device->password[0] ? xUtilEncodePassword(device->password) : " ";
    line += ";" + std::to_string(device->dialupMode) + ";";
    line += state ? state : "";
    free(state);
    return line;
}

int SaveDeviceList(void) {
    if (g_readFailed) return 0;
    char fresh[MAX_PATH + 8];
    if (snprintf(fresh, sizeof fresh, "%s.new", MonListFile) >= (int)sizeof fresh) return 0;
    FILE* file = fopen(fresh, "wb");
    if (!file) return 0;
    int ok = 1;
    for (MonDevice* d = MonDevices; d; d = d->next) {
        std::string line = MonDeviceListLine(d) + "\n";
        ok &= fwrite(line.data(), 1, line.size(), file) == line.size();
    }
    // Kept lines go back byte for byte, a NUL in one included.
    for (const std::string& kept : g_keptLines) {
        ok &= fwrite(kept.data(), 1, kept.size(), file) == kept.size();
        ok &= fputc('\n', file) != EOF;
    }
    ok &= fflush(file) == 0;
    ok &= fclose(file) == 0;
    if (!ok || !MoveFileExA(fresh, MonListFile, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(fresh);
        return 0;
    }
    return 1;
}

int MonDeviceListReadFailed(void) {
    return g_readFailed;
}

// The devices in the list, in the order the user sees them.
MonDevice* MonFindDevice(uint32_t address) {
    for (MonDevice* d = MonDevices; d; d = d->next)
        if (d->address == address) return d;
    return NULL;
}

void MonAppendDevice(MonDevice* device) {
    MonDevice** tail = &MonDevices;
    while (*tail)
        tail = &(*tail)->next;
    device->next = NULL;
    *tail = device;
}
