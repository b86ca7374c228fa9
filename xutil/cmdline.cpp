// Command-line parser: options introduced by "-" or "/" with comma-separated values behind ":",
// and plain arguments, in command-line order; the words of a command line one by one; the name
// of a program's single-instance mutex.
#include "xutil/xutil.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// Breaks a command line into words and turns each into an option or a plain argument.
// xUtilParseCmdLine steps through the text with xUtilNextCmdWord, and ParseToken takes each word
// apart, with xUtilSplitCmdValues cutting the part behind the colon. Values are kept as a
// multi-string: zero-terminated strings back to back, closed by an empty one. The list in the
// XUtilCmdLine owns the arguments, so xUtilFreeCmdLine releases the whole result. Building a mutex
// name from a path is a separate helper.
static size_t CountQuotes(const char* text, size_t length) {
    size_t n = 0;
    for (size_t i = 0; i < length; i++)
        if (text[i] == '"') n++;
    return n;
}

// Takes off the quotes that enclose a piece: both when it has two or more and begins and ends
// with one, the leading one when it is the only one.
static void Unquote(const char** text, size_t* length) {
    // Of the words "a b", "abc and "a"b the first two lose their quotes; the third has two but
    // does not end with one and stays as it is.
    size_t quotes = CountQuotes(*text, *length);
    if (*length == 0 || (*text)[0] != '"') return;
    if (quotes >= 2 && (*text)[*length - 1] == '"') {
        (*text)++;
        *length -= 2;
    } else if (quotes == 1) {
        (*text)++;
        (*length)--;
    }
}

static char* DupText(const char* text, size_t length) {
    char* copy = (char*)malloc(length + 1);
    if (!copy) return NULL;
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// Multi-string of one entry (or the empty list when the text is empty).
static char* MultiStrOfOne(const char* text, size_t length) {
    // One extra byte ends the string and one ends the list; with length 0 the two zeros are the
    // empty list.
    char* list = (char*)malloc(length + 2);
    if (!list) return NULL;
    memcpy(list, text, length);
    list[length] = 0;
    list[length + 1] = 0;
    return list;
}

// The caller frees the result. The text a,"b,c" gives the entries a and b,c, while a,,b gives just
// a.
char* xUtilSplitCmdValues(const char* text, size_t length) {
    std::string list;
    size_t end = text ? strnlen(text, length) : 0;
    size_t pos = 0;
    while (pos < end) {
        size_t stop = pos;
        bool quoted = false;
        for (; stop < end && (quoted || text[stop] != ','); stop++)
            if (text[stop] == '"') quoted = !quoted;
        const char* piece = text + pos;
        size_t pieceLength = stop - pos;
        Unquote(&piece, &pieceLength);
        // An empty entry would end the list, so an empty piece ends it here.
        if (pieceLength == 0) break;
        list.append(piece, pieceLength);
        list.push_back(0);
        // Steps over the comma; after the last piece pos ends up past end, which stops the loop.
        pos = stop + 1;
    }
    list.push_back(0);
    // Without entries there is just the closing zero so far; a second one gives the same empty
    // list that MultiStrOfOne makes.
    if (list.size() == 1) list.push_back(0);
    char* result = (char*)malloc(list.size());
    if (result) memcpy(result, list.data(), list.size());
    return result;
}

// The word must have at least one character, which xUtilNextCmdWord ensures. /log:a,b gives the
// name log with two values, and -v a name with NULL values; a plain argument has a NULL name and
// one value.
static XUtilCmdArg* ParseToken(const char* token, size_t length) {
    XUtilCmdArg* arg = (XUtilCmdArg*)calloc(1, sizeof(XUtilCmdArg));
    if (!arg) return NULL;
    if (token[0] == '-' || token[0] == '/') {
        size_t colon = 1;
        // A quote ends the search, so a colon inside quotes does not split the word: -"a:b" is all
        // name, quotes included.
        while (colon < length && token[colon] != ':' && token[colon] != '"')
            colon++;
        bool hasValues = colon < length && token[colon] == ':';
        size_t nameEnd = hasValues ? colon : length;
        arg->name = DupText(token + 1, nameEnd - 1);
        if (hasValues) arg->values = xUtilSplitCmdValues(token + colon + 1, length - colon - 1);
        // -x: with nothing behind the colon has an empty list, not NULL, so NULL values there mean
        // a failed allocation.
        if (!arg->name || (hasValues && !arg->values)) {
            xUtilFreeCmdArg(arg);
            return NULL;
        }
    } else {
        Unquote(&token, &length);
        arg->values = MultiStrOfOne(token, length);
        if (!arg->values) {
            xUtilFreeCmdArg(arg);
            return NULL;
        }
    }
    return arg;
}

// Returns 0 when no word is left. The word points into the caller's text, is not terminated and
// keeps its quotes. With quotes set, blanks inside them do not split, and an unclosed quote runs
// to the end of the text.
int xUtilNextCmdWord(const char** cursor, const char** word, size_t* length, int quotes) {
    const char* p = cursor && *cursor ? *cursor : "";
    while (*p == ' ' || *p == '\t')
        p++;
    const char* start = p;
    bool quoted = false;
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); p++)
        if (quotes && *p == '"') quoted = !quoted;
    if (cursor) *cursor = p;
    if (word) *word = start;
    if (length) *length = (size_t)(p - start);
    return p > start;
}

int xUtilMutexNameFromPath(const char* path, char* name, size_t size) {
    if (!path || !name || size == 0) return 0;
    size_t n = strlen(path);
    // The terminator needs room too, so a path of exactly size characters is refused.
    if (n >= size) {
        name[0] = 0;
        return 0;
    }
    // Runs up to n inclusive to copy the terminator. C:\App\X.exe becomes c:_app_x.exe: a
    // backslash is reserved for the namespace prefix in mutex names, and lower case gives one name
    // to differently typed paths.
    for (size_t i = 0; i <= n; i++)
        name[i] = path[i] == '\\' ? '_' : (char)tolower((unsigned char)path[i]);
    return 1;
}

XUtilCmdLine* xUtilParseCmdLine(const char* text) {
    XUtilCmdLine* cmdLine = (XUtilCmdLine*)calloc(1, sizeof(XUtilCmdLine));
    if (!cmdLine) return NULL;
    cmdLine->args = xUtilListNew();
    if (!cmdLine->args) {
        free(cmdLine);
        return NULL;
    }
    xUtilListSetFreeFn(cmdLine->args, xUtilFreeCmdArg);
    xUtilListSetCompareFn(cmdLine->args, xUtilCmdArgCompare);
    // A NULL text yields a command line without arguments, not NULL.
    const char* p = text ? text : "";
    const char* start;
    size_t length;
    while (xUtilNextCmdWord(&p, &start, &length, 1)) {
        XUtilCmdArg* arg = ParseToken(start, length);
        // A word that cannot be stored is dropped and parsing goes on; what the list refuses is
        // freed here.
        if (arg && !xUtilListAppend(cmdLine->args, arg, 0)) xUtilFreeCmdArg(arg);
    }
    return cmdLine;
}

// The name is given without its dash and in any case. The argument still belongs to the command
// line and must not be freed by the caller.
XUtilCmdArg* xUtilGetCmdOption(XUtilCmdLine* cmdLine, const char* name) {
    if (!cmdLine || !name) return NULL;
    return (XUtilCmdArg*)xUtilListFind(cmdLine->args, name);
}

void xUtilFreeCmdLine(XUtilCmdLine* cmdLine) {
    if (!cmdLine) return;
    if (cmdLine->args) xUtilListFree(cmdLine->args);
    free(cmdLine);
}

void xUtilFreeCmdArg(void* arg) {
    XUtilCmdArg* entry = (XUtilCmdArg*)arg;
    if (!entry) return;
    free(entry->name);
    free(entry->values);
    free(entry);
}

int xUtilCmdArgCompare(const void* arg, const void* name) {
    const XUtilCmdArg* entry = (const XUtilCmdArg*)arg;
    // Plain arguments have no name and must not match, hence a nonzero result.
    if (!entry->name || !name) return 1;
    return _stricmp(entry->name, (const char*)name);
}
