// The dialog procedure of the message dialogs: sizes the dialog to its text, puts up the
// button set of the type, and runs the check box, the Help button and the details toggle.
#include "xutil/uiinternal.h"
#include "xutil/res/xutilres.h"

#include <string.h>
#include <string>

// Makes the text static as tall as its word-wrapped text and moves everything below it down.
// Measured with the static's own font, so the grown box never clips a line.
static void FitText(HWND dialog) {
    HWND text = GetDlgItem(dialog, XUTIL_IDC_MESSAGE_TEXT);
    if (!text) return;
    RECT r = xUtilDlgItemRect(dialog, text);
    SIZE measure = xUtilMeasureItemText(text, r.right - r.left);
    // A text that fits the template's height leaves the dialog as it is; nothing shrinks. A static
    // 40 high whose text measures 65 gives dy = 25, which goes to the dialog, the static and the
    // position of the items below.
    int dy = measure.cy - (r.bottom - r.top);
    if (dy <= 0) return;
    xUtilGrowWindow(dialog, 0, dy);
    SetWindowPos(text, NULL, 0, 0, r.right - r.left, measure.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    static const int below[] = {IDOK,
                                IDCANCEL,
                                IDYES,
                                IDNO,
                                XUTIL_IDC_MESSAGE_HELP,
                                XUTIL_IDC_MESSAGE_CHECK,
                                XUTIL_IDC_MESSAGE_TOGGLE,
                                XUTIL_IDC_MESSAGE_DETAILS};
    for (int id : below)
        xUtilMoveDlgItem(dialog, id, 0, dy);
}

// The whole stream from its start, with bare line feeds made CR LF for the edit control.
static std::string ReadDetails(FILE* stream) {
    std::string text;
    // No stream, or one that cannot be rewound, gives an empty text.
    if (!stream || fseek(stream, 0, SEEK_SET) != 0) return text;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    int c, previous = 0;
    while ((c = fgetc(stream)) != EOF) {
        // Looking at the previous byte keeps an existing CR LF from becoming CR CR LF, while two
        // bare line feeds in a row each get their own CR.
        if (c == '\n' && previous != '\r') text += '\r';
        text += (char)c;
        previous = c;
    }
    return text;
}

// Destroys the item instead of hiding it, so that later GetDlgItem calls no longer find its id. An
// item the dialog lacks is skipped.
static void RemoveItem(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    if (item) DestroyWindow(item);
}

static void SetUpButtons(HWND dialog, UINT type) {
    if (type & MB_HELP) {
        // The high word of the type is the help context; it waits in the button's user data for
        // SendHelp. With MB_HELP being 0x4000, a type of 0x002A4000 stores 0x2A, or 42.
        SetWindowLongPtrA(GetDlgItem(dialog, XUTIL_IDC_MESSAGE_HELP), GWLP_USERDATA,
                          (LONG_PTR)(type >> 16));
    } else {
        HWND help = GetDlgItem(dialog, XUTIL_IDC_MESSAGE_HELP);
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (help && cancel) {
            // Without Help the answer buttons slide along until Cancel stands where Help was: Help
            // at 300 and Cancel at 220 give dx = 80. Both places must be read before Help is
            // destroyed.
            int dx = xUtilDlgItemRect(dialog, help).left - xUtilDlgItemRect(dialog, cancel).left;
            for (int id : {IDOK, IDCANCEL, IDYES, IDNO})
                xUtilMoveDlgItem(dialog, id, dx, 0);
        }
        RemoveItem(dialog, XUTIL_IDC_MESSAGE_HELP);
    }
    int defaultId = IDOK;
    if (type == MB_OKCANCEL) {
        RemoveItem(dialog, IDYES);
        RemoveItem(dialog, IDNO);
    } else if (type == MB_YESNO) {
        RemoveItem(dialog, IDOK);
        RemoveItem(dialog, IDCANCEL);
        defaultId = IDYES;
    } else {
        // A single OK in the rightmost place: the Cancel button becomes OK.
        char text[64];
        // The label is saved first because its button is destroyed before Cancel takes it over.
        GetDlgItemTextA(dialog, IDOK, text, sizeof text);
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        // The old OK has to go before Cancel receives its id, or two controls would share IDOK and
        // the lookup of the default button could find the wrong one.
        RemoveItem(dialog, IDOK);
        RemoveItem(dialog, IDYES);
        RemoveItem(dialog, IDNO);
        if (cancel) {
            SetWindowTextA(cancel, text);
            SetWindowLongPtrA(cancel, GWLP_ID, IDOK);
        }
    }
    SendMessageA(dialog, DM_SETDEFID, defaultId, 0);
    HWND button = GetDlgItem(dialog, defaultId);
    if (button) {
        // DM_SETDEFID decides what Enter presses; the button needs the style as well to be drawn
        // as the default.
        SendMessageA(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        SetFocus(button);
    }
}

// The order matters: the text is set before FitText measures it, and centring comes last, when the
// size is settled.
static void InitMessageDialog(HWND dialog, XUtilMessageBoxParams* params) {
    // Later messages find the block here; until this has run, params in xUtilMessageBoxProc is
    // NULL.
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)params);
    SetWindowTextA(dialog, params->caption ? params->caption : "");
    SetDlgItemTextA(dialog, XUTIL_IDC_MESSAGE_TEXT, params->text ? params->text : "");
    FitText(dialog);
    if (params->icon)
        SendDlgItemMessageA(dialog, XUTIL_IDC_MESSAGE_ICON, STM_SETICON, (WPARAM)params->icon, 0);
    if (params->kind == 1) {
        SetDlgItemTextA(dialog, XUTIL_IDC_MESSAGE_CHECK,
                        params->checkText ? params->checkText : "");
        CheckDlgButton(dialog, XUTIL_IDC_MESSAGE_CHECK,
                       params->remembered && *params->remembered ? BST_CHECKED : BST_UNCHECKED);
    } else if (params->kind == 2) {
        std::string details = ReadDetails(params->details);
        // A limit of zero asks for the largest the control supports, not for an empty text.
        SendDlgItemMessageA(dialog, XUTIL_IDC_MESSAGE_DETAILS, EM_LIMITTEXT, 0, 0);
        SetDlgItemTextA(dialog, XUTIL_IDC_MESSAGE_DETAILS, details.c_str());
        ShowWindow(GetDlgItem(dialog, XUTIL_IDC_MESSAGE_DETAILS), SW_HIDE);
        SetDlgItemTextA(dialog, XUTIL_IDC_MESSAGE_TOGGLE, ">>");
    }
    SetUpButtons(dialog, params->type);
    HWND owner = params->owner;
    // A hidden or minimized owner has no useful place on the screen to centre on, so NULL is
    // passed instead.
    if (owner && IsWindowVisible(owner) && !IsIconic(owner))
        xUtilCenterWindow(dialog, owner);
    else
        xUtilCenterWindow(dialog, NULL);
}

// Serves both the Help button and WM_HELP. The info block can live on the stack because
// SendMessageA returns only after the owner has handled it; without an owner nothing is sent.
static void SendHelp(HWND dialog, XUtilMessageBoxParams* params) {
    HWND help = GetDlgItem(dialog, XUTIL_IDC_MESSAGE_HELP);
    HELPINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = XUTIL_IDC_MESSAGE_HELP;
    info.hItemHandle = help;
    // When SetUpButtons has removed the Help button, the context is 0.
    info.dwContextId = help ? (DWORD_PTR)GetWindowLongPtrA(help, GWLP_USERDATA) : 0;
    GetCursorPos(&info.MousePos);
    if (params && params->owner) SendMessageA(params->owner, WM_HELP, 0, (LPARAM)&info);
}

static void ToggleDetails(HWND dialog, XUtilMessageBoxParams* params) {
    HWND edit = GetDlgItem(dialog, XUTIL_IDC_MESSAGE_DETAILS);
    HWND toggle = GetDlgItem(dialog, XUTIL_IDC_MESSAGE_TOGGLE);
    if (!edit || !toggle) return;
    RECT window;
    GetWindowRect(dialog, &window);
    if (!params->expanded) {
        RECT client, t = xUtilDlgItemRect(dialog, toggle), e;
        GetClientRect(dialog, &client);
        GetWindowRect(edit, &e);
        // Taken before the dialog grows, so that collapsing returns to exactly this height.
        params->collapsedHeight = window.bottom - window.top;
        // Adds the height of the edit control plus the margin under the toggle button. With a
        // client height of 150, the toggle ending at 140 and an edit 100 high, the dialog grows by
        // 100 + 10 = 110.
        xUtilGrowWindow(dialog, 0, (e.bottom - e.top) + (client.bottom - t.bottom));
        ShowWindow(edit, SW_SHOW);
        SetWindowTextA(toggle, "<<");
        params->expanded = 1;
    } else {
        ShowWindow(edit, SW_HIDE);
        SetWindowPos(dialog, NULL, 0, 0, window.right - window.left, params->collapsedHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowTextA(toggle, ">>");
        params->expanded = 0;
    }
}

INT_PTR CALLBACK xUtilMessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    XUtilMessageBoxParams* params = (XUtilMessageBoxParams*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        InitMessageDialog(dialog, (XUtilMessageBoxParams*)lParam);
        return FALSE; // the default button has the focus
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
        case IDYES:
        case IDNO:
            // Stored for all four buttons, No and Cancel included; xUtilMessageBoxOnce decides
            // which answers count.
            if (params && params->kind == 1 && params->remembered)
                *params->remembered =
                    IsDlgButtonChecked(dialog, XUTIL_IDC_MESSAGE_CHECK) == BST_CHECKED;
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        case XUTIL_IDC_MESSAGE_HELP:
            SendHelp(dialog, params);
            return TRUE;
        case XUTIL_IDC_MESSAGE_TOGGLE:
            if (params) ToggleDetails(dialog, params);
            return TRUE;
        }
        break;
    case WM_HELP:
        SendHelp(dialog, params);
        return TRUE;
    // Closing this way gives IDCANCEL even where no Cancel button is left, and leaves *remembered
    // as it was.
    case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}
