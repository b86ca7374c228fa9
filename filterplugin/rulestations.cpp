// The Stations page of the rule sheet, and the station lists of a side (source or destination)
// that the wizard's station pages share: a radio for all stations, a radio for the listed
// ones, the list box whose items own copies of their stations, and Add, Edit and Delete.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

#include <stdlib.h>
#include <string.h>

// Drives one side's controls through fixed offsets from the id of its "all" radio, so the same
// code serves source and destination as long as the resource ids keep this order without gaps.
// ShowStationSide fills the list, StationSideCommand changes it, and ApplyStationSide writes the
// result into the caller's array. In between, the stations live in heap copies held as list item
// data. The list box does not free those, so FreeStationList has to run before the window goes. A
// station count of 0 stands for all stations.
enum { SIDE_ALL = 0, SIDE_LISTED = 1, SIDE_LIST = 2, SIDE_ADD = 3, SIDE_EDIT = 4, SIDE_DELETE = 5 };

// Inserts a heap copy of the station at the given index, or at the end for -1, and returns the
// item's index or -1. The copy belongs to the item once inserted; if the insertion fails it is
// freed here.
static int AddStationItem(HWND list, const FilterStation* station, int at) {
    FilterStation* copy = (FilterStation*)malloc(sizeof(FilterStation));
    if (!copy) return -1;
    *copy = *station;
    char text[160];
    FormatStationText(copy, text, sizeof text);
    int index = (int)SendMessageA(list, LB_INSERTSTRING, (WPARAM)at, (LPARAM)text);
    if (index < 0) {
        free(copy);
        return -1;
    }
    SendMessageA(list, LB_SETITEMDATA, (WPARAM)index, (LPARAM)copy);
    return index;
}

// The pointer returned still belongs to the list item; NULL means there is no such item.
static FilterStation* StationAt(HWND list, int index) {
    LRESULT data = SendMessageA(list, LB_GETITEMDATA, (WPARAM)index, 0);
    return data == LB_ERR ? NULL : (FilterStation*)data;
}

void FillStationList(HWND list, const FilterStation* stations, uint32_t count) {
    for (uint32_t i = 0; i < count; i++)
        AddStationItem(list, &stations[i], -1);
}

// The copies are freed before the reset because LB_RESETCONTENT discards the pointers to them. The
// list is left empty, so calling this again does no harm.
void FreeStationList(HWND list) {
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++)
        free(StationAt(list, i));
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
}

// Builds a new array from the items and hands it to the caller, who frees it. The items keep their
// own copies, which FreeStationList still has to release.
void TakeStationList(HWND list, FilterStation** stations, uint32_t* count) {
    FilterStation* taken = NULL;
    uint32_t taking = 0;
    int items = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < items; i++) {
        FilterStation* station = StationAt(list, i);
        if (station && !AppendFilterStation(&taken, &taking, station)) break;
    }
    // The old array is released after the new one has been built, and pointer and count are
    // replaced together.
    free(*stations);
    *stations = taken;
    *count = taking;
}

void ShowStationSide(HWND page, int firstId, uint32_t count, const FilterStation* stations) {
    CheckRadioButton(page, firstId + SIDE_ALL, firstId + SIDE_LISTED,
                     count ? firstId + SIDE_LISTED : firstId + SIDE_ALL);
    HWND list = GetDlgItem(page, firstId + SIDE_LIST);
    // Emptied first because FillStationList appends to what is there.
    FreeStationList(list);
    FillStationList(list, stations, count);
    EnableStationSide(page, firstId);
}

// Edit and Delete need a selected item as well as the "listed" radio. Choosing "all" greys the
// list but keeps its items, so switching back brings them up again.
void EnableStationSide(HWND page, int firstId) {
    BOOL listed = IsDlgButtonChecked(page, firstId + SIDE_LISTED) == BST_CHECKED;
    BOOL selected = SendDlgItemMessageA(page, firstId + SIDE_LIST, LB_GETCURSEL, 0, 0) != LB_ERR;
    EnableWindow(GetDlgItem(page, firstId + SIDE_LIST), listed);
    EnableWindow(GetDlgItem(page, firstId + SIDE_ADD), listed);
    EnableWindow(GetDlgItem(page, firstId + SIDE_EDIT), listed && selected);
    EnableWindow(GetDlgItem(page, firstId + SIDE_DELETE), listed && selected);
}

static int RunStationDialog(HWND page, PluginContext* ctx, FilterStation* station) {
    int dialog = IsMacFilterEnabled(ctx) ? IDD_STATION_MAC : IDD_STATION;
    return DialogBoxParamA(g_filterModule, MAKEINTRESOURCEA(dialog), page, EditFilterStation,
                           (LPARAM)station) != 0;
}

// Returns 0 for an id outside this side's block, so that the caller can offer the command to the
// other side, and 1 otherwise.
int StationSideCommand(HWND page, PluginContext* ctx, int firstId, int id, int notification) {
    if (id < firstId || id > firstId + SIDE_DELETE) return 0;
    HWND list = GetDlgItem(page, firstId + SIDE_LIST);
    int selected = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
    int part = id - firstId;
    // A double click on an item takes the same path as the Edit button.
    if (part == SIDE_LIST && notification == LBN_DBLCLK) part = SIDE_EDIT;
    switch (part) {
    case SIDE_ADD: {
        FilterStation station;
        memset(&station, 0, sizeof station);
        if (RunStationDialog(page, ctx, &station)) {
            int index = AddStationItem(list, &station, -1);
            if (index >= 0) SendMessageA(list, LB_SETCURSEL, (WPARAM)index, 0);
        }
        break;
    }
    case SIDE_EDIT: {
        FilterStation* old = selected >= 0 ? StationAt(list, selected) : NULL;
        if (!old) break;
        // The dialog works on a local copy, so cancelling leaves the item's station as it was.
        FilterStation station = *old;
        if (RunStationDialog(page, ctx, &station) &&
            AddStationItem(list, &station, selected) >= 0) {
            // The new item went in at the old index and pushed the old one down by one: with item
            // 2 selected, the new station is at 2 and the old at 3. Inserting first means a failed
            // insertion leaves the old item in place.
            SendMessageA(list, LB_DELETESTRING, (WPARAM)selected + 1, 0);
            free(old);
            SendMessageA(list, LB_SETCURSEL, (WPARAM)selected, 0);
        }
        break;
    }
    case SIDE_DELETE:
        if (selected >= 0) {
            // Freed first, since the pointer can no longer be fetched once the item is deleted.
            free(StationAt(list, selected));
            SendMessageA(list, LB_DELETESTRING, (WPARAM)selected, 0);
        }
        break;
    }
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the buttons are refreshed here after a change. Radio
    // clicks and selection changes have no case above and come here just for this.
    EnableStationSide(page, firstId);
    return 1;
}

// Replaces the caller's array. For "all" it becomes NULL with count 0, whatever items the greyed
// list still holds.
void ApplyStationSide(HWND page, int firstId, FilterStation** stations, uint32_t* count) {
    if (IsDlgButtonChecked(page, firstId + SIDE_ALL) == BST_CHECKED) {
        free(*stations);
        *stations = NULL;
        *count = 0;
        return;
    }
    TakeStationList(GetDlgItem(page, firstId + SIDE_LIST), stations, count);
}

INT_PTR CALLBACK RuleStationsPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    RulePageParam* param = (RulePageParam*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        param = (RulePageParam*)((PROPSHEETPAGEA*)lParam)->lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)param);
        ShowStationSide(dialog, IDC_SOURCE_ALL, param->rule->sourceCount, param->rule->sources);
        ShowStationSide(dialog, IDC_DEST_ALL, param->rule->destCount, param->rule->dests);
        return TRUE;
    case WM_COMMAND:
        if (!param) break;
        // The source side gets the command first; the destination side is tried when the id is not
        // one of the source's.
        if (!StationSideCommand(dialog, param->ctx, IDC_SOURCE_ALL, LOWORD(wParam), HIWORD(wParam)))
            StationSideCommand(dialog, param->ctx, IDC_DEST_ALL, LOWORD(wParam), HIWORD(wParam));
        break;
    case WM_NOTIFY:
        if (((NMHDR*)lParam)->code == PSN_APPLY) {
            ApplyStationSide(dialog, IDC_SOURCE_ALL, &param->rule->sources,
                             &param->rule->sourceCount);
            ApplyStationSide(dialog, IDC_DEST_ALL, &param->rule->dests, &param->rule->destCount);
            return FilterDlgResult(dialog, PSNRET_NOERROR);
        }
        break;
    // Reached after both OK and Cancel. Child windows still exist while the parent handles
    // WM_DESTROY, so the list items can still be read and their stations freed.
    case WM_DESTROY:
        FreeStationList(GetDlgItem(dialog, IDC_SOURCE_LIST));
        FreeStationList(GetDlgItem(dialog, IDC_DEST_LIST));
        break;
    }
    return FALSE;
}
