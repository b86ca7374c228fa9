// Item subscriptions: an item's SNMP variables are subscribed for the refresh time of its
// state, their instance suffixes follow the values their templates name, and the item waits
// for the events of its refresh entry. Each subscription arms one read; the application
// subscribes again after every update.
#include "kestro/engine/objtreint.h"

#include <string.h>

int ObjTreUpdateQueryOid(MonQueryVar* var, SnmpOid* previous, MonItem* item) {
    if (!var->templ[0] || var->oid.length <= 0) return 0;
    SnmpOid saved;
    OidCopy(&saved, &var->oid);
    if (previous) OidCopy(previous, &var->oid);
    if (var->baseLength > 0) var->oid.length = var->baseLength;
    var->baseLength = var->oid.length;
    MonValue v;
    MonValueInit(&v);
    ObjTreExpandItemText(var->templ, item, &v);
    if (v.kind == MON_VALUE_INT) OidAppendIndex(&var->oid, &v);
    int notPolled = v.kind == MON_VALUE_NONE || (v.kind == MON_VALUE_INT && v.value.number == 0);
    MonValueRelease(&v);
    int changed = notPolled != var->notPolled || !OidEqual(&saved, &var->oid);
    var->notPolled = notPolled;
    return changed;
}

void ObjTreRestoreQueryOid(MonQueryVar* var) {
    if (var->baseLength > 0) var->oid.length = var->baseLength;
    var->baseLength = 0;
}

static int Polled(const MonQueryVar* var) {
    return !var->notPolled && var->oid.length > 0;
}

// Recomputes a variable's suffix; when it changed, moves a subscription of a subscribed item
// from the previous identifier. Returns 1 when it changed.
static int MoveVariable(MonItem* item, MonQueryVar* var, bool subscribed) {
    bool wasPolled = Polled(var);
    SnmpOid previous;
    int changed = ObjTreUpdateQueryOid(var, &previous, item);
    if (subscribed && wasPolled && changed) SnmpUnsubscribe(&previous, item->device->address, item);
    return changed;
}

int ObjTreItemSubscribe(MonItem* item, int state, SnmpCallback valueCallback,
                        ObjTreEventCallback eventCallback) {
    if (!item || !item->device) return 0;
    ObjTreRegistryLock lock;
    MonDevice* device = item->device;
    int interval = state < 0 ? 1 : ObjTreItemGetRefreshTime(item, state) * 100;
    bool subscribed = (item->subscribed & 1) != 0;
    for (int i = 0; i < item->useCount; i++) {
        MonQueryVar* var = &item->uses[i];
        int changed = MoveVariable(item, var, subscribed);
        if (Polled(var))
            SnmpSubscribe(&var->oid, device->address, device->password,
                          subscribed && changed ? 1 : interval, item, valueCallback);
    }
    if (state >= 0 && item->useCount > 0)
        ObjTreSubscribeEvents(item, ObjTreItemGetRefreshEvents(item, state), eventCallback);
    item->subscribed |= 1;
    return 1;
}

int ObjTreItemResubscribe(MonItem* item, SnmpCallback valueCallback) {
    if (!item || !item->device || !(item->subscribed & 1)) return 0;
    ObjTreRegistryLock lock;
    MonDevice* device = item->device;
    for (int i = 0; i < item->useCount; i++) {
        MonQueryVar* var = &item->uses[i];
        if (MoveVariable(item, var, true) && Polled(var))
            SnmpSubscribe(&var->oid, device->address, device->password, 1, item, valueCallback);
    }
    return 1;
}

int ObjTreItemUnsubscribe(MonItem* item) {
    if (!item || !item->device || !(item->subscribed & 1)) return 0;
    ObjTreRegistryLock lock;
    for (int i = 0; i < item->useCount; i++) {
        MonQueryVar* var = &item->uses[i];
        if (Polled(var)) SnmpUnsubscribe(&var->oid, item->device->address, item);
        ObjTreRestoreQueryOid(var);
    }
    ObjTreUnsubscribeEvents(item);
    item->subscribed &= ~1;
    return 1;
}
