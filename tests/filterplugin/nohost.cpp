// A program that exports none of the configuration program's functions and calls the filter
// plug-in's entries as a host would. Its exit code tells what the entries did: the sum of 1
// when an entry returned nonzero and 2 when it filled the page record, for the configuration
// entry and (times 4) the wizard entry; 64 when the library or an entry was not found.
#include <windows.h>
#include <prsht.h>

#include <stdint.h>
#include <string.h>

struct PluginPageRequest {
    int32_t mode;
    HMODULE hostModule;
    PROPSHEETPAGEA* page;
};
typedef int (*EntryProc)(void* context, int kind, PluginPageRequest* request);

static int Call(HMODULE library, const char* name, int kind) {
    EntryProc entry = (EntryProc)(void*)GetProcAddress(library, name);
    if (!entry) return -1;
    PROPSHEETPAGEA page;
    memset(&page, 0, sizeof page);
    page.dwSize = PROPSHEETPAGEA_V1_SIZE;
    PluginPageRequest request = {0, GetModuleHandleA(NULL), &page};
    int result = entry(NULL, kind, &request) ? 1 : 0;
    return result + (page.dwFlags || page.pfnDlgProc ? 2 : 0);
}

int main() {
    HMODULE library = LoadLibraryA("brontav.dll");
    if (!library) return 64;
    int config = Call(library, "PluginIpFilterCfg", 1);
    int wizard = Call(library, "PluginIpFilterWiz", 2);
    if (config < 0 || wizard < 0) return 64;
    return config + 4 * wizard;
}
