// Condition libraries and installer plug-ins that setup.inf names: loading them from the
// installer's folder, their version rule, their steps at the engine's stages and their pages.
#include "setup/setupinternal.h"

#include <commctrl.h>
#include <string.h>
#include <stdlib.h>

// Turns library names in the INF into calls on exported functions. ReadPlugin walks the base
// section and then the products; CollectPlugins loads each library once and appends its steps and
// pages to shared lists. ExecutePluginSteps later runs the steps of one stage, and AddPluginPages
// copies page records into the caller's array. Steps and page sets hold borrowed library handles,
// so FreePlugins must come last. Conditions take a separate path: their library is loaded, asked
// and released within one call.
typedef int(WINAPI* VersionFn)(void);
typedef int(WINAPI* ConditionFn)(void);
typedef void(WINAPI* FailMessageFn)(char* buffer);
// The selected flag is passed by pointer, so a plug-in can change a product's selection while it
// is being collected.
typedef void(WINAPI* QueryPluginFn)(int* selected, const char* privateData);
typedef int(WINAPI* QueryStepsFn)(const char* privateData);
typedef int(WINAPI* GetStepFn)(PluginStep* step, int index, const char* privateData);
typedef int(WINAPI* QueryPagesFn)(int position, const char* privateData);
typedef int(WINAPI* GetPagesFn)(int position, void* pages, int wizard97, const char* privateData);

// Plug-ins fill this record directly, so its size is part of the binary interface. A changed or
// added field that alters it stops the build.
static_assert(sizeof(PluginStep) == PLUGIN_STEP_SIZE, "plug-in step record layout");

// A plug-in that claims absurd numbers of steps or pages gets this many at most.
static const int kMaxStepsPerEntry = 256;
static const int kMaxPagesPerPosition = 64;

struct StepEntry {
    PluginStep step; // first: the record the plug-in fills
    // Borrowed from the PluginLibrary entry, which does the unloading; freeing a step releases
    // only its memory.
    HMODULE library;
};

static XUtilList* g_libraries; // PluginLibrary
static XUtilList* g_pageSets;  // PluginPageSet
static XUtilList* g_steps;     // StepEntry
static int g_baseSelected = 1; // what the base section's plug-ins see as their selected flag

// ---------------------------------------------------------------------------------------------
// Loading

HMODULE LoadInstallerLibrary(const char* name) {
    if (!xUtilIsBareFileName(name)) {
        xUtilTraceError("Setup.Plugin; library name '%s' refused, not a bare file name\n",
                        name ? name : "");
        return NULL;
    }
    // A full path: the library never comes from the search path.
    return xUtilLoadLibraryFrom(GetInstallerFolder(), name);
}

// A library without GetVersionNumber is refused. Otherwise a version below 2 passes: 1 is
// accepted, 2 is not.
int CheckVersion(HMODULE library) {
    VersionFn version = (VersionFn)(void*)GetProcAddress(library, "GetVersionNumber");
    if (!version) {
        xUtilTraceError("Setup.Plugin.CheckVersion(); Function not found\n");
        return 0;
    }
    return version() < 2;
}

// ---------------------------------------------------------------------------------------------
// Conditions

int CallConditionFunction(const char* library, const char* function, char* text) {
    // Each condition has its own load and release, apart from the plug-in list. A library that
    // fails to load, has a refused version or lacks the function counts as a condition that does
    // not hold.
    HMODULE handle = LoadInstallerLibrary(library);
    if (!handle) return 0;
    int holds = 0;
    if (CheckVersion(handle)) {
        ConditionFn condition = (ConditionFn)(void*)GetProcAddress(handle, function);
        if (condition) {
            holds = condition() != 0;
            FailMessageFn message =
                (FailMessageFn)(void*)GetProcAddress(handle, "GetLastFailMessage");
            // The message is fetched only after a failure, and while the library is still loaded.
            // The text buffer must have room for 1024 bytes, as that size is assumed in the copy.
            if (!holds && message && text) {
                char buffer[1024];
                memset(buffer, 0, sizeof buffer);
                message(buffer);
                // The plug-in is told no buffer size, so the last byte is set to zero in case it
                // left the text unterminated.
                buffer[sizeof buffer - 1] = 0;
                xUtilCopyText(text, 1024, buffer);
            }
        }
    }
    FreeLibrary(handle);
    return holds;
}

static int ConditionSectionHolds(HINF inf, const char* section, char* text) {
    INFCONTEXT line;
    // A named section that is missing or empty fails, unlike a missing Conditions line, which
    // passes in CheckConditions.
    if (SetupGetLineCountA(inf, section) <= 0 || !SetupFindFirstLineA(inf, section, NULL, &line))
        return 0;
    do {
        std::string library, function;
        SetupInfField(&line, 1, library);
        SetupInfField(&line, 2, function);
        // All lines must hold; the first failure stops the walk, so its message is the one
        // reported.
        if (!CallConditionFunction(library.c_str(), function.c_str(), text)) return 0;
    } while (SetupFindNextLine(&line, &line));
    return 1;
}

// Goes through the section names in the Conditions line from left to right. For "Conditions=A,B"
// with A holding and B failing, it returns 0 with B's message; with both holding, the missing
// third field ends the loop with 1. No section or no Conditions line also gives 1.
int CheckConditions(HINF inf, const char* section, char* text, size_t size) {
    if (text && size) text[0] = 0;
    INFCONTEXT line;
    if (!section || !*section || !SetupFindFirstLineA(inf, section, "Conditions", &line)) return 1;
    for (int field = 1;; field++) {
        std::string condition;
        if (!SetupInfField(&line, field, condition) || condition.empty()) return 1;
        // Sized to the 1024 bytes that CallConditionFunction may write, whatever the size of the
        // caller's own buffer.
        char failure[1024] = "";
        if (!ConditionSectionHolds(inf, condition.c_str(), failure)) {
            if (text && size) xUtilCopyText(text, size, failure);
            return 0;
        }
    }
}

// Returns 1 to go on; on a failed condition it shows the box first and then returns 0.
int CheckGlobalConditions(HINF inf, HMODULE module, HWND window, const char* installSection) {
    char text[1024];
    if (CheckConditions(inf, installSection, text, sizeof text)) return 1;
    ShowFailureBox(window, module, text);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Plug-ins

static int ComparePath(const void* data, const void* key) {
    // The comparison is case-sensitive, so a name spelled in another case gets a list entry and a
    // load of its own. Windows counts the loads, and each entry releases its own.
    return strcmp(((const PluginLibrary*)data)->path, (const char*)key);
}

static void FreeLibraryEntry(void* data) {
    PluginLibrary* library = (PluginLibrary*)data;
    if (library->handle) FreeLibrary(library->handle);
    free(library);
}

static void FreeData(void* data) {
    free(data);
}

// Creates only the lists that are missing, so a call after a partial failure, or after
// FreePlugins, can complete the set.
static int EnsureLists(void) {
    if (!g_libraries) {
        g_libraries = xUtilListNew();
        if (!g_libraries) return 0;
        xUtilListSetCompareFn(g_libraries, ComparePath);
        xUtilListSetFreeFn(g_libraries, FreeLibraryEntry);
    }
    if (!g_pageSets) {
        g_pageSets = xUtilListNew();
        if (!g_pageSets) return 0;
        xUtilListSetFreeFn(g_pageSets, FreeData);
    }
    if (!g_steps) {
        g_steps = xUtilListNew();
        if (!g_steps) return 0;
        xUtilListSetFreeFn(g_steps, FreeData);
    }
    return 1;
}

void CollectPluginSteps(HMODULE library, const char* privateData, int* selected) {
    if (!EnsureLists()) return;
    QueryPluginFn query = (QueryPluginFn)(void*)GetProcAddress(library, "QueryPlugin");
    // QueryPlugin comes first, so any change it makes to the selected flag is done before steps
    // are counted.
    if (query) query(selected, privateData);
    QueryStepsFn count = (QueryStepsFn)(void*)GetProcAddress(library, "QueryPluginSteps");
    GetStepFn get = (GetStepFn)(void*)GetProcAddress(library, "GetPluginStep");
    int n = count ? count(privateData) : 0;
    // A count of 1000 becomes 256; zero or a negative count skips the loop.
    if (n > kMaxStepsPerEntry) n = kMaxStepsPerEntry;
    for (int i = 0; get && i < n; i++) {
        StepEntry* entry = (StepEntry*)calloc(1, sizeof *entry);
        if (!entry) return;
        // A plug-in that leaves the position alone then yields a step that is kept but matches no
        // normal stage.
        entry->step.position = PLUGIN_POSITION_NEVER;
        get(&entry->step, i, privateData);
        // Both texts are used as C strings later, so they are terminated whatever the plug-in
        // wrote.
        entry->step.function[sizeof entry->step.function - 1] = 0;
        entry->step.description[sizeof entry->step.description - 1] = 0;
        // Set after the call, so the plug-in cannot replace it. The field has 32 bits and would
        // cut a 64-bit handle, which is why the entry keeps the full one beside it.
        entry->step.library = (DWORD)(UINT_PTR)library;
        xUtilCopyText(entry->step.privateData, sizeof entry->step.privateData, privateData);
        entry->library = library;
        if (!xUtilListAppend(g_steps, entry, 0)) free(entry);
    }
}

void CollectPluginPages(HMODULE library, const char* privateData, int* selected) {
    if (!EnsureLists()) return;
    QueryPagesFn query = (QueryPagesFn)(void*)GetProcAddress(library, "QueryPluginPages");
    if (!query) return;
    // Every position from 0 to 9 is asked separately, and each one with pages gets its own set.
    for (int position = 0; position < 10; position++) {
        int count = query(position, privateData);
        if (count <= 0) continue;
        if (count > kMaxPagesPerPosition) count = kMaxPagesPerPosition;
        PluginPageSet* set = (PluginPageSet*)calloc(1, sizeof *set);
        if (!set) return;
        set->position = position;
        set->count = count;
        set->library = library;
        // The pointer is kept, not the value, so readers see later changes of the selection; the
        // flag must outlive the set.
        set->selected = selected;
        xUtilCopyText(set->privateData, sizeof set->privateData, privateData);
        if (!xUtilListAppend(g_pageSets, set, 0)) free(set);
    }
}

void CollectPlugins(HINF inf, const char* section, int* selected) {
    INFCONTEXT line;
    if (!EnsureLists() || !section || !*section ||
        !SetupFindFirstLineA(inf, section, "Plugins", &line))
        return;
    for (int field = 1;; field++) {
        std::string entry;
        // The first missing or empty field ends the list.
        if (!SetupInfField(&line, field, entry) || entry.empty()) return;
        if (entry.size() > 1024) entry.resize(1024);
        size_t colon = entry.find(':');
        // Only the first colon divides: "tool.dll:a:b" gives the name "tool.dll" and the private
        // data "a:b". Without a colon the whole entry is the name and the private data is empty.
        std::string name = entry.substr(0, colon);
        std::string privateData = colon == std::string::npos ? "" : entry.substr(colon + 1);
        if (name.size() > 259) name.resize(259);
        if (privateData.size() > 1023) privateData.resize(1023);
        if (!xUtilIsBareFileName(name.c_str())) {
            xUtilTraceError("Could not load library '%s'\n", name.c_str());
            continue;
        }
        std::string path = SetupInstallerPath(name.c_str());
        // Entries naming the same path share one loaded library, yet each still collects steps and
        // pages with its own private data.
        PluginLibrary* library = (PluginLibrary*)xUtilListFind(g_libraries, path.c_str());
        if (!library) {
            HMODULE handle = LoadInstallerLibrary(name.c_str());
            if (!handle) {
                xUtilTraceError("Could not load library '%s'\n", path.c_str());
                continue;
            }
            library = (PluginLibrary*)calloc(1, sizeof *library);
            if (!library) {
                FreeLibrary(handle);
                return;
            }
            xUtilCopyText(library->path, sizeof library->path, path.c_str());
            library->handle = handle;
            if (!xUtilListAppend(g_libraries, library, 0)) {
                // The entry already owns the handle, so this releases both the library and the
                // memory.
                FreeLibraryEntry(library);
                return;
            }
        }
        // A library refused here remains in the list and loaded until FreePlugins; it just
        // contributes nothing.
        if (!CheckVersion(library->handle)) continue;
        CollectPluginSteps(library->handle, privateData.c_str(), selected);
        CollectPluginPages(library->handle, privateData.c_str(), selected);
    }
}

void ReadPlugin(HINF inf, int install, const char* productsSection, const char* baseSection) {
    g_baseSelected = 1;
    // The base section goes first, so within a stage its steps run before those of the products.
    CollectPlugins(inf, baseSection, &g_baseSelected);
    for (int i = 0;; i++) {
        const char* key;
        int* selected;
        if (!GetProduct(i, &key, &selected)) break;
        std::string section;
        // The product's line names its plug-in section in field 2 for installing and field 3 for
        // removing.
        SetupInfKeyField(inf, productsSection, key, install ? 2 : 3, section);
        if (!section.empty()) CollectPlugins(inf, section.c_str(), selected);
    }
}

// ---------------------------------------------------------------------------------------------
// Steps

// The callbacks a step receives carry no context: one stage runs at a time.
static HWND g_stepProgressBar;
static HSPFILEQ g_stepQueue;

static int WINAPI StepProgress(int position) {
    if (!g_stepProgressBar) return 0;
    return (int)SendMessageA(g_stepProgressBar, PBM_SETPOS, (WPARAM)position, 0);
}

// "C:\dir\a.txt" becomes "C:\dir" and "a.txt"; a path without a backslash is all name, with an
// empty folder.
static void SplitPath(const char* path, std::string& folder, std::string& name) {
    const char* cut = strrchr(path, '\\');
    if (!cut) {
        folder.clear();
        name = path;
    } else {
        folder.assign(path, cut - path);
        name = cut + 1;
    }
}

// Given to steps as their way to add file work. With a target it queues a copy, without one a
// deletion of the source; a failure is traced, not reported to the plug-in.
static void WINAPI StepQueue(const char* source, const char* target, unsigned copyStyle) {
    if (!source || !g_stepQueue) return;
    std::string sourceFolder, sourceName;
    SplitPath(source, sourceFolder, sourceName);
    if (target) {
        std::string targetFolder, targetName;
        SplitPath(target, targetFolder, targetName);
        if (!SetupQueueCopyA(g_stepQueue, sourceFolder.c_str(), NULL, sourceName.c_str(), NULL,
                             NULL, targetFolder.c_str(), targetName.c_str(), copyStyle))
            xUtilTraceError("error: failed to queue copy action from plugin (pSrc: %s, pDst: %s)\n",
                            source, target);
    } else if (!SetupQueueDeleteA(g_stepQueue, sourceFolder.c_str(), sourceName.c_str())) {
        xUtilTraceError("error: failed to queue delete action from plugin (pSrc: %s)\n", source);
    }
}

void ExecutePluginSteps(int stage, HWND page, HWND progressBar, HWND statusText, int install,
                        int* restart, const char* targetFolder, HSPFILEQ queue) {
    // Set before any step runs, since StepProgress and StepQueue reach the bar and the queue only
    // through these variables.
    g_stepProgressBar = progressBar;
    g_stepQueue = queue;
    for (XUtilListNode* node = g_steps ? g_steps->head : NULL; node; node = node->next) {
        StepEntry* entry = (StepEntry*)node->data;
        // The list holds the steps of all stages in collection order, and that order is kept
        // within a stage.
        if (entry->step.position != stage) continue;
        PluginStepFn function =
            (PluginStepFn)(void*)GetProcAddress(entry->library, entry->step.function);
        if (!function) {
            xUtilTraceError(
                "Setup.Plugin.ExecutePluginSteps(); Could not get function pointer !\n");
            continue;
        }
        // Only the low 16 bits count: 0x10005 gives a range of 0 to 5. A result of 0 hides the bar
        // for this step.
        int maximum = entry->step.progressSteps & 0xFFFF;
        if (progressBar) {
            SendMessageA(progressBar, PBM_SETRANGE32, 0, maximum);
            SendMessageA(progressBar, PBM_SETPOS, 0, 0);
            ShowWindow(progressBar, maximum ? SW_SHOW : SW_HIDE);
        }
        if (statusText) SetWindowTextA(statusText, entry->step.description);
        int reboot = 0;
        // Without a queue the step receives a null callback, so it must test for that before
        // queuing files.
        function(StepProgress, queue ? StepQueue : NULL, page, install, &reboot,
                 entry->step.privateData, targetFolder ? targetFolder : "");
        // The flag is only raised here, so a later step that needs no restart cannot cancel an
        // earlier request.
        if (reboot && restart) *restart = 1;
    }
    // Undoes the hiding by a step that reported no progress.
    if (progressBar) ShowWindow(progressBar, SW_SHOW);
    // After this, a callback that a plug-in kept and calls late finds nothing to act on.
    g_stepProgressBar = NULL;
    g_stepQueue = NULL;
}

// ---------------------------------------------------------------------------------------------
// Pages

int PluginPageRecordSize(int wizard97) {
    // Also the stride between records in the page array, so counting, filling and reading must use
    // the same wizard97 value.
    return wizard97 ? (int)PROPSHEETPAGEA_V2_SIZE : (int)PROPSHEETPAGEA_V1_SIZE;
}

// Sums the limited counts stored at collection, which are the same counts by which AddPluginPages
// moves its cursor. The array therefore needs this many records for the position.
int CountPluginPages(int position) {
    int count = 0;
    for (XUtilListNode* node = g_pageSets ? g_pageSets->head : NULL; node; node = node->next) {
        PluginPageSet* set = (PluginPageSet*)node->data;
        if (set->position == position) count += set->count;
    }
    return count;
}

// Writes the sets of one position one after another and returns the place behind them. Two sets of
// 2 and 3 pages move the cursor by 5 records. The caller must provide that room.
BYTE* AddPluginPages(int position, BYTE* cursor, int wizard97) {
    size_t record = (size_t)PluginPageRecordSize(wizard97);
    for (XUtilListNode* node = g_pageSets ? g_pageSets->head : NULL; node; node = node->next) {
        PluginPageSet* set = (PluginPageSet*)node->data;
        if (set->position != position) continue;
        size_t bytes = (size_t)set->count * record;
        // Each library fills a buffer of its own declared size (with one record of slack that
        // shows an overrun), so it never writes over another library's records.
        BYTE* buffer = (BYTE*)calloc(1, bytes + record);
        if (buffer) {
            GetPagesFn get = (GetPagesFn)(void*)GetProcAddress(set->library, "GetPluginPages");
            if (get) get(position, buffer, wizard97, set->privateData);
            // The slack began as zeros, so a non-zero byte there shows that the plug-in wrote too
            // far.
            for (size_t i = bytes; i < bytes + record; i++)
                if (buffer[i]) {
                    xUtilTraceError("Setup.Plugin.AddPluginPages(); plug-in wrote past its %d "
                                    "pages, the excess is dropped\n",
                                    set->count);
                    break;
                }
            memcpy(cursor, buffer, bytes);
            free(buffer);
        }
        // Advances even when the buffer could not be allocated, so the returned cursor still
        // agrees with CountPluginPages.
        cursor += bytes;
    }
    return cursor;
}

void FreePlugins(void) {
    // Steps and page sets go before the libraries whose handles they hold. Clearing the pointers
    // afterwards allows a second call and a fresh collection.
    if (g_steps) xUtilListFree(g_steps);
    if (g_pageSets) xUtilListFree(g_pageSets);
    if (g_libraries) xUtilListFree(g_libraries);
    g_steps = NULL;
    g_pageSets = NULL;
    g_libraries = NULL;
}

int GetPluginStepCount(void) {
    return xUtilListCount(g_steps);
}

// The record still belongs to the list and is valid until FreePlugins; an index without an entry
// gives null.
const PluginStep* GetPluginStepAt(int index) {
    StepEntry* entry = (StepEntry*)xUtilListGetAt(g_steps, index);
    return entry ? &entry->step : NULL;
}

int GetPluginLibraryCount(void) {
    return xUtilListCount(g_libraries);
}
