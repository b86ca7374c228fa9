// Test plug-in: binds the host functions by name from the module the request names, calls
// them as a plug-in would, fills a page and reports into the test program's log record.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "dlgtest.h"
#include "filterplugin/filter.h"

#include <stdlib.h>

// The page's dialog template is a resource of this DLL, so the page needs this handle and not that
// of the host program.
static HINSTANCE gModule;
// NULL until the host supplies an address through the "log" parameter. PageCallback and Entry both
// test it before writing.
static TestPluginLog* gLog;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) gModule = instance;
    return TRUE;
}

static INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

static UINT CALLBACK PageCallback(HWND, UINT message, PROPSHEETPAGEA*) {
    if (gLog) {
        // Counts every message of the page callback, while releases counts only PSPCB_RELEASE.
        gLog->callbackMessages++;
        if (message == PSPCB_RELEASE) gLog->releases++;
    }
    // A zero in answer to PSPCB_CREATE would stop the page from being created.
    return 1;
}

template <typename Fn> static Fn Bind(HMODULE host, const char* name, int* bound) {
    Fn fn = (Fn)(void*)GetProcAddress(host, name);
    // A name the host does not export gives NULL and is not counted, so bound reaches 9 only if
    // every function was found.
    if (fn) (*bound)++;
    return fn;
}

static int Entry(PluginContext* ctx, int kind, PluginPageRequest* request, int withCallback) {
    HMODULE host = request->hostModule;
    int bound = 0;
    auto info = Bind<BrontavCfgGetDeviceInfoFn>(host, "BrontavCfgGetDeviceInfo", &bound);
    auto param = Bind<BrontavCfgGetPluginParamFn>(host, "BrontavCfgGetPluginParam", &bound);
    auto getValue = Bind<BrontavCfgGetValueFn>(host, "BrontavCfgGetValue", &bound);
    auto setValue = Bind<BrontavCfgSetValueFn>(host, "BrontavCfgSetValue", &bound);
    auto getRow = Bind<BrontavCfgGetTabRowFn>(host, "BrontavCfgGetTabRow", &bound);
    auto setRow = Bind<BrontavCfgSetTabRowFn>(host, "BrontavCfgSetTabRow", &bound);
    auto addRow = Bind<BrontavCfgAddTabRowFn>(host, "BrontavCfgAddTabRow", &bound);
    auto delRow = Bind<BrontavCfgDelTabRowFn>(host, "BrontavCfgDelTabRow", &bound);
    auto findRow = Bind<BrontavCfgFindTabRowFn>(host, "BrontavCfgFindTabRow", &bound);
    char address[32] = "";
    // This call comes before the test of bound, so param is checked on its own. The address
    // arrives as hexadecimal text and can be used directly, because the DLL runs in the host's
    // process.
    if (param && param(ctx, "log", address, sizeof address) > 0)
        gLog = (TestPluginLog*)(UINT_PTR)_strtoui64(address, NULL, 16);
    // The calls below do not test their pointers, so all nine functions must be bound.
    if (gLog && bound == 9) {
        TestPluginLog* log = gLog;
        log->entryCalls++;
        log->kind = kind;
        log->mode = request->mode;
        log->presetSize = request->page->dwSize;
        log->hostModule = host;
        log->bound = bound;
        info(ctx, 1, log->deviceType, sizeof log->deviceType);
        log->paramLength = param(ctx, "MODE", log->mode_param, sizeof log->mode_param);
        // Each call uses the result of an earlier one: the row added here is filled, found and
        // read back. The search says "PLUG" for a cell set to "Plug", so the result shows how case
        // is treated. Row 0 is deleted last, because that could shift the row numbers used before
        // it.
        log->addedRow = addRow(ctx, "RuleTable", -1);
        const char* texts[2] = {"Plug", "6"};
        log->setRow = setRow(ctx, "RuleTable", log->addedRow, 1, texts);
        log->foundRow = findRow(ctx, "RuleTable", 0, "PLUG");
        char* cells[1] = {log->cell0};
        int sizes[1] = {sizeof log->cell0};
        getRow(ctx, "RuleTable", log->foundRow, 0, cells, sizes);
        log->setValue = setValue(ctx, "ip", "10.0.0.9");
        getValue(ctx, "ip", log->value, sizeof log->value);
        log->deletedRow = delRow(ctx, "RuleTable", 0);
    }
    PROPSHEETPAGEA* page = request->page;
    // Assigned, not combined, so it drops any flags already in the record. The optional flags must
    // be added after this line.
    page->dwFlags = PSP_USETITLE;
    page->hInstance = gModule;
    page->pszTemplate = MAKEINTRESOURCEA(TESTPLUGIN_DIALOG);
    page->pfnDlgProc = PageProc;
    page->pszTitle = "Plug-in";
    page->lParam = 0x5A5A; // the host puts its context here
    if (withCallback) {
        page->dwFlags |= PSP_USECALLBACK;
        page->pfnCallback = PageCallback;
    }
    // The header title lies beyond the V1 size. Writing it into a V1 record would overwrite
    // whatever follows, such as the next record in a packed array.
    if (kind == 2 && page->dwSize > PROPSHEETPAGEA_V1_SIZE) {
        page->dwFlags |= PSP_USEHEADERTITLE;
        page->pszHeaderTitle = "Plug-in header";
    }
    return 1;
}

extern "C" __declspec(dllexport) int PluginConfig(PluginContext* ctx, int kind,
                                                  PluginPageRequest* request) {
    // The two exports fill the page in the same way and differ only in whether it gets
    // PageCallback.
    return Entry(ctx, kind, request, 1);
}

extern "C" __declspec(dllexport) int PluginNoCallback(PluginContext* ctx, int kind,
                                                      PluginPageRequest* request) {
    return Entry(ctx, kind, request, 0);
}
