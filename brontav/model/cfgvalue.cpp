// Item values: allowed characters, default values, display texts in the user's locale
// (numbers with a factor, dates and times) and the comparison used to sort tables.
#include <winsock2.h>

#include "brontav/model/cfg.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// Printable ASCII without the blank, the double quote, "#" and "*". These four, and bytes above
// 126, pass in a text field only when the item lists them as extra characters in slot 7.
static const char kTextChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                 "@{|}~!$%&'()+-,/:;<=>?[\\]^_`.0123456789";
static const char kDigits[] = "0123456789";
static const char kHexDigits[] = "0123456789ABCDEFabcdef";
// Only the characters are checked, not the shape of an address: "1.2.3.4.5" passes.
static const char kAddressChars[] = "0123456789.";

// Display texts are at most 255 characters plus a unit.
static const size_t kValueTextSize = 512;

// What a slot holds depends on the item's kind, so a caller must know the kind first. Slot 3, for
// instance, is the values list of selection buttons but the default position of a selection list.
static const char* Text(const CfgItem* item, int slot) {
    return item->attr[slot].text;
}
static int32_t Number(const CfgItem* item, int slot) {
    return item->attr[slot].n;
}

// NULL for kinds that have no unit slot. WithUnit treats that like an empty unit and adds nothing.
static const char* Unit(const CfgItem* item) {
    switch (item->kind) {
    case ITEM_READONLY_TEXT:
        return Text(item, 5);
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX:
    case ITEM_ENTRYFIELD_IPADDRESS:
    case ITEM_ENTRYFIELD_NUMERIC:
    case ITEM_NUMERIC_SLIDER:
        return Text(item, 6);
    }
    return NULL;
}

// The flag sits in a different slot for entry fields, readonly texts and tables. Address, numeric,
// date and time fields have no such flag here and count as visible.
static int Hidden(const CfgItem* item) {
    switch (item->kind) {
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX:
        return Number(item, 5) != 0;
    case ITEM_READONLY_TEXT:
        return Number(item, 3) != 0;
    case ITEM_TABLE:
        return Number(item, CFG_TABLE_HIDDEN) != 0;
    }
    return 0;
}

// Hidden also answers for readonly texts and tables; the kind test narrows the result to entry
// fields. A NULL item gives 0.
int CfgIsHiddenEntry(const CfgItem* item) {
    return item && CFG_IS_ENTRY_KIND(item->kind) && Hidden(item);
}

// A NULL or empty text passes, and so does character 0. The test for 0 is needed because strchr
// also finds the NUL that ends the set, so 0 would otherwise count as a member instead of "no
// character given".
static int AllIn(const char* set, const char* extra, int character, const char* text) {
    if (text)
        for (const char* p = text; *p; p++)
            if (!strchr(set, *p) && !(extra && strchr(extra, *p))) return 0;
    if (character && !strchr(set, character) && !(extra && strchr(extra, character))) return 0;
    return 1;
}

int CfgCheckChars(const CfgItem* item, int character, const char* text) {
    if (!item) return 1;
    // A char passed as int may arrive sign-extended.
    if (character < -128 || character > 255) return 0;
    // The range check has to come before this mask: 304 would otherwise be cut to 48 and pass as
    // the digit "0". A sign-extended -28 becomes 228, which strchr converts back to the same char
    // when it searches the set.
    character &= 0xFF;
    switch (item->kind) {
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_SELECTION_LIST_FROM_TABLE:
        // Slot 7 may hold extra characters that widen the set for this one item; NULL adds
        // nothing. Hex and address fields below take no extras.
        return AllIn(kTextChars, Text(item, 7), character, text);
    case ITEM_ENTRYFIELD_NUMBERS:
        return AllIn(kDigits, Text(item, 7), character, text);
    case ITEM_ENTRYFIELD_HEX:
        return AllIn(kHexDigits, NULL, character, text);
    case ITEM_ENTRYFIELD_IPADDRESS:
        return AllIn(kAddressChars, NULL, character, text);
    }
    // Kinds without a character set accept everything within the byte range.
    return 1;
}

// The user's decimal and thousands separators, each up to two characters.
static void NumberSeparators(char* decimal, char* thousands) {
    char buf[8];
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf)) strcpy(buf, ".");
    // The size 3 is two characters and the NUL, which is what the callers' arrays hold. When the
    // locale gives no thousands separator the text stays empty, so that no character is taken for
    // one.
    xUtilCopyText(decimal, 3, buf);
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buf, sizeof buf)) buf[0] = 0;
    xUtilCopyText(thousands, 3, buf);
}

int CfgCheckNumberChars(const CfgItem* item, int character, const char* text) {
    (void)item;
    char decimal[3], thousands[3];
    NumberSeparators(decimal, thousands);
    // Ten digits, two separators of at most two characters each and the NUL make 15 bytes, so the
    // set always fits.
    char set[16];
    snprintf(set, sizeof set, "%s%s%s", kDigits, decimal, thousands);
    if (character < -128 || character > 255) return 0;
    return AllIn(set, NULL, character & 0xFF, text);
}

// The index counts only when value is NULL. With values "a", "b" and texts "Off", "On", the value
// "b" is found at position 1 and gives "On", while "c" is not in the list and comes back as it is.
const char* CfgMapValueList(const char* value, const char* texts, const char* values, int index) {
    if (!texts) return NULL;
    if (!value) return xUtilMultiStrNth(texts, index);
    int position;
    if (values) {
        position = xUtilMultiStrIndex(values, value);
        if (position < 0) return value;
    } else {
        // Without a values list the value is itself the position: "2" picks the third text. A
        // position past the end finds no text, and the value is returned below.
        position = atoi(value);
    }
    const char* text = xUtilMultiStrNth(texts, position);
    return text ? text : value;
}

// Values read as 32-bit words: "4294967295" and "-1" give the same word.
static uint32_t ReadWord(const char* text, int base) {
    if (!text) return 0;
    return (uint32_t)strtoull(text, NULL, base);
}

// Gives the stored value, not the text shown for it. The result may point into the item, to a
// constant or to buf, which the next call overwrites, so it must not be freed or changed.
const char* CfgGetDefaultValue(const CfgItem* item) {
    static char buf[kValueTextSize];
    if (!item) return NULL;
    const char* def = NULL;
    switch (item->kind) {
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_DATE:
    case ITEM_ENTRYFIELD_TIME:
    case ITEM_ENTRYFIELD_DATETIME:
    case ITEM_SELECTION_LIST_FROM_TABLE:
    case ITEM_ENTRYFIELD_NUMERIC:
        return Text(item, 1);
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX: {
        def = Text(item, 1);
        if (!def) return NULL;
        int hex = item->kind == ITEM_ENTRYFIELD_HEX;
        unsigned long number = (unsigned long)ReadWord(def, hex ? 16 : 10);
        // Slot 4 asks for leading zeros and slot 2 gives the length. A hex default "1f" with
        // length 4 becomes "001F"; without the flag the width is 0 and the text is "1F".
        int width = Number(item, 4) && Number(item, 2) > 0 ? Number(item, 2) : 0;
        // Keeps the padded text within the 255 characters of a display text, well inside buf,
        // however large the length in the description is.
        if (width > 255) width = 255;
        snprintf(buf, sizeof buf, hex ? "%0*lX" : "%0*lu", width, number);
        return buf;
    }
    case ITEM_ENTRYFIELD_IPADDRESS:
        def = Text(item, 1);
        // A missing or empty default counts as the zero address and never reaches inet_addr.
        if (!def || !*def) return "0.0.0.0";
        xUtilFormatIPv4(inet_addr(def), buf, sizeof buf);
        return buf;
    case ITEM_NUMERIC_SLIDER:
        snprintf(buf, sizeof buf, "%d", (int)Number(item, 1));
        return buf;
    case ITEM_SELECTION_BUTTONS:
    case ITEM_SELECTION_LIST:
    case ITEM_ONOFF_SWITCH: {
        // These lists hold the values, not the texts, and their slot differs by kind: 3 for
        // buttons, 1 for a switch and 2 for a selection list, which the next line corrects.
        const char* list = item->kind == ITEM_SELECTION_BUTTONS ? Text(item, 3) : Text(item, 1);
        if (item->kind == ITEM_SELECTION_LIST) list = Text(item, 2);
        int selection = item->kind == ITEM_SELECTION_BUTTONS ? Number(item, 4) : Number(item, 3);
        const char* entry = xUtilMultiStrNth(list, selection);
        if (entry) return entry;
        // Where the list has no entry at the default position, the position itself is the value:
        // selection 2 gives "2", which the formatting code reads back as a decimal position.
        snprintf(buf, sizeof buf, "%d", selection);
        return buf;
    }
    }
    return NULL;
}

// Appends " unit" when the item has a unit.
static const char* WithUnit(char* buf, size_t size, const CfgItem* item, const char* text) {
    const char* unit = Unit(item);
    // The callers in CfgFormatValue pass buf itself as the text; copying it onto itself would be
    // an overlapping copy, so only a foreign text is copied.
    if (text != buf) xUtilCopyText(buf, size, text ? text : "");
    if (unit && *unit) {
        size_t len = strlen(buf);
        // The callers fill at most 255 characters of the 512 bytes, which leaves room for the
        // unit; a longer unit is cut by snprintf. The unit follows an empty or hidden value too,
        // as in "* ms".
        snprintf(buf + len, size - len, " %s", unit);
    }
    return buf;
}

// Selection buttons and lists: the text for a value by the values list, searched from the
// last entry, or by the value as a decimal position.
static const char* SelectionText(const char* value, const char* texts, const char* values,
                                 int defaultSelection) {
    const char* text = NULL;
    if (!value) {
        text = xUtilMultiStrNth(texts, defaultSelection);
    } else if (values) {
        int n = xUtilMultiStrCount(values);
        int t = xUtilMultiStrCount(texts);
        // Only positions present in both lists count. With three values and two texts the third
        // value is not found and its text is empty. The smaller count also keeps the lookups in
        // the loop within the values list.
        if (t < n) n = t;
        for (int i = n - 1; i >= 0; i--)
            if (strcmp(xUtilMultiStrNth(values, i), value) == 0) {
                text = xUtilMultiStrNth(texts, i);
                break;
            }
    } else {
        text = xUtilMultiStrNth(texts, atoi(value));
    }
    // A value without a text shows as empty here, whereas CfgMapValueList would return the value
    // itself.
    return text ? text : "";
}

// Results come from buf, from the item's own lists, from the value or switch texts passed in, or
// from the static buffers of the date functions. A caller that needs two results at once must copy
// the first.
const char* CfgFormatValue(const CfgItem* item, const char* value, const char* onText,
                           const char* offText, int hideHidden) {
    static char buf[kValueTextSize];
    if (!item) return NULL;
    switch (item->kind) {
    case ITEM_READONLY_TEXT:
        if (Text(item, 1)) {
            // With a text list the value is mapped and returned without a unit or upper-casing. A
            // NULL value takes the first text, because index 0 is passed.
            const char* text = CfgMapValueList(value, Text(item, 1), Text(item, 2), 0);
            return text ? text : "";
        }
        xUtilCopyText(buf, 256, value ? value : "");
        // Slot 4 asks for capitals. The change is made on the copy in buf, never in the caller's
        // value, and the cast is needed because toupper is not defined for negative chars.
        if (Number(item, 4))
            for (char* p = buf; *p; p++)
                *p = (char)toupper((unsigned char)*p);
        return WithUnit(buf, sizeof buf, item, buf);
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_ENTRYFIELD_HEX:
    case ITEM_ENTRYFIELD_IPADDRESS: {
        const char* text = value ? value : Text(item, 1);
        if (!text && item->kind == ITEM_ENTRYFIELD_IPADDRESS) text = "0.0.0.0";
        if (!text) text = "";
        // One star stands for any length, so the length is not shown either. An empty value stays
        // empty, which lets the user see that nothing is set. The replacement must come before the
        // copy into buf.
        if (Hidden(item) && hideHidden && *text) text = "*";
        xUtilCopyText(buf, 256, text);
        return WithUnit(buf, sizeof buf, item, buf);
    }
    case ITEM_ENTRYFIELD_NUMERIC: {
        const char* text = value ? value : Text(item, 1);
        uint32_t number = CfgPrefixNumber(text ? text : "0");
        // CfgFormatNumber returns its own static buffer; the text is copied to buf so that the
        // unit can be added.
        xUtilCopyText(buf, 256, CfgFormatNumber(item, number));
        return WithUnit(buf, sizeof buf, item, buf);
    }
    case ITEM_ENTRYFIELD_DATE:
        return CfgFormatDate(item, value ? value : Text(item, 1));
    case ITEM_ENTRYFIELD_TIME:
        return CfgFormatTime(item, value ? value : Text(item, 1));
    case ITEM_ENTRYFIELD_DATETIME:
        return CfgFormatDateTime(item, value ? value : Text(item, 1));
    case ITEM_NUMERIC_SLIDER: {
        uint32_t number = value ? CfgPrefixNumber(value) : (uint32_t)Number(item, 1);
        snprintf(buf, sizeof buf, "%lu", (unsigned long)number);
        return WithUnit(buf, sizeof buf, item, buf);
    }
    case ITEM_SELECTION_BUTTONS: {
        // The texts in slot 2 take precedence over those in slot 1; the values in slot 3 are
        // matched by position against whichever list was taken.
        const char* texts = Text(item, 2) ? Text(item, 2) : Text(item, 1);
        return SelectionText(value, texts, Text(item, 3), Number(item, 4));
    }
    case ITEM_SELECTION_LIST:
        return SelectionText(value, Text(item, 1), Text(item, 2), Number(item, 3));
    case ITEM_SELECTION_LIST_FROM_TABLE:
        return value ? value : "";
    case ITEM_ONOFF_SWITCH: {
        const char* values = Text(item, 1);
        int position;
        if (!value) {
            position = Number(item, 3);
        } else if (values) {
            const char* two = xUtilMultiStrNth(values, 2);
            const char* one = xUtilMultiStrNth(values, 1);
            // Only positions 2 and 1 are compared. Every other value, including one that is not in
            // the list, counts as position 0, the off state. In a list of two entries there is no
            // entry 2 and that test is skipped.
            position = two && strcmp(two, value) == 0 ? 2 : one && strcmp(one, value) == 0 ? 1 : 0;
        } else {
            position = atoi(value);
        }
        const char* text;
        if (Text(item, 2))
            text = xUtilMultiStrNth(Text(item, 2), position);
        else // the caller's pair, off first
            text = position == 0 ? offText : position == 1 ? onText : NULL;
        // Position 2 has no text in the caller's on/off pair, so the value itself is shown; with a
        // NULL value the result is empty.
        return text ? text : value ? value : "";
    }
    }
    return NULL;
}

// The factor of a numeric item, or 0.
static uint32_t Factor(const CfgItem* item) {
    return item && item->kind == ITEM_ENTRYFIELD_NUMERIC ? (uint32_t)Number(item, 10) : 0;
}

// With factor 10 the number 1234 becomes "123.400000000000", and a locale with two decimals shows
// it as "123.40". A factor of 0 means none, which also keeps the division away from zero.
const char* CfgFormatNumber(const CfgItem* item, uint32_t number) {
    static char buf[kValueTextSize];
    char plain[64];
    uint32_t factor = Factor(item);
    if (factor) {
        // The exact decimal fraction; the locale's formatting rounds it to its decimals.
        int len = snprintf(plain, sizeof plain, "%lu.", (unsigned long)(number / factor));
        // Long division, one digit per turn. The rest is below a 32-bit factor, so ten times the
        // rest needs the 64-bit type.
        uint64_t rest = number % factor;
        for (int i = 0; i < 12 && len < (int)sizeof plain - 1; i++) {
            rest *= 10;
            plain[len++] = (char)('0' + rest / factor);
            rest %= factor;
        }
        plain[len] = 0;
    } else {
        snprintf(plain, sizeof plain, "%lu", (unsigned long)number);
    }
    // The input must use "." as its decimal point whatever the locale, which is why plain is built
    // by hand. If the call fails, the plain text is returned.
    if (!GetNumberFormatA(LOCALE_USER_DEFAULT, 0, plain, NULL, buf, sizeof buf)) {
        xUtilCopyText(buf, sizeof buf, plain);
        return buf;
    }
    // The locale adds its decimals to whole numbers too: 1234 may come back as "1,234.00". Cutting
    // at the decimal separator leaves "1,234" with the thousands separators intact.
    if (!factor) {
        char decimal[3], thousands[3];
        NumberSeparators(decimal, thousands);
        if (decimal[0]) {
            char* sep = strstr(buf, decimal);
            if (sep) *sep = 0;
        }
    }
    return buf;
}

// Undoes CfgFormatNumber: "1,234.5" with factor 10 is first reduced to "1234.5", then gives 1234 *
// 10 + 5 * 10 / 10 = 12345. NULL gives 0.
uint32_t CfgParseNumber(const CfgItem* item, const char* text) {
    if (!text) return 0;
    char decimal[3], thousands[3];
    NumberSeparators(decimal, thousands);
    std::string copy;
    for (const char* p = text; *p; p++) {
        // The decimal separator is tested first and becomes "."; thousands separators are dropped,
        // wherever they stand. All other characters are kept, and the first one that is not part
        // of a number ends the parsing below.
        if (*p && strchr(decimal, *p))
            copy += '.';
        else if (!(*p && strchr(thousands, *p)))
            copy += *p;
    }
    uint32_t factor = Factor(item);
    const char* s = copy.c_str();
    while (isspace((unsigned char)*s))
        s++;
    // strtoul stops at the ".", so decimals typed for an item without a factor are ignored: "12.7"
    // gives 12.
    if (!factor) return (uint32_t)strtoul(s, NULL, 10);
    // Integer arithmetic, so that 123.4 times 10 is 1234 and not 1233.
    uint64_t whole = 0;
    const char* p = s;
    while (isdigit((unsigned char)*p))
        whole = whole * 10 + (uint64_t)(*p++ - '0');
    uint64_t fraction = 0, scale = 1;
    // At most nine decimals are read. The fraction then stays below 10^9, and its product with a
    // 32-bit factor fits in 64 bits.
    if (*p == '.')
        for (p++; isdigit((unsigned char)*p) && scale < 1000000000ull; p++) {
            fraction = fraction * 10 + (uint64_t)(*p - '0');
            scale *= 10;
        }
    // The division cuts and does not round: "0.05" with factor 10 is 5 * 10 / 100 = 0. The cast
    // keeps the low 32 bits of the result.
    return (uint32_t)(whole * factor + fraction * factor / scale);
}

// ParseFields reads stored values with this pattern, so a change to a default here changes how
// existing values are parsed, not just how they look.
const char* CfgDateTimePattern(const CfgItem* item) {
    if (!item) return "";
    switch (item->kind) {
    case ITEM_ENTRYFIELD_DATE:
        return Text(item, 7) ? Text(item, 7) : "DDMMYYYY";
    case ITEM_ENTRYFIELD_TIME:
        if (Text(item, 7)) return Text(item, 7);
        return Number(item, 8) ? "hh:mm:ss" : "hh:mm";
    case ITEM_ENTRYFIELD_DATETIME:
        if (Text(item, 7)) return Text(item, 7);
        return Number(item, 9) ? "DDMMYYYY hh:mm:ss" : "DDMMYYYY hh:mm";
    }
    return "";
}

// The string comes from the resources of the running program's executable. LoadStringA returns 0
// when there is none, and the English fallback is used.
static void LoadProgramString(UINT id, const char* fallback, char* out, int size) {
    if (LoadStringA(GetModuleHandleA(NULL), id, out, size) <= 0)
        xUtilCopyText(out, (size_t)size, fallback);
}

static int NeverEmpty(const CfgItem* item) {
    return (item->kind == ITEM_ENTRYFIELD_DATE || item->kind == ITEM_ENTRYFIELD_DATETIME) &&
           Number(item, 3);
}

// Slot 8 has this meaning only for dates; for a time field the same slot asks for seconds, as
// ShowSeconds reads it.
static int YearIsWildcard(const CfgItem* item) {
    return (item->kind == ITEM_ENTRYFIELD_DATE || item->kind == ITEM_ENTRYFIELD_DATETIME) &&
           Number(item, 8);
}

static int ShowSeconds(const CfgItem* item) {
    if (item->kind == ITEM_ENTRYFIELD_TIME) return Number(item, 8) != 0;
    if (item->kind == ITEM_ENTRYFIELD_DATETIME) return Number(item, 9) != 0;
    return 0;
}

struct DateTimeFields {
    int hour, minute, second, month, day, year;
};

// A NULL value and one that does not match the pattern both give all zeros; the memset drops
// fields that may have been set before the parse failed. As a date, zeros are invalid (month 0),
// but as a time they are midnight.
static DateTimeFields ParseFields(const CfgItem* item, const char* value) {
    DateTimeFields f = {0, 0, 0, 0, 0, 0};
    if (value && !xUtilParseDateTime(value, CfgDateTimePattern(item), &f.hour, &f.minute, &f.second,
                                     &f.month, &f.day, &f.year))
        memset(&f, 0, sizeof f);
    return f;
}

// The date part in the user's short date format; returns 0 (with "Invalid Date" or an empty
// text in out) when the date cannot be formatted.
static int DateText(const CfgItem* item, const DateTimeFields& f, char* out, int size) {
    char picture[160];
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, picture, sizeof picture))
        xUtilCopyText(picture, sizeof picture, "M/d/yyyy");
    SYSTEMTIME st;
    memset(&st, 0, sizeof st);
    // Out-of-range numbers become 0, which the check below rejects. A bare cast to WORD would turn
    // 65537 into month 1.
    st.wMonth = (WORD)(f.month > 0 && f.month < 65536 ? f.month : 0);
    st.wDay = (WORD)(f.day > 0 && f.day < 65536 ? f.day : 0);
    st.wYear = (WORD)(f.year > 0 && f.year < 65536 ? f.year : 0);
    if (f.year == 0 && YearIsWildcard(item)) {
        // Any year will do as long as it holds the day: 29 February needs a leap year.
        int year = xUtilCurrentYear();
        while (f.month == 2 && f.day == 29 && !xUtilIsLeapYear(year))
            year++;
        st.wYear = (WORD)year;
        char every[64];
        LoadProgramString(IDS_CFG_EVERY_YEAR, "'(Every year)'", every, sizeof every);
        std::string replaced;
        for (const char* p = picture; *p;) {
            // Each run of "y" becomes the quoted text: "M/d/yyyy" turns into "M/d/'(Every year)'".
            // The quotes must be part of the loaded string, or the date function would read its
            // letters as day, month or year fields.
            if (*p == 'y') {
                while (*p == 'y')
                    p++;
                replaced += every;
            } else {
                replaced += *p++;
            }
        }
        xUtilCopyText(picture, sizeof picture, replaced.c_str());
    }
    // The month is tested before xUtilDaysInMonth is asked about it. 1601 is the first year the
    // Windows date functions accept.
    int ok = st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
             st.wDay <= xUtilDaysInMonth(st.wMonth, st.wYear) && st.wYear >= 1601;
    if (ok && GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, picture, out, size)) return 1;
    if (NeverEmpty(item))
        LoadProgramString(IDS_CFG_INVALID_DATE, "Invalid Date", out, size);
    else
        out[0] = 0;
    return 0;
}

// The range check uses the int fields, because the casts to WORD above it could fold a wrong
// number into a valid one. On failure the text is empty.
static int TimeText(const CfgItem* item, const DateTimeFields& f, char* out, int size) {
    SYSTEMTIME st;
    memset(&st, 0, sizeof st);
    st.wYear = 2000, st.wMonth = 1, st.wDay = 1;
    st.wHour = (WORD)f.hour;
    st.wMinute = (WORD)f.minute;
    st.wSecond = (WORD)f.second;
    int ok = f.hour >= 0 && f.hour < 24 && f.minute >= 0 && f.minute < 60 && f.second >= 0 &&
             f.second < 60;
    DWORD flags = ShowSeconds(item) ? 0 : TIME_NOSECONDS;
    if (ok && GetTimeFormatA(LOCALE_USER_DEFAULT, flags, &st, NULL, out, size)) return 1;
    out[0] = 0;
    return 0;
}

const char* CfgFormatDate(const CfgItem* item, const char* value) {
    static char buf[kValueTextSize];
    if (!item) return "";
    DateText(item, ParseFields(item, value), buf, sizeof buf);
    return buf;
}

const char* CfgFormatTime(const CfgItem* item, const char* value) {
    static char buf[kValueTextSize];
    if (!item) return "";
    TimeText(item, ParseFields(item, value), buf, sizeof buf);
    return buf;
}

// The format decides which parts appear, and case matters: "M" is a month and "m" a minute.
// Without a format both parts are shown.
const char* CfgFormatDateTime(const CfgItem* item, const char* value) {
    static char buf[kValueTextSize];
    if (!item) return "";
    buf[0] = 0;
    const char* format = Text(item, 7);
    DateTimeFields f = ParseFields(item, value);
    if (!format || strpbrk(format, "DMY")) {
        // A date that cannot be formatted ends the text here, so "Invalid Date" or the empty text
        // is not followed by a midnight that nobody entered.
        if (!DateText(item, f, buf, sizeof buf)) return buf;
    }
    if (!format || strpbrk(format, "hms")) {
        char time[128];
        TimeText(item, f, time, sizeof time);
        size_t len = strlen(buf);
        snprintf(buf + len, sizeof buf - len, " %s", time);
    }
    return buf;
}

// Value 1 becomes 0x80000000. Applying it twice gives the value back.
uint32_t ReverseBitOrder(uint32_t value) {
    uint32_t result = 0;
    for (int i = 0; i < 32; i++)
        if (value & (1u << i)) result |= 1u << (31 - i);
    return result;
}

static int Sign(long long d) {
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// A value that is not in the list has a negative position and sorts before the listed ones. NULL
// is looked up as an empty text.
static int ListPosition(const char* list, const char* value) {
    return xUtilMultiStrIndex(list, value ? value : "");
}

static int DecimalOr(const char* value, int fallback) {
    return value ? atoi(value) : fallback;
}

int CfgCompareValues(const CfgItem* item, const char* a, const char* b, int flags) {
    if (!item) return 0;
    const char* sa = a ? a : "";
    const char* sb = b ? b : "";
    int result = 0;
    switch (item->kind) {
    case ITEM_READONLY_TEXT:
        // Values with a list sort by their place in it, not by alphabet: with "low", "mid",
        // "high", "low" comes before "high". Without a values list the value is the position, and
        // NULL counts as -1, ahead of position 0.
        if (Text(item, 1) && Text(item, 2))
            result = ListPosition(Text(item, 2), a) - ListPosition(Text(item, 2), b);
        else if (Text(item, 1))
            result = DecimalOr(a, -1) - DecimalOr(b, -1);
        else
            result = Sign(strcmp(sa, sb));
        break;
    case ITEM_ENTRYFIELD_HEX:
        result = xUtilCompareNumbers(sa, sb, 16);
        break;
    case ITEM_ENTRYFIELD_IPADDRESS: {
        uint32_t x = a ? ntohl(inet_addr(a)) : 0;
        uint32_t y = b ? ntohl(inet_addr(b)) : 0;
        if (flags & CFG_COMPARE_REVERSED_IP) x = ReverseBitOrder(x), y = ReverseBitOrder(y);
        result = x < y ? -1 : x > y ? 1 : 0;
        break;
    }
    case ITEM_ENTRYFIELD_NUMERIC:
    case ITEM_NUMERIC_SLIDER: {
        unsigned long x = a ? strtoul(a, NULL, 10) : 0;
        unsigned long y = b ? strtoul(b, NULL, 10) : 0;
        // Compared instead of subtracted: the difference of two unsigned numbers may not fit in an
        // int and could come out with the wrong sign.
        result = x < y ? -1 : x > y ? 1 : 0;
        break;
    }
    case ITEM_ENTRYFIELD_DATE:
    case ITEM_ENTRYFIELD_TIME:
    case ITEM_ENTRYFIELD_DATETIME: {
        DateTimeFields x = ParseFields(item, a), y = ParseFields(item, b);
        // The differences stand from the most to the least significant field. A date uses entries
        // 0 to 2, a time 3 to 5 and both together all six; the first one that is not 0 decides.
        int dateFirst[6] = {x.year - y.year, x.month - y.month,   x.day - y.day,
                            x.hour - y.hour, x.minute - y.minute, x.second - y.second};
        int from = item->kind == ITEM_ENTRYFIELD_TIME ? 3 : 0;
        int to = item->kind == ITEM_ENTRYFIELD_DATE ? 3 : 6;
        for (int i = from; i < to && !result; i++)
            result = dateFirst[i];
        break;
    }
    case ITEM_SELECTION_BUTTONS:
    case ITEM_SELECTION_LIST:
    case ITEM_ONOFF_SWITCH: {
        const char* list = item->kind == ITEM_SELECTION_BUTTONS ? Text(item, 3)
                           : item->kind == ITEM_SELECTION_LIST  ? Text(item, 2)
                                                                : Text(item, 1);
        if (list)
            result = ListPosition(list, a) - ListPosition(list, b);
        else
            result = DecimalOr(a, -1) - DecimalOr(b, -1);
        break;
    }
    case ITEM_ENTRYFIELD_TEXT:
    case ITEM_ENTRYFIELD_NUMBERS:
    case ITEM_SELECTION_LIST_FROM_TABLE:
        result = Sign(strcmp(sa, sb));
        break;
    }
    // Kinds without a case above keep result 0, so their rows count as equal in both directions.
    return (flags & CFG_COMPARE_DESCENDING) ? -result : result;
}
