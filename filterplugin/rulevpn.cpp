// The VPN page of the rule sheet, on devices with a VPN option: whether the rule's packets go
// encrypted on demand, only encrypted or only unencrypted.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

static const struct {
    int radio;
    int explanation;
    uint32_t vpn;
} kChoices[] = {
    {IDC_VPN_ON_DEMAND, IDC_EXPLAIN_ON_DEMAND, FILTER_VPN_ON_DEMAND},
    {IDC_VPN_ENCRYPTED, IDC_EXPLAIN_ENCRYPTED, FILTER_VPN_ENCRYPTED_ONLY},
    {IDC_VPN_UNENCRYPTED, IDC_EXPLAIN_UNENCRYPTED, FILTER_VPN_UNENCRYPTED_ONLY},
};

// A click takes effect in the sheet's copy of the rule at once; Cancel drops the copy.
static void ChooseVpn(HWND dialog, FilterRule* rule, int radio) {
    CheckRadioButton(dialog, IDC_VPN_ON_DEMAND, IDC_VPN_UNENCRYPTED, radio);
    for (const auto& choice : kChoices) {
        if (choice.radio == radio) rule->vpn = choice.vpn;
        ShowWindow(GetDlgItem(dialog, choice.explanation),
                   choice.radio == radio ? SW_SHOW : SW_HIDE);
    }
}

INT_PTR CALLBACK RuleVpnPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    RulePageParam* param = (RulePageParam*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        param = (RulePageParam*)((PROPSHEETPAGEA*)lParam)->lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)param);
        int radio = param->rule->vpn == FILTER_VPN_ENCRYPTED_ONLY     ? IDC_VPN_ENCRYPTED
                    : param->rule->vpn == FILTER_VPN_UNENCRYPTED_ONLY ? IDC_VPN_UNENCRYPTED
                                                                      : IDC_VPN_ON_DEMAND;
        ChooseVpn(dialog, param->rule, radio);
        return TRUE;
    }
    case WM_COMMAND:
        if (param && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) >= IDC_VPN_ON_DEMAND &&
            LOWORD(wParam) <= IDC_VPN_UNENCRYPTED)
            ChooseVpn(dialog, param->rule, LOWORD(wParam));
        break;
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) return FilterDlgResult(dialog, PSNRET_NOERROR);
        break;
    }
    return FALSE;
}
