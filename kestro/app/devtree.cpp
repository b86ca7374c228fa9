// The device tree kept in step with the live item trees: which items are shown, their texts
// and images, clone rows, the error and connect counts, the items' subscriptions, and each
// device's poll timer with its register actions. Values arrive on the SNMP network thread and
// come to the tree as posted WM_MON_UPDATE messages.
#include "kestro/app/kestro.h"

#include <string.h>

// Keeps a tree view in step with items whose values arrive on another thread. OnItemValue only
// evaluates and posts; UpdateTreeItem then works on the tree, inserting, changing or deleting the
// row, passing the change on to the children and growing or cutting the chain of clones. An item's
// treeItem handle is the shared mark of being shown, and the counts in MonDevice follow it through
// CountFlags. Queued messages hold raw item and device pointers, so an item or device has to be
// unsubscribed and its updates purged before it is freed.
#define MON_MAX_CLONE 99

// A root item depends on its hide flag alone, so an unreachable device keeps its top row while the
// rows below it go. A child also needs a parent that is in the tree, which is why parents are
// handled before their children.
static int IsShown(MonItem* item, int flags) {
    if (flags & OBJTRE_FLAG_HIDE) return 0;
    if (!item->parent) return 1;
    if (item->device->noAnswer || !item->device->responding) return 0;
    return item->parent->treeItem != NULL;
}

// Counts only the difference from currentFlags, so repeated calls with the same flags change
// nothing. Going from ERROR to CONNECT lowers errorCount by one and raises connectCount by one; a
// row that leaves the tree passes 0 to give back what it had counted.
static void CountFlags(MonItem* item, int newFlags) {
    int gone = item->currentFlags & ~newFlags, added = newFlags & ~item->currentFlags;
    MonDevice* d = item->device;
    if (added & OBJTRE_FLAG_ERROR) d->errorCount++;
    if (gone & OBJTRE_FLAG_ERROR) d->errorCount--;
    if (added & OBJTRE_FLAG_CONNECT) d->connectCount++;
    if (gone & OBJTRE_FLAG_CONNECT) d->connectCount--;
    item->currentFlags = newFlags;
}

static void OnItemValue(void* data, SnmpStatus status) {
    MonItem* item = (MonItem*)data;
    MonDevice* device = item->device;
    int noAnswer = status == -1;
    // While the answering state stays the same, only this item is reported. When it flips, the
    // message carries no item but the device, since the visibility of all its child rows depends
    // on noAnswer.
    if (noAnswer == device->noAnswer) {
        int state = ObjTreItemEvalState(item);
        PostMessageA(MonMainWindow, WM_MON_UPDATE, (WPARAM)item, (LPARAM)state);
    } else {
        device->noAnswer = noAnswer;
        PostMessageA(MonMainWindow, WM_MON_UPDATE, 0, (LPARAM)device);
    }
}

static void OnItemEvent(MonItem* item) {
    ObjTreItemSubscribe(item, -1, OnItemValue, OnItemEvent);
}

static void Subscribe(MonItem* item, int state) {
    ObjTreItemSubscribe(item, state, OnItemValue, OnItemEvent);
}

// Removes queued updates about an item or a device: the queue is read up to an end mark and
// every other update posted again in its order.
static void PurgeUpdates(MonItem* item, MonDevice* device) {
    // The mark is a thread message without a window, which tells it from real updates. Updates
    // posted again land behind it, so the loop ends after one round and their order is kept. This
    // has to run on the thread that owns the main window's queue.
    PostThreadMessageA(GetCurrentThreadId(), WM_MON_UPDATE, (WPARAM)-1, (LPARAM)-1);
    MSG msg;
    while (GetMessageA(&msg, NULL, WM_MON_UPDATE, WM_MON_UPDATE) > 0) {
        if (msg.wParam == (WPARAM)-1 && msg.lParam == (LPARAM)-1 && !msg.hwnd) break;
        MonItem* about = (MonItem*)msg.wParam;
        // For a device purge the queued item is dereferenced to find its device, so an item's own
        // updates must be gone before the item is freed.
        int drop = item ? about == item
                        : (MonDevice*)msg.lParam == device || (about && about->device == device);
        if (!drop) PostMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
}

void PurgeItemUpdates(MonItem* item) {
    PurgeUpdates(item, NULL);
}

void PurgeDeviceUpdates(MonDevice* device) {
    PurgeUpdates(NULL, device);
}

static void FillTreeItem(TVITEMA* tv, MonItem* item, int state, char* text) {
    ObjTreItemGetText(item, state, text);
    int image = ObjTreItemGetImage(item, state);
    // The mask is added to, so that the TVIF_PARAM set by InsertTreeItem survives. The text stays
    // in the caller's buffer, which has to live until the tree message has been sent.
    tv->mask |= TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    tv->pszText = text;
    tv->iImage = tv->iSelectedImage = image;
    tv->stateMask = TVIS_EXPANDED | TVIS_OVERLAYMASK;
    tv->state = (!item->parent || item->expanded) ? TVIS_EXPANDED : 0;
    if (!item->parent && item->device->dialupMode == DIALUP_MODE_ACCEPTED)
        tv->state |= INDEXTOOVERLAYMASK(1);
}

// The last item before this one (in its sibling list, or among all root items) with a tree item.
static HTREEITEM InsertAfter(MonItem* item) {
    // Hidden siblings are passed over: with A shown, B hidden and C to be inserted, C goes after
    // A. If nothing before the item is shown, it becomes the first row.
    HTREEITEM after = TVI_FIRST;
    if (item->parent) {
        for (MonItem* s = item->parent->firstChild; s && s != item; s = s->nextSibling)
            if (s->treeItem) after = s->treeItem;
        return after;
    }
    for (MonDevice* d = MonDevices; d; d = d->next)
        for (MonItem* r = d->items; r; r = r->nextSibling) {
            if (r == item) return after;
            if (r->treeItem) after = r->treeItem;
        }
    return after;
}

static void InsertTreeItem(HWND tree, MonItem* item, int state) {
    if (item->parent && !item->parent->treeItem) {
        MessageBoxA(NULL,
                    "Extraordinary fatal error:\r\rParent item isn't visible, can't insert this "
                    "item!",
                    NULL, MB_OK | MB_ICONERROR);
        return;
    }
    char text[256];
    TVINSERTSTRUCTA insert = {};
    insert.hParent = item->parent ? item->parent->treeItem : TVI_ROOT;
    insert.hInsertAfter = InsertAfter(item);
    insert.item.mask = TVIF_PARAM;
    // The row carries its item's pointer, so the row must be deleted before the item is freed.
    insert.item.lParam = (LPARAM)item;
    FillTreeItem(&insert.item, item, state, text);
    item->treeItem = (HTREEITEM)SendMessageA(tree, TVM_INSERTITEMA, 0, (LPARAM)&insert);
    if (item->parent) {
        // Rewriting the parent's image redraws it with its expand button.
        TVITEMA parent = {};
        parent.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        parent.hItem = item->parent->treeItem;
        SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&parent);
        SendMessageA(tree, TVM_SETITEMA, 0, (LPARAM)&parent);
    }
}

static void SetTreeItem(HWND tree, MonItem* item, int state) {
    char old[256] = "", text[256];
    TVITEMA now = {};
    now.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_STATE;
    now.hItem = item->treeItem;
    now.pszText = old;
    now.cchTextMax = sizeof old;
    now.stateMask = TVIS_OVERLAYMASK;
    SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&now);
    TVITEMA tv = {};
    tv.hItem = item->treeItem;
    FillTreeItem(&tv, item, state, text);
    // FillTreeItem has set every mask bit; starting again from 0 sends only real differences, and
    // an unchanged row gets no message. The expanded state is left out of the comparison and of
    // stateMask, so a branch the user opened or closed stays as it is.
    tv.mask = 0;
    if (strcmp(old, text) != 0) tv.mask |= TVIF_TEXT;
    if (now.iImage != tv.iImage) tv.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    if ((now.state & TVIS_OVERLAYMASK) != (tv.state & TVIS_OVERLAYMASK)) {
        tv.mask |= TVIF_STATE;
        tv.stateMask = TVIS_OVERLAYMASK;
    }
    if (tv.mask) SendMessageA(tree, TVM_SETITEMA, 0, (LPARAM)&tv);
}

static void DeleteTreeItem(HWND tree, MonItem* item) {
    SendMessageA(tree, TVM_DELETEITEM, 0, (LPARAM)item->treeItem);
    item->treeItem = NULL;
}

static void FreeCloneItem(HWND tree, MonItem* clone);

// Works on a whole sibling list: rows go children first, and every item in the list loses its
// subscription even if it was not shown. Clones are also freed, while row 0 and ordinary items
// stay in the device's list for a later insert.
static void DeleteTreeItems(HWND tree, MonItem* first) {
    for (MonItem* item = first; item;) {
        // Read in advance, because the item itself may be freed below.
        MonItem* next = item->nextSibling;
        if (item->treeItem) {
            DeleteTreeItems(tree, item->firstChild);
            DeleteTreeItem(tree, item);
            CountFlags(item, 0);
        }
        ObjTreItemUnsubscribe(item);
        if (item->cloneIndex > 0) {
            // Clones always follow their row 0: unlink from the previous sibling.
            for (MonItem* s = item->parent ? item->parent->firstChild : item->device->items; s;
                 s = s->nextSibling)
                if (s->nextSibling == item) s->nextSibling = next;
            // Unsubscribing has come first; the other way round, an answer between the two steps
            // could queue a pointer to the freed clone.
            PurgeItemUpdates(item);
            ObjTreFreeClone(item);
        }
        item = next;
    }
}

// The caller must already have unlinked the clone, as DropClones does, because the sibling list is
// not touched here.
static void FreeCloneItem(HWND tree, MonItem* clone) {
    ObjTreItemUnsubscribe(clone);
    PurgeItemUpdates(clone);
    if (clone->treeItem) {
        DeleteTreeItems(tree, clone->firstChild);
        DeleteTreeItem(tree, clone);
        CountFlags(clone, 0);
    }
    ObjTreFreeClone(clone);
}

// Clones grow one at a time: a row with the clone flag gets a successor, which asks for the next
// one once its own flags say so. A row that already has a clone behind it adds none, and
// cloneIndex 99 ends the chain.
static void NextClone(MonItem* item, int flags) {
    if (!(flags & OBJTRE_FLAG_CLONE) || item->cloneIndex >= MON_MAX_CLONE) return;
    if (item->nextSibling && item->nextSibling->cloneIndex > 0) return;
    MonItem* clone = ObjTreCloneItem(item);
    if (!clone) return;
    clone->nextSibling = item->nextSibling;
    item->nextSibling = clone;
    Subscribe(clone, -1);
}

// Cuts the chain behind the item up to the next sibling with cloneIndex 0. If row 1 of rows 0 to 3
// loses its clone flag, rows 2 and 3 are freed and row 0 stays.
static void DropClones(HWND tree, MonItem* item) {
    while (item->nextSibling && item->nextSibling->cloneIndex > 0) {
        MonItem* clone = item->nextSibling;
        item->nextSibling = clone->nextSibling;
        FreeCloneItem(tree, clone);
    }
}

static void InsertChildTreeItems(HWND tree, MonItem* first) {
    for (MonItem* item = first; item; item = item->nextSibling) {
        int state = ObjTreItemEvalState(item);
        int flags = ObjTreItemGetFlags(item, state);
        if (IsShown(item, flags)) {
            CountFlags(item, flags);
            InsertTreeItem(tree, item, state);
            InsertChildTreeItems(tree, item->firstChild);
        }
        Subscribe(item, -1);
        // A clone linked here is the loop's next item, so one pass can build several rows, until
        // one lacks the flag or the limit is reached.
        NextClone(item, flags);
    }
}

static void UpdateChildTreeItems(HWND tree, MonItem* first, int forced) {
    // The next sibling is read only after the update, since a forced update can free the clones
    // behind the item or link a new one.
    for (MonItem* item = first; item; item = item->nextSibling) {
        if (forced)
            UpdateTreeItem(tree, item, -1, 1);
        else
            ObjTreItemResubscribe(item, OnItemValue);
    }
}

// A negative state means evaluate now. Having a row and being due one give four cases: change it,
// delete it with its children, insert it with its children, or leave the tree alone. The item's
// own subscription is not dropped when its row goes, so a later value can bring the row back.
void UpdateTreeItem(HWND tree, MonItem* item, int state, int forced) {
    if (state < 0) state = ObjTreItemEvalState(item);
    int flags = ObjTreItemGetFlags(item, state);
    int shown = IsShown(item, flags);
    if (item->treeItem && shown) {
        CountFlags(item, flags);
        SetTreeItem(tree, item, state);
        UpdateChildTreeItems(tree, item->firstChild, forced);
    } else if (item->treeItem) {
        DeleteTreeItems(tree, item->firstChild);
        DeleteTreeItem(tree, item);
        CountFlags(item, 0);
    } else if (shown) {
        CountFlags(item, flags);
        InsertTreeItem(tree, item, state);
        InsertChildTreeItems(tree, item->firstChild);
    }
    if (forced)
        Subscribe(item, -1);
    else if (item->subscribed & 1)
        Subscribe(item, state);
    if ((flags & OBJTRE_FLAG_CLONE) && item->cloneIndex < MON_MAX_CLONE)
        NextClone(item, flags);
    else
        DropClones(tree, item);
}

// ---------------------------------------------------------------------------------------------
// Polling

static void OnPollActionDone(void* context, int status) {
    MonDevice* device = (MonDevice*)context;
    int responding = status == 0;
    // Only a change is posted, so a device that keeps answering its polls causes no tree update.
    if (responding != device->responding) {
        device->responding = responding;
        PostMessageA(MonMainWindow, WM_MON_UPDATE, 0, (LPARAM)device);
    }
}

static void CALLBACK PollTimerProc(HWND, UINT, UINT_PTR timer, DWORD) {
    // The timer callback gets no context, so the device is found by its timer id; a tick whose
    // timer no longer belongs to a device is ignored.
    MonDevice* device = MonDevices;
    while (device && device->pollTimer != timer)
        device = device->next;
    if (!device) return;
    // An accepted dial-up device uses its second enter entry, others the first: with enter A,
    // leave, enter B, the accepted one runs B. A device without enter entries counts as
    // responding.
    int wanted = device->dialupMode == DIALUP_MODE_ACCEPTED ? 1 : 0, n = 0;
    for (MonAction* a = device->registerActions; a; a = a->next) {
        if (a->kind != OBJTRE_ACTION_ENTER) continue;
        if (n++ == wanted) {
            ObjTreRunDeviceAction(device, a, OnPollActionDone, 1);
            return;
        }
    }
    if (n == 0) device->responding = 1;
}

static void StartDevicePolling(MonDevice* device) {
    if (device->pollTimer) KillTimer(NULL, device->pollTimer);
    device->pollTimer = 0;
    if (!device->registerActions) {
        device->responding = 1;
        return;
    }
    // The interval is kept in tenths of a second: 25 gives 2500 ms, and zero or less gives 1000
    // ms.
    int interval = device->pollInterval > 0 ? device->pollInterval * 100 : 1000;
    device->pollTimer = SetTimer(NULL, 0, (UINT)interval, PollTimerProc);
    // The first poll runs at once instead of after one interval. pollTimer must be set by then,
    // because the procedure searches for it.
    PollTimerProc(NULL, 0, device->pollTimer, 0);
}

void RefreshDevice(HWND tree, MonDevice* device) {
    // Comes before the items: a device without register actions becomes responding here, so its
    // child rows can already appear in this pass.
    if (!device->responding) StartDevicePolling(device);
    for (MonItem* root = device->items; root; root = root->nextSibling)
        UpdateTreeItem(tree, root, -1, 1);
}

void RefreshAllDevices(HWND tree) {
    for (MonDevice* d = MonDevices; d; d = d->next)
        RefreshDevice(tree, d);
}

// Items out of the tree keep their subscriptions (so that they can come back): a device that
// goes drops all of them.
static void UnsubscribeAll(MonItem* first) {
    for (MonItem* item = first; item; item = item->nextSibling) {
        UnsubscribeAll(item->firstChild);
        ObjTreItemUnsubscribe(item);
    }
}

void RemoveDeviceItems(HWND tree, MonDevice* device) {
    // Rows go first, then the remaining subscriptions, then the queued updates, so that answers
    // arriving during the first two steps are purged as well. The device and its items are not
    // freed here.
    DeleteTreeItems(tree, device->items);
    UnsubscribeAll(device->items);
    PurgeDeviceUpdates(device);
}

static volatile LONG g_pendingLeave;

static void OnLeaveActionDone(void*, int) {
    InterlockedDecrement(&g_pendingLeave);
}

// Runs the device's leave entries; when waiting, for at most the SNMP retry time per set.
void StopDevice(MonDevice* device, int wait) {
    if (device->pollTimer) KillTimer(NULL, device->pollTimer);
    device->pollTimer = 0;
    if (!device->responding || !device->registerActions) return;
    LONG count = 0;
    for (MonAction* a = device->registerActions; a; a = a->next)
        if (a->kind == OBJTRE_ACTION_LEAVE) count++;
    // Set to the full count before the first action starts, since an action may finish while
    // others are still being started.
    InterlockedExchange(&g_pendingLeave, count);
    for (MonAction* a = device->registerActions; a; a = a->next)
        if (a->kind == OBJTRE_ACTION_LEAVE)
            ObjTreRunDeviceAction(device, a, wait ? OnLeaveActionDone : NULL, 1);
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
    // gives 512 ms. The exchange of 0 for 0 only reads the counter.
    DWORD start = GetTickCount();
    while (wait && InterlockedCompareExchange(&g_pendingLeave, 0, 0) > 0 &&
           GetTickCount() - start < 10000)
        Sleep(1);
}

// The tree may be null, and then no rows are removed. A device leaves the list only after its
// leave entries have run, and the list head moves on before the device is freed.
void FreeAllDevices(HWND tree) {
    while (MonDevices) {
        MonDevice* device = MonDevices;
        if (tree) RemoveDeviceItems(tree, device);
        StopDevice(device, 1);
        MonDevices = device->next;
        ObjTreFreeDevice(device);
    }
}
