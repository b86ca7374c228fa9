// Configuration tree queries: items by key, groups, missing items, pruning, twins, addresses.
// winsock2.h must come before windows.h, which cfg.h brings in.
#include <winsock2.h>

#include "brontav/model/cfg.h"

#include <stdlib.h>
#include <string.h>

namespace {

// A key is "name" or "name#n"; n defaults to 1.
struct ItemKey {
    // Points into the caller's key and is not ended at the "#", so it may be read only up to
    // length and while the key exists.
    const char* name;
    size_t length;
    long count;
};

// "server#2" gives length 6 and count 2. A "#" without digits behind it gives count 0, which the
// name searches below answer with NULL.
ItemKey SplitKey(const char* key) {
    ItemKey k = {key, strlen(key), 1};
    const char* hash = strchr(key, '#');
    if (hash) {
        k.length = (size_t)(hash - key);
        k.count = strtol(hash + 1, NULL, 10);
    }
    return k;
}

bool SameName(const char* text, const ItemKey& k) {
    // The lengths are compared first because _strnicmp alone would let "ip" match the start of
    // "ipaddr".
    return text && strlen(text) == k.length && _strnicmp(text, k.name, k.length) == 0;
}

// The first entry of a multi-string can be read as a plain string. An empty list becomes NULL so
// that it cannot match an empty key in SameName.
const char* FirstEntry(const char* list) {
    return list && *list ? list : NULL;
}

const char* OrEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

// Aliases go before names: all sections are searched for an alias first, so an alias in the last
// section beats a name in the first. Just the first alias of an item counts, and the "#n" part is
// ignored for it.
CfgItem* CfgFindItem(CfgSection* firstSection, const char* key) {
    if (!key) return NULL;
    ItemKey k = SplitKey(key);
    for (CfgSection* s = firstSection; s; s = s->next)
        for (CfgItem* item = s->firstItem; item; item = item->next)
            if (SameName(FirstEntry(item->alias), k)) return item;
    if (k.count <= 0) return NULL;
    // The count runs on across sections, so "ip#2" finds the second item of that name even when
    // each section has one.
    long seen = 0;
    for (CfgSection* s = firstSection; s; s = s->next)
        for (CfgItem* item = s->firstItem; item; item = item->next)
            if (SameName(item->name, k) && ++seen == k.count) return item;
    return NULL;
}

// Continues a search by name behind the given item, across section borders. The name is taken
// whole, without a "#n" part. An item that is not in the list, or NULL, gives NULL.
CfgItem* CfgFindNextItem(CfgSection* firstSection, const char* name, CfgItem* item) {
    if (!name) return NULL;
    bool after = false;
    for (CfgSection* s = firstSection; s; s = s->next)
        for (CfgItem* it = s->firstItem; it; it = it->next) {
            // Tested before the flag is set, otherwise the starting item would return itself.
            if (after && it->name && _stricmp(it->name, name) == 0) return it;
            if (it == item) after = true;
        }
    return NULL;
}

// Counts equal names within this one table, and unlike CfgFindItem does not look at aliases.
CfgItem* CfgFindColumn(CfgItem* table, const char* key) {
    if (!table || !key) return NULL;
    ItemKey k = SplitKey(key);
    if (k.count <= 0) return NULL;
    long seen = 0;
    for (CfgItem* col = table->firstColumn; col; col = col->next)
        if (SameName(col->name, k) && ++seen == k.count) return col;
    return NULL;
}

// Compares pointers and visits the direct items of sections, so a table column is not found.
CfgSection* CfgFindSectionOfItem(CfgSection* firstSection, CfgItem* item) {
    for (CfgSection* s = firstSection; s; s = s->next)
        for (CfgItem* it = s->firstItem; it; it = it->next)
            if (it == item) return s;
    return NULL;
}

CfgItem* CfgFindGroupOfItem(CfgSection* firstSection, CfgItem* item) {
    CfgSection* s = CfgFindSectionOfItem(firstSection, item);
    if (!s) return NULL;
    CfgItem* group = NULL;
    for (CfgItem* it = s->firstItem; it; it = it->next) {
        // Checked before the item updates the group: a group item yields the group open before it,
        // and a group_end item the one it closes.
        if (it == item) return group;
        if (it->kind == ITEM_GROUP || it->kind == ITEM_GROUP_LOGO)
            group = it;
        else if (it->kind == ITEM_GROUP_END)
            group = NULL;
    }
    return NULL;
}

int CfgAnyItemFlagged(const CfgDescription* description) {
    if (!description) return 0;
    for (CfgSection* s = description->firstSection; s; s = s->next)
        for (CfgItem* item = s->firstItem; item; item = item->next)
            if (item->changed) return 1;
    return 0;
}

// Writes the items of a that b lacks, looked up by plain name. If a has "dns" twice and b once,
// both count as present. Items without a name are listed as missing.
void CfgListMissingItems(CfgDescription* a, CfgDescription* b, FILE* stream) {
    if (!a || !b || !stream) return;
    for (CfgSection* s = a->firstSection; s; s = s->next) {
        const char* group = NULL;
        for (CfgItem* item = s->firstItem; item; item = item->next) {
            switch (item->kind) {
            case ITEM_GROUP:
                // A group without a description becomes "" rather than NULL, because NULL means
                // outside a group and selects the shorter line format.
                group = OrEmpty(FirstEntry(item->description));
                continue;
            case ITEM_GROUP_END:
                group = NULL;
                continue;
            case ITEM_GROUP_LOGO:
            case ITEM_SEPARATOR:
            case ITEM_STATIC_TEXT:
            case ITEM_STATIC_ICON:
            case ITEM_READONLY_TEXT:
                continue;
            }
            const char* title = OrEmpty(s->title);
            const char* name = OrEmpty(s->name);
            const char* desc = OrEmpty(FirstEntry(item->description));
            CfgItem* other = item->name ? CfgFindItem(b->firstSection, item->name) : NULL;
            if (!other) {
                if (group)
                    fprintf(stream, "  %s / %s / %s / %s\r\n", title, name, group, desc);
                else
                    fprintf(stream, "  %s / %s / %s\r\n", title, name, desc);
                continue;
            }
            // For two tables the comparison goes on to the columns; for other kinds a matching
            // name or alias is enough.
            if (item->kind != ITEM_TABLE || other->kind != ITEM_TABLE) continue;
            int columns = item->attr[CFG_TABLE_NUM_COLUMNS].n;
            CfgItem* col = item->firstColumn;
            for (int i = 0; i < columns && col; i++, col = col->next) {
                if (col->name && CfgFindColumn(other, col->name)) continue;
                const char* colDesc = OrEmpty(FirstEntry(col->description));
                if (group)
                    fprintf(stream, "  %s / %s / %s / %s : %s\r\n", title, name, group, desc,
                            colDesc);
                else
                    fprintf(stream, "  %s / %s / %s : %s\r\n", title, name, desc, colDesc);
            }
        }
    }
}

// Keeps a section that has no title or shares its title, ignoring case, with a multicfg section; a
// single untitled section keeps them all. With titles "WAN", "wan" and "LAN" where just the second
// is multicfg, "LAN" is removed. The flags must be current, see CfgUpdateMulticfg.
int CfgPruneSections(CfgDescription* description) {
    if (!description) return 1;
    // Decide for every section first: removing one must not change the verdict on another.
    int count = 0;
    for (CfgSection* s = description->firstSection; s; s = s->next)
        count++;
    // At least one element is requested, as calloc may return NULL for a size of zero and that
    // would look like a failure.
    bool* keep = (bool*)calloc(count ? count : 1, sizeof(bool));
    if (!keep) return 1;
    int i = 0;
    for (CfgSection* s = description->firstSection; s; s = s->next, i++) {
        if (!s->title) {
            keep[i] = true;
            continue;
        }
        for (CfgSection* t = description->firstSection; t && !keep[i]; t = t->next)
            if (!t->title || (_stricmp(t->title, s->title) == 0 && t->multicfg)) keep[i] = true;
    }
    CfgSection** link = &description->firstSection;
    i = 0;
    while (*link) {
        CfgSection* s = *link;
        // The index advances for removed sections too, so it stays in step with the order in which
        // the verdicts were made. The link stays in place after a removal, since it already leads
        // to the next section.
        if (keep[i++]) {
            link = &s->next;
        } else {
            *link = s->next;
            s->next = NULL;
            CfgFreeSection(s);
        }
    }
    free(keep);
    // The old head may have been freed, so the back pointers of the remaining sections are set
    // again.
    for (CfgSection* s = description->firstSection; s; s = s->next)
        s->firstSection = description->firstSection;
    return 1;
}

// Pairs by position, not by name, so both trees need the same layout. Just the items of a get a
// twin; the pairing ends with the shorter list, and items beyond it keep the twin they had.
int CfgLinkTwinItems(CfgDescription* a, CfgDescription* b) {
    if (!a || !b) return 1;
    CfgSection* sb = b->firstSection;
    for (CfgSection* sa = a->firstSection; sa && sb; sa = sa->next, sb = sb->next) {
        CfgItem* ib = sb->firstItem;
        for (CfgItem* ia = sa->firstItem; ia && ib; ia = ia->next, ib = ib->next)
            ia->twin = ib;
    }
    return 1;
}

int CommonPrefixBits(uint32_t a, uint32_t b) {
    a = ntohl(a);
    b = ntohl(b);
    int bits = 32;
    while (a != b) {
        a >>= 1;
        b >>= 1;
        bits--;
    }
    return bits;
}

static bool IsImportantAddress(const CfgItem* item) {
    // The kind is checked first because the same slot number means something else in other kinds.
    return item->kind == ITEM_ENTRYFIELD_IPADDRESS &&
           item->attr[CfgAttrSlot(ITEM_ENTRYFIELD_IPADDRESS, "very_important")].n;
}

static void AddAddress(const char* text, uint32_t* buffer, size_t capacity, size_t* count) {
    uint32_t address = inet_addr(text);
    if (address == 0) return;
    if (*count >= capacity) {
        CfgReport("warning: alternative ip address buffer to small, %s will be ignored\n", text);
        return;
    }
    buffer[(*count)++] = address;
}

// The size is in bytes. Fills the buffer with the marked addresses of items and table cells, the
// closest to the current one first, and returns the best, or the current address if there are
// none.
uint32_t CfgGetAlternativeAddresses(CfgDescription* description, uint32_t current, uint32_t* buffer,
                                    size_t size) {
    size_t capacity = size / sizeof(uint32_t);
    // Zero addresses are not stored, so the first zero marks the end of a partly filled buffer.
    if (buffer && size) memset(buffer, 0, size);
    if (!buffer) capacity = 0;
    size_t count = 0;
    for (CfgSection* s = description ? description->firstSection : NULL; s; s = s->next) {
        for (CfgItem* item = s->firstItem; item; item = item->next) {
            if (IsImportantAddress(item) && item->value) {
                AddAddress(item->value, buffer, capacity, &count);
            } else if (item->kind == ITEM_TABLE) {
                // Counts column positions, since a column's place in the list is also its cell
                // index in the rows; unmarked columns must be counted as well.
                int i = 0;
                for (CfgItem* col = item->firstColumn; col && i < CFG_MAX_COLUMNS;
                     col = col->next, i++) {
                    if (!IsImportantAddress(col)) continue;
                    for (CfgTableRow* row = item->attr[CFG_TABLE_ROWS].rows; row; row = row->next)
                        if (row->cells[i]) AddAddress(row->cells[i], buffer, capacity, &count);
                }
            }
        }
    }
    for (size_t j = 0; j < count; j++)
        for (size_t k = j + 1; k < count; k++)
            if (CommonPrefixBits(current, buffer[j]) < CommonPrefixBits(current, buffer[k])) {
                uint32_t t = buffer[j];
                buffer[j] = buffer[k];
                buffer[k] = t;
            }
    return count ? buffer[0] : current;
}

// Takes the first text field marked "very_important". An empty string means that the field exists
// without a value, NULL that there is no such field. The text stays owned by the tree and must not
// be freed.
const char* CfgGetAccessPassword(CfgDescription* description) {
    if (!description) return NULL;
    int slot = CfgAttrSlot(ITEM_ENTRYFIELD_TEXT, "very_important");
    for (CfgSection* s = description->firstSection; s; s = s->next)
        for (CfgItem* item = s->firstItem; item; item = item->next)
            if (item->kind == ITEM_ENTRYFIELD_TEXT && item->attr[slot].n)
                return item->value ? item->value : "";
    return NULL;
}
