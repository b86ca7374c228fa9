// Wizard actions: set, setip, del, cat, cut, cpy, enable and disable on the wizard's items and
// the configuration tree, with a progress line for each step.
#include "brontav/model/wiz.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// What a target path names: an item, a cell of a table, or a whole table.
struct Target {
    const char* path;
    CfgItem* item; // the item, or the table of a cell or whole table
    CfgTableRow* row;
    int column; // from 1; 0 for an item or a whole table
    bool cell;  // a cell path (row and column found or not)
};

struct ActionRun {
    CfgSection* wizardFirst;
    CfgSection* configFirst;
    CfgSection* targetConfig; // NULL when config. targets are out of reach
    const WizDeviceInfo* device;

    // The first entry of an operand's value, copied before the next resolve overwrites it.
    std::string Resolve(const char* operand) const {
        return WizResolveOperand(wizardFirst, configFirst, operand, device);
    }

    bool FindTarget(const char* path, Target* t, bool cells) const;
    void Set(const char* args, int count) const;
    void SetRow(const Target& t, const char* args, int count) const;
    void SetIp(const char* args, int count) const;
    void Del(const char* args, int count) const;
    void CatOrCut(const char* command, const char* args, int count) const;
    void Copy(const char* args) const;
    void Enable(const char* args, bool enable) const;
};

const char* OrEmpty(const char* text) {
    return text ? text : "";
}

// Hidden entries and the device's access password are never written out in the clear.
bool HidesValue(const CfgItem* item) {
    if (!item) return false;
    if (item->kind == ITEM_READONLY_TEXT) return item->attr[3].n != 0;
    if (item->kind == ITEM_ENTRYFIELD_TEXT && item->attr[9].n) return true;
    return CfgIsHiddenEntry(item) != 0;
}

CfgItem* ColumnItem(const CfgItem* table, int column) {
    CfgItem* col = table->firstColumn;
    for (int i = 1; col && i < column; i++)
        col = col->next;
    return col;
}

bool TargetHides(const Target& t) {
    if (t.item->kind != ITEM_TABLE) return HidesValue(t.item);
    return t.item->attr[CFG_TABLE_HIDDEN].n ||
           HidesValue(ColumnItem(t.item, t.column ? t.column : 1));
}

const char* Shown(const char* text, bool hidden) {
    return hidden && text && *text ? "*" : OrEmpty(text);
}

// "(description)", cut to 20 characters with "...)".
std::string DescriptionNote(const CfgItem* item) {
    std::string d = item->description ? item->description : "";
    if (d.size() > 20) return "(" + d.substr(0, 20) + "...)";
    return "(" + d + ")";
}

void NotEnough(const char* command) {
    CfgReport("  ### warning: not enough parameters for action %s\n", command);
}

void NoSenseForTable(const char* command) {
    CfgReport("  ### warning: action %s makes no sense for a table\n", command);
}

char** TextOf(const Target& t) {
    return t.cell ? &t.row->cells[t.column - 1] : &t.item->value;
}

// Replaces the text of an item or cell with a copy, and tells the new and the old value.
void Store(const Target& t, const char* text) {
    char* copy = text ? _strdup(text) : NULL;
    if (text && !copy) return;
    char** field = TextOf(t);
    bool hidden = TargetHides(t);
    CfgReport("  item: %s %s\n", t.path, DescriptionNote(t.item).c_str());
    CfgReport("  new value: %s [%s]\n", Shown(copy, hidden), Shown(*field, hidden));
    free(*field);
    *field = copy;
}

// Dotted IPv4 text in host byte order; anything else reads as 0.0.0.0, as an empty address
// field does.
uint32_t ReadAddress(const char* text) {
    uint32_t address;
    if (!xUtilParseIPv4(text, &address)) return 0;
    unsigned char b[4];
    memcpy(b, &address, 4);
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

// A decimal start or length of cut, kept far from the ends of its type so that negating it is
// safe.
long long CutNumber(const std::string& text) {
    long long n = strtoll(text.c_str(), NULL, 10);
    const long long limit = 1LL << 40;
    return n > limit ? limit : n < -limit ? -limit : n;
}

// Removes the characters that start s and length n select from a text.
std::string CutText(const std::string& text, long long s, long long n) {
    long long length = (long long)text.size();
    if (s > length)
        s = length;
    else if (s < 0)
        s = -s > length ? 0 : length + s;
    long long rest = length - s;
    if (n == 0 || n > rest)
        n = rest;
    else if (n < 0)
        n = -n > rest ? 0 : rest + n;
    std::string out = text;
    if (n > 0) out.erase((size_t)s, (size_t)n);
    return out;
}

bool ActionRun::FindTarget(const char* path, Target* t, bool cells) const {
    char row[WIZ_PART_SIZE], column[WIZ_PART_SIZE];
    *t = Target{path, NULL, NULL, 0, false};
    t->item = WizFindItemByPath(wizardFirst, targetConfig, path, cells ? row : NULL,
                                cells ? column : NULL);
    if (!t->item) {
        CfgReport("  ### warning: item %s not found or not accessible\n", OrEmpty(path));
        return false;
    }
    if (cells && t->item->kind == ITEM_TABLE && *row) {
        t->cell = true;
        if (!WizFindRow(t->item, row, 0, &t->row) ||
            !WizFindColumnIndex(t->item, column, &t->column))
            t->row = NULL; // a missing row or column: nothing to do
    }
    return true;
}

void ActionRun::Set(const char* args, int count) const {
    if (count < 2) return NotEnough("set");
    Target t;
    if (!FindTarget(args, &t, true)) return;
    if (t.item->kind == ITEM_TABLE && !t.cell) return SetRow(t, args, count);
    if (t.cell && !t.row) return;
    Store(t, Resolve(xUtilMultiStrNth(args, 1)).c_str());
}

// "set" on a whole table: the first value is the row's key.
void ActionRun::SetRow(const Target& t, const char* args, int count) const {
    CfgItem* table = t.item;
    std::string key = Resolve(xUtilMultiStrNth(args, 1));
    CfgTableRow* row = NULL;
    int firstCell = 1, firstArg = 1;
    if (table->attr[CFG_TABLE_AUTO_INDEX].text) {
        // A new row after the first key rows; the device numbers it.
        long long position = (long long)strtoll(key.c_str(), NULL, 0);
        if (position > 0x7fffffff) position = 0x7fffffff;
        if (!WizInsertRow(table, (int)position, &row)) return;
        firstCell = 2;
        firstArg = 2;
    } else if (!WizFindRow(table, key.c_str(), 1, &row)) {
        return;
    }
    int columns = table->attr[CFG_TABLE_NUM_COLUMNS].n;
    if (columns > CFG_MAX_COLUMNS) columns = CFG_MAX_COLUMNS;
    bool hidesKey = table->attr[CFG_TABLE_HIDDEN].n || HidesValue(ColumnItem(table, 1));
    CfgReport("  item: %s %s\n", t.path, DescriptionNote(table).c_str());
    CfgReport("  row: %s\n", Shown(key.c_str(), hidesKey));
    for (int cell = firstCell, arg = firstArg; cell <= columns && arg < count; cell++, arg++) {
        const char* a = xUtilMultiStrNth(args, arg);
        if (strcmp(a, "#") == 0) continue;
        char* copy = _strdup(Resolve(a).c_str());
        if (!copy) continue;
        free(row->cells[cell - 1]);
        row->cells[cell - 1] = copy;
    }
}

void ActionRun::SetIp(const char* args, int count) const {
    if (count < 3) return NotEnough("setip");
    Target t;
    if (!FindTarget(args, &t, true)) return;
    if (t.item->kind == ITEM_TABLE && !t.cell) return NoSenseForTable("setip");
    const char* op = xUtilMultiStrNth(args, count >= 4 ? 3 : 2);
    if (_stricmp(op, "and") != 0 && _stricmp(op, "or") != 0 && _stricmp(op, "xor") != 0) {
        CfgReport("  ### warning: unknown operation code %s for action setip\n", op);
        return;
    }
    if (t.cell && !t.row) return;
    uint32_t a = count >= 4 ? ReadAddress(Resolve(xUtilMultiStrNth(args, 1)).c_str())
                            : ReadAddress(OrEmpty(*TextOf(t)));
    uint32_t b = ReadAddress(Resolve(xUtilMultiStrNth(args, count >= 4 ? 2 : 1)).c_str());
    uint32_t r = _stricmp(op, "and") == 0 ? a & b : _stricmp(op, "or") == 0 ? a | b : a ^ b;
    char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", r >> 24, (r >> 16) & 255, (r >> 8) & 255, r & 255);
    Store(t, text);
}

void ActionRun::Del(const char* args, int count) const {
    if (count < 1) return NotEnough("del");
    Target t;
    if (!FindTarget(args, &t, true)) return;
    if (t.item->kind != ITEM_TABLE || t.cell) {
        if (t.cell && !t.row) return;
        return Store(t, NULL);
    }
    if (count < 2) return;
    std::string key = Resolve(xUtilMultiStrNth(args, 1));
    CfgTableRow* row = NULL;
    if (!WizFindRow(t.item, key.c_str(), 0, &row)) return;
    CfgTableRow** link = &t.item->attr[CFG_TABLE_ROWS].rows;
    while (*link != row)
        link = &(*link)->next;
    *link = row->next;
    row->next = NULL;
    CfgReport("  item: %s %s\n", t.path, DescriptionNote(t.item).c_str());
    CfgReport("  deleted row: %s\n", Shown(key.c_str(), t.item->attr[CFG_TABLE_HIDDEN].n ||
                                                            HidesValue(ColumnItem(t.item, 1))));
    CfgFreeRows(row);
}

void ActionRun::CatOrCut(const char* command, const char* args, int count) const {
    if (count < 2) return NotEnough(command);
    Target t;
    if (!FindTarget(args, &t, true)) return;
    if (t.item->kind == ITEM_TABLE && !t.cell) return NoSenseForTable(command);
    if (t.cell && !t.row) return;
    std::string text = OrEmpty(*TextOf(t));
    if (strcmp(command, "cat") == 0) {
        text += Resolve(xUtilMultiStrNth(args, 1));
    } else {
        long long start = CutNumber(Resolve(xUtilMultiStrNth(args, 1)));
        long long length = count >= 3 ? CutNumber(Resolve(xUtilMultiStrNth(args, 2))) : 0;
        text = CutText(text, start, length);
    }
    Store(t, text.c_str());
}

void ActionRun::Copy(const char* args) const {
    const char* targetPath = args;
    const char* sourcePath = xUtilMultiStrNth(args, 1);
    CfgItem* target = WizFindItemByPath(wizardFirst, targetConfig, targetPath, NULL, NULL);
    if (!target || target->kind != ITEM_TABLE) {
        CfgReport("  ### warning: table %s not found or not accessible\n", targetPath);
        return;
    }
    CfgItem* source = WizFindItemByPath(wizardFirst, configFirst, sourcePath, NULL, NULL);
    if (!source || source->kind != ITEM_TABLE) {
        CfgReport("  ### warning: table %s not found\n", sourcePath);
        return;
    }
    // The copies are made first: a table copied onto itself keeps its rows, and a copy that
    // runs out of memory leaves the target as it was.
    CfgTableRow* copies = NULL;
    CfgTableRow** tail = &copies; // appending at the end, not after a walk of the copies
    int rows = 0;
    for (const CfgTableRow* r = source->attr[CFG_TABLE_ROWS].rows; r; r = r->next, rows++) {
        CfgTableRow* row = CfgAppendRow(tail);
        if (row) tail = &row->next;
        bool ok = row != NULL;
        for (int i = 0; ok && i < CFG_MAX_COLUMNS; i++)
            if (r->cells[i]) ok = (row->cells[i] = _strdup(r->cells[i])) != NULL;
        if (!ok) {
            CfgFreeRows(copies);
            return;
        }
    }
    CfgFreeRows(target->attr[CFG_TABLE_ROWS].rows);
    target->attr[CFG_TABLE_ROWS].rows = copies;
    CfgReport("  item: %s %s\n", targetPath, DescriptionNote(target).c_str());
    CfgReport("  copied rows: %d\n", rows);
}

void ActionRun::Enable(const char* args, bool enable) const {
    const char* path = *args ? args : NULL;
    CfgItem* item = WizFindItemByPath(wizardFirst, NULL, path, NULL, NULL);
    if (!item) {
        CfgReport("  ### warning: item %s not found or not accessible\n", OrEmpty(path));
        return;
    }
    CfgReport("  item: %s %s\n", path, DescriptionNote(item).c_str());
    if (enable)
        item->uiFlags &= ~(uint32_t)CFG_UI_WIZARD_DISABLED;
    else
        item->uiFlags |= CFG_UI_WIZARD_DISABLED;
}

} // namespace

int WizDoActions(WizDescription* wizard, CfgDescription* config, WizAction* actions,
                 const WizDeviceInfo* device, int wizardOnly) {
    ActionRun run;
    run.wizardFirst = wizard ? wizard->firstSection : NULL;
    run.configFirst = config ? config->firstSection : NULL;
    run.targetConfig = wizardOnly ? NULL : run.configFirst;
    run.device = device;
    for (WizAction* a = actions; a; a = a->next) {
        if (!a->command) continue;
        bool skip = false;
        for (WizCondition* c = a->skipWhen; c && !skip; c = c->next)
            skip = WizCheckSkip(wizard, config, c, device) != 0;
        if (skip) {
            CfgReport("doing wiz actions, skiping command %s\n", a->command);
            continue;
        }
        CfgReport("doing wiz actions, %s\n", a->command);
        const char* args = a->args ? a->args : "";
        int count = xUtilMultiStrCount(args);
        const char* command = a->command;
        if (strcmp(command, "set") == 0)
            run.Set(args, count);
        else if (strcmp(command, "setip") == 0)
            run.SetIp(args, count);
        else if (strcmp(command, "del") == 0)
            run.Del(args, count);
        else if (strcmp(command, "cat") == 0 || strcmp(command, "cut") == 0)
            run.CatOrCut(command, args, count);
        else if (strcmp(command, "cpy") == 0)
            count < 2 ? NotEnough("cpy") : run.Copy(args);
        else if (strcmp(command, "enable") == 0 || strcmp(command, "disable") == 0)
            run.Enable(args, strcmp(command, "enable") == 0);
    }
    return 1;
}
