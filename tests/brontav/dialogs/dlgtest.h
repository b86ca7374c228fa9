// Hand-built sections for the dialog tests, a reader of built dialog templates, and the record
// in which the test plug-in reports what it saw.
#pragma once

#include "brontav/dialogs/cfgdlg.h"
#include "../model/itemtest.h" // TestList

#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Items and sections

inline CfgSection* NewTestSection(const char* name) {
    CfgSection* section = (CfgSection*)calloc(1, sizeof(CfgSection));
    section->name = _strdup(name);
    section->firstSection = section;
    return section;
}

// Appends an item of a kind to the section; description NULL leaves it without one.
inline CfgItem* AddTestItem(CfgSection* section, int kind, const char* description = NULL,
                            const char* name = NULL) {
    CfgItem* item = (CfgItem*)calloc(1, sizeof(CfgItem));
    item->kind = kind;
    if (description) item->description = TestList({description});
    if (name) item->name = _strdup(name);
    CfgItem** link = &section->firstItem;
    while (*link)
        link = &(*link)->next;
    *link = item;
    return item;
}

// A section that owns its items (freed with CfgFreeSection).
struct TestSection {
    CfgSection* section;
    explicit TestSection(const char* name = "Page") : section(NewTestSection(name)) {}
    ~TestSection() { CfgFreeSection(section); }
    TestSection(const TestSection&) = delete;
    TestSection& operator=(const TestSection&) = delete;
    CfgItem* Add(int kind, const char* description = NULL, const char* name = NULL) {
        return AddTestItem(section, kind, description, name);
    }
    CfgItem* first() const { return section->firstItem; }
};

inline void SetAttrText(CfgItem* item, const char* keyword, const char* text) {
    int slot = CfgAttrSlot(item->kind, keyword);
    free(item->attr[slot].text);
    item->attr[slot].text = _strdup(text);
}
inline void SetAttrList(CfgItem* item, const char* keyword,
                        std::initializer_list<const char*> entries) {
    int slot = CfgAttrSlot(item->kind, keyword);
    free(item->attr[slot].text);
    item->attr[slot].text = TestList(entries);
}
inline void SetAttrNumber(CfgItem* item, const char* keyword, int n) {
    item->attr[CfgAttrSlot(item->kind, keyword)].n = n;
}

// The item messages of a page procedure: clicks, selections and edits go to the item rules,
// slider moves to the value text. 1 when the message was one of them.
inline int ItemPageMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                           CfgSection* section) {
    switch (message) {
    case WM_COMMAND:
        CfgItemCommand(dialog, LOWORD(wParam), HIWORD(wParam), section, NULL, NULL);
        return 1;
    case WM_HSCROLL:
    case WM_VSCROLL:
        SliderValueText(dialog, GetDlgCtrlID((HWND)lParam), message);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Built templates read back

struct TplControl {
    DWORD style;
    int x, y, cx, cy;
    int id;
    int atom;          // 0x80 button ... or 0 with a class name
    std::string klass; // class name when named
    std::string title;
};

struct TplDialog {
    DWORD style;
    int cx, cy;
    std::string title;
    int pointSize;
    std::string face;
    std::vector<TplControl> controls;
    int misaligned = 0; // control records not aligned to 4 bytes
};

inline std::string TplReadText(const WORD*& p) {
    std::wstring w;
    while (*p)
        w += (wchar_t)*p++;
    p++;
    char out[4096];
    int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), (int)w.size(), out, sizeof out, NULL, NULL);
    return std::string(out, n > 0 ? (size_t)n : 0);
}

inline TplDialog ReadTemplate(const DLGTEMPLATE* dialog) {
    TplDialog t;
    const BYTE* base = (const BYTE*)dialog;
    t.style = dialog->style;
    t.cx = dialog->cx;
    t.cy = dialog->cy;
    const WORD* p = (const WORD*)(dialog + 1);
    p++; // menu
    p++; // class
    t.title = TplReadText(p);
    t.pointSize = 0;
    if (dialog->style & DS_SETFONT) {
        t.pointSize = *p++;
        t.face = TplReadText(p);
    }
    for (int i = 0; i < dialog->cdit; i++) {
        size_t offset = (size_t)((const BYTE*)p - base);
        offset = (offset + 3) & ~(size_t)3;
        const DLGITEMTEMPLATE* item = (const DLGITEMTEMPLATE*)(base + offset);
        TplControl c;
        c.style = item->style;
        c.x = item->x;
        c.y = item->y;
        c.cx = item->cx;
        c.cy = item->cy;
        c.id = item->id;
        p = (const WORD*)(item + 1);
        if (*p == 0xFFFF) {
            c.atom = p[1];
            p += 2;
        } else {
            c.atom = 0;
            c.klass = TplReadText(p);
        }
        c.title = TplReadText(p);
        WORD extra = *p++;
        p = (const WORD*)((const BYTE*)p + extra);
        t.controls.push_back(c);
    }
    return t;
}

// Builds and reads back; the template is freed.
inline TplDialog BuildAndRead(HINSTANCE module, CfgItem* first, const char* title, int kind) {
    DLGTEMPLATE* dialog = BuildDlgTemplate(module, first, title, kind);
    if (!dialog) return TplDialog{};
    TplDialog t = ReadTemplate(dialog);
    free(dialog);
    return t;
}

// The folder of the test program, with its trailing separator: plug-ins load from there only.
inline std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof path);
    std::string full(path);
    full.resize(full.find_last_of("\\/") + 1);
    return full;
}

// ---------------------------------------------------------------------------------------------
// The test plug-in (dlgplugin.dll) reports into a record of the test program, whose address it
// reads from the plug-in parameter "log" (hexadecimal).

struct TestPluginLog {
    int entryCalls;
    int kind;
    int mode;
    DWORD presetSize;
    HMODULE hostModule;
    int bound; // host functions found by name
    int callbackMessages;
    int releases;
    // Results of the host calls the entry makes.
    char deviceType[64];
    char mode_param[16];
    int paramLength;
    int addedRow;
    int setRow;
    int foundRow;
    int setValue;
    int deletedRow;
    char cell0[16];
    char value[32];
};

// Resources of the test plug-in.
#define TESTPLUGIN_DIALOG 100
