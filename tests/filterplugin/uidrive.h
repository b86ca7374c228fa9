// Driving the plug-in's windows as a user would: waits that pump messages until a condition
// holds (bounded, failing with what they waited for), and scripts that act inside the modal
// loops of the rule sheet and its dialogs, one step at a time from a thread timer, with a
// watchdog that cancels every open window when a step waits too long.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

inline std::string DlgItemText(HWND dialog, int id) {
    return WindowText(GetDlgItem(dialog, id));
}

struct FindWindowQuery {
    std::string caption;
    bool prefix;
    HWND found;
};

inline BOOL CALLBACK FindShownWindowProc(HWND window, LPARAM param) {
    FindWindowQuery* query = (FindWindowQuery*)param;
    if (!IsWindowVisible(window)) return TRUE;
    std::string text = WindowText(window);
    if (query->prefix ? text.compare(0, query->caption.size(), query->caption) == 0
                      : text == query->caption) {
        query->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of this thread with that caption.
inline HWND FindShownWindow(const std::string& caption, bool prefix = false) {
    FindWindowQuery query = {caption, prefix, NULL};
    EnumThreadWindows(GetCurrentThreadId(), FindShownWindowProc, (LPARAM)&query);
    return query.found;
}

struct FindBoxQuery {
    std::string text;
    HWND found;
};

inline BOOL CALLBACK FindMessageBoxProc(HWND window, LPARAM param) {
    FindBoxQuery* query = (FindBoxQuery*)param;
    if (IsWindowVisible(window) && DlgItemText(window, 0xFFFF) == query->text) {
        query->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible message box of this thread showing exactly text.
inline HWND FindMessageBox(const std::string& text) {
    FindBoxQuery query = {text, NULL};
    EnumThreadWindows(GetCurrentThreadId(), FindMessageBoxProc, (LPARAM)&query);
    return query.found;
}

inline BOOL CALLBACK ListShownProc(HWND window, LPARAM param) {
    if (IsWindowVisible(window))
        *(std::string*)param += "[" + WindowText(window) + "|" + DlgItemText(window, 0xFFFF) + "]";
    return TRUE;
}

// The captions (and message texts) of this thread's visible windows, for failure messages.
inline std::string ShownWindows() {
    std::string shown;
    EnumThreadWindows(GetCurrentThreadId(), ListShownProc, (LPARAM)&shown);
    return shown;
}

inline HWND CurrentPage(HWND sheet) {
    return (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
}

// Clicks that may open a modal window are posted, so that the step returns before it runs.
inline void PostClick(HWND dialog, int id) {
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}
inline void Click(HWND dialog, int id) {
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}
inline void SetText(HWND dialog, int id, const char* text) {
    SetDlgItemTextA(dialog, id, text);
}
inline bool Checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}
inline bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}
// Moves the focus away from an edit, as leaving it with the mouse would.
inline void LeaveEdit(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), (LPARAM)GetDlgItem(dialog, id));
}

inline std::vector<std::string> ListBoxTexts(HWND list) {
    std::vector<std::string> texts;
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        char text[512] = "";
        SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        texts.push_back(text);
    }
    return texts;
}

// Steps run one after another inside a modal loop. A step returns true when it has done its
// part; false means "not ready yet, ask again". Each step has a bound of its own.
struct UiStep {
    std::string what;
    std::function<bool()> act;
};

struct UiScript {
    std::vector<UiStep> steps;
    size_t next = 0;
    DWORD stepStart = 0;
    bool busy = false;
    bool failed = false;
    DWORD boundMs = 10000;
    DWORD doneSince = 0;

    void Add(const std::string& what, std::function<bool()> act) {
        steps.push_back({what, std::move(act)});
    }
    // A step that waits for a visible window of that caption and acts on it once.
    void OnWindow(const std::string& caption, std::function<void(HWND)> act, bool prefix = false) {
        Add("a window \"" + caption + "\"", [caption, act, prefix]() {
            HWND window = FindShownWindow(caption, prefix);
            if (!window) return false;
            act(window);
            return true;
        });
    }
    // A step that waits for a message box with that text and answers it with OK.
    void AnswerBox(const std::string& text) {
        Add("a message box \"" + text + "\"", [text]() {
            HWND box = FindMessageBox(text);
            if (!box) return false;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return true;
        });
    }
    bool Done() const { return next >= steps.size(); }
};

inline UiScript*& CurrentUiScript() {
    static UiScript* script;
    return script;
}

inline BOOL CALLBACK CancelWindowProc(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    if (SendMessageA(window, PSM_GETCURRENTPAGEHWND, 0, 0))
        PostMessageA(window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    else
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

inline void CALLBACK UiScriptTick(HWND, UINT, UINT_PTR, DWORD) {
    UiScript* script = CurrentUiScript();
    if (!script || script->busy) return;
    script->busy = true;
    if (script->failed) {
        // Watchdog: every modal loop must end so that the test can report.
        EnumThreadWindows(GetCurrentThreadId(), CancelWindowProc, 0);
    } else if (script->Done()) {
        if (!script->doneSince) script->doneSince = GetTickCount();
        if (GetTickCount() - script->doneSince > script->boundMs) {
            ADD_FAILURE() << "a window stayed open after the last step";
            script->failed = true;
        }
    } else {
        UiStep& step = script->steps[script->next];
        if (!script->stepStart) script->stepStart = GetTickCount();
        if (step.act()) {
            script->next++;
            script->stepStart = 0;
        } else if (GetTickCount() - script->stepStart > script->boundMs) {
            ADD_FAILURE() << "timed out waiting for " << step.what << "; shown: " << ShownWindows();
            script->failed = true;
        }
    }
    script->busy = false;
}

// Runs start (which opens a modal window) while the script's steps act inside its loop; true
// when every step was done.
inline bool RunScript(UiScript& script, const std::function<void()>& start) {
    CurrentUiScript() = &script;
    UINT_PTR timer = SetTimer(NULL, 0, 20, UiScriptTick);
    start();
    KillTimer(NULL, timer);
    CurrentUiScript() = NULL;
    if (!script.failed && !script.Done())
        ADD_FAILURE() << "the window closed before step: " << script.steps[script.next].what;
    return !script.failed && script.Done();
}
