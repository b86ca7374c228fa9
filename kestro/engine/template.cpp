// Templates: texts with "$" references to SNMP values, call arguments, device properties, terms
// and options, expanded in the item, function or map context. Command lines and log lines get
// forms of their own so that a device value stays one argument and one line.
#include "kestro/engine/objtreint.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The text being built: one fixed buffer; longer texts are cut at 255 characters.
struct TextBuilder {
    char text[256];
    size_t length = 0;
    void Put(char c) {
        if (length < sizeof text - 1) text[length++] = c;
    }
    void Put(const char* s) {
        while (*s)
            Put(*s++);
    }
};

struct ExpandContext {
    ObjTreContextRef ref;
    MonDevice* device;
    MonItem* item;
    void* data;
    int form;
};

} // namespace

// Expansions nest through terms, maps and instance numbers; a description whose terms or maps
// refer to themselves must end. Each thread counts its own nesting; once the limit is met every
// expansion on the way back gives none, and so does the reference of the outermost one.
static thread_local int g_expandDepth;
static thread_local int g_expandTripped;

static ObjTreHooks g_hooks;

void ObjTreSetHooks(const ObjTreHooks* hooks) {
    if (hooks)
        g_hooks = *hooks;
    else
        g_hooks = ObjTreHooks();
}

static uint32_t OptionValue(MonDevice* device, MonOption* option) {
    if (g_hooks.optionValue) return g_hooks.optionValue(device, option);
    return (uint32_t)(option->loaded ? option->value : option->defaultValue);
}

int ObjTreFormatDuration(uint32_t seconds, char* buffer) {
    if (g_hooks.formatDuration) return g_hooks.formatDuration(seconds, buffer);
    snprintf(buffer, 128, "%lu", (unsigned long)seconds);
    return 1;
}

int ObjTreFormatDateTime(uint32_t seconds1900, char* buffer) {
    if (g_hooks.formatDateTime) return g_hooks.formatDateTime(seconds1900, buffer);
    snprintf(buffer, 256, "%lu", (unsigned long)seconds1900);
    return 1;
}

static int IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Parses the reference behind a "$"; returns the characters it takes, 0 when it is none.
static size_t ParseRef(const char* text, std::string& name, std::string& format, bool& hasFormat) {
    hasFormat = false;
    if (text[0] == '(') {
        const char* close = strchr(text, ')');
        if (!close) return 0;
        const char* end = text + 1;
        while (*end && !IsBlank(*end) && *end != ')')
            end++;
        if (end == text + 1) return 0;
        name.assign(text + 1, end);
        if (*end == ')') return (size_t)(end + 1 - text);
        hasFormat = true;
        close = strchr(end, ')');
        format.assign(end, close);
        return (size_t)(close + 1 - text);
    }
    if (isalpha((unsigned char)text[0])) {
        name.assign(text, 1);
        return 1;
    }
    size_t n = 0;
    while (isdigit((unsigned char)text[n]))
        n++;
    name.assign(text, n);
    return n;
}

// The built-in names that need a device; 1 when name is one of them.
static int ResolveBuiltin(const std::string& name, MonDevice* device, int form, MonValue* out) {
    const char* n = name.c_str();
    if (ObjTreEqualI(n, "0") || ObjTreEqualI(n, "void")) {
        MonValueRelease(out);
    } else if (ObjTreEqualI(n, "a") || ObjTreEqualI(n, "address")) {
        MonValueSetIpAddr(out, device->address);
    } else if (ObjTreEqualI(n, "c") || ObjTreEqualI(n, "community")) {
        // A log line never carries the community in the clear.
        MonValueSetText(out, form == OBJTRE_EXPAND_LOG ? "********" : device->password);
    } else if (ObjTreEqualI(n, "n") || ObjTreEqualI(n, "name")) {
        MonValueSetText(out, device->name);
    } else if (ObjTreEqualI(n, "v") || ObjTreEqualI(n, "vendor")) {
        MonValueSetText(out, device->vendor);
    } else if (ObjTreEqualI(n, "e") || ObjTreEqualI(n, "error")) {
        MonValueSetInt(out, device->noAnswer || !device->responding ? 1 : 0);
    } else if (ObjTreEqualI(n, "d") || ObjTreEqualI(n, "details")) {
        MonValueSetInt(out, (uint32_t)device->details);
    } else {
        return 0;
    }
    return 1;
}

static size_t ResolveRefAs(const char* text, MonValue* out, const ExpandContext& c) {
    std::string name, format;
    bool hasFormat;
    size_t n = ParseRef(text, name, format, hasFormat);
    if (!n) return 0;
    MonValueRelease(out);
    if (c.ref && c.ref(name.c_str(), out, c.device, c.item, c.data)) {
    } else if (c.device && ResolveBuiltin(name, c.device, c.form, out)) {
    } else if (c.item &&
               (ObjTreEqualI(name.c_str(), "i") || ObjTreEqualI(name.c_str(), "instance"))) {
        ObjTreInstanceNumber(c.item, out);
    } else {
        ObjTreResolveName(name.c_str(), out, c.device, c.item);
    }
    if (hasFormat) ObjTreApplyFormat(out, format.c_str(), c.device, c.item);
    return n;
}

int ObjTreResolveRef(const char* text, MonValue* out, ObjTreContextRef context, MonDevice* device,
                     MonItem* item, void* data) {
    ExpandContext c = {context, device, item, data, OBJTRE_EXPAND_PLAIN};
    return (int)ResolveRefAs(text, out, c);
}

int ObjTreResolveName(const char* name, MonValue* out, MonDevice* device, MonItem* item) {
    MonValueRelease(out);
    for (int i = 0; item && i < item->termCount; i++) {
        ObjTreTerm* term = &item->terms[i];
        if (!ObjTreEqualI(term->name, name)) continue;
        ObjTreEvalExpr(term->expr.tokens, term->expr.count, item, out);
        return 1;
    }
    for (MonOption* option = device ? device->options : NULL; option; option = option->next) {
        if (!ObjTreEqualI(option->name, name)) continue;
        MonValueSetInt(out, OptionValue(device, option));
        return 1;
    }
    return 0;
}

// Backslashes at the end of the text built so far.
static size_t TrailingBackslashes(const TextBuilder& b) {
    size_t n = 0;
    while (n < b.length && b.text[b.length - 1 - n] == '\\')
        n++;
    return n;
}

// A reference's text as one command-line argument: quoted unless the template already opened
// a quoted part, with quotes and the backslashes before them escaped the way programs split
// their command lines; control characters become blanks.
static void PutArgument(TextBuilder& b, const char* text, bool inQuote, bool quoteFollows) {
    // A run of backslashes before a quote counts double; the run already written (also the
    // template's own, when the value adds none) gets its second half here.
    size_t run = TrailingBackslashes(b);
    auto quote = [&](bool literal) {
        for (size_t i = 0; i < run + (literal ? 1 : 0); i++)
            b.Put('\\');
        b.Put('"');
        run = 0;
    };
    if (!inQuote) quote(false);
    for (const char* p = text; *p; p++) {
        if (*p == '\\') {
            b.Put('\\');
            run++;
        } else if (*p == '"') {
            quote(true);
        } else {
            b.Put((unsigned char)*p < 0x20 || *p == 0x7F ? ' ' : *p);
            run = 0;
        }
    }
    if (!inQuote)
        quote(false);
    else if (quoteFollows)
        for (; run; run--)
            b.Put('\\');
}

static void PutLogText(TextBuilder& b, const char* text) {
    for (const char* p = text; *p; p++)
        b.Put((unsigned char)*p < 0x20 || *p == 0x7F ? ' ' : *p);
}

static void PutValue(TextBuilder& b, const MonValue* v) {
    char buf[MON_VALUE_TEXT_ROOM];
    b.Put(MonValueText(v, buf, sizeof buf));
}

static void Expand(const char* templ, const ExpandContext& c, bool emptyIsText, MonValue* out) {
    if (!templ) templ = "";
    bool outermost = g_expandDepth == 0;
    if (outermost) g_expandTripped = 0;
    MonValue result;
    MonValueInit(&result);
    if (g_expandDepth >= OBJTRE_MAX_EXPAND_DEPTH) {
        g_expandTripped = 1;
        MonValueRelease(out);
        return;
    }
    g_expandDepth++;

    TextBuilder b;
    bool used = false;
    MonValue held;
    MonValueInit(&held);
    bool haveHeld = false;
    bool inQuote = false; // inside a quoted part of a command-line template
    const char* p = templ;
    while (*p) {
        if (*p == '$' && p[1] != '$') {
            MonValue v;
            MonValueInit(&v);
            size_t n = ResolveRefAs(p + 1, &v, c);
            if (!n) { // a "$" that begins no reference is dropped
                p++;
                continue;
            }
            p += 1 + n;
            // The reference through which the limit was met gives none; the rest of the
            // outermost template stays.
            if (g_expandTripped) {
                MonValueRelease(&v);
                if (outermost) g_expandTripped = 0;
            }
            if (haveHeld) {
                PutValue(b, &held);
                MonValueRelease(&held);
                haveHeld = false;
                used = true;
            }
            char buf[MON_VALUE_TEXT_ROOM];
            if (c.form == OBJTRE_EXPAND_COMMAND) {
                PutArgument(b, MonValueText(&v, buf, sizeof buf), inQuote, *p == '"');
                used = true;
            } else if (c.form == OBJTRE_EXPAND_LOG) {
                PutLogText(b, MonValueText(&v, buf, sizeof buf));
                used = true;
            } else if (used) {
                PutValue(b, &v);
            } else {
                held = v; // a reference alone keeps its kind
                haveHeld = true;
                continue;
            }
            MonValueRelease(&v);
            continue;
        }
        if (haveHeld) {
            PutValue(b, &held);
            MonValueRelease(&held);
            haveHeld = false;
        }
        char ch = *p;
        p += *p == '$' ? 2 : 1; // "$$" stands for one "$"
        // The quote state follows the text built, as the started program will split it.
        if (ch == '"' && TrailingBackslashes(b) % 2 == 0) inQuote = !inQuote;
        b.Put(ch);
        used = true;
    }
    g_expandDepth--;

    if (g_expandTripped) {
        MonValueRelease(&held);
    } else if (used) {
        b.text[b.length] = 0;
        MonValueSetText(&result, b.text);
    } else if (haveHeld) {
        result = held;
    } else if (emptyIsText && !*templ) {
        MonValueSetText(&result, "");
    }
    MonValueRelease(out);
    *out = result;
}

// The number N of a $N name, read as decimal ("010" is 10); 0 for a name that is no number.
static uint32_t RefNumber(const char* name) {
    size_t digits = strspn(name, "0123456789");
    if (!digits || name[digits] || digits > 9) return 0;
    return (uint32_t)strtoul(name, NULL, 10);
}

int ObjTreItemVarRef(const char* name, MonValue* out, MonDevice* device, MonItem* item,
                     void* data) {
    (void)device;
    (void)data;
    uint32_t n = RefNumber(name);
    if (n == 0) return 0;
    MonValueRelease(out);
    if (!item || !item->device || n > (uint32_t)item->useCount) return 1;
    const MonQueryVar* var = &item->uses[n - 1];
    int found = g_hooks.variableValue ? g_hooks.variableValue(var, item->device, out)
                                      : SnmpGetCachedValue(&var->oid, item->device->address, out);
    if (!found) MonValueRelease(out);
    return 1;
}

int ObjTreGetArg(const ObjTreArgs* args, int n, MonValue* out) {
    MonValueRelease(out);
    if (!args || n < 1 || n > args->count) return 0;
    return MonValueCopy(out, &args->values[n - 1]);
}

int ObjTreArgRef(const char* name, MonValue* out, MonDevice* device, MonItem* item, void* data) {
    (void)device;
    (void)item;
    uint32_t n = RefNumber(name);
    if (n == 0) return 0;
    ObjTreGetArg((const ObjTreArgs*)data, n > 0x7FFFFFFF ? 0 : (int)n, out);
    return 1;
}

int ObjTreFromRef(const char* name, MonValue* out, MonDevice* device, MonItem* item, void* data) {
    (void)device;
    (void)item;
    if (strcmp(name, "f") != 0 && strcmp(name, "from") != 0) return 0;
    MonValueCopy(out, (const MonValue*)data);
    return 1;
}

int ObjTreExpandItemText(const char* templ, MonItem* item, MonValue* out) {
    ExpandContext c = {ObjTreItemVarRef, item ? item->device : NULL, item, NULL,
                       OBJTRE_EXPAND_PLAIN};
    Expand(templ, c, true, out);
    return 1;
}

int ObjTreExpandFunctionTextAs(const char* templ, const MonValue* args, int argCount,
                               MonDevice* device, MonItem* item, int form, MonValue* out) {
    ObjTreArgs a = {(MonValue*)args, argCount};
    ExpandContext c = {ObjTreArgRef, device, item, &a, form};
    Expand(templ, c, false, out);
    return 1;
}

int ObjTreExpandFunctionText(const char* templ, const MonValue* args, int argCount,
                             MonDevice* device, MonItem* item, MonValue* out) {
    return ObjTreExpandFunctionTextAs(templ, args, argCount, device, item, OBJTRE_EXPAND_PLAIN,
                                      out);
}

int ObjTreExpandMapText(const char* templ, MonDevice* device, MonValue* value) {
    MonValue from;
    MonValueInit(&from);
    MonValueCopy(&from, value);
    ExpandContext c = {ObjTreFromRef, device, NULL, &from, OBJTRE_EXPAND_PLAIN};
    Expand(templ, c, false, value);
    MonValueRelease(&from);
    return 1;
}

int ObjTreInstanceNumber(MonItem* item, MonValue* out) {
    uint32_t n = 1;
    const char* colon = item->reference ? strchr(item->reference, ':') : NULL;
    if (colon && item->parent) {
        MonValue v;
        MonValueInit(&v);
        ObjTreExpandItemText(colon + 1, item->parent, &v);
        n = MonValueInt(&v);
        MonValueRelease(&v);
    } else if (colon) {
        n = MonValueReadNumber(colon + 1, NULL);
    }
    MonValueSetInt(out, n + (uint32_t)item->cloneIndex);
    return 1;
}

void ObjTreAppendArg(ObjTreArgs* args, MonValue* v) {
    MonValue* grown =
        (MonValue*)realloc(args->values, (size_t)(args->count + 1) * sizeof(MonValue));
    if (!grown) {
        MonValueRelease(v);
        return;
    }
    args->values = grown;
    args->values[args->count++] = *v;
}

int ObjTreParseArgs(const char* text, MonDevice* device, MonItem* item, ObjTreArgs* args) {
    const char* p = text ? text : "";
    int added = 0;
    while (*p) {
        MonValue v;
        MonValueInit(&v);
        if (p[0] == '$' && p[1] != '$') {
            size_t n = (size_t)ObjTreResolveRef(p + 1, &v, ObjTreItemVarRef, device, item, NULL);
            if (n) {
                p += 1 + n;
                if (*p == ':') p++;
                ObjTreAppendArg(args, &v);
                added++;
                continue;
            }
        }
        const char* end = strchr(p, ':');
        if (!end) end = p + strlen(p);
        std::string element(p, end);
        p = *end ? end + 1 : end;
        int complete = 0;
        uint32_t number = MonValueReadNumber(element.c_str(), &complete);
        if (element.compare(0, 2, "$$") == 0)
            MonValueSetText(&v, element.c_str() + 1);
        else if (complete && number != 0xFFFFFFFFu)
            MonValueSetInt(&v, number);
        else
            MonValueSetText(&v, element.c_str());
        ObjTreAppendArg(args, &v);
        added++;
    }
    return added;
}

void ObjTreFreeArgs(ObjTreArgs* args) {
    for (int i = 0; i < args->count; i++)
        MonValueRelease(&args->values[i]);
    free(args->values);
    args->values = NULL;
    args->count = 0;
}
