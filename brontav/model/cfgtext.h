// Configuration text (name = value lines of a device) and configuration files (.qvf: the text
// behind a three-line header). Included by cfg.h.
#pragma once

#include "brontav/model/cfg.h"

// ---------------------------------------------------------------------------------------------
// Configuration text and configuration files

// Sizes of the header fields that CfgReadFileHeader hands out, with their NUL.
#define CFG_HEADER_DESCRIPTION_SIZE 256
#define CFG_HEADER_FIELD_SIZE 64

// Program option "nocrypt": every value is written plain, hidden ones included.
void CfgSetNoCrypt(int on);
int CfgGetNoCrypt(void);

// Creates the temporary streams of this unit; NULL restores xUtilCreateTempStream. Tests use
// it to see what happens when no stream can be had.
typedef FILE* (*CfgTempStreamFn)(const char* prefix, int binary);
void CfgSetTempStreamFn(CfgTempStreamFn fn);

// Fills the tree's values and table rows from a configuration text; bad lines are reported
// ("reading config, line %d - ...") and skipped. The stream is rewound at the end.
void CfgReadConfigFile(FILE* stream, CfgDescription* tree);
// Writes the text to send: the old text's lines that the tree does not know, "{Changed}", the
// tree's items and tables. Returns a new rewound temporary stream and closes the old one
// (which may be NULL); encoded ("==") values only when the device accepts them. When no
// temporary stream can be created, returns NULL and leaves the old stream open and unread.
FILE* CfgWriteConfigFile(FILE* oldStream, CfgDescription* tree, int acceptsHidden);
// Numbers the key cells of a table's rows by its auto_index (mode, width).
void CfgAutoIndexTable(CfgItem* table);
// Header lines 1 and 2, and line 3 when a device type is given. Returns 1, or 0 on an error.
int CfgWriteFileHeader(FILE* stream, const char* description, const char* deviceType,
                       const char* firmwareVersion, uint32_t featureWord, uint32_t hardwareMask);
// Saves a configuration text (rewound first and left rewound) as a configuration file with
// hidden values encoded. Returns 1, or 0 when the file cannot be created.
int CfgConvertConfigFile(FILE* stream, const char* deviceType, const char* firmwareVersion,
                         uint32_t featureWord, uint32_t hardwareMask, const char* path,
                         const char* description);
// The file's text from its type line on in a new rewound temporary stream, encoded values
// decoded for devices that do not accept them; NULL when the file or stream cannot be opened.
FILE* CfgReadConfigPlain(const char* path, int acceptsHidden);
// Reads the three header lines; every output may be NULL (description: CFG_HEADER_
// DESCRIPTION_SIZE bytes; type and version: CFG_HEADER_FIELD_SIZE; longer texts are cut).
// Returns 1 only when all three lines were recognised.
int CfgReadFileHeader(const char* path, char* description, char* deviceType, char* firmwareVersion,
                      uint32_t* featureWord, uint32_t* hardwareMask);
// The default configuration of a device type: its hardware block and init_data block as a
// configuration file text in a new temporary stream, and a new tree filled from it.
// Returns 1, or 0 when there is no description.
int CfgCreateDefaultConfig(const char* deviceType, const char* firmwareVersion,
                           const char* description, const char* language, uint32_t featureWord,
                           int configMode, uint32_t* hardwareMask, CfgDescription** tree,
                           FILE** stream);
