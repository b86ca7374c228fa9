// Sections, items, table columns and attributes as the description and wizard readers build
// them from statements; not part of the model's interface.
#pragma once

#include "brontav/model/cfg.h"

// A copy of an argument list; NULL for a statement without arguments.
char* DscCopyList(const char* list);
// Replaces an owned text or list, freeing the old one.
void DscReplaceText(char** field, char* text);
// A zeroed item of a kind.
CfgItem* DscNewItem(int kind);
// The feature_mask and hardware_mask filters ("m" or "!m"; a mask of 0 shows in both forms).
// A hiding feature_mask masks hardware_mask; filters are not reset by sections.
struct DscMaskFilters {
    bool featureShows = true;
    bool hardwareShows = true;
    // True when the statement is one of the filters or hidden by them.
    bool Consumes(const char* keyword, const char* args, uint32_t featureWord,
                  uint32_t hardwareMask);
};

// The item part of a reader: the sections of one tree, the current item and column mode.
struct DscItemReader {
    const char* language;   // "dsc" or "wiz": names the reader in its messages
    bool wizard;            // wizard language: no group_logo, help_id or multicfg
    CfgSection** firstLink; // head of the tree's section list
    CfgSection* lastSection;
    CfgItem* lastItem; // last top-level item of the current section
    CfgItem* current;  // the item that attribute statements change
    CfgItem* table;    // column mode while set
    CfgItem* lastColumn;
    int columnCounter;
    int line;

    // "reading <language>, line %d - unexpected token \"%s\"".
    void Unexpected(const char* keyword);
    // Appends a section (NULL when memory runs out); ends the current item and column mode.
    CfgSection* AppendSection(const char* name, const char* title);
    // An item statement (kind keyword) or an attribute of the current item, in a section.
    void Statement(const char* keyword, const char* args);
    void ItemStatement(int kind, const char* keyword, const char* args);
    void AttributeStatement(const char* keyword, const char* args);
};

// A reader of one tree whose sections start at *firstLink.
DscItemReader DscNewItemReader(const char* language, bool wizard, CfgSection** firstLink);

// Reads the block of one description or wizard file with string tables for the language, in
// up to two passes: accept is offered each statement until it returns 1 (the block's header;
// -1 gives up the pass); statement then gets every statement up to the next header or the
// end of the file. Pass 2 runs only when a language was given and pass 1 accepted nothing.
// The line counter counts within the file. Closes the file; returns 1 when a block was read.
typedef int (*DscAcceptFn)(const char* keyword, const char* args, int pass, void* user);
typedef void (*DscStatementFn)(const char* keyword, const char* args, void* user);
int DscReadBlock(FILE* file, const char* language, int* line, DscAcceptFn accept,
                 DscStatementFn statement, void* user);
