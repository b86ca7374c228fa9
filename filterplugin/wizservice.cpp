// The filter wizard's services page: all services, one of the common presets, or custom
// protocols and ports set in the custom services dialog.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include "xutil/xutil.h"

#include <string.h>

// Maps the service radios to the protocol and port texts of the rule being built, and back.
// Showing the page looks for a preset whose three texts equal the rule's; leaving it copies the
// checked preset into the rule. Custom has no entry in the table: its dialog edits the rule
// directly, and the page then leaves those texts alone.
static const struct {
    int radio;
    const char* protocols;
    const char* sourcePorts;
    const char* destPorts;
} kPresets[] = {
    {IDC_SERVICE_WEB, "6,17", "", "80,443"},      {IDC_SERVICE_MAIL, "6", "", "25,109,110,119"},
    {IDC_SERVICE_FTP, "6", "", "20,21"},          {IDC_SERVICE_TELNET, "6", "", "23"},
    {IDC_SERVICE_NETBIOS, "6,17", "137-139", ""},
};

static void EnableServices(HWND dialog) {
    BOOL listed = IsDlgButtonChecked(dialog, IDC_SERVICES_LISTED) == BST_CHECKED;
    if (listed) {
        bool any = false;
        for (int id = IDC_SERVICE_WEB; id <= IDC_SERVICE_CUSTOM; id++)
            any = any || IsDlgButtonChecked(dialog, id);
        // Choosing the listed services for the first time leaves no service checked, so the first
        // one is taken as the default.
        if (!any) CheckRadioButton(dialog, IDC_SERVICE_WEB, IDC_SERVICE_CUSTOM, IDC_SERVICE_WEB);
    }
    for (int id = IDC_SERVICE_WEB; id <= IDC_SERVICE_CUSTOM; id++)
        EnableWindow(GetDlgItem(dialog, id), listed);
    // The edit button needs both choices, as Custom can stay checked while the group is disabled.
    EnableWindow(GetDlgItem(dialog, IDC_EDIT_CUSTOM),
                 listed && IsDlgButtonChecked(dialog, IDC_SERVICE_CUSTOM));
}

static void ShowServices(HWND dialog, const FilterRule* rule) {
    // No radio has id 0, so this clears the group and drops the choice of an earlier showing.
    CheckRadioButton(dialog, IDC_SERVICE_WEB, IDC_SERVICE_CUSTOM, 0);
    // Empty protocols stand for all services, whatever the ports hold.
    if (!rule->protocols[0]) {
        CheckRadioButton(dialog, IDC_SERVICES_ALL, IDC_SERVICES_LISTED, IDC_SERVICES_ALL);
    } else {
        CheckRadioButton(dialog, IDC_SERVICES_ALL, IDC_SERVICES_LISTED, IDC_SERVICES_LISTED);
        int preset = IDC_SERVICE_CUSTOM;
        for (const auto& p : kPresets) {
            // The match is by exact text: destination ports "443,80" are not the web preset's
            // "80,443" and show as Custom.
            if (strcmp(p.protocols, rule->protocols) == 0 &&
                strcmp(p.sourcePorts, rule->sourcePorts) == 0 &&
                strcmp(p.destPorts, rule->destPorts) == 0) {
                preset = p.radio;
                break;
            }
        }
        CheckRadioButton(dialog, IDC_SERVICE_WEB, IDC_SERVICE_CUSTOM, preset);
    }
    EnableServices(dialog);
}

static void TakeServices(HWND dialog, FilterRule* rule) {
    if (IsDlgButtonChecked(dialog, IDC_SERVICES_ALL)) {
        // The ports are cleared too, so none are left over from an earlier preset.
        rule->protocols[0] = rule->sourcePorts[0] = rule->destPorts[0] = 0;
        return;
    }
    for (const auto& p : kPresets) {
        // The radios exclude each other, so at most one preset is copied.
        if (IsDlgButtonChecked(dialog, p.radio)) {
            xUtilCopyText(rule->protocols, sizeof rule->protocols, p.protocols);
            xUtilCopyText(rule->sourcePorts, sizeof rule->sourcePorts, p.sourcePorts);
            xUtilCopyText(rule->destPorts, sizeof rule->destPorts, p.destPorts);
        }
    }
    // Custom: the rule stays as the custom services dialog left it.
}

INT_PTR CALLBACK FilterWizServicePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        FilterWizPageInit(dialog, lParam);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        // The range takes in both the all/listed pair and the services, since either can change
        // what is enabled.
        if (HIWORD(wParam) == BN_CLICKED && id >= IDC_SERVICES_ALL && id <= IDC_SERVICE_CUSTOM)
            EnableServices(dialog);
        if (id == IDC_EDIT_CUSTOM) {
            FilterRule* rule = (FilterRule*)FilterWizQuery(dialog, FILTER_QUERY_RULE);
            if (rule)
                DialogBoxParamA(g_filterModule, MAKEINTRESOURCEA(IDD_CUSTOM_SERVICES), dialog,
                                EditCustomServices, (LPARAM)rule);
        }
        break;
    }
    case WM_NOTIFY: {
        FilterRule* rule = (FilterRule*)FilterWizQuery(dialog, FILTER_QUERY_RULE);
        if (!rule) break;
        switch (((NMHDR*)lParam)->code) {
        case PSN_SETACTIVE: {
            int active = FilterWizPageActive(dialog, FILTER_WIZ_ADD);
            if (active == 0) ShowServices(dialog, rule);
            return FilterDlgResult(dialog, active);
        }
        case PSN_KILLACTIVE:
            // Runs on leaving in either direction, so going back keeps the choice as well.
            TakeServices(dialog, rule);
            return FilterDlgResult(dialog, FALSE);
        }
        break;
    }
    case WM_DESTROY:
        FilterWizPageDestroy(dialog);
        break;
    }
    return FALSE;
}
