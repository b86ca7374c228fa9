// Wizard97 pages: whether the common controls draw them, and for older ones the emulation that
// rewrites a page's dialog template with a watermark or a title header.
#include "xutil/uiinternal.h"

#include <commctrl.h>
#include <malloc.h>
#include <prsht.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

// Fills property sheet page records, either for headers drawn by the common controls or for a page
// that carries its own. A page starts as a heap copy of its dialog resource. For emulation the
// copy is walked to find its counts, offsets and end, its controls are shifted, and static
// controls are appended. The patch functions take over the block they get, so only the returned
// pointer may be used afterwards. The release callback of an emulated page frees that block. In
// the version test 4.70 fails, while 4.71 and 5.0 pass.
int xUtilWizard97SupportedFor(int isNT, DWORD major, DWORD minor) {
    if (!isNT) return 0; // every Windows 9x counts as unsupported
    return major > 4 || (major == 4 && minor > 70);
}

int xUtilWizard97Supported(void) {
    DWORD major = 0, minor = 0;
    if (!xUtilGetComctl32Version(&major, &minor)) return 0;
    return xUtilWizard97SupportedFor(xUtilIsWindowsNT(), major, minor);
}

// The copy is needed because resource memory must not be written to, and because patching calls
// _msize and realloc, which work only on a heap block.
void* xUtilLoadDialogTemplate(HMODULE module, LPCSTR name) {
    HRSRC resource = FindResourceA(module, name, (LPCSTR)RT_DIALOG);
    if (!resource) return NULL;
    DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = size ? LoadResource(module, resource) : NULL;
    const void* data = loaded ? LockResource(loaded) : NULL;
    if (!data) return NULL;
    void* copy = malloc(size);
    if (copy) memcpy(copy, data, size);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Template walking. Both formats: classic DLGTEMPLATE / DLGITEMTEMPLATE and the extended one
// (0xFFFF in the second word). Every read is checked against the heap block's size.

struct TemplateLayout {
    bool extended;
    size_t countAt;            // item count (16 bits)
    size_t heightAt;           // dialog cy
    std::vector<size_t> itemY; // offsets of each item's y
    size_t used;               // end of the last item
};

static WORD ReadWord(const BYTE* t, size_t at) {
    WORD w;
    memcpy(&w, t + at, 2);
    return w;
}

static void WriteWord(BYTE* t, size_t at, WORD w) {
    memcpy(t + at, &w, 2);
}

// Skips an ordinal (0xFFFF and a word) or a NUL-terminated UTF-16 text; 0 when it runs out.
static size_t SkipSzOrOrd(const BYTE* t, size_t at, size_t size) {
    if (at + 2 > size) return 0;
    // An ordinal takes four bytes, so both words must fit. Returning 0 for failure is unambiguous
    // because a successful skip always ends past offset 0.
    if (ReadWord(t, at) == 0xFFFF) return at + 4 <= size ? at + 4 : 0;
    while (at + 2 <= size) {
        WORD c = ReadWord(t, at);
        at += 2;
        if (!c) return at;
    }
    return 0;
}

// For fields that can only be text: a leading 0xFFFF is read as a character here, not as an
// ordinal mark.
static size_t SkipText(const BYTE* t, size_t at, size_t size) {
    if (at + 2 > size) return 0;
    while (at + 2 <= size) {
        WORD c = ReadWord(t, at);
        at += 2;
        if (!c) return at;
    }
    return 0;
}

// Rounds up to a multiple of four: 27 gives 28, and 28 stays 28.
static size_t Align4(size_t at) {
    return (at + 3) & ~(size_t)3;
}

// Only reads the template and fills the layout. On a 0 return the layout may be partly filled and
// must not be used.
static int WalkTemplate(const BYTE* t, size_t size, TemplateLayout* layout) {
    if (size < 18) return 0;
    layout->extended = ReadWord(t, 2) == 0xFFFF;
    size_t at;
    DWORD style;
    if (layout->extended) {
        if (size < 26) return 0;
        memcpy(&style, t + 12, 4);
        layout->countAt = 16;
        layout->heightAt = 24;
        at = 26;
    } else {
        memcpy(&style, t, 4);
        layout->countAt = 8;
        layout->heightAt = 16;
        at = 18;
    }
    // A failed skip sets at to 0, which ends the loop, so the single test below covers all three
    // fields.
    for (int i = 0; i < 3 && at; i++) // menu, class, title
        at = i < 2 ? SkipSzOrOrd(t, at, size) : SkipText(t, at, size);
    if (!at) return 0;
    if (style & DS_SETFONT) {
        at += layout->extended ? 6 : 2; // point size (and weight, italic, character set)
        at = at <= size ? SkipText(t, at, size) : 0;
        if (!at) return 0;
    }
    int count = ReadWord(t, layout->countAt);
    layout->itemY.clear();
    for (int i = 0; i < count; i++) {
        // Items start on four-byte boundaries, but the texts and creation data before them can end
        // anywhere. Without this step each later field would be read from the wrong offset.
        at = Align4(at);
        size_t fixed = layout->extended ? 24 : 18;
        if (at + fixed > size) return 0;
        // The extended item has a help id in front of its other fields, so y lies at 14 instead of
        // 10.
        layout->itemY.push_back(at + (layout->extended ? 14 : 10));
        at = SkipSzOrOrd(t, at + fixed, size); // class
        if (at) at = SkipSzOrOrd(t, at, size); // title
        if (!at || at + 2 > size) return 0;
        // Creation data: a byte count and that many bytes, as the dialog manager reads them.
        size_t extra = ReadWord(t, at);
        at += 2 + extra;
        if (at > size) return 0;
    }
    // Not aligned: AppendItem pads before it writes. With no items this is the end of the header.
    layout->used = at;
    return 1;
}

// One appended item: class Static, no creation data. A NULL text with an ordinal gives the
// ordinal title (a bitmap resource for SS_BITMAP).
struct NewItem {
    DWORD style;
    short x, y, cx, cy;
    DWORD id;
    const wchar_t* text;
    WORD ordinal;
};

// An upper bound, since the padding depends on the offset: a classic item with an ordinal title
// counts 18 + 4 + 4 + 2 + 3 = 31 bytes but writes 28 plus at most 3 of padding. AppendItem must
// never write more than this.
static size_t ItemSize(bool extended, const NewItem& item) {
    size_t n = (extended ? 24 : 18) + 4; // fixed fields, class ordinal
    n += item.text ? (wcslen(item.text) + 1) * 2 : (item.ordinal ? 4 : 2);
    return n + 2 + 3; // creation data count, alignment
}

// Does no bounds check; PatchTemplate reserves the room beforehand. Returns the unaligned end,
// which is the start offset for the next item.
static size_t AppendItem(BYTE* t, size_t at, bool extended, const NewItem& item) {
    at = Align4(at);
    DWORD zero = 0;
    if (extended) {
        memcpy(t + at, &zero, 4); // help id
        memcpy(t + at + 4, &zero, 4);
        memcpy(t + at + 8, &item.style, 4);
        at += 12;
    } else {
        memcpy(t + at, &item.style, 4);
        memcpy(t + at + 4, &zero, 4);
        at += 8;
    }
    short pos[4] = {item.x, item.y, item.cx, item.cy};
    memcpy(t + at, pos, 8);
    at += 8;
    if (extended) {
        memcpy(t + at, &item.id, 4);
        at += 4;
    } else {
        // The classic format has a 16-bit id, so 0xFFFFFFFF is stored as 0xFFFF.
        WriteWord(t, at, (WORD)item.id);
        at += 2;
    }
    WriteWord(t, at, 0xFFFF);
    WriteWord(t, at + 2, 0x0082);
    at += 4;
    if (item.text) {
        size_t bytes = (wcslen(item.text) + 1) * 2;
        memcpy(t + at, item.text, bytes);
        at += bytes;
    } else if (item.ordinal) {
        WriteWord(t, at, 0xFFFF);
        WriteWord(t, at + 2, item.ordinal);
        at += 4;
    } else {
        WriteWord(t, at, 0);
        at += 2;
    }
    WriteWord(t, at, 0);
    return at + 2;
}

// Owns the block from the call on: every failure frees it and returns NULL. The header and the old
// items are changed before the block grows, as realloc keeps their bytes, and the new items follow
// the last old one.
static void* PatchTemplate(void* dialogTemplate, int moveY, int growY, const NewItem* items,
                           int itemCount) {
    if (!dialogTemplate) return NULL;
    BYTE* t = (BYTE*)dialogTemplate;
    size_t size = _msize(dialogTemplate);
    TemplateLayout layout;
    if (size == (size_t)-1 || !WalkTemplate(t, size, &layout)) {
        free(dialogTemplate);
        return NULL;
    }
    // Coordinates are signed 16-bit values, so an item at y 5 moved by -7 is stored as -2.
    for (size_t at : layout.itemY)
        WriteWord(t, at, (WORD)((short)ReadWord(t, at) + moveY));
    WriteWord(t, layout.countAt, (WORD)(ReadWord(t, layout.countAt) + itemCount));
    WriteWord(t, layout.heightAt, (WORD)((short)ReadWord(t, layout.heightAt) + growY));
    size_t needed = 0;
    for (int i = 0; i < itemCount; i++)
        needed += ItemSize(layout.extended, items[i]);
    // Counts from the end of the last item, so bytes behind it in the old block are dropped.
    size_t newSize = layout.used + (needed > 1024 ? needed : 1024);
    BYTE* grown = (BYTE*)realloc(t, newSize);
    // A failed realloc leaves the old block allocated, and the caller gets only NULL, so it is
    // freed here.
    if (!grown) {
        free(t);
        return NULL;
    }
    // Zeroes the tail so that alignment gaps between appended items hold no stray heap bytes.
    memset(grown + layout.used, 0, newSize - layout.used);
    size_t at = layout.used;
    for (int i = 0; i < itemCount; i++)
        at = AppendItem(grown, at, layout.extended, items[i]);
    return grown;
}

// Shifts the controls up by 7 and shortens the page by 14 dialog units: a page 193 high becomes
// 179, the height of the watermark. A bitmap id of 0 gives an item with an empty title.
void* xUtilPatchExteriorPage(void* dialogTemplate, int bitmapId) {
    NewItem watermark = {0x5002080E, 0, 0, 95, 179, 0xFFFFFFFF, NULL, (WORD)bitmapId};
    return PatchTemplate(dialogTemplate, -7, -14, &watermark, 1);
}

static std::vector<wchar_t> ToWide(const char* text) {
    if (!text) text = "";
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    // With length -1 the count includes the terminator. A failed conversion leaves a single zero,
    // so the result is terminated in either case.
    std::vector<wchar_t> wide(n > 0 ? (size_t)n : 1, 0);
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    return wide;
}

void* xUtilPatchInteriorPage(void* dialogTemplate, const char* title, const char* subtitle) {
    std::vector<wchar_t> wideTitle = ToWide(title), wideSubtitle = ToWide(subtitle);
    NewItem items[3] = {
        {0x5002000C, 7, 0, 310, 8, 0xFFF0, wideTitle.data(), 0},
        {0x50020000, 21, 9, 296, 16, 0xFFF1, wideSubtitle.data(), 0},
        {0x50021007, 0, 28, 317, 1, 0xFFFFFFFF, L"", 0},
    };
    return PatchTemplate(dialogTemplate, 36, 36, items, 3);
}

UINT CALLBACK xUtilWizardPageCallback(HWND window, UINT message, PROPSHEETPAGEA* page) {
    (void)window;
    // A nonzero answer to the create message lets the page be created; 0 would refuse it.
    if (message != PSPCB_RELEASE) return 1;
    if (page) free((void*)page->pResource);
    return 0;
}

PROPSHEETPAGEA* xUtilBuildWizardPage(BYTE** cursor, DLGPROC proc, int templateId, const char* title,
                                     const char* subtitle, int emulate, HINSTANCE module,
                                     const char* tabTitle, int exterior, int watermarkId) {
    PROPSHEETPAGEA* page = (PROPSHEETPAGEA*)*cursor;
    // The header title fields lie beyond the version 1 size, so they may be written only in the
    // native branch. The buffer at the cursor must have room for the chosen size.
    size_t size = emulate ? PROPSHEETPAGEA_V1_SIZE : PROPSHEETPAGEA_V2_SIZE;
    memset(page, 0, size);
    page->dwSize = (DWORD)size;
    page->hInstance = module;
    page->pfnDlgProc = proc;
    if (tabTitle) {
        page->dwFlags |= PSP_USETITLE;
        page->pszTitle = tabTitle;
    }
    // A NULL template passes through the patch functions as NULL, so the record then ends with a
    // NULL pResource and the cursor still advances.
    void* dialogTemplate = xUtilLoadDialogTemplate(module, MAKEINTRESOURCEA(templateId));
    if (emulate) {
        page->dwFlags |= PSP_DLGINDIRECT | PSP_USECALLBACK;
        page->pfnCallback = xUtilWizardPageCallback;
        if (exterior) {
            dialogTemplate = xUtilPatchExteriorPage(dialogTemplate, watermarkId);
        } else {
            char titleText[1024], subtitleText[1024];
            const char* t = title;
            const char* s = subtitle;
            if (xUtilIsResourceId(title) || xUtilIsResourceId(subtitle)) {
                t = xUtilResolveText(module, title, titleText, sizeof titleText);
                s = xUtilResolveText(module, subtitle, subtitleText, sizeof subtitleText);
            }
            // The texts may sit in the local buffers above, so they have to be copied into the
            // template before this block ends.
            dialogTemplate = xUtilPatchInteriorPage(dialogTemplate, t, s);
        }
    } else {
        page->dwFlags |= PSP_DLGINDIRECT;
        if (exterior) {
            page->dwFlags |= PSP_HIDEHEADER;
        } else {
            page->dwFlags |= PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
            // Here the record keeps the caller's own pointers, unlike the emulated branch, so they
            // must stay valid after this function returns.
            page->pszHeaderTitle = title;
            page->pszHeaderSubTitle = subtitle;
        }
    }
    page->pResource = (PROPSHEETPAGE_RESOURCE)dialogTemplate;
    *cursor += size;
    return page;
}
