// Files for the readers that open a path themselves and replace their files by rename: one
// directory in memory (/dev/shm) per harness process, removed at its exit.
#pragma once

#include <string>

// The path of a file name in the harness's directory.
std::string FuzzFilePath(const char* name);
// Writes the bytes as the whole file; aborts the run when it cannot.
void FuzzWriteFile(const std::string& path, const void* data, size_t size);
// The whole file; empty when there is none.
std::string FuzzReadFile(const std::string& path);
