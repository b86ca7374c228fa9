// Shows a configuration sheet with a generated page and a page of the test plug-in, so that a
// screenshot can be taken (tools/screenshot-cfgpages.sh). Closes itself after the number of
// seconds given on the command line (default 20).
#include "dlgtest.h"

#include <stdio.h>
#include <stdlib.h>

// PageProc sets this in WM_INITDIALOG and reads it for later messages. It is still NULL for
// messages that reach the page earlier, such as WM_SETFONT.
static CfgSection* shownPage;

// The page shows the items' values through the item controls and follows the user's input.
static INT_PTR CALLBACK PageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // For a property page, lParam of WM_INITDIALOG points to the page's record, and that
        // record's own lParam is the section WinMain stored there.
        shownPage = (CfgSection*)((PROPSHEETPAGEA*)lParam)->lParam;
        CfgItemInitAll(dialog, shownPage->firstItem, CFG_ITEM_BASE_ID, shownPage);
        return TRUE;
    }
    return ItemPageMessage(dialog, message, wParam, lParam, shownPage);
}

static void ShowValue(CfgItem* item, const char* value) {
    // The item gets a heap copy instead of the literal. The old pointer is overwritten without
    // being freed, so call this once per item.
    item->value = _strdup(value);
}

static UINT closeAfter = 20;

static void CALLBACK CloseSheet(HWND sheet, UINT, UINT_PTR, DWORD) {
    // Posted, so the timer procedure has returned before the sheet handles the Cancel.
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

static int CALLBACK SheetCallback(HWND sheet, UINT message, LPARAM) {
    // PSCB_INITIALIZED comes once the sheet has its window, so the timer can belong to that
    // window. SetTimer takes milliseconds: the default 20 becomes 20000.
    if (message == PSCB_INITIALIZED) SetTimer(sheet, 1, closeAfter * 1000, CloseSheet);
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
    // An empty command line keeps the default. Text that does not start with a number makes atoi
    // return 0, and the sheet then closes almost at once.
    if (cmdLine && *cmdLine) closeAfter = (UINT)atoi(cmdLine);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    CfgSection* page = NewTestSection("Line & Port");
    AddTestItem(page, ITEM_GROUP, "Line");
    CfgItem* name = AddTestItem(page, ITEM_ENTRYFIELD_TEXT, "Host name", "name");
    SetAttrText(name, "unit", "chars");
    ShowValue(name, "office-router");
    ShowValue(AddTestItem(page, ITEM_READONLY_TEXT, "State", "state"), "connected");
    CfgItem* mode = AddTestItem(page, ITEM_SELECTION_BUTTONS, "Line mode", "mode");
    SetAttrList(mode, "button_text",
                {"Permanent\r\rThe line stays connected all the time.", "On demand"});
    ShowValue(mode, "1");
    ShowValue(AddTestItem(page, ITEM_ONOFF_SWITCH, "Use compression", "compression"), "1");
    CfgItem* secret = AddTestItem(page, ITEM_ENTRYFIELD_TEXT, "Password", "password");
    SetAttrNumber(secret, "hidden", 1);
    ShowValue(secret, "s3cret");
    ShowValue(AddTestItem(page, ITEM_ENTRYFIELD_IPADDRESS, "Netmask", "mask"), "255.255.255.0");
    AddTestItem(page, ITEM_GROUP_END);
    CfgItem* volume = AddTestItem(page, ITEM_NUMERIC_SLIDER, "Volume", "volume");
    SetAttrNumber(volume, "range_max", 10);
    SetAttrText(volume, "unit", "dB");
    ShowValue(volume, "7");
    CfgItem* speed = AddTestItem(page, ITEM_SELECTION_LIST, "Speed", "speed");
    SetAttrList(speed, "item_text", {"9600", "19200", "115200"});
    ShowValue(speed, "2");
    AddTestItem(page, ITEM_SEPARATOR);
    AddTestItem(page, ITEM_STATIC_TEXT,
                "Static texts wrap at the page width, and the builder measures how many lines "
                "they need so that the next item starts below them.");
    CfgItem* routes = AddTestItem(page, ITEM_TABLE, "Routes", "routes");
    routes->arrange = 1;
    CfgItem* filters = AddTestItem(page, ITEM_TABLE, "Filters", "filters");
    filters->arrange = 1;

    CfgSection* plugin = NewTestSection("section_plugin");
    plugin->module = TestList({"dlgplugin.dll"});
    page->next = plugin;
    // Both sections form one list with page at its head, and the description below points at the
    // same head.
    plugin->firstSection = page;
    CfgDescription description = {};
    description.firstSection = page;
    DeviceEntry device = {};
    device.cfgDescription = &description;

    // The sheet walks the records by their dwSize, so they are packed at the V1 size.
    alignas(8) BYTE records[2 * PROPSHEETPAGEA_V1_SIZE] = {};
    // The second address is computed in bytes, because stepping a PROPSHEETPAGEA pointer would
    // advance by the full structure size, which can be larger than the V1 size the sheet steps by.
    PROPSHEETPAGEA* pages[2] = {(PROPSHEETPAGEA*)records,
                                (PROPSHEETPAGEA*)(records + PROPSHEETPAGEA_V1_SIZE)};
    pages[0]->dwSize = PROPSHEETPAGEA_V1_SIZE;
    // With this flag the sheet reads pResource as a template in memory instead of looking up a
    // resource, so tpl must stay allocated until PropertySheetA has returned.
    pages[0]->dwFlags = PSP_DLGINDIRECT;
    pages[0]->hInstance = instance;
    DLGTEMPLATE* tpl = BuildDlgTemplate(instance, page->firstItem, page->name, 1);
    pages[0]->pResource = tpl;
    pages[0]->pfnDlgProc = PageProc;
    pages[0]->lParam = (LPARAM)page;
    // Set before the plug-in is called, because the plug-in reads dwSize to learn which fields the
    // record has room for.
    pages[1]->dwSize = PROPSHEETPAGEA_V1_SIZE;
    int havePlugin = LoadConfigPluginPage(plugin, pages[1], &device, 0);
    if (!havePlugin) printf("### can't load plugin %s\n", plugin->module);

    PROPSHEETHEADERA header = {};
    header.dwSize = PROPSHEETHEADERA_V1_SIZE;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    header.hInstance = instance;
    header.pszCaption = "Configuration";
    // If the plug-in did not load, only the first record is counted and the sheet does not look at
    // the second.
    header.nPages = havePlugin ? 2 : 1;
    header.ppsp = (PROPSHEETPAGEA*)records;
    header.pfnCallback = SheetCallback;
    // Modal: it returns when the sheet has closed, so the records, the device and the description
    // on this stack frame outlive the sheet's use of them.
    PropertySheetA(&header);
    free(tpl);
    // The sections are freed one by one below, so the description lets go of them first.
    description.firstSection = NULL;
    CfgFreeSection(page);
    CfgFreeSection(plugin);
    return 0;
}
