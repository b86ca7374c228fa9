// Item values: allowed characters, defaults, display texts in the user's locale, comparison
// for sorting, and the merging of long table entries. Included by cfg.h.
#pragma once

#include "brontav/model/cfg.h"

// ---------------------------------------------------------------------------------------------
// Item values and locale formatting
//
// Display and default texts live in static buffers, one per function, or point into the
// item's own lists: callers copy what they keep.

// String resources of the programs (English texts are used when a program has none).
#define IDS_CFG_INVALID_DATE 2104 // "Invalid Date"
#define IDS_CFG_EVERY_YEAR 2105   // "'(Every year)'", quoted for the date picture

// 1 when the text (or NULL) and the character (or 0) are allowed for the item's kind.
int CfgCheckChars(const CfgItem* item, int character, const char* text);
// 1 when they are digits or the user's decimal or thousands separator.
int CfgCheckNumberChars(const CfgItem* item, int character, const char* text);
// The text for a value: by its position in values, or by the value as a decimal position;
// the value itself when there is no text there; NULL without texts.
const char* CfgMapValueList(const char* value, const char* texts, const char* values, int index);
// The item's default value as text, or NULL.
const char* CfgGetDefaultValue(const CfgItem* item);
// 1 for an entry field (kinds 8 to 15) whose value is hidden: kept encoded in files.
int CfgIsHiddenEntry(const CfgItem* item);
// The display text of a value (NULL = the item's default). onText and offText serve
// on/off switches without value texts; hidden values show "*" when hideHidden is set.
const char* CfgFormatValue(const CfgItem* item, const char* value, const char* onText,
                           const char* offText, int hideHidden);
// The number in the user's number format, divided by the item's factor.
const char* CfgFormatNumber(const CfgItem* item, uint32_t number);
// A number typed in the user's format, multiplied by the item's factor.
uint32_t CfgParseNumber(const CfgItem* item, const char* text);
// The date, time or both in the user's locale.
const char* CfgFormatDate(const CfgItem* item, const char* value);
const char* CfgFormatTime(const CfgItem* item, const char* value);
const char* CfgFormatDateTime(const CfgItem* item, const char* value);
// The pattern of a date or time item: its format, or the default of its kind.
const char* CfgDateTimePattern(const CfgItem* item);

#define CFG_COMPARE_DESCENDING 1
#define CFG_COMPARE_REVERSED_IP 2
// Negative, 0 or positive, by the item's kind; flags CFG_COMPARE_*.
int CfgCompareValues(const CfgItem* item, const char* a, const char* b, int flags);
// Bit i moved to bit 31 - i.
uint32_t ReverseBitOrder(uint32_t value);

// ---------------------------------------------------------------------------------------------
// Table entry merging (merge_entrys): long texts kept by the device as numbered entries
// "key#0", "key#1", ... are shown as one row while the table is joined.

void CfgTableJoinEntries(CfgItem* table);
void CfgTableSplitEntries(CfgItem* table);
// Device entries that a row (its CFG_MAX_COLUMNS cells) needs, at least 1.
int CfgTableCountEntries(const CfgItem* table, char* const* cells);
