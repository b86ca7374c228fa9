// Item values: allowed characters, comparing, dates, defaults, display formats, lists, numbers.
#include "itemtest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected texts in these tests are built from the user's regional settings, so they hold under
// whatever separators and pictures are configured. The buffer starts empty, so a call that writes
// nothing yields "".
std::string Locale(LCTYPE type) {
    char buf[80] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
    return buf;
}

// The input must be in the neutral form Windows expects: digits with a dot as the decimal point
// and no grouping. With a NULL format the locale also picks the number of decimals, so "123.4"
// becomes "123.40" where two are set.
std::string LocaleNumber(const char* plain) {
    char buf[80] = "";
    GetNumberFormatA(LOCALE_USER_DEFAULT, 0, plain, NULL, buf, sizeof buf);
    return buf;
}

// Without a picture the user's short date picture is used. The weekday in the structure may stay
// zero because the date function works it out itself.
std::string LocaleDate(int y, int m, int d, const char* picture = NULL) {
    SYSTEMTIME st = {};
    st.wYear = (WORD)y, st.wMonth = (WORD)m, st.wDay = (WORD)d;
    char buf[160] = "";
    std::string pic = picture ? picture : Locale(LOCALE_SSHORTDATE);
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, pic.c_str(), buf, sizeof buf);
    return buf;
}

// The date part is a valid filler that does not show up in the result. TIME_NOSECONDS drops the
// seconds together with their separator, so s has no effect when seconds is false.
std::string LocaleTime(int h, int m, int s, bool seconds) {
    SYSTEMTIME st = {};
    st.wYear = 2000, st.wMonth = 1, st.wDay = 1;
    st.wHour = (WORD)h, st.wMinute = (WORD)m, st.wSecond = (WORD)s;
    char buf[80] = "";
    GetTimeFormatA(LOCALE_USER_DEFAULT, seconds ? 0 : TIME_NOSECONDS, &st, NULL, buf, sizeof buf);
    return buf;
}

} // namespace

TEST(ValueChars, ByKind) {
    TestItem text(ITEM_ENTRYFIELD_TEXT);
    TestItem textPlus(ITEM_ENTRYFIELD_TEXT);
    // Slot 7 of a text or number field holds the characters of add_to_charset, which extend the
    // built-in set: the space and # refused for the plain text field pass here, while * is still
    // refused.
    textPlus.Text(7, " #");
    TestItem accented(ITEM_ENTRYFIELD_TEXT);
    accented.Text(7, "\xE4");
    TestItem numbers(ITEM_ENTRYFIELD_NUMBERS);
    TestItem numbersPlus(ITEM_ENTRYFIELD_NUMBERS);
    numbersPlus.Text(7, "-");
    TestItem hex(ITEM_ENTRYFIELD_HEX);
    hex.Text(7, "x"); // add_to_charset does not apply to hex fields
    TestItem ip(ITEM_ENTRYFIELD_IPADDRESS);
    TestItem fromTable(ITEM_SELECTION_LIST_FROM_TABLE);
    TestItem slider(ITEM_NUMERIC_SLIDER);
    struct Case {
        const CfgItem* item;
        // A character of 0 or a NULL text means there is nothing of that kind to check. When both
        // are given, both have to pass: '*' with "ab" fails although "ab" alone is fine, and 'a'
        // with "1" fails in a number field.
        int character;
        const char* text;
        int ok;
    } cases[] = {
        {text.item, 0,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@{|}~!$%&'()+-,/:;<=>?[\\]^_`."
         "0123456789",
         1},
        {text.item, ' ', NULL, 0},
        {text.item, '"', "", 0},
        {text.item, 0, "a#b", 0},
        {text.item, '*', "ab", 0},
        {text.item, 'x', "ab", 1},
        {textPlus.item, ' ', "a#b", 1},
        {textPlus.item, '*', NULL, 0},
        // An accented letter allowed by add_to_charset, as a (signed) char and as a code.
        {accented.item, (char)0xE4, "\xE4", 1},
        {accented.item, 0xE4, NULL, 1},
        {text.item, (char)0xE4, NULL, 0},
        {fromTable.item, 0, "a b", 0},
        {numbers.item, 0, "0123456789", 1},
        {numbers.item, 'a', "1", 0},
        {numbersPlus.item, '-', "1-2", 1},
        {hex.item, 0, "09afAF", 1},
        {hex.item, 'x', NULL, 0},
        {hex.item, 'g', NULL, 0},
        {ip.item, 0, "192.168.0.1", 1},
        {ip.item, ':', NULL, 0},
        {slider.item, ' ', "any *", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ok, CfgCheckChars(c.item, c.character, c.text))
            << c.item->kind << " '" << (char)c.character << "' " << (c.text ? c.text : "");
}

TEST(ValueChars, NumbersInUserFormat) {
    TestItem numeric(ITEM_ENTRYFIELD_NUMERIC);
    // With a comma for thousands and a dot for decimals this is "1,234.5". Building it from the
    // settings keeps the test valid where the two signs are swapped.
    std::string typed = "1" + Locale(LOCALE_STHOUSAND) + "234" + Locale(LOCALE_SDECIMAL) + "5";
    EXPECT_EQ(1, CfgCheckNumberChars(numeric.item, 0, typed.c_str()));
    // The second argument is a single character, so just the first one of the separator string is
    // passed.
    EXPECT_EQ(1, CfgCheckNumberChars(numeric.item, Locale(LOCALE_SDECIMAL)[0], "12"));
    EXPECT_EQ(0, CfgCheckNumberChars(numeric.item, 'e', "12"));
    // A minus sign is refused, in line with the unsigned values that CfgParseNumber returns.
    EXPECT_EQ(0, CfgCheckNumberChars(numeric.item, 0, "-1"));
}

TEST(ValueList, MapsValuesToTexts) {
    // The lists come from the heap and belong to the test, which frees them at the end. A mapped
    // text may point into them, so results must not be used after that.
    char* texts = TestList({"Off", "On", "Auto"});
    char* values = TestList({"0", "1", "9"});
    struct Case {
        const char* value;
        const char* values;
        // The index counts from zero and takes over when the value is NULL: index 2 gives "Auto".
        // A given value wins over it, so "9" with index 0 is found as the third value and also
        // gives "Auto".
        int index;
        const char* expected;
    } cases[] = {
        {NULL, values, 2, "Auto"}, {"9", values, 0, "Auto"}, {"5", values, 0, "5"},
        {"1", NULL, 0, "On"},      {"7", NULL, 0, "7"},      {NULL, NULL, 7, NULL},
    };
    for (const Case& c : cases) {
        const char* got = CfgMapValueList(c.value, texts, c.values, c.index);
        if (!c.expected)
            EXPECT_TRUE(got == NULL);
        else
            EXPECT_STREQ(c.expected, got) << (c.value ? c.value : "(none)");
    }
    EXPECT_TRUE(CfgMapValueList("1", NULL, values, 0) == NULL);
    free(texts);
    free(values);
}

TEST(ValueDefault, ByKind) {
    TestItem hex(ITEM_ENTRYFIELD_HEX);
    // Slot 1 is the default, slot 2 the length and slot 4 the switch for leading zeros. "1f"
    // becomes "001F" here and plain "1F" without the switch, in upper case both times.
    hex.Text(1, "1f").Number(2, 4).Number(4, 1);
    TestItem hexNoFill(ITEM_ENTRYFIELD_HEX);
    hexNoFill.Text(1, "1f").Number(2, 4);
    TestItem numbers(ITEM_ENTRYFIELD_NUMBERS);
    numbers.Text(1, "7").Number(2, 3).Number(4, 1);
    TestItem ip(ITEM_ENTRYFIELD_IPADDRESS);
    ip.Text(1, "10.1");
    TestItem ipNone(ITEM_ENTRYFIELD_IPADDRESS);
    TestItem text(ITEM_ENTRYFIELD_TEXT);
    text.Text(1, "abc");
    TestItem textNone(ITEM_ENTRYFIELD_TEXT);
    TestItem slider(ITEM_NUMERIC_SLIDER);
    slider.Number(1, 42);
    TestItem buttons(ITEM_SELECTION_BUTTONS);
    // The default of a selection is a position counted from zero, so 1 picks "b". It is slot 4 for
    // buttons but slot 3 for lists and switches.
    buttons.List(3, {"a", "b"}).Number(4, 1);
    TestItem list(ITEM_SELECTION_LIST);
    // The default is the value to be stored, not the text on display: position 0 gives "x" rather
    // than "Text A".
    list.List(1, {"Text A", "Text B"}).List(2, {"x", "y"}).Number(3, 0);
    TestItem onoff(ITEM_ONOFF_SWITCH);
    onoff.List(1, {"no", "yes"}).Number(3, 5); // beyond the list: the number itself
    TestItem group(ITEM_GROUP);
    struct Case {
        const CfgItem* item;
        const char* expected;
    } cases[] = {
        {hex.item, "001F"},    {hexNoFill.item, "1F"},   {numbers.item, "007"},
        {ip.item, "10.0.0.1"}, {ipNone.item, "0.0.0.0"}, {text.item, "abc"},
        {textNone.item, NULL}, {slider.item, "42"},      {buttons.item, "b"},
        {list.item, "x"},      {onoff.item, "5"},        {group.item, NULL},
    };
    for (const Case& c : cases) {
        const char* got = CfgGetDefaultValue(c.item);
        if (!c.expected)
            EXPECT_TRUE(got == NULL) << c.item->kind;
        else
            EXPECT_STREQ(c.expected, got) << c.item->kind;
    }
}

TEST(ValueFormat, HiddenUnitsListsAndSwitches) {
    TestItem password(ITEM_ENTRYFIELD_TEXT);
    // Slot 5 hides the content. A hidden value shows as one star whatever its length, so the
    // display does not reveal how long it is, but an empty value stays empty. Passing hide as 0
    // shows the plain text.
    password.Number(5, 1);
    TestItem pin(ITEM_ENTRYFIELD_NUMBERS);
    pin.Number(5, 1).Text(6, "digits");
    TestItem ip(ITEM_ENTRYFIELD_IPADDRESS);
    ip.Text(6, "gw");
    TestItem upper(ITEM_READONLY_TEXT);
    // A read-only text keeps its unit in slot 5, where the entry fields use slot 6. Upper case
    // applies to the value alone: "abc" becomes "ABC kB".
    upper.Number(4, 1).Text(5, "kB");
    TestItem mapped(ITEM_READONLY_TEXT);
    mapped.List(1, {"down", "up"}).List(2, {"0", "1"});
    TestItem buttons(ITEM_SELECTION_BUTTONS);
    // The short texts of list 2 are shown in preference to the long ones. The value "x" occurs
    // twice on purpose: a search from the end finds position 2 and shows "C", while one from the
    // start would show "A".
    buttons.List(1, {"Long A", "Long B", "Long C"})
        .List(2, {"A", "B", "C"})
        .List(3, {"x", "y", "x"})
        .Number(4, 1);
    TestItem byNumber(ITEM_SELECTION_LIST);
    // With no value list the value serves as a position. Unlike CfgMapValueList, which returns an
    // unknown value itself, formatting "5" here gives an empty text.
    byNumber.List(1, {"zero", "one"}).Number(3, 1);
    TestItem onoff(ITEM_ONOFF_SWITCH);
    // A switch has its values in list 1 and its texts in list 2, the reverse of a selection list.
    // An unknown value such as "5" shows the first text, "Off". Without lists the yes and no texts
    // of the caller are used.
    onoff.List(1, {"0", "1"}).List(2, {"Off", "On"});
    TestItem bare(ITEM_ONOFF_SWITCH);
    TestItem slider(ITEM_NUMERIC_SLIDER);
    // A missing value falls back to the default 3. Stored numbers may also be hexadecimal, so
    // "0x10" is displayed as 16.
    slider.Number(1, 3).Text(6, "s");
    struct Case {
        const CfgItem* item;
        const char* value;
        int hide;
        const char* expected;
    } cases[] = {
        {password.item, "secret", 1, "*"}, {password.item, "secret", 0, "secret"},
        {password.item, "", 1, ""},        {pin.item, "1234", 1, "* digits"},
        {ip.item, NULL, 1, "0.0.0.0 gw"},  {upper.item, "abc", 1, "ABC kB"},
        {mapped.item, "1", 1, "up"},       {mapped.item, "7", 1, "7"},
        {buttons.item, "x", 1, "C"}, // searched from the last value
        {buttons.item, "z", 1, ""},        {buttons.item, NULL, 1, "B"},
        {byNumber.item, "0", 1, "zero"},   {byNumber.item, NULL, 1, "one"},
        {byNumber.item, "5", 1, ""},       {onoff.item, "1", 1, "On"},
        {onoff.item, "5", 1, "Off"},       {bare.item, "1", 1, "yes"},
        {bare.item, "0", 1, "no"},         {slider.item, NULL, 1, "3 s"},
        {slider.item, "0x10", 1, "16 s"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, CfgFormatValue(c.item, c.value, "yes", "no", c.hide))
            << c.item->kind << " " << (c.value ? c.value : "(none)");
}

TEST(ValueNumber, FactorInUserFormatRoundTrips) {
    TestItem numeric(ITEM_ENTRYFIELD_NUMERIC);
    // Slot 10 divides the stored number for display and multiplies it again on input: 1234 is
    // shown as 123.4, and 123.4 times 10 is read back as 1234.
    numeric.Number(10, 10).Text(6, "dB");
    std::string shown = LocaleNumber("123.4");
    EXPECT_EQ(shown, CfgFormatNumber(numeric.item, 1234));
    EXPECT_EQ(1234u, CfgParseNumber(numeric.item, shown.c_str()));
    EXPECT_EQ(shown + " dB", CfgFormatValue(numeric.item, "1234", NULL, NULL, 1));
    // A fraction that the locale rounds is still read back truncated, never rounded up.
    TestItem third(ITEM_ENTRYFIELD_NUMERIC);
    third.Number(10, 3);
    EXPECT_EQ(LocaleNumber("0.333333333333"), CfgFormatNumber(third.item, 1));
    // 2.5 times 3 is 7.5, which has to come back as 7.
    std::string typed = "2" + Locale(LOCALE_SDECIMAL) + "5";
    EXPECT_EQ(7u, CfgParseNumber(third.item, typed.c_str()));

    TestItem plain(ITEM_ENTRYFIELD_NUMERIC);
    // This number does not fit a signed 32-bit integer, so the test fails if a signed type slips
    // in on either path.
    std::string big = LocaleNumber("4000000000");
    // Without a factor no decimals are shown, so those added by the locale are cut off. If the
    // locale shows none, find returns npos and substr keeps the whole number.
    big = big.substr(0, big.find(Locale(LOCALE_SDECIMAL)));
    EXPECT_EQ(big, CfgFormatNumber(plain.item, 4000000000u));
    EXPECT_EQ(4000000000u, CfgParseNumber(plain.item, big.c_str()));
}

TEST(ValueDate, ShortDateWildcardAndInvalid) {
    TestItem date(ITEM_ENTRYFIELD_DATE);
    // The built-in format is day, month, year without separators, so this is 1 June 2004, not 6
    // January.
    EXPECT_EQ(LocaleDate(2004, 6, 1), CfgFormatDate(date.item, "01062004"));
    EXPECT_EQ(LocaleDate(2004, 6, 1), CfgFormatValue(date.item, "01062004", 0, 0, 1));
    // This changes the same item, which keeps the new format for the checks at the end of the
    // test.
    date.Text(7, "YYYY-MM-DD");
    EXPECT_EQ(LocaleDate(2004, 6, 1), CfgFormatDate(date.item, "2004-06-01"));

    TestItem wildcard(ITEM_ENTRYFIELD_DATE);
    // Slot 8 permits the year 0000, which stands for a date that recurs.
    wildcard.Number(8, 1);
    std::string picture;
    for (const char* p = Locale(LOCALE_SSHORTDATE).c_str(); *p;) {
        if (*p == 'y') {
            while (*p == 'y')
                p++;
            picture += "'(Every year)'";
        } else {
            picture += *p++;
        }
    }
    int year = xUtilCurrentYear();
    std::string every = LocaleDate(year, 6, 1, picture.c_str());
    EXPECT_NE(std::string::npos, every.find("(Every year)"));
    EXPECT_EQ(every, CfgFormatDate(wildcard.item, "01060000"));
    // 29 February is a date of every year, even of one that is not a leap year.
    int leap = year;
    // The date function rejects 29 February in a common year, so the expected text needs a leap
    // year: starting from 2025 the loop stops at 2028. The year itself is not part of the compared
    // text.
    while (!xUtilIsLeapYear(leap))
        leap++;
    EXPECT_EQ(LocaleDate(leap, 2, 29, picture.c_str()), CfgFormatDate(wildcard.item, "29020000"));

    TestItem strict(ITEM_ENTRYFIELD_DATE);
    // Slot 3 decides how a bad date is shown: as "Invalid Date" when set, otherwise as an empty
    // text. Day 32 and month 13 are both out of range.
    strict.Number(3, 1);
    EXPECT_STREQ("Invalid Date", CfgFormatDate(strict.item, "32132004"));
    EXPECT_STREQ("Invalid Date", CfgFormatDate(strict.item, "01060000")); // no wildcard
    EXPECT_STREQ("", CfgFormatDate(date.item, "32132004"));
    EXPECT_STREQ("", CfgFormatDate(date.item, NULL));
}

TEST(ValueDate, TimeAndDateTime) {
    TestItem time(ITEM_ENTRYFIELD_TIME);
    EXPECT_EQ(LocaleTime(13, 5, 0, false), CfgFormatTime(time.item, "13:05"));
    // Slot 8 means seconds for a time field, although it permits the wildcard year in a date
    // field. The input then needs its seconds too.
    time.Number(8, 1);
    EXPECT_EQ(LocaleTime(13, 5, 9, true), CfgFormatTime(time.item, "13:05:09"));
    EXPECT_STREQ("", CfgFormatTime(time.item, "25:00:00"));

    TestItem both(ITEM_ENTRYFIELD_DATETIME);
    both.Number(9, 1);
    EXPECT_EQ(LocaleDate(2004, 6, 1) + " " + LocaleTime(7, 8, 9, true),
              CfgFormatDateTime(both.item, "01062004 07:08:09"));
    TestItem timeOnly(ITEM_ENTRYFIELD_DATETIME);
    timeOnly.Text(7, "hh:mm");
    // The format has no date, so the date part is empty, but the space that joins the two parts
    // remains in front of the time.
    EXPECT_EQ(" " + LocaleTime(7, 8, 0, false), CfgFormatDateTime(timeOnly.item, "07:08"));
    TestItem strict(ITEM_ENTRYFIELD_DATETIME);
    strict.Number(3, 1);
    EXPECT_STREQ("Invalid Date", CfgFormatDateTime(strict.item, "00002004 07:08"));
}

TEST(ValueCompare, ByKind) {
    TestItem ip(ITEM_ENTRYFIELD_IPADDRESS);
    TestItem hex(ITEM_ENTRYFIELD_HEX);
    TestItem numeric(ITEM_ENTRYFIELD_NUMERIC);
    TestItem text(ITEM_ENTRYFIELD_TEXT);
    TestItem list(ITEM_SELECTION_LIST);
    // Selections are ordered by position in the value list, not by spelling: "c" at 0 comes before
    // "a" at 2. A value not in the list, such as "z", ranks before the first one.
    list.List(1, {"A", "B", "C"}).List(2, {"c", "b", "a"});
    TestItem byNumber(ITEM_ONOFF_SWITCH);
    TestItem date(ITEM_ENTRYFIELD_DATE);
    TestItem time(ITEM_ENTRYFIELD_TIME);
    time.Number(8, 1);
    TestItem stamp(ITEM_ENTRYFIELD_DATETIME);
    TestItem readonly(ITEM_READONLY_TEXT);
    readonly.List(1, {"x", "y"});
    TestItem table(ITEM_TABLE);
    struct Case {
        const CfgItem* item;
        const char* a;
        const char* b;
        int flags;
        // Numbers compare by value and texts by character, so "9" is below "10" in a numeric field
        // but above it in a text field. Dates compare by calendar: 1 June follows 31 May although
        // its string is smaller. A missing value ranks lowest, and a table has no order at all, so
        // it gives 0.
        int expected; // sign
    } cases[] = {
        {ip.item, "10.0.0.2", "10.0.0.1", 0, 1},
        // Bit-reversed: the lowest bits count first (2 = ...10, 1 = ...01).
        {ip.item, "10.0.0.2", "10.0.0.1", CFG_COMPARE_REVERSED_IP, -1},
        {ip.item, NULL, "0.0.0.1", 0, -1},
        {ip.item, "10.0.0.2", "10.0.0.1", CFG_COMPARE_DESCENDING, -1},
        {hex.item, "ff", "1A", 0, 1},
        {numeric.item, "9", "10", 0, -1},
        {numeric.item, "4000000000", "1", 0, 1},
        {text.item, "9", "10", 0, 1},
        {list.item, "c", "a", 0, -1},
        {list.item, "z", "c", 0, -1},
        {byNumber.item, NULL, "0", 0, -1},
        {date.item, "01062004", "31052004", 0, 1},
        {time.item, "10:00:01", "10:00:00", 0, 1},
        {stamp.item, "01062004 10:00", "01062004 09:59", 0, 1},
        {stamp.item, "01062003 23:00", "01062004 09:59", 0, -1},
        {readonly.item, "3", NULL, 0, 1},
        {table.item, "a", "b", 0, 0},
    };
    for (const Case& c : cases) {
        int got = CfgCompareValues(c.item, c.a, c.b, c.flags);
        // Reduces the result to -1, 0 or 1, because the size of the difference is not part of what
        // these cases fix.
        EXPECT_EQ(c.expected, (got > 0) - (got < 0))
            << c.item->kind << " " << (c.a ? c.a : "(null)") << " " << (c.b ? c.b : "(null)");
    }
    EXPECT_EQ(1, CfgCompareValues(date.item, "02062004", "01062004", 0));
}

TEST(ValueCompare, ReverseBitOrder) {
    EXPECT_EQ(0x80000000u, ReverseBitOrder(1));
    EXPECT_EQ(1u, ReverseBitOrder(0x80000000u));
    EXPECT_EQ(0x0000FFFFu, ReverseBitOrder(0xFFFF0000u));
    // Bits 1 and 4 move to bits 30 and 27, which is 0x40000000 plus 0x08000000.
    EXPECT_EQ(0x48000000u, ReverseBitOrder(0x12));
}
