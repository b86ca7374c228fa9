// The filter wizard's intro page, which asks whether to add or delete rules, holds the rule
// being built, and inserts the wizard's own pages after itself once it exists; the queries between
// the pages; and what every added page does when it is created and shown.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include "xutil/xutil.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

// The texts of the added pages' headers must outlive their pages' creation.
static char g_headerTexts[6][256];
enum { HDR_ADD, HDR_DELETE, HDR_NAME, HDR_PACKET, HDR_SUMMARY, HDR_DELETE_SUB };

static const struct {
    int templateId;
    DLGPROC proc;
    int title, subtitle; // indexes into g_headerTexts, -1 for the finish page
} kAddedPages[] = {
    {IDD_FILTER_WIZ_NAME, FilterWizNamePageProc, HDR_ADD, HDR_NAME},
    {IDD_FILTER_WIZ_SOURCE, FilterWizSourcePageProc, HDR_ADD, HDR_PACKET},
    {IDD_FILTER_WIZ_DEST, FilterWizDestPageProc, HDR_ADD, HDR_PACKET},
    {IDD_FILTER_WIZ_SERVICE, FilterWizServicePageProc, HDR_ADD, HDR_PACKET},
    {IDD_FILTER_WIZ_SUMMARY, FilterWizSummaryPageProc, HDR_ADD, HDR_SUMMARY},
    {IDD_FILTER_WIZ_DELETE, FilterWizDeletePageProc, HDR_DELETE, HDR_DELETE_SUB},
    {IDD_FILTER_WIZ_FINISH, FilterWizFinishPageProc, -1, -1},
};

// The template copies of the added pages. The pages have no callback of their own: the
// configuration program frees this library when it releases the intro page, and a callback
// of a page released after it would call into the freed library. The copies are freed when
// the intro page goes, with the wizard, after which no page is created from them.
static std::vector<void*> g_addedTemplates;

static void FreeAddedTemplates(void) {
    for (void* t : g_addedTemplates)
        free(t);
    g_addedTemplates.clear();
}

LRESULT FilterWizQuery(HWND page, int code) {
    return SendMessageA(GetParent(page), PSM_QUERYSIBLINGS, (WPARAM)code, 0);
}

int AddFilterWizardPages(HWND wizard, int headerForm) {
    static const unsigned kHeaderIds[] = {IDS_WIZ_ADD_TITLE,        IDS_WIZ_DELETE_TITLE,
                                          IDS_WIZ_NAME_SUBTITLE,    IDS_WIZ_PACKET_SUBTITLE,
                                          IDS_WIZ_SUMMARY_SUBTITLE, IDS_WIZ_DELETE_SUBTITLE};
    for (int i = 0; i < 6; i++)
        FilterPluginLoadString(kHeaderIds[i], g_headerTexts[i], sizeof g_headerTexts[i]);
    // The pages follow the intro page (the page shown now), before any page of the host's
    // wizard that comes after it; appended, they would be reached only after the host's pages.
    HWND intro = (HWND)SendMessageA(wizard, PSM_GETCURRENTPAGEHWND, 0, 0);
    int at = intro ? (int)SendMessageA(wizard, PSM_HWNDTOINDEX, (WPARAM)intro, 0) : -1;
    int added = 0;
    for (const auto& entry : kAddedPages) {
        void* dialog = xUtilLoadDialogTemplate(g_filterModule, MAKEINTRESOURCEA(entry.templateId));
        if (!dialog) continue;
        bool finish = entry.title < 0;
        alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE];
        memset(record, 0, sizeof record);
        PROPSHEETPAGEA* page = (PROPSHEETPAGEA*)record;
        if (headerForm) {
            page->dwSize = PROPSHEETPAGEA_V2_SIZE;
            page->dwFlags = finish ? PSP_HIDEHEADER | PSP_DLGINDIRECT
                                   : PSP_DLGINDIRECT | PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
            if (!finish) {
                page->pszHeaderTitle = g_headerTexts[entry.title];
                page->pszHeaderSubTitle = g_headerTexts[entry.subtitle];
            }
        } else {
            page->dwSize = PROPSHEETPAGEA_V1_SIZE;
            page->dwFlags = PSP_DLGINDIRECT;
            dialog = finish ? xUtilPatchExteriorPage(dialog, IDB_FILTER_WATERMARK)
                            : xUtilPatchInteriorPage(dialog, g_headerTexts[entry.title],
                                                     g_headerTexts[entry.subtitle]);
            if (!dialog) continue;
        }
        page->hInstance = g_filterModule;
        page->pResource = (LPCDLGTEMPLATEA)dialog;
        page->pfnDlgProc = entry.proc;
        g_addedTemplates.push_back(dialog);
        HPROPSHEETPAGE handle = CreatePropertySheetPageA(page);
        if (!handle) continue;
        BOOL placed = at >= 0 ? (BOOL)SendMessageA(wizard, PSM_INSERTPAGE, (WPARAM)(at + 1 + added),
                                                   (LPARAM)handle)
                              : (BOOL)SendMessageA(wizard, PSM_ADDPAGE, 0, (LPARAM)handle);
        if (!placed) {
            DestroyPropertySheetPage(handle);
            continue;
        }
        added++;
    }
    return added;
}

int FilterWizPageActive(HWND page, int mode) {
    if ((int)FilterWizQuery(page, FILTER_QUERY_MODE) != mode) return -1;
    SendMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_NEXT);
    return 0;
}

void FilterWizPageInit(HWND page, LPARAM pageRecord) {
    const PROPSHEETPAGEA* record = (const PROPSHEETPAGEA*)pageRecord;
    if (record && record->dwSize <= PROPSHEETPAGEA_V1_SIZE)
        xUtilSetDlgItemWizardFont(page, 0xFFF0, 2);
}

void FilterWizPageDestroy(HWND page) {
    xUtilDeleteDlgItemFont(page, 0xFFF0);
}

// ---------------------------------------------------------------------------------------------
// Intro page

static FilterRule* BuiltRule(HWND dialog, bool create) {
    HWND holder = GetDlgItem(dialog, IDC_WIZ_ADD_RULES);
    FilterRule* rule = (FilterRule*)GetWindowLongPtrA(holder, GWLP_USERDATA);
    if (!rule && create) {
        rule = NewFilterRule();
        SetWindowLongPtrA(holder, GWLP_USERDATA, (LONG_PTR)rule);
    }
    return rule;
}

static void FreeBuiltRule(HWND dialog) {
    FreeFilterRule(BuiltRule(dialog, false));
    SetWindowLongPtrA(GetDlgItem(dialog, IDC_WIZ_ADD_RULES), GWLP_USERDATA, 0);
}

static LRESULT IntroAnswer(HWND dialog, int code) {
    switch (code) {
    case FILTER_QUERY_CONTEXT:
        return GetWindowLongPtrA(dialog, DWLP_USER);
    case FILTER_QUERY_RULE:
        return (LRESULT)BuiltRule(dialog, true);
    case FILTER_QUERY_FREE_RULE:
        FreeBuiltRule(dialog);
        return 1;
    case FILTER_QUERY_MODE:
        return IsDlgButtonChecked(dialog, IDC_WIZ_DELETE_RULES) ? FILTER_WIZ_DELETE
                                                                : FILTER_WIZ_ADD;
    }
    return 0;
}

INT_PTR CALLBACK FilterWizIntroProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const PROPSHEETPAGEA* record = (const PROPSHEETPAGEA*)lParam;
        FilterWizPageInit(dialog, lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, record->lParam);
        CheckDlgButton(dialog, IDC_WIZ_ADD_RULES, BST_CHECKED);
        // The pages are inserted once the wizard has finished creating this one.
        PostMessageA(dialog, WM_FILTER_ADD_PAGES, record->dwSize > PROPSHEETPAGEA_V1_SIZE, 0);
        return TRUE;
    }
    case WM_FILTER_ADD_PAGES:
        if (!GetPropA(dialog, "FilterWizPagesAdded")) {
            SetPropA(dialog, "FilterWizPagesAdded", (HANDLE)1);
            AddFilterWizardPages(GetParent(dialog), (int)wParam);
        }
        return TRUE;
    case PSM_QUERYSIBLINGS:
        return FilterDlgResult(dialog, IntroAnswer(dialog, (int)wParam));
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_SETACTIVE) {
            SendMessageA(GetParent(dialog), PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
            return FilterDlgResult(dialog, 0);
        }
        break;
    case WM_DESTROY:
        RemovePropA(dialog, "FilterWizPagesAdded");
        FreeAddedTemplates();
        FreeBuiltRule(dialog);
        FilterWizPageDestroy(dialog);
        break;
    }
    return FALSE;
}
