// The script runner and window helpers of the sheet and table dialog tests.
#include "sheettest.h"

#include <string.h>

namespace {

// A timer procedure gets no context argument, so the running script is reached through this
// global. It is NULL outside the modal call.
Script* gScript;
// A step that sends messages or pumps them can let the timer fire again; this keeps Tick from
// re-entering the same step.
bool gInStep;

struct Found {
    // NULL accepts any caption.
    const char* caption;
    const char* klass;
    HWND window;
    bool enabledOnly;
};

BOOL CALLBACK FindProc(HWND window, LPARAM lParam) {
    Found* f = (Found*)lParam;
    char klass[64];
    GetClassNameA(window, klass, sizeof klass);
    if (!IsWindowVisible(window) || strcmp(klass, f->klass) != 0) return TRUE;
    if (f->enabledOnly && !IsWindowEnabled(window)) return TRUE;
    if (f->caption && WindowText(window) != f->caption) return TRUE;
    f->window = window;
    return FALSE;
}

HWND Find(const char* caption, const char* klass, bool enabledOnly) {
    Found f = {caption, klass, NULL, enabledOnly};
    // Only top-level windows of the thread are enumerated, so sheet pages, which are child
    // dialogs, are not matched. The first match ends the search.
    EnumThreadWindows(GetCurrentThreadId(), FindProc, (LPARAM)&f);
    return f.window;
}

// Ends whatever modal window is on top: menus first, then dialogs and sheets.
void CancelTop() {
    // An open menu leaves its dialog enabled, so TopDialog would still find that dialog; the menu
    // has to go first.
    HWND menu = FindMenuWindow();
    if (menu) {
        PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        return;
    }
    HWND top = TopDialog();
    if (!top) return;
    // A tab control in the answer marks a property sheet, which is cancelled through its own
    // message instead of IDCANCEL.
    if (SendMessageA(top, PSM_GETTABCONTROL, 0, 0))
        PostMessageA(top, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    else
        PostMessageA(top, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* s = gScript;
    if (!s || gInStep) return;
    // A script that ran out of steps without aborting leaves the windows alone.
    if (s->aborted || s->at >= s->steps.size()) {
        if (s->aborted) CancelTop();
        return;
    }
    ScriptStep& step = s->steps[s->at];
    // Zero means the step has not been tried yet, so its bound runs from the first try. With a
    // bound of 10000 and a first try at tick 5000, a false answer after tick 15000 aborts the
    // script.
    if (!s->started) s->started = GetTickCount();
    gInStep = true;
    bool done = step.run();
    gInStep = false;
    if (done) {
        s->at++;
        s->started = 0;
    } else if (GetTickCount() - s->started > step.bound) {
        s->failures.push_back("timed out waiting for: " + step.what);
        s->aborted = true;
    }
}

} // namespace

// Empty when every step finished. If the modal call ended early with no failure recorded, the step
// it stopped at is named instead.
std::string Script::Failures() const {
    std::string text;
    for (const std::string& f : failures)
        text += f + "\n";
    if (at < steps.size() && failures.empty())
        text += "ended before the step: " + steps[at].what + "\n";
    return text;
}

int RunScripted(Script& script, std::function<int()> call) {
    gScript = &script;
    // With no window, the timer reaches Tick through whichever message loop the thread is running,
    // including those of nested dialogs.
    UINT_PTR timer = SetTimer(NULL, 0, 20, Tick);
    int result = call();
    KillTimer(NULL, timer);
    // KillTimer does not remove timer messages already queued; Tick ignores them once this is
    // NULL.
    gScript = NULL;
    // Steps that wait for the end (the sheet closed) are met once the call has returned.
    while (!script.aborted && script.at < script.steps.size() && script.steps[script.at].run())
        script.at++;
    return result;
}

std::string SheetData(const char* name) {
    return std::string(OLVARN_TEST_DATA) + "\\sheet\\" + name;
}

CfgDescription* ReadSheetFixture(const char* textFile) {
    DscIndexExit();
    std::string dir = std::string(OLVARN_TEST_DATA) + "\\sheet";
    DscSetFilePatterns((dir + "\\*.dsc").c_str(), (dir + "\\*.wiz").c_str());
    CfgDescription* tree = CfgReadDescription("T-100", "1.00", NULL, 0, 0, 0);
    if (!tree) return NULL;
    // If the text file can't be opened, the tree is returned as the description alone left it.
    FILE* text = fopen(SheetData(textFile).c_str(), "rb");
    if (text) {
        CfgReadConfigFile(text, tree);
        fclose(text);
    }
    return tree;
}

HWND FindDialog(const char* caption) {
    return Find(caption, "#32770", false);
}

HWND TopDialog() {
    // A modal dialog disables its owner, so asking for an enabled one passes over the windows
    // beneath it.
    return Find(NULL, "#32770", true);
}

HWND FindMenuWindow() {
    return Find(NULL, "#32768", false);
}

std::string WindowText(HWND window) {
    char text[1024] = "";
    if (window) GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string DlgText(HWND dialog, int id) {
    return WindowText(GetDlgItem(dialog, id));
}

int ItemId(HWND dialog, CfgItem* item) {
    return FindItemControl(dialog, item);
}

std::string MessageText(HWND box) {
    return DlgText(box, 10005);
}

void PostClick(HWND dialog, int id) {
    // Posting returns at once. A sent click that opens a modal window would hold the step, and
    // with it the script, until that window closed.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

void PasteText(HWND edit, const char* text) {
    SetWindowTextA(edit, text);
    // Setting the text clears the edit's modified flag, so this must come second.
    SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
}

HWND CurrentPage(HWND sheet) {
    return (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
}

bool TabShown(HWND sheet, int page) {
    HWND tab = (HWND)SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0);
    RECT r;
    return SendMessageA(tab, TCM_GETITEMRECT, (WPARAM)page, (LPARAM)&r) != 0;
}

void ChooseGroup(HWND sheet, int index) {
    HWND combo = GetDlgItem(sheet, IDC_CFG_GROUP_COMBO);
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)index, 0);
    // CB_SETCURSEL does not notify the parent, so the notification is posted by hand. The sheet
    // handles it only after this returns.
    PostMessageA(sheet, WM_COMMAND, MAKEWPARAM(IDC_CFG_GROUP_COMBO, CBN_SELCHANGE), (LPARAM)combo);
}

TempIni::TempIni() {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    // With 0 as the number, the call picks an unused name and creates the file, which the
    // destructor deletes.
    GetTempFileNameA(dir, "ini", 0, path);
    CfgSetIniPath(path);
}

TempIni::~TempIni() {
    CfgSetIniPath(NULL);
    DeleteFileA(path);
}
