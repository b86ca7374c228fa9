// The library's entries: the configuration page and the wizard page that the configuration
// program asks for, and the binding of the functions that the program exports.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include "xutil/xutil.h"

#include <string.h>

HINSTANCE g_filterModule;

// The wizard page's header texts must outlive the entry call.
static char g_wizTitle[256];
static char g_wizSubtitle[256];

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_filterModule = instance;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Host functions

template <typename Fn> static Fn HostFunction(HMODULE host, const char* name) {
    return host ? (Fn)(void*)GetProcAddress(host, name) : NULL;
}

int BindHostApi(HMODULE hostModule) {
    FilterHostApi api = {};
    api.getDeviceInfo =
        HostFunction<BrontavCfgGetDeviceInfoFn>(hostModule, "BrontavCfgGetDeviceInfo");
    api.getPluginParam =
        HostFunction<BrontavCfgGetPluginParamFn>(hostModule, "BrontavCfgGetPluginParam");
    api.getValue = HostFunction<BrontavCfgGetValueFn>(hostModule, "BrontavCfgGetValue");
    api.setValue = HostFunction<BrontavCfgSetValueFn>(hostModule, "BrontavCfgSetValue");
    api.getTabRow = HostFunction<BrontavCfgGetTabRowFn>(hostModule, "BrontavCfgGetTabRow");
    api.setTabRow = HostFunction<BrontavCfgSetTabRowFn>(hostModule, "BrontavCfgSetTabRow");
    api.getTabValue = HostFunction<BrontavCfgTabValueFn>(hostModule, "BrontavCfgGetTabValue");
    api.setTabValue = HostFunction<BrontavCfgTabValueFn>(hostModule, "BrontavCfgSetTabValue");
    api.addTabRow = HostFunction<BrontavCfgAddTabRowFn>(hostModule, "BrontavCfgAddTabRow");
    api.delTabRow = HostFunction<BrontavCfgDelTabRowFn>(hostModule, "BrontavCfgDelTabRow");
    api.findTabRow = HostFunction<BrontavCfgFindTabRowFn>(hostModule, "BrontavCfgFindTabRow");
    g_filterHost = api;
    g_filterLoadString = FilterPluginLoadString;
    return api.getDeviceInfo && api.getPluginParam && api.getTabRow && api.setTabRow &&
           api.addTabRow && api.delTabRow && api.findTabRow;
}

// The functions are taken from the program that runs us, whatever module the request names:
// only the configuration program's own exports may read and change its tables.
static int BindFromRequest(PluginPageRequest* request) {
    (void)request;
    return BindHostApi(GetModuleHandleA(NULL));
}

int FilterPluginLoadString(unsigned id, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    if (id == IDS_FILTER_MAC)
        id = IDS_STATION_MAC;
    else if (id == IDS_FILTER_ADDRESS)
        id = IDS_STATION_ADDRESS;
    int n = LoadStringA(g_filterModule, id, buffer, size);
    return n > 0 ? n : 0;
}

// ---------------------------------------------------------------------------------------------
// Entries

UINT CALLBACK FilterPageCallback(HWND, UINT, PROPSHEETPAGEA*) {
    return 1;
}

UINT CALLBACK FilterWizPageCallback(HWND, UINT message, PROPSHEETPAGEA* page) {
    if (message == PSPCB_RELEASE && page && (page->dwFlags & PSP_DLGINDIRECT)) {
        free((void*)page->pResource);
        page->pResource = NULL;
    }
    return 1;
}

FILTER_EXPORT int PluginIpFilterCfg(PluginContext*, int kind, PluginPageRequest* request) {
    if (!request || !BindFromRequest(request)) return 0;
    if (kind != FILTER_KIND_CONFIG || !request->page) return 1;
    PROPSHEETPAGEA* page = request->page;
    page->dwFlags = PSP_USECALLBACK;
    page->hInstance = g_filterModule;
    page->pszTemplate = MAKEINTRESOURCEA(IDD_FILTER_PAGE);
    page->pfnDlgProc = FilterPageProc;
    page->pfnCallback = FilterPageCallback;
    return 1;
}

FILTER_EXPORT int PluginIpFilterWiz(PluginContext*, int kind, PluginPageRequest* request) {
    if (!request || !BindFromRequest(request)) return 0;
    if (kind != FILTER_KIND_WIZARD || !request->page) return 1;
    PROPSHEETPAGEA* page = request->page;
    void* dialog = xUtilLoadDialogTemplate(g_filterModule, MAKEINTRESOURCEA(IDD_FILTER_WIZ_INTRO));
    if (!dialog) return 1;
    FilterPluginLoadString(IDS_WIZ_INTRO_TITLE, g_wizTitle, sizeof g_wizTitle);
    FilterPluginLoadString(IDS_WIZ_INTRO_SUBTITLE, g_wizSubtitle, sizeof g_wizSubtitle);
    // A record larger than the plain one has the header fields of Wizard97 pages; without
    // them the header is drawn into the template.
    if (page->dwSize > PROPSHEETPAGEA_V1_SIZE) {
        page->dwFlags =
            PSP_DLGINDIRECT | PSP_USECALLBACK | PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
        page->pszHeaderTitle = g_wizTitle;
        page->pszHeaderSubTitle = g_wizSubtitle;
    } else {
        dialog = xUtilPatchInteriorPage(dialog, g_wizTitle, g_wizSubtitle); // frees on failure
        if (!dialog) return 1;
        page->dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
    }
    page->hInstance = g_filterModule;
    page->pResource = (LPCDLGTEMPLATEA)dialog;
    page->pfnDlgProc = FilterWizIntroProc;
    page->pfnCallback = FilterWizPageCallback;
    return 1;
}
