// The filter wizard's summary of the rule being built; "Define another filter rule" writes it
// at once and starts again at the name page.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include <stdio.h>
#include <string.h>

#include <string>

// The page's dialog user value: rules added in the low 16 bits, a rule pending above them.
static LONG_PTR Counts(HWND dialog) {
    return GetWindowLongPtrA(dialog, DWLP_USER);
}
static void SetCounts(HWND dialog, unsigned added, unsigned pending) {
    // Masking keeps the two halves apart: a count of 65536 becomes 0 instead of setting the
    // pending bit above it.
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)((added & 0xFFFF) | (pending << 16)));
}

static void AddLine(HWND list, unsigned labelId, const char* text) {
    char line[320];
    int n = 0;
    // The text is appended right after the label, and snprintf cuts the pair to the 320 bytes of
    // the line. Label 0 leaves n at 0, so the line is the text alone.
    if (labelId) n = FilterPluginLoadString(labelId, line, sizeof line);
    snprintf(line + n, sizeof line - (size_t)n, "%s", text);
    SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)line);
}

static void AddStations(HWND list, unsigned labelId, const FilterStation* stations,
                        uint32_t count) {
    char text[160];
    // A side with no stations stands for every station, so it gets one line saying so rather than
    // a blank.
    if (!count) {
        FilterPluginLoadString(IDS_SUMMARY_ALL_STATIONS, text, sizeof text);
        AddLine(list, labelId, text);
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        FormatStationText(&stations[i], text, sizeof text);
        // Only the first station carries the label; later ones start with a tab to line up at the
        // tab stop that ShowSummary sets.
        AddLine(list, i == 0 ? labelId : 0, i == 0 ? text : (std::string("\t") + text).c_str());
    }
}

static void ShowSummary(HWND dialog, const FilterRule* rule) {
    HWND list = GetDlgItem(dialog, IDC_SUMMARY_LIST);
    INT tab = 60;
    SendMessageA(list, LB_SETTABSTOPS, 1, (LPARAM)&tab);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    char text[160];
    AddLine(list, IDS_SUMMARY_NAME, rule->name);
    FilterActionText(rule->action, text, sizeof text);
    AddLine(list, IDS_SUMMARY_ACTION, text);
    AddStations(list, IDS_SUMMARY_SOURCE, rule->sources, rule->sourceCount);
    AddStations(list, IDS_SUMMARY_DEST, rule->dests, rule->destCount);
    // An empty protocol text is shown as the "all" string, while empty port texts below get no
    // line.
    if (rule->protocols[0])
        FormatProtocolText(rule->protocols, text, sizeof text);
    else
        FilterPluginLoadString(IDS_SUMMARY_ALL, text, sizeof text);
    AddLine(list, IDS_SUMMARY_PROTOCOLS, text);
    if (rule->sourcePorts[0]) AddLine(list, IDS_SUMMARY_SOURCE_PORTS, rule->sourcePorts);
    if (rule->destPorts[0]) AddLine(list, IDS_SUMMARY_DEST_PORTS, rule->destPorts);
}

// The index of the name page among the wizard's pages; -1 when it is not there. The page has
// been shown before the summary, so it has its window.
static int NamePageIndex(HWND wizard) {
    enum { kMostPages = 100 };
    for (int i = 0; i < kMostPages; i++) {
        HWND page = (HWND)SendMessageA(wizard, PSM_INDEXTOHWND, (WPARAM)i, 0);
        // PSM_INDEXTOHWND gives null for a page that has no window yet or an index past the end,
        // so the property is looked up only on real windows.
        if (page && GetPropA(page, kFilterNamePageProp)) return i;
    }
    return -1;
}

static INT_PTR DefineAnother(HWND dialog) {
    PluginContext* ctx = (PluginContext*)FilterWizQuery(dialog, FILTER_QUERY_CONTEXT);
    FilterRule* rule = (FilterRule*)FilterWizQuery(dialog, FILTER_QUERY_RULE);
    // The rule is written before anything is reset; when that fails, the user stays on the summary
    // with the rule and the counts as they were.
    if (!rule || !WriteFilterRule(rule, ctx)) {
        FilterErrorMessage(dialog, IDS_RULES_NOT_WRITTEN);
        return FilterDlgResult(dialog, -1);
    }
    // The rule is already written, so it adds one to the count and the pending bit is cleared;
    // otherwise it would be reported as both added and pending.
    SetCounts(dialog, (unsigned)(Counts(dialog) & 0xFFFF) + 1, 0);
    // The rule pointer must not be used after this query.
    FilterWizQuery(dialog, FILTER_QUERY_FREE_RULE);
    CheckDlgButton(dialog, IDC_DEFINE_ANOTHER, BST_UNCHECKED);
    HWND wizard = GetParent(dialog);
    int index = NamePageIndex(wizard);
    if (index >= 0) SendMessageA(wizard, PSM_SETCURSEL, (WPARAM)index, 0);
    // The page has already been switched by PSM_SETCURSEL; -1 keeps the wizard from also moving on
    // to the page after the summary.
    return FilterDlgResult(dialog, -1);
}

INT_PTR CALLBACK FilterWizSummaryPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        FilterWizPageInit(dialog, lParam);
        SetCounts(dialog, 0, 0);
        return TRUE;
    // Other pages read this page's counters through sibling queries, so the layout of the user
    // value stays private to this file.
    case PSM_QUERYSIBLINGS:
        if (wParam == FILTER_QUERY_ADDED) return FilterDlgResult(dialog, Counts(dialog) & 0xFFFF);
        if (wParam == FILTER_QUERY_PENDING)
            return FilterDlgResult(dialog, (Counts(dialog) >> 16) & 1);
        return FilterDlgResult(dialog, 0);
    case WM_NOTIFY:
        switch (((NMHDR*)lParam)->code) {
        case PSN_SETACTIVE: {
            int active = FilterWizPageActive(dialog, FILTER_WIZ_ADD);
            FilterRule* rule = (FilterRule*)FilterWizQuery(dialog, FILTER_QUERY_RULE);
            // The list is rebuilt on each activation, so changes made after going back to earlier
            // pages show up.
            if (active == 0 && rule) ShowSummary(dialog, rule);
            return FilterDlgResult(dialog, active);
        }
        case PSN_WIZNEXT:
            if (IsDlgButtonChecked(dialog, IDC_DEFINE_ANOTHER)) return DefineAnother(dialog);
            // Next without another rule writes nothing here: it keeps the count and only marks the
            // rule as pending. Pressing it again after going back sets the same bit, so the rule
            // is not counted twice.
            SetCounts(dialog, (unsigned)(Counts(dialog) & 0xFFFF), 1);
            return FilterDlgResult(dialog, 0);
        }
        break;
    case WM_DESTROY:
        FilterWizPageDestroy(dialog);
        break;
    }
    return FALSE;
}
