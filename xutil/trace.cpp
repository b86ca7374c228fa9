// Diagnostic trace: a level, standard output and up to 16 text streams, set from the "debug"
// option of the command line.
#include "xutil/xutilinternal.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// Sends formatted messages to standard output and to opened streams, provided their level is not
// above the current one. xUtilTraceInit sets the level and targets from the command line, and
// xUtilTraceV does the writing for the variadic front end. The settings live in file statics that
// add up over repeated initialisation until xUtilTraceReset clears them.
enum { TRACE_MAX_TARGETS = 16, TRACE_DEFAULT_LEVEL = 3 };

static int g_traceLevel = TRACE_DEFAULT_LEVEL;
static int g_traceToStdout;
static FILE* g_traceTargets[TRACE_MAX_TARGETS];
static int g_traceTargetCount;
static int g_traceCloseRegistered;

static void TraceCloseAtExit(void) {
    xUtilTraceClose();
}

int xUtilTraceInit(const char* cmdLine) {
    // The flag survives xUtilTraceReset, so repeated initialisation registers the exit handler
    // once.
    if (!g_traceCloseRegistered) {
        atexit(TraceCloseAtExit);
        g_traceCloseRegistered = 1;
    }
    XUtilCmdLine* parsed = xUtilParseCmdLine(cmdLine ? cmdLine : "");
    XUtilCmdArg* option = parsed ? xUtilGetCmdOption(parsed, "debug") : NULL;
    const char* value = option ? option->values : NULL;
    // The values are NUL-separated strings ended by an empty one. With "2" and "stdout", the level
    // becomes 2 and the pointer steps over the digit and its terminator to "stdout". A first value
    // such as "12" is taken as a target name instead.
    if (value && *value && value[1] == 0 && value[0] >= '0' && value[0] <= '3') {
        g_traceLevel = value[0] - '0';
        value += 2;
    }
    // Also reached when the option is absent or gave just a level.
    if (!value || !*value) {
        g_traceToStdout = 1;
        // Opens only while a trace reader serves the pipe.
        if (xUtilIsWindowsNT()) xUtilTraceOpenTarget("\\\\.\\pipe\\debug");
    } else {
        for (; *value; value += strlen(value) + 1) {
            if (_stricmp(value, "stdout") == 0)
                g_traceToStdout = 1;
            else
                xUtilTraceOpenTarget(value);
        }
    }
    xUtilFreeCmdLine(parsed);
    return 1;
}

void xUtilTraceOpenTarget(const char* name) {
    if (!name || g_traceTargetCount >= TRACE_MAX_TARGETS) return;
    int fd = _open(name, _O_WRONLY | _O_TEXT | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
    // A pipe cannot be created by its client, only opened.
    if (fd < 0) fd = _open(name, _O_WRONLY | _O_TEXT);
    if (fd < 0) return;
    FILE* stream = _fdopen(fd, "wt");
    // Once _fdopen succeeds, fclose closes the descriptor too; until then it must be closed
    // directly.
    if (!stream) {
        _close(fd);
        return;
    }
    g_traceTargets[g_traceTargetCount++] = stream;
}

void xUtilTraceClose(void) {
    for (int i = 0; i < g_traceTargetCount; i++)
        fclose(g_traceTargets[i]);
    // A zero count lets the exit handler run after an earlier close without closing streams twice.
    g_traceTargetCount = 0;
}

int xUtilTraceV(int level, const char* format, va_list args) {
    if (level > g_traceLevel || !format) return 0;
    int written = 0;
    if (g_traceToStdout) {
        va_list copy;
        // vfprintf uses up its argument list, so each output needs a fresh copy.
        va_copy(copy, args);
        written = vfprintf(stdout, format, copy);
        va_end(copy);
        fflush(stdout);
    }
    for (int i = 0; i < g_traceTargetCount; i++) {
        va_list copy;
        va_copy(copy, args);
        written = vfprintf(g_traceTargets[i], format, copy);
        va_end(copy);
        fflush(g_traceTargets[i]);
    }
    // This is the result of the last output written, not a sum; 0 when there was none.
    return written;
}

int xUtilTraceError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Level 1 passes unless the trace level is 0.
    int written = xUtilTraceV(1, format, args);
    va_end(args);
    return written;
}

int TraceMsg(const char* format, ...) {
    (void)format;
    return 0;
}

int xUtilTraceGetLevel(void) {
    return g_traceLevel;
}

int xUtilTraceGetStdout(void) {
    return g_traceToStdout;
}

int xUtilTraceGetTargetCount(void) {
    return g_traceTargetCount;
}

void xUtilTraceReset(void) {
    xUtilTraceClose();
    g_traceLevel = TRACE_DEFAULT_LEVEL;
    g_traceToStdout = 0;
}
