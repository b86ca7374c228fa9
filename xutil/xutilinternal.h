// Library-internal helpers shared by several of xutil's source files (and its tests); programs
// use xutil.h only.
#pragma once

#include "xutil/xutil.h"

// Length of the directory part of a path or pattern: up to and including its last "\", "/" or
// drive ":"; 0 when it has none.
size_t xUtilDirPartLength(const char* path);

// Adds one line ("NUL=short path") to the [Rename] section of the given wininit.ini, keeping the
// lines already there. Returns 0 and writes nothing when the section and the line do not fit in
// the 1024 bytes that the restart processing reads.
int xUtilAddRenameLine(const char* iniPath, const char* line);

// The trace state, for tests: level, standard output flag, number of open targets; the reset
// closes every target and returns to the start state (level 3, no standard output).
int xUtilTraceGetLevel(void);
int xUtilTraceGetStdout(void);
int xUtilTraceGetTargetCount(void);
void xUtilTraceReset(void);
