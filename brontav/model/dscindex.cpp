// Description index: a background thread reads the header statements of every description
// and wizard file into a list that readers walk while it grows; lookups by header, device
// type and version lists, wizard lists and named features.
#include "brontav/model/cfg.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// One writer (the index thread) links complete entries with a single release store; readers
// follow the links with acquire loads and never take a lock.
DscIndexEntry* g_head;
// Used only by the index thread while it runs, and by DscIndexExit after that thread has ended, so
// it needs no atomic access.
DscIndexEntry* g_tail;
HANDLE g_thread;
HANDLE g_event;
// Doubles as the stop signal: it stays 1 after the thread has finished its work, so that later
// calls do not build the index again, and only DscIndexExit clears it.
volatile LONG g_running;
volatile LONG g_ready; // the event and the thread handle are set
bool g_exitRegistered;

// A NULL entry stands for the place before the first one. A reader that has seen nothing yet and
// one at the end of the list can therefore ask for the next entry in the same way.
DscIndexEntry* LoadNext(DscIndexEntry* entry) {
    return __atomic_load_n(entry ? &entry->next : &g_head, __ATOMIC_ACQUIRE);
}

// Runs on the index thread only. An entry that cannot be allocated in full is dropped and the
// index goes on without it.
void AppendEntry(int kind, const char* args, const char* path) {
    DscIndexEntry* e = (DscIndexEntry*)calloc(1, sizeof(DscIndexEntry));
    if (!e) return;
    size_t size = xUtilMultiStrSize(args);
    e->kind = kind;
    e->args = (char*)malloc(size);
    e->path = _strdup(path);
    if (!e->args || !e->path) {
        free(e->args);
        free(e->path);
        free(e);
        return;
    }
    memcpy(e->args, args, size);
    // The entry must be complete before this store, as readers may use it at once. The event is
    // set only afterwards, so that a woken reader finds the new link.
    __atomic_store_n(g_tail ? &g_tail->next : &g_head, e, __ATOMIC_RELEASE);
    g_tail = e;
    xUtilSetEvent(g_event);
}

bool Running() {
    return __atomic_load_n(&g_running, __ATOMIC_ACQUIRE) != 0;
}

// The tables and both buffers are shared by all files of a run. The tables are reset for each file
// so that strings of one file are not used in the next; files that cannot be opened are skipped.
void IndexFiles(const char* pattern, DscStringTables* tables, char* keyword, char* args) {
    if (!*pattern) return;
    // The find-file iterator hands out a static buffer; each path is copied before use.
    for (const char* found = xUtilFindFile(pattern, 0); found && Running();
         found = xUtilFindFile(NULL, 0)) {
        char path[MAX_PATH];
        xUtilCopyText(path, sizeof path, found);
        FILE* file = fopen(path, "r");
        if (!file) continue;
        DscResetStringTables(tables);
        int line = 0;
        // The stop flag is tested before each statement, so DscIndexExit does not have to wait for
        // the rest of a long file.
        while (Running() && DscReadHeaderToken(file, keyword, args, &line, tables))
            AppendEntry(DscHeaderKind(keyword), args, path);
        fclose(file);
    }
    if (!Running()) xUtilFindFile(NULL, 4); // close a search left open by the stop
}

// Waits for the whole index, while DscIndexFind stops at the first match. The list functions need
// this because any later entry can still add to or change their result. Without a thread handle
// they use the list as it stands.
void WaitForIndex() {
    DscIndexStart();
    if (g_thread) xUtilWaitEvent(g_thread, (DWORD)-1);
}

const char* Arg(const DscIndexEntry* e, int n) {
    return xUtilMultiStrNth(e->args, n);
}

struct HeaderQuery {
    const char* key;
    const char* language;
    int kind;
    uint32_t featureWord;
};

// A header that names no language fits every wanted one, and a query without a language takes any
// header. The first string of the arguments is the pattern matched against the key.
int HeaderPredicate(const DscIndexEntry* e, void* user) {
    const HeaderQuery* q = (const HeaderQuery*)user;
    if (e->kind != q->kind || !DscMatchVersion(e->args, q->key, q->featureWord)) return 0;
    const char* lang = Arg(e, 1);
    return !q->language || !lang || strcmp(lang, q->language) == 0;
}

struct WizardQuery {
    const char* name;
    const char* key;
    const char* language;
    uint32_t featureWord;
};

// The arguments are name, title, language and then any number of device patterns. A wizard without
// patterns fits every device, and the language "*" or none fits every language. Names are compared
// without regard to case.
int WizardPredicate(const DscIndexEntry* e, void* user) {
    const WizardQuery* q = (const WizardQuery*)user;
    if (e->kind != DSC_HEADER_WIZARD || _stricmp(e->args, q->name) != 0) return 0;
    const char* lang = Arg(e, 2);
    if (q->language && lang && strcmp(lang, "*") != 0 && strcmp(lang, q->language) != 0) return 0;
    if (!Arg(e, 3)) return 1;
    for (int i = 3; Arg(e, i); i++)
        if (DscMatchVersion(Arg(e, i), q->key, q->featureWord)) return 1;
    return 0;
}

// Asks with the wanted language first, then with none.
template <class Query> DscIndexEntry* FindLanguageFirst(DscIndexPredicate predicate, Query* q) {
    DscIndexEntry* e = DscIndexFind(predicate, q);
    if (!e && q->language) {
        // The first search returns NULL only once the thread has ended or the wait has failed, so
        // a match in another language never wins just because the right one was not indexed yet.
        // The caller's query is changed here.
        q->language = NULL;
        e = DscIndexFind(predicate, q);
    }
    return e;
}

// Bytes of the entries of a multi-string, without its closing NUL.
size_t ListUsed(const char* list) {
    return *list ? xUtilMultiStrSize(list) - 1 : 0;
}

// Appends a text of len characters unless an equal entry exists or it does not fit with the
// list's closing NUL. Returns 1 when appended.
int AppendUnique(char* output, size_t size, const char* text, size_t len) {
    char entry[256];
    if (len > sizeof entry - 1) len = sizeof entry - 1;
    // An empty entry would look like the end of the list and hide everything appended after it.
    if (len == 0) return 0;
    memcpy(entry, text, len);
    entry[len] = 0;
    if (xUtilMultiStrIndex(output, entry) >= 0) return 0;
    size_t used = ListUsed(output);
    // The two extra bytes are the entry's own NUL and the one that closes the list: "abc" in an
    // empty list needs 5 bytes.
    if (used + len + 2 > size) return 0;
    memcpy(output + used, entry, len + 1);
    output[used + len + 1] = 0;
    return 1;
}

// Reads the feature list of a features header: the feature_mask statements of the first
// block whose pattern matches, up to the next header.
DscFeature* ReadFeatures(const DscIndexEntry* entry, const char* key, const char* language,
                         uint32_t featureWord) {
    size_t count = 0, capacity = 4;
    DscFeature* list = (DscFeature*)calloc(capacity, sizeof(DscFeature));
    if (!list) return NULL;
    FILE* file = fopen(entry->path, "r");
    // An empty list, not NULL, is returned for a file that cannot be opened. DscGetFeature stores
    // it with the entry and does not try the file again.
    if (!file) return list;
    DscStringTables* tables = DscNewStringTables(language);
    char* keyword = (char*)malloc(DSC_STATEMENT_SIZE);
    char* args = (char*)malloc(DSC_STATEMENT_SIZE);
    int line = 0;
    bool inBlock = false;
    while (keyword && args && DscReadToken(file, keyword, args, &line, tables)) {
        int kind = DscHeaderKind(keyword);
        if (!inBlock) {
            // The matching header itself only opens the block. Any header after it closes the
            // block, even another features header that would match too.
            inBlock = kind == DSC_HEADER_FEATURES && DscMatchVersion(args, key, featureWord);
            continue;
        }
        if (kind != DSC_HEADER_NONE) break;
        const char* name = xUtilMultiStrNth(args, 1);
        if (strcmp(keyword, "feature_mask") != 0 || !name) {
            CfgReport("reading dsc, line %d - unexpected token \"%s\"\n", line, keyword);
            continue;
        }
        // Keep room for the terminating entry of mask 0.
        if (count + 1 >= capacity) {
            DscFeature* grown = (DscFeature*)realloc(list, (capacity + 4) * sizeof(DscFeature));
            // A failed realloc leaves the old list valid and still terminated, so the features
            // read so far are returned.
            if (!grown) break;
            // realloc does not clear the added part, and the walk in DscGetFeature relies on a
            // mask of 0 behind the last feature.
            memset(grown + capacity, 0, 4 * sizeof(DscFeature));
            list = grown;
            capacity += 4;
        }
        list[count].mask = CfgPrefixNumber(args);
        xUtilCopyText(list[count].name, sizeof list[count].name, name);
        count++;
    }
    fclose(file);
    DscFreeStringTables(tables);
    free(keyword);
    free(args);
    return list;
}

} // namespace

// The exchange lets exactly one caller do the start; the others return once the handles are set.
// Calling it again while the index exists costs little, so every lookup begins with it.
int DscIndexStart(void) {
    if (InterlockedCompareExchange(&g_running, 1, 0) != 0) {
        // Another thread is starting the index: its handles are needed before any wait.
        while (!__atomic_load_n(&g_ready, __ATOMIC_ACQUIRE))
            xUtilYield();
        return 1;
    }
    // The event must exist before the thread starts, because AppendEntry sets it for every entry.
    g_event = xUtilCreateEvent(FALSE, FALSE);
    g_thread = xUtilStartThread(DscIndexThread, NULL);
    if (!g_exitRegistered) {
        g_exitRegistered = true;
        atexit(DscIndexExit);
    }
    __atomic_store_n(&g_ready, 1, __ATOMIC_RELEASE);
    return 1;
}

// Descriptions are indexed before wizards, and entries keep the order in which they were read.
// That order matters: DscIndexFind returns the first match.
void DscIndexThread(void*) {
    CfgReport("building index ....\n");
    DWORD start = xUtilGetTickCount();
    DscStringTables* tables = DscNewStringTables(DscGetLanguage());
    char* keyword = (char*)malloc(DSC_STATEMENT_SIZE);
    char* args = (char*)malloc(DSC_STATEMENT_SIZE);
    if (tables && keyword && args) {
        IndexFiles(DscGetDescriptionPattern(), tables, keyword, args);
        IndexFiles(DscGetWizardPattern(), tables, keyword, args);
    }
    DscFreeStringTables(tables);
    free(keyword);
    free(args);
    CfgReport("index finished, time: %d milliseconds\n", (int)(xUtilGetTickCount() - start));
}

void DscIndexExit(void) {
    // Covers a program that never used the index, and the call by atexit after an explicit one.
    if (!Running()) return;
    // Cleared before g_running: once that is 0 a new start can begin, and its callers must not
    // take the old handles for ready ones.
    __atomic_store_n(&g_ready, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_running, 0, __ATOMIC_RELEASE);
    if (g_thread) {
        // The thread may be adding an entry at this moment, so the list is freed only after it has
        // ended. Entries returned earlier by the find functions are invalid from here on.
        xUtilWaitEvent(g_thread, (DWORD)-1);
        xUtilCloseHandle(g_thread);
    }
    if (g_event) xUtilCloseHandle(g_event);
    g_thread = g_event = NULL;
    for (DscIndexEntry* e = g_head; e;) {
        DscIndexEntry* next = e->next;
        free(e->args);
        free(e->path);
        free(e->featureList);
        free(e);
        e = next;
    }
    g_head = g_tail = NULL;
}

// Offers the entries to the predicate in index order, each once, and sleeps while the list is
// exhausted but the thread still runs. A search without a match therefore lasts as long as the
// indexing. The returned entry belongs to the index.
DscIndexEntry* DscIndexFind(DscIndexPredicate predicate, void* user) {
    DscIndexStart();
    DscIndexEntry* last = NULL; // last entry offered
    for (;;) {
        DscIndexEntry* e = LoadNext(last);
        if (!e) {
            // At the end: wait for a new entry or the end of the thread.
            int woke = xUtilWaitAny((DWORD)-1, 2, g_event, g_thread);
            // A second look is needed whichever handle woke the wait: the thread may have added
            // its last entries and ended since the first look. If the event was left over from an
            // entry already seen, nothing new is found and the wait starts again.
            e = LoadNext(last);
            if (!e) {
                if (woke == 1) continue;
                return NULL; // the thread has ended (or the wait failed)
            }
        }
        if (predicate(e, user)) return e;
        last = e;
    }
}

DscIndexEntry* DscFindHeader(const char* key, const char* language, int kind,
                             uint32_t featureWord) {
    if (!key) return NULL;
    // An empty language means no preference, like NULL.
    if (language && !*language) language = NULL;
    HeaderQuery q = {key, language, kind, featureWord};
    return FindLanguageFirst(HeaderPredicate, &q);
}

// The file is open at its start, not at the header found, so the caller still has to read up to
// the matching block. The caller also closes it.
FILE* DscOpenByHeader(const char* key, const char* language, int kind, uint32_t featureWord) {
    DscIndexEntry* e = DscFindHeader(key, language, kind, featureWord);
    return e ? fopen(e->path, "r") : NULL;
}

FILE* WizOpenFile(const char* wizardName, const char* key, const char* language,
                  uint32_t featureWord) {
    if (!wizardName || !key) return NULL;
    if (language && !*language) language = NULL;
    WizardQuery q = {wizardName, key, language, featureWord};
    DscIndexEntry* e = FindLanguageFirst(WizardPredicate, &q);
    return e ? fopen(e->path, "r") : NULL;
}

int DscListDeviceTypes(char* output, size_t size) {
    if (!output || size < 2) return 0;
    WaitForIndex();
    output[0] = output[1] = 0;
    int count = 0;
    for (DscIndexEntry* e = LoadNext(NULL); e; e = LoadNext(e)) {
        if (e->kind != DSC_HEADER_HARDWARE) continue;
        // The version follows the last blank, so type names may contain blanks themselves: "AB CD
        // 6.1" gives "AB CD". Several versions of a type fold into one entry in AppendUnique.
        const char* blank = strrchr(e->args, ' ');
        size_t len = blank ? (size_t)(blank - e->args) : strlen(e->args);
        count += AppendUnique(output, size, e->args, len);
    }
    return count;
}

int DscListVersions(const char* deviceType, char* output, size_t size) {
    if (!output || size < 2 || !deviceType) return 0;
    WaitForIndex();
    output[0] = output[1] = 0;
    size_t typeLen = strlen(deviceType);
    int count = 0;
    for (DscIndexEntry* e = LoadNext(NULL); e; e = LoadNext(e)) {
        if (e->kind != DSC_HEADER_HARDWARE || strncmp(e->args, deviceType, typeLen) != 0) continue;
        const char* blank = strrchr(e->args, ' ');
        if (!blank) continue;
        char version[256];
        size_t len = xUtilCopyText(version, sizeof version, blank + 1);
        char* hash = strchr(version, '#');
        // Drops the part from "#" on, then fills up to four characters with zeros: "6.1#x" becomes
        // "6.10". The text may then lack a NUL, which is fine because AppendUnique takes the
        // length.
        if (hash) len = (size_t)(hash - version);
        while (len < 4)
            version[len++] = '0';
        count += AppendUnique(output, size, version, len);
    }
    return count;
}

// Collects name and title pairs sorted by name and writes them as alternating strings. The return
// value counts pairs, so the output holds twice as many strings.
int WizListWizards(const char* deviceType, const char* firmwareVersion, const char* language,
                   uint32_t featureWord, int includeDefault, char* output, size_t size) {
    if (!output || size < 2) return 0;
    char key[DSC_KEY_SIZE];
    DscMakeKey(deviceType, firmwareVersion, key);
    WaitForIndex();
    output[0] = output[1] = 0;
    if (language && !*language) language = NULL;
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t used = 0; // bytes of the pairs with their NULs
    for (DscIndexEntry* e = LoadNext(NULL); e; e = LoadNext(e)) {
        const char* name = Arg(e, 0);
        const char* title = Arg(e, 1);
        if (e->kind != DSC_HEADER_WIZARD || !title) continue;
        if (!includeDefault && _stricmp(name, "DEFAULT") == 0) continue;
        if (Arg(e, 3)) {
            bool any = false;
            for (int i = 3; Arg(e, i) && !any; i++)
                any = DscMatchVersion(Arg(e, i), key, featureWord) != 0;
            if (!any) continue;
        }
        size_t need = strlen(name) + strlen(title) + 2;
        // The size of the list means "no pair of this name yet"; the loop replaces it with the
        // position of such a pair.
        size_t existing = pairs.size();
        for (size_t i = 0; i < pairs.size(); i++)
            if (pairs[i].first == name) existing = i;
        if (existing < pairs.size()) {
            const char* lang = Arg(e, 2);
            // The first wizard of a name stays unless a later one is in exactly the wanted
            // language. A German title thus replaces an English one found earlier when German is
            // asked for, but not the reverse.
            if (!language || !lang || strcmp(lang, language) != 0) continue;
            size_t old = pairs[existing].first.size() + pairs[existing].second.size() + 2;
            // The replaced pair keeps its place when the new one does not fit.
            if (size - (used - old) < need + 1) break;
            pairs.erase(pairs.begin() + (long)existing);
            used -= old;
        } else if (size - used < need + 1) {
            // The first pair that does not fit ends the collection. The check keeps used below
            // size, with a byte for the closing NUL, so the subtraction cannot wrap and the copy
            // below needs no further test.
            break;
        }
        size_t at = 0;
        // Finds the place behind all names that are not greater, which keeps the pairs sorted
        // without a final sort.
        while (at < pairs.size() && strcmp(pairs[at].first.c_str(), name) <= 0)
            at++;
        pairs.insert(pairs.begin() + (long)at, {name, title});
        used += need;
    }
    char* p = output;
    for (const auto& pair : pairs) {
        memcpy(p, pair.first.c_str(), pair.first.size() + 1);
        p += pair.first.size() + 1;
        memcpy(p, pair.second.c_str(), pair.second.size() + 1);
        p += pair.second.size() + 1;
    }
    *p = 0;
    return (int)pairs.size();
}

// n counts from 0 over the features that share a bit with featureWord. With masks 1, 2 and 4 and
// featureWord 5, n = 1 gives the feature of mask 4. Callers can raise n until 0 is returned.
int DscGetFeature(const char* deviceType, const char* firmwareVersion, const char* language,
                  uint32_t featureWord, int n, DscFeature* output) {
    char key[DSC_KEY_SIZE];
    DscMakeKey(deviceType, firmwareVersion, key);
    DscIndexEntry* e = DscFindHeader(key, language, DSC_HEADER_FEATURES, featureWord);
    if (!e || n < 0) return 0;
    // The list is read at the first request and stays with the entry until DscIndexExit frees it,
    // so listing the features one by one does not open the file each time.
    if (!e->featureList) e->featureList = ReadFeatures(e, key, language, featureWord);
    if (!e->featureList) return 0;
    for (DscFeature* f = e->featureList; f->mask; f++) {
        if (!(f->mask & featureWord)) continue;
        if (n-- == 0) {
            if (output) *output = *f;
            return 1;
        }
    }
    return 0;
}
