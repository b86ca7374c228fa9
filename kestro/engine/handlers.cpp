// Handler lists (KIND:FUNCTION[:ARGUMENTS] entries bound to function declarations), events,
// refresh entries and the map instances of a device.
#include "kestro/engine/objtreint.h"

#include <stdlib.h>
#include <string.h>

static int IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Copies at most 255 characters of [start, end) into a part of an entry.
static std::string Part(const char* start, const char* end) {
    size_t n = (size_t)(end - start);
    return std::string(start, n > 255 ? 255 : n);
}

// Compares with case. An entry with an unknown kind is not dropped by the parser; it stays in the
// list as OBJTRE_ACTION_NONE.
static int ActionKind(const std::string& word) {
    static const struct {
        const char* name;
        int kind;
    } kinds[] = {
        {"enter", OBJTRE_ACTION_ENTER},     {"leave", OBJTRE_ACTION_LEAVE},
        {"exit", OBJTRE_ACTION_EXIT},       {"menu", OBJTRE_ACTION_MENU},
        {"menudef", OBJTRE_ACTION_MENUDEF}, {"menuex", OBJTRE_ACTION_MENUEX},
    };
    for (const auto& k : kinds)
        if (word == k.name) return k.kind;
    return OBJTRE_ACTION_NONE;
}

// Returns the entries in the order of the text as a list the caller frees with ObjTreFreeActions.
// An entry whose function has no declaration stays in the list with its kind and arguments,
// because the result of ObjTreBindAction is not looked at.
MonAction* ObjTreParseHandlers(const char* text, MonDevice* device, ObjTreDeviceDecl* deviceDecl,
                               ObjTreFile* file) {
    MonAction* first = NULL;
    MonAction** tail = &first;
    const char* p = text ? text : "";
    for (;;) {
        while (IsBlank(*p))
            p++;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ':' && !IsBlank(*p))
            p++;
        std::string kind = Part(start, p);
        if (*p != ':') continue; // one part only: skipped
        start = ++p;
        while (*p && *p != ':' && !IsBlank(*p))
            p++;
        std::string function = Part(start, p);
        if (function.empty()) continue;
        std::string args;
        // Tells "enter:f:", whose arguments are the empty text, from "enter:f", whose args stay
        // NULL.
        bool haveArgs = false;
        if (*p == ':') {
            // The arguments end at the first blank outside parentheses.
            start = ++p;
            // In "enter:f:$(a b) leave:g" the blank after a is at depth 1, so the arguments are
            // "$(a b)" and "leave" starts the next entry. An unclosed "(" takes the rest of the
            // text; a stray ")" does not push the depth below 0.
            int depth = 0;
            for (; *p && (depth > 0 || !IsBlank(*p)); p++) {
                if (*p == '(') depth++;
                if (*p == ')' && depth > 0) depth--;
            }
            args = Part(start, p);
            haveArgs = true;
        }
        MonAction* action = (MonAction*)calloc(1, sizeof(MonAction));
        // Out of memory ends the parsing, and the entries built so far are returned.
        if (!action) break;
        action->kind = ActionKind(kind);
        if (haveArgs) action->args = ObjTreDup(args.c_str());
        *tail = action;
        tail = &action->next;
        ObjTreBindAction(action, function.c_str(), device, deviceDecl, file);
    }
    return first;
}

// Copies a multi-string without its first entries. The result is the caller's to free and is an
// empty list, not NULL, when nothing is left.
static char* EntriesFrom(const char* list, int from) {
    std::string entries;
    int i = 0;
    for (const char* p = list; p && *p; p += strlen(p) + 1, i++)
        if (i >= from) ObjTreMsAppend(entries, p);
    return ObjTreMsFinish(entries);
}

// Fills an action from the function declaration that fits the type, taken from the device or,
// without one, from its declaration. What it stores is copied, apart from the event, which stays
// on the device's list. Returns 0 without a declaration.
int ObjTreBindAction(MonAction* action, const char* function, MonDevice* device,
                     ObjTreDeviceDecl* deviceDecl, ObjTreFile* file) {
    const char* typeName = device ? device->typeName : deviceDecl ? deviceDecl->typeName : NULL;
    ObjTreFunctionDecl* decl = ObjTreFindFunctionDecl(file, function, typeName);
    if (!decl) return 0;
    action->menuText = decl->text ? xUtilMultiStrDup(decl->text) : NULL;
    if (decl->query) {
        // The query line is positional: flags, text, check and ini key. Entries missing at the end
        // leave their fields NULL.
        action->queryFlags = (int)xUtilReadNumber(xUtilMultiStrNth(decl->query, 0));
        action->queryText = ObjTreDup(xUtilMultiStrNth(decl->query, 1));
        action->queryCheck = ObjTreDup(xUtilMultiStrNth(decl->query, 2));
        action->queryIniKey = ObjTreDup(xUtilMultiStrNth(decl->query, 3));
    }
    // ObjTreParseDeclaration stores the action with its keyword as entry 0, so the arguments start
    // at entry 1. A function without an action is valid and may have just a text or a query.
    const char* keyword = xUtilMultiStrNth(decl->action, 0);
    if (!keyword) return 1;
    int id = ObjTreKeywordId(keyword);
    const char* argument = xUtilMultiStrNth(decl->action, 1);
    switch (id) {
    case OBJTRE_KW_SET:
        action->type = OBJTRE_TYPE_SET;
        action->setVar = (MonQueryVar*)calloc(1, sizeof(MonQueryVar));
        if (action->setVar) ObjTreResolveVar(argument, deviceDecl, action->setVar);
        // Entry 1 names the variable, so the values start at entry 2.
        action->setValues = EntriesFrom(decl->action, 2);
        break;
    case OBJTRE_KW_SETEVENT:
        action->type = OBJTRE_TYPE_SETEVENT;
        action->event = argument ? ObjTreFindEvent(device, argument) : NULL;
        break;
    default:
        // The declaration reader stores seven action keywords. Two have cases above and four are
        // named here, which leaves execplugin for the last branch; a new action keyword needs its
        // own case or it would run as a plugin.
        action->type = id == OBJTRE_KW_LOG          ? OBJTRE_TYPE_LOG
                       : id == OBJTRE_KW_INFOTIP    ? OBJTRE_TYPE_INFOTIP
                       : id == OBJTRE_KW_EXECUTE    ? OBJTRE_TYPE_EXECUTE
                       : id == OBJTRE_KW_EXECHIDDEN ? OBJTRE_TYPE_EXECHIDDEN
                                                    : OBJTRE_TYPE_EXECPLUGIN;
        action->values = EntriesFrom(decl->action, 1);
        break;
    }
    return 1;
}

// Each action owns its strings and its setVar block. The event is left alone because it belongs to
// the device's event list and can be shared by several actions.
void ObjTreFreeActions(MonAction* first) {
    while (first) {
        MonAction* next = first->next;
        free(first->menuText);
        free(first->args);
        free(first->queryText);
        free(first->queryCheck);
        free(first->queryIniKey);
        free(first->setVar);
        free(first->setValues);
        free(first->values);
        free(first);
        first = next;
    }
}

// Returns the device's event of that name and creates it at the end of the list when there is
// none, so that everyone who asks for the same name gets the same event. NULL without a device or
// name, or when memory runs out.
MonEvent* ObjTreFindEvent(MonDevice* device, const char* name) {
    if (!device || !name) return NULL;
    MonEvent** tail = &device->events;
    for (; *tail; tail = &(*tail)->next)
        if (ObjTreEqualI((*tail)->name, name)) return *tail;
    MonEvent* event = (MonEvent*)calloc(1, sizeof(MonEvent));
    if (!event) return NULL;
    event->name = ObjTreDup(name);
    *tail = event;
    return event;
}

// Reads words such as "time:30 event:a event:b". The last time wins, events add up, and other
// words or an "event:" without a name are ignored. The old events pointer is overwritten, so a
// refresh in use must go through ObjTreFreeRefresh first.
void ObjTreParseRefresh(const char* text, MonRefresh* refresh) {
    refresh->time = 0;
    refresh->events = NULL;
    std::string events;
    for (const std::string& word : ObjTreSplitWords(text)) {
        if (_strnicmp(word.c_str(), "time:", 5) == 0)
            refresh->time = (int)strtol(word.c_str() + 5, NULL, 10);
        else if (_strnicmp(word.c_str(), "event:", 6) == 0 && word.size() > 6)
            ObjTreMsAppend(events, word.c_str() + 6);
    }
    if (!events.empty()) refresh->events = ObjTreMsFinish(events);
}

void ObjTreFreeRefresh(MonRefresh* refresh) {
    free(refresh->events);
    refresh->events = NULL;
}

// A map entry: an int when it reads completely as a number, else a text.
static MonValue* MapEntries(const char* list, int* count) {
    *count = xUtilMultiStrCount(list);
    if (!*count) return NULL;
    MonValue* values = (MonValue*)calloc((size_t)*count, sizeof(MonValue));
    if (!values) {
        *count = 0;
        return NULL;
    }
    // The kind chosen here decides what ObjTreMapValue does with the entry: texts are expanded at
    // each lookup, numbers are used as they are.
    for (int i = 0; i < *count; i++) {
        const char* entry = xUtilMultiStrNth(list, i);
        int complete = 0;
        uint32_t number = MonValueReadNumber(entry, &complete);
        if (complete)
            MonValueSetInt(&values[i], number);
        else
            MonValueSetText(&values[i], entry);
    }
    return values;
}

// The two lists may differ in length; ObjTreMapValue uses a "to" entry behind the paired ones as
// default.
static MonMap* ObjTreNewMap(ObjTreMapDecl* decl) {
    MonMap* map = (MonMap*)calloc(1, sizeof(MonMap));
    if (!map) return NULL;
    map->name = ObjTreDup(decl->name);
    map->from = MapEntries(decl->from, &map->fromCount);
    map->to = MapEntries(decl->to, &map->toCount);
    return map;
}

MonMap* ObjTreNewMaps(ObjTreMapDecl* maps, ObjTreDeviceDecl* deviceDecl) {
    const char* typeName = deviceDecl ? deviceDecl->typeName : NULL;
    MonMap* first = NULL;
    MonMap** tail = &first;
    // The maps constrained to this type come first, so that they win the lookup by name.
    for (int pass = 0; pass < 2; pass++) {
        // Pass 0 takes the maps constrained to this type and pass 1 those without constraints,
        // each in declaration order. A map constrained to other types is taken in neither, and
        // without a type name pass 0 takes nothing.
        for (ObjTreMapDecl* decl = maps; decl; decl = decl->next) {
            bool constrained = decl->constraints && *decl->constraints;
            if (pass == 0 ? !ObjTreConstraintsHave(decl->constraints, typeName) : constrained)
                continue;
            MonMap* map = ObjTreNewMap(decl);
            if (!map) continue;
            *tail = map;
            tail = &map->next;
        }
    }
    return first;
}

// An array that could not be allocated has count 0, so the loop does not touch the NULL pointer.
static void FreeValues(MonValue* values, int count) {
    for (int i = 0; i < count; i++)
        MonValueRelease(&values[i]);
    free(values);
}

void ObjTreFreeMaps(MonMap* first) {
    while (first) {
        MonMap* next = first->next;
        free(first->name);
        FreeValues(first->from, first->fromCount);
        FreeValues(first->to, first->toCount);
        free(first);
        first = next;
    }
}
