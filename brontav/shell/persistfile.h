// The device list's entries in the settings file, one "%d_Name", "%d_Description" and
// "%d_Parameters" key each, read and written without the window: what the list's loading and
// saving (persist.cpp) do for every entry.
#pragma once

#include "brontav/device/device.h"

// Called with each entry that a section holds, in number order; the record is only lent for
// the call. 0 stops the reading.
typedef int (*DevListEntryVisit)(const DeviceEntry* entry, void* user);
// Reads entries 1 to Count of a DeviceList section, skipping those without a name or a
// connection text; returns the number visited.
int DevListReadSection(const char* iniFile, const char* section, DevListEntryVisit visit,
                       void* user);
// Writes the three keys of entry number index; 0 when the settings file cannot be written.
int DevListWriteEntry(const char* iniFile, const char* section, int index,
                      const DeviceEntry* record);
// One line of the old list file into line (at most size - 1 characters kept, the rest of a
// longer line dropped), without its line end; 0 at the end of the file.
int DevListReadLstLine(FILE* file, char* line, size_t size);
