// The rule sheet: General, Stations, Service and, on devices with a VPN option, VPN. The pages
// edit a copy of the rule that replaces the rule only when the sheet is accepted.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include "xutil/xutil.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Software options of the device that bring the VPN page.
static const uint32_t kVpnOptionBits = 0x1f00;

FilterRule* CopyFilterRule(const FilterRule* rule) {
    FilterRule* copy = NewFilterRule();
    if (!copy) return NULL;
    *copy = *rule;
    copy->sources = NULL;
    copy->sourceCount = 0;
    copy->dests = NULL;
    copy->destCount = 0;
    for (uint32_t i = 0; i < rule->sourceCount; i++)
        if (!AppendFilterStation(&copy->sources, &copy->sourceCount, &rule->sources[i])) goto fail;
    for (uint32_t i = 0; i < rule->destCount; i++)
        if (!AppendFilterStation(&copy->dests, &copy->destCount, &rule->dests[i])) goto fail;
    return copy;
fail:
    FreeFilterRule(copy);
    return NULL;
}

int EditFilterRule(HWND page, PluginContext* ctx, FilterRule* rule) {
    uint32_t options = 0;
    if (!g_filterHost.getDeviceInfo || !g_filterHost.getDeviceInfo(ctx, 5, (char*)&options, 4))
        options = 0;
    static const int kPages[] = {IDD_RULE_GENERAL, IDD_RULE_STATIONS, IDD_RULE_SERVICE,
                                 IDD_RULE_VPN};
    static const DLGPROC kProcs[] = {RuleGeneralPageProc, RuleStationsPageProc, RuleServicePageProc,
                                     RuleVpnPageProc};
    int pageCount = (options & kVpnOptionBits) ? 4 : 3;

    RulePageParam param = {CopyFilterRule(rule), rule, ctx, 0};
    if (!param.rule) return 0;
    PROPSHEETPAGEA pages[4];
    void* templates[4] = {};
    int built = 0;
    for (; built < pageCount; built++) {
        templates[built] = xUtilLoadDialogTemplate(g_filterModule, MAKEINTRESOURCEA(kPages[built]));
        if (!templates[built]) break;
        PROPSHEETPAGEA& p = pages[built];
        memset(&p, 0, sizeof p);
        p.dwSize = sizeof p; // the sheet steps through the array by dwSize
        p.dwFlags = PSP_DLGINDIRECT;
        p.hInstance = g_filterModule;
        p.pResource = (LPCDLGTEMPLATEA)templates[built];
        p.pfnDlgProc = kProcs[built];
        p.lParam = (LPARAM)&param;
    }
    if (built == pageCount) {
        char format[128], caption[192];
        if (rule->name[0]) {
            FilterPluginLoadString(IDS_RULE_CAPTION, format, sizeof format);
            snprintf(caption, sizeof caption, format, rule->name);
        } else {
            FilterPluginLoadString(IDS_NEW_RULE, caption, sizeof caption);
        }
        PROPSHEETHEADERA header;
        memset(&header, 0, sizeof header);
        header.dwSize = PROPSHEETHEADERA_V1_SIZE;
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
        header.hwndParent = page;
        header.hInstance = g_filterModule;
        header.pszCaption = caption;
        header.nPages = (UINT)pageCount;
        header.nStartPage = 0;
        header.ppsp = pages;
        PropertySheetA(&header);
    }
    for (void* t : templates)
        free(t);
    if (!param.accepted) {
        FreeFilterRule(param.rule);
        return 0;
    }
    // The rule takes the edited copy's contents; its own arrays go.
    free(rule->sources);
    free(rule->dests);
    *rule = *param.rule;
    free(param.rule);
    return 1;
}
