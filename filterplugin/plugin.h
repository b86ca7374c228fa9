// brontav.dll, the plug-in side of the filter: its entries into the configuration program's
// sheets, the binding of the program's exported functions, the rule list of its pages, and the
// load and save of the whole filter. The rule text core it builds on is filter.h.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "filterplugin/filter.h"

// What the configuration program hands to an entry (its own record of the same layout).
struct PluginPageRequest {
    int32_t mode;
    HMODULE hostModule;
    PROPSHEETPAGEA* page; // zeroed, dwSize preset by the host
};

enum { FILTER_KIND_CONFIG = 1, FILTER_KIND_WIZARD = 2 };

#define FILTER_EXPORT extern "C" __declspec(dllexport)

// Entries named by the description sections; 1 when the host functions were bound (the page
// record is filled only for the entry's own kind), 0 when the host lacks them.
FILTER_EXPORT int PluginIpFilterCfg(PluginContext* ctx, int kind, PluginPageRequest* request);
FILTER_EXPORT int PluginIpFilterWiz(PluginContext* ctx, int kind, PluginPageRequest* request);

// The library's own module, for every resource.
extern HINSTANCE gFilterModule;

// Binds the program's exported functions by name into gFilterHost. Returns 1 when every
// function that the plug-in calls is there.
int BindHostApi(HMODULE hostModule);
// Loads one of the plug-in's strings (the rule core's ids included); returns the length.
int FilterPluginLoadString(unsigned id, char* buffer, int size);

UINT CALLBACK FilterPageCallback(HWND window, UINT message, PROPSHEETPAGEA* page);
// On PSPCB_RELEASE frees the page's heap template. Always 1.
UINT CALLBACK FilterWizPageCallback(HWND window, UINT message, PROPSHEETPAGEA* page);
INT_PTR CALLBACK FilterPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FilterWizIntroProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// The rule list: a report list view whose items carry the rules they show and own them.

void InitRuleList(HWND list);
int InsertRuleItem(HWND list, FilterRule* rule);
void UpdateRuleItem(HWND list, FilterRule* rule);
void DeleteRuleItem(HWND list, FilterRule* rule);
FilterRule* GetSelectedRule(HWND list);
FilterRule* GetRuleAt(HWND list, int index);
void FreeRuleList(HWND list);

// Reads every rule of "RuleTable" into the list; a rule that cannot be read is offered for
// correction (EditBadRuleText) and left out when the user cancels. Returns the rules listed.
int LoadRuleTable(HWND list, PluginContext* ctx);
// Rewrites "RuleTable" and "ObjectTable" from the list; tells the user once when a rule could
// not be written. Returns the rules that failed.
int SaveRuleTable(HWND list, PluginContext* ctx);

// Dialog 10214, run modally with a RuleParseError; ends with 1 (OK, error->text corrected) or 0.
INT_PTR CALLBACK EditBadRuleText(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
