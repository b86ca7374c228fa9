// Statement lexer of the description (.dsc) and wizard (.wiz) languages, with string tables.
// Included by cfg.h; portable, no window code.
#pragma once

#include "xutil/xutilcore.h"

#include <stdio.h>

// Size of the keyword and argument buffers that callers pass to the lexer.
#define DSC_STATEMENT_SIZE 4096

// Header keywords that begin a block of a description or wizard file.
enum {
    DSC_HEADER_NONE = 0,
    DSC_HEADER_VERSION = 1,
    DSC_HEADER_FEATURES = 2,
    DSC_HEADER_INIT_DATA = 3,
    DSC_HEADER_WIZARD = 4,
    DSC_HEADER_HARDWARE = 5,
};

struct DscStringTables {
    char wantedLanguage[256]; // empty when none was given
    XUtilHash* strings;       // key -> owned text; NULL until the first stringtable of a pass
};

// Reads the next statement: keyword and argument multi-string into buffers of
// DSC_STATEMENT_SIZE bytes. Returns 1, or 0 at the end of the stream (keyword empty).
int DscReadLine(FILE* stream, char* keyword, char* args, int* lineCounter);
// The next statement after string-table handling ("stringtable", "string", "str." arguments).
int DscReadToken(FILE* stream, char* keyword, char* args, int* lineCounter,
                 DscStringTables* tables);
// The next header statement (DscHeaderKind not DSC_HEADER_NONE) as DscReadToken gives it, the
// string tables kept as it keeps them; other statements are passed over without splitting
// their arguments, for the index, which reads every file but keeps only its headers.
int DscReadHeaderToken(FILE* stream, char* keyword, char* args, int* lineCounter,
                       DscStringTables* tables);
DscStringTables* DscNewStringTables(const char* language);
void DscResetStringTables(DscStringTables* tables);
void DscFreeStringTables(DscStringTables* tables);
int DscHeaderKind(const char* keyword);
