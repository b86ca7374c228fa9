// The Service page of the rule sheet, and the protocol and port controls that the custom
// services dialog shares: check boxes for TCP, UDP and ICMP, "More protocols", and the port
// lists, which apply only to TCP and UDP or to ICMP alone.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include "xutil/xutil.h"

#include <initializer_list>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// Moves a rule's protocol and port lists between comma-separated text and dialog controls. On
// opening, the protocol list is split into ticked boxes and leftover numbers, and the port texts
// go into their edits; clicks and typing then decide which controls are usable. Texts are
// normalised when an edit loses focus and again on apply, and after that boxes and edits are
// joined back into the rule. An empty list in the rule stands for all protocols or all ports, so
// the radios follow from whether its first character is set.
static const char kProtocolChars[] = "0123456789,";
static const char kPortChars[] = "0123456789,-";

// The number is kept as text because GetProtocolList appends it to the list as it stands, while
// SetProtocolControls compares its value. The order here is the order in which ticked boxes are
// added.
static const struct {
    int id;
    const char* number;
} kProtocolBoxes[] = {{IDC_PROTOCOL_TCP, "6"}, {IDC_PROTOCOL_UDP, "17"}, {IDC_PROTOCOL_ICMP, "1"}};

// The elements of a comma list; empty elements (a doubled or trailing comma) are typing
// slips and are left out rather than read as 0, which would mean all protocols or ports.
static std::vector<std::string> SplitList(const char* text) {
    std::vector<std::string> elements;
    std::string element;
    for (const char* p = text;; p++) {
        // The terminator is handled like a comma so that the last element is stored before the
        // loop ends: "6,,17" gives "6" and "17".
        if (*p == ',' || !*p) {
            if (!element.empty()) elements.push_back(element);
            element.clear();
            if (!*p) break;
        } else {
            element += *p;
        }
    }
    return elements;
}

static std::string EditText(HWND dialog, int id) {
    // Room for the length limit set in SetServiceEditFilters and the terminator; longer text would
    // be cut by GetDlgItemTextA.
    char text[FILTER_LIST_MAX + 2] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void SetServiceEditFilters(HWND dialog) {
    HWND more = GetDlgItem(dialog, IDC_MORE_PROTOCOLS);
    SendMessageA(more, EM_LIMITTEXT, FILTER_LIST_MAX, 0);
    xUtilSetCharFilter(more, kProtocolChars);
    for (int id : {IDC_SOURCE_PORTS, IDC_DEST_PORTS}) {
        HWND edit = GetDlgItem(dialog, id);
        SendMessageA(edit, EM_LIMITTEXT, FILTER_LIST_MAX, 0);
        xUtilSetCharFilter(edit, kPortChars);
    }
}

// Splits the list by value: "6,47,17" ticks TCP and UDP and leaves "47" in the edit. Boxes are
// ticked but not cleared here, so the dialog must start with them unticked.
void SetProtocolControls(HWND dialog, const char* protocols) {
    std::string others;
    for (const std::string& element : SplitList(protocols)) {
        uint32_t value = 0;
        FilterListNumber(element.c_str(), 0xFFFFFFFFu, &value, NULL);
        bool boxed = false;
        for (const auto& box : kProtocolBoxes) {
            if (value == (uint32_t)atoi(box.number)) {
                CheckDlgButton(dialog, box.id, BST_CHECKED);
                boxed = true;
            }
        }
        if (boxed) continue;
        if (!others.empty()) others += ',';
        others += element;
    }
    SetDlgItemTextA(dialog, IDC_MORE_PROTOCOLS, others.c_str());
}

// Joins the typed numbers first and the ticked boxes after them: "47" with TCP and UDP ticked
// gives "47,6,17".
void GetProtocolList(HWND dialog, char* out, size_t outSize) {
    std::vector<std::string> numbers = SplitList(EditText(dialog, IDC_MORE_PROTOCOLS).c_str());
    for (const auto& box : kProtocolBoxes)
        if (IsDlgButtonChecked(dialog, box.id)) numbers.push_back(box.number);
    std::string list;
    for (const std::string& number : numbers) {
        // The length with the next element, counting a comma unless it is the first, is tested
        // before anything is added, so the list ends on a whole number and not in the middle of
        // one.
        size_t grown = list.size() + (list.empty() ? 0 : 1) + number.size();
        if (grown > FILTER_LIST_MAX) break; // the rest does not fit
        if (!list.empty()) list += ',';
        list += number;
    }
    xUtilCopyText(out, outSize, list.c_str());
}

// Writes the numbers back as the low 8 bits of their values, the width of the protocol field in an
// IP header; 300 becomes 44.
void RewriteProtocolEdit(HWND dialog) {
    std::string text;
    for (const std::string& element : SplitList(EditText(dialog, IDC_MORE_PROTOCOLS).c_str())) {
        uint32_t value = 0;
        FilterListNumber(element.c_str(), 0xFFFFFFFFu, &value, NULL);
        if (!text.empty()) text += ',';
        text += std::to_string(value & 0xFF);
    }
    SetDlgItemTextA(dialog, IDC_MORE_PROTOCOLS, text.c_str());
}

// Reads digits up to the first other character, which *end then points at. Masking to 24 bits at
// each step keeps the multiplication from overflowing and leaves the low 16 bits exact, so 65616
// gives 80 however many digits come before.
static unsigned DecimalLow16(const char* p, const char** end) {
    unsigned value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        value = (value * 10 + (unsigned)(*p - '0')) & 0xFFFFFFu;
    *end = p;
    return value & 0xFFFF;
}

// Brings each element into its shortest plain form: "080" becomes "80", "80-81" becomes "80,81"
// and "20-25" stays a range. A range whose end is not above its start shrinks to the start, so
// "90-80" becomes "90".
void RewritePortEdit(HWND dialog, int id) {
    std::string text;
    for (const std::string& element : SplitList(EditText(dialog, id).c_str())) {
        const char* end;
        unsigned lo = DecimalLow16(element.c_str(), &end), hi = lo;
        if (*end == '-') hi = DecimalLow16(end + 1, &end);
        if (!text.empty()) text += ',';
        text += std::to_string(lo);
        if (hi == lo + 1)
            text += "," + std::to_string(hi);
        else if (hi > lo + 1)
            text += "-" + std::to_string(hi);
    }
    SetDlgItemTextA(dialog, id, text.c_str());
}

// Decides from the current controls whether ports have a meaning.
int PortsAllowed(HWND dialog) {
    // A dialog without this radio has its protocols always listed, so the test applies only where
    // the control exists.
    HWND listed = GetDlgItem(dialog, IDC_PROTOCOLS_LISTED);
    if (listed && IsDlgButtonChecked(dialog, IDC_PROTOCOLS_LISTED) != BST_CHECKED) return 0;
    if (GetWindowTextLengthA(GetDlgItem(dialog, IDC_MORE_PROTOCOLS)) > 0) return 0;
    bool tcpUdp = IsDlgButtonChecked(dialog, IDC_PROTOCOL_TCP) ||
                  IsDlgButtonChecked(dialog, IDC_PROTOCOL_UDP);
    bool icmp = IsDlgButtonChecked(dialog, IDC_PROTOCOL_ICMP) != 0;
    // Exactly one of the two groups must be ticked: TCP with UDP passes, ICMP alone passes, while
    // TCP with ICMP or no box at all fails.
    return tcpUdp != icmp;
}

static void EnableServiceControls(HWND dialog) {
    BOOL listed = IsDlgButtonChecked(dialog, IDC_PROTOCOLS_LISTED) == BST_CHECKED;
    // Relies on the resource ids from the TCP box to the hint being consecutive.
    for (int id = IDC_PROTOCOL_TCP; id <= IDC_MORE_PROTOCOLS_HINT; id++)
        EnableWindow(GetDlgItem(dialog, id), listed);
    BOOL ports = PortsAllowed(dialog);
    // The radios go back to "all" before the port edits are enabled below, because those edits
    // follow the "listed" radios. The port text itself stays in the edit, but ApplyServicePage
    // ignores it while "all" is checked.
    if (!ports) {
        CheckRadioButton(dialog, IDC_SOURCE_ALL, IDC_SOURCE_LISTED, IDC_SOURCE_ALL);
        CheckRadioButton(dialog, IDC_DEST_ALL, IDC_DEST_LISTED, IDC_DEST_ALL);
    }
    for (int id : {IDC_SOURCE_ALL, IDC_SOURCE_LISTED, IDC_DEST_ALL, IDC_DEST_LISTED, IDC_PORT_HINT})
        EnableWindow(GetDlgItem(dialog, id), ports);
    EnableWindow(GetDlgItem(dialog, IDC_SOURCE_PORTS),
                 IsDlgButtonChecked(dialog, IDC_SOURCE_LISTED) == BST_CHECKED);
    EnableWindow(GetDlgItem(dialog, IDC_DEST_PORTS),
                 IsDlgButtonChecked(dialog, IDC_DEST_LISTED) == BST_CHECKED);
}

static void ApplyServicePage(HWND dialog, FilterRule* rule) {
    // Enter can accept the sheet while an edit still has the focus, so EN_KILLFOCUS may not have
    // normalised the text yet.
    RewriteProtocolEdit(dialog);
    RewritePortEdit(dialog, IDC_SOURCE_PORTS);
    RewritePortEdit(dialog, IDC_DEST_PORTS);
    if (IsDlgButtonChecked(dialog, IDC_PROTOCOLS_ALL))
        rule->protocols[0] = 0;
    else
        GetProtocolList(dialog, rule->protocols, sizeof rule->protocols);
    // Both lists are cleared first, so a side set to "all" ends up empty, which is how the rule
    // stores it.
    rule->sourcePorts[0] = rule->destPorts[0] = 0;
    if (!IsDlgButtonChecked(dialog, IDC_SOURCE_ALL))
        xUtilCopyText(rule->sourcePorts, sizeof rule->sourcePorts,
                      EditText(dialog, IDC_SOURCE_PORTS).c_str());
    if (!IsDlgButtonChecked(dialog, IDC_DEST_ALL))
        xUtilCopyText(rule->destPorts, sizeof rule->destPorts,
                      EditText(dialog, IDC_DEST_PORTS).c_str());
}

// Fills the page from the rule in the page parameter, keeps the controls in step, and writes back
// on PSN_APPLY. That pointer is kept in DWLP_USER and is null until WM_INITDIALOG has stored it.
INT_PTR CALLBACK RuleServicePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    RulePageParam* param = (RulePageParam*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        param = (RulePageParam*)((PROPSHEETPAGEA*)lParam)->lParam;
        FilterRule* rule = param->rule;
        SetServiceEditFilters(dialog);
        SetProtocolControls(dialog, rule->protocols);
        CheckRadioButton(dialog, IDC_PROTOCOLS_ALL, IDC_PROTOCOLS_LISTED,
                         rule->protocols[0] ? IDC_PROTOCOLS_LISTED : IDC_PROTOCOLS_ALL);
        SetDlgItemTextA(dialog, IDC_SOURCE_PORTS, rule->sourcePorts);
        SetDlgItemTextA(dialog, IDC_DEST_PORTS, rule->destPorts);
        CheckRadioButton(dialog, IDC_SOURCE_ALL, IDC_SOURCE_LISTED,
                         rule->sourcePorts[0] ? IDC_SOURCE_LISTED : IDC_SOURCE_ALL);
        CheckRadioButton(dialog, IDC_DEST_ALL, IDC_DEST_LISTED,
                         rule->destPorts[0] ? IDC_DEST_LISTED : IDC_DEST_ALL);
        EnableServiceControls(dialog);
        // Stored last on purpose of order: setting the edit texts above can raise EN_CHANGE, and
        // WM_COMMAND ignores it while the pointer is still null. The controls are complete by then
        // and have been enabled once.
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)param);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!param) break;
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDC_MORE_PROTOCOLS && code == EN_KILLFOCUS) RewriteProtocolEdit(dialog);
        if ((id == IDC_SOURCE_PORTS || id == IDC_DEST_PORTS) && code == EN_KILLFOCUS)
            RewritePortEdit(dialog, id);
        // Typing the first extra protocol turns the ports off and clearing the edit can allow them
        // again, so EN_CHANGE counts as well as clicks. The id range covers the two protocol
        // radios and the three boxes and needs them to be consecutive.
        if ((id == IDC_MORE_PROTOCOLS && code == EN_CHANGE) ||
            (code == BN_CLICKED &&
             ((id >= IDC_PROTOCOLS_ALL && id <= IDC_PROTOCOL_ICMP) || id == IDC_SOURCE_ALL ||
              id == IDC_SOURCE_LISTED || id == IDC_DEST_ALL || id == IDC_DEST_LISTED)))
            EnableServiceControls(dialog);
        break;
    }
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            ApplyServicePage(dialog, param->rule);
            return FilterDlgResult(dialog, PSNRET_NOERROR);
        }
        break;
    }
    return FALSE;
}
