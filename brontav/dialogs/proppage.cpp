// The page procedure of every configuration page built from a section's items: shows the values,
// hands the controls' messages to the item rules, stores the values when the page is left and
// asks before a changed configuration is written to a device.
#include "brontav/dialogs/dlgint.h"

#include <string>

namespace {

// Help pairs of the pages: the variable slot and the closing zero pair.
DWORD g_pageHelp[] = {0, 0, 0, 0};

CfgPageParam* ParamOf(HWND page) {
    return (CfgPageParam*)GetWindowLongPtrA(page, DWLP_USER);
}

CfgSection* Sections(CfgPageParam* param) {
    return param && param->description ? param->description->firstSection : NULL;
}

INT_PTR Answer(HWND page, LONG_PTR result) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
    return TRUE;
}

// The page fills the tab control's display area, which moved when the sheet made room for the
// group combo.
void FitToTab(HWND page) {
    HWND sheet = GetParent(page);
    HWND tab = (HWND)SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0);
    if (!tab) return;
    RECT r;
    GetWindowRect(tab, &r);
    MapWindowPoints(NULL, sheet, (POINT*)&r, 2);
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, (LPARAM)&r);
    SetWindowPos(page, NULL, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The question before a changed configuration goes to the device; 1 to go on.
int ConfirmUpload(HWND page, CfgDescription* description) {
    if (!CfgAnyItemFlagged(description)) return 1;
    if (description->origin & (CFG_ORIGIN_FILE | CFG_ORIGIN_NO_RESTART)) return 1;
    std::string text = DlgLoadText(
        IDS_CFG_ASK_UPLOAD, "Sending a new configuration to the device will force it to "
                            "reboot.\r\rAre you sure you want to write the configuration now?");
    std::string caption = DlgLoadText(IDS_WARNING, "Warning");
    std::string check = DlgLoadText(IDS_DONT_WARN_AGAIN, "&Don't show this warning next time");
    const char* ini = CfgGetIniPath();
    return xUtilMessageBoxOnce(GetParent(page), text.c_str(), caption.c_str(), check.c_str(),
                               MB_OKCANCEL, IDI_EXCLAMATION, ini ? ini : "", "Options",
                               "DontAskForUploadConfig") == IDOK;
}

// Marks the pages of this procedure, to tell them from plug-in pages.
const char* kBuiltPage = "CfgBuiltPage";

// The question before writing is asked once per OK: by the current page, or, when that is a
// plug-in page, by the first built page, so that OK on a plug-in page does not skip it.
int AsksBeforeWriting(HWND page) {
    HWND sheet = GetParent(page);
    HWND current = (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    if (current == page) return 1;
    if (current && GetPropA(current, kBuiltPage)) return 0;
    for (int i = 0; i < CFG_MAX_PAGES; i++) {
        HWND p = (HWND)SendMessageA(sheet, PSM_INDEXTOHWND, (WPARAM)i, 0);
        if (p && GetPropA(p, kBuiltPage)) return p == page;
        if (!p && !SendMessageA(sheet, PSM_INDEXTOPAGE, (WPARAM)i, 0)) break;
    }
    return 0;
}

} // namespace

int g_sheetOkPressed;

INT_PTR CALLBACK PropPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    CfgPageParam* param = ParamOf(page);
    switch (message) {
    case WM_INITDIALOG: {
        param = (CfgPageParam*)((PROPSHEETPAGEA*)lParam)->lParam;
        SetWindowLongPtrA(page, DWLP_USER, (LONG_PTR)param);
        SetPropA(page, kBuiltPage, (HANDLE)1);
        HWND sheet = GetParent(page);
        if (!CfgSheetDescription(sheet)) {
            SetWindowLongPtrA(sheet, GWLP_USERDATA, (LONG_PTR)param->description);
            InitCfgSheetLayout(sheet);
        }
        CfgItemInitAll(page, param->section->firstItem, CFG_ITEM_BASE_ID, Sections(param));
        return TRUE;
    }
    case WM_COMMAND:
        TraceMsg("Brontavel.CfgDlg.PropPageProc(); WM_COMMAND\n");
        if (param && DlgCarried(GetDlgItem(page, LOWORD(wParam))))
            CfgItemCommand(page, LOWORD(wParam), HIWORD(wParam), Sections(param), NULL, NULL);
        return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (DlgCarried((HWND)lParam)) SliderValueText(page, GetDlgCtrlID((HWND)lParam), message);
        return TRUE;
    case WM_DRAWITEM:
        return StaticTableMenuDraw(page, (DRAWITEMSTRUCT*)lParam);
    case WM_MEASUREITEM:
        return StaticTableMenuMeasure(page, (MEASUREITEMSTRUCT*)lParam);
    case WM_NOTIFY: {
        NMHDR* notify = (NMHDR*)lParam;
        if (!param) break;
        switch (notify->code) {
        case PSN_SETACTIVE:
            CfgItemEnableAll(page, CFG_ITEM_BASE_ID);
            FitToTab(page);
            return Answer(page, 0);
        case PSN_KILLACTIVE:
            return Answer(page, CfgItemApplyAll(page, CFG_ITEM_BASE_ID, Sections(param), NULL)
                                    ? FALSE
                                    : TRUE);
        case PSN_APPLY: {
            if (AsksBeforeWriting(page) && !ConfirmUpload(page, param->description)) {
                g_sheetOkPressed = 0;
                return Answer(page, PSNRET_INVALID_NOCHANGEPAGE);
            }
            g_sheetOkPressed = 1;
            return Answer(page, PSNRET_NOERROR);
        }
        }
        break;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
        return CfgItemHelp(page, message, wParam, lParam, g_pageHelp);
    case WM_DESTROY:
        RemovePropA(page, kBuiltPage);
        CfgItemCleanupAll(page, CFG_ITEM_BASE_ID);
        break;
    }
    return FALSE;
}
