// The configuration sheet's tab control with hidden tabs. The sheet knows its pages by index, so
// every index that passes through the tab messages is a page index: a hidden page keeps its
// tab's text, image and item data in a slot and the real tab index is the page index minus the
// hidden pages at or before it.
#include "brontav/dialogs/cfgdlg.h"

#include <stdlib.h>
#include <string.h>

namespace {

const char* kOldProc = "CfgSheetOldProc";
const char* kSlots = "CfgTabSlots";

// A zeroed slot stands for a shown page. used must be 0 or 1 because HiddenUpTo adds it up, and
// the slot owns text until FreeSlot.
struct HiddenTab {
    int used;
    WCHAR* text; // 256 characters
    int image;
    LPARAM data;
};

// NULL until TABHIDE_INIT has run. The index helpers accept that and then treat page and real
// indexes as equal.
HiddenTab* Slots(HWND tab) {
    return (HiddenTab*)GetPropA(tab, kSlots);
}

// Counts page itself too. With pages 1 and 2 hidden, page 0 gives 0, page 1 gives 1 and page 3
// gives 2.
int HiddenUpTo(const HiddenTab* slots, int page) {
    int n = 0;
    for (int i = 0; slots && i <= page && i < CFG_MAX_PAGES; i++)
        n += slots[i].used;
    return n;
}

int IsHidden(const HiddenTab* slots, int page) {
    return slots && page >= 0 && page < CFG_MAX_PAGES && slots[page].used;
}

// Meaningful for shown pages only: with pages 1 and 2 hidden, page 3 is real tab 3 - 2 = 1, while
// hidden page 1 would give 0, its neighbour's tab. Callers therefore test IsHidden first. Negative
// indexes pass unchanged.
int ToReal(const HiddenTab* slots, int page) {
    if (page < 0) return page;
    return page - HiddenUpTo(slots, page);
}

// The inverse of ToReal: walks the pages and counts the shown ones from 0. With pages 1 and 2
// hidden, real tab 1 is reached at page 3.
int ToPage(const HiddenTab* slots, int real) {
    if (real < 0) return real;
    int shown = -1;
    for (int page = 0; page < CFG_MAX_PAGES; page++) {
        if (!IsHidden(slots, page)) shown++;
        if (shown == real) return page;
    }
    // Pages past the slot array cannot be hidden, so every hidden page lies before this one.
    return real + HiddenUpTo(slots, CFG_MAX_PAGES - 1);
}

void FreeSlot(HiddenTab* slot) {
    free(slot->text);
    memset(slot, 0, sizeof *slot);
}

// Pages from "from" on move by one (insert: up; delete: down), their slots with them.
void ShiftSlots(HiddenTab* slots, int from, int up) {
    if (!slots || from < 0 || from >= CFG_MAX_PAGES) return;
    if (up) {
        // The last slot falls off the end, so its text is freed before the move overwrites the
        // pointer.
        FreeSlot(&slots[CFG_MAX_PAGES - 1]);
        memmove(&slots[from + 1], &slots[from], (CFG_MAX_PAGES - 1 - from) * sizeof *slots);
        // After the move, slots from and from + 1 hold the same text pointer. Clearing this one
        // leaves a single owner and makes the new page a shown one.
        memset(&slots[from], 0, sizeof *slots);
    } else {
        FreeSlot(&slots[from]);
        memmove(&slots[from], &slots[from + 1], (CFG_MAX_PAGES - 1 - from) * sizeof *slots);
        // The last slot still duplicates the one before it; clearing it prevents a double free.
        memset(&slots[CFG_MAX_PAGES - 1], 0, sizeof *slots);
    }
}

// Calls the procedure below this subclass, which knows real indexes only. Sending the message to
// the window instead would translate the index a second time.
LRESULT Forward(HWND tab, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC old = (WNDPROC)GetPropA(tab, kOldProc);
    return old ? CallWindowProcA(old, tab, message, wParam, lParam)
               : DefWindowProcA(tab, message, wParam, lParam);
}

// Returns 1 when the page is hidden afterwards, also if it was before. With remove 0 the slot is
// filled but the real tab stays, for SetHidden, which deletes all tabs in one go.
int Hide(HWND tab, HiddenTab* slots, int page, int remove = 1) {
    if (!slots || page < 0 || page >= CFG_MAX_PAGES) return 0;
    if (slots[page].used) return 1;
    WCHAR* text = (WCHAR*)calloc(256, sizeof(WCHAR));
    if (!text) return 0;
    TCITEMW item = {};
    item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
    item.pszText = text;
    item.cchTextMax = 256;
    // Must come before used is set: HiddenUpTo would then count this page too and the index would
    // be one too low.
    int real = ToReal(slots, page);
    if (!Forward(tab, TCM_GETITEMW, (WPARAM)real, (LPARAM)&item)) {
        free(text);
        return 0;
    }
    text[255] = 0;
    slots[page].used = 1;
    slots[page].text = text;
    slots[page].image = item.iImage;
    slots[page].data = item.lParam;
    if (remove) Forward(tab, TCM_DELETEITEM, (WPARAM)real, 0);
    return 1;
}

int Show(HWND tab, HiddenTab* slots, int page) {
    if (!IsHidden(slots, page)) return 1;
    TCITEMW item = {};
    item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
    item.pszText = slots[page].text;
    item.iImage = slots[page].image;
    item.lParam = slots[page].data;
    // Its place: the pages before it that are shown.
    int real = page - (page > 0 ? HiddenUpTo(slots, page - 1) : 0);
    Forward(tab, TCM_INSERTITEMW, (WPARAM)real, (LPARAM)&item);
    // Only after the insertion, because item.pszText points into the slot.
    FreeSlot(&slots[page]);
    return 1;
}

// Hides and shows many tabs at once: every tab goes into its slot and the shown ones come back
// in order. The control lays out all its tabs at every insertion and deletion, so a few changes
// go one by one and many go this way.
int SetHidden(HWND tab, HiddenTab* slots, const BYTE* hidden) {
    if (!slots || !hidden) return 0;
    // The control counts only its real tabs, so the hidden pages are added. The hidden array needs
    // one byte for each of these pages.
    int pages = (int)Forward(tab, TCM_GETITEMCOUNT, 0, 0) + HiddenUpTo(slots, CFG_MAX_PAGES - 1);
    if (pages > CFG_MAX_PAGES) pages = CFG_MAX_PAGES;
    int changes = 0;
    for (int p = 0; p < pages; p++)
        changes += (slots[p].used != 0) != (hidden[p] != 0);
    // Hide and Show return at once for a page already in the wanted state, so this loop costs two
    // insertions or deletions at most.
    if (changes <= 2) {
        for (int p = 0; p < pages; p++)
            if (hidden[p])
                Hide(tab, slots, p);
            else
                Show(tab, slots, p);
        return 1;
    }
    // Copied from the last tab to the first, so that the real indexes stay valid.
    for (int p = pages - 1; p >= 0; p--)
        if (!slots[p].used && !Hide(tab, slots, p, 0)) return 0;
    // Forwarded directly, since this subclass's own handling of the message would free the slots
    // just filled.
    Forward(tab, TCM_DELETEALLITEMS, 0, 0);
    // Ascending order matters: Show places a page by counting the hidden pages before it. With
    // four pages and page 1 staying hidden, pages 0, 2 and 3 go in at 0, 1 and 2.
    for (int p = 0; p < pages; p++)
        if (!hidden[p]) Show(tab, slots, p);
    return 1;
}

// TCM_GETITEM and TCM_SETITEM of a hidden page work on its slot.
LRESULT SlotItem(HiddenTab* slot, int set, int wide, void* arg) {
    // Both views point at the same caller's structure; wide says which one applies, and only the
    // fields named in its mask are touched.
    TCITEMA* a = (TCITEMA*)arg;
    TCITEMW* w = (TCITEMW*)arg;
    UINT mask = wide ? w->mask : a->mask;
    if (mask & TCIF_IMAGE) {
        if (set)
            slot->image = wide ? w->iImage : a->iImage;
        else if (wide)
            w->iImage = slot->image;
        else
            a->iImage = slot->image;
    }
    if (mask & TCIF_PARAM) {
        if (set)
            slot->data = wide ? w->lParam : a->lParam;
        else if (wide)
            w->lParam = slot->data;
        else
            a->lParam = slot->data;
    }
    if (mask & TCIF_TEXT) {
        if (set) {
            if (wide && w->pszText) lstrcpynW(slot->text, w->pszText, 256);
            if (!wide && a->pszText)
                MultiByteToWideChar(CP_ACP, 0, a->pszText, -1, slot->text, 256);
            // The conversion above does not terminate a text that is too long for the buffer, so
            // the end is set here.
            slot->text[255] = 0;
        } else if (wide && w->pszText && w->cchTextMax > 0) {
            lstrcpynW(w->pszText, slot->text, w->cchTextMax);
        } else if (!wide && a->pszText && a->cchTextMax > 0) {
            int n = WideCharToMultiByte(CP_ACP, 0, slot->text, -1, a->pszText, a->cchTextMax, NULL,
                                        NULL);
            // An ANSI buffer that is too small makes the conversion fail and gets an empty text,
            // whereas the wide branch cuts the text to fit.
            if (n <= 0) a->pszText[0] = 0;
            a->pszText[a->cchTextMax - 1] = 0;
        }
    }
    return TRUE;
}

} // namespace

LRESULT CALLBACK TabHideSubclassProc(HWND tab, UINT message, WPARAM wParam, LPARAM lParam) {
    HiddenTab* slots = Slots(tab);
    int page = (int)(INT_PTR)wParam;
    switch (message) {
    case TABHIDE_INIT:
        // Repeating the message keeps the existing slots and with them the hidden tabs.
        if (!slots) SetPropA(tab, kSlots, (HANDLE)calloc(CFG_MAX_PAGES, sizeof(HiddenTab)));
        return 1;
    case TABHIDE_HIDE:
        return Hide(tab, slots, page);
    case TABHIDE_SHOW:
        return Show(tab, slots, page);
    case TABHIDE_SET:
        return SetHidden(tab, slots, (const BYTE*)lParam);
    case TABHIDE_TO_REAL:
        return ToReal(slots, page);
    case TABHIDE_TO_PAGE:
        return ToPage(slots, page);
    case TCM_GETITEMCOUNT:
        return Forward(tab, message, wParam, lParam) + HiddenUpTo(slots, CFG_MAX_PAGES - 1);
    case TCM_GETITEMA:
    case TCM_GETITEMW:
    case TCM_SETITEMA:
    case TCM_SETITEMW:
        if (IsHidden(slots, page))
            return SlotItem(&slots[page], message == TCM_SETITEMA || message == TCM_SETITEMW,
                            message == TCM_GETITEMW || message == TCM_SETITEMW, (void*)lParam);
        return Forward(tab, message, (WPARAM)ToReal(slots, page), lParam);
    case TCM_DELETEITEM: {
        LRESULT done = 1;
        // A hidden page has no real tab, so only its slot goes and done stays 1.
        if (!IsHidden(slots, page)) done = Forward(tab, message, (WPARAM)ToReal(slots, page), 0);
        // Shifted after the control has deleted the tab, because ToReal needs the slots as they
        // were, and not at all if the deletion failed.
        if (done) ShiftSlots(slots, page, 0);
        return done;
    }
    case TCM_DELETEALLITEMS:
        for (int i = 0; slots && i < CFG_MAX_PAGES; i++)
            FreeSlot(&slots[i]);
        return Forward(tab, message, wParam, lParam);
    case TCM_INSERTITEMA:
    case TCM_INSERTITEMW: {
        // Shifted first, so that the new page's own slot is clear. Inserting at hidden page 1
        // moves that slot to 2 and gives real index 1 - 0 = 1.
        ShiftSlots(slots, page, 1);
        int real = page - HiddenUpTo(slots, page);
        LRESULT at = Forward(tab, message, (WPARAM)real, lParam);
        return at < 0 ? at : ToPage(slots, (int)at);
    }
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
        return ToPage(slots, (int)Forward(tab, message, wParam, lParam));
    case TCM_HITTEST: {
        LRESULT real = Forward(tab, message, wParam, lParam);
        return real < 0 ? real : ToPage(slots, (int)real);
    }
    case TCM_SETCURSEL: {
        if (IsHidden(slots, page)) ShowGroupTabs(GetParent(tab), page);
        // The slots are fetched again and the index is worked out only now, since showing tabs
        // changes how many hidden pages come before this one.
        slots = Slots(tab);
        LRESULT before = Forward(tab, message, (WPARAM)ToReal(slots, page), lParam);
        return before < 0 ? before : ToPage(slots, (int)before);
    }
    case TCM_SETCURFOCUS:
        // A hidden page is refused here because ToReal would put the focus on a neighbouring tab.
        if (IsHidden(slots, page)) return 0;
        return Forward(tab, message, (WPARAM)ToReal(slots, page), lParam);
    case TCM_GETITEMRECT:
        if (IsHidden(slots, page)) return FALSE;
        return Forward(tab, message, (WPARAM)ToReal(slots, page), lParam);
    case TCM_HIGHLIGHTITEM:
        if (IsHidden(slots, page)) return FALSE;
        return Forward(tab, message, (WPARAM)ToReal(slots, page), lParam);
    case WM_NCDESTROY: {
        for (int i = 0; slots && i < CFG_MAX_PAGES; i++)
            FreeSlot(&slots[i]);
        free(slots);
        RemovePropA(tab, kSlots);
        // Read before the property is removed, since the old procedure still has to receive this
        // message.
        WNDPROC old = (WNDPROC)GetPropA(tab, kOldProc);
        RemovePropA(tab, kOldProc);
        if (old) SetWindowLongPtrA(tab, GWLP_WNDPROC, (LONG_PTR)old);
        return old ? CallWindowProcA(old, tab, message, wParam, lParam)
                   : DefWindowProcA(tab, message, wParam, lParam);
    }
    }
    return Forward(tab, message, wParam, lParam);
}
