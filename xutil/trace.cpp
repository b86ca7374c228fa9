// Diagnostic trace: a level, standard output and up to 16 text streams, set from the "debug"
// option of the command line.
#include "xutil/xutilinternal.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

enum { TRACE_MAX_TARGETS = 16, TRACE_DEFAULT_LEVEL = 3 };

static int traceLevel = TRACE_DEFAULT_LEVEL;
static int traceToStdout;
static FILE* traceTargets[TRACE_MAX_TARGETS];
static int traceTargetCount;
static int traceCloseRegistered;

static void TraceCloseAtExit(void) {
    xUtilTraceClose();
}

int xUtilTraceInit(const char* cmdLine) {
    if (!traceCloseRegistered) {
        atexit(TraceCloseAtExit);
        traceCloseRegistered = 1;
    }
    XUtilCmdLine* parsed = xUtilParseCmdLine(cmdLine ? cmdLine : "");
    XUtilCmdArg* option = parsed ? xUtilGetCmdOption(parsed, "debug") : NULL;
    const char* value = option ? option->values : NULL;
    if (value && *value && value[1] == 0 && value[0] >= '0' && value[0] <= '3') {
        traceLevel = value[0] - '0';
        value += 2;
    }
    if (!value || !*value) {
        traceToStdout = 1;
        // Opens only while a trace reader serves the pipe.
        if (xUtilIsWindowsNT()) xUtilTraceOpenTarget("\\\\.\\pipe\\debug");
    } else {
        for (; *value; value += strlen(value) + 1) {
            if (_stricmp(value, "stdout") == 0)
                traceToStdout = 1;
            else
                xUtilTraceOpenTarget(value);
        }
    }
    xUtilFreeCmdLine(parsed);
    return 1;
}

void xUtilTraceOpenTarget(const char* name) {
    if (!name || traceTargetCount >= TRACE_MAX_TARGETS) return;
    int fd = _open(name, _O_WRONLY | _O_TEXT | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
    // A pipe cannot be created by its client, only opened.
    if (fd < 0) fd = _open(name, _O_WRONLY | _O_TEXT);
    if (fd < 0) return;
    FILE* stream = _fdopen(fd, "wt");
    if (!stream) {
        _close(fd);
        return;
    }
    traceTargets[traceTargetCount++] = stream;
}

void xUtilTraceClose(void) {
    for (int i = 0; i < traceTargetCount; i++)
        fclose(traceTargets[i]);
    traceTargetCount = 0;
}

int xUtilTraceV(int level, const char* format, va_list args) {
    if (level > traceLevel || !format) return 0;
    int written = 0;
    if (traceToStdout) {
        va_list copy;
        va_copy(copy, args);
        written = vfprintf(stdout, format, copy);
        va_end(copy);
        fflush(stdout);
    }
    for (int i = 0; i < traceTargetCount; i++) {
        va_list copy;
        va_copy(copy, args);
        written = vfprintf(traceTargets[i], format, copy);
        va_end(copy);
        fflush(traceTargets[i]);
    }
    return written;
}

int xUtilTraceError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = xUtilTraceV(1, format, args);
    va_end(args);
    return written;
}

int TraceMsg(const char* format, ...) {
    (void)format;
    return 0;
}

int xUtilTraceGetLevel(void) {
    return traceLevel;
}

int xUtilTraceGetStdout(void) {
    return traceToStdout;
}

int xUtilTraceGetTargetCount(void) {
    return traceTargetCount;
}

void xUtilTraceReset(void) {
    xUtilTraceClose();
    traceLevel = TRACE_DEFAULT_LEVEL;
    traceToStdout = 0;
}
