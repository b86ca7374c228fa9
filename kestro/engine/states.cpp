// Item states: the first true state expression gives the state, and the per-state attributes
// (texts, images, flags, refresh entries, handler lists) are read at the state number. A change
// of state runs the old state's leave entries and the new state's enter entries; at program
// end every item runs the exit entries of its state.
#include "kestro/engine/objtreint.h"

#include <string.h>

// Entry 0 stands for every state number outside the array.
static int StateIndex(int state, int count) {
    return state >= 0 && state < count ? state : 0;
}

int ObjTreItemEvalState(MonItem* item) {
    if (!item) return 0;
    ObjTreRegistryLock lock;
    int state = 0;
    for (int i = 0; i < item->stateCount && !state; i++) {
        MonValue v;
        MonValueInit(&v);
        if (ObjTreEvalExpr(item->states[i].tokens, item->states[i].count, item, &v) &&
            MonValueInt(&v) != 0)
            state = i + 1;
        MonValueRelease(&v);
    }
    if (state != item->currentState) {
        ObjTreRunStateChangeActions(item, item->currentState, state);
        item->currentState = state;
    }
    return state;
}

int ObjTreItemGetText(MonItem* item, int state, char* text) {
    text[0] = 0;
    if (!item || !item->texts) return 0;
    ObjTreRegistryLock lock;
    int n = StateIndex(state, xUtilMultiStrCount(item->texts));
    const char* entry = xUtilMultiStrNth(item->texts, n);
    // "*" stands for entry 0, "#" for the entry before.
    while (entry && n > 0) {
        if (strcmp(entry, "*") == 0)
            n = 0;
        else if (strcmp(entry, "#") == 0)
            n--;
        else
            break;
        entry = xUtilMultiStrNth(item->texts, n);
    }
    if (!entry) return 0;
    MonValue v;
    MonValueInit(&v);
    ObjTreExpandItemText(entry, item, &v);
    size_t length = ObjTreValueText(&v, text, 256);
    MonValueRelease(&v);
    return (int)length;
}

int ObjTreItemGetFlags(MonItem* item, int state) {
    if (!item || !item->flagCount) return 0;
    return item->flags[StateIndex(state, item->flagCount)];
}

int ObjTreItemGetImage(MonItem* item, int state) {
    if (!item || !item->imageCount) return 0;
    return item->images[StateIndex(state, item->imageCount)];
}

int ObjTreItemGetRefreshTime(MonItem* item, int state) {
    if (!item || !item->refreshCount) return 0;
    return item->refresh[StateIndex(state, item->refreshCount)].time;
}

const char* ObjTreItemGetRefreshEvents(MonItem* item, int state) {
    if (!item || !item->refreshCount) return NULL;
    return item->refresh[StateIndex(state, item->refreshCount)].events;
}

MonAction* ObjTreItemGetActions(MonItem* item, int state) {
    if (!item || !item->actionCount) return NULL;
    return item->actions[StateIndex(state, item->actionCount)];
}

static void RunEntriesOfKind(MonItem* item, int state, int kind) {
    for (MonAction* a = ObjTreItemGetActions(item, state); a; a = a->next)
        if (a->kind == kind) ObjTreRunItemAction(item, a, NULL, 0);
}

void ObjTreRunStateChangeActions(MonItem* item, int oldState, int newState) {
    if (!item) return;
    ObjTreRegistryLock lock;
    RunEntriesOfKind(item, oldState, OBJTRE_ACTION_LEAVE);
    RunEntriesOfKind(item, newState, OBJTRE_ACTION_ENTER);
}

// One exit entry at a time, on the user interface thread: the event of the entry that runs.
static HANDLE g_exitDone;

static void OnExitActionDone(void* context, int status) {
    (void)context;
    (void)status;
    if (g_exitDone) xUtilSetEvent(g_exitDone);
}

void ObjTreRunExitActions(MonItem* item, int state) {
    if (!item) return;
    g_exitDone = xUtilCreateEvent(FALSE, FALSE);
    if (!g_exitDone) return;
    // The lists are read-only once the instance is built; only running an entry needs the lock,
    // and the wait must not hold it because sets complete on the network thread.
    for (MonAction* a = ObjTreItemGetActions(item, state); a; a = a->next) {
        if (a->kind != OBJTRE_ACTION_EXIT) continue;
        ObjTreRunItemAction(item, a, OnExitActionDone, 0);
        xUtilWaitEvent(g_exitDone, INFINITE);
    }
    HANDLE done = g_exitDone;
    g_exitDone = NULL;
    xUtilCloseHandle(done);
}

static void RunExitActionsOfTree(MonItem* first) {
    for (MonItem* item = first; item; item = item->nextSibling) {
        ObjTreRunExitActions(item, ObjTreItemEvalState(item));
        RunExitActionsOfTree(item->firstChild);
    }
}

void ObjTreRunAllExitActions(MonDevice* first) {
    for (MonDevice* device = first; device; device = device->next)
        RunExitActionsOfTree(device->items);
}
