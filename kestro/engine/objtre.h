// The monitoring engine's object tree: the description language (kest*.dsc beside the program)
// with its device, item, function, map and plugin declarations, typed expressions, the device
// and item instances built from the declarations, and the templates that expand references to
// SNMP values, arguments, device properties, terms and options.
// The SNMP client and the value type come from snmp.h and value.h.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "xutil/xutil.h"
#include "kestro/engine/value.h"
#include "kestro/engine/snmp.h"

struct _TREEITEM; // the application's tree item handle (HTREEITEM)

// ---------------------------------------------------------------------------------------------
// Keywords of the description language (case-sensitive)

enum ObjTreKeyword {
    OBJTRE_KW_NONE = 0,
    OBJTRE_KW_ACTION = 1,
    OBJTRE_KW_CHILDS = 2,
    OBJTRE_KW_CLONE = 3,
    OBJTRE_KW_CONNECT = 4,
    OBJTRE_KW_DETECT = 5,
    OBJTRE_KW_DEVICE = 6,
    OBJTRE_KW_DISPLAY = 7,
    OBJTRE_KW_ENTER = 8,
    OBJTRE_KW_ERROR = 9,
    OBJTRE_KW_EVENT = 10,
    OBJTRE_KW_EXECUTE = 11,
    OBJTRE_KW_EXECHIDDEN = 12,
    OBJTRE_KW_EXECPLUGIN = 13,
    OBJTRE_KW_EXIT = 14,
    OBJTRE_KW_FLAGS = 15,
    OBJTRE_KW_FLASH = 16,
    OBJTRE_KW_FROM = 17,
    OBJTRE_KW_FUNCTION = 18,
    OBJTRE_KW_HIDE = 19,
    OBJTRE_KW_IMAGE = 20,
    OBJTRE_KW_INFOTIP = 21,
    OBJTRE_KW_ITEM = 22,
    OBJTRE_KW_LANGUAGE = 23,
    OBJTRE_KW_LEAVE = 24,
    OBJTRE_KW_LOG = 25,
    OBJTRE_KW_MAP = 26,
    OBJTRE_KW_MENU = 27,
    OBJTRE_KW_MENUDEF = 28,
    OBJTRE_KW_MENUEX = 29,
    OBJTRE_KW_NAME = 30,
    OBJTRE_KW_OPTION = 31,
    OBJTRE_KW_PLUGIN = 32,
    OBJTRE_KW_PLUGINS = 33,
    OBJTRE_KW_QUERY = 34,
    OBJTRE_KW_REFRESH = 35,
    OBJTRE_KW_REGISTER = 36,
    OBJTRE_KW_ROOT = 37,
    OBJTRE_KW_SET = 38,
    OBJTRE_KW_SETEVENT = 39,
    OBJTRE_KW_STATES = 40,
    OBJTRE_KW_STRING = 41,
    OBJTRE_KW_STRINGTABLE = 42,
    OBJTRE_KW_TERM = 43,
    OBJTRE_KW_TEXT = 44,
    OBJTRE_KW_TO = 45,
    OBJTRE_KW_USES = 46,
    OBJTRE_KW_VENDOR = 47,
};

#define OBJTRE_KEYWORD_COUNT 47
// The keyword table, in its stored order ("function" before "from"), ended by a NULL key.
extern const XUtilHashPair ObjTreKeywords[OBJTRE_KEYWORD_COUNT + 1];

// ---------------------------------------------------------------------------------------------
// Declarations. Attributes are owned multi-strings of the attribute line's values, NULL when the
// attribute was not given. A line list is an array of multi-strings ended by NULL.

struct ObjTreDeviceDecl {
    char* typeName;
    char* name; // display name
    char* vendor;
    char* root; // base identifiers in dotted text
    char* detect;
    char* reg; // poll interval, handler list
    char* childs;
    char* display;
    char* plugins;
    char** options; // line list
    ObjTreDeviceDecl* next;
};

struct ObjTreItemDecl {
    char* name;
    char* constraints; // device type names; empty list: none
    char* uses;
    char* states;
    char* text;
    char* image;
    char* flags;
    char* action;
    char* refresh;
    char* childs;
    char** terms; // line list
    ObjTreItemDecl* next;
};

struct ObjTreFunctionDecl {
    char* name;
    char* constraints;
    char* text;
    char* query;
    char* action; // the action keyword, then the action line's values
    ObjTreFunctionDecl* next;
};

struct ObjTreMapDecl {
    char* name;
    char* constraints;
    char* from;
    char* to;
    ObjTreMapDecl* next;
};

struct ObjTrePluginDecl {
    char* name;
    char* constraints;
    char* uses;
    ObjTrePluginDecl* next;
};

struct ObjTreFile {
    char* path;
    ObjTreDeviceDecl* devices;
    ObjTreItemDecl* items;
    ObjTreFunctionDecl* functions;
    ObjTreMapDecl* maps;
    ObjTrePluginDecl* plugins;
    ObjTreFile* next;
};

// String-table states of a reader.
enum {
    OBJTRE_STRINGS_NONE = 0,
    OBJTRE_STRINGS_LOADING = 1,
    OBJTRE_STRINGS_SKIPPING = 2,
    OBJTRE_STRINGS_DECLARATIONS = 3,
};

// The state of the file being read.
struct ObjTreReader {
    FILE* file;
    const char* path;
    int line; // counted from 1, blank and comment lines included
    const char* language;
    XUtilHash* strings; // key -> owned text
    int stringState;
    char* buffer; // the current physical line
    size_t bufferSize;
};

// One logical line: keyword id (0 when the first word is none) and two multi-strings.
struct ObjTreLine {
    int keyword;
    char* constraints;
    size_t constraintsSize;
    char* values;
    size_t valuesSize;
};

// ---------------------------------------------------------------------------------------------
// Expressions

// Operator codes; a higher code binds more loosely.
enum ObjTreOperator {
    OBJTRE_OP_OPEN = 1,
    OBJTRE_OP_CLOSE = 2,
    OBJTRE_OP_MUL = 3,
    OBJTRE_OP_DIV = 4,
    OBJTRE_OP_MOD = 5,
    OBJTRE_OP_ADD = 6,
    OBJTRE_OP_SUB = 7,
    OBJTRE_OP_SHL = 8,
    OBJTRE_OP_SHR = 9,
    OBJTRE_OP_LT = 10,
    OBJTRE_OP_LE = 11,
    OBJTRE_OP_GT = 12,
    OBJTRE_OP_GE = 13,
    OBJTRE_OP_EQ = 14,
    OBJTRE_OP_NE = 15,
    OBJTRE_OP_AND = 16,
    OBJTRE_OP_XOR = 17,
    OBJTRE_OP_OR = 18,
    OBJTRE_OP_LAND = 19,
    OBJTRE_OP_LOR = 20,
};

// Room of an operand word, with its NUL.
#define OBJTRE_WORD_SIZE 1024

struct ObjTreToken {
    int code;         // 0 operand, else an ObjTreOperator
    MonValue operand; // code 0 only
};

// A compiled expression. An expression with an operand word longer than the word room compiles
// to no tokens, so that it fails instead of comparing a cut operand.
struct ObjTreExpr {
    int count;
    ObjTreToken* tokens;
};

// ---------------------------------------------------------------------------------------------
// Instances

struct MonDevice;
struct MonItem;
struct MonEvent;

// One SNMP variable of an item or plugin.
struct MonQueryVar {
    SnmpOid oid;     // base identifier, plus the instance suffix once computed
    char templ[256]; // the text behind its last "." before the first "$" (the suffix template)
    int baseLength;  // octets without suffix; 0 until a suffix was computed
    int notPolled;
};

enum ObjTreActionKind {
    OBJTRE_ACTION_NONE = 0,
    OBJTRE_ACTION_ENTER = 1,
    OBJTRE_ACTION_LEAVE = 2,
    OBJTRE_ACTION_EXIT = 3,
    OBJTRE_ACTION_MENU = 4,
    OBJTRE_ACTION_MENUDEF = 5,
    OBJTRE_ACTION_MENUEX = 6,
};

enum ObjTreActionType {
    OBJTRE_TYPE_UNBOUND = 0,
    OBJTRE_TYPE_SETEVENT = 1,
    OBJTRE_TYPE_SET = 2,
    OBJTRE_TYPE_LOG = 3,
    OBJTRE_TYPE_INFOTIP = 4,
    OBJTRE_TYPE_EXECUTE = 5,
    OBJTRE_TYPE_EXECHIDDEN = 6,
    OBJTRE_TYPE_EXECPLUGIN = 7,
};

// One handler entry KIND:FUNCTION[:ARGUMENTS], bound to a function declaration.
struct MonAction {
    int kind;       // ObjTreActionKind
    char* menuText; // copy of the function's text multi-string, or NULL
    char* args;     // call arguments text, or NULL
    int queryFlags;
    char* queryText; // NULL when the function has no query
    char* queryCheck;
    char* queryIniKey;
    int type;            // ObjTreActionType
    MonQueryVar* setVar; // set: the identifier and its template
    char* setValues;     // set: the value templates (the action's values from the second on)
    MonEvent* event;     // setevent: the device's event record
    char* values;        // other types: the action's values
    MonAction* next;
};

struct MonRefresh {
    int time;     // tenths of a second, 0 when not given
    char* events; // multi-string of event names, or NULL
};

struct ObjTreTerm {
    char* name;
    ObjTreExpr expr;
};

enum ObjTreItemFlag {
    OBJTRE_FLAG_HIDE = 1,
    OBJTRE_FLAG_CLONE = 2,
    OBJTRE_FLAG_FLASH = 4,
    OBJTRE_FLAG_ERROR = 8,
    OBJTRE_FLAG_CONNECT = 0x10,
};

struct MonItem {
    char* reference; // child name as written, optionally ":" and an instance number
    int expanded;
    int currentState;
    int currentFlags;
    MonQueryVar* uses;
    int useCount;
    ObjTreExpr* states;
    int stateCount;
    char* texts; // one template per state, from state 0
    int* images;
    int imageCount;
    int* flags;
    int flagCount;
    MonAction** actions; // one chain per state
    int actionCount;
    MonRefresh* refresh;
    int refreshCount;
    ObjTreTerm* terms;
    int termCount;
    MonItem* firstChild;
    MonItem* nextSibling;
    MonItem* parent;
    MonDevice* device;
    int cloneIndex; // 0 for an item from its declaration; clones share the arrays above
    struct _TREEITEM* treeItem;
    int subscribed; // bit 0: variables subscribed
};

enum { OBJTRE_OPTION_OTHER = 0, OBJTRE_OPTION_CHECKBOX = 1, OBJTRE_OPTION_RADIOGROUP = 2 };

struct MonOption {
    char* name;
    int kind;
    char* labels; // multi-string
    int defaultValue;
    int value;
    int loaded;
    struct _TREEITEM* treeItem;
    MonOption* next;
};

struct MonPlugin {
    char* name;
    MonQueryVar* vars;
    int varCount;
    MonPlugin* next;
};

struct MonMap {
    char* name;
    MonValue* from;
    int fromCount;
    MonValue* to;
    int toCount;
    MonMap* next;
};

typedef void (*ObjTreEventCallback)(MonItem* item);

struct MonEventSubscriber {
    MonItem* item;
    ObjTreEventCallback callback;
    MonEventSubscriber* next;
};

struct MonEvent {
    char* name;
    MonEventSubscriber* subscribers;
    MonEvent* next;
};

struct MonDevice {
    char* typeName;
    char* name;
    char* vendor;
    int noAnswer;
    int details;
    int errorCount;
    int connectCount;
    uint32_t address; // network byte order
    MonItem* items;
    MonItem* displayItems;
    MonMap* maps;
    MonPlugin* plugins;
    MonOption* options;
    MonEvent* events;
    MonDevice* next;
    int responding;
    int pollInterval; // tenths of a second
    int dialupMode;
    UINT_PTR pollTimer;
    MonAction* registerActions;
    char password[256];
    HWND displayWindow;
    HWND ownerWindow;
};

// Deepest nesting of items below a root item.
#define OBJTRE_MAX_TREE_DEPTH 100

// ---------------------------------------------------------------------------------------------
// Templates

// Call arguments of a handler entry.
struct ObjTreArgs {
    MonValue* values;
    int count;
};

// How the text of a reference enters an expansion. Plain keeps it as it is. The command-line
// form makes every reference's text one argument of a Windows command line (quoted, or escaped
// inside a quoted part of the template), so that a device value cannot add arguments; the
// log-line form turns control characters into blanks so that a value cannot add lines, and
// hides the community. Both give a text.
enum ObjTreExpandForm {
    OBJTRE_EXPAND_PLAIN = 0,
    OBJTRE_EXPAND_COMMAND = 1,
    OBJTRE_EXPAND_LOG = 2,
};

// Nesting limit of expansions (terms and maps that refer to themselves); beyond it the whole
// expansion gives none.
#define OBJTRE_MAX_EXPAND_DEPTH 16

// Resolves a context name of the form $N; 1 when resolved (out set).
typedef int (*ObjTreContextRef)(const char* name, MonValue* out, MonDevice* device, MonItem* item,
                                void* data);

// What the application supplies: option values read from its INI file and the duration and
// date texts of its value texts. NULL members keep the defaults (the option's kept value or
// default; the number's decimal digits).
struct ObjTreHooks {
    uint32_t (*optionValue)(MonDevice* device, MonOption* option);
    int (*formatDuration)(uint32_t seconds, char* buffer);     // buffer of 128
    int (*formatDateTime)(uint32_t seconds1900, char* buffer); // buffer of 256
    // The last SNMP value of an item variable; default SnmpGetCachedValue.
    int (*variableValue)(const MonQueryVar* var, const MonDevice* device, MonValue* out);
};

// ---------------------------------------------------------------------------------------------
// Loading and the language reader

void ObjTreLoad(const char* pattern, const char* language);
void ObjTreFreeAll(void);
ObjTreFile* ObjTreGetFiles(void);
// Reads one file's declarations into a new file record (appended to the list); 0 when the file
// cannot be opened.
int ObjTreLoadFile(const char* path, const char* language);

void ObjTreError(ObjTreReader* reader, const char* format, ...);
int ObjTreReadPhysicalLine(ObjTreReader* reader);
int ObjTreReadLine(ObjTreReader* reader, ObjTreLine* line);
int ObjTreNextDeclaration(ObjTreReader* reader, ObjTreLine* line);
int ObjTreIsBlank(const char* text);

int ObjTreLineListAppend(char*** list, const char* values);
void ObjTreLineListFree(char** list);
int ObjTreLineListCount(char* const* list);

// Per-state entry i of an attribute with the "*" (entry 0) and "#" (the entry before)
// shorthands resolved; NULL beyond the entries.
const char* ObjTreStateEntry(const char* list, int i);

// Declaration lookup by name (case-insensitive): the one constrained to the type, else one
// without constraints.
ObjTreItemDecl* ObjTreFindItemDecl(ObjTreFile* file, const char* name, const char* typeName);
ObjTreFunctionDecl* ObjTreFindFunctionDecl(ObjTreFile* file, const char* name,
                                           const char* typeName);
ObjTrePluginDecl* ObjTreFindPluginDecl(ObjTreFile* file, const char* name, const char* typeName);
// 1 when the constraints list the type (case-insensitive).
int ObjTreConstraintsHave(const char* constraints, const char* typeName);

MonAction* ObjTreParseHandlers(const char* text, MonDevice* device, ObjTreDeviceDecl* deviceDecl,
                               ObjTreFile* file);
int ObjTreBindAction(MonAction* action, const char* function, MonDevice* device,
                     ObjTreDeviceDecl* deviceDecl, ObjTreFile* file);
void ObjTreFreeActions(MonAction* first);
MonEvent* ObjTreFindEvent(MonDevice* device, const char* name);
void ObjTreParseRefresh(const char* text, MonRefresh* refresh);
void ObjTreFreeRefresh(MonRefresh* refresh);
MonMap* ObjTreNewMaps(ObjTreMapDecl* maps, ObjTreDeviceDecl* deviceDecl);
void ObjTreFreeMaps(MonMap* first);

// ---------------------------------------------------------------------------------------------
// Expressions

int ObjTreOperatorCode(const char* text, const char** end);
// Returns the operator code (word empty), 0 for an operand (its text in word, of
// OBJTRE_WORD_SIZE), or -1 for an operand longer than the word room.
int ObjTreNextToken(const char* text, const char** end, char* word);
int ObjTreCompileExpr(const char* text, ObjTreExpr* expr);
void ObjTreFreeTokens(ObjTreExpr* expr);
int ObjTreEvalExpr(const ObjTreToken* tokens, int count, MonItem* item, MonValue* out);
// Equality by the kinds of the two values (the == operator and the map lookup).
int ObjTreValuesEqual(const MonValue* a, const MonValue* b);

// ---------------------------------------------------------------------------------------------
// Instances

MonDevice* ObjTreCreateDevice(const char* typeName);
void ObjTreDestroyDevice(MonDevice* device);
MonDevice* ObjTreNewDevice(const char* typeName);
void ObjTreFreeDevice(MonDevice* device);
MonItem* ObjTreNewItem(const char* reference, ObjTreFile* file, MonItem* parent, MonDevice* device,
                       ObjTreDeviceDecl* deviceDecl);
MonItem* ObjTreNewDisplayItem(const char* reference, ObjTreFile* file, MonDevice* device,
                              ObjTreDeviceDecl* deviceDecl);
MonPlugin* ObjTreNewPlugin(const char* name, ObjTreFile* file, MonDevice* device,
                           ObjTreDeviceDecl* deviceDecl);
MonOption* ObjTreNewOption(const char* line);
void ObjTreInitItem(MonItem* item, MonDevice* device, ObjTreItemDecl* itemDecl,
                    ObjTreDeviceDecl* deviceDecl, ObjTreFile* file);
// out has room for 256 characters.
int ObjTreResolveBaseOid(const char* oidText, ObjTreDeviceDecl* deviceDecl, char* out);
int ObjTreParseOidSpec(const char* oidText, MonQueryVar* var);
MonItem* ObjTreCloneItem(MonItem* item);
void ObjTreFreeClone(MonItem* clone);
int ObjTreDeviceIdOid(int n, SnmpOid* oid);
int ObjTreDeviceIdText(int n, char* text);
int ObjTreDeviceIdType(int n, char* text);
int ObjTreDeviceTypeById(const char* answer, char* text);

// ---------------------------------------------------------------------------------------------
// Templates

void ObjTreSetHooks(const ObjTreHooks* hooks);
int ObjTreExpandItemText(const char* templ, MonItem* item, MonValue* out);
int ObjTreExpandFunctionText(const char* templ, const MonValue* args, int argCount,
                             MonDevice* device, MonItem* item, MonValue* out);
// The same with a form for command lines and log lines (ObjTreExpandForm).
int ObjTreExpandFunctionTextAs(const char* templ, const MonValue* args, int argCount,
                               MonDevice* device, MonItem* item, int form, MonValue* out);
int ObjTreExpandMapText(const char* templ, MonDevice* device, MonValue* value);
int ObjTreResolveRef(const char* text, MonValue* out, ObjTreContextRef context, MonDevice* device,
                     MonItem* item, void* data);
int ObjTreResolveName(const char* name, MonValue* out, MonDevice* device, MonItem* item);
int ObjTreApplyFormat(MonValue* value, const char* format, MonDevice* device, MonItem* item);
int ObjTreMapValue(const char* name, MonValue* value, MonDevice* device);
int ObjTreInstanceNumber(MonItem* item, MonValue* out);
int ObjTreParseArgs(const char* text, MonDevice* device, MonItem* item, ObjTreArgs* args);
void ObjTreFreeArgs(ObjTreArgs* args);
// Context callbacks of the three expansion contexts.
int ObjTreItemVarRef(const char* name, MonValue* out, MonDevice* device, MonItem* item, void* data);
int ObjTreArgRef(const char* name, MonValue* out, MonDevice* device, MonItem* item, void* data);
int ObjTreGetArg(const ObjTreArgs* args, int n, MonValue* out);
int ObjTreFromRef(const char* name, MonValue* out, MonDevice* device, MonItem* item, void* data);

// ---------------------------------------------------------------------------------------------
// Item states, actions, events and polling
//
// Every function below takes the SNMP registry lock (recursive) for its run, so calls from
// subscriber callbacks, which hold it already, proceed at once. Two waits happen outside it:
// ObjTreRunFunction asks its question before taking the lock (called under the lock, as from a
// state change, it asks under it), and ObjTreRunExitActions waits for each entry's completion
// without it: call that one on the user interface thread without holding the lock, because
// its sets complete on the network thread.

// Called when a handler entry has finished: status 0 done, 1 not run (declined by its question
// or bound to no function), for a set the SnmpStatus of the answer. The context is the item for
// item actions and the device for device actions. Same shape as SnmpCallback: sets hand it to
// the engine unchanged.
typedef void (*ObjTreActionCallback)(void* context, int status);

// Query flags of a function's question (first value of its query attribute).
#define OBJTRE_QUERY_ICON_MASK 0x0F // 0 information, 1 warning, 2 error, other none
#define OBJTRE_QUERY_RUN_ON_NO 0x100

// What the application supplies to the actions. The members run on the thread that runs the
// action, the SNMP network thread among them: they must not wait for the user interface thread
// (post to it instead). NULL members: the entry does nothing (log, balloon, view), the question
// goes to AskFunctionQuery, programs start through ObjTreRunCommandLine.
struct ObjTreActionHooks {
    // The connection log: dotted address, category mask, text (one line, community hidden).
    int (*writeConnectionLog)(const char* address, uint32_t mask, const char* text);
    // The tray icon's balloon tip: 2 warning, 3 error, else information.
    int (*showTrayBalloon)(MonDevice* device, int kind, const char* text);
    // The built-in view command of execplugin (view name, command).
    int (*openView)(MonDevice* device, const char* view, const char* command);
    // The question of a function: 1 when the answer was OK or Yes.
    int (*askQuery)(HWND owner, const char* text, const char* checkText, const char* iniKey,
                    int flags);
    // Starts a command line of execute (hidden 0) or exechidden (hidden 1).
    int (*runCommandLine)(const char* line, int hidden);
    // The program's INI file, where AskFunctionQuery keeps remembered answers ([Options]).
    const char* iniFile;
};

void ObjTreSetActionHooks(const ObjTreActionHooks* hooks);

// State evaluation and the per-state attributes. A state number at or beyond an array's count
// reads entry 0; an item without the array gives 0, NULL or no text. Text buffers hold 256.
int ObjTreItemEvalState(MonItem* item);
int ObjTreItemGetText(MonItem* item, int state, char* text);
int ObjTreItemGetFlags(MonItem* item, int state);
int ObjTreItemGetImage(MonItem* item, int state);
int ObjTreItemGetRefreshTime(MonItem* item, int state);
const char* ObjTreItemGetRefreshEvents(MonItem* item, int state);
MonAction* ObjTreItemGetActions(MonItem* item, int state);

// Handler entries.
int ObjTreActionGetMenuText(MonItem* item, MonAction* action, char* text);
int ObjTreRunDeviceAction(MonDevice* device, MonAction* action, ObjTreActionCallback callback,
                          int publicFlag);
int ObjTreRunItemAction(MonItem* item, MonAction* action, ObjTreActionCallback callback,
                        int publicFlag);
// Returns 1 when the entry was started (or had nothing to run), 0 when its question declined it.
int ObjTreRunFunction(MonAction* action, const ObjTreArgs* args, MonDevice* device, MonItem* item,
                      ObjTreActionCallback callback, void* context, int publicFlag);
void ObjTreRunStateChangeActions(MonItem* item, int oldState, int newState);
void ObjTreRunExitActions(MonItem* item, int state);
void ObjTreRunAllExitActions(MonDevice* first);

// The message box type (MB_OK, MB_OKCANCEL, MB_YESNO) and icon (IDI_ value or NULL) of query
// flags.
UINT ObjTreQueryButtons(int flags);
const char* ObjTreQueryIcon(int flags);
int AskFunctionQuery(HWND owner, const char* text, const char* checkText, const char* iniKey,
                     int flags);

// Command lines: the program is the first word (double quotes group, as the command-line form
// of the templates writes them), the rest its parameters. ObjTreSplitCommandLine writes the
// program without its quotes (programSize bytes) and points parameters behind the blanks that
// follow it; 0 when there is no program or it does not fit.
int ObjTreSplitCommandLine(const char* line, char* program, size_t programSize,
                           const char** parameters);
// Starts the program without a shell reading the line: an .exe or .com found on the search path
// is created as the explicit application; a batch script only when its parameters hold nothing
// that cmd.exe would read inside quotes ("%", an escaped quote); anything else (documents,
// addresses) is opened by xUtilShellOpen. Returns 1 when started.
int ObjTreRunCommandLine(const char* line, int hidden);

// Subscriptions of an item's variables and its refresh events; a negative state forces a read
// at the next tick without events.
int ObjTreItemSubscribe(MonItem* item, int state, SnmpCallback valueCallback,
                        ObjTreEventCallback eventCallback);
int ObjTreItemResubscribe(MonItem* item, SnmpCallback valueCallback);
int ObjTreItemUnsubscribe(MonItem* item);
int ObjTreUpdateQueryOid(MonQueryVar* var, SnmpOid* previous, MonItem* item);
void ObjTreRestoreQueryOid(MonQueryVar* var);

// Events: subscribers in subscription order.
void ObjTreSubscribeEvents(MonItem* item, const char* names, ObjTreEventCallback callback);
void ObjTreUnsubscribeEvents(MonItem* item);
void ObjTreFireEvent(MonEvent* event);
