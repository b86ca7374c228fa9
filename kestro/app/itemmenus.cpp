// The menu entries that the descriptions attach to items: "menu" and "menudef" actions of the
// selected item at the top of the Device menu and its context menus, "menuex" actions of all
// items of the selected device in the Tools menu and the device's context menu.
#include "kestro/app/kestro.h"

// Rebuilds the changing parts of menus from the actions of items and later runs the action behind
// a chosen command. An entry keeps its MonAction pointer as item data, which is how
// RunMenuFunction gets from a command id back to the action, so the actions must outlive the
// entries. The two build functions first delete what an earlier call left, using the ids of fixed
// entries as borders.
static void InsertEntry(HMENU menu, UINT position, UINT id, const char* text, MonAction* action) {
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA;
    info.fType = MFT_STRING;
    info.wID = id;
    info.dwTypeData = (char*)text;
    info.dwItemData = (ULONG_PTR)action;
    InsertMenuItemA(menu, position, TRUE, &info);
}

static void InsertSeparator(HMENU menu, UINT position) {
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.fType = MFT_SEPARATOR;
    InsertMenuItemA(menu, position, TRUE, &info);
}

int BuildItemMenu(HMENU menu, UINT firstStaticId, MonItem* item, int withLineDisplay) {
    // Everything above the first fixed entry is from an earlier call. If firstStaticId is not in
    // the menu, the loop empties it.
    while (GetMenuItemCount(menu) > 0 && GetMenuItemID(menu, 0) != firstStaticId)
        DeleteMenu(menu, 0, MF_BYPOSITION);
    UINT n = 0;
    int haveDefault = 0;
    if (withLineDisplay) {
        char text[256];
        LoadStringA(MonInstance, IDS_LINE_DISPLAY, text, sizeof text);
        // Both go in at position 0, so the entry pushes the separator down, and the item's entries
        // then fit between them.
        InsertSeparator(menu, 0);
        InsertEntry(menu, 0, CMD_LINE_DISPLAY, text, NULL);
        SetMenuDefaultItem(menu, CMD_LINE_DISPLAY, FALSE);
        haveDefault = 1;
        n = 1;
    }
    if (!item) return (int)n;
    int state = ObjTreItemEvalState(item);
    int separated = 0;
    // Here n is both the position and the id offset. With the line display and two actions, they
    // take positions 1 and 2 and ids CMD_ITEM_MENU_FIRST + 1 and + 2, and 3 is returned; without
    // it they start at 0.
    for (MonAction* a = ObjTreItemGetActions(item, state); a; a = a->next) {
        if (a->kind != OBJTRE_ACTION_MENU && a->kind != OBJTRE_ACTION_MENUDEF) continue;
        if (!separated && n == 0) InsertSeparator(menu, 0);
        separated = 1;
        char text[256];
        ObjTreActionGetMenuText(item, a, text);
        InsertEntry(menu, n, CMD_ITEM_MENU_FIRST + n, text, a);
        // The first menudef action becomes the default, unless the line display already is.
        if (a->kind == OBJTRE_ACTION_MENUDEF && !haveDefault) {
            SetMenuDefaultItem(menu, CMD_ITEM_MENU_FIRST + n, FALSE);
            haveDefault = 1;
        }
        n++;
    }
    return (int)n;
}

static int MenuPosition(HMENU menu, UINT id) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++)
        if (GetMenuItemID(menu, i) == id) return i;
    return -1;
}

// Walks the items depth first; position and n are shared through pointers, so entries from all
// levels form one run with consecutive ids.
static void AddDeviceEntries(HMENU menu, int* position, UINT* n, int withSeparators,
                             MonItem* first) {
    for (MonItem* item = first; item; item = item->nextSibling) {
        int state = ObjTreItemEvalState(item);
        for (MonAction* a = ObjTreItemGetActions(item, state); a; a = a->next) {
            if (a->kind != OBJTRE_ACTION_MENUEX) continue;
            // Waits for the first entry, so that a device without any gets no front separator.
            if (*n == 0 && withSeparators) InsertSeparator(menu, (UINT)(*position)++);
            char text[256];
            ObjTreActionGetMenuText(item, a, text);
            InsertEntry(menu, (UINT)(*position)++, CMD_TOOLS_MENU_FIRST + *n, text, a);
            (*n)++;
        }
        AddDeviceEntries(menu, position, n, withSeparators, item->firstChild);
    }
}

int BuildDeviceToolsMenu(HMENU menu, UINT afterId, UINT beforeId, int withSeparators,
                         MonDevice* device) {
    // An id that is not found gives -1 + 1 = 0, the top of the menu, just as a zero afterId does.
    int position = afterId ? MenuPosition(menu, afterId) + 1 : 0;
    while (position < GetMenuItemCount(menu) && GetMenuItemID(menu, position) != beforeId)
        DeleteMenu(menu, (UINT)position, MF_BYPOSITION);
    // The separator inserted first ends up behind the dynamic entries, the second in front.
    if (withSeparators) InsertSeparator(menu, (UINT)position);
    UINT n = 0;
    if (device) AddDeviceEntries(menu, &position, &n, withSeparators, device->items);
    return (int)n;
}

// The action kept with a dynamic entry, looked up through the sub-menus.
static MonAction* FindAction(HMENU menu, UINT id) {
    // GetSubMenu gives null for a plain entry, which ends the recursion here.
    if (!menu) return NULL;
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    if (GetMenuItemInfoA(menu, id, FALSE, &info) && info.dwItemData)
        return (MonAction*)info.dwItemData;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        MonAction* found = FindAction(GetSubMenu(menu, i), id);
        if (found) return found;
    }
    return NULL;
}

// Only a missing answer is reported; other results end here without a message.
void OnMenuActionDone(void* item, int status) {
    if (status == -1) PostMessageA(MonMainWindow, WM_MON_NOANSWER, (WPARAM)item, (LPARAM)-1);
}

// The menu bar is searched before the context menus, so its entry wins if an id is in both.
// Entries without item data, such as the line display, find no action and give 0.
int RunMenuFunction(HMENU menuBar, HMENU contextMenus, UINT id, MonItem* item) {
    if (!item) return 0;
    MonAction* action = FindAction(menuBar, id);
    if (!action) action = FindAction(contextMenus, id);
    if (!action) return 0;
    return ObjTreRunItemAction(item, action, OnMenuActionDone, 0);
}
