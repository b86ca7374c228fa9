// Date and time texts: small field patterns ("hhmmssDDMMYYYY", "D.M.Y"), the user's short date
// format, date comparison and the calendar rules that the date controls share.
#include "xutil/xutil.h"

#include <string.h>
#include <time.h>

// Converts dates and times between numbers and text by patterns, in which a run of one field
// letter stands for a number and other characters stand for themselves. xUtilParseDateTime reads
// and xUtilFormatDateTime writes such a pattern; xUtilParseDate chooses one from the separator it
// finds. ReadDate feeds both the locale formatting and the comparison, with the caller's pattern
// or that choice. Parsing checks the shape of the text and not the calendar: day 45 is accepted,
// and xUtilFormatDateLocale tests the ranges itself.
static int IsFieldLetter(char c) {
    return c == 'h' || c == 'm' || c == 's' || c == 'M' || c == 'D' || c == 'Y';
}

int xUtilIsLeapYear(int year) {
    // Year 0 would pass the test for 400. Of 1900, 2000 and 2024, the last two are leap years.
    if (year <= 0) return 0;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int xUtilDaysInMonth(int month, int year) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the table index in range; an unknown month gets the longest length.
    if (month < 1 || month > 12) return 31;
    if (month == 2 && xUtilIsLeapYear(year)) return 29;
    return days[month - 1];
}

int xUtilCurrentYear(void) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wYear;
}

// Results are written after the whole text has matched, so on failure the caller's variables keep
// their values. On success a field missing from the pattern comes out as 0, and NULL outputs are
// skipped.
int xUtilParseDateTime(const char* text, const char* pattern, int* hour, int* minute, int* second,
                       int* month, int* day, int* year) {
    if (!text || !pattern) return 0;
    int values[6] = {0, 0, 0, 0, 0, 0}; // h m s M D Y
    const char* t = text;
    const char* p = pattern;
    while (*p) {
        char c = *p;
        if (IsFieldLetter(c)) {
            size_t width = 0;
            while (p[width] == c)
                width++;
            // A run that touches another field needs exactly its own number of digits, as nothing
            // else marks its end. Otherwise the digits may be any number: DDMMYYYY reads 010224 as
            // day 1, month 2, year 24.
            int exact = IsFieldLetter(p[width]);
            long value = 0;
            size_t used = 0;
            while (t[used] >= '0' && t[used] <= '9' && (!exact || used < width)) {
                // Further digits are consumed but no longer counted, which holds the value to nine
                // digits and within an int.
                if (value < 100000000) value = value * 10 + (t[used] - '0');
                used++;
            }
            if (used == 0 || (exact && used != width)) return 0;
            int slot = strchr("hmsMDY", c) - "hmsMDY";
            values[slot] = (int)value;
            t += used;
            p += width;
        } else if (c == ' ') {
            // Spaces in the pattern match any number of spaces in the text, including none.
            while (*t == ' ')
                t++;
            while (*p == ' ')
                p++;
        } else {
            if (*t != c) return 0;
            t++;
            p++;
        }
    }
    // Text left over behind the pattern is a failure.
    if (*t) return 0;
    int* outs[6] = {hour, minute, second, month, day, year};
    for (int i = 0; i < 6; i++)
        if (outs[i]) *outs[i] = values[i];
    return 1;
}

int xUtilFormatDateTime(char* buffer, size_t size, const char* pattern, int hour, int minute,
                        int second, int month, int day, int year) {
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    if (!pattern) return 0;
    size_t len = 0;
    const char* p = pattern;
    while (*p && len + 1 < size) {
        char c = *p;
        if (IsFieldLetter(c)) {
            int width = 0;
            while (p[width] == c)
                width++;
            int value = c == 'h'   ? hour
                        : c == 'm' ? minute
                        : c == 's' ? second
                        : c == 'M' ? month
                        : c == 'D' ? day
                                   : year;
            // The run length is a minimum width: YYYY writes 33 as 0033, and D writes 15 in full.
            int n = snprintf(buffer + len, size - len, "%0*d", width, value);
            if (n < 0) break;
            // snprintf returns the length it wanted. If the number was cut, len moves to the
            // terminator and the loop ends: with size 4, YYYY leaves three digits and len 3.
            len += (size_t)n < size - len ? (size_t)n : size - len - 1;
            p += width;
        } else {
            buffer[len++] = c;
            buffer[len] = 0;
            p++;
        }
    }
    return (int)len;
}

int xUtilParseDate(const char* text, int* month, int* day, int* year) {
    if (!text) return 0;
    int m = 0, d = 0, y = 0;
    int shortYears = 1;
    int ok;
    if (strchr(text, '.'))
        ok = xUtilParseDateTime(text, "D.M.Y", NULL, NULL, NULL, &m, &d, &y);
    else if (strchr(text, '/'))
        ok = xUtilParseDateTime(text, "M/D/Y", NULL, NULL, NULL, &m, &d, &y);
    else {
        // Without a separator the year is taken as typed, so 24 stays year 24.
        ok = xUtilParseDateTime(text, "DDMMYYYY", NULL, NULL, NULL, &m, &d, &y);
        shortYears = 0;
    }
    if (!ok) return 0;
    if (shortYears && y < 100) {
        int now = xUtilCurrentYear();
        // Moves a short year into the current century: in 2030, 5 becomes 2005.
        y += now - now % 100;
    }
    if (month) *month = m;
    if (day) *day = d;
    if (year) *year = y;
    return 1;
}

// The zeros remain when the text cannot be read, so such a date sorts before real ones and equals
// another unreadable one.
static int ReadDate(const char* text, const char* pattern, int* month, int* day, int* year) {
    *month = *day = *year = 0;
    if (pattern) return xUtilParseDateTime(text, pattern, NULL, NULL, NULL, month, day, year);
    return xUtilParseDate(text, month, day, year);
}

// Returns a static buffer that the next call overwrites; it is empty, not NULL, when the date is
// unreadable or out of range.
const char* xUtilFormatDateLocale(const char* text, const char* pattern) {
    static char result[32];
    result[0] = 0;
    int month, day, year;
    if (!ReadDate(text, pattern, &month, &day, &year)) return result;
    SYSTEMTIME st;
    memset(&st, 0, sizeof st);
    st.wYear = (WORD)year;
    st.wMonth = (WORD)month;
    st.wDay = (WORD)day;
    // 1601 to 30827 are the years a SYSTEMTIME can hold for the date functions.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 ||
        day > xUtilDaysInMonth(month, year))
        return result;
    if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, NULL, result, sizeof result))
        result[0] = 0;
    return result;
}

int xUtilCompareDates(const char* first, const char* second, const char* pattern) {
    int m1, d1, y1, m2, d2, y2;
    ReadDate(first, pattern, &m1, &d1, &y1);
    ReadDate(second, pattern, &m2, &d2, &y2);
    // The sign gives the order; the size of the result is just the difference in the first part
    // that differs.
    if (y1 != y2) return y1 - y2;
    if (m1 != m2) return m1 - m2;
    return d1 - d2;
}
