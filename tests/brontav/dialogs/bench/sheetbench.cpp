// Benchmark, not a test: the time from a filled configuration tree to the visible configuration
// sheet for a description of 3,000 items, against the floor of creating the dialog template of
// the page that the sheet shows with CreateDialogIndirectParam alone, measured in the same run.
// Both times run until the window is shown. Prints the median and the fastest of several
// rounds (the machine's other work only ever adds time).
//
//     build/x64/wine-run build/x64/tests/cfgsheet_bench.exe [items [rounds]]
#include "brontav/dialogs/cfgdlg.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

LARGE_INTEGER gFrequency;
LONGLONG gShownAt;
HWND gWatched; // the window whose showing ends a measurement, or NULL for any top-level one
HHOOK gHook;

LONGLONG Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double Ms(LONGLONG ticks) {
    return 1000.0 * (double)ticks / (double)gFrequency.QuadPart;
}

// Notes when a top-level dialog is shown (the sheet, or the floor's dialog).
LRESULT CALLBACK WatchShow(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* msg = (const CWPSTRUCT*)lParam;
    if (code == HC_ACTION && msg->message == WM_SHOWWINDOW && msg->wParam && !gShownAt &&
        !(GetWindowLongA(msg->hwnd, GWL_STYLE) & WS_CHILD)) {
        gShownAt = Now();
        gWatched = msg->hwnd;
    }
    return CallNextHookEx(gHook, code, wParam, lParam);
}

char* Text(const char* s) {
    return _strdup(s);
}

char* List(std::initializer_list<const char*> entries) {
    std::string all;
    for (const char* e : entries) {
        all += e;
        all += '\0';
    }
    all += '\0';
    char* out = (char*)malloc(all.size());
    memcpy(out, all.data(), all.size());
    return out;
}

void SetSlot(CfgItem* item, const char* keyword, char* text) {
    item->attr[CfgAttrSlot(item->kind, keyword)].text = text;
}

// A synthetic description: sections of 50 items of the common kinds, in groups of five
// sections with the same title, every item with a value.
CfgDescription* MakeTree(int items) {
    CfgDescription* tree = (CfgDescription*)calloc(1, sizeof(CfgDescription));
    CfgSection** nextSection = &tree->firstSection;
    CfgItem** nextItem = NULL;
    char name[64];
    for (int i = 0; i < items; i++) {
        if (i % 50 == 0) {
            CfgSection* s = (CfgSection*)calloc(1, sizeof(CfgSection));
            snprintf(name, sizeof name, "Page %d", i / 50 + 1);
            s->name = Text(name);
            snprintf(name, sizeof name, "Group %d", i / 250 + 1);
            s->title = Text(name);
            *nextSection = s;
            nextSection = &s->next;
            nextItem = &s->firstItem;
        }
        static const int kinds[] = {ITEM_ENTRYFIELD_TEXT,    ITEM_ENTRYFIELD_IPADDRESS,
                                    ITEM_SELECTION_LIST,     ITEM_ONOFF_SWITCH,
                                    ITEM_ENTRYFIELD_NUMBERS, ITEM_READONLY_TEXT};
        CfgItem* item = (CfgItem*)calloc(1, sizeof(CfgItem));
        item->kind = kinds[i % 6];
        snprintf(name, sizeof name, "Item%d", i);
        item->name = Text(name);
        snprintf(name, sizeof name, "Setting number %d", i);
        item->description = List({name});
        switch (item->kind) {
        case ITEM_ENTRYFIELD_IPADDRESS:
            item->value = Text("192.168.1.1");
            break;
        case ITEM_SELECTION_LIST:
            SetSlot(item, "item_text", List({"Off", "Automatic", "Manual"}));
            SetSlot(item, "item_value", List({"0", "1", "2"}));
            item->value = Text("1");
            break;
        case ITEM_ONOFF_SWITCH:
            item->value = Text("1");
            break;
        default:
            item->value = Text("12345");
        }
        *nextItem = item;
        nextItem = &item->next;
    }
    for (CfgSection* s = tree->firstSection; s; s = s->next)
        s->firstSection = tree->firstSection;
    return tree;
}

// The sheet's timer: once the sheet is shown it is cancelled.
void CALLBACK CloseShown(HWND, UINT, UINT_PTR, DWORD) {
    if (gShownAt && gWatched) PostMessageA(gWatched, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int items = argc > 1 ? atoi(argv[1]) : 3000;
    int rounds = argc > 2 ? atoi(argv[2]) : 9;
    if (rounds < 1) rounds = 1;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    QueryPerformanceFrequency(&gFrequency);
    HINSTANCE module = GetModuleHandleA(NULL);
    gHook = SetWindowsHookExA(WH_CALLWNDPROC, WatchShow, NULL, GetCurrentThreadId());
    CfgDescription* tree = MakeTree(items);
    int sections = 0;
    for (CfgSection* s = tree->firstSection; s; s = s->next)
        sections++;
    DeviceEntry device = {};
    xUtilCopyText(device.name, sizeof device.name, "bench");
    device.cfgDescription = tree;

    std::vector<double> sheet, floor, templates, plainSheet;
    for (int r = 0; r < rounds + 1; r++) {
        // The floor: the template of the page that the sheet shows, created alone.
        DLGTEMPLATE* tpl = BuildDlgTemplate(module, tree->firstSection->firstItem,
                                            tree->firstSection->name, DLG_KIND_CONFIG_PAGE);
        gShownAt = 0;
        gWatched = NULL;
        LONGLONG start = Now();
        HWND plain = CreateDialogIndirectParamA(module, tpl, NULL, PlainProc, 0);
        LONGLONG plainShown = gShownAt ? gShownAt : Now();
        DestroyWindow(plain);
        free(tpl);

        // Every template that the sheet builds, for the record.
        LONGLONG built = Now();
        for (CfgSection* s = tree->firstSection; s; s = s->next)
            free(BuildDlgTemplate(module, s->firstItem, s->name, DLG_KIND_CONFIG_PAGE));
        LONGLONG builtEnd = Now();

        // A plain property sheet of the same templates, with a page procedure that does nothing.
        std::vector<DLGTEMPLATE*> tpls;
        std::vector<BYTE> records(sections * PROPSHEETPAGEA_V1_SIZE);
        for (CfgSection* section = tree->firstSection; section; section = section->next) {
            PROPSHEETPAGEA* p = (PROPSHEETPAGEA*)&records[tpls.size() * PROPSHEETPAGEA_V1_SIZE];
            tpls.push_back(
                BuildDlgTemplate(module, section->firstItem, section->name, DLG_KIND_CONFIG_PAGE));
            p->dwSize = PROPSHEETPAGEA_V1_SIZE;
            p->dwFlags = PSP_DLGINDIRECT;
            p->hInstance = module;
            p->pResource = tpls.back();
            p->pfnDlgProc = PlainProc;
        }
        PROPSHEETHEADERA header = {};
        header.dwSize = PROPSHEETHEADERA_V1_SIZE;
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
        header.hInstance = module;
        header.pszCaption = "plain";
        header.nPages = (UINT)sections;
        header.ppsp = (PROPSHEETPAGEA*)records.data();
        gShownAt = 0;
        gWatched = NULL;
        UINT_PTR plainTimer = SetTimer(NULL, 0, 10, CloseShown);
        LONGLONG plainSheetStart = Now();
        PropertySheetA(&header);
        KillTimer(NULL, plainTimer);
        LONGLONG plainSheetShown = gShownAt;
        for (DLGTEMPLATE* t : tpls)
            free(t);
        if (r) plainSheet.push_back(Ms(plainSheetShown - plainSheetStart));

        gShownAt = 0;
        gWatched = NULL;
        UINT_PTR timer = SetTimer(NULL, 0, 10, CloseShown);
        LONGLONG sheetStart = Now();
        CfgPropertySheet(NULL, &device);
        KillTimer(NULL, timer);
        if (r == 0) continue; // the first round warms the caches
        floor.push_back(Ms(plainShown - start));
        templates.push_back(Ms(builtEnd - built));
        sheet.push_back(Ms(gShownAt - sheetStart));
        if (getenv("SHEETBENCH_ROUNDS"))
            fprintf(stderr, "round %d: sheet %.1f floor %.1f\n", r, sheet.back(), floor.back());
    }
    // For the record, once: every page's template created alone, as a sheet would if it made
    // all its pages at the start.
    LONGLONG everyStart = Now();
    for (CfgSection* section = tree->firstSection; section; section = section->next) {
        DLGTEMPLATE* tpl =
            BuildDlgTemplate(module, section->firstItem, section->name, DLG_KIND_CONFIG_PAGE);
        tpl->style &= ~WS_VISIBLE;
        DestroyWindow(CreateDialogIndirectParamA(module, tpl, NULL, PlainProc, 0));
        free(tpl);
    }
    double every = Ms(Now() - everyStart);
    UnhookWindowsHookEx(gHook);
    double s = Median(sheet), f = Median(floor), t = Median(templates);
    double sMin = *std::min_element(sheet.begin(), sheet.end());
    double fMin = *std::min_element(floor.begin(), floor.end());
    printf("configuration sheet: %d items in %d sections, %d rounds (median / fastest)\n", items,
           sections, rounds);
    printf("  filled tree to visible sheet           %8.2f / %8.2f ms\n", s, sMin);
    printf("  floor: first page's template created   %8.2f / %8.2f ms\n", f, fMin);
    printf("  ratio sheet / floor                    %8.2f / %8.2f\n", f > 0 ? s / f : 0,
           fMin > 0 ? sMin / fMin : 0);
    printf("  (a plain property sheet of them        %8.2f / %8.2f ms)\n", Median(plainSheet),
           *std::min_element(plainSheet.begin(), plainSheet.end()));
    printf("  (all %d templates built                %8.2f ms)\n", sections, t);
    printf("  (every page's template created alone   %8.2f ms, once)\n", every);
    CfgFreeDescription(tree);
    return 0;
}
