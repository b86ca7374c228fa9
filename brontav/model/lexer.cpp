// Statement lexer of the description and wizard languages: one statement per line, a keyword and
// a comma-separated argument list, ";" comments, C-like escapes, and per-language string tables.
#include "brontav/model/cfg.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Appends entries to a multi-string buffer of DSC_STATEMENT_SIZE bytes, keeping room for the
// closing NUL; an entry that does not fit ends the list.
struct ArgWriter {
    char* buf;
    size_t used = 0;
    bool full = false;

    explicit ArgWriter(char* b) : buf(b) { buf[0] = buf[1] = 0; }
    bool Add(const char* text, size_t len) {
        if (full || len == 0) return false; // an empty entry would end the list anyway
        if (used + len + 2 > DSC_STATEMENT_SIZE) {
            full = true;
            return false;
        }
        memcpy(buf + used, text, len);
        used += len;
        buf[used++] = 0;
        buf[used] = 0;
        return true;
    }
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Resolves the escapes of an argument in place; returns the new length.
size_t Unescape(char* s, size_t len) {
    size_t out = 0;
    for (size_t i = 0; i < len; i++) {
        char c = s[i];
        if (c == '\\' && i + 1 < len) {
            char e = 0;
            switch (s[i + 1]) {
            case '"':
                e = '"';
                break;
            case '\'':
                e = '\'';
                break;
            case '\\':
                e = '\\';
                break;
            case 'a':
                e = 7;
                break;
            case 'b':
                e = 8;
                break;
            case 'f':
                e = 12;
                break;
            case 'n':
                e = 10;
                break;
            case 'r':
                e = 13;
                break;
            case 't':
                e = 9;
                break;
            case 'v':
                e = 11;
                break;
            }
            if (e) {
                s[out++] = e;
                i++;
                continue;
            }
        }
        s[out++] = c;
    }
    return out;
}

void SplitArguments(char* rest, char* args) {
    ArgWriter w(args);
    for (;;) {
        while (IsBlank(*rest))
            rest++;
        size_t n = strlen(rest);
        while (n > 0 && IsBlank(rest[n - 1]))
            rest[--n] = 0;
        if (n == 0) return;
        if (*rest == '"') {
            char* close = rest + 1;
            while (*close && !(*close == '"' && close[-1] != '\\'))
                close++;
            if (!*close) return; // never closed: the argument is dropped
            char* text = rest + 1;
            if (!w.Add(text, Unescape(text, (size_t)(close - text)))) return;
            rest = close + 1;
            while (IsBlank(*rest))
                rest++;
            if (*rest != ',') return; // anything else behind the quote ends the list
            rest++;
        } else {
            char* comma = strchr(rest, ',');
            size_t len = comma ? (size_t)(comma - rest) : n;
            while (len > 0 && IsBlank(rest[len - 1]))
                len--;
            if (!w.Add(rest, Unescape(rest, len))) return;
            if (!comma) return;
            rest = comma + 1;
        }
    }
}

} // namespace

// The next line that holds a statement, trimmed, its comment cut and its keyword ended at the
// first blank: the keyword, with the rest behind it (or NULL); NULL at the end of the stream.
static char* NextStatementLine(FILE* stream, char* line, int* lineCounter, char** rest) {
    for (;;) {
        if (!stream || !fgets(line, DSC_STATEMENT_SIZE, stream)) return NULL;
        if (lineCounter) ++*lineCounter;

        char* p = line;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            p++;
        size_t n = strlen(p);
        while (n > 0 &&
               (p[n - 1] == ' ' || p[n - 1] == '\t' || p[n - 1] == '\n' || p[n - 1] == '\r'))
            p[--n] = 0;

        bool quoted = false;
        for (char* q = p; *q; q++) {
            if (*q == '"')
                quoted = !quoted;
            else if (*q == ';' && !quoted) {
                *q = 0;
                break;
            }
        }
        if (!*p) continue;

        char* blank = strchr(p, ' ');
        if (blank) *blank = 0;
        *rest = blank ? blank + 1 : NULL;
        return p;
    }
}

int DscReadLine(FILE* stream, char* keyword, char* args, int* lineCounter) {
    char line[DSC_STATEMENT_SIZE];
    keyword[0] = 0;
    args[0] = args[1] = 0;
    char* rest;
    char* p = NextStatementLine(stream, line, lineCounter, &rest);
    if (!p) return 0;
    xUtilCopyText(keyword, DSC_STATEMENT_SIZE, p);
    if (rest) SplitArguments(rest, args);
    return 1;
}

DscStringTables* DscNewStringTables(const char* language) {
    DscStringTables* t = (DscStringTables*)calloc(1, sizeof *t);
    if (t && language) xUtilCopyText(t->wantedLanguage, sizeof t->wantedLanguage, language);
    return t;
}

void DscResetStringTables(DscStringTables* tables) {
    if (tables) xUtilHashFree(&tables->strings);
}

void DscFreeStringTables(DscStringTables* tables) {
    if (!tables) return;
    DscResetStringTables(tables);
    free(tables);
}

// Puts the texts of "str." keys in place of those arguments.
static void SubstituteStrings(DscStringTables* tables, char* args) {
    if (!tables->strings) return;
    bool any = false;
    for (const char* a = args; *a; a += strlen(a) + 1)
        if (strncmp(a, "str.", 4) == 0 && xUtilHashFind(tables->strings, a + 4)) any = true;
    if (!any) return;

    char out[DSC_STATEMENT_SIZE];
    ArgWriter w(out);
    for (const char* a = args; *a; a += strlen(a) + 1) {
        const char* text = a;
        if (strncmp(a, "str.", 4) == 0) {
            const char* s = (const char*)xUtilHashFind(tables->strings, a + 4);
            if (s && *s) text = s;
        }
        // An expansion that no longer fits ends the list at the last whole argument.
        if (!w.Add(text, strlen(text))) break;
    }
    memcpy(args, out, w.used + 1);
}

// Takes a "stringtable" statement (choosing the table its "string" statements fill) or a
// "string" statement of the active table; false for any other, which then ends the table.
static bool TakeStringTableStatement(DscStringTables* tables, const char* keyword, const char* args,
                                     bool* active) {
    if (strcmp(keyword, "stringtable") == 0 && args[0]) {
        if (!tables->strings) {
            tables->strings = xUtilHashNew(5000);
            if (tables->strings) xUtilHashSetFreeFn(tables->strings, free);
            *active = true; // the first table of a pass is the fallback for every key
        } else {
            *active = _stricmp(args, tables->wantedLanguage) == 0;
        }
        return true;
    }
    if (strcmp(keyword, "string") == 0 && *active && tables->strings &&
        xUtilMultiStrCount(args) >= 2) {
        char* text = _strdup(xUtilMultiStrNth(args, 1));
        if (text && !xUtilHashSet(tables->strings, args, text)) free(text);
        return true;
    }
    return false;
}

int DscReadToken(FILE* stream, char* keyword, char* args, int* lineCounter,
                 DscStringTables* tables) {
    bool active = false;
    while (DscReadLine(stream, keyword, args, lineCounter)) {
        if (tables && TakeStringTableStatement(tables, keyword, args, &active)) continue;
        if (tables) SubstituteStrings(tables, args);
        return 1;
    }
    return 0;
}

int DscReadHeaderToken(FILE* stream, char* keyword, char* args, int* lineCounter,
                       DscStringTables* tables) {
    char line[DSC_STATEMENT_SIZE];
    bool active = false;
    char* rest;
    while (char* p = NextStatementLine(stream, line, lineCounter, &rest)) {
        bool header = DscHeaderKind(p) != DSC_HEADER_NONE;
        bool table = tables && (strcmp(p, "stringtable") == 0 || strcmp(p, "string") == 0);
        // Any other statement is one that DscReadToken would hand out, and it ends a table.
        if (!header && !table) {
            active = false;
            continue;
        }
        xUtilCopyText(keyword, DSC_STATEMENT_SIZE, p);
        args[0] = args[1] = 0;
        if (rest) SplitArguments(rest, args);
        if (table && TakeStringTableStatement(tables, keyword, args, &active)) continue;
        if (!header) {
            active = false;
            continue;
        }
        if (tables) SubstituteStrings(tables, args);
        return 1;
    }
    keyword[0] = 0;
    args[0] = args[1] = 0;
    return 0;
}

int DscHeaderKind(const char* keyword) {
    static const char* const kHeaders[] = {"version", "features", "init_data", "wizard",
                                           "hardware"};
    if (!keyword) return DSC_HEADER_NONE;
    for (int i = 0; i < 5; i++)
        if (strcmp(keyword, kHeaders[i]) == 0) return i + 1;
    return DSC_HEADER_NONE;
}
