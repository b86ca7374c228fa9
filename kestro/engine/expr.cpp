// Expressions of the description language: tokenized and compiled once when an instance is
// built, evaluated on the token array whenever the item's values change. Every code is a
// binding level of its own and equal codes group to the right.
#include "kestro/engine/objtreint.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

// Rows are tried from top to bottom and the first symbol that begins the text wins, so a
// two-character symbol has to stand above its own first character. On a match, end moves behind
// the symbol; without one it stays untouched, which lets ObjTreNextToken pass its own position. A
// lone "=" or "!" is in no row and gives 0, the code of an operand.
int ObjTreOperatorCode(const char* text, const char** end) {
    // Longest match first: "<<" before "<=" before "<".
    static const struct {
        const char* symbol;
        int code;
    } operators[] = {
        {"<<", OBJTRE_OP_SHL},  {">>", OBJTRE_OP_SHR}, {"<=", OBJTRE_OP_LE},
        {">=", OBJTRE_OP_GE},   {"==", OBJTRE_OP_EQ},  {"!=", OBJTRE_OP_NE},
        {"&&", OBJTRE_OP_LAND}, {"||", OBJTRE_OP_LOR}, {"(", OBJTRE_OP_OPEN},
        {")", OBJTRE_OP_CLOSE}, {"*", OBJTRE_OP_MUL},  {"/", OBJTRE_OP_DIV},
        {"%", OBJTRE_OP_MOD},   {"+", OBJTRE_OP_ADD},  {"-", OBJTRE_OP_SUB},
        {"<", OBJTRE_OP_LT},    {">", OBJTRE_OP_GT},   {"&", OBJTRE_OP_AND},
        {"^", OBJTRE_OP_XOR},   {"|", OBJTRE_OP_OR},
    };
    for (const auto& op : operators) {
        size_t n = strlen(op.symbol);
        if (strncmp(text, op.symbol, n) == 0) {
            if (end) *end = text + n;
            return op.code;
        }
    }
    return 0;
}

// Reads one token and returns its operator code, 0 for an operand, or -1 for an operand that does
// not fit. word must have room for OBJTRE_WORD_SIZE bytes; it is left empty for an operator.
int ObjTreNextToken(const char* text, const char** end, char* word) {
    const char* p = text;
    while (ObjTreIsWhite(*p))
        p++;
    word[0] = 0;
    int code = ObjTreOperatorCode(p, &p);
    size_t n = 0;
    bool overlong = false;
    auto put = [&](char c) {
        if (n < OBJTRE_WORD_SIZE - 1)
            word[n++] = c;
        else
            overlong = true;
    };
    if (!code) {
        if (*p == '"') {
            for (p++; *p && *p != '"'; p++)
                put(*p);
            if (*p == '"') p++;
        } else if (p[0] == '$' && p[1] == '(') {
            // A reference keeps its blanks and operator characters up to its ")".
            while (*p && *p != ')')
                put(*p++);
            if (*p == ')') put(*p++);
        } else {
            while (*p && !ObjTreIsWhite(*p) && !ObjTreOperatorCode(p, NULL))
                put(*p++);
        }
        word[n] = 0;
    }
    // Blanks behind the token are consumed too, so that the caller's end test sees the next token
    // or the terminator. Otherwise a trailing blank would compile to one more, empty operand and
    // the expression would fail.
    while (ObjTreIsWhite(*p))
        p++;
    if (end) *end = p;
    return overlong ? -1 : code;
}

// Returns the number of tokens, or 0 for a missing or blank text, an overlong word or lack of
// memory; expr is then empty. The syntax is not checked here: a misplaced operator shows up as a
// failed evaluation.
int ObjTreCompileExpr(const char* text, ObjTreExpr* expr) {
    expr->count = 0;
    expr->tokens = NULL;
    if (!text) return 0;
    std::vector<ObjTreToken> tokens;
    char word[OBJTRE_WORD_SIZE];
    const char* p = text;
    while (ObjTreIsWhite(*p))
        p++;
    while (*p) {
        int code = ObjTreNextToken(p, &p, word);
        ObjTreToken token;
        token.code = code;
        MonValueInit(&token.operand);
        if (code < 0) {
            // The tokens are plain structs, so the vector does not release their operand texts by
            // itself.
            for (ObjTreToken& t : tokens)
                MonValueRelease(&t.operand);
            return 0;
        }
        if (code == 0) {
            // A bare sign is split off as an operator, so a word that starts with one was quoted:
            // "-5" stays a text.
            int complete = 0;
            uint32_t number = MonValueReadNumber(word, &complete);
            // A quoted number compiles as a number: "10" and 10 alike.
            if (complete && word[0] != '+' && word[0] != '-' && !ObjTreIsWhite(word[0]))
                MonValueSetInt(&token.operand, number);
            else
                MonValueSetText(&token.operand, word);
        }
        tokens.push_back(token);
    }
    if (tokens.empty()) return 0;
    expr->tokens = (ObjTreToken*)malloc(tokens.size() * sizeof(ObjTreToken));
    if (!expr->tokens) {
        for (ObjTreToken& t : tokens)
            MonValueRelease(&t.operand);
        return 0;
    }
    // The bitwise copy hands the operand texts over to expr; the vector then goes away without
    // releasing them.
    memcpy(expr->tokens, tokens.data(), tokens.size() * sizeof(ObjTreToken));
    expr->count = (int)tokens.size();
    return expr->count;
}

void ObjTreFreeTokens(ObjTreExpr* expr) {
    for (int i = 0; i < expr->count; i++)
        MonValueRelease(&expr->tokens[i].operand);
    free(expr->tokens);
    expr->tokens = NULL;
    expr->count = 0;
}

// No value equals no value and the empty text, but not the number 0. Two values that are not texts
// compare by their integer views; as soon as one is a text, both text views are compared, with
// case.
int ObjTreValuesEqual(const MonValue* a, const MonValue* b) {
    if (a->kind == MON_VALUE_NONE || b->kind == MON_VALUE_NONE) {
        const MonValue* other = a->kind == MON_VALUE_NONE ? b : a;
        if (other->kind == MON_VALUE_NONE) return 1;
        return other->kind == MON_VALUE_TEXT && !*MonValueText(other, NULL, 0);
    }
    if (a->kind != MON_VALUE_TEXT && b->kind != MON_VALUE_TEXT)
        return MonValueInt(a) == MonValueInt(b);
    char bufA[MON_VALUE_TEXT_ROOM], bufB[MON_VALUE_TEXT_ROOM];
    return strcmp(MonValueText(a, bufA, sizeof bufA), MonValueText(b, bufB, sizeof bufB)) == 0;
}

static int Eval(const ObjTreToken* t, int lo, int hi, MonItem* item, MonValue* out);

// Evaluates one side into its integer view.
static int EvalInt(const ObjTreToken* t, int lo, int hi, MonItem* item, uint32_t* number) {
    MonValue v;
    MonValueInit(&v);
    if (!Eval(t, lo, hi, item, &v)) return 0;
    *number = MonValueInt(&v);
    MonValueRelease(&v);
    return 1;
}

// Works on unsigned 32-bit numbers, so results wrap and comparisons know no sign: 2 - 3 gives
// 4294967295. Returns 0 for a zero divisor, which makes the whole expression fail.
static int Combine(int code, uint32_t a, uint32_t b, uint32_t* r) {
    switch (code) {
    case OBJTRE_OP_MUL:
        *r = a * b;
        return 1;
    case OBJTRE_OP_DIV:
        if (!b) return 0;
        *r = a / b;
        return 1;
    case OBJTRE_OP_MOD:
        if (!b) return 0;
        *r = a % b;
        return 1;
    case OBJTRE_OP_ADD:
        *r = a + b;
        return 1;
    case OBJTRE_OP_SUB:
        *r = a - b;
        return 1;
    // The count is reduced first because a shift by 32 or more is undefined in C++; 1 << 33
    // becomes 1 << 1 = 2.
    case OBJTRE_OP_SHL:
        *r = a << (b % 32);
        return 1;
    case OBJTRE_OP_SHR:
        *r = a >> (b % 32);
        return 1;
    case OBJTRE_OP_LT:
        *r = a < b;
        return 1;
    case OBJTRE_OP_LE:
        *r = a <= b;
        return 1;
    case OBJTRE_OP_GT:
        *r = a > b;
        return 1;
    case OBJTRE_OP_GE:
        *r = a >= b;
        return 1;
    case OBJTRE_OP_AND:
        *r = a & b;
        return 1;
    case OBJTRE_OP_XOR:
        *r = a ^ b;
        return 1;
    case OBJTRE_OP_OR:
        *r = a | b;
        return 1;
    default:
        return 0;
    }
}

// Evaluates tokens lo to hi - 1.
static int Eval(const ObjTreToken* t, int lo, int hi, MonItem* item, MonValue* out) {
    if (lo >= hi) return 0;
    // The highest code outside parentheses splits the range, so a higher code binds more loosely.
    // The strict comparison keeps the leftmost of equal codes: 10 - 4 - 3 splits at the first "-"
    // and gives 10 - 1 = 9.
    int depth = 0, split = -1, best = 0;
    for (int i = lo; i < hi; i++) {
        int code = t[i].code;
        if (code == OBJTRE_OP_OPEN)
            depth++;
        else if (code == OBJTRE_OP_CLOSE)
            depth--;
        else if (code && depth == 0 && code > best) {
            best = code;
            split = i;
        }
    }
    if (split < 0) {
        if (t[lo].code == OBJTRE_OP_OPEN && t[hi - 1].code == OBJTRE_OP_CLOSE)
            return Eval(t, lo + 1, hi - 1, item, out);
        // Without an operator exactly one operand may remain, so two operands side by side fail. A
        // sign in front fails as well, since its left side is an empty range.
        if (hi - lo != 1 || t[lo].code != 0) return 0;
        const MonValue* operand = &t[lo].operand;
        if (operand->kind == MON_VALUE_TEXT)
            return ObjTreExpandItemText(operand->value.text, item, out);
        return MonValueCopy(out, operand);
    }

    uint32_t a, b, r;
    // The right side is evaluated only when the left one does not decide, so a failure there goes
    // unnoticed in 0 && 1 / 0. When it is evaluated, its number is the result: 5 && 7 gives 7,
    // while 5 || 7 gives 1.
    if (best == OBJTRE_OP_LAND || best == OBJTRE_OP_LOR) {
        if (!EvalInt(t, lo, split, item, &a)) return 0;
        if (best == OBJTRE_OP_LAND && a == 0) {
            r = 0;
        } else if (best == OBJTRE_OP_LOR && a != 0) {
            r = 1;
        } else if (!EvalInt(t, split + 1, hi, item, &r)) {
            return 0;
        }
    } else if (best == OBJTRE_OP_EQ || best == OBJTRE_OP_NE) {
        MonValue left, right;
        // Both are initialised before evaluation because both are released afterwards, even when
        // the left side fails and the right one is not evaluated.
        MonValueInit(&left);
        MonValueInit(&right);
        int ok = Eval(t, lo, split, item, &left) && Eval(t, split + 1, hi, item, &right);
        if (ok) r = ObjTreValuesEqual(&left, &right) == (best == OBJTRE_OP_EQ);
        MonValueRelease(&left);
        MonValueRelease(&right);
        if (!ok) return 0;
    } else {
        if (!EvalInt(t, lo, split, item, &a) || !EvalInt(t, split + 1, hi, item, &b)) return 0;
        if (!Combine(best, a, b, &r)) return 0;
    }
    MonValueSetInt(out, r);
    return 1;
}

// Evaluates into a local value, so out keeps its old content when the expression fails. On success
// the result moves into out without a copy; out must already be initialised, since its old content
// is released.
int ObjTreEvalExpr(const ObjTreToken* tokens, int count, MonItem* item, MonValue* out) {
    MonValue result;
    MonValueInit(&result);
    if (!tokens || !Eval(tokens, 0, count, item, &result)) return 0;
    MonValueRelease(out);
    *out = result;
    return 1;
}
