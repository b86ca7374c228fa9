// The interactive configuration printout: the print dialog with its options (hide passwords,
// large fonts, a range of sections) and the job behind it, with the progress dialog
// (printprogress.cpp) open while the abort procedure (printabort.cpp) keeps it answering.
#include "brontav/dialogs/dlgint.h"

#include <commdlg.h>
#include <string.h>

// Gathers each distinct title once, in tree order, as a multi-string: NUL-terminated titles closed
// by one more NUL. The print dialog lists these, and PrintApplyRange later matches sections
// against the ticked ones.
int PrintCollectTitles(CfgSection* firstSection, PrintOptions* options) {
    // Zeroing makes the buffer a valid empty list, which the duplicate search needs from the first
    // round.
    memset(options->titles, 0, sizeof options->titles);
    int count = 0;
    size_t used = 1; // the closing NUL
    for (CfgSection* s = firstSection; s; s = s->next) {
        if (!s->title || !*s->title || xUtilMultiStrIndex(options->titles, s->title) >= 0) continue;
        // The bounded length is enough: a title that reaches the limit fails the next test anyway.
        size_t length = strnlen(s->title, PRINT_TITLES_SIZE);
        // A title of 7 characters takes 8 bytes. One that does not fit is passed over instead of
        // ending the loop, as a shorter one may still fit.
        if (used + length + 1 > sizeof options->titles) continue;
        xUtilMultiStrAppend(options->titles, s->title);
        used += length + 1;
        count++;
    }
    return count;
}

// Shortens the list in place and frees the sections left out, so the caller must replace its head
// pointer with the result. Sections without a title are kept, and sections sharing a title are
// kept or dropped together.
CfgSection* PrintApplyRange(CfgSection* firstSection, const char* titles) {
    CfgSection* first = NULL;
    // link is the pointer that must receive the next kept section, first the head and then the
    // last kept section's next, so dropping the head needs no special case.
    CfgSection** link = &first;
    for (CfgSection* s = firstSection; s;) {
        // The successor is read now, because s may be freed below.
        CfgSection* next = s->next;
        if (s->title && *s->title && xUtilMultiStrIndex(titles, s->title) < 0) {
            s->next = NULL;
            CfgFreeSection(s);
        } else {
            *link = s;
            link = &s->next;
        }
        s = next;
    }
    *link = NULL;
    // Kept sections still point to the old head, which may have been freed.
    for (CfgSection* s = first; s; s = s->next)
        s->firstSection = first;
    return first;
}

// ---------------------------------------------------------------------------------------------
// Print dialog extension

static const char* const kOptionsProp = "BrontavPrintOptions";

static HWND AddControl(HWND dialog, const char* klass, const char* text, DWORD style, int id,
                       int left, int top, int right, int bottom, int baseY) {
    RECT r = {left, top, right, bottom};
    // The rectangle is in dialog units, but baseY is already in pixels, so it is added only after
    // the conversion.
    MapDialogRect(dialog, &r);
    HWND control = CreateWindowExA(0, klass, text, WS_CHILD | WS_VISIBLE | style, r.left,
                                   r.top + baseY, r.right - r.left, r.bottom - r.top, dialog,
                                   (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    // A control created by hand starts with the system font, so it takes over the dialog's.
    SendMessageA(control, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), 0);
    return control;
}

// The bounding box of the dialog's other visible controls. The dialog is not shown yet while
// the hook adds its controls: the style says which children will be visible.
static int VisibleBounds(HWND dialog, RECT* bounds) {
    int any = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(child);
        // OK and Cancel are left out because they move down later; the new controls go between the
        // other controls and them.
        if (!(GetWindowLongPtrA(child, GWL_STYLE) & WS_VISIBLE) || id == IDOK || id == IDCANCEL)
            continue;
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(NULL, dialog, (POINT*)&r, 2);
        // The first rectangle is copied, as the caller's one may hold anything. When no control
        // qualifies, bounds stays untouched and the result is 0.
        if (!any)
            *bounds = r;
        else
            UnionRect(bounds, bounds, &r);
        any = 1;
    }
    return any;
}

static void InitPrintOptions(HWND dialog, PrintOptions* options) {
    // The property lets PrintHookProc find the options again in later messages. The dialog only
    // borrows them.
    SetPropA(dialog, kOptionsProp, (HANDLE)options);
    // The added strip is 69 dialog units high, converted to pixels here; the group box drawn into
    // it ends at 66.
    RECT extra = {0, 0, 0, 69};
    MapDialogRect(dialog, &extra);
    RECT bounds = {0, 0, 0, 0};
    // Measured before the new controls exist, so they do not count towards their own position.
    int any = VisibleBounds(dialog, &bounds);

    RECT window;
    GetWindowRect(dialog, &window);
    SetWindowPos(dialog, NULL, 0, 0, window.right - window.left,
                 window.bottom - window.top + extra.bottom, SWP_NOMOVE | SWP_NOZORDER);
    int buttons[2] = {IDOK, IDCANCEL};
    for (int id : buttons) {
        HWND button = GetDlgItem(dialog, id);
        if (!button) continue;
        RECT r;
        GetWindowRect(button, &r);
        MapWindowPoints(NULL, dialog, (POINT*)&r, 2);
        // The buttons move down by as much as the window grew. The zero width and height are
        // ignored because of SWP_NOSIZE.
        SetWindowPos(button, HWND_BOTTOM, r.left, r.top + extra.bottom, 0, 0, SWP_NOSIZE);
    }

    int baseY = any ? bounds.bottom : 0;
    char text[256];
    PrintLoadString(GetModuleHandleA(NULL), IDS_PRINT_OPTIONS, "Options", text, sizeof text);
    AddControl(dialog, "BUTTON", text, BS_GROUPBOX, IDC_PRINT_OPTIONS, 4, 4, 270, 66, baseY);
    PrintLoadString(GetModuleHandleA(NULL), IDS_PRINT_HIDE, "&Hide passwords in printout", text,
                    sizeof text);
    HWND hide = AddControl(dialog, "BUTTON", text, BS_AUTOCHECKBOX | WS_TABSTOP, IDC_PRINT_HIDE, 8,
                           18, 143, 28, baseY);
    SendMessageA(hide, BM_SETCHECK, options->flags & PRINT_HIDE_PASSWORDS ? BST_CHECKED : 0, 0);
    PrintLoadString(GetModuleHandleA(NULL), IDS_PRINT_LARGE, "&Use large fonts", text, sizeof text);
    AddControl(dialog, "BUTTON", text, BS_AUTOCHECKBOX | WS_TABSTOP, IDC_PRINT_LARGE, 8, 34, 143,
               44, baseY);
    PrintLoadString(GetModuleHandleA(NULL), IDS_PRINT_RANGE, "Print only selected &range ...", text,
                    sizeof text);
    HWND range = AddControl(dialog, "BUTTON", text, BS_AUTOCHECKBOX | WS_TABSTOP, IDC_PRINT_RANGE,
                            8, 50, 143, 60, baseY);
    HWND list = AddControl(dialog, "LISTBOX", "",
                           LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL |
                               WS_BORDER | WS_TABSTOP,
                           IDC_PRINT_SECTIONS, 149, 18, 264, 60, baseY);
    // AddControl creates everything visible; the list stays hidden until the range box is ticked.
    ShowWindow(list, SW_HIDE);
    int count = 0;
    // An empty string marks the end of the titles.
    for (const char* t = options->titles; *t; t += strlen(t) + 1, count++)
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)t);
    // Without titles there is nothing to select, so the range cannot be asked for.
    if (!count) EnableWindow(range, FALSE);
    // Space or a click on a line's check image toggles the line (the shared check list box,
    // whose item data holds the tick).
    xUtilCheckListAttach(list, 1, 0);
}

// Rebuilds the options from the controls; 0 (with the message shown) when a range is asked
// for without a ticked section.
static int TakePrintOptions(HWND dialog, PrintOptions* options) {
    HWND list = GetDlgItem(dialog, IDC_PRINT_SECTIONS);
    int range = IsDlgButtonChecked(dialog, IDC_PRINT_RANGE) == BST_CHECKED;
    char titles[PRINT_TITLES_SIZE] = {0, 0};
    int ticked = 0, count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        char title[PRINT_TITLES_SIZE];
        if (!SendMessageA(list, LB_GETITEMDATA, i, 0)) continue;
        LRESULT length = SendMessageA(list, LB_GETTEXTLEN, i, 0);
        // LB_GETTEXT copies without a limit, so the length is tested first. It does not include
        // the NUL, hence >=; a negative length is an error.
        if (length < 0 || (size_t)length >= sizeof title) continue;
        SendMessageA(list, LB_GETTEXT, i, (LPARAM)title);
        xUtilMultiStrAppend(titles, title); // the titles came from this list: they fit
        ticked++;
    }
    // Ticks count only when a range is asked for; otherwise an empty selection is accepted.
    if (range && !ticked) {
        char text[256], caption[256];
        PrintLoadString(GetModuleHandleA(NULL), IDS_PRINT_NEED_SECTION,
                        "If 'Print selected range' is enabled, at least one section must be "
                        "selected.",
                        text, sizeof text);
        GetWindowTextA(dialog, caption, sizeof caption);
        MessageBoxA(dialog, text, caption, MB_OK | MB_ICONWARNING);
        return 0;
    }
    // The options are overwritten only after the check, so a refused OK leaves them as they were.
    memcpy(options->titles, titles, sizeof titles);
    options->flags = 0;
    if (IsDlgButtonChecked(dialog, IDC_PRINT_HIDE) == BST_CHECKED)
        options->flags |= PRINT_HIDE_PASSWORDS;
    if (IsDlgButtonChecked(dialog, IDC_PRINT_LARGE) == BST_CHECKED)
        options->flags |= PRINT_LARGE_FONTS;
    if (range) options->flags |= PRINT_SELECTED_RANGE;
    return 1;
}

static void DrawTitleLine(const DRAWITEMSTRUCT* item) {
    // An empty list box also asks to be drawn, for its focus, with item -1; there is no line to
    // draw then.
    if (item->itemID == (UINT)-1) return;
    DlgDrawCheckItem(item, SendMessageA(item->hwndItem, LB_GETITEMDATA, item->itemID, 0) != 0);
}

UINT_PTR CALLBACK PrintHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is NULL until WM_INITDIALOG has stored the options. In the other messages a nonzero
    // return stops the common dialog's own handling, and 0 lets it go on.
    PrintOptions* options = (PrintOptions*)GetPropA(dialog, kOptionsProp);
    switch (message) {
    case WM_INITDIALOG: {
        const PRINTDLGA* pd = (const PRINTDLGA*)lParam;
        if (pd && pd->lCustData) InitPrintOptions(dialog, (PrintOptions*)pd->lCustData);
        return TRUE;
    }
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT* mi = (MEASUREITEMSTRUCT*)lParam;
        if (mi->CtlID != IDC_PRINT_SECTIONS) return FALSE;
        // The height is only ever raised. This message arrives while InitPrintOptions is creating
        // the list, before the list has its font.
        if (mi->itemHeight < 13) mi->itemHeight = 13;
        return TRUE;
    }
    case WM_DRAWITEM:
        if (wParam != IDC_PRINT_SECTIONS) return FALSE;
        DrawTitleLine((const DRAWITEMSTRUCT*)lParam);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PRINT_RANGE && HIWORD(wParam) == BN_CLICKED) {
            ShowWindow(GetDlgItem(dialog, IDC_PRINT_SECTIONS),
                       IsDlgButtonChecked(dialog, IDC_PRINT_RANGE) == BST_CHECKED ? SW_SHOW
                                                                                  : SW_HIDE);
            return TRUE;
        }
        // Keeping the dialog open when the options are not whole.
        if (LOWORD(wParam) == IDOK && options && !TakePrintOptions(dialog, options)) return TRUE;
        return FALSE;
    case WM_DESTROY:
        // Window properties must be removed before the window goes. The options themselves belong
        // to PrintConfiguration, which reads them after the dialog has closed.
        RemovePropA(dialog, kOptionsProp);
        return FALSE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// The job

int PrintConfiguration(HWND owner, DeviceEntry* device) {
    // Returns 0 when there is no description, no memory, or no printer chosen, and 1 once the
    // pages were handed to the printing code, whether or not the job was aborted.
    if (!device || !device->cfgDescription) return 0;
    CfgDescription* tree = device->cfgDescription;
    PrintOptions* options = (PrintOptions*)calloc(1, sizeof(PrintOptions));
    if (!options) return 0;
    PrintCollectTitles(tree->firstSection, options);
    // Passwords are hidden unless the user clears the box.
    options->flags = PRINT_HIDE_PASSWORDS;

    PRINTDLGA pd = {};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner;
    // PD_RETURNDC makes this function the owner of the printer context, and the hook is called
    // only with PD_ENABLEPRINTHOOK. Copies and collation are left to the driver.
    pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE |
               PD_ENABLEPRINTHOOK;
    pd.lpfnPrintHook = PrintHookProc;
    pd.lCustData = (LPARAM)options;
    pd.hInstance = GetModuleHandleA(NULL);
    // Cancel lands here too. The dialog may still have returned memory handles, which are the
    // caller's to free.
    if (!PrintDlgA(&pd) || !pd.hDC) {
        if (pd.hDevMode) GlobalFree(pd.hDevMode);
        if (pd.hDevNames) GlobalFree(pd.hDevNames);
        free(options);
        return 0;
    }
    // The cut is made in the device's own tree: sections outside the range are gone afterwards,
    // and the old head may be among them, so the result has to be stored.
    if (options->flags & PRINT_SELECTED_RANGE)
        tree->firstSection = PrintApplyRange(tree->firstSection, options->titles);

    // The file that "print to file" chose is the port of the returned names.
    char outputFile[MAX_PATH] = "";
    if ((pd.Flags & PD_PRINTTOFILE) && pd.hDevNames) {
        DEVNAMES* names = (DEVNAMES*)GlobalLock(pd.hDevNames);
        if (names) {
            // The offset counts from the start of the structure.
            xUtilCopyText(outputFile, sizeof outputFile, (const char*)names + names->wOutputOffset);
            GlobalUnlock(pd.hDevNames);
        }
    }

    // A flag left set by an aborted job would end this one at once, so it is cleared before the
    // procedure is installed.
    InterlockedExchange(&g_printAbort, 0);
    SetAbortProc(pd.hDC, PrintAbortProc);
    g_printProgressDialog = CreateDialogParamA(
        GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_PROGRESS), owner, PrintProgressDlgProc, 0);
    // The progress dialog is modeless; disabling the owner gives it modal behaviour, while
    // PrintAbortProc dispatches the messages.
    if (owner) EnableWindow(owner, FALSE);

    int fromFile = device->filePath && *device->filePath && (tree->origin & CFG_ORIGIN_FILE);
    const char* fileName = fromFile ? PrintFileNamePart(device->filePath) : NULL;
    PrintConfigurationPages(
        device->name, device->deviceType, device->firmwareVersion, fromFile, fileName,
        tree->firstSection, (options->flags & PRINT_HIDE_PASSWORDS) != 0,
        (options->flags & PRINT_LARGE_FONTS) != 0, pd.hDC, outputFile[0] ? outputFile : NULL);

    // The owner is enabled before the progress dialog is destroyed; in the other order Windows
    // could not activate it and might bring another program to the front.
    if (owner) EnableWindow(owner, TRUE);
    if (g_printProgressDialog) DestroyWindow(g_printProgressDialog);
    // PrintAbortProc passes messages to this window, so the handle must not outlive it.
    g_printProgressDialog = NULL;
    DeleteDC(pd.hDC);
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    free(options);
    return 1;
}
