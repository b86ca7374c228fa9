// The configuration model: descriptions, configuration tree, configuration text and values.
// Portable core of the configuration program; no window code except the value controls.
#pragma once

#include "xutil/xutil.h"
#include "brontav/model/dsclex.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// ---------------------------------------------------------------------------------------------
// Configuration tree

// Item kinds; the keyword of each is its statement in the description language.
enum {
    ITEM_GROUP = 1,
    ITEM_GROUP_LOGO = 2,
    ITEM_GROUP_END = 3,
    ITEM_SEPARATOR = 4,
    ITEM_STATIC_TEXT = 5,
    ITEM_STATIC_ICON = 6,
    ITEM_READONLY_TEXT = 7,
    ITEM_ENTRYFIELD_TEXT = 8,
    ITEM_ENTRYFIELD_NUMBERS = 9,
    ITEM_ENTRYFIELD_HEX = 10,
    ITEM_ENTRYFIELD_IPADDRESS = 11,
    ITEM_ENTRYFIELD_NUMERIC = 12,
    ITEM_ENTRYFIELD_DATE = 13,
    ITEM_ENTRYFIELD_TIME = 14,
    ITEM_ENTRYFIELD_DATETIME = 15,
    ITEM_NUMERIC_SLIDER = 16,
    ITEM_SELECTION_BUTTONS = 17,
    ITEM_SELECTION_LIST = 18,
    ITEM_SELECTION_LIST_FROM_TABLE = 19,
    ITEM_ONOFF_SWITCH = 20,
    ITEM_TABLE = 0x8015,
};

// Entry kinds (edit fields) and value kinds (may be table columns).
#define CFG_IS_ENTRY_KIND(k) ((k) >= ITEM_ENTRYFIELD_TEXT && (k) <= ITEM_ENTRYFIELD_DATETIME)
#define CFG_IS_VALUE_KIND(k) ((k) >= ITEM_READONLY_TEXT && (k) <= ITEM_ONOFF_SWITCH)

// A table has at most this many columns with cells; later columns are ignored.
#define CFG_MAX_COLUMNS 64
// Attribute slots are numbered 1 to CFG_ATTR_SLOTS; attr[0] is unused.
#define CFG_ATTR_SLOTS 12

// CfgDescription.origin
#define CFG_ORIGIN_FILE 1       // read from a configuration file
#define CFG_ORIGIN_DEFAULT 2    // new default configuration
#define CFG_ORIGIN_NO_RESTART 4 // the device applies a configuration without restarting

// CfgItem.uiFlags: the item's controls are enabled only while the word is 0.
#define CFG_UI_WIZARD_DISABLED 1
#define CFG_UI_RULE_DISABLED 2
#define CFG_UI_TWIN_NOT_MULTICFG 4
#define CFG_UI_LOCKED_KEY 8

// Joined mark of a column's max_len slot (table entry merging).
#define CFG_MAXLEN_JOINED 0x80000000u

struct CfgTableRow {
    CfgTableRow* next;
    char* cells[CFG_MAX_COLUMNS]; // cell n (from 1) is cells[n - 1]; NULL = empty
};

// One attribute slot: a 32-bit number, an owned text or multi-string, or (tables, slots 1
// and 2) a list of rows. CfgAttrType says which one a slot of a kind holds.
union CfgAttr {
    int32_t n;
    char* text; // text or multi-string
    CfgTableRow* rows;
};

// Attribute slot types returned by CfgAttrType.
#define CFG_ATTR_NONE 0
#define CFG_ATTR_NUMBER 'n'
#define CFG_ATTR_TEXT 't'
#define CFG_ATTR_LIST 'm'
#define CFG_ATTR_ROWS 'r'

// Slots of a table item.
#define CFG_TABLE_ROWS 1
#define CFG_TABLE_DEFAULT_ROWS 2
#define CFG_TABLE_MENU 3
#define CFG_TABLE_OVERLAY 4
#define CFG_TABLE_JOIN 5
#define CFG_TABLE_MAX_ITEMS 6
#define CFG_TABLE_NUM_COLUMNS 7
#define CFG_TABLE_HIDDEN 8
#define CFG_TABLE_AUTO_SORT 9
#define CFG_TABLE_AUTO_INDEX 10
#define CFG_TABLE_MERGE_ENTRYS 11
#define CFG_TABLE_DEFAULT_ADD 12

struct WizCondition {
    char* operand1;
    char* operand2;
    char* operation;
    WizCondition* next;
};

struct WizAction {
    char* command; // set, setip, cat, cut, del, cpy, enable or disable
    char* args;    // multi-string
    WizAction* next;
    WizCondition* skipWhen; // owned
};

struct CfgItem {
    uint32_t changed; // 0 until a page changes the item
    uint32_t uiFlags; // CFG_UI_* bits
    CfgItem* next;    // next item of the section, or next column of the table
    CfgItem* twin;    // same item in the next device's tree; not owned
    int32_t kind;
    uint32_t bitMask;  // bits of a shared numeric value that this item owns, or 0
    char* name;        // NULL for kinds 1 to 6
    char* alias;       // multi-string or NULL
    char* description; // multi-string or NULL
    int32_t helpId;
    char* value; // NULL = no value (the default applies)
    int32_t multicfg;
    int32_t arrange;
    char* changeItem;                 // multi-string of triples or NULL
    char* enableItem;                 // multi-string of triples or NULL
    CfgAttr attr[CFG_ATTR_SLOTS + 1]; // slots 1 to 12 by kind
    CfgItem* firstColumn;             // tables: columns linked through next
};

struct CfgSection {
    CfgSection* next;
    CfgSection* firstSection; // first section of the same tree
    char* name;               // "section_plugin" for a plug-in section
    char* title;              // or NULL
    char* module;             // multi-string (library, optional entry) or NULL
    char* moduleParams;       // multi-string key, value, ... or NULL
    int32_t multicfg;         // computed by CfgUpdateMulticfg
    int32_t ownMulticfg;      // set by the section's own multicfg statement
    CfgItem* firstItem;
    WizCondition* skipWhen; // wizards only
    WizAction* onShow;
    WizAction* onBack;
    WizAction* onNext;
};

struct CfgDescription {
    char* versionPattern;
    uint32_t origin; // CFG_ORIGIN_* bits
    int32_t hasMulticfg;
    CfgSection* firstSection;
};

struct WizDescription {
    char* name;
    char* title;
    int32_t isDefault; // the name is "DEFAULT" (any case)
    CfgSection* firstSection;
    WizAction* onInit;
    WizAction* onApply;
};

// Type of slot n (1 to 12) for an item kind: CFG_ATTR_NUMBER, _TEXT, _LIST, _ROWS or _NONE.
int CfgAttrType(int kind, int slot);
// Slot that a description-language attribute keyword sets for a kind, or 0 when the kind
// does not take it (the common attributes such as "alias" are fields, not slots: 0).
int CfgAttrSlot(int kind, const char* keyword);
// Keyword of an item kind, or NULL; and the kind of a keyword, or 0.
const char* CfgKindKeyword(int kind);
int CfgKindOfKeyword(const char* keyword);

// Copy and free.
CfgDescription* CfgCloneDescription(const CfgDescription* source, const char* deviceType,
                                    const char* firmwareVersion, uint32_t featureWord);
int CfgCopyItem(CfgItem* dest, const CfgItem* source);
void CfgFreeDescription(CfgDescription* description);
void CfgFreeSection(CfgSection* section);
void WizFreeDescription(WizDescription* wizard);
void CfgFreeItemStrings(CfgItem* item);
void WizFreeActions(WizAction* actions);
void WizFreeConditions(WizCondition* conditions);
void CfgUpdateMulticfg(CfgDescription* description);

// Rows: a new empty row, a row appended at the end of a list (NULL when memory runs out),
// and a whole list freed with its cells.
CfgTableRow* CfgNewRow(void);
CfgTableRow* CfgAppendRow(CfgTableRow** list);
void CfgFreeRows(CfgTableRow* rows);

// Queries; the first argument is a tree's firstSection. Keys are a name or an alias,
// optionally followed by "#" and a count.
CfgItem* CfgFindItem(CfgSection* firstSection, const char* key);
CfgItem* CfgFindNextItem(CfgSection* firstSection, const char* name, CfgItem* item);
CfgItem* CfgFindColumn(CfgItem* table, const char* key);
CfgSection* CfgFindSectionOfItem(CfgSection* firstSection, CfgItem* item);
CfgItem* CfgFindGroupOfItem(CfgSection* firstSection, CfgItem* item);
int CfgAnyItemFlagged(const CfgDescription* description);
void CfgListMissingItems(CfgDescription* a, CfgDescription* b, FILE* stream);
int CfgPruneSections(CfgDescription* description);
int CfgLinkTwinItems(CfgDescription* a, CfgDescription* b);
// Addresses in network byte order; the buffer holds size / 4 addresses, cleared first and
// ended by the first 0. Returns the preferred address (the current one when none is found).
uint32_t CfgGetAlternativeAddresses(CfgDescription* description, uint32_t current, uint32_t* buffer,
                                    size_t size);
int CommonPrefixBits(uint32_t a, uint32_t b);
const char* CfgGetAccessPassword(CfgDescription* description);

// ---------------------------------------------------------------------------------------------
// Reader messages and numbers shared by the readers

// Messages of the readers and writers ("reading dsc, line %d - ...") go to this stream,
// standard output unless set otherwise (NULL restores it); each message is flushed.
void CfgSetMessageStream(FILE* stream);
int CfgReport(const char* format, ...);
// The same for a finished text of the given length.
int CfgReportText(const char* text, size_t length);
// A number in prefix notation as a 32-bit word: "0xffffffff" gives 0xffffffff, "-1" likewise.
uint32_t CfgPrefixNumber(const char* text);

// ---------------------------------------------------------------------------------------------
// Program-level inputs (set by the program start, or by tests)

// Settings file of the program ([OverrideVersion], [Override] DscLanguage); NULL or "" = none.
void CfgSetIniPath(const char* path);
const char* CfgGetIniPath(void);
// Patterns of the description (.dsc) and wizard (.wiz) files that the index reads.
void DscSetFilePatterns(const char* descriptionPattern, const char* wizardPattern);
const char* DscGetDescriptionPattern(void);
const char* DscGetWizardPattern(void);
// Description language of the program (at most 255 characters); "" = none.
void DscSetLanguage(const char* language);
const char* DscGetLanguage(void);
// Derives the settings file and both patterns from the program's module path (directory,
// base name up to the first dot: "<dir><base>.ini", "<dir><first 4 of base>*.dsc" and
// "*.wiz") and reads the description language from [Override] DscLanguage of the settings
// file, defaulting to defaultLanguage. Returns 1, or 0 for a path without a file name.
int CfgSetProgramFiles(const char* modulePath, const char* defaultLanguage);

// ---------------------------------------------------------------------------------------------
// Description reader

CfgDescription* CfgReadDescription(const char* deviceType, const char* firmwareVersion,
                                   const char* language, uint32_t featureWord,
                                   uint32_t hardwareMask, int configMode);
CfgItem* DscAddUses(CfgSection* section, const char* args);
CfgItem* DscAddUsesTable(CfgSection* section, const char* args);
int DscAddModuleParam(CfgSection* section, const char* args);
int DscAddDefaultEntry(CfgItem* table, const char* args);

// ---------------------------------------------------------------------------------------------
// Description index and version matching

#define DSC_KEY_SIZE 256
#define DSC_OVERRIDE_SIZE 9

struct DscFeature {
    uint32_t mask; // 0 ends an array
    char name[256];
};

struct DscIndexEntry {
    int32_t kind;            // DSC_HEADER_VERSION to DSC_HEADER_HARDWARE
    char* args;              // multi-string after "str." substitution
    char* path;              // full path of the file
    DscFeature* featureList; // features headers: read on first use, else NULL
    DscIndexEntry* next;     // linked once complete; never changes afterwards
};

typedef int (*DscIndexPredicate)(const DscIndexEntry* entry, void* user);

int DscIndexStart(void);
void DscIndexThread(void* arg);
void DscIndexExit(void);
DscIndexEntry* DscIndexFind(DscIndexPredicate predicate, void* user);
DscIndexEntry* DscFindHeader(const char* key, const char* language, int kind, uint32_t featureWord);
FILE* DscOpenByHeader(const char* key, const char* language, int kind, uint32_t featureWord);
FILE* WizOpenFile(const char* wizardName, const char* key, const char* language,
                  uint32_t featureWord);
void DscMakeKey(const char* deviceType, const char* firmwareVersion, char* key);
int DscGetVersionOverride(const char* deviceType, const char* firmwareVersion, char* output);
int DscMatchVersion(const char* pattern, const char* key, uint32_t featureWord);
int DscListDeviceTypes(char* output, size_t size);
int DscListVersions(const char* deviceType, char* output, size_t size);
int WizListWizards(const char* deviceType, const char* firmwareVersion, const char* language,
                   uint32_t featureWord, int includeDefault, char* output, size_t size);
int DscGetFeature(const char* deviceType, const char* firmwareVersion, const char* language,
                  uint32_t featureWord, int n, DscFeature* output);

// ---------------------------------------------------------------------------------------------
// Configuration text and files, values (declared in their own headers)

#include "brontav/model/cfgtext.h"
#include "brontav/model/cfgvalue.h"

// ---------------------------------------------------------------------------------------------
// Wizards: reader, operands, actions and skip conditions (declared in their own header)

#include "brontav/model/wiz.h"
