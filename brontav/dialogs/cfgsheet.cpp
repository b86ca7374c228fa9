// The configuration property sheet: one page per section of the device's tree, built from the
// section's items or filled by a plug-in. Sections with the same title form a group; the
// "Configure:" combo above the tabs chooses the group and the tab control shows only its tabs.
#include "brontav/dialogs/dlgint.h"

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Both the sheet and its tab control keep their previous window procedure under this property
// name, each on its own window.
const char* kOldProc = "CfgSheetOldProc";

// The help pairs of the sheet's own controls; the last pair before the end is the variable slot.
DWORD g_sheetHelp[] = {
    IDC_CFG_GROUP_LABEL, 545, IDC_CFG_GROUP_COMBO, 545, IDC_CFG_SHEET_BITMAP, 1, 0, 0, 0, 0};

// Replaces the first "%s" of a format by a text.
std::string Format1(const std::string& format, const char* text) {
    // Plain replacement instead of printf formatting: other percent signs in a translated text
    // stay as they are, the inserted text is not searched again, and a null text counts as empty.
    std::string out = format;
    size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, text ? text : "");
    return out;
}

HWND TabOf(HWND sheet) {
    return (HWND)SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0);
}

HWND Combo(HWND sheet) {
    return GetDlgItem(sheet, IDC_CFG_GROUP_COMBO);
}

// MapDialogRect converts with the sheet's own font, so distances given in dialog units follow the
// font size.
int DialogUnitsY(HWND sheet, int units) {
    RECT r = {0, 0, 0, units};
    MapDialogRect(sheet, &r);
    return r.bottom;
}

int DialogUnitsX(HWND sheet, int units) {
    RECT r = {0, 0, units, 0};
    MapDialogRect(sheet, &r);
    return r.right;
}

void MoveDown(HWND sheet, HWND control, int dy) {
    if (!control) return;
    RECT r;
    GetWindowRect(control, &r);
    // GetWindowRect gives screen coordinates while SetWindowPos wants a child's position relative
    // to its parent's client area, hence the mapping.
    MapWindowPoints(NULL, sheet, (POINT*)&r, 2);
    SetWindowPos(control, NULL, r.left, r.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TextWidth(HWND control, HFONT font) {
    char text[256];
    GetWindowTextA(control, text, sizeof text);
    HDC dc = GetDC(control);
    // The text must be measured with the font the control draws with; a null font falls back to
    // the stock GUI font. The old object is selected again before the DC is released.
    HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size = {};
    GetTextExtentPoint32A(dc, text, (int)strlen(text), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

void LayoutDeltas(int* d0, int* d1) {
    *d0 = *d1 = 0;
    char text[1024];
    // The string resource holds two numbers such as "10;20", which widen the label and combo
    // columns for a language. A missing string leaves both at 0.
    if (LoadStringA(DlgModule(), IDS_CFG_LAYOUT, text, sizeof text) > 0)
        sscanf(text, "%d;%d", d0, d1);
}

// Called again after a change of system colours, because LR_LOADMAP3DCOLORS maps the bitmap's
// greys to the colours valid at load time.
void ShowSheetBitmap(HWND sheet) {
    HWND picture = GetDlgItem(sheet, IDC_CFG_SHEET_BITMAP);
    if (!picture) return;
    HBITMAP bitmap = (HBITMAP)LoadImageA(DlgModule(), MAKEINTRESOURCEA(IDB_CFG_SHEET), IMAGE_BITMAP,
                                         0, 0, LR_LOADMAP3DCOLORS);
    HGDIOBJ old = (HGDIOBJ)SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap);
    // STM_SETIMAGE hands back the previous image, and the caller has to delete it, or each colour
    // change would leak a bitmap.
    if (old && old != bitmap) DeleteObject(old);
    BITMAP info = {};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return;
    RECT client;
    GetClientRect(sheet, &client);
    int x = DialogUnitsX(sheet, 5);
    // The picture sits in the lower left corner, five dialog units from both edges. With a client
    // height of 400, a margin of 8 pixels and a bitmap 30 high, its top is at 362.
    int bottom = client.bottom - DialogUnitsY(sheet, 5);
    SetWindowPos(picture, NULL, x, bottom - info.bmHeight, info.bmWidth, info.bmHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The group (combo index) of a section: its title's entry, or -1 without a title.
int GroupOf(HWND sheet, const CfgSection* section) {
    if (!section || !section->title || !*section->title) return -1;
    // The search ignores case, so titles that differ only in case share a group. The start index
    // -1 searches the whole list.
    LRESULT index =
        SendMessageA(Combo(sheet), CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)section->title);
    return index == CB_ERR ? -1 : (int)index;
}

int CurrentPage(HWND sheet) {
    return (int)SendMessageA(TabOf(sheet), TCM_GETCURSEL, 0, 0);
}

} // namespace

// The description is kept in the sheet window's user data. As long as that is zero the result is
// NULL, which callers here treat as a sheet without sections.
CfgDescription* CfgSheetDescription(HWND sheet) {
    return sheet ? (CfgDescription*)GetWindowLongPtrA(sheet, GWLP_USERDATA) : NULL;
}

// Page indexes are section indexes, so the page number is simply counted off along the list. An
// index past the last section gives NULL.
CfgSection* CfgSheetSection(HWND sheet, int page) {
    CfgDescription* description = CfgSheetDescription(sheet);
    if (!description || page < 0 || page >= CFG_MAX_PAGES) return NULL;
    CfgSection* section = description->firstSection;
    for (int i = 0; section && i < page; i++)
        section = section->next;
    return section;
}

UINT CALLBACK FreeTemplatePageProc(HWND window, UINT message, PROPSHEETPAGEA* page) {
    (void)window;
    // Only pages with an in-memory template own their pResource; for others the field is a
    // resource name and must not be freed. The result 1 lets the page be created when the sheet
    // asks at PSPCB_CREATE.
    if (message == PSPCB_RELEASE && page && (page->dwFlags & PSP_DLGINDIRECT)) {
        free((void*)page->pResource);
        page->pResource = NULL;
    }
    return 1;
}

// Creates the extra controls with size zero; InitCfgSheetLayout places them and must therefore run
// after this.
int CALLBACK CfgSheetProc(HWND sheet, UINT message, LPARAM lParam) {
    (void)lParam;
    if (message != PSCB_INITIALIZED) return 0;
    HWND tab = TabOf(sheet);
    // One row of scrolling tabs: the groups keep the row short.
    SetWindowLongPtrA(tab, GWL_STYLE, GetWindowLongPtrA(tab, GWL_STYLE) & ~(LONG_PTR)TCS_MULTILINE);
    SetPropA(sheet, kOldProc,
             (HANDLE)SetWindowLongPtrA(sheet, GWLP_WNDPROC, (LONG_PTR)CfgSheetSubclassProc));
    // The buttons speak the program's language, not the system's.
    SetDlgItemTextA(sheet, IDOK, DlgLoadText(IDS_CFG_OK, "OK").c_str());
    SetDlgItemTextA(sheet, IDCANCEL, DlgLoadText(IDS_CFG_CANCEL, "Cancel").c_str());
    std::string label = DlgLoadText(IDS_CFG_CONFIGURE, "Configure:");
    CreateWindowExA(0, "STATIC", label.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0, sheet,
                    (HMENU)(INT_PTR)IDC_CFG_GROUP_LABEL, DlgModule(), NULL);
    CreateWindowExA(0, "COMBOBOX", "",
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0, 0, 0,
                    sheet, (HMENU)(INT_PTR)IDC_CFG_GROUP_COMBO, DlgModule(), NULL);
    CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_REALSIZEIMAGE, 0, 0, 0,
                    0, sheet, (HMENU)(INT_PTR)IDC_CFG_SHEET_BITMAP, DlgModule(), NULL);
    return 0;
}

// Makes the sheet 20 dialog units taller and moves the tab control and buttons down by the same
// amount, which opens a strip above the tabs for the label and combo. A second call would add the
// strip again.
int InitCfgSheetLayout(HWND sheet) {
    HWND tab = TabOf(sheet);
    int dy = DialogUnitsY(sheet, 20);
    RECT r;
    GetWindowRect(sheet, &r);
    SetWindowPos(sheet, NULL, 0, 0, r.right - r.left, r.bottom - r.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MoveDown(sheet, tab, dy);
    MoveDown(sheet, GetDlgItem(sheet, IDOK), dy);
    MoveDown(sheet, GetDlgItem(sheet, IDCANCEL), dy);

    SetPropA(tab, kOldProc,
             (HANDLE)SetWindowLongPtrA(tab, GWLP_WNDPROC, (LONG_PTR)TabHideSubclassProc));
    // Sent only after the subclassing above, since TABHIDE_INIT is a private message that a plain
    // tab control does not know.
    SendMessageA(tab, TABHIDE_INIT, 0, 0);

    int d0, d1;
    LayoutDeltas(&d0, &d1);
    HFONT font = (HFONT)SendMessageA(sheet, WM_GETFONT, 0, 0);
    HWND label = GetDlgItem(sheet, IDC_CFG_GROUP_LABEL);
    HWND combo = Combo(sheet);
    SendMessageA(label, WM_SETFONT, (WPARAM)font, FALSE);
    SendMessageA(combo, WM_SETFONT, (WPARAM)font, FALSE);
    // With both deltas at 0 the label spans units 5 to 45 and the combo 50 to 130, leaving a gap
    // of 5. A delta d0 of 10 moves the label's right edge to 55 and the combo's left edge to 60.
    RECT l = {5, 8, 5 + d0 + 40, 16};
    MapDialogRect(sheet, &l);
    // A label longer than its language's column widens it, and the combo moves along.
    int grow = TextWidth(label, font) - (l.right - l.left);
    if (grow < 0) grow = 0;
    l.right += grow;
    SetWindowPos(label, NULL, l.left, l.top, l.right - l.left, l.bottom - l.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The height of 144 units includes the open list; the closed combo takes its height from the
    // font.
    RECT c = {d0 + 50, 6, d0 + 50 + d1 + 80, 6 + 144};
    MapDialogRect(sheet, &c);
    OffsetRect(&c, grow, 0);
    HWND help = GetDlgItem(sheet, 9);
    // The window order is also the tab order, so the combo follows control 9 if the sheet has it.
    // Otherwise SWP_NOZORDER keeps the order as it is.
    SetWindowPos(combo, help ? help : NULL, c.left, c.top, c.right - c.left, c.bottom - c.top,
                 SWP_NOACTIVATE | (help ? 0 : SWP_NOZORDER));
    ShowSheetBitmap(sheet);
    FillGroupCombo(sheet);
    return 1;
}

// Rebuilds the combo from the section titles and shows the first group. The combo does not sort,
// so new titles get rising indexes and the first title is group 0. Titles A, A, B, A give groups
// 0, 0, 1, 0, and only the third tab is hidden.
int FillGroupCombo(HWND sheet) {
    HWND combo = Combo(sheet);
    HWND tab = TabOf(sheet);
    CfgDescription* description = CfgSheetDescription(sheet);
    if (!combo || !description) return 0;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    BYTE hidden[CFG_MAX_PAGES] = {};
    int page = 0;
    for (CfgSection* s = description->firstSection; s && page < CFG_MAX_PAGES;
         s = s->next, page++) {
        // A section without a title belongs to no group, and its tab stays visible in every group.
        if (!s->title || !*s->title) continue;
        int group = GroupOf(sheet, s);
        if (group < 0) group = (int)SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)s->title);
        hidden[page] = group > 0;
    }
    SendMessageA(tab, TABHIDE_SET, 0, (LPARAM)hidden);
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    return 1;
}

// Makes the group of the given page the current one. A page without a title has no group, so the
// combo's present choice decides which tabs are shown.
int ShowGroupTabs(HWND sheet, int page) {
    HWND tab = TabOf(sheet);
    int group = GroupOf(sheet, CfgSheetSection(sheet, page));
    if (group >= 0)
        SendMessageA(Combo(sheet), CB_SETCURSEL, (WPARAM)group, 0);
    else
        group = (int)SendMessageA(Combo(sheet), CB_GETCURSEL, 0, 0);
    BYTE hidden[CFG_MAX_PAGES] = {};
    int index = 0;
    CfgDescription* description = CfgSheetDescription(sheet);
    for (CfgSection* s = description ? description->firstSection : NULL; s && index < CFG_MAX_PAGES;
         s = s->next, index++) {
        int own = GroupOf(sheet, s);
        hidden[index] = own >= 0 && own != group;
    }
    SendMessageA(tab, TABHIDE_SET, 0, (LPARAM)hidden);
    InvalidateRect(sheet, NULL, TRUE);
    return 1;
}

// Switches to the first section of the chosen group and returns 1 only if the page changed.
// Choosing the group already shown does nothing, and neither does a choice made while an untitled
// page is shown.
int SelectGroupFromCombo(HWND sheet) {
    HWND combo = Combo(sheet);
    HWND tab = TabOf(sheet);
    int chosen = (int)SendMessageA(combo, CB_GETCURSEL, 0, 0);
    char text[1024];
    if (chosen < 0 ||
        SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)chosen, 0) >= (LRESULT)sizeof text)
        return 0;
    SendMessageA(combo, CB_GETLBTEXT, (WPARAM)chosen, (LPARAM)text);
    CfgDescription* description = CfgSheetDescription(sheet);
    int target = 0;
    CfgSection* s = description ? description->firstSection : NULL;
    for (; s && target < CFG_MAX_PAGES; s = s->next, target++)
        if (s->title && strcmp(s->title, text) == 0) break;
    if (!s || target >= CFG_MAX_PAGES) return 0;
    int current = CurrentPage(sheet);
    CfgSection* shown = CfgSheetSection(sheet, current);
    if (!shown || !shown->title || !*shown->title) return 0;
    if (GroupOf(sheet, shown) == chosen) return 0;

    // TCM_SETCURSEL sends no notifications, so the sheet would not swap its pages by itself. The
    // two messages a click on a tab would cause are therefore sent by hand, one before and one
    // after the selection.
    NMHDR notify = {tab, (UINT_PTR)GetDlgCtrlID(tab), (UINT)TCN_SELCHANGING};
    if (SendMessageA(sheet, WM_NOTIFY, notify.idFrom, (LPARAM)&notify)) {
        // The page keeps an invalid value: the combo stays with its group.
        SendMessageA(combo, CB_SETCURSEL, (WPARAM)GroupOf(sheet, shown), 0);
        return 0;
    }
    SendMessageA(tab, TCM_SETCURSEL, (WPARAM)target, 0);
    SetFocus(tab);
    notify.code = (UINT)TCN_SELCHANGE;
    SendMessageA(sheet, WM_NOTIFY, notify.idFrom, (LPARAM)&notify);
    SetFocus(combo);
    return 1;
}

LRESULT CALLBACK CfgSheetSubclassProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before the switch, because WM_NCDESTROY removes the property while the message must
    // still reach the old procedure at the end.
    WNDPROC old = (WNDPROC)GetPropA(sheet, kOldProc);
    switch (message) {
    case WM_SYSCOLORCHANGE:
        ShowSheetBitmap(sheet);
        break;
    case WM_HELP: {
        HELPINFO* info = (HELPINFO*)lParam;
        int id = info ? info->iCtrlId : 0;
        if (id == IDC_CFG_GROUP_LABEL || id == IDC_CFG_GROUP_COMBO || id == IDC_CFG_SHEET_BITMAP) {
            // Zeros in the variable slot end the list after the three fixed pairs.
            g_sheetHelp[6] = g_sheetHelp[7] = 0;
            CfgHelp((HWND)info->hItemHandle, HELP_WM_HELP, (ULONG_PTR)g_sheetHelp);
            return TRUE;
        }
        break;
    }
    case WM_CONTEXTMENU: {
        HWND target = (HWND)wParam;
        if (target == sheet) {
            // The casts keep the sign: on a monitor left of the main one a low word of 0xFFF6
            // means x = -10, not 65526.
            POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
            ScreenToClient(sheet, &p);
            // Static controls without SS_NOTIFY are transparent to the mouse, so a click on the
            // label or picture arrives with the sheet as its window. The child under the point
            // shows what was meant.
            HWND child = ChildWindowFromPoint(sheet, p);
            if (child) target = child;
        }
        int id = GetDlgCtrlID(target);
        if (id == IDC_CFG_GROUP_LABEL || id == IDC_CFG_GROUP_COMBO || id == IDC_CFG_SHEET_BITMAP) {
            g_sheetHelp[6] = g_sheetHelp[7] = 0;
            CfgHelp(target, HELP_CONTEXTMENU, (ULONG_PTR)g_sheetHelp);
            return 0;
        }
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_CFG_GROUP_COMBO) {
            HWND combo = (HWND)lParam;
            // With the list closed, arrow keys change the group at once. While it is open, moving
            // through the entries changes nothing, and the choice is taken when the list closes.
            if ((HIWORD(wParam) == CBN_SELCHANGE &&
                 !SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) ||
                HIWORD(wParam) == CBN_CLOSEUP)
                SelectGroupFromCombo(sheet);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        RemovePropA(sheet, kOldProc);
        if (old) SetWindowLongPtrA(sheet, GWLP_WNDPROC, (LONG_PTR)old);
        break;
    }
    return old ? CallWindowProcA(old, sheet, message, wParam, lParam)
               : DefWindowProcA(sheet, message, wParam, lParam);
}

namespace {

// What CfgPropertySheet keeps while the sheet runs; the pages reach it through their pair.
struct SheetRecords {
    CfgPageParam pairs[CFG_MAX_PAGES];
    BYTE pages[CFG_MAX_PAGES * PROPSHEETPAGEA_V1_SIZE];
};

// The first case that applies wins: a default configuration, the display name of the file it came
// from, several chained devices, and last a single device. If the shell gives no display name, the
// device name is used.
std::string SheetCaption(DeviceEntry* first, CfgDescription* description) {
    if (description->origin & CFG_ORIGIN_DEFAULT)
        return Format1(DlgLoadText(IDS_CFG_SHEET_TITLE_NEW, "New Configuration for %s"),
                       first->deviceType);
    if ((description->origin & CFG_ORIGIN_FILE) && first->filePath && *first->filePath) {
        SHFILEINFOA info = {};
        if (SHGetFileInfoA(first->filePath, 0, &info, sizeof info, SHGFI_DISPLAYNAME) &&
            info.szDisplayName[0])
            return info.szDisplayName;
    }
    if (first->nextInChain)
        return Format1(DlgLoadText(IDS_CFG_SHEET_TITLE_MANY, "%s, ... Configuration"), first->name);
    return Format1(DlgLoadText(IDS_CFG_SHEET_TITLE, "%s Configuration"), first->name);
}

} // namespace

// Runs the sheet for the first device of a chain and returns once it is closed. The result is
// nonzero only if the sheet was accepted and there is something to take over, which means a
// default configuration or an item that is flagged.
int CfgPropertySheet(HWND owner, DeviceEntry* first) {
    TraceMsg("Brontavel.CfgDlg.CfgPropertySheet()\n");
    if (!first || !first->cfgDescription) return 0;
    CfgDescription* description = first->cfgDescription;
    const char* ini = CfgGetIniPath();
    int easyConfig = ini && *ini ? (int)GetPrivateProfileIntA("Options", "EasyConfig", 0, ini) : 0;
    if (easyConfig) {
        std::string text =
            DlgLoadText(IDS_CFG_EASY, "The program shows a simplified version of the "
                                      "configuration.");
        std::string check = DlgLoadText(IDS_CFG_EASY_CHECK, "&Don't show this notice again");
        xUtilMessageBoxOnce(owner, text.c_str(), (const char*)0, check.c_str(), MB_OK,
                            MAKEINTRESOURCEA(IDI_CFG_NOTICE), ini, "Options",
                            "DontWarnAboutEasyConfig");
    }
    // Links each device with its direct neighbour: a chain A, B, C gives the pairs A-B and B-C. If
    // B has no description, both pairs are skipped.
    for (DeviceEntry* d = first; d && d->nextInChain; d = d->nextInChain)
        if (d->cfgDescription && d->nextInChain->cfgDescription)
            CfgLinkTwinItems(d->cfgDescription, d->nextInChain->cfgDescription);

    // The page dialogs reach their section through pointers into this block, so it must stay
    // allocated until PropertySheetA has returned.
    SheetRecords* records = (SheetRecords*)calloc(1, sizeof(SheetRecords));
    if (!records) return 0;
    int count = 0;
    for (CfgSection* s = description->firstSection; s && count < CFG_MAX_PAGES; s = s->next) {
        // The system steps through the page array by each record's dwSize, so the records lie
        // exactly PROPSHEETPAGEA_V1_SIZE apart and not sizeof(PROPSHEETPAGEA).
        PROPSHEETPAGEA* page = (PROPSHEETPAGEA*)(records->pages + count * PROPSHEETPAGEA_V1_SIZE);
        records->pairs[count].description = description;
        records->pairs[count].section = s;
        page->dwSize = PROPSHEETPAGEA_V1_SIZE;
        if (s->module) {
            if (LoadConfigPluginPage(s, page, first, easyConfig)) {
                count++;
                continue;
            }
            printf("### can't load plugin %s\n", s->module);
            fflush(stdout);
            memset(page, 0, PROPSHEETPAGEA_V1_SIZE);
            page->dwSize = PROPSHEETPAGEA_V1_SIZE;
        }
        // A section without a usable plug-in keeps its slot as an empty page, so that page
        // indexes stay section indexes.
        DLGTEMPLATE* tpl = BuildDlgTemplate(DlgModule(), s->module ? NULL : s->firstItem,
                                            s->name ? s->name : "", DLG_KIND_CONFIG_PAGE);
        // Without a template the loop ends here and the sheet runs with the pages built so far;
        // with none at all it is not opened.
        if (!tpl) break;
        page->dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
        page->hInstance = DlgModule();
        page->pResource = tpl;
        page->pfnDlgProc = PropPageProc;
        page->lParam = (LPARAM)&records->pairs[count];
        page->pfnCallback = FreeTemplatePageProc;
        count++;
    }

    std::string caption = SheetCaption(first, description);
    PROPSHEETHEADERA header = {};
    header.dwSize = PROPSHEETHEADERA_V1_SIZE;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    header.hwndParent = owner;
    header.hInstance = DlgModule();
    header.pszCaption = caption.c_str();
    header.nPages = (UINT)count;
    header.nStartPage = 0;
    header.ppsp = (PROPSHEETPAGEA*)records->pages;
    header.pfnCallback = CfgSheetProc;
    // Cleared before the run so that an OK from an earlier sheet cannot count for this one.
    g_sheetOkPressed = 0;
    INT_PTR result = count ? PropertySheetA(&header) : 0;
    // The sheet counts as accepted if PropertySheetA reports saved changes or if OK was noted in
    // the flag. Errors give -1 and fail the first test.
    int ok = result > 0 || g_sheetOkPressed;
    g_sheetOkPressed = 0;
    free(records);
    // A default configuration is new as a whole, so accepting it counts even if no item was
    // edited.
    return ok && ((description->origin & CFG_ORIGIN_DEFAULT) || CfgAnyItemFlagged(description));
}
