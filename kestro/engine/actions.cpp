// Handler entries: the actions of functions (events, SNMP sets, log lines, balloon tips,
// programs and built-in views), each asked first when its function has a question. Log lines
// and command lines are expanded in forms of their own, so a device value stays on one line
// and in one argument, and the community never reaches a log line.
#include "kestro/engine/objtreint.h"

#include <stdlib.h>
#include <string.h>

#include <string>

// Runs handler entries for a device or one of its items. ObjTreRunDeviceAction and
// ObjTreRunItemAction parse the entry's arguments and call ObjTreRunFunction, which puts the
// question, takes the registry lock and branches on the type. Most branches expand their templates
// into PassedText copies and give them to a hook from g_actionHooks, so the hooks have to be set
// before entries run. The callback gets 1 when an entry is not carried out and 0 when its branch
// is done; a set reports through the SNMP queue instead.
static ObjTreActionHooks g_actionHooks;

// The hooks are copied, so the caller's structure need not live on. NULL clears them: questions
// and command lines then use the built-in functions, while log lines, balloons and views are
// passed to nobody.
void ObjTreSetActionHooks(const ObjTreActionHooks* hooks) {
    if (hooks)
        g_actionHooks = *hooks;
    else
        g_actionHooks = ObjTreActionHooks();
}

// The value's text may lie in the local buffer, so it is copied out before the function returns.
size_t ObjTreValueText(const MonValue* value, char* text, size_t size) {
    char buf[MON_VALUE_TEXT_ROOM];
    return xUtilCopyText(text, size, MonValueText(value, buf, sizeof buf));
}

// Texts passed on are cut at 255 characters.
struct PassedText {
    // An array inside a struct can be returned by value, so the text outlives the MonValue it was
    // expanded into and the lock held meanwhile.
    char text[256];
};

// Expands a template in the function context into its text view.
static PassedText ExpandText(const char* templ, const ObjTreArgs* args, MonDevice* device,
                             MonItem* item, int form) {
    PassedText t;
    t.text[0] = 0;
    // A value missing from a multi-string arrives here as NULL and becomes an empty text.
    if (!templ) return t;
    MonValue v;
    MonValueInit(&v);
    ObjTreExpandFunctionTextAs(templ, args ? args->values : NULL, args ? args->count : 0, device,
                               item, form, &v);
    ObjTreValueText(&v, t.text, sizeof t.text);
    MonValueRelease(&v);
    return t;
}

// The same for value n (from 0) of a multi-string.
static PassedText ValueText(const char* list, int n, const ObjTreArgs* args, MonDevice* device,
                            MonItem* item, int form) {
    return ExpandText(xUtilMultiStrNth(list, n), args, device, item, form);
}

// Only the low byte counts: 0 to 15 give OK, 16 to 31 OK and Cancel, 32 to 47 Yes and No, and
// higher values OK again. Flags 0x121, for example, leave 0x21 = 33, so Yes and No.
UINT ObjTreQueryButtons(int flags) {
    int buttons = flags & 0xFF;
    if (buttons >= 16 && buttons < 32) return MB_OKCANCEL;
    if (buttons >= 32 && buttons < 48) return MB_YESNO;
    return MB_OK;
}

const char* ObjTreQueryIcon(int flags) {
    switch (flags & OBJTRE_QUERY_ICON_MASK) {
    case 0:
        return IDI_INFORMATION;
    case 1:
        return IDI_WARNING;
    case 2:
        return IDI_ERROR;
    default:
        return NULL;
    }
}

int AskFunctionQuery(HWND owner, const char* text, const char* checkText, const char* iniKey,
                     int flags) {
    UINT type = ObjTreQueryButtons(flags);
    const char* icon = ObjTreQueryIcon(flags);
    int answer;
    // The box with a check box needs its text, the key and an ini file to keep the answer in; if
    // one is missing, the plain box is shown.
    if (checkText && iniKey && g_actionHooks.iniFile)
        answer = xUtilMessageBoxOnce(owner, text, NULL, checkText, type, icon,
                                     g_actionHooks.iniFile, "Options", iniKey);
    else
        answer = xUtilMessageBox(owner, text, NULL, type, icon);
    // OK and Yes both count as consent, whichever button set was shown; every other answer gives
    // 0.
    return answer == IDOK || answer == IDYES;
}

// The question of an entry; 1 when the entry may run.
static int AskEntry(MonAction* action, const ObjTreArgs* args, MonDevice* device, MonItem* item) {
    if (!action->queryText) return 1;
    PassedText question, check, key;
    // The check box text and the ini key are useful only together, so both are dropped if either
    // is missing.
    bool remembered = action->queryCheck && action->queryIniKey;
    {
        // The lock covers just the expansion and is released before the box waits for the user, so
        // other threads can use the registry meanwhile. The texts are copies and stay valid.
        ObjTreRegistryLock lock;
        question = ExpandText(action->queryText, args, device, item, OBJTRE_EXPAND_PLAIN);
        if (remembered) {
            check = ExpandText(action->queryCheck, args, device, item, OBJTRE_EXPAND_PLAIN);
            key = ExpandText(action->queryIniKey, args, device, item, OBJTRE_EXPAND_PLAIN);
        }
    }
    const char* checkText = remembered ? check.text : NULL;
    const char* iniKey = remembered ? key.text : NULL;
    HWND owner = device ? device->ownerWindow : NULL;
    int yes =
        g_actionHooks.askQuery
            ? g_actionHooks.askQuery(owner, question.text, checkText, iniKey, action->queryFlags)
            : AskFunctionQuery(owner, question.text, checkText, iniKey, action->queryFlags);
    // With OBJTRE_QUERY_RUN_ON_NO the answer is turned round: consent stops the entry, and No or
    // Cancel lets it run.
    return (action->queryFlags & OBJTRE_QUERY_RUN_ON_NO) ? !yes : yes;
}

static void RunSet(MonAction* action, const ObjTreArgs* args, MonDevice* device, MonItem* item,
                   ObjTreActionCallback callback, void* context, int publicFlag) {
    const MonValue* argv = args ? args->values : NULL;
    int argc = args ? args->count : 0;
    MonValue value;
    MonValueInit(&value);
    const char* valueTemplate = xUtilMultiStrNth(action->setValues, 0);
    // The value is kept as a MonValue and not passed through PassedText, so the 255 character
    // limit does not apply to it here.
    if (valueTemplate) ObjTreExpandFunctionText(valueTemplate, argv, argc, device, item, &value);
    // The stored identifier stays as it is: the suffix goes on a copy.
    SnmpOid oid;
    oid.length = 0;
    if (action->setVar) {
        OidCopy(&oid, &action->setVar->oid);
        // A variable with a template gets its index at run time, expanded in the same context as
        // the value; without one the stored identifier is used as it is.
        if (action->setVar->templ[0]) {
            MonValue index;
            MonValueInit(&index);
            ObjTreExpandFunctionText(action->setVar->templ, argv, argc, device, item, &index);
            OidAppendIndex(&oid, &index);
            MonValueRelease(&index);
        }
    }
    SnmpQueueSet(&oid, device->address, device->password, &value, context, callback, publicFlag);
    MonValueRelease(&value);
}

// Returns 0 for a missing action, which calls no callback, and for an entry stopped by its
// question. An unbound entry or one without a device returns 1 although the callback gets 1, so
// the callback's argument tells whether the entry was carried out.
int ObjTreRunFunction(MonAction* action, const ObjTreArgs* args, MonDevice* device, MonItem* item,
                      ObjTreActionCallback callback, void* context, int publicFlag) {
    if (!action) return 0;
    if (!device && item) device = item->device;
    if (action->type == OBJTRE_TYPE_UNBOUND || !device) {
        if (callback) callback(context, 1);
        return 1;
    }
    // Asked before the lock below is taken, because the box may stay open for long.
    if (!AskEntry(action, args, device, item)) {
        if (callback) callback(context, 1);
        return 0;
    }
    // Held until the function returns, so the hooks and the final callback run under it.
    ObjTreRegistryLock lock;
    const char* values = action->values;
    switch (action->type) {
    case OBJTRE_TYPE_SETEVENT:
        if (action->event) ObjTreFireEvent(action->event);
        break;
    case OBJTRE_TYPE_SET:
        // The engine calls the callback when the set completes.
        RunSet(action, args, device, item, callback, context, publicFlag);
        // Leaves before the callback at the end, which would report the set a second time.
        return 1;
    case OBJTRE_TYPE_LOG: {
        // The log-line form hides $c itself; an argument that carries the community ($c in the
        // handler entry) is hidden the same way.
        ObjTreArgs hidden = {};
        for (int i = 0; args && i < args->count; i++) {
            MonValue v;
            MonValueInit(&v);
            char buf[MON_VALUE_TEXT_ROOM];
            // An empty password is ruled out first; it would otherwise equal each empty argument
            // and mask it.
            if (device->password[0] &&
                strcmp(MonValueText(&args->values[i], buf, sizeof buf), device->password) == 0)
                MonValueSetText(&v, "********");
            else
                MonValueCopy(&v, &args->values[i]);
            ObjTreAppendArg(&hidden, &v);
        }
        // Value 0 is the mask, turned into a number for the hook, and value 1 the line itself.
        // Both are expanded from the hidden arguments, not from the original ones.
        PassedText mask = ValueText(values, 0, &hidden, device, item, OBJTRE_EXPAND_PLAIN);
        PassedText text = ValueText(values, 1, &hidden, device, item, OBJTRE_EXPAND_LOG);
        ObjTreFreeArgs(&hidden);
        MonValue address;
        MonValueInit(&address);
        MonValueSetIpAddr(&address, device->address);
        char dotted[MON_VALUE_TEXT_ROOM];
        ObjTreValueText(&address, dotted, sizeof dotted);
        if (g_actionHooks.writeConnectionLog)
            g_actionHooks.writeConnectionLog(dotted, MonValueReadNumber(mask.text, NULL),
                                             text.text);
        break;
    }
    case OBJTRE_TYPE_INFOTIP: {
        MonValue kind;
        MonValueInit(&kind);
        const char* kindTemplate = xUtilMultiStrNth(values, 0);
        // The kind is expanded as a value because the hook takes it as a number; without a
        // template it keeps its initial value.
        if (kindTemplate)
            ObjTreExpandFunctionText(kindTemplate, args ? args->values : NULL,
                                     args ? args->count : 0, device, item, &kind);
        PassedText text = ValueText(values, 1, args, device, item, OBJTRE_EXPAND_PLAIN);
        if (g_actionHooks.showTrayBalloon)
            g_actionHooks.showTrayBalloon(device, (int)MonValueInt(&kind), text.text);
        MonValueRelease(&kind);
        break;
    }
    case OBJTRE_TYPE_EXECUTE:
    case OBJTRE_TYPE_EXECHIDDEN: {
        // The command form is needed here: in the plain form a device value with blanks could
        // split into several arguments.
        PassedText line = ValueText(values, 0, args, device, item, OBJTRE_EXPAND_COMMAND);
        int hidden = action->type == OBJTRE_TYPE_EXECHIDDEN;
        if (g_actionHooks.runCommandLine)
            g_actionHooks.runCommandLine(line.text, hidden);
        else
            ObjTreRunCommandLine(line.text, hidden);
        break;
    }
    case OBJTRE_TYPE_EXECPLUGIN: {
        PassedText view = ValueText(values, 0, args, device, item, OBJTRE_EXPAND_PLAIN);
        // An entry with a view name alone passes an empty command, which the built-in "vpn" view
        // treats like "OpenView".
        PassedText command = ValueText(values, 1, args, device, item, OBJTRE_EXPAND_PLAIN);
        if (g_actionHooks.openView) g_actionHooks.openView(device, view.text, command.text);
        break;
    }
    }
    // Reached by each type except a set, including one that no case handles, and also when the
    // hook for the type is not set.
    if (callback) callback(context, 0);
    return 1;
}

int ObjTreRunDeviceAction(MonDevice* device, MonAction* action, ObjTreActionCallback callback,
                          int publicFlag) {
    ObjTreArgs args = {};
    {
        // Parsing needs the lock, but it ends with this block so that it is not held while
        // ObjTreRunFunction asks its question. A missing action is parsed as no arguments and then
        // refused there.
        ObjTreRegistryLock lock;
        ObjTreParseArgs(action ? action->args : NULL, device, NULL, &args);
    }
    int started = ObjTreRunFunction(action, &args, device, NULL, callback, device, publicFlag);
    ObjTreFreeArgs(&args);
    return started;
}

int ObjTreRunItemAction(MonItem* item, MonAction* action, ObjTreActionCallback callback,
                        int publicFlag) {
    ObjTreArgs args = {};
    MonDevice* device = item ? item->device : NULL;
    {
        ObjTreRegistryLock lock;
        ObjTreParseArgs(action ? action->args : NULL, device, item, &args);
    }
    // The callback's context is the item here and the device in ObjTreRunDeviceAction, so a
    // callback has to match the function that started the entry.
    int started = ObjTreRunFunction(action, &args, device, item, callback, item, publicFlag);
    ObjTreFreeArgs(&args);
    return started;
}

// The caller's buffer must hold 256 characters. It is emptied first, so it is a valid text even
// when the entry has no menu text and 0 is returned.
int ObjTreActionGetMenuText(MonItem* item, MonAction* action, char* text) {
    text[0] = 0;
    const char* templ = action ? xUtilMultiStrNth(action->menuText, 0) : NULL;
    if (!templ) return 0;
    ObjTreRegistryLock lock;
    MonDevice* device = item ? item->device : NULL;
    ObjTreArgs args = {};
    ObjTreParseArgs(action->args, device, item, &args);
    PassedText menu = ExpandText(templ, &args, device, item, OBJTRE_EXPAND_PLAIN);
    ObjTreFreeArgs(&args);
    return (int)xUtilCopyText(text, 256, menu.text);
}
