// Device events: functions with a setevent action fire them, and items whose refresh entry
// names them are called back, in subscription order.
#include "kestro/engine/objtreint.h"

#include <stdlib.h>

#include <vector>

static MonEventSubscriber* FindSubscriber(MonEvent* event, MonItem* item) {
    for (MonEventSubscriber* s = event->subscribers; s; s = s->next)
        if (s->item == item) return s;
    return NULL;
}

static void RemoveSubscriber(MonEvent* event, MonItem* item) {
    for (MonEventSubscriber** link = &event->subscribers; *link; link = &(*link)->next) {
        if ((*link)->item != item) continue;
        MonEventSubscriber* s = *link;
        *link = s->next;
        free(s);
        return;
    }
}

void ObjTreSubscribeEvents(MonItem* item, const char* names, ObjTreEventCallback callback) {
    if (!item || !item->device) return;
    ObjTreRegistryLock lock;
    for (MonEvent* event = item->device->events; event; event = event->next) {
        if (names && xUtilMultiStrIndexI(names, event->name) >= 0) {
            MonEventSubscriber* s = FindSubscriber(event, item);
            if (s) {
                s->callback = callback;
                continue;
            }
            s = (MonEventSubscriber*)calloc(1, sizeof(MonEventSubscriber));
            if (!s) continue;
            s->item = item;
            s->callback = callback;
            MonEventSubscriber** link = &event->subscribers;
            while (*link)
                link = &(*link)->next;
            *link = s;
        } else {
            RemoveSubscriber(event, item);
        }
    }
}

void ObjTreUnsubscribeEvents(MonItem* item) {
    if (!item || !item->device) return;
    ObjTreRegistryLock lock;
    for (MonEvent* event = item->device->events; event; event = event->next)
        RemoveSubscriber(event, item);
}

void ObjTreFireEvent(MonEvent* event) {
    if (!event) return;
    ObjTreRegistryLock lock;
    // The callbacks subscribe their items again, which changes the list: call from a copy, and
    // only those still subscribed with the same callback.
    std::vector<MonEventSubscriber> calls;
    for (MonEventSubscriber* s = event->subscribers; s; s = s->next)
        calls.push_back(*s);
    for (const MonEventSubscriber& call : calls) {
        MonEventSubscriber* s = FindSubscriber(event, call.item);
        if (s && s->callback == call.callback && call.callback) call.callback(call.item);
    }
}
