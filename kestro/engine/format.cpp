// Formats of template references (map, sub, tok, type and the number conversions) and the map
// lookup behind "map".
#include "kestro/engine/objtreint.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

static bool Is(const std::string& word, const char* name) {
    return _stricmp(word.c_str(), name) == 0;
}

static std::string TextView(const MonValue* v) {
    char buf[MON_VALUE_TEXT_ROOM];
    return MonValueText(v, buf, sizeof buf);
}

// Word 1 is the start and word 2 the length; a missing one counts as 0 and cuts nothing. A
// negative start counts from the end, and one that reaches past the front keeps the whole text:
// "sub -2" turns "abcdef" into "ef".
static void ApplySub(MonValue* value, const std::vector<std::string>& w) {
    long long start = w.size() > 1 ? strtol(w[1].c_str(), NULL, 10) : 0;
    long long len = w.size() > 2 ? strtol(w[2].c_str(), NULL, 10) : 0;
    std::string t = TextView(value);
    long long size = (long long)t.size();
    if (start > 0)
        t = start >= size ? std::string() : t.substr((size_t)start);
    else if (start < 0 && start > -size) // compared unnegated: the lowest number has no negation
        t = t.substr((size_t)(size + start));
    // The length applies to what the start has left, and a negative one drops characters from the
    // end. "sub 1 -2" on "abcdef" first gives "bcdef", then 5 - 2 = 3 characters, "bcd".
    size = (long long)t.size();
    if (len > 0 && len < size)
        t.resize((size_t)len);
    else if (len < 0)
        t.resize(len <= -size ? 0 : (size_t)(size + len));
    MonValueSetText(value, t.c_str());
}

// Word 1 is the token's index from 0, word 2 a set of delimiter characters. "tok 1 ," on "a,,b"
// passes "a", skips both commas and gives "b". An index past the last token gives the empty text.
static void ApplyTok(MonValue* value, const std::vector<std::string>& w) {
    uint32_t n = w.size() > 1 ? MonValueReadNumber(w[1].c_str(), NULL) : 0;
    std::string delimiters = w.size() > 2 ? w[2] : " ";
    std::string t = TextView(value), token;
    // Runs of delimiters separate like one: empty tokens do not count.
    size_t pos = 0;
    for (uint32_t i = 0;; i++) {
        pos = t.find_first_not_of(delimiters, pos);
        if (pos == std::string::npos) break;
        size_t end = t.find_first_of(delimiters, pos);
        if (end == std::string::npos) end = t.size();
        if (i == n) {
            token = t.substr(pos, end - pos);
            break;
        }
        pos = end;
    }
    MonValueSetText(value, token.c_str());
}

// Dotted text to an address in host order; text that is no address gives 0.
static uint32_t ReadDotted(const char* text) {
    uint32_t address = 0;
    const char* p = text;
    for (int part = 0; part < 4; part++) {
        if (part && *p++ != '.') return 0;
        if (*p < '0' || *p > '9') return 0;
        unsigned long n = strtoul(p, (char**)&p, 10);
        if (n > 255) return 0;
        address = address << 8 | (uint32_t)n;
    }
    return *p ? 0 : address;
}

// Lays the bytes out in memory with the highest first, whatever the byte order of the machine.
static uint32_t ToNetworkOrder(uint32_t host) {
    unsigned char b[4] = {(unsigned char)(host >> 24), (unsigned char)(host >> 16),
                          (unsigned char)(host >> 8), (unsigned char)host};
    uint32_t net;
    memcpy(&net, b, 4);
    return net;
}

// Accepts a word such as "+5" whose rest reads completely as a number. A second sign is refused
// here, before the number is read.
static int OperatorWord(const std::string& w, char* op, uint32_t* number) {
    if (w.size() < 2 || !strchr("+-*/", w[0])) return 0;
    if (w[1] == '+' || w[1] == '-' || w[1] == ' ') return 0;
    int complete = 0;
    *number = MonValueReadNumber(w.c_str() + 1, &complete);
    *op = w[0];
    return complete;
}

// input [operator] [as KIND | select W0 W1 ...]; 0 when malformed.
static int ApplyConversion(MonValue* value, const std::vector<std::string>& w) {
    // The words are checked in full before value is touched, so a refused format leaves it as it
    // was. as and select hold the index of the word behind their keyword; that is at least 1, so 0
    // can mean absent.
    int input = 0; // 1 int, 2 hex, 3 ipaddr
    char op = 0;
    uint32_t operand = 0;
    size_t as = 0, select = 0;
    for (size_t i = 0; i < w.size(); i++) {
        if (Is(w[i], "select")) {
            if (i + 1 >= w.size()) return 0;
            select = i + 1;
            break;
        }
        if (Is(w[i], "as")) {
            if (i + 2 != w.size()) return 0;
            as = i + 1;
            break;
        }
        int in = Is(w[i], "int") ? 1 : Is(w[i], "hex") ? 2 : Is(w[i], "ipaddr") ? 3 : 0;
        if (in) {
            // The input word may come once and must stand before the operator, because the text is
            // read before the arithmetic.
            if (input || op) return 0;
            input = in;
            continue;
        }
        if (op || !OperatorWord(w[i], &op, &operand)) return 0;
    }

    uint32_t number;
    if (input && value->kind == MON_VALUE_TEXT) {
        const char* text = value->value.text;
        number = input == 1   ? (uint32_t)strtoul(text, NULL, 10)
                 : input == 2 ? (uint32_t)strtoul(text, NULL, 16)
                              : ReadDotted(text);
    } else {
        number = MonValueInt(value);
    }
    switch (op) {
    case '+':
        number += operand;
        break;
    case '-':
        number -= operand;
        break;
    case '*':
        number *= operand;
        break;
    case '/':
        // Division by zero is passed over and keeps the number.
        if (operand) number /= operand;
        break;
    }

    if (select) {
        // "int +1 select a b c" on the text "1" gives number 2 and picks "c". A number past the
        // last word leaves the value unchanged and still counts as success; a result below zero
        // has wrapped to a large number and is treated alike.
        if (number < w.size() - select) MonValueSetText(value, w[select + number].c_str());
        return 1;
    }
    if (!as || Is(w[as], "int")) {
        MonValueSetInt(value, number);
    } else if (Is(w[as], "hex")) {
        char buf[16];
        snprintf(buf, sizeof buf, "%08lX", (unsigned long)number);
        MonValueSetText(value, buf);
    } else if (Is(w[as], "ipaddr")) {
        MonValueSetIpAddr(value, ToNetworkOrder(number));
    } else if (Is(w[as], "duration")) {
        char buf[128] = "";
        ObjTreFormatDuration(number, buf);
        buf[sizeof buf - 1] = 0;
        MonValueSetText(value, buf);
    } else if (Is(w[as], "datetime")) {
        char buf[256] = "";
        ObjTreFormatDateTime(number, buf);
        buf[sizeof buf - 1] = 0;
        MonValueSetText(value, buf);
    }
    return 1;
}

// Returns 0 for a format that is refused. The first word chooses the branch; whatever is not map,
// sub, tok or a lone "type" is read as a conversion, so an empty format replaces the value by its
// integer view.
int ObjTreApplyFormat(MonValue* value, const char* format, MonDevice* device, MonItem* item) {
    (void)item;
    std::vector<std::string> w = ObjTreSplitWords(format);
    if (!w.empty() && Is(w[0], "map")) {
        if (w.size() != 2) return 0;
        return ObjTreMapValue(w[1].c_str(), value, device);
    }
    if (!w.empty() && Is(w[0], "sub")) {
        if (w.size() > 3) return 0;
        ApplySub(value, w);
        return 1;
    }
    if (!w.empty() && Is(w[0], "tok")) {
        if (w.size() > 3) return 0;
        ApplyTok(value, w);
        return 1;
    }
    if (w.size() == 1 && Is(w[0], "type")) {
        static const char* const kinds[] = {"void", "int", "ipaddr", "string"};
        // The value's kind indexes the names directly, so their order must follow the numbering of
        // the kinds; a kind outside the table is shown as "void".
        int kind = value->kind >= 0 && value->kind <= 3 ? value->kind : 0;
        MonValueSetText(value, kinds[kind]);
        return 1;
    }
    return ApplyConversion(value, w);
}

// Finds the first "from" entry equal to the value and puts the "to" entry at the same index in its
// place. Returns 0 and leaves the value alone when the map or that entry does not exist.
int ObjTreMapValue(const char* name, MonValue* value, MonDevice* device) {
    MonMap* map = device ? device->maps : NULL;
    while (map && !ObjTreEqualI(map->name, name))
        map = map->next;
    if (!map) return 0;
    // The start index stands for no match, which makes a "to" entry behind the last paired one the
    // default: with from 1, 2 and to a, b, c the value 7 gives c.
    int index = map->fromCount;
    for (int i = 0; i < map->fromCount; i++) {
        MonValue entry;
        MonValueInit(&entry);
        if (map->from[i].kind == MON_VALUE_TEXT) {
            // The expansion works on a copy, so the value stays intact for the comparison and for
            // the entries that follow.
            MonValueCopy(&entry, value);
            ObjTreExpandMapText(map->from[i].value.text, device, &entry);
        } else {
            MonValueCopy(&entry, &map->from[i]);
        }
        int equal = ObjTreValuesEqual(&entry, value);
        MonValueRelease(&entry);
        if (equal) {
            index = i;
            break;
        }
    }
    if (index >= map->toCount) return 0;
    const MonValue* to = &map->to[index];
    if (to->kind == MON_VALUE_TEXT)
        ObjTreExpandMapText(to->value.text, device, value);
    else
        MonValueCopy(value, to);
    return 1;
}
