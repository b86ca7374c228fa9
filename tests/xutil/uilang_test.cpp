// The user-interface language: the four languages of the library's dialogs, the choice of
// language, its names, and resource strings and window texts in it.
#include "xutil/xutil.h"

#include "uitest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// ---------------------------------------------------------------------------------------------
// UI language

TEST(UiLanguage, LibraryDialogsComeInFourSpecificLanguagesOnly) {
    // The dialogs are looked up in the running program itself, under the resource number 10001.
    LANGID languages[16];
    int count =
        xUtilEnumDialogLanguages(GetModuleHandleA(NULL), MAKEINTRESOURCEA(10001), languages, 16);
    std::vector<LANGID> found(languages, languages + count);
    // Sorted, so the test does not depend on the order in which Windows lists the languages.
    std::sort(found.begin(), found.end());
    // German, English, French and Italian, each with its country part: 0x407 and not the bare
    // primary language 0x007.
    EXPECT_EQ((std::vector<LANGID>{0x407, 0x409, 0x40C, 0x410}), found);
    // The list stops at its room.
    EXPECT_EQ(
        2, xUtilEnumDialogLanguages(GetModuleHandleA(NULL), MAKEINTRESOURCEA(10001), languages, 2));
    EXPECT_EQ(
        0, xUtilEnumDialogLanguages(GetModuleHandleA(NULL), MAKEINTRESOURCEA(4321), languages, 16));
}

// The low ten bits of a language id are the primary language: 0xC07 and 0x407 both end in 7, so
// Austrian German finds the German dialog. 0x413 has the primary language 0x13, which no dialog
// offers, and falls back to English.
TEST(UiLanguage, ChoosesExactThenPrimaryThenEnglish) {
    HMODULE module = GetModuleHandleA(NULL);
    struct Case {
        int dialog;
        LANGID wanted;
        LANGID chosen;
    } cases[] = {
        // The library's dialogs: English, German, French, Italian.
        {10001, 0x407, 0x407},
        {10001, 0xC07, 0x407}, // Austrian German
        {10001, 0x807, 0x407}, // Swiss German
        {10001, 0x40C, 0x40C},
        {10001, 0x80C, 0x40C}, // Belgian French
        {10001, 0x410, 0x410},
        {10001, 0x810, 0x410}, // Swiss Italian
        {10001, 0x809, 0x409}, // British English
        {10001, 0x413, 0x409}, // Dutch: not present
        {10001, 0x00A, 0x409}, // Spanish primary language only
        // A dialog only in German and English.
        {UITEST_DIALOG_DE_EN, 0x407, 0x407},
        {UITEST_DIALOG_DE_EN, 0xC07, 0x407},
        {UITEST_DIALOG_DE_EN, 0x40C, 0x409},
        // A dialog that does not exist.
        {4321, 0x407, 0x409},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chosen, xUtilChooseLanguage(module, MAKEINTRESOURCEA(c.dialog), c.wanted))
            << c.dialog << " " << std::hex << c.wanted;
    // English is the answer even for an empty list, where nothing matches.
    EXPECT_EQ(0x409, xUtilMatchLanguage(NULL, 0, 0x407));
    // Without a wanted language the UI language decides.
    LANGID ui = xUtilGetUiLanguage(NULL, 0);
    LANGID present[] = {0x407, 0x409, 0x40C, 0x410};
    EXPECT_EQ(xUtilMatchLanguage(present, 4, ui),
              xUtilChooseDialogLanguage(module, MAKEINTRESOURCEA(10001)));
    // A wanted language of 0 stands for the UI language.
    EXPECT_EQ(xUtilChooseDialogLanguage(module, MAKEINTRESOURCEA(10001)),
              xUtilChooseLanguage(module, MAKEINTRESOURCEA(10001), 0));
}

TEST(UiLanguage, NamesTheLanguageAndCountryInEnglish) {
    char name[64];
    LANGID ui = xUtilGetUiLanguage(name, sizeof name);
    EXPECT_NE(0, ui);
    char expected[64];
    // Windows itself names the same language id, so the test holds on a system in any language.
    GetLocaleInfoA(MAKELCID(ui, SORT_DEFAULT), LOCALE_SENGLANGUAGE, expected, sizeof expected);
    EXPECT_STREQ(expected, name);
    char small[3];
    xUtilGetUiLanguage(small, sizeof small); // too small: empty, never overrun
    // The array starts uninitialized, so a length below 3 shows that a terminator was written
    // inside it.
    EXPECT_LT(strlen(small), sizeof small);
    char country[64];
    int code = xUtilGetUserCountry(country, sizeof country);
    // Country and name depend on the user's settings; only a positive code and some text can be
    // expected.
    EXPECT_GT(code, 0);
    EXPECT_STRNE("", country);
}

TEST(UiLanguage, ThreadLocaleSelectsResourceLanguage) {
    // The locale belongs to the thread, and later tests run on the same one, so it is put back at
    // the end.
    LCID saved = GetThreadLocale();
    struct Case {
        LANGID language;
        const char* caption;
    } cases[] = {{0x407, "Deutsch"}, {0xC07, "Deutsch"}, {0x409, "English"}};
    for (const Case& c : cases) {
        LANGID chosen = xUtilChooseLanguage(GetModuleHandleA(NULL),
                                            MAKEINTRESOURCEA(UITEST_DIALOG_DE_EN), c.language);
        // Creating a dialog takes no language argument; the test relies on the resource search
        // following the thread locale. Austrian German is first mapped to 0x407, a language the
        // dialog really has.
        SetThreadLocale(MAKELCID(chosen, SORT_DEFAULT));
        HWND dialog = CreateDialogParamA(GetModuleHandleA(NULL),
                                         MAKEINTRESOURCEA(UITEST_DIALOG_DE_EN), NULL, NULL, 0);
        EXPECT_EQ(c.caption, WindowText(dialog)) << std::hex << c.language;
        DestroyWindow(dialog);
    }
    SetThreadLocale(saved);
}

// ---------------------------------------------------------------------------------------------
// Strings with references

TEST(ResourceStrings, ExpandsReferencesOnceAndStaysInTheBuffer) {
    HINSTANCE module = GetModuleHandleA(NULL);
    char buffer[256];
    // 21 is the length of the text without its terminator.
    EXPECT_EQ(21, xUtilLoadStringEx(module, UITEST_STRING_SETUP, buffer, sizeof buffer));
    EXPECT_STREQ("Olvarn Software Setup", buffer);
    // %1001, %%, a letter, %-1, %-301 (1302 - 301 = 1001), a missing id, a trailing %.
    xUtilLoadStringEx(module, UITEST_STRING_MIXED, buffer, sizeof buffer);
    // A negative number counts back from the string's own id, so %-1 in string 1302 names 1301.
    // The missing id inserts nothing and leaves two blanks after the f, while %x and the last %
    // stay as they are.
    EXPECT_STREQ("a Ref b % c %x d Olvarn e Ref f  g %", buffer);
    // Inserted text is not expanded again: 1303 inserts 1302 as it stands.
    xUtilLoadStringEx(module, UITEST_STRING_LONG, buffer, sizeof buffer);
    EXPECT_STREQ("OlvarnOlvarnOlvarn a %1001 b %% c %x d %-1 e %-301 f %-99999 g %", buffer);
    struct Case {
        int size;
        const char* expected;
    } cases[] = {{1, ""}, {4, "Olv"}, {8, "OlvarnO"}, {20, "OlvarnOlvarnOlvarn "}};
    for (const Case& c : cases) {
        char small[32];
        // The filling makes a write behind the given size visible.
        memset(small, 'Z', sizeof small);
        // The result is the length after the cut: a size of 8 leaves seven characters, "OlvarnO",
        // and the terminator.
        EXPECT_EQ((int)strlen(c.expected),
                  xUtilLoadStringEx(module, UITEST_STRING_LONG, small, c.size));
        EXPECT_STREQ(c.expected, small);
        EXPECT_EQ('Z', small[c.size]); // nothing written behind the buffer
    }
    EXPECT_EQ(0, xUtilLoadStringEx(module, 4321, buffer, sizeof buffer));
    // The buffer still held the long string, so a missing id has to empty it.
    EXPECT_STREQ("", buffer);
}

TEST(ResourceStrings, SetsWindowTextsFromResources) {
    HWND window = CreateTestWindow("old", 0, 0, 200, 100);
    // For a child window the menu parameter carries the control id, here 5, by which the dialog
    // item call below finds it.
    HWND child = CreateWindowExA(0, "STATIC", "old", WS_CHILD, 0, 0, 10, 10, window, (HMENU)5,
                                 GetModuleHandleA(NULL), NULL);
    EXPECT_NE(0, xUtilSetWindowTextRes(window, GetModuleHandleA(NULL), UITEST_STRING_BRAND));
    EXPECT_EQ("Olvarn", WindowText(window));
    EXPECT_NE(0, xUtilSetDlgItemTextRes(window, 5, GetModuleHandleA(NULL), UITEST_STRING_REF));
    EXPECT_EQ("Ref", WindowText(child));
    EXPECT_EQ(0, xUtilSetWindowTextRes(window, GetModuleHandleA(NULL), 4321));
    // A missing string leaves the old window text in place and does not blank it.
    EXPECT_EQ("Olvarn", WindowText(window));
    // Resource ids fit in 16 bits: 0xFFFF is the highest id, and from 0x10000 on the value counts
    // as a pointer to a name.
    EXPECT_EQ(1, xUtilIsResourceId((const void*)0xFFFF));
    EXPECT_EQ(0, xUtilIsResourceId((const void*)0x10000));
    // Destroys the child window along with its parent.
    DestroyWindow(window);
}
