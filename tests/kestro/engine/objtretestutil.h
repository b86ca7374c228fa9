// Helpers of the object-tree tests: descriptions loaded from text, with their diagnostics.
#pragma once

#include <string>

#include "kestro/engine/objtre.h"

// Frees whatever is loaded, writes text to a temporary file named name and reads it in the
// language. Returns what the reader wrote to standard output.
std::string LoadDescription(const char* text, const char* language = "English",
                            const char* name = "kestro.dsc");
// The entries of a multi-string joined with "|" ("" for NULL).
std::string Entries(const char* list);
// The text view of a value, with its kind in front ("int:5", "text:ab", "ipaddr:10.0.0.1",
// "none:").
std::string Show(const MonValue& value);

// The SNMP values that items see, by dotted identifier, in place of the engine's cache.
// Installing them replaces the hooks; ClearFakeValues removes the values and the hooks.
void SetFakeInt(const char* oid, uint32_t number);
void SetFakeText(const char* oid, const char* text);
void ClearFakeValues();
