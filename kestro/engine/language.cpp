// Reader of the object-tree description language: physical and logical lines, values with
// quotes, escapes and string references, string tables, language selection, the five kinds of
// declaration with their attributes, and inheritance from earlier declarations of a file.
// Bad lines are reported and skipped; reading always goes on.
#include "kestro/engine/objtreint.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

// The id itself travels in the data pointer of the hash pair; it is cast back on reading and must
// not be dereferenced.
#define KW(name, id)                                                                               \
    { (void*)(INT_PTR)(id), name }
// The ids have to agree with the OBJTRE_KW_ constants. They do not follow the order of the rows
// ("function" is 18, "from" 17), so an id is searched for and not used as an index. The row with
// the NULL key ends the table.
const XUtilHashPair ObjTreKeywords[OBJTRE_KEYWORD_COUNT + 1] = {
    KW("action", 1),      KW("childs", 2),       KW("clone", 3),     KW("connect", 4),
    KW("detect", 5),      KW("device", 6),       KW("display", 7),   KW("enter", 8),
    KW("error", 9),       KW("event", 10),       KW("execute", 11),  KW("exechidden", 12),
    KW("execplugin", 13), KW("exit", 14),        KW("flags", 15),    KW("flash", 16),
    KW("function", 18),   KW("from", 17),        KW("hide", 19),     KW("image", 20),
    KW("infotip", 21),    KW("item", 22),        KW("language", 23), KW("leave", 24),
    KW("log", 25),        KW("map", 26),         KW("menu", 27),     KW("menudef", 28),
    KW("menuex", 29),     KW("name", 30),        KW("option", 31),   KW("plugin", 32),
    KW("plugins", 33),    KW("query", 34),       KW("refresh", 35),  KW("register", 36),
    KW("root", 37),       KW("set", 38),         KW("setevent", 39), KW("states", 40),
    KW("string", 41),     KW("stringtable", 42), KW("term", 43),     KW("text", 44),
    KW("to", 45),         KW("uses", 46),        KW("vendor", 47),   {NULL, NULL},
};
#undef KW

// Built on first use and released by ObjTreFreeAll, after which the next lookup builds it again.
static XUtilHash* g_keywords;
// The loaded files in load order. The list owns them and their declarations until ObjTreFreeAll.
static ObjTreFile* g_files;

// ---------------------------------------------------------------------------------------------
// Small shared helpers

void ObjTreMsAppend(std::string& list, const char* text, size_t length) {
    // While a multi-string is being built, the string holds terminated entries without the closing
    // empty one: "a" and "b" are stored as a, 0, b, 0. Such strings can be joined by plain
    // appending.
    list.append(text, length);
    list.push_back('\0');
}

void ObjTreMsAppendAll(std::string& list, const char* entries) {
    for (const char* p = entries; p && *p; p += strlen(p) + 1)
        ObjTreMsAppend(list, p);
}

// Adds the closing terminator and returns a malloc copy the caller frees. A list without entries
// gives a single 0 byte, not NULL; NULL means out of memory.
char* ObjTreMsFinish(const std::string& list) {
    char* copy = (char*)malloc(list.size() + 1);
    if (!copy) return NULL;
    memcpy(copy, list.data(), list.size());
    copy[list.size()] = 0;
    return copy;
}

// Splits at blanks and tabs without regard to quotes or parentheses. A missing text gives no
// words.
std::vector<std::string> ObjTreSplitWords(const char* text) {
    std::vector<std::string> words;
    const char* p = text ? text : "";
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t')
            p++;
        words.emplace_back(start, p);
    }
    return words;
}

char* ObjTreDup(const char* text) {
    if (!text) return NULL;
    size_t n = strlen(text) + 1;
    char* copy = (char*)malloc(n);
    if (copy) memcpy(copy, text, n);
    return copy;
}

static XUtilHash* KeywordHash(void) {
    if (!g_keywords) g_keywords = xUtilHashFromArray(ObjTreKeywords);
    return g_keywords;
}

// Gives the table's own spelling of a keyword, which ObjTreParseDeclaration stores as the first
// entry of an action.
static const char* KeywordName(int id) {
    for (const XUtilHashPair* k = ObjTreKeywords; k->key; k++)
        if ((int)(INT_PTR)k->data == id) return k->key;
    return "";
}

// A word that is not in the table finds no data, and the NULL turns into id 0.
int ObjTreKeywordId(const char* word) {
    return (int)(INT_PTR)xUtilHashFind(KeywordHash(), word);
}

ObjTreFile* ObjTreGetFiles(void) {
    return g_files;
}

// A line list is an array of multi-strings closed by a NULL pointer; a missing array counts as
// empty.
int ObjTreLineListCount(char* const* list) {
    int n = 0;
    while (list && list[n])
        n++;
    return n;
}

// Appends a copy of values. The array grows by one line at a time, with room for the closing NULL.
// Returns 0 when memory runs out; the list is still properly closed then, because a failed copy
// leaves NULL in the new place.
int ObjTreLineListAppend(char*** list, const char* values) {
    int n = ObjTreLineListCount(*list);
    char** grown = (char**)realloc(*list, (size_t)(n + 2) * sizeof(char*));
    if (!grown) return 0;
    grown[n] = xUtilMultiStrDup(values);
    grown[n + 1] = NULL;
    *list = grown;
    return grown[n] != NULL;
}

void ObjTreLineListFree(char** list) {
    for (int i = 0; list && list[i]; i++)
        free(list[i]);
    free(list);
}

// Prints the file's name without its directories and the reader's current line.
// ObjTreParseDeclaration sets that line back for a while to report trouble at the declaration.
void ObjTreError(ObjTreReader* reader, const char* format, ...) {
    const char* name = reader->path ? reader->path : "";
    // Both separators occur: the file search keeps the pattern's own form.
    for (const char* p = name; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    printf("ObjTre: %s(%d): ", name, reader->line);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// Lines

int ObjTreIsBlank(const char* text) {
    // A line that holds only a comment counts as blank, since ";" starts one.
    while (ObjTreIsWhite(*text))
        text++;
    return *text == 0 || *text == ';';
}

// A "\" followed only by white space or a comment joins the next physical line.
static int ObjTreIsContinuation(const char* p) {
    return *p == '\\' && ObjTreIsBlank(p + 1);
}

// Reads the next line that is not blank into the reader's buffer and cuts the newline. Skipped
// lines still count for the line number. The buffer is overwritten and may move, so pointers into
// it are invalid after the call.
int ObjTreReadPhysicalLine(ObjTreReader* reader) {
    for (;;) {
        if (!fgets(reader->buffer, (int)reader->bufferSize, reader->file)) return 0;
        size_t length = strlen(reader->buffer);
        // A full buffer without a newline at its end means that fgets stopped in the middle of a
        // line. The buffer grows by 1024 bytes and the reading goes on behind the text it has,
        // over its terminator.
        while (length == reader->bufferSize - 1 && reader->buffer[length - 1] != '\n') {
            char* grown = (char*)realloc(reader->buffer, reader->bufferSize + 1024);
            if (!grown) break;
            reader->buffer = grown;
            reader->bufferSize += 1024;
            if (!fgets(reader->buffer + length, (int)(reader->bufferSize - length), reader->file))
                break;
            length += strlen(reader->buffer + length);
        }
        reader->line++;
        char* newline = strchr(reader->buffer, '\n');
        if (newline) *newline = 0;
        if (!ObjTreIsBlank(reader->buffer)) return 1;
    }
}

namespace {

// The scanner's position in the current physical line.
struct Scan {
    // p points into the reader's buffer and must be set anew after each physical line that is
    // read, as ContinueLine does.
    ObjTreReader* reader;
    const char* p;
};

// The value being built and what is known of its quoted parts.
struct ValueScan {
    // out keeps the quotes while the value is scanned; FinishValue decides whether they go. An
    // escaped quote looks the same in out, so the closing one has to be remembered by position.
    // wordStart tells whether a string reference may begin here.
    std::string out;
    int parts = 0;                        // quoted parts; joined ones count once
    size_t lastClose = std::string::npos; // where the last quoted part's closing quote is
    bool wordStart = true;
};

} // namespace

// Goes on in the next physical line; at the end of the file the text ends.
static void ContinueLine(Scan& s) {
    // Blank and comment lines between a "\" and the text that continues it are skipped by the
    // physical reader.
    if (!ObjTreReadPhysicalLine(s.reader)) {
        s.p = "";
        return;
    }
    s.p = s.reader->buffer;
    while (ObjTreIsWhite(*s.p))
        s.p++;
}

// Follows continuations, so p may be in a later physical line afterwards. It stops at a ";" and
// leaves the comment to the caller.
static void SkipWhite(Scan& s) {
    for (;;) {
        while (ObjTreIsWhite(*s.p))
            s.p++;
        if (!ObjTreIsContinuation(s.p)) return;
        ContinueLine(s);
    }
}

// Only white space behind the last quoted part: a new quoted part joins it.
static bool JoinsLastPart(const ValueScan& v) {
    if (v.lastClose == std::string::npos) return false;
    for (size_t i = v.lastClose + 1; i < v.out.size(); i++)
        if (!ObjTreIsWhite(v.out[i])) return false;
    return true;
}

// Joining cuts the last closing quote and the blanks behind it, so the new text goes on inside the
// old part. For "ab" "cd" the closing quote is at index 3; out shrinks to "ab without its closing
// quote, and the result is "abcd" as one part.
static void OpenQuotedPart(ValueScan& v) {
    if (JoinsLastPart(v)) {
        v.out.resize(v.lastClose);
    } else {
        v.out += '"';
        v.parts++;
    }
}

static char Unescape(char c) {
    switch (c) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    default:
        return c; // \" \' \\ and any other character stand for themselves
    }
}

// Stop characters and ";" are plain text between quotes. A quoted part ends with its physical line
// at the latest, as continuation is not looked for here; a longer text is written as several parts
// joined by "\".
static void ScanQuoted(Scan& s, ValueScan& v) {
    OpenQuotedPart(v);
    s.p++;
    while (*s.p) {
        char c = *s.p++;
        if (c == '\\') {
            if (!*s.p) break;
            v.out += Unescape(*s.p++);
        } else if (c == '"') {
            v.out += '"';
            v.lastClose = v.out.size() - 1;
            break;
        } else {
            v.out += c;
        }
    }
    // A reference may follow directly behind a closing quote.
    v.wordStart = true;
}

// A word str.KEY becomes the table's text as a quoted part; an unknown key stays as written.
static void ScanStringRef(Scan& s, ValueScan& v, const char* stops) {
    const char* end = s.p;
    while (*end && !ObjTreIsWhite(*end) && *end != '"' && !strchr(stops, *end))
        end++;
    // The key starts behind the four characters of "str.".
    std::string key(s.p + 4, end);
    const char* text = (const char*)xUtilHashFind(s.reader->strings, key.c_str());
    if (text) {
        OpenQuotedPart(v);
        // The table's text goes in as it is and is not scanned again, so commas or semicolons in
        // it do not split the value. As a quoted part it joins its neighbours: with HELLO as Hi,
        // str.HELLO " there" gives "Hi there".
        v.out += text;
        v.out += '"';
        v.lastClose = v.out.size() - 1;
    } else {
        v.out.append(s.p, end);
    }
    s.p = end;
    v.wordStart = false;
}

// Scans a value up to a stop character outside quotes; returns that character (0 at the end).
static char ObjTreScanValue(Scan& s, ValueScan& v, const char* stops) {
    for (;;) {
        char c = *s.p;
        if (!c) return 0;
        // This test has to come before the one for stop characters, because "\" is one of them and
        // a continued line would otherwise end the value.
        if (ObjTreIsContinuation(s.p)) {
            ContinueLine(s);
            continue;
        }
        // strchr would also find the terminator of stops; c cannot be 0 here because the end of
        // the text was handled first.
        if (strchr(stops, c)) return c;
        if (c == '"') {
            ScanQuoted(s, v);
        } else if (v.wordStart && strncmp(s.p, "str.", 4) == 0) {
            ScanStringRef(s, v, stops);
        } else {
            v.out += c;
            s.p++;
            v.wordStart = ObjTreIsWhite(c);
        }
    }
}

// Cuts trailing white space and the quotes of a value that is one quoted part.
static void FinishValue(ValueScan& v) {
    // Blanks inside the quotes survive, since the closing quote stops the trimming. Quotes are
    // removed when a single part spans the whole value; in "a" b they stay, as the value does not
    // end with a quote.
    while (!v.out.empty() && ObjTreIsWhite(v.out.back()))
        v.out.pop_back();
    if (v.parts == 1 && v.out.size() > 1 && v.out.front() == '"' && v.out.back() == '"')
        v.out = v.out.substr(1, v.out.size() - 2);
}

// An empty value ends a multi-string; whatever follows it on the line is lost.
static void AddValue(std::string& list, bool& ended, const std::string& value) {
    // A multi-string cannot hold an empty entry, because that marks its end. Therefore a,,b keeps
    // only a, and an empty pair of quotes ends the list in the same way.
    if (ended) return;
    if (value.empty()) {
        ended = true;
        return;
    }
    ObjTreMsAppend(list, value.c_str(), value.size());
}

// Reads the constraints list behind "<"; 0 when it does not end with ">".
static int ReadConstraints(Scan& s, std::string& list) {
    // Starts on the "<" and, on success, leaves p behind the ">". An empty list between them is
    // accepted and means the same as no constraints.
    bool ended = false;
    s.p++;
    for (;;) {
        SkipWhite(s);
        ValueScan v;
        char stop = ObjTreScanValue(s, v, ";,>\\");
        FinishValue(v);
        AddValue(list, ended, v.out);
        if (stop == ',') {
            s.p++;
        } else if (stop == '>') {
            s.p++;
            return 1;
        } else {
            ObjTreError(s.reader, "Missing '>' after constraits list\n");
            return 0;
        }
    }
}

// Copies a built multi-string into one of the line's buffers, growing it in steps of 256.
static void StoreList(char** buffer, size_t* size, const std::string& list) {
    // Two terminators are reserved, so that even a list without entries ends with an empty entry.
    // A need of 300 bytes takes a buffer of 256 to 512.
    size_t need = list.size() + 2;
    if (need > *size) {
        size_t grown = *size;
        while (grown < need)
            grown += 256;
        char* p = (char*)realloc(*buffer, grown);
        // The old buffer is still valid after a failed realloc; the list is stored as empty and
        // not cut in the middle of an entry. This needs the buffer to have at least two bytes from
        // the start.
        if (!p) {
            (*buffer)[0] = (*buffer)[1] = 0;
            return;
        }
        *buffer = p;
        *size = grown;
    }
    memcpy(*buffer, list.data(), list.size());
    (*buffer)[list.size()] = 0;
    (*buffer)[list.size() + 1] = 0;
}

// For other keywords "<" is ordinary text, which attribute lines need for values such as
// <inherited>. A device is not listed because its kind has no constraints field.
static int TakesConstraints(int keyword) {
    return keyword == OBJTRE_KW_ITEM || keyword == OBJTRE_KW_FUNCTION || keyword == OBJTRE_KW_MAP ||
           keyword == OBJTRE_KW_PLUGIN;
}

// Reads one logical line into its keyword id, constraints and values. Returns 0 only at the end of
// the file: a line with an unknown keyword or a broken list is delivered too, so that the callers
// can go on behind it. The buffers of line are reused, so their content lasts until the next call.
int ObjTreReadLine(ObjTreReader* reader, ObjTreLine* line) {
    if (!ObjTreReadPhysicalLine(reader)) return 0;
    Scan s = {reader, reader->buffer};
    std::string constraints, values;

    while (ObjTreIsWhite(*s.p))
        s.p++;
    std::string word;
    while (*s.p && !strchr(";,< \"\\", *s.p))
        word += *s.p++;
    while (!word.empty() && ObjTreIsWhite(word.back()))
        word.pop_back();
    line->keyword = ObjTreKeywordId(word.c_str());

    SkipWhite(s);
    bool constrained = TakesConstraints(line->keyword);
    bool listOk = true;
    if (constrained && *s.p == '<') {
        listOk = ReadConstraints(s, constraints) != 0;
        // One list per line: after it, a "<" in the values is plain text.
        constrained = false;
        SkipWhite(s);
    }
    if (listOk && *s.p && *s.p != ';') {
        bool ended = false;
        bool first = true;
        char stop;
        for (;;) {
            // Skipping here, before each value, lets a list go on in the next line after a comma.
            SkipWhite(s);
            ValueScan v;
            // A declaration's constraints may also stand behind its name.
            stop = ObjTreScanValue(s, v, first && constrained ? ";,\\<" : ";,\\");
            if (stop == '<') {
                if (!ReadConstraints(s, constraints)) {
                    listOk = false;
                    break;
                }
                // The scan goes on in the same value, so that what stands around the constraints
                // becomes one entry: item a <x> : b gives the value "a  : b", which
                // ObjTreSplitBases takes apart.
                stop = ObjTreScanValue(s, v, ";,\\");
            }
            first = false;
            FinishValue(v);
            AddValue(values, ended, v.out);
            if (stop != ',') break;
            s.p++;
        }
        if (listOk) {
            SkipWhite(s);
            if (*s.p && *s.p != ';') ObjTreError(reader, "Unrecognized stuff: %s\n", s.p);
        }
    }
    // When the constraints list is broken the values are dropped as well, as it is unclear where
    // they would begin.
    if (!listOk) values.clear();
    StoreList(&line->constraints, &line->constraintsSize, constraints);
    StoreList(&line->values, &line->valuesSize, values);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// String tables and the top level

int ObjTreNextDeclaration(ObjTreReader* reader, ObjTreLine* line) {
    // Handles the string tables itself and returns with the next line of another kind. Both the
    // top level and the attribute loop read through it, so the texts of a table are in the hash
    // before the lines behind it are scanned.
    for (;;) {
        if (!ObjTreReadLine(reader, line)) return 0;
        if (line->keyword == OBJTRE_KW_STRINGTABLE) {
            const char* name = xUtilMultiStrNth(line->values, 0);
            // The first table is loaded whatever its language if no declaration precedes it, and
            // so serves as fallback. Later tables are loaded only when their name is the reader's
            // language; their texts go into the same hash.
            if (reader->stringState == OBJTRE_STRINGS_NONE || ObjTreEqualI(name, reader->language))
                reader->stringState = OBJTRE_STRINGS_LOADING;
            else
                reader->stringState = OBJTRE_STRINGS_SKIPPING;
            continue;
        }
        // A string line belongs to the table above it and is passed over when that table is
        // skipped. Once a declaration line has been seen, it is handed to the caller like other
        // lines.
        if (line->keyword == OBJTRE_KW_STRING &&
            reader->stringState != OBJTRE_STRINGS_DECLARATIONS) {
            if (reader->stringState == OBJTRE_STRINGS_LOADING &&
                xUtilMultiStrCount(line->values) >= 2) {
                char* text = ObjTreDup(xUtilMultiStrNth(line->values, 1));
                // The hash owns the text once it has been stored, so it is freed here only when
                // storing fails.
                if (text && !xUtilHashSet(reader->strings, line->values, text)) free(text);
            }
            continue;
        }
        // Ends the table, so string lines are no longer collected until another stringtable line.
        reader->stringState = OBJTRE_STRINGS_DECLARATIONS;
        return 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Declarations, described once per kind so that parsing, inheritance and freeing are shared

namespace {

// Ties a keyword to the field it fills. The field must be a char* holding a malloc multi-string,
// because Field and FreeDecl treat it as one.
struct DeclAttr {
    int keyword;
    size_t offset;
};

// Lets one set of functions handle the five declaration structs through offsets. A new attribute
// needs a field and a row in its kind's table; parsing, inheriting and freeing then include it.
struct DeclKind {
    size_t size;
    size_t headOffset; // list head in ObjTreFile
    size_t nameOffset;
    ptrdiff_t constraintsOffset; // -1: the kind has none
    size_t nextOffset;
    int linesKeyword; // 0: the kind has no line list
    ptrdiff_t linesOffset;
    const DeclAttr* attrs;
    int attrCount;
};

} // namespace

#define ATTR(type, kw, field)                                                                      \
    { kw, offsetof(type, field) }

// The option keyword is missing here on purpose: it may occur several times and goes into the line
// list named in kDeviceKind.
static const DeclAttr kDeviceAttrs[] = {
    ATTR(ObjTreDeviceDecl, OBJTRE_KW_NAME, name),
    ATTR(ObjTreDeviceDecl, OBJTRE_KW_VENDOR, vendor),
    ATTR(ObjTreDeviceDecl, OBJTRE_KW_ROOT, root),
    ATTR(ObjTreDeviceDecl, OBJTRE_KW_DETECT, detect),
    ATTR(ObjTreDeviceDecl, OBJTRE_KW_REGISTER, reg),
    ATTR(ObjTreDeviceDecl, OBJTRE_KW_CHILDS, childs),
    ATTR(ObjTreDeviceDecl, OBJTRE_KW_DISPLAY, display),
    ATTR(ObjTreDeviceDecl, OBJTRE_KW_PLUGINS, plugins),
};
// The term lines are collected in the item's line list and are not an attribute. Here action is an
// ordinary keyword, unlike in a function.
static const DeclAttr kItemAttrs[] = {
    ATTR(ObjTreItemDecl, OBJTRE_KW_USES, uses),
    ATTR(ObjTreItemDecl, OBJTRE_KW_STATES, states),
    ATTR(ObjTreItemDecl, OBJTRE_KW_TEXT, text),
    ATTR(ObjTreItemDecl, OBJTRE_KW_IMAGE, image),
    ATTR(ObjTreItemDecl, OBJTRE_KW_FLAGS, flags),
    ATTR(ObjTreItemDecl, OBJTRE_KW_ACTION, action),
    ATTR(ObjTreItemDecl, OBJTRE_KW_REFRESH, refresh),
    ATTR(ObjTreItemDecl, OBJTRE_KW_CHILDS, childs),
};
// The action keywords all set the one action attribute, which keeps its keyword as first entry.
#define ACTION_ATTR (-1)
static const DeclAttr kFunctionAttrs[] = {
    ATTR(ObjTreFunctionDecl, OBJTRE_KW_TEXT, text),
    ATTR(ObjTreFunctionDecl, OBJTRE_KW_QUERY, query),
    ATTR(ObjTreFunctionDecl, ACTION_ATTR, action),
};
static const DeclAttr kMapAttrs[] = {
    ATTR(ObjTreMapDecl, OBJTRE_KW_FROM, from),
    ATTR(ObjTreMapDecl, OBJTRE_KW_TO, to),
};
static const DeclAttr kPluginAttrs[] = {
    ATTR(ObjTrePluginDecl, OBJTRE_KW_USES, uses),
};
#undef ATTR

#define COUNT(a) (int)(sizeof(a) / sizeof(a[0]))
// A device has no constraints, so FindDecl, which reads that field without asking, must not be
// used with this kind.
static const DeclKind kDeviceKind = {sizeof(ObjTreDeviceDecl),
                                     offsetof(ObjTreFile, devices),
                                     offsetof(ObjTreDeviceDecl, typeName),
                                     -1,
                                     offsetof(ObjTreDeviceDecl, next),
                                     OBJTRE_KW_OPTION,
                                     offsetof(ObjTreDeviceDecl, options),
                                     kDeviceAttrs,
                                     COUNT(kDeviceAttrs)};
static const DeclKind kItemKind = {sizeof(ObjTreItemDecl),
                                   offsetof(ObjTreFile, items),
                                   offsetof(ObjTreItemDecl, name),
                                   offsetof(ObjTreItemDecl, constraints),
                                   offsetof(ObjTreItemDecl, next),
                                   OBJTRE_KW_TERM,
                                   offsetof(ObjTreItemDecl, terms),
                                   kItemAttrs,
                                   COUNT(kItemAttrs)};
static const DeclKind kFunctionKind = {sizeof(ObjTreFunctionDecl),
                                       offsetof(ObjTreFile, functions),
                                       offsetof(ObjTreFunctionDecl, name),
                                       offsetof(ObjTreFunctionDecl, constraints),
                                       offsetof(ObjTreFunctionDecl, next),
                                       0,
                                       -1,
                                       kFunctionAttrs,
                                       COUNT(kFunctionAttrs)};
static const DeclKind kMapKind = {sizeof(ObjTreMapDecl),
                                  offsetof(ObjTreFile, maps),
                                  offsetof(ObjTreMapDecl, name),
                                  offsetof(ObjTreMapDecl, constraints),
                                  offsetof(ObjTreMapDecl, next),
                                  0,
                                  -1,
                                  kMapAttrs,
                                  COUNT(kMapAttrs)};
static const DeclKind kPluginKind = {sizeof(ObjTrePluginDecl),
                                     offsetof(ObjTreFile, plugins),
                                     offsetof(ObjTrePluginDecl, name),
                                     offsetof(ObjTrePluginDecl, constraints),
                                     offsetof(ObjTrePluginDecl, next),
                                     0,
                                     -1,
                                     kPluginAttrs,
                                     COUNT(kPluginAttrs)};
#undef COUNT

// Returns a reference, so that callers can replace the pointer in the struct and not just read it.
static char*& Field(void* decl, size_t offset) {
    return *(char**)((char*)decl + offset);
}
// Valid only for a kind with a linesKeyword; for the others the offset is -1.
static char**& Lines(void* decl, const DeclKind& kind) {
    return *(char***)((char*)decl + kind.linesOffset);
}
static void*& Next(void* decl, const DeclKind& kind) {
    return *(void**)((char*)decl + kind.nextOffset);
}

static int IsActionKeyword(int keyword) {
    switch (keyword) {
    case OBJTRE_KW_EXECUTE:
    case OBJTRE_KW_EXECHIDDEN:
    case OBJTRE_KW_EXECPLUGIN:
    case OBJTRE_KW_INFOTIP:
    case OBJTRE_KW_LOG:
    case OBJTRE_KW_SET:
    case OBJTRE_KW_SETEVENT:
        return 1;
    default:
        return 0;
    }
}

// The attribute a line's keyword sets in a declaration of the kind, or NULL.
static const DeclAttr* FindAttr(const DeclKind& kind, int keyword) {
    if (keyword == OBJTRE_KW_NONE) return NULL;
    // Seven keywords share one field in a function, so they are mapped to the one row that stands
    // for them. Other kinds look their keywords up unchanged.
    if (&kind == &kFunctionKind && IsActionKeyword(keyword)) keyword = ACTION_ATTR;
    for (int i = 0; i < kind.attrCount; i++)
        if (kind.attrs[i].keyword == keyword) return &kind.attrs[i];
    // NULL ends the declaration being read: the line is either the next declaration or something
    // the top level has to deal with.
    return NULL;
}

// Frees the name, constraints, attributes and lines through the kind's tables; fields that were
// not set are NULL, as the declaration was zeroed.
static void FreeDecl(void* decl, const DeclKind& kind) {
    free(Field(decl, kind.nameOffset));
    if (kind.constraintsOffset >= 0) free(Field(decl, (size_t)kind.constraintsOffset));
    for (int i = 0; i < kind.attrCount; i++)
        free(Field(decl, kind.attrs[i].offset));
    if (kind.linesKeyword) ObjTreLineListFree(Lines(decl, kind));
    free(decl);
}

static void FreeDecls(void* first, const DeclKind& kind) {
    while (first) {
        void* next = Next(first, kind);
        FreeDecl(first, kind);
        first = next;
    }
}

// An empty list counts as none.
static int HasConstraints(void* decl, const DeclKind& kind) {
    if (kind.constraintsOffset < 0) return 0;
    const char* c = Field(decl, (size_t)kind.constraintsOffset);
    return c && *c;
}

// A new list whose first entry equal to marker (case-insensitive) is replaced by the entries.
static char* ReplaceEntry(const char* list, int index, const std::string& entries) {
    // entries has its own terminators but no closing one, so appending it puts the entries in the
    // middle: a, <inherited>, b with x, y becomes a, x, y, b.
    std::string result;
    int i = 0;
    for (const char* p = list; *p; p += strlen(p) + 1, i++) {
        if (i == index)
            result += entries;
        else
            ObjTreMsAppend(result, p);
    }
    return ObjTreMsFinish(result);
}

static void ObjTreInheritAttribute(ObjTreReader* reader, void* decl, size_t offset,
                                   const std::vector<void*>& bases) {
    // Only bases with a non-empty value count, so two bases do not clash when just one of them
    // sets the attribute.
    std::vector<const char*> having;
    for (void* base : bases) {
        const char* value = Field(base, offset);
        if (value && *value) having.push_back(value);
    }
    char*& own = Field(decl, offset);
    int inherited = own ? xUtilMultiStrIndexI(own, "<inherited>") : -1;
    int merge = own ? xUtilMultiStrIndexI(own, "<inherited-merge>") : -1;
    // With a single value, an attribute that was not written takes it, and a written one takes it
    // at the place of its marker; without a marker the declaration's own value wins.
    if (having.size() == 1 && !own) {
        own = xUtilMultiStrDup(having[0]);
    } else if (having.size() == 1 && inherited >= 0) {
        std::string entries;
        ObjTreMsAppendAll(entries, having[0]);
        char* replaced = ReplaceEntry(own, inherited, entries);
        free(own);
        own = replaced;
    } else if (!having.empty() && merge >= 0) {
        std::string entries;
        for (const char* value : having)
            ObjTreMsAppendAll(entries, value);
        char* replaced = ReplaceEntry(own, merge, entries);
        free(own);
        own = replaced;
    } else if (having.size() >= 2) {
        ObjTreError(reader, "Deriving from multiple objects with overlapping attributes!\n");
    }
}

static void ObjTreInheritLines(void* decl, const DeclKind& kind, const std::vector<void*>& bases) {
    // A base may be the declaration itself: take every count before appending.
    std::vector<int> counts;
    for (void* base : bases)
        counts.push_back(ObjTreLineListCount(Lines(base, kind)));
    // The inherited lines go behind the declaration's own, base by base, without a marker. Each
    // line is fetched anew from its list, because appending can move the array when the base is
    // the declaration itself; the strings stay where they are.
    for (size_t b = 0; b < bases.size(); b++)
        for (int i = 0; i < counts[b]; i++)
            ObjTreLineListAppend(&Lines(decl, kind), Lines(bases[b], kind)[i]);
}

static void ObjTreInherit(ObjTreReader* reader, ObjTreFile* file, void* decl, const DeclKind& kind,
                          const char* baseNames) {
    // A base is searched in the same file and by exact name, and must have no constraints; the
    // first match wins and an unknown name is ignored. The new declaration is already at the end
    // of the list, so one that names itself finds an earlier namesake first.
    std::vector<void*> bases;
    for (const char* name = baseNames; *name; name += strlen(name) + 1) {
        void* d = *(void**)((char*)file + kind.headOffset);
        for (; d; d = Next(d, kind))
            if (!HasConstraints(d, kind) && strcmp(Field(d, kind.nameOffset), name) == 0) break;
        if (d) bases.push_back(d);
    }
    if (bases.empty()) return;
    for (int i = 0; i < kind.attrCount; i++)
        ObjTreInheritAttribute(reader, decl, kind.attrs[i].offset, bases);
    if (kind.linesKeyword) ObjTreInheritLines(decl, kind, bases);
}

// Cuts "name: base" into the name and the base list (the rest of the values).
static void ObjTreSplitBases(const char* values, std::string& name, std::string& bases) {
    // The first value holds both the name and the first base: the line "a: b, c" arrives as "a: b"
    // and "c" and gives the name a with the bases b and c. Without a colon, further values are
    // ignored.
    const char* first = xUtilMultiStrNth(values, 0);
    if (!first) return;
    const char* colon = strchr(first, ':');
    if (!colon) {
        name = first;
        return;
    }
    name.assign(first, colon);
    while (!name.empty() && ObjTreIsWhite(name.back()))
        name.pop_back();
    const char* base = colon + 1;
    while (ObjTreIsWhite(*base))
        base++;
    std::string b(base);
    while (!b.empty() && ObjTreIsWhite(b.back()))
        b.pop_back();
    if (!b.empty()) ObjTreMsAppend(bases, b.c_str());
    for (const char* p = first + strlen(first) + 1; *p; p += strlen(p) + 1)
        ObjTreMsAppend(bases, p);
}

// Reads a declaration and its attribute lines; returns with the next line in line (0 at the
// end of the file).
static int ObjTreParseDeclaration(ObjTreReader* reader, ObjTreFile* file, ObjTreLine* line,
                                  const DeclKind& kind) {
    // calloc leaves the fields NULL, which the code relies on later: an attribute that is still
    // NULL was not written and can be inherited.
    void* decl = calloc(1, kind.size);
    if (!decl) return ObjTreNextDeclaration(reader, line);
    std::string name, bases;
    ObjTreSplitBases(line->values, name, bases);
    Field(decl, kind.nameOffset) = ObjTreDup(name.c_str());
    if (kind.constraintsOffset >= 0)
        Field(decl, (size_t)kind.constraintsOffset) = xUtilMultiStrDup(line->constraints);
    // New declarations go to the end, because lookup and inheritance take the first match and so
    // depend on the order in the file.
    void** tail = (void**)((char*)file + kind.headOffset);
    while (*tail)
        tail = &Next(*tail, kind);
    *tail = decl;
    int declLine = reader->line;

    int have;
    // The loop ends at a line that belongs to neither the line list nor the attributes. That line
    // stays in line for the caller, who must handle it before reading on.
    while ((have = ObjTreNextDeclaration(reader, line))) {
        if (kind.linesKeyword && line->keyword == kind.linesKeyword) {
            ObjTreLineListAppend(&Lines(decl, kind), line->values);
            continue;
        }
        const DeclAttr* attr = FindAttr(kind, line->keyword);
        if (!attr) break;
        char*& field = Field(decl, attr->offset);
        // An attribute written twice keeps its last value. For a function this holds across the
        // action keywords, so a later log line replaces an earlier execute.
        free(field);
        if (attr->keyword == ACTION_ATTR) {
            std::string action;
            ObjTreMsAppend(action, KeywordName(line->keyword));
            ObjTreMsAppendAll(action, line->values);
            field = ObjTreMsFinish(action);
        } else {
            field = xUtilMultiStrDup(line->values);
        }
    }
    // Bases are applied after the attribute lines, because only then is it known which attributes
    // are missing and which have a marker.
    if (!bases.empty()) {
        bases.push_back('\0');
        // Report inheritance trouble at the declaration's own line.
        int current = reader->line;
        reader->line = declLine;
        ObjTreInherit(reader, file, decl, kind, bases.c_str());
        reader->line = current;
    }
    return have;
}

// NULL for a keyword that does not start a declaration.
static const DeclKind* DeclarationKind(int keyword) {
    switch (keyword) {
    case OBJTRE_KW_DEVICE:
        return &kDeviceKind;
    case OBJTRE_KW_ITEM:
        return &kItemKind;
    case OBJTRE_KW_FUNCTION:
        return &kFunctionKind;
    case OBJTRE_KW_MAP:
        return &kMapKind;
    case OBJTRE_KW_PLUGIN:
        return &kPluginKind;
    default:
        return NULL;
    }
}

// Returns 0 only when the file cannot be opened or its record not allocated; errors in the content
// are printed and the result is still 1. The file is put on the list before it is read, so its
// declarations are reachable as soon as they are parsed.
int ObjTreLoadFile(const char* path, const char* language) {
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    ObjTreFile* file = (ObjTreFile*)calloc(1, sizeof(ObjTreFile));
    if (!file) {
        fclose(f);
        return 0;
    }
    file->path = ObjTreDup(path);
    ObjTreFile** tail = &g_files;
    while (*tail)
        tail = &(*tail)->next;
    *tail = file;

    ObjTreReader reader = {};
    reader.file = f;
    reader.path = file->path;
    reader.language = language ? language : "";
    // The hash frees the texts it holds, which is why ObjTreNextDeclaration may hand them over.
    reader.strings = xUtilHashSetFreeFn(xUtilHashNew(0), free);
    reader.bufferSize = 1024;
    reader.buffer = (char*)malloc(reader.bufferSize);
    ObjTreLine line = {};
    // StoreList writes into these buffers even when it cannot enlarge them, so they must exist
    // before the first line is read.
    line.constraintsSize = line.valuesSize = 256;
    line.constraints = (char*)calloc(1, line.constraintsSize);
    line.values = (char*)calloc(1, line.valuesSize);
    if (!reader.strings || !reader.buffer || !line.constraints || !line.values) goto done;

    {
        // The variables have a block of their own because C++ does not allow the goto above to
        // jump over their initialisation in the same scope.
        bool selected = true;
        int have = ObjTreNextDeclaration(&reader, &line);
        while (have) {
            if (line.keyword == OBJTRE_KW_LANGUAGE) {
                const char* name = xUtilMultiStrNth(line.values, 0);
                // A language line applies to the declarations behind it until the next one.
                // Without a name, or with "*", it selects for every language.
                selected = !name || strcmp(name, "*") == 0 || ObjTreEqualI(name, reader.language);
            } else if (selected) {
                const DeclKind* kind = DeclarationKind(line.keyword);
                if (kind) {
                    // The parser has already read the line behind the declaration, so the loop
                    // goes on with it and must not read another one.
                    have = ObjTreParseDeclaration(&reader, file, &line, *kind);
                    continue;
                }
                // Also reached by attribute lines that follow an unknown word, as that word has
                // ended their declaration. In parts for another language the lines are passed over
                // without a message.
                ObjTreError(&reader, "Found unexpected token\n");
            }
            have = ObjTreNextDeclaration(&reader, &line);
        }
    }
done:
    free(line.constraints);
    free(line.values);
    free(reader.buffer);
    xUtilHashFree(&reader.strings);
    fclose(f);
    return 1;
}

// Files are read in the order in which the search finds them and are added to those already
// loaded. The first call of the search takes the pattern, the following ones NULL to go on.
void ObjTreLoad(const char* pattern, const char* language) {
    KeywordHash();
    for (const char* path = xUtilFindFile(pattern, 0); path; path = xUtilFindFile(NULL, 0)) {
        // The search's buffer is static: keep a copy while the file is read.
        std::string copy(path);
        ObjTreLoadFile(copy.c_str(), language);
    }
}

// Pointers to files and declarations are invalid afterwards. The list and the keyword hash are
// left empty, so loading can start again.
void ObjTreFreeAll(void) {
    while (g_files) {
        ObjTreFile* file = g_files;
        g_files = file->next;
        FreeDecls(file->devices, kDeviceKind);
        FreeDecls(file->items, kItemKind);
        FreeDecls(file->functions, kFunctionKind);
        FreeDecls(file->maps, kMapKind);
        FreeDecls(file->plugins, kPluginKind);
        free(file->path);
        free(file);
    }
    xUtilHashFree(&g_keywords);
}

// ---------------------------------------------------------------------------------------------
// Declaration lookup

int ObjTreConstraintsHave(const char* constraints, const char* typeName) {
    // Without a type name nothing matches, so constrained declarations are then out of reach.
    return typeName && xUtilMultiStrIndexI(constraints, typeName) >= 0;
}

// The first declaration of the name constrained to the type, else the first without
// constraints.
static void* FindDecl(void* first, const DeclKind& kind, const char* name, const char* typeName) {
    void* fallback = NULL;
    for (void* d = first; d; d = Next(d, kind)) {
        if (!ObjTreEqualI(Field(d, kind.nameOffset), name)) continue;
        const char* constraints = Field(d, (size_t)kind.constraintsOffset);
        if (ObjTreConstraintsHave(constraints, typeName)) return d;
        // A declaration constrained to other types is no fallback. The search goes on after a
        // fallback is found, because a constrained match further down still takes precedence.
        if (!fallback && !(constraints && *constraints)) fallback = d;
    }
    return fallback;
}

ObjTreItemDecl* ObjTreFindItemDecl(ObjTreFile* file, const char* name, const char* typeName) {
    // Without a file there is nothing to search and the result is NULL; the function and plugin
    // lookups below work alike.
    return file ? (ObjTreItemDecl*)FindDecl(file->items, kItemKind, name, typeName) : NULL;
}

ObjTreFunctionDecl* ObjTreFindFunctionDecl(ObjTreFile* file, const char* name,
                                           const char* typeName) {
    return file ? (ObjTreFunctionDecl*)FindDecl(file->functions, kFunctionKind, name, typeName)
                : NULL;
}

ObjTrePluginDecl* ObjTreFindPluginDecl(ObjTreFile* file, const char* name, const char* typeName) {
    return file ? (ObjTrePluginDecl*)FindDecl(file->plugins, kPluginKind, name, typeName) : NULL;
}
