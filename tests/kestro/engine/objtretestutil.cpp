// Helpers of the object-tree tests: a description written to a temporary file and loaded, its
// diagnostics captured.
#include "objtretestutil.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

// These helpers load a description through a temporary file, turn engine data into comparable
// strings and replace the engine's value lookup. The fake values live in two global maps that
// FakeValue reads through the variableValue hook, so they outlast a test unless ClearFakeValues is
// called.
std::string LoadDescription(const char* text, const char* language, const char* name) {
    ObjTreFreeAll();
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_TRUE(f != NULL) << path;
    // The empty result looks like a load without diagnostics, but the expectation above has
    // already failed the test.
    if (!f) return "";
    fputs(text, f);
    fclose(f);
    testing::internal::CaptureStdout();
    ObjTreLoadFile(path.c_str(), language);
    std::string out = testing::internal::GetCapturedStdout();
    remove(path.c_str());
    return out;
}

std::string Entries(const char* list) {
    std::string s;
    // An empty string ends the list, so a multi-string cannot hold an empty entry.
    for (const char* p = list; p && *p; p += strlen(p) + 1) {
        if (p != list) s += "|";
        s += p;
    }
    return s;
}

std::string Show(const MonValue& value) {
    static const char* const kinds[] = {"none", "int", "ipaddr", "text"};
    char buf[MON_VALUE_TEXT_ROOM];
    return std::string(kinds[value.kind & 3]) + ":" + MonValueText(&value, buf, sizeof buf);
}

#include <map>

static std::map<std::string, std::string> g_fakeTexts;
static std::map<std::string, uint32_t> g_fakeInts;

static int FakeValue(const MonQueryVar* var, const MonDevice*, MonValue* out) {
    char text[SNMP_OID_TEXT_ROOM];
    // An identifier of length zero is let through although it has no text form.
    if (!OidToText(&var->oid, text, sizeof text) && var->oid.length) return 0;
    if (g_fakeTexts.count(text)) return MonValueSetText(out, g_fakeTexts[text].c_str());
    if (g_fakeInts.count(text)) {
        MonValueSetInt(out, g_fakeInts[text]);
        return 1;
    }
    return 0;
}

static void InstallFake() {
    ObjTreHooks hooks = {};
    hooks.variableValue = FakeValue;
    ObjTreSetHooks(&hooks);
}

void SetFakeInt(const char* oid, uint32_t number) {
    InstallFake();
    // An identifier stays in one map only; FakeValue looks at texts first, so an old text would
    // hide the new number.
    g_fakeTexts.erase(oid);
    g_fakeInts[oid] = number;
}

void SetFakeText(const char* oid, const char* text) {
    InstallFake();
    g_fakeInts.erase(oid);
    g_fakeTexts[oid] = text;
}

void ClearFakeValues() {
    g_fakeTexts.clear();
    g_fakeInts.clear();
    ObjTreSetHooks(NULL);
}
