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
extern HINSTANCE g_filterModule;

// Binds the program's exported functions by name into g_filterHost. Returns 1 when every
// function that the plug-in calls is there.
int BindHostApi(HMODULE hostModule);
// Loads one of the plug-in's strings (the rule core's ids included); returns the length.
int FilterPluginLoadString(unsigned id, char* buffer, int size);

UINT CALLBACK FilterPageCallback(HWND window, UINT message, PROPSHEETPAGEA* page);
// The intro page's callback: on PSPCB_RELEASE frees its heap template. Always 1.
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

// ---------------------------------------------------------------------------------------------
// The filter page and the rule editor

// Asked of the filter page with the name text and the rule being edited: the page's dialog
// result becomes 1 when another rule of its list has exactly that name.
enum { WM_FILTER_NAME_TAKEN = WM_USER + 100 };

// Each page of the rule sheet gets one as its page parameter.
// The pages edit a copy of the rule, so that Cancel leaves the rule as it was; original is
// the rule in the filter page's list, for the duplicate-name question. accepted is set when
// the General page has taken the name.
struct RulePageParam {
    FilterRule* rule;
    const FilterRule* original;
    PluginContext* ctx;
    int accepted;
};
// A copy of rule with copies of its station arrays; NULL when out of memory.
FilterRule* CopyFilterRule(const FilterRule* rule);

// Runs the rule sheet modally for rule (owned by page); nonzero when the user accepted it.
// Cancel leaves the rule as it was, its VPN choice included.
int EditFilterRule(HWND page, PluginContext* ctx, FilterRule* rule);
INT_PTR CALLBACK RuleGeneralPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RuleStationsPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RuleServicePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RuleVpnPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialogs 10211/10212 with a FilterStation: ends with the station's address on OK, 0 on Cancel.
INT_PTR CALLBACK EditFilterStation(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog 10213 with a FilterRule: ends with the rule's address on OK, 0 on Cancel.
INT_PTR CALLBACK EditCustomServices(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The "macfilter" plug-in parameter as a number: nonzero offers the physical-address station.
int IsMacFilterEnabled(PluginContext* ctx);

// The rule name edit and the action controls, shared by the General page and the wizard.
extern const char* const kRuleNameChars;
void InitRuleNameEdit(HWND page);
void SetRuleNameText(HWND page, const FilterRule* rule);
void GetRuleNameText(HWND page, FilterRule* rule);
// Empty or taken names are refused with a message and the focus in the edit; 1 when it passes.
// The sheet asks the filter page whether another rule than rule has the name (exact
// comparison), the wizard the table (ignoring case).
int ValidateRuleName(HWND page, const FilterRule* rule, int inWizard);
void SetActionControls(HWND page, const FilterRule* rule);
void UpdateActionControls(HWND page, int control, int notification);
uint32_t GetActionFromControls(HWND page);
// A message box owned by window with the system caption and the error icon.
void FilterErrorMessage(HWND window, unsigned textId);

// Station list boxes, whose items own heap copies of their stations. firstId is the side's
// all-stations radio (IDC_SOURCE_ALL or IDC_DEST_ALL).
void FillStationList(HWND list, const FilterStation* stations, uint32_t count);
void FreeStationList(HWND list);
// Replaces the rule's array of a side by copies of the list's stations (none: all stations).
void TakeStationList(HWND list, FilterStation** stations, uint32_t* count);
void ShowStationSide(HWND page, int firstId, uint32_t count, const FilterStation* stations);
void EnableStationSide(HWND page, int firstId);
// Add, Edit (also a double click) and Delete of a side; 1 when the command was one of them.
int StationSideCommand(HWND page, PluginContext* ctx, int firstId, int id, int notification);
// Takes the side into the rule: all stations when its all-stations radio is checked.
void ApplyStationSide(HWND page, int firstId, FilterStation** stations, uint32_t* count);

// Protocol and port edits of the service page and the custom services dialog.
void SetProtocolControls(HWND dialog, const char* protocols);
void GetProtocolList(HWND dialog, char* out, size_t outSize);
// Rewrites the edit's text in its stored form.
void RewriteProtocolEdit(HWND dialog);
void RewritePortEdit(HWND dialog, int id);
// 1 when the checked protocols allow ports: TCP and/or UDP alone, or ICMP alone.
int PortsAllowed(HWND dialog);
void SetServiceEditFilters(HWND dialog);

// ---------------------------------------------------------------------------------------------
// The filter wizard

enum {
    FILTER_QUERY_CONTEXT = 1,
    FILTER_QUERY_RULE = 2,
    FILTER_QUERY_FREE_RULE = 3,
    FILTER_QUERY_MODE = 4,
    FILTER_QUERY_ADDED = 5,
    FILTER_QUERY_DELETED = 6,
    FILTER_QUERY_PENDING = 7,
};
// The window property by which the name page is found among the wizard's pages.
extern const char* const kFilterNamePageProp;
enum { FILTER_WIZ_ADD = 1, FILTER_WIZ_DELETE = 2 };
// Posted by the intro page to itself once it is created, with the header form in wParam.
enum { WM_FILTER_ADD_PAGES = WM_USER + 100 };

// Asks the wizard's pages; the page that knows the answer gives it.
LRESULT FilterWizQuery(HWND page, int code);
// Appends the wizard's seven pages to wizard; headerForm when the pages have header fields.
int AddFilterWizardPages(HWND wizard, int headerForm);
// The page's answer to PSN_SETACTIVE: -1 passes over a page of the other mode, else 0 with
// Back and Next enabled.
int FilterWizPageActive(HWND page, int mode);
// Creation and destruction of an added page: on emulated (40-byte) records the header title
// gets the interior title font.
void FilterWizPageInit(HWND page, LPARAM pageRecord);
void FilterWizPageDestroy(HWND page);
// Sets a page's dialog result and returns TRUE, for answers to notifications and queries.
INT_PTR FilterDlgResult(HWND dialog, LONG_PTR result);
INT_PTR CALLBACK FilterWizNamePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The source (source true) and destination pages' shared body; firstId is the side's first
// control (its "all stations" button).
INT_PTR FilterWizStationPage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int firstId,
                             bool source);
INT_PTR CALLBACK FilterWizSourcePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FilterWizDestPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FilterWizServicePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FilterWizSummaryPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FilterWizDeletePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FilterWizFinishPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Text of a rule's action for lists and the summary; empty for other codes.
void FilterActionText(uint32_t action, char* out, int size);
