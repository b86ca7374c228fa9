// Configuration files (.qvf): the header, saving a configuration text as a file with hidden
// values encoded, restoring a file's text for a device, and a device type's default
// configuration built from its description's hardware and init_data blocks.
#include "brontav/model/cfgtextint.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

// Writes up to three header lines, which CfgReadFileHeader parses back. A NULL deviceType leaves
// out the "[type]" line, for callers that copy that line from existing text. The result is nonzero
// only if each print succeeded; a failed one does not stop the next.
int CfgWriteFileHeader(FILE* stream, const char* description, const char* deviceType,
                       const char* firmwareVersion, uint32_t featureWord, uint32_t hardwareMask) {
    if (!stream) return 0;
    int ok = fprintf(stream, "(%s)\r\n", description ? description : "") >= 0;
    ok &= fprintf(stream, "(%s) (0x%08lx;0x%08lx)\r\n", firmwareVersion ? firmwareVersion : "",
                  (unsigned long)featureWord, (unsigned long)hardwareMask) >= 0;
    if (deviceType) ok &= fprintf(stream, "[%s]\r\n", deviceType) >= 0;
    return ok;
}

static void PutLine(FILE* out, const std::string& line) {
    fwrite(line.data(), 1, line.size(), out);
    fwrite("\r\n", 1, 2, out);
}

// The item or column that a line of a configuration text sets, or NULL.
static CfgItem* ItemOfLine(const CfgItemIndex& index, std::string_view name) {
    // A dash form names a column by its hexadecimal position counted from 1: in "tab-0a" the
    // position is 10, reached from the first column in nine steps.
    size_t dash = name.find('-');
    if (dash != std::string_view::npos) {
        CfgItem* table = index.Find(name.substr(0, dash));
        if (!table || table->kind != ITEM_TABLE) return NULL;
        unsigned long position = strtoul(std::string(name.substr(dash + 1)).c_str(), NULL, 16);
        CfgItem* col = table->firstColumn;
        for (unsigned long i = 1; col && i < position; i++)
            col = col->next;
        // Position 0, which strtoul also gives for text that is no number, would otherwise return
        // the first column, since the loop above does not run for it. A position past the last
        // column has already left col NULL.
        return position ? col : NULL;
    }
    // Here the column is matched by its name, not its position. For "(a.b.2.3)" CfgTextBaseName
    // gives the table "a.b", and the text between the last dot and the closing parenthesis gives
    // the column name "3".
    if (name.size() >= 2 && name[0] == '(' && name.back() == ')') {
        CfgItem* table = index.Find(CfgTextBaseName(name));
        size_t last = name.rfind('.');
        if (!table || table->kind != ITEM_TABLE || last == std::string_view::npos) return NULL;
        std::string column(name.substr(last + 1, name.size() - last - 2));
        for (CfgItem* col = table->firstColumn; col; col = col->next)
            if (col->name && column == col->name) return col;
        return NULL;
    }
    return index.Find(name);
}

int CfgConvertConfigFile(FILE* stream, const char* deviceType, const char* firmwareVersion,
                         uint32_t featureWord, uint32_t hardwareMask, const char* path,
                         const char* description) {
    // The new file replaces an existing one only once it is complete.
    FILE* file = xUtilOpenReplacement(path);
    if (!file) return 0;
    CfgDescription* tree =
        CfgReadDescription(deviceType, firmwareVersion, NULL, featureWord, hardwareMask, 0);
    CfgItemIndex index(tree);
    // The device type is passed as NULL because the loop below copies the stream's own "[type]"
    // line; passing it here would put that line in the file twice.
    CfgWriteFileHeader(file, description, NULL, firmwareVersion, featureWord, hardwareMask);
    bool itemPart = false;
    std::string text;
    if (stream) rewind(stream);
    while (stream && CfgTextReadLine(stream, text)) {
        const char* p = CfgTextSkipBlanks(text.c_str());
        // Everything before the first type line is the old header and is dropped, as a new one has
        // been written. The flag is set before the test below so that the type line itself is
        // still copied.
        if (CfgTextIsTypeLine(p)) itemPart = true;
        if (!itemPart) continue;
        CfgTextItemLine l;
        // The split comes last in this condition, so the branches below run only when it has
        // succeeded and filled l. Section lines and row markers are copied unchanged even if they
        // hold a "=".
        if (!*p || *p == '[' || *p == '{' || *p == '<' || !CfgTextSplitItemLine(p, &l)) {
            PutLine(file, text);
        } else if (l.encoded) {
            // A value that is already encoded must not be encoded a second time: it is copied as
            // it is, or turned back into a plain "name = value" line when encoding is switched
            // off.
            PutLine(file, CfgGetNoCrypt() ? CfgTextDecodedLine(text, p, l) : text);
        } else if (tree && !CfgGetNoCrypt() && *l.value &&
                   CfgIsHiddenEntry(ItemOfLine(index, l.name))) {
            // nameEnd counts from p, so the indentation before p is added to get the offset of "="
            // in the whole line. In "    KEY = abc" that is 4 + 4 = 8, and the first 8 characters
            // are kept before "== " and the encoded value.
            size_t eq = (size_t)(p - text.c_str()) + l.nameEnd;
            PutLine(file, text.substr(0, eq) + "== " + xUtilEncodePassword(l.value));
        } else {
            PutLine(file, text);
        }
    }
    if (stream) rewind(stream);
    // The index still points at items of this tree, so no lookup may follow this call.
    CfgFreeDescription(tree);
    return xUtilCommitReplacement(file, path);
}

// Returns a temporary stream, positioned at its start, that the caller must close, or NULL when
// the file or the temporary stream cannot be opened. The header lines are left out, so the text
// begins with the "[type]" line.
FILE* CfgReadConfigPlain(const char* path, int acceptsHidden) {
    FILE* file = path ? fopen(path, "rb") : NULL;
    if (!file) return NULL;
    FILE* out = CfgTextTempStream();
    if (!out) {
        fclose(file);
        return NULL;
    }
    bool itemPart = false;
    std::string text;
    while (CfgTextReadLine(file, text)) {
        const char* p = CfgTextSkipBlanks(text.c_str());
        if (CfgTextIsTypeLine(p)) itemPart = true;
        if (!itemPart) continue;
        CfgTextItemLine l;
        // With acceptsHidden set, encoded lines pass through untouched. Otherwise a "name ==
        // value" line is decoded, and lines of other kinds, or without "=", are copied as they
        // stand.
        if (!acceptsHidden && *p && *p != '[' && *p != '{' && *p != '<' &&
            CfgTextSplitItemLine(p, &l) && l.encoded)
            PutLine(out, CfgTextDecodedLine(text, p, l));
        else
            PutLine(out, text);
    }
    fclose(file);
    fflush(out);
    rewind(out);
    return out;
}

// "(" text ")" at the start of a line; the text may be empty. Returns the rest behind ")".
static const char* ReadParenthesized(const char* p, char* out, size_t size) {
    if (*p != '(') return NULL;
    // The first ")" ends the text, so "(a (b) c)" yields "a (b" and the rest returned is " c)".
    const char* close = strchr(p + 1, ')');
    if (!close) return NULL;
    if (out) {
        size_t n = (size_t)(close - p - 1);
        if (n >= size) n = size - 1; // longer texts are cut
        memcpy(out, p + 1, n);
        out[n] = 0;
    }
    return close + 1;
}

// " (0x...;0x...)" after the version: feature word and hardware mask in hexadecimal.
static bool ReadMasks(const char* p, uint32_t* feature, uint32_t* mask) {
    p = CfgTextSkipBlanks(p);
    if (*p++ != '(') return false;
    char* end;
    p = CfgTextSkipBlanks(p);
    // strtoul alone would accept a sign, and would return 0 where there is no number. The leading
    // "0" of "0x..." passes this test, and base 16 then takes the prefix.
    if (!isxdigit((unsigned char)*p)) return false;
    unsigned long f = strtoul(p, &end, 16);
    if (*end != ';') return false;
    p = CfgTextSkipBlanks(end + 1);
    if (!isxdigit((unsigned char)*p)) return false;
    unsigned long m = strtoul(p, &end, 16);
    // Both results are stored only after the closing parenthesis is found, so a malformed pair
    // leaves the caller's values alone.
    if (*CfgTextSkipBlanks(end) != ')') return false;
    *feature = (uint32_t)f;
    *mask = (uint32_t)m;
    return true;
}

int CfgReadFileHeader(const char* path, char* description, char* deviceType, char* firmwareVersion,
                      uint32_t* featureWord, uint32_t* hardwareMask) {
    // The outputs get their defaults before the file is opened, so they are defined on failure
    // too: empty texts, all feature bits set and no hardware bits. The text buffers must have the
    // CFG_HEADER_ sizes used below. A result of 0 can still leave some fields filled.
    if (description) description[0] = 0;
    if (deviceType) deviceType[0] = 0;
    if (firmwareVersion) firmwareVersion[0] = 0;
    if (featureWord) *featureWord = 0xFFFFFFFFu;
    if (hardwareMask) *hardwareMask = 0;
    FILE* file = path ? fopen(path, "rb") : NULL;
    if (!file) return 0;
    int recognised = 0;
    std::string text;
    for (int n = 1; n <= 3 && CfgTextReadLine(file, text); n++) {
        if (text.size() > 255) text.resize(255);
        const char* p = text.c_str();
        if (n == 1) {
            if (ReadParenthesized(p, description, CFG_HEADER_DESCRIPTION_SIZE)) recognised++;
        } else if (n == 2) {
            const char* rest = ReadParenthesized(p, firmwareVersion, CFG_HEADER_FIELD_SIZE);
            if (!rest) continue;
            recognised++;
            uint32_t f, m;
            // The masks are optional: a version line without them still counts as recognised, and
            // the defaults set above remain.
            if (ReadMasks(rest, &f, &m)) {
                if (featureWord) *featureWord = f;
                if (hardwareMask) *hardwareMask = m;
            }
        } else if (p[0] == '[') {
            const char* close = strchr(p + 1, ']');
            if (!close || close == p + 1) continue;
            if (deviceType) {
                size_t len = (size_t)(close - p - 1);
                if (len >= CFG_HEADER_FIELD_SIZE) len = CFG_HEADER_FIELD_SIZE - 1;
                memcpy(deviceType, p + 1, len);
                deviceType[len] = 0;
            }
            recognised++;
        }
    }
    fclose(file);
    // Each of the three lines adds at most one, so 3 means that description, version and type line
    // were all found in their places.
    return recognised == 3;
}

// ---------------------------------------------------------------------------------------------
// Default configuration

// A filter statement's test: "!" m shows when no bit of m is set, m when any is; 0 shows.
static bool FilterShows(const char* arg, uint32_t word) {
    // With the number 4, a word of 6 has the bit set, so "4" shows and "!4" hides; a word of 3
    // lacks it, so the results are reversed.
    bool negate = *arg == '!';
    uint32_t m = CfgPrefixNumber(negate ? arg + 1 : arg);
    if (m == 0) return true;
    return negate ? (word & m) == 0 : (word & m) != 0;
}

// The hardware block: "string" texts for the init_data lines and the hardware mask.
static uint32_t ReadHardwareBlock(const char* key, uint32_t featureWord, XUtilHash* strings) {
    uint32_t mask = 0;
    FILE* file = DscOpenByHeader(key, NULL, DSC_HEADER_HARDWARE, featureWord);
    if (!file) return 0;
    // These strings serve as fixed buffers for DscReadToken. Their size() stays at
    // DSC_STATEMENT_SIZE whatever is read, so the contents must be taken through c_str(), up to
    // the NUL.
    std::string keyword(DSC_STATEMENT_SIZE, '\0'), args(DSC_STATEMENT_SIZE, '\0');
    int line = 0;
    bool inBlock = false;
    while (DscReadToken(file, &keyword[0], &args[0], &line, NULL)) {
        const char* kw = keyword.c_str();
        const char* a = args.c_str();
        // A header that does not match is passed over along with its statements. Once the matching
        // block has begun, the next header of any kind ends it.
        if (DscHeaderKind(kw) != DSC_HEADER_NONE) {
            if (inBlock) break;
            if (strcmp(kw, "hardware") == 0 && *a && DscMatchVersion(a, key, featureWord))
                inBlock = true;
            continue;
        }
        if (!inBlock) continue;
        if (strcmp(kw, "string") == 0 && xUtilMultiStrCount(a) >= 2) {
            // The statement's first text is the name and its second the value. The table releases
            // its values with free, so it needs a heap copy of its own; if storing fails, the copy
            // is released here.
            char* text = _strdup(xUtilMultiStrNth(a, 1));
            if (text && !xUtilHashSet(strings, a, text)) free(text);
        } else if (strcmp(kw, "hardware_mask") == 0) {
            mask = CfgPrefixNumber(a);
        } else {
            CfgReport("reading dsc, line %d - unexpected token \"%s\"\n", line, kw);
        }
    }
    fclose(file);
    return mask;
}

// "feature_mask" or "hardware_mask", white space, an optional "!" and a number: the argument.
static const char* FilterLine(const char* p, const char* keyword) {
    size_t n = strlen(keyword);
    // The blank required after the keyword keeps longer words that merely begin with it from
    // matching. A line without a number is no filter either and is treated as configuration text.
    // The result points at the "!" if there is one, as FilterShows expects.
    if (strncmp(p, keyword, n) != 0 || (p[n] != ' ' && p[n] != '\t')) return NULL;
    p = CfgTextSkipBlanks(p + n);
    const char* digits = *p == '!' ? p + 1 : p;
    return isdigit((unsigned char)*digits) ? p : NULL;
}

// Copies the raw lines of the init_data block, filtered and with "str." texts filled in.
static void CopyInitData(const char* key, uint32_t featureWord, uint32_t hardwareMask,
                         XUtilHash* strings, FILE* out) {
    FILE* file = DscOpenByHeader(key, NULL, DSC_HEADER_INIT_DATA, featureWord);
    if (!file) return;
    std::string keyword(DSC_STATEMENT_SIZE, '\0'), args(DSC_STATEMENT_SIZE, '\0');
    int line = 0;
    bool found = false;
    // Statements are read as tokens only up to the matching header; from there the same stream is
    // read line by line, so that the lines keep their indentation.
    while (!found && DscReadToken(file, &keyword[0], &args[0], &line, NULL))
        found = strcmp(keyword.c_str(), "init_data") == 0 && *args.c_str() &&
                DscMatchVersion(args.c_str(), key, featureWord);
    // Each filter holds until the next one of its kind, and a line is copied only while both show.
    bool featureShows = true, hardwareShows = true;
    char raw[DSC_STATEMENT_SIZE];
    while (found && fgets(raw, sizeof raw, file)) {
        size_t n = strlen(raw);
        if (n == sizeof raw - 1 && raw[n - 1] != '\n') {
            // A line longer than the statement buffer is cut there: its rest is skipped.
            int c;
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
        }
        while (n && isspace((unsigned char)raw[n - 1]))
            raw[--n] = 0;
        const char* p = CfgTextSkipBlanks(raw);
        // The first blank line ends the block.
        if (!*p) break;
        if (const char* arg = FilterLine(p, "feature_mask")) {
            featureShows = FilterShows(arg, featureWord);
            continue;
        }
        if (const char* arg = FilterLine(p, "hardware_mask")) {
            // A hardware filter inside a part hidden by the feature filter is ignored, so the
            // earlier hardware state is still in force when features show again.
            if (featureShows) hardwareShows = FilterShows(arg, hardwareMask);
            continue;
        }
        if (!featureShows || !hardwareShows) continue;
        std::string text = raw;
        size_t at = text.find("str.");
        if (at != std::string::npos) {
            // The name runs from behind "str." to the next white space. With the text "box" stored
            // under "host", "N = str.host x" becomes "N = box x". An unknown name leaves the line
            // unchanged, and only the first "str." in a line is looked at.
            size_t end = at + 4;
            while (end < text.size() && !isspace((unsigned char)text[end]))
                end++;
            std::string name = text.substr(at + 4, end - at - 4);
            const char* value = (const char*)xUtilHashFind(strings, name.c_str());
            if (value) text = text.substr(0, at) + value + text.substr(end);
        }
        PutLine(out, text);
    }
    fclose(file);
}

// Copies rows and cell texts in full, because the table's current rows are later changed and freed
// in place, for example by CfgTableJoinEntries, and its default rows must not change with them. If
// a row cannot be allocated, the rows copied so far are returned.
static CfgTableRow* CopyRows(const CfgTableRow* rows) {
    CfgTableRow* head = NULL;
    for (; rows; rows = rows->next) {
        CfgTableRow* row = CfgAppendRow(&head);
        if (!row) break;
        for (int c = 0; c < CFG_MAX_COLUMNS; c++)
            if (rows->cells[c]) row->cells[c] = _strdup(rows->cells[c]);
    }
    return head;
}

int CfgCreateDefaultConfig(const char* deviceType, const char* firmwareVersion,
                           const char* description, const char* language, uint32_t featureWord,
                           int configMode, uint32_t* hardwareMask, CfgDescription** tree,
                           FILE** stream) {
    // On success the caller owns the tree and the stream it asked for; whichever it did not ask
    // for is released here. On failure both are NULL and hardwareMask is not written.
    if (tree) *tree = NULL;
    if (stream) *stream = NULL;
    if (!deviceType || !firmwareVersion) return 0;
    FILE* out = CfgTextTempStream();
    if (!out) return 0;
    XUtilHash* strings = xUtilHashNew(5000);
    if (!strings) {
        fclose(out);
        return 0;
    }
    xUtilHashSetFreeFn(strings, free);
    char key[DSC_KEY_SIZE];
    DscMakeKey(deviceType, firmwareVersion, key);
    // This must come first: it yields the mask that the header, the init_data filters and the
    // description depend on, and the texts that CopyInitData fills in.
    uint32_t mask = ReadHardwareBlock(key, featureWord, strings);
    CfgWriteFileHeader(out, description, deviceType, firmwareVersion, featureWord, mask);
    CopyInitData(key, featureWord, mask, strings, out);
    xUtilHashFree(&strings);
    fflush(out);
    rewind(out);
    CfgDescription* desc =
        CfgReadDescription(deviceType, firmwareVersion, language, featureWord, mask, configMode);
    if (!desc) {
        fclose(out);
        return 0;
    }
    // CfgReadConfigFile skips everything before a "[type]" line, so the init_data values reach the
    // tree only because the header above was written with deviceType. It also rewinds the stream,
    // which is therefore handed out at its start.
    CfgReadConfigFile(out, desc);
    // Default rows are used only for tables that init_data gave no rows; where it did, its rows
    // stay and the defaults are not mixed in. This has to run after the text has been read, since
    // only then is it known which tables have rows.
    for (CfgSection* s = desc->firstSection; s; s = s->next)
        for (CfgItem* item = s->firstItem; item; item = item->next) {
            if (item->kind != ITEM_TABLE || !item->attr[CFG_TABLE_DEFAULT_ROWS].rows) continue;
            if (item->attr[CFG_TABLE_ROWS].rows)
                CfgReport("warning: default entrys for table %s (%s) has been replaced by "
                          "init_data\n",
                          item->name ? item->name : "", CfgTextDescription(item));
            else
                item->attr[CFG_TABLE_ROWS].rows = CopyRows(item->attr[CFG_TABLE_DEFAULT_ROWS].rows);
        }
    if (hardwareMask) *hardwareMask = mask;
    if (tree)
        *tree = desc;
    else
        CfgFreeDescription(desc);
    if (stream)
        *stream = out;
    else
        fclose(out);
    return 1;
}
