// What every harness shares: input as a stream, the stand-in description file, checks that
// end the run with a message, and the quiet set-up of the parsers' message streams.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

// A new read-write stream in memory holding the bytes, rewound.
FILE* FuzzStream(const void* data, size_t size);
// The same as a file with a descriptor, for parsers that open a path: /proc/self/fd/N.
FILE* FuzzFileStream(const void* data, size_t size);
inline FILE* FuzzStream(const std::string& text) {
    return FuzzStream(text.data(), text.size());
}
// The stream's whole text, read from its start; the stream is left rewound.
std::string FuzzReadAll(FILE* stream);
// The text that the description index stand-in hands out as the one description or wizard
// file of every device (DscOpenByHeader, WizOpenFile); empty: no file.
void FuzzSetDescriptionText(const std::string& text);
// The text of the INI file that the INI stand-ins read, whatever path they are given.
void FuzzSetIniText(const std::string& text);
// That text as the writes of WritePrivateProfileString left it.
const std::string& FuzzIniText(void);
struct CfgDescription;
// The tree's configuration text as CfgWriteConfigFile writes it without an old text, plain
// values only (a hidden item's default is written in the clear, its value encoded).
std::string FuzzWriteConfig(CfgDescription* tree);
// Messages of the readers and writers go nowhere; called once by each harness.
void FuzzQuietMessages(void);
// The check of a property a parser promises: prints what failed and aborts, which libFuzzer
// reports as a finding with the input that caused it.
#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) FuzzFail(__FILE__, __LINE__, #condition, __VA_ARGS__);                   \
    } while (0)
[[noreturn]] void FuzzFail(const char* file, int line, const char* condition, const char* format,
                           ...);
// A file of the source tree (path from its root), whole; empty when unreadable.
std::string FuzzSourceFile(const char* path);
// The input as text, cut at its first NUL, for parsers that take a C string.
std::string FuzzText(const uint8_t* data, size_t size);
