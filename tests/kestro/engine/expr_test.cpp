// Expressions: operator codes, grouping, the == table, failures and item operands.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "objtretestutil.h"

namespace {

// "fail" when the expression cannot be evaluated, else the result as Show gives it.
std::string Evaluate(const char* text, MonItem* item = nullptr) {
    ObjTreExpr expr;
    // The result is not looked at: a text that does not compile must still leave tokens that
    // evaluate as a failure and can be freed.
    ObjTreCompileExpr(text, &expr);
    MonValue v;
    // Needed before the evaluation, since the value is released even when that fails and may not
    // have set it.
    MonValueInit(&v);
    int ok = ObjTreEvalExpr(expr.tokens, expr.count, item, &v);
    std::string result = ok ? Show(v) : "fail";
    MonValueRelease(&v);
    ObjTreFreeTokens(&expr);
    return result;
}

} // namespace

TEST(ObjTreExpr, TokensAndOperatorCodes) {
    // The longer operator is tried first, so "<<" is not read as two "<". Operator characters
    // inside a plain word belong to it, as in "x=1", while "$1" ends after its digits and leaves
    // "+2". The rest begins after any blanks that follow the token.
    struct {
        const char* text;
        int code;
        const char* word;
        const char* rest;
    } cases[] = {
        {"<<1", OBJTRE_OP_SHL, "", "1"},
        {"<=1", OBJTRE_OP_LE, "", "1"},
        {"< 1", OBJTRE_OP_LT, "", "1"},
        {"!=", OBJTRE_OP_NE, "", ""},
        {"||x", OBJTRE_OP_LOR, "", "x"},
        {"|x", OBJTRE_OP_OR, "", "x"},
        {"a!b c", 0, "a!b", "c"},
        {"x=1", 0, "x=1", ""},
        {"  \"a b+c\"  +", 0, "a b+c", "+"},
        {"\"open", 0, "open", ""},
        {"$(1 map A-B) == 2", 0, "$(1 map A-B)", "== 2"},
        {"$1+2", 0, "$1", "+2"},
        {"abc(d", 0, "abc", "(d"},
    };
    for (auto& c : cases) {
        char word[OBJTRE_WORD_SIZE];
        const char* end;
        EXPECT_EQ(c.code, ObjTreNextToken(c.text, &end, word)) << c.text;
        EXPECT_STREQ(c.word, word) << c.text;
        EXPECT_STREQ(c.rest, end) << c.text;
    }
    ObjTreExpr expr;
    // The parentheses count as tokens, so the operands are at 1 and 3.
    EXPECT_EQ(5, ObjTreCompileExpr("(\"10\" + x)", &expr));
    EXPECT_EQ(MON_VALUE_INT, expr.tokens[1].operand.kind); // a quoted number is a number
    EXPECT_EQ(10u, expr.tokens[1].operand.value.number);
    EXPECT_EQ(MON_VALUE_TEXT, expr.tokens[3].operand.kind);
    ObjTreFreeTokens(&expr);
}

TEST(ObjTreExpr, EvaluatesOperatorsWithRightGroupingOfEqualCodes) {
    // Each operator has a level of its own, and equal ones group from the right: "8 / 4 / 2" is 8
    // / (4 / 2) = 4. "*" binds tighter than "/" and "%", so "12 / 2 * 3" is 12 / 6 = 2 and "7 % 4
    // * 2" is 7 % 8 = 7.
    struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"2 * 3 + 4", "int:10"},
        {"10 - 2 + 3", "int:5"}, // - binds more loosely than +
        {"8 / 4 / 2", "int:4"},
        {"7 % 4 * 2", "int:7"},
        {"(10 - 2) + 3", "int:11"},
        {"10 - 2 - 3", "int:11"}, // 10 - (2 - 3), wrapping
        {"12 / 2 * 3", "int:2"},
        {"0 - 1", "int:4294967295"},
        {"4294967295 + 2", "int:1"},
        {"1 << 33", "int:2"},
        {"256 >> 4", "int:16"},
        {"0x10 + 010", "int:24"},
        {"2 < 3", "int:1"},
        {"2 <= 1", "int:0"},
        {"3 > 4294967295", "int:0"},
        {"3 >= 3", "int:1"},
        {"1 != 2", "int:1"},
        {"6 & 3", "int:2"},
        {"6 ^ 3", "int:5"},
        {"6 | 3", "int:7"},
        {"1 + 2 == 3", "int:1"},
        {"1 | 2 == 2", "int:1"}, // == binds tighter than |
        {"3 && 5", "int:5"},
        {"0 && (5 / 0)", "int:0"}, // right side not evaluated
        {"0 || 7", "int:7"},
        {"2 || (5 / 0)", "int:1"},
        {"1 && (5 / 0)", "fail"},
        {"0 || (5 % 0)", "fail"},
        {"5 / 0", "fail"},
        {"5 % 0", "fail"},
        {"-5", "fail"},
        {"0 - 5", "int:4294967291"},
        {"1 2", "fail"},
        {"(1 + 2", "fail"},
        {"1 + 2)", "fail"},
        {"()", "fail"},
        {"", "fail"},
        {"1 +", "fail"},
        {"((4))", "int:4"},
        {"abc", "text:abc"},
        {"\"10\" == 10", "int:1"},
        {"abc == abc", "int:1"},
        {"\"\" == $(nothing)", "int:1"},
        {"$(nothing) == 0", "int:0"},
        {"$(nothing) < 1", "int:1"},
        {"$(nothing) == $(nothing)", "int:1"},
    };
    // Numbers are unsigned with 32 bits, and a shift count wraps at 32, so "1 << 33" is 2. "&&"
    // and "||" give the right value when they have to evaluate it, "3 && 5" being 5, and otherwise
    // 0 or 1. A missing value counts as 0 for "<" but is not equal to 0.
    for (auto& c : cases)
        EXPECT_EQ(c.result, Evaluate(c.text)) << c.text;
    // As many digits as the word buffer has characters leave no room for the closing null; the
    // whole expression fails instead of using a shortened number.
    std::string overlong = "1 == " + std::string(OBJTRE_WORD_SIZE, '7');
    EXPECT_EQ("fail", Evaluate(overlong.c_str()));
}

TEST(ObjTreExpr, EqualityByKinds) {
    MonValue none, i10, ip, ipText, text10, empty, text;
    for (MonValue* v : {&none, &i10, &ip, &ipText, &text10, &empty, &text})
        MonValueInit(v);
    const unsigned char addr[4] = {10, 0, 0, 1};
    uint32_t net;
    // Copying the bytes keeps the address in network order whatever the byte order of the machine.
    // ipAsInt holds the same address as a plain number, 10 * 2^24 + 1, and the two must compare
    // equal.
    memcpy(&net, addr, 4);
    MonValue ipAsInt;
    MonValueInit(&ipAsInt);
    MonValueSetInt(&ipAsInt, 0x0A000001);
    MonValueSetInt(&i10, 10);
    MonValueSetIpAddr(&ip, net);
    MonValueSetText(&ipText, "10.0.0.1");
    MonValueSetText(&text10, "10");
    MonValueSetText(&empty, "");
    MonValueSetText(&text, "010");
    // An integer equals a text only if that is its plain decimal form, so 10 matches "10" but not
    // "010". An address equals its dotted text, and a missing value equals only another missing
    // value or an empty text. Most mixed pairs stand in both orders, because each order is a case
    // of its own.
    struct {
        const MonValue* a;
        const MonValue* b;
        int equal;
    } cases[] = {
        {&i10, &i10, 1},    {&ipAsInt, &ip, 1}, {&ip, &ipAsInt, 1}, {&i10, &text10, 1},
        {&text10, &i10, 1}, {&i10, &text, 0},   {&i10, &none, 0},   {&ip, &ip, 1},
        {&ip, &ipText, 1},  {&ipText, &ip, 1},  {&ip, &none, 0},    {&text10, &text, 0},
        {&empty, &none, 1}, {&none, &empty, 1}, {&text, &none, 0},  {&none, &i10, 0},
        {&none, &none, 1},  {&none, &ip, 0},
    };
    // The values have no short text to print, so a failure names the row.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_EQ(cases[i].equal, ObjTreValuesEqual(cases[i].a, cases[i].b)) << i;
    for (MonValue* v : {&none, &i10, &ip, &ipText, &text10, &empty, &text, &ipAsInt})
        MonValueRelease(v);
}

TEST(ObjTreExpr, OperandsReadTheItemsValues) {
    // With root 1 in front, the two variables become 1.3.6.1.1.0 and 1.3.6.1.2.0, the identifiers
    // that get the fake values below; "$1" and "$2" read them by position.
    LoadDescription("device T\nroot 1.3.6.1\nchilds V\n"
                    "item V\nuses 1.1.0, 1.2.0\n");
    MonDevice* d = ObjTreCreateDevice("T");
    ASSERT_TRUE(d && d->items);
    SetFakeText("1.3.6.1.1.0", "010");
    SetFakeText("1.3.6.1.2.0", "a b");
    MonItem* item = d->items;
    EXPECT_EQ("int:0", Evaluate("$1 == 8", item));         // text against decimal digits
    EXPECT_EQ("int:1", Evaluate("$1 + 0 == 8", item));     // octal reading of the integer view
    EXPECT_EQ("int:0", Evaluate("$1 == \"010\"", item));   // the quoted 010 compiles as 8
    // The token index counts from 0, so 1 picks the second word of "a b".
    EXPECT_EQ("int:1", Evaluate("$(2 tok 1) == b", item)); // blanks inside $(...) stay
    EXPECT_EQ("text:a b", Evaluate("$2", item));
    // The item has only two variables; a number past them gives a missing value, not a failure.
    EXPECT_EQ("none:", Evaluate("$3", item));
    // The fake values are kept by identifier outside the device, so destroying it does not remove
    // them.
    ClearFakeValues();
    ObjTreDestroyDevice(d);
    ObjTreFreeAll();
}
