// Device and item instances built from the declarations: identifiers resolved against the
// type's base identifiers, expressions compiled, per-state lists expanded, handler lists bound.
// Also the device-type identifications and the clones through which an item repeats itself.
#include "kestro/engine/objtreint.h"

#include <stdlib.h>
#include <string.h>

// Levels of children open on the path of ObjTreNewItem (user interface thread only).
static int g_treeDepth;
// Set when a path reached the depth limit: an item that lists itself as a child twice would
// otherwise build 2^100 items, so the rest of that tree gets no further children.
static bool g_treeDepthExceeded;

// Gives the entry that applies to state i, following two shorthands judged by the first character:
// "*" takes entry 0 and "#" takes the entry before it. In the list "a", "b", "#", "#", state 3
// steps back over 2 to 1 and gets "b". Entry 0 is returned as it stands, even if it starts with
// one of these marks.
const char* ObjTreStateEntry(const char* list, int i) {
    const char* entry = xUtilMultiStrNth(list, i);
    while (entry && i > 0) {
        if (entry[0] == '*') return xUtilMultiStrNth(list, 0);
        if (entry[0] != '#') break;
        entry = xUtilMultiStrNth(list, --i);
    }
    return entry;
}

// The number before the first dot picks a base from the type's root list, counted from 1, and 0
// means that the rest is already complete. With a second root of "1.3.6.1.4", "2.7.1" becomes
// "1.3.6.1.4.7.1", while "0.1.3" becomes "1.3". The output must have room for 256 characters and
// is empty on failure.
int ObjTreResolveBaseOid(const char* oidText, ObjTreDeviceDecl* deviceDecl, char* out) {
    out[0] = 0;
    if (!oidText) return 0;
    char* end;
    // Base 0 lets the prefix also be hexadecimal or octal, so "010." selects root 8 and not 10.
    long n = strtol(oidText, &end, 0);
    if (end == oidText || *end != '.') return 0;
    int roots = deviceDecl ? xUtilMultiStrCount(deviceDecl->root) : 0;
    // This also protects the lookup below: without a declaration the root count is 0, so just the
    // prefix 0 passes and deviceDecl is not dereferenced.
    if (n < 0 || n > roots) return 0;
    int length = n == 0 ? snprintf(out, 256, "%s", end + 1)
                        : snprintf(out, 256, "%s.%s",
                                   xUtilMultiStrNth(deviceDecl->root, (int)n - 1), end + 1);
    // An identifier that does not fit its text stays unresolved rather than cut.
    if (length < 0 || length >= 256) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

// Splits an identifier at the last dot before its first "$": "1.3.6.$x.2" gives the fixed part
// "1.3.6" and the template "$x.2". Without such a dot the whole text is the template and the fixed
// part is empty.
int ObjTreParseOidSpec(const char* oidText, MonQueryVar* var) {
    // Cleared first, so that a template too long for its field leaves neither an identifier nor a
    // template behind.
    var->oid.length = 0;
    var->templ[0] = 0;
    var->baseLength = 0;
    var->notPolled = 0;
    const char* dollar = strchr(oidText, '$');
    std::string identifier = oidText;
    const char* templ = "";
    if (dollar) {
        const char* dot = dollar;
        while (dot > oidText && *dot != '.')
            dot--;
        identifier.assign(oidText, *dot == '.' ? dot : oidText);
        templ = *dot == '.' ? dot + 1 : oidText;
    }
    if (strlen(templ) >= sizeof var->templ) return 0;
    xUtilCopyText(var->templ, sizeof var->templ, templ);
    OidFromText(identifier.c_str(), &var->oid);
    return 1;
}

// A text that cannot be resolved leaves the variable zeroed instead of removing it, so the
// variables keep the positions of their entries.
void ObjTreResolveVar(const char* oidText, ObjTreDeviceDecl* deviceDecl, MonQueryVar* var) {
    char resolved[256];
    memset(var, 0, sizeof *var);
    if (ObjTreResolveBaseOid(oidText, deviceDecl, resolved)) ObjTreParseOidSpec(resolved, var);
}

// Builds one variable per entry of the list, in a single block the owner releases with free. An
// empty list and a failed allocation both give NULL with a count of 0, so loops over the count
// need no separate test.
static MonQueryVar* NewVars(const char* uses, ObjTreDeviceDecl* deviceDecl, int* count) {
    *count = xUtilMultiStrCount(uses);
    if (!*count) return NULL;
    MonQueryVar* vars = (MonQueryVar*)calloc((size_t)*count, sizeof(MonQueryVar));
    if (!vars) {
        *count = 0;
        return NULL;
    }
    for (int i = 0; i < *count; i++)
        ObjTreResolveVar(ObjTreStateEntry(uses, i), deviceDecl, &vars[i]);
    return vars;
}

// Combines the flags of the words found: "hide flash" gives OBJTRE_FLAG_HIDE | OBJTRE_FLAG_FLASH.
// Matching is case-sensitive, and unknown words add nothing.
static int FlagWords(const char* text) {
    static const struct {
        const char* word;
        int flag;
    } words[] = {{"hide", OBJTRE_FLAG_HIDE},
                 {"clone", OBJTRE_FLAG_CLONE},
                 {"flash", OBJTRE_FLAG_FLASH},
                 {"error", OBJTRE_FLAG_ERROR},
                 {"connect", OBJTRE_FLAG_CONNECT}};
    int flags = 0;
    for (const std::string& word : ObjTreSplitWords(text))
        for (const auto& w : words)
            if (word == w.word) flags |= w.flag;
    return flags;
}

// Allocates one element per entry of a per-state attribute; NULL and 0 when it has none.
template <typename T> static T* PerState(const char* list, int* count) {
    *count = xUtilMultiStrCount(list);
    // Zeroed memory matters here, since the elements are filled one by one afterwards.
    T* array = *count ? (T*)calloc((size_t)*count, sizeof(T)) : NULL;
    if (!array) *count = 0;
    return array;
}

// Fills the item's own arrays from the declaration. Each attribute has its own count, so a list
// may be shorter than the list of states. What is allocated here is released by FreeItem, and a
// new field needs a line in both; ObjTreCloneItem must also decide whether to share or clear it.
void ObjTreInitItem(MonItem* item, MonDevice* device, ObjTreItemDecl* itemDecl,
                    ObjTreDeviceDecl* deviceDecl, ObjTreFile* file) {
    item->uses = NewVars(itemDecl->uses, deviceDecl, &item->useCount);
    item->states = PerState<ObjTreExpr>(itemDecl->states, &item->stateCount);
    for (int i = 0; i < item->stateCount; i++)
        ObjTreCompileExpr(ObjTreStateEntry(itemDecl->states, i), &item->states[i]);
    // Kept as the declared list, with "*" and "#" still in it, unlike the attributes that are
    // expanded here.
    item->texts = itemDecl->text ? xUtilMultiStrDup(itemDecl->text) : NULL;
    item->images = PerState<int>(itemDecl->image, &item->imageCount);
    for (int i = 0; i < item->imageCount; i++)
        item->images[i] = (int)strtol(ObjTreStateEntry(itemDecl->image, i), NULL, 10);
    item->flags = PerState<int>(itemDecl->flags, &item->flagCount);
    for (int i = 0; i < item->flagCount; i++)
        item->flags[i] = FlagWords(ObjTreStateEntry(itemDecl->flags, i));
    item->actions = PerState<MonAction*>(itemDecl->action, &item->actionCount);
    for (int i = 0; i < item->actionCount; i++)
        item->actions[i] =
            ObjTreParseHandlers(ObjTreStateEntry(itemDecl->action, i), device, deviceDecl, file);
    item->refresh = PerState<MonRefresh>(itemDecl->refresh, &item->refreshCount);
    for (int i = 0; i < item->refreshCount; i++)
        ObjTreParseRefresh(ObjTreStateEntry(itemDecl->refresh, i), &item->refresh[i]);
    // Terms are not per-state: each line holds a name and then an expression, so the entries are
    // read directly and the state shorthands do not apply.
    item->termCount = ObjTreLineListCount(itemDecl->terms);
    item->terms =
        item->termCount ? (ObjTreTerm*)calloc((size_t)item->termCount, sizeof(ObjTreTerm)) : NULL;
    // Keeps the count in step with the pointer when the allocation fails, as the loop below and
    // FreeItem go by the count.
    if (!item->terms) item->termCount = 0;
    for (int i = 0; i < item->termCount; i++) {
        item->terms[i].name = ObjTreDup(xUtilMultiStrNth(itemDecl->terms[i], 0));
        ObjTreCompileExpr(xUtilMultiStrNth(itemDecl->terms[i], 1), &item->terms[i].expr);
    }
}

// Declared ahead because FreeSiblings and FreeItem call each other to walk down the tree.
static void FreeItem(MonItem* item);

static void FreeSiblings(MonItem* first) {
    while (first) {
        // Read before the item is released, since the link lies inside it.
        MonItem* next = first->nextSibling;
        // A clone shares most of its arrays with the item it was copied from; passing it to
        // FreeItem would release them twice.
        if (first->cloneIndex > 0)
            ObjTreFreeClone(first);
        else
            FreeItem(first);
        first = next;
    }
}

// Frees an item made from its declaration, with its subtree.
static void FreeItem(MonItem* item) {
    // Children go first, while the item that holds the head of their list still exists.
    FreeSiblings(item->firstChild);
    free(item->reference);
    free(item->uses);
    for (int i = 0; i < item->stateCount; i++)
        ObjTreFreeTokens(&item->states[i]);
    free(item->states);
    free(item->texts);
    free(item->images);
    free(item->flags);
    for (int i = 0; i < item->actionCount; i++)
        ObjTreFreeActions(item->actions[i]);
    free(item->actions);
    for (int i = 0; i < item->refreshCount; i++)
        ObjTreFreeRefresh(&item->refresh[i]);
    free(item->refresh);
    for (int i = 0; i < item->termCount; i++) {
        free(item->terms[i].name);
        ObjTreFreeTokens(&item->terms[i].expr);
    }
    free(item->terms);
    free(item);
}

// Builds an item and, if asked, its subtree depth first. The declaration is looked up by the part
// of the reference before the first colon, so "port:3" finds "port", while the item keeps the full
// reference. Returns NULL when there is no declaration, no memory or no depth left; linking the
// result to siblings is the caller's job.
static MonItem* NewItem(const char* reference, ObjTreFile* file, MonItem* parent, MonDevice* device,
                        ObjTreDeviceDecl* deviceDecl, bool withChildren) {
    std::string name(reference, strcspn(reference, ":"));
    ObjTreItemDecl* decl = ObjTreFindItemDecl(file, name.c_str(), device->typeName);
    if (!decl) return NULL;
    MonItem* item = (MonItem*)calloc(1, sizeof(MonItem));
    if (!item) return NULL;
    item->parent = parent;
    item->device = device;
    item->reference = ObjTreDup(reference);
    ObjTreInitItem(item, device, decl, deviceDecl, file);
    // Leaves return before the depth test, so an item without children can still be built at the
    // limit.
    if (!withChildren || !decl->childs || !*decl->childs) return item;

    if (g_treeDepth >= OBJTRE_MAX_TREE_DEPTH) {
        printf("ObjTre: Max tree depth exceeded\n");
        fflush(stdout);
        g_treeDepthExceeded = true;
        // Works on the half-built item because calloc left its child list empty.
        FreeItem(item);
        return NULL;
    }
    g_treeDepth++;
    MonItem** tail = &item->firstChild;
    // The children are strings laid end to end, closed by an empty one. Testing the flag here
    // makes all open levels stop once a deeper one hits the limit; children built so far are kept.
    for (const char* child = decl->childs; *child && !g_treeDepthExceeded;
         child += strlen(child) + 1) {
        MonItem* c = NewItem(child, file, item, device, deviceDecl, true);
        // A child that could not be built is left out and the tail stays put, so the next one
        // takes its place.
        if (!c) continue;
        *tail = c;
        tail = &c->nextSibling;
    }
    // Cleared just when the outermost level closes. Clearing it earlier would let the levels above
    // go on adding children; leaving it set would keep the next tree from getting any.
    if (--g_treeDepth == 0) g_treeDepthExceeded = false;
    return item;
}

MonItem* ObjTreNewItem(const char* reference, ObjTreFile* file, MonItem* parent, MonDevice* device,
                       ObjTreDeviceDecl* deviceDecl) {
    return NewItem(reference, file, parent, device, deviceDecl, true);
}

// Display items stand alone: they get no parent, and children in their declaration are not built.
MonItem* ObjTreNewDisplayItem(const char* reference, ObjTreFile* file, MonDevice* device,
                              ObjTreDeviceDecl* deviceDecl) {
    return NewItem(reference, file, NULL, device, deviceDecl, false);
}

MonPlugin* ObjTreNewPlugin(const char* name, ObjTreFile* file, MonDevice* device,
                           ObjTreDeviceDecl* deviceDecl) {
    ObjTrePluginDecl* decl = ObjTreFindPluginDecl(file, name, device->typeName);
    if (!decl) return NULL;
    MonPlugin* plugin = (MonPlugin*)calloc(1, sizeof(MonPlugin));
    if (!plugin) return NULL;
    plugin->name = ObjTreDup(name);
    // If the variables cannot be allocated the plugin is still returned, with a count of 0.
    plugin->vars = NewVars(decl->uses, deviceDecl, &plugin->varCount);
    return plugin;
}

// The first string is "kind:name:default" and the following ones are labels. "radio:Mode:2"
// followed by "Off" and "On" gives a radio group named "Mode" that starts at 2. Without a second
// colon the rest is the name and the default is 0. Fewer than two strings or no colon at all gives
// NULL.
MonOption* ObjTreNewOption(const char* line) {
    if (xUtilMultiStrCount(line) < 2) return NULL;
    const char* first = line;
    const char* colon = strchr(first, ':');
    if (!colon) return NULL;
    MonOption* option = (MonOption*)calloc(1, sizeof(MonOption));
    if (!option) return NULL;
    size_t kindLength = (size_t)(colon - first);
    // The kind may be shortened to any leading part in either case, so "check" is enough. An empty
    // kind has to be excluded, as comparing zero characters would match; it leaves the zero from
    // calloc.
    if (kindLength && kindLength <= 8 && _strnicmp(first, "checkbox", kindLength) == 0)
        option->kind = OBJTRE_OPTION_CHECKBOX;
    else if (kindLength && kindLength <= 10 && _strnicmp(first, "radiogroup", kindLength) == 0)
        option->kind = OBJTRE_OPTION_RADIOGROUP;
    const char* second = strchr(colon + 1, ':');
    std::string name = second ? std::string(colon + 1, second) : std::string(colon + 1);
    option->name = ObjTreDup(name.c_str());
    option->defaultValue = second ? (int)strtol(second + 1, NULL, 10) : 0;
    option->value = option->defaultValue;
    std::string labels;
    // Steps over the first string and its terminator to the labels; the count test at the top
    // ensures that there is a second string.
    ObjTreMsAppendAll(labels, first + strlen(first) + 1);
    option->labels = ObjTreMsFinish(labels);
    return option;
}

// The file and declaration of a device type: the first of that name over all files.
static ObjTreDeviceDecl* FindDeviceDecl(const char* typeName, ObjTreFile** file) {
    // Files are searched in list order, and the file is handed back too because items and plugins
    // are then looked up in it.
    for (ObjTreFile* f = ObjTreGetFiles(); f; f = f->next)
        for (ObjTreDeviceDecl* d = f->devices; d; d = d->next)
            if (ObjTreEqualI(d->typeName, typeName)) {
                *file = f;
                return d;
            }
    return NULL;
}

static const char* FirstValue(const char* list) {
    const char* first = xUtilMultiStrNth(list, 0);
    return first ? first : "";
}

// Builds the whole device from its declaration, or returns NULL for an unknown type. Items,
// plugins and options that cannot be built are left out without failing the device. The caller
// releases the result through ObjTreFreeDevice.
MonDevice* ObjTreNewDevice(const char* typeName) {
    ObjTreFile* file = NULL;
    ObjTreDeviceDecl* decl = typeName ? FindDeviceDecl(typeName, &file) : NULL;
    if (!decl) return NULL;
    MonDevice* device = (MonDevice*)calloc(1, sizeof(MonDevice));
    if (!device) return NULL;
    // Has to be set before the lists below are built, since item and plugin lookups read the type
    // name from the device.
    device->typeName = ObjTreDup(typeName);
    device->name = ObjTreDup(FirstValue(decl->name));
    device->vendor = ObjTreDup(FirstValue(decl->vendor));
    if (decl->reg) {
        // The first value is the poll interval, and the optional second one is a handler list.
        device->pollInterval = (int)xUtilReadNumber(FirstValue(decl->reg));
        const char* handlers = xUtilMultiStrNth(decl->reg, 1);
        if (handlers) device->registerActions = ObjTreParseHandlers(handlers, device, decl, file);
    }
    // Points at the link to fill next. A failed build stores NULL there, which keeps the list
    // terminated, and the following item reuses the same link, so order is preserved without gaps.
    MonItem** items = &device->items;
    for (const char* p = decl->childs; p && *p; p += strlen(p) + 1)
        if ((*items = ObjTreNewItem(p, file, NULL, device, decl))) items = &(*items)->nextSibling;
    MonItem** display = &device->displayItems;
    for (const char* p = decl->display; p && *p; p += strlen(p) + 1)
        if ((*display = ObjTreNewDisplayItem(p, file, device, decl)))
            display = &(*display)->nextSibling;
    MonPlugin** plugins = &device->plugins;
    for (const char* p = decl->plugins; p && *p; p += strlen(p) + 1)
        if ((*plugins = ObjTreNewPlugin(p, file, device, decl))) plugins = &(*plugins)->next;
    MonOption** options = &device->options;
    for (int i = 0; decl->options && decl->options[i]; i++)
        if ((*options = ObjTreNewOption(decl->options[i]))) options = &(*options)->next;
    device->maps = ObjTreNewMaps(file->maps, decl);
    return device;
}

MonDevice* ObjTreCreateDevice(const char* typeName) {
    return ObjTreNewDevice(typeName);
}

// Makes a shallow copy that owns just itself and its variables. The reference, states, texts,
// images, flags, actions and refresh entries stay shared, so the source must outlive the use of
// its clone. The copy is not linked into a list; that is left to the caller.
MonItem* ObjTreCloneItem(MonItem* item) {
    MonItem* clone = (MonItem*)malloc(sizeof(MonItem));
    if (!clone) return NULL;
    *clone = *item;
    clone->expanded = 0;
    clone->currentState = 0;
    clone->currentFlags = 0;
    clone->treeItem = NULL;
    clone->subscribed = 0;
    // Terms are dropped rather than shared, and the tree position and subscription state start
    // afresh.
    clone->terms = NULL;
    clone->termCount = 0;
    clone->firstChild = NULL;
    clone->nextSibling = NULL;
    // Is at least 1 for a clone, which is how FreeSiblings tells it from an item with arrays of
    // its own. Cloning a clone counts on.
    clone->cloneIndex = item->cloneIndex + 1;
    clone->uses = NULL;
    clone->useCount = 0;
    if (item->useCount) {
        clone->uses = (MonQueryVar*)malloc((size_t)item->useCount * sizeof(MonQueryVar));
        if (!clone->uses) {
            free(clone);
            return NULL;
        }
        // Set after the allocation succeeded, so the count does not promise variables that are
        // missing.
        clone->useCount = item->useCount;
        for (int i = 0; i < item->useCount; i++) {
            MonQueryVar* var = &clone->uses[i];
            *var = item->uses[i];
            // Cuts the identifier back to its recorded base: with a base length of 10 and a length
            // of 12, the last two octets are dropped. The base is then cleared, so the clone
            // starts from the bare identifier.
            if (var->baseLength > 0) var->oid.length = var->baseLength;
            var->baseLength = 0;
            var->notPolled = 0;
        }
    }
    return clone;
}

// Releases the two blocks ObjTreCloneItem allocated and leaves the shared arrays to the original
// item.
void ObjTreFreeClone(MonItem* clone) {
    if (!clone) return;
    free(clone->uses);
    free(clone);
}

// Releases the device with all its lists; NULL is accepted. Pointers to its items, events or
// options are invalid afterwards.
void ObjTreFreeDevice(MonDevice* device) {
    if (!device) return;
    FreeSiblings(device->items);
    FreeSiblings(device->displayItems);
    while (device->plugins) {
        MonPlugin* next = device->plugins->next;
        free(device->plugins->name);
        free(device->plugins->vars);
        free(device->plugins);
        device->plugins = next;
    }
    while (device->options) {
        MonOption* next = device->options->next;
        free(device->options->name);
        free(device->options->labels);
        free(device->options);
        device->options = next;
    }
    while (device->events) {
        MonEvent* next = device->events->next;
        // Just the subscription records are released here. The items they point to are already
        // gone, so they must not be touched.
        while (device->events->subscribers) {
            MonEventSubscriber* s = device->events->subscribers;
            device->events->subscribers = s->next;
            free(s);
        }
        free(device->events->name);
        free(device->events);
        device->events = next;
    }
    free(device->typeName);
    free(device->name);
    free(device->vendor);
    ObjTreFreeActions(device->registerActions);
    ObjTreFreeMaps(device->maps);
    free(device);
}

void ObjTreDestroyDevice(MonDevice* device) {
    ObjTreFreeDevice(device);
}

// The n-th device declaration (from 0, over all files) with a detect attribute of at least two
// values.
static ObjTreDeviceDecl* Identification(int n) {
    for (ObjTreFile* f = ObjTreGetFiles(); f; f = f->next)
        for (ObjTreDeviceDecl* d = f->devices; d; d = d->next)
            if (xUtilMultiStrCount(d->detect) >= 2 && n-- == 0) return d;
    return NULL;
}

// Gives the identifier to query for identification n, resolved against that type's own roots. A
// result of 0 may also mean that the identifier could not be resolved, so it does not prove that
// the numbering has ended.
int ObjTreDeviceIdOid(int n, SnmpOid* oid) {
    ObjTreDeviceDecl* decl = n >= 0 ? Identification(n) : NULL;
    char resolved[256];
    oid->length = 0;
    if (!decl || !ObjTreResolveBaseOid(xUtilMultiStrNth(decl->detect, 0), decl, resolved)) return 0;
    return OidFromText(resolved, oid) > 0;
}

// Gives the answer expected for identification n. The numbering is the same as in
// ObjTreDeviceIdOid and ObjTreDeviceIdType, and 0 means n is out of range. The buffer must hold
// 256 characters.
int ObjTreDeviceIdText(int n, char* text) {
    ObjTreDeviceDecl* decl = n >= 0 ? Identification(n) : NULL;
    if (!decl) return 0;
    xUtilCopyText(text, 256, xUtilMultiStrNth(decl->detect, 1));
    return 1;
}

int ObjTreDeviceIdType(int n, char* text) {
    ObjTreDeviceDecl* decl = n >= 0 ? Identification(n) : NULL;
    if (!decl) return 0;
    xUtilCopyText(text, 256, decl->typeName);
    return 1;
}

// Goes from an answer back to the type name. The comparison is exact and case-sensitive, and if
// several types expect the same answer the first in file order wins.
int ObjTreDeviceTypeById(const char* answer, char* text) {
    if (!answer || !text) return 0;
    ObjTreDeviceDecl* decl;
    // Ends when the numbers run out. Each step searches from the first file again, so the time
    // grows with the square of the declarations.
    for (int n = 0; (decl = Identification(n)); n++)
        if (strcmp(xUtilMultiStrNth(decl->detect, 1), answer) == 0) {
            xUtilCopyText(text, 256, decl->typeName);
            return 1;
        }
    return 0;
}
