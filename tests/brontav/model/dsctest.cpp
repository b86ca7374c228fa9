// Helpers of the description tests: fixture paths, fresh indexes, captured messages, tree dumps.
#include "dsctest.h"

#include <string.h>

std::string DscTestData(const char* relative) {
    std::string path = std::string(OLVARN_TEST_DATA) + "/" + relative;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

void DscTestUseFolder(const std::string& folder, bool wait) {
    DscIndexExit();
    // A colon marks a path with a drive letter, such as that of a ScratchFolder; a plain name such
    // as desc is looked up under the test data.
    std::string dir = folder.find(':') != std::string::npos ? folder : DscTestData(folder.c_str());
    DscSetFilePatterns((dir + "\\*.dsc").c_str(), (dir + "\\*.wiz").c_str());
    if (wait) {
        char types[256];
        // The list itself is thrown away. The call is made because it is an index operation, which
        // builds the new index and waits for it.
        DscListDeviceTypes(types, sizeof types);
    }
}

CapturedMessages::CapturedMessages() {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    GetTempFileNameA(dir, "msg", 0, path);
    // Binary mode keeps line ends as the model writes them and makes ftell a plain byte count,
    // which Text relies on.
    file = fopen(path, "w+b");
    CfgSetMessageStream(file);
}

CapturedMessages::~CapturedMessages() {
    // The model must let go of the stream before it is closed. This sets null and not the stream
    // that was set before, so captures do not nest.
    CfgSetMessageStream(NULL);
    if (file) fclose(file);
    DeleteFileA(path);
}

// Returns everything captured so far: it reads from the start and then goes back to the end, so
// later messages are appended and another call can fetch them.
std::string CapturedMessages::Text() {
    std::string text;
    if (!file) return text;
    fflush(file);
    long end = ftell(file);
    rewind(file);
    text.resize((size_t)end);
    size_t n = fread(&text[0], 1, text.size(), file);
    text.resize(n);
    // Besides restoring the position, a seek is what C requires between reading and writing on one
    // stream.
    fseek(file, 0, SEEK_END);
    return text;
}

static std::string List(const char* list) {
    std::string s = "[";
    for (const char* p = list; *p; p += strlen(p) + 1) {
        if (p != list) s += "|";
        s += p;
    }
    return s + "]";
}

static std::string Rows(const CfgTableRow* row) {
    std::string s;
    for (; row; row = row->next) {
        s += "{";
        // Finds the end of the used cells, so empty ones at the tail are not printed: a, null, c
        // prints as {a,*,c}, and a row without cells as {}.
        int last = CFG_MAX_COLUMNS;
        while (last > 0 && !row->cells[last - 1])
            last--;
        for (int i = 0; i < last; i++) {
            if (i) s += ",";
            s += row->cells[i] ? row->cells[i] : "*";
        }
        s += "}";
    }
    return s;
}

static void DumpItem(std::string& out, const CfgItem* item, const char* indent) {
    const char* keyword = CfgKindKeyword(item->kind);
    out += indent;
    out += keyword ? keyword : "?";
    if (item->name) out += std::string(" ") + item->name;
    char number[64];
    if (item->bitMask) {
        snprintf(number, sizeof number, " mask=%u", item->bitMask);
        out += number;
    }
    if (item->description) out += " desc=" + List(item->description);
    if (item->alias) out += " alias=" + List(item->alias);
    if (item->helpId) out += " help=" + std::to_string(item->helpId);
    if (item->multicfg) out += " multicfg=" + std::to_string(item->multicfg);
    if (item->arrange) out += " arrange=" + std::to_string(item->arrange);
    if (item->changeItem) out += " change=" + List(item->changeItem);
    if (item->enableItem) out += " enable=" + List(item->enableItem);
    if (item->value) out += std::string(" value=") + item->value;
    for (int slot = 1; slot <= CFG_ATTR_SLOTS; slot++) {
        const CfgAttr& a = item->attr[slot];
        std::string s = " " + std::to_string(slot) + "=";
        // The kind and the slot number decide which member of the attribute holds the value, so
        // the type is asked before one is read. Zero and null are skipped, so a dump cannot tell
        // an explicit 0 from an unset slot.
        switch (CfgAttrType(item->kind, slot)) {
        case CFG_ATTR_NUMBER:
            if (a.n) out += s + std::to_string(a.n);
            break;
        case CFG_ATTR_TEXT:
            if (a.text) out += s + "'" + a.text + "'";
            break;
        case CFG_ATTR_LIST:
            if (a.text) out += s + List(a.text);
            break;
        case CFG_ATTR_ROWS:
            if (a.rows) out += s + Rows(a.rows);
            break;
        }
    }
    out += "\n";
    for (const CfgItem* col = item->firstColumn; col; col = col->next)
        DumpItem(out, col, "    ");
}

std::string DscTestDump(const CfgDescription* tree) {
    if (!tree) return "(none)\n";
    std::string out = std::string("pattern ") + (tree->versionPattern ? tree->versionPattern : "") +
                      (tree->hasMulticfg ? " multicfg" : "") + "\n";
    for (const CfgSection* s = tree->firstSection; s; s = s->next) {
        out += std::string("section ") + s->name;
        if (s->title) out += std::string(" title=") + s->title;
        if (s->module) out += " module=" + List(s->module);
        if (s->moduleParams) out += " params=" + List(s->moduleParams);
        if (s->multicfg) out += " multicfg";
        // Sections each hold a pointer to the head of their list. One left stale, for example
        // after pruning, puts this mark in the dump and fails the comparison.
        if (s->firstSection != tree->firstSection) out += " BAD-FIRST-SECTION";
        out += "\n";
        for (const CfgItem* item = s->firstItem; item; item = item->next)
            DumpItem(out, item, "  ");
    }
    return out;
}

ScratchFolder::ScratchFolder() {
    char dir[MAX_PATH], name[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    GetTempFileNameA(dir, "dsc", 0, name);
    // GetTempFileNameA reserves the unique name by creating a file, which has to go before a
    // folder of that name can be made.
    DeleteFileA(name);
    CreateDirectoryA(name, NULL);
    path = name;
}

ScratchFolder::~ScratchFolder() {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // The entries . and .. are folders and are skipped here. Real subfolders are skipped
            // too, and RemoveDirectoryA removes only an empty folder, so tests should put just
            // files in it.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((path + "\\" + data.cFileName).c_str());
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

void ScratchFolder::Write(const char* name, const std::string& text) const {
    FILE* f = fopen((path + "\\" + name).c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}
