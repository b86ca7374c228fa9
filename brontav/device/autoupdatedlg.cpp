// Dialogs of the unattended firmware update: search, selection with check boxes, progress and
// the device password. The templates are built in memory so the run needs no resources of
// the program; texts come from the program's string table when it has them.
#include <winsock2.h>

#include "brontav/device/device.h"

#include <commctrl.h>

#include <stdio.h>
#include <string.h>
#include <vector>

// Shows the modal dialogs of a firmware update: AutoUpdateDialog assembles a template in memory
// and runs it with the given procedure, which keeps its run or device record in DWLP_USER. The
// search and progress procedures each start a thread and poll its shared counters on a timer. The
// search thread posts its completion, while the upload thread sends its messages and so stands
// still until the dialog has answered. The search and selection dialogs end with the number of
// devices to go on with, where 0 also stands for a cancelled step.
#define TIMER_ID 1
// Serves as the row height, as the width of the clickable check box zone and as the base of the
// text indent, so a change affects all three.
#define CHECK_WIDTH 18

// ---------------------------------------------------------------------------------------------
// Templates

namespace {

// Builds a classic DLGTEMPLATE as a run of 16-bit words. The constructor writes the header, Item
// appends one control at a time, and Finish has to come last because it fills in the number of
// controls.
struct Template {
    std::vector<WORD> w;
    int items = 0;

    // Windows expects every control's entry on a 32-bit boundary. An odd number of words so far
    // gets one zero word of padding.
    void Align() {
        if (w.size() % 2) w.push_back(0);
    }
    void Text(const char* text) {
        wchar_t wide[512];
        int n = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 512);
        // The conversion fails for text that does not fit into 512 characters with its terminator.
        // Such text becomes an empty string, which keeps the template well formed.
        if (n <= 0) n = 1, wide[0] = 0;
        wide[n - 1] = 0;
        for (int i = 0; i < n; i++)
            w.push_back((WORD)wide[i]);
    }
    void Dword(DWORD v) {
        // The low word goes first, as a 32-bit value lies in memory on Windows.
        w.push_back(LOWORD(v));
        w.push_back(HIWORD(v));
    }
    Template(const char* caption, short cx, short cy) {
        // DS_SETFONT obliges the header to carry a point size and a face name after the caption;
        // the last two writes of the constructor supply them.
        Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        Dword(0);
        w.push_back(0); // item count, set by Finish
        // In order: x, y, width, height, then a zero word each for no menu and the default dialog
        // class.
        w.insert(w.end(), {0, 0, (WORD)cx, (WORD)cy, 0, 0});
        Text(caption);
        w.push_back(8);
        Text("MS Shell Dlg");
    }
    void Item(WORD atom, const char* cls, const char* text, DWORD style, short x, short y, short cx,
              short cy, WORD id) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        w.insert(w.end(), {(WORD)x, (WORD)y, (WORD)cx, (WORD)cy, id});
        if (atom) {
            // 0xFFFF announces that a predefined class number follows instead of a class name.
            // Classes without a number, such as the progress bar, go in as text with atom 0.
            w.push_back(0xFFFF);
            w.push_back(atom);
        } else {
            Text(cls);
        }
        Text(text);
        // A zero count of creation data closes the entry.
        w.push_back(0);
        items++;
    }
    const DLGTEMPLATE* Finish() {
        // The two leading 32-bit values fill words 0 to 3, so the item count sits at index 4. The
        // returned pointer refers to the vector's storage and holds only while the Template lives
        // and nothing more is appended.
        w[4] = (WORD)items;
        return (const DLGTEMPLATE*)w.data();
    }
};

// Class numbers that dialog templates accept in place of the names of the built-in controls.
const WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83;

// A program string when the program has it, else the English text.
const char* Str(UINT id, const char* english, char* buffer, int size) {
    if (LoadStringA(GetModuleHandleA(NULL), id, buffer, size) > 0) return buffer;
    xUtilCopyText(buffer, (size_t)size, english);
    return buffer;
}

// The progress bar's class lives in the common controls library of the system folder.
void LoadProgressClass(void) {
    if (GetModuleHandleA("comctl32.dll")) return;
    char path[MAX_PATH];
    UINT n = GetSystemDirectoryA(path, sizeof path);
    // The 14 covers the 13 characters of "\comctl32.dll" and the terminating NUL. A system path
    // too long for the buffer leaves the library unloaded.
    if (!n || n + 14 >= sizeof path) return;
    xUtilCopyText(path + n, sizeof path - n, "\\comctl32.dll");
    // The library is not released again, since the progress bar's window class has to stay
    // registered while the dialog uses it.
    HMODULE lib = LoadLibraryA(path);
    typedef void(WINAPI * InitFn)(void);
    InitFn init = lib ? (InitFn)(void*)GetProcAddress(lib, "InitCommonControls") : NULL;
    if (init) init();
}

// Buttons are 50 units wide. With cx 230 the pair covers 60 to 110 and 120 to 170, and a lone
// Cancel covers 90 to 140 and becomes the default button.
void Buttons(Template& t, short cx, short y, int withOk) {
    if (withOk) {
        t.Item(kButton, NULL, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, (short)(cx / 2 - 55), y, 50, 14,
               IDOK);
        t.Item(kButton, NULL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, (short)(cx / 2 + 5), y, 50, 14,
               IDCANCEL);
    } else {
        t.Item(kButton, NULL, "Cancel", BS_DEFPUSHBUTTON | WS_TABSTOP, (short)(cx / 2 - 25), y, 50,
               14, IDCANCEL);
    }
}

} // namespace

// Returns what the procedure passed to EndDialog, or -1 for an unknown id. The Windows call also
// gives -1 when the dialog can't be created, so callers must not take every nonzero result as
// success.
INT_PTR AutoUpdateDialog(int id, HWND owner, DLGPROC proc, LPARAM param) {
    const short cx = 230;
    Template* t = NULL;
    switch (id) {
    case 3026:
        t = new Template("Firmware Update", cx, 72);
        t->Item(kStatic, NULL,
                "The local network is being searched for devices needing a firmware update ...",
                SS_LEFT, 10, 10, 210, 18, 0xFFFF);
        t->Item(kStatic, NULL, "", SS_LEFT, 10, 32, 210, 10, IDC_AUTOUPDATE_TEXT);
        Buttons(*t, cx, 50, 0);
        break;
    case 3027:
        t = new Template("Firmware Update", cx, 156);
        t->Item(kStatic, NULL,
                "Please select the devices in which the firmware should be updated:", SS_LEFT, 10,
                7, 210, 18, 0xFFFF);
        t->Item(kListBox, NULL, "",
                LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                    WS_VSCROLL | WS_BORDER | WS_TABSTOP,
                10, 28, 210, 100, IDC_AUTOUPDATE_LIST);
        Buttons(*t, cx, 134, 1);
        break;
    case 3028:
        // Must come before the dialog is created: a template naming an unregistered control class
        // makes the creation fail.
        LoadProgressClass();
        t = new Template("Firmware Update", cx, 64);
        t->Item(kStatic, NULL, "The firmware of the selected devices is being updated ...", SS_LEFT,
                10, 10, 210, 10, 0xFFFF);
        // SS_NOPREFIX shows an ampersand in a device name as it is instead of underlining the next
        // letter.
        t->Item(kStatic, NULL, "", SS_LEFT | SS_NOPREFIX, 10, 26, 210, 10, IDC_AUTOUPDATE_TEXT);
        t->Item(0, "msctls_progress32", "", WS_BORDER, 10, 40, 210, 12, IDC_AUTOUPDATE_PROGRESS);
        break;
    case 3029:
        t = new Template("Firmware Update", 200, 84);
        t->Item(kStatic, NULL, "The password for this device is required to update the firmware.",
                SS_LEFT, 7, 7, 186, 18, 0xFFFF);
        t->Item(kStatic, NULL, "", SS_LEFT | SS_NOPREFIX, 7, 30, 186, 10, IDC_AUTOUPDATE_TEXT);
        t->Item(kEdit, NULL, "", ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 42, 186,
                12, IDC_AUTOUPDATE_PASSWORD);
        Buttons(*t, 200, 63, 1);
        break;
    default:
        return -1;
    }
    INT_PTR result =
        DialogBoxIndirectParamA(GetModuleHandleA(NULL), t->Finish(), owner, proc, param);
    // The call above is modal, so the template is no longer needed by the time it returns.
    delete t;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Search

static AutoUpdateRun* RunOf(HWND dialog) {
    // NULL until WM_INITDIALOG has stored the pointer; some messages reach a dialog procedure
    // before that.
    return (AutoUpdateRun*)GetWindowLongPtrA(dialog, DWLP_USER);
}

static void SearchThread(void* arg) {
    HWND dialog = (HWND)arg;
    AutoUpdateRun* run = RunOf(dialog);
    run->search->resultCount = SearchDevices(run->search);
    // Posted rather than sent, because the dialog waits for this thread to end when it handles the
    // message. A sent message would leave both waiting for each other.
    PostMessageA(dialog, WMU_AUTOUPDATE_DONE, 0, 0);
}

// Keeps the devices a firmware applies to: description mode drops the others, file mode gives
// each its file. The number of such devices.
static int KeepApplicable(AutoUpdateRun* run) {
    SearchRequest* r = run->search;
    int kept = 0, withFile = 0;
    for (int i = 0; i < r->resultCount; i++) {
        DeviceEntry* d = &r->results[i];
        int applies = AutoUpdateApplies(run, d);
        if (run->descriptionMode) {
            if (applies) {
                // Compacts in place; kept is never ahead of i, so no record is overwritten before
                // it has been examined.
                if (kept != i) r->results[kept] = *d;
                kept++;
            }
        } else {
            // applies is the file's index plus 1, so a value of 1 picks files[0].
            d->filePath = applies ? run->files[applies - 1].path : NULL;
            withFile += applies != 0;
        }
    }
    if (run->descriptionMode) r->resultCount = kept;
    return run->descriptionMode ? kept : withFile;
}

INT_PTR CALLBACK AutoUpdateSearchDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    AutoUpdateRun* run = RunOf(dialog);
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        run = (AutoUpdateRun*)lParam;
        SetTimer(dialog, TIMER_ID, 200, NULL);
        // DWLP_USER must be set by now, as the thread fetches the run from the dialog.
        run->thread = xUtilStartThread(SearchThread, dialog);
        // Without a thread the dialog ends with 0, the same result as a search that found nothing
        // to update.
        if (!run->thread) EndDialog(dialog, 0);
        return TRUE;
    case WM_TIMER: {
        LONG found = DevAtomicGet(&run->search->foundCount);
        int count = 0;
        // The count is worked out anew on each tick over the records published so far, so it
        // covers applicable devices and not all that answered.
        for (LONG i = 0; i < found && i < SEARCH_MAX_RESULTS; i++)
            count += AutoUpdateApplies(run, &run->search->results[i]) != 0;
        char format[128], text[160];
        Str(2166, "%d device(s) found", format, sizeof format);
        // The format may come from the string table, so it is used only if it contains "%d";
        // otherwise the bare number is shown.
        snprintf(text, sizeof text, strstr(format, "%d") ? format : "%d", count);
        SetDlgItemTextA(dialog, IDC_AUTOUPDATE_TEXT, text);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) != IDCANCEL) return FALSE;
        // fall through
    case WM_CLOSE:
        // The dialog ends when the search thread has noticed.
        DevAtomicSet(&run->search->cancelRequested, 1);
        // The dialog stays open until WMU_AUTOUPDATE_DONE arrives, because the thread still uses
        // the run. The greyed button shows that the request was taken.
        EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
        return TRUE;
    case WMU_AUTOUPDATE_DONE: {
        KillTimer(dialog, TIMER_ID);
        // The thread posts its message as its last act, so this wait is short. Afterwards the
        // results belong to this thread alone and can be compacted.
        WaitForSingleObject(run->thread, INFINITE);
        CloseHandle(run->thread);
        run->thread = NULL;
        // A cancelled search ends the run: the user asked to stop.
        int n = DevAtomicGet(&run->search->cancelRequested) ? 0 : KeepApplicable(run);
        EndDialog(dialog, n);
        return TRUE;
    }
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Selection

static void ToggleItem(HWND list, int item) {
    AutoUpdateRun* run = RunOf(GetParent(list));
    // Rows and results can differ in number, as file mode leaves out devices without a file. The
    // item data holds the result index, and the range check also rejects the negative LB_ERR.
    LRESULT index = SendMessageA(list, LB_GETITEMDATA, (WPARAM)item, 0);
    if (!run || index < 0 || index >= SEARCH_MAX_RESULTS) return;
    run->ticked[index] = !run->ticked[index];
    RECT r;
    // Only the changed row is repainted, and without erasing, since DrawCheckItem fills the whole
    // row itself.
    if (SendMessageA(list, LB_GETITEMRECT, (WPARAM)item, (LPARAM)&r) != LB_ERR)
        InvalidateRect(list, &r, FALSE);
}

// Replaces the list box's window procedure to add check boxes. The original procedure is kept in
// the list's GWLP_USERDATA and receives whatever is not handled here.
LRESULT CALLBACK CheckListBoxProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC old = (WNDPROC)GetWindowLongPtrA(list, GWLP_USERDATA);
    if (message == WM_KEYDOWN && wParam == VK_SPACE) {
        LRESULT item = SendMessageA(list, LB_GETCURSEL, 0, 0);
        if (item != LB_ERR) ToggleItem(list, (int)item);
        return 0;
    }
    // The key press has already toggled the row. The character that follows is swallowed so that
    // the list box does not take it as a search for an item.
    if (message == WM_CHAR && wParam == ' ') return 0;
    // The second of two quick clicks arrives as a double-click message, so both are accepted and
    // each click toggles once.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        LRESULT hit = SendMessageA(list, LB_ITEMFROMPOINT, 0, lParam);
        // The high word is nonzero for a point outside the client area, and the low word is the
        // row. The click still goes on to the list box, which selects the row as usual.
        if (HIWORD(hit) == 0 && (short)LOWORD(lParam) < CHECK_WIDTH) ToggleItem(list, LOWORD(hit));
    }
    return CallWindowProcA(old, list, message, wParam, lParam);
}

static void DrawCheckItem(AutoUpdateRun* run, const DRAWITEMSTRUCT* di) {
    // Windows sends this id when the list is empty and only the focus is to be drawn.
    if (di->itemID == (UINT)-1) return;
    HDC dc = di->hDC;
    RECT r = di->rcItem;
    int selected = (di->itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // Centres a 13 by 13 box vertically: in a row 18 high it starts (18 - 13) / 2 = 2 pixels below
    // the top.
    RECT box = {r.left + 2, r.top + (r.bottom - r.top - 13) / 2, r.left + 15, 0};
    box.bottom = box.top + 13;
    UINT_PTR index = di->itemData;
    int on = index < SEARCH_MAX_RESULTS && run->ticked[index];
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (on ? DFCS_CHECKED : 0));
    char name[64] = "";
    // LB_GETTEXT takes no buffer size, so the length is checked first. The cast keeps the
    // comparison signed, and a text that is too long leaves the name empty.
    if (SendMessageA(di->hwndItem, LB_GETTEXTLEN, di->itemID, 0) < (LRESULT)sizeof name)
        SendMessageA(di->hwndItem, LB_GETTEXT, di->itemID, (LPARAM)name);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = r;
    text.left += CHECK_WIDTH + 2;
    DrawTextA(dc, name, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (di->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
}

// OK keeps the ticked devices: description mode drops the others, file mode takes their file.
static int KeepTicked(AutoUpdateRun* run) {
    SearchRequest* r = run->search;
    int kept = 0, count = 0;
    for (int i = 0; i < r->resultCount; i++) {
        DeviceEntry* d = &r->results[i];
        if (run->descriptionMode) {
            // Reads the tick by the original position i, which is why the ticked array itself must
            // not be compacted along the way.
            if (!run->ticked[i]) continue;
            if (kept != i) r->results[kept] = *d;
            kept++;
            count++;
        } else if (d->filePath) {
            // The record stays in the list, and the upload passes over it because it has no file.
            if (!run->ticked[i]) d->filePath = NULL;
            count += run->ticked[i] != 0;
        }
    }
    if (run->descriptionMode) r->resultCount = kept;
    return count;
}

INT_PTR CALLBACK AutoUpdateSelectDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    AutoUpdateRun* run = RunOf(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        run = (AutoUpdateRun*)lParam;
        HWND list = GetDlgItem(dialog, IDC_AUTOUPDATE_LIST);
        SearchRequest* r = run->search;
        for (int i = 0; i < r->resultCount && i < SEARCH_MAX_RESULTS; i++) {
            // Cleared before the checks below, so a device that gets no row in the list stays
            // unticked and KeepTicked does not keep it.
            run->ticked[i] = 0;
            if (!run->descriptionMode && !r->results[i].filePath) continue;
            LRESULT item = SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)r->results[i].name);
            if (item < 0) continue;
            SendMessageA(list, LB_SETITEMDATA, (WPARAM)item, (LPARAM)i);
            // Every device listed starts out ticked, so pressing OK straight away updates all of
            // them.
            run->ticked[i] = 1;
        }
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        // The inner call installs the new procedure and returns the old one, which the outer call
        // stores for CheckListBoxProc to pass messages on to.
        SetWindowLongPtrA(list, GWLP_USERDATA,
                          SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)CheckListBoxProc));
        return TRUE;
    }
    // For a fixed-height owner-drawn list this arrives before WM_INITDIALOG, so it must not touch
    // the run, which is still NULL.
    case WM_MEASUREITEM:
        ((MEASUREITEMSTRUCT*)lParam)->itemHeight = CHECK_WIDTH;
        return TRUE;
    case WM_DRAWITEM:
        if (run) DrawCheckItem(run, (const DRAWITEMSTRUCT*)lParam);
        return TRUE;
    case WM_COMMAND:
        // With nothing ticked this gives 0, the same result as Cancel.
        if (LOWORD(wParam) == IDOK) EndDialog(dialog, KeepTicked(run));
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Progress

static void UploadThread(void* arg) {
    AutoUpdateUploadAll((AutoUpdateRun*)arg);
}

static void ShowProgress(HWND dialog, AutoUpdateRun* run) {
    // The upload thread moves this pointer from device to device. It is NULL until the first
    // upload begins, and the tick then shows nothing.
    DeviceEntry* d = run->current;
    if (!d) return;
    char name[sizeof d->name];
    GetDlgItemTextA(dialog, IDC_AUTOUPDATE_TEXT, name, sizeof name);
    // The text is written only when the device has changed, which avoids a redraw on each of the
    // five ticks per second.
    if (strcmp(name, d->name) != 0) SetDlgItemTextA(dialog, IDC_AUTOUPDATE_TEXT, d->name);
    LONG total = DevAtomicGet(&d->progressTotal);
    LONG count = DevAtomicGet(&d->progressCount);
    // The product is formed in 64 bits: a count of 30,000,000 times 100 is 3,000,000,000, which a
    // 32-bit signed value can't hold. A total still at 0 shows as 0 percent.
    int percent = total > 0 ? (int)((int64_t)count * 100 / total) : 0;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    SendDlgItemMessageA(dialog, IDC_AUTOUPDATE_PROGRESS, PBM_SETPOS, (WPARAM)percent, 0);
}

static void ShowError(HWND dialog, UINT id, const char* english) {
    char text[256], caption[128];
    GetWindowTextA(dialog, caption, sizeof caption);
    // The upload thread sent the message that led here, so it goes on only after the user has
    // closed the box.
    MessageBoxA(dialog, Str(id, english, text, sizeof text), caption, MB_OK | MB_ICONERROR);
}

INT_PTR CALLBACK AutoUpdateProgressDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    AutoUpdateRun* run = RunOf(dialog);
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        run = (AutoUpdateRun*)lParam;
        // Has to be set before the thread starts, as the thread sends all its messages to this
        // window.
        run->progressDialog = dialog;
        // Takes Close out of the system menu; the cases for WM_CLOSE and SC_CLOSE below catch the
        // other ways of closing.
        DeleteMenu(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND);
        SendDlgItemMessageA(dialog, IDC_AUTOUPDATE_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SetTimer(dialog, TIMER_ID, 200, NULL);
        run->thread = xUtilStartThread(UploadThread, run);
        if (!run->thread) EndDialog(dialog, 0);
        return TRUE;
    case WM_TIMER:
        ShowProgress(dialog, run);
        return TRUE;
    case WM_CLOSE:
        return TRUE; // runs until every device is done
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) return TRUE;
        return FALSE;
    // Swallows the cancel command that the Escape key produces even in a dialog without a Cancel
    // button.
    case WM_COMMAND:
        return TRUE;
    case WMU_AUTOUPDATE_DONE:
        KillTimer(dialog, TIMER_ID);
        EndDialog(dialog, 1);
        return TRUE;
    case WMU_AUTOUPDATE_PASSWORD: {
        INT_PTR again = AutoUpdateDialog(3029, dialog, FirmwarePasswordDlgProc, lParam) == IDOK;
        // The return value of a dialog procedure only says that the message was handled. The
        // answer for the waiting SendMessageA goes through DWLP_MSGRESULT: 1 to try again, 0 to
        // leave the device.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, again);
        return TRUE;
    }
    case WMU_AUTOUPDATE_UPLOADFAILED:
        ShowError(dialog, 1912, "Couldn't upload new firmware to this device.");
        return TRUE;
    case WMU_AUTOUPDATE_UNREACHABLE:
        ShowError(dialog, 1907, "Couldn't reach the device after uploading the new firmware.");
        return TRUE;
    }
    return FALSE;
}

// The upload thread waits (in a sent message) while this dialog is open.
static void PasswordDone(HWND dialog, DeviceEntry* d) {
    char password[sizeof d->password];
    GetDlgItemTextA(dialog, IDC_AUTOUPDATE_PASSWORD, password, sizeof password);
    xUtilCopyText(d->password, sizeof d->password, password);
    // Clears the copy on the stack; unlike a plain memset, this call is not optimised away.
    SecureZeroMemory(password, sizeof password);
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK FirmwarePasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DeviceEntry* d = (DeviceEntry*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        d = (DeviceEntry*)lParam;
        char text[160];
        snprintf(text, sizeof text, "Password for %s:", d->name);
        SetDlgItemTextA(dialog, IDC_AUTOUPDATE_TEXT, text);
        // Limits typing to 63 characters, so that the password and its NUL fit the record's
        // 64-byte field.
        SendDlgItemMessageA(dialog, IDC_AUTOUPDATE_PASSWORD, EM_LIMITTEXT, sizeof d->password - 1,
                            0);
        SetDlgItemTextA(dialog, IDC_AUTOUPDATE_PASSWORD, d->password);
        SetFocus(GetDlgItem(dialog, IDC_AUTOUPDATE_PASSWORD));
        // FALSE tells Windows that the focus has been set here; TRUE would let it choose the
        // control itself.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) PasswordDone(dialog, d);
        // Leaves the record's password as it was, and the result other than IDOK makes the upload
        // thread stop asking.
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}
