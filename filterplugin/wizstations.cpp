// What the filter wizard's source and destination pages share: each edits one side of the rule
// being built with the station lists of the rule sheet.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

// Fills the page's controls from one side of the rule when the page becomes active and writes them
// back to that side when it is left. The flag picks sources or destinations, and firstId the block
// of controls, so one body serves both pages.
INT_PTR FilterWizStationPage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int firstId,
                             bool source) {
    switch (message) {
    case WM_INITDIALOG:
        FilterWizPageInit(dialog, lParam);
        return TRUE;
    case WM_COMMAND:
        StationSideCommand(dialog, (PluginContext*)FilterWizQuery(dialog, FILTER_QUERY_CONTEXT),
                           firstId, LOWORD(wParam), HIWORD(wParam));
        break;
    case WM_NOTIFY: {
        FilterRule* rule = (FilterRule*)FilterWizQuery(dialog, FILTER_QUERY_RULE);
        // Without a rule there is nothing to show or store, so the notification is left unhandled.
        if (!rule) break;
        FilterStation** stations = source ? &rule->sources : &rule->dests;
        uint32_t* count = source ? &rule->sourceCount : &rule->destCount;
        switch (((NMHDR*)lParam)->code) {
        case PSN_SETACTIVE: {
            int active = FilterWizPageActive(dialog, FILTER_WIZ_ADD);
            if (active == 0) ShowStationSide(dialog, firstId, *count, *stations);
            return FilterDlgResult(dialog, active);
        }
        case PSN_KILLACTIVE:
            ApplyStationSide(dialog, firstId, stations, count);
            // The controls are read into the rule first, because this frees the list's entries;
            // WM_DESTROY frees those of a page destroyed while active.
            FreeStationList(GetDlgItem(dialog, firstId + 2));
            return FilterDlgResult(dialog, FALSE);
        }
        break;
    }
    case WM_DESTROY:
        FreeStationList(GetDlgItem(dialog, firstId + 2));
        FilterWizPageDestroy(dialog);
        break;
    }
    return FALSE;
}
