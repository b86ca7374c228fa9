// Address fields of the device dialogs: the canonical "a.b.c.d[:port]" text of what the user
// typed, and combo boxes that take only digits and dots.
#include <winsock2.h>

#include "brontav/shell/shell.h"
#include <stdlib.h>
#include <string.h>
#include <string>

char* ShellFormatAddress(uint32_t address, uint16_t port, char* out, size_t size) {
    char dotted[16];
    xUtilFormatIPv4(address, dotted, sizeof dotted);
    if (port)
        snprintf(out, size, "%s:%hu", dotted, port);
    else
        snprintf(out, size, "%s", dotted);
    return out;
}

uint32_t ShellCanonicalAddress(const char* text, uint16_t* port, char* out, size_t size) {
    std::string value = text;
    size_t colon = value.find(':');
    uint16_t p = 0;
    if (colon != std::string::npos) {
        p = (uint16_t)strtoul(value.c_str() + colon + 1, NULL, 10);
        value.resize(colon);
    }
    // inet_addr reads the short forms (10.1.2 is 10.1.0.2) and gives 255.255.255.255 for
    // what it cannot read.
    uint32_t address = inet_addr(value.c_str());
    ShellFormatAddress(address, p, out, size);
    if (port) *port = p;
    return address;
}

void ShellFilterAddressCombo(HWND dialog, int id) {
    HWND edit = FindWindowExA(GetDlgItem(dialog, id), NULL, "Edit", NULL);
    if (edit) xUtilSetCharFilter(edit, kShellAddressChars);
}

void ShellCanonicalAddressField(HWND dialog, int id) {
    char text[128], canonical[64];
    GetDlgItemTextA(dialog, id, text, sizeof text);
    if (!text[0]) return;
    ShellCanonicalAddress(text, NULL, canonical, sizeof canonical);
    if (strcmp(text, canonical) != 0) SetDlgItemTextA(dialog, id, canonical);
}
