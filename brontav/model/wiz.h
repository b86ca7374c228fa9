// Wizards: the wizard language reader, and the operands, actions and skip conditions that
// copy a wizard's answers into a configuration tree. Included by cfg.h.
#pragma once

#include "brontav/model/cfg.h"

// What a wizard's "device." operands read of the device it runs for. The model knows no
// device record: the wizard runner fills this from it before each call.
struct WizDeviceInfo {
    const char* deviceType; // NULL reads as empty
    uint32_t ipAddress;     // network byte order
    int emptyConfig;        // the device started with an empty configuration
    int autoDhcp;           // the device takes its address by DHCP on its own
    int dhcpAddress;        // the address came from a DHCP server
    int hasFeatureWord;     // 0: the device reported none, every feature counts as present
    uint32_t featureWord;
};

// ---------------------------------------------------------------------------------------------
// Wizard language reader

// Reads the wizard of that name (NULL = "DEFAULT") that fits the device; NULL when none fits.
// The caller frees the result with WizFreeDescription.
WizDescription* WizReadDescription(const char* wizardName, const char* deviceType,
                                   const char* firmwareVersion, const char* language,
                                   uint32_t featureWord, uint32_t hardwareMask);

// ---------------------------------------------------------------------------------------------
// Paths and operands
//
// A path is "wizard." or "config." followed by an item key (name or alias, optionally "#" and
// a count) or a cell key (table "." row "." column). Value texts are multi-strings in static
// buffers, one for path values, one for device and one for host properties: callers copy
// what they keep.

// Size of the row and column part buffers of a cell path; longer parts name no cell.
#define WIZ_PART_SIZE 128

// The item, or the table of a cell path when both part buffers (WIZ_PART_SIZE bytes each)
// are given and the key names no item; NULL when nothing is found. The parts are cleared
// unless a cell path was found.
CfgItem* WizFindItemByPath(CfgSection* wizardFirst, CfgSection* configFirst, const char* path,
                           char* rowPart, char* columnPart);
// The value of a path as a multi-string, or NULL.
const char* WizGetValueByPath(CfgSection* wizardFirst, CfgSection* configFirst, const char* path);

// Table rows and columns; 1 for success, 0 otherwise. A row part is cell 1 of a row (ignoring
// case) or, without create, the row's number from 1; with create a missing row is appended
// with the part as cell 1. A column part is a column number from 1 or a column name. The cell
// lists are multi-strings of the non-empty cells, written into output of size bytes (0 when
// they do not fit).
int WizFindRow(CfgItem* table, const char* rowPart, int create, CfgTableRow** row);
int WizFindColumnIndex(CfgItem* table, const char* columnPart, int* index);
// A new empty row after the first position rows (the head for 0 or less, the end beyond).
int WizInsertRow(CfgItem* table, int position, CfgTableRow** row);
int WizGetRowCells(CfgItem* table, const char* rowPart, char* output, size_t size);
int WizGetColumnCells(CfgItem* table, const char* columnPart, char* output, size_t size);

// Properties of the device (NULL allowed) and of the own computer; never NULL.
const char* WizDeviceProperty(const WizDeviceInfo* device, const char* property);
const char* WizHostProperty(const char* property);
// The IPv4 addresses (network byte order) of the own computer, at most max; returns the
// count. The default looks up the computer's host name (the sockets layer must be started);
// tests and programs may set their own (NULL restores the default).
typedef int (*WizHostAddressFn)(uint32_t* addresses, int max);
void WizSetHostAddressFn(WizHostAddressFn fn);

// NULL or "*": empty; "device." and "host." properties; the value of a path; otherwise the
// operand itself (a literal: the returned pointer equals the operand). Never NULL.
const char* WizResolveOperand(CfgSection* wizardFirst, CfgSection* configFirst, const char* operand,
                              const WizDeviceInfo* device);

// ---------------------------------------------------------------------------------------------
// Actions and skip conditions

// Runs an action list on the wizard's items and the configuration tree (NULL allowed); with
// wizardOnly set, config. targets cannot be changed. Returns 1.
int WizDoActions(WizDescription* wizard, CfgDescription* config, WizAction* actions,
                 const WizDeviceInfo* device, int wizardOnly);
// 1 when the condition holds.
int WizCheckSkip(WizDescription* wizard, CfgDescription* config, WizCondition* condition,
                 const WizDeviceInfo* device);
