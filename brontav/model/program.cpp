// Program-level inputs of the model: settings file, description file patterns, description
// language, and the stream that reader messages go to.
#include "brontav/model/cfg.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

namespace {

char g_iniPath[MAX_PATH];
char g_dscPattern[MAX_PATH];
char g_wizPattern[MAX_PATH];
char g_language[256];
FILE* g_messages;

} // namespace

void CfgSetIniPath(const char* path) {
    xUtilCopyText(g_iniPath, sizeof g_iniPath, path);
}

const char* CfgGetIniPath(void) {
    return g_iniPath;
}

void DscSetFilePatterns(const char* descriptionPattern, const char* wizardPattern) {
    xUtilCopyText(g_dscPattern, sizeof g_dscPattern, descriptionPattern);
    xUtilCopyText(g_wizPattern, sizeof g_wizPattern, wizardPattern);
}

const char* DscGetDescriptionPattern(void) {
    return g_dscPattern;
}

const char* DscGetWizardPattern(void) {
    return g_wizPattern;
}

void DscSetLanguage(const char* language) {
    xUtilCopyText(g_language, sizeof g_language, language);
}

const char* DscGetLanguage(void) {
    return g_language;
}

int CfgSetProgramFiles(const char* modulePath, const char* defaultLanguage) {
    if (!modulePath) return 0;
    const char* slash = strrchr(modulePath, '\\');
    int dirLen = slash ? (int)(slash - modulePath + 1) : 0;
    const char* base = modulePath + dirLen;
    const char* dot = strchr(base, '.');
    int baseLen = dot ? (int)(dot - base) : (int)strlen(base);
    if (baseLen == 0) return 0;
    int prefixLen = baseLen < 4 ? baseLen : 4;
    snprintf(g_iniPath, sizeof g_iniPath, "%.*s%.*s.ini", dirLen, modulePath, baseLen, base);
    snprintf(g_dscPattern, sizeof g_dscPattern, "%.*s%.*s*.dsc", dirLen, modulePath, prefixLen,
             base);
    snprintf(g_wizPattern, sizeof g_wizPattern, "%.*s%.*s*.wiz", dirLen, modulePath, prefixLen,
             base);
    GetPrivateProfileStringA("Override", "DscLanguage", defaultLanguage ? defaultLanguage : "",
                             g_language, sizeof g_language, g_iniPath);
    return 1;
}

void CfgSetMessageStream(FILE* stream) {
    g_messages = stream;
}

int CfgReport(const char* format, ...) {
    FILE* out = g_messages ? g_messages : stdout;
    va_list args;
    va_start(args, format);
    int n = vfprintf(out, format, args);
    va_end(args);
    fflush(out);
    return n;
}

int CfgReportText(const char* text, size_t length) {
    // Written as it stands: a long batch of messages through "%s" costs Wine's runtime far more.
    FILE* out = g_messages ? g_messages : stdout;
    size_t n = fwrite(text, 1, length, out);
    fflush(out);
    return (int)n;
}

uint32_t CfgPrefixNumber(const char* text) {
    // Wider than 32 bits first, so that masks up to 0xffffffff keep all their bits.
    return text ? (uint32_t)strtoll(text, NULL, 0) : 0;
}
