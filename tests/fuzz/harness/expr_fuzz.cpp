// Expressions of the object-tree language: any text compiles to a token list that evaluates
// without a read past it, and compiling it again gives the same tokens and the same value.
#include "kestro/engine/objtre.h"
#include "fuzzsupport.h"

#include <string>

static std::string Evaluate(const std::string& text, int* count) {
    ObjTreExpr expr;
    ObjTreCompileExpr(text.c_str(), &expr);
    *count = expr.count;
    MonValue v;
    MonValueInit(&v);
    int ok = ObjTreEvalExpr(expr.tokens, expr.count, NULL, &v);
    char room[MON_VALUE_TEXT_ROOM];
    std::string result =
        ok ? std::to_string(v.kind) + ":" + MonValueText(&v, room, sizeof room) : "fail";
    MonValueRelease(&v);
    ObjTreFreeTokens(&expr);
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText(data, size);
    int count1 = 0, count2 = 0;
    std::string first = Evaluate(text, &count1);
    std::string second = Evaluate(text, &count2);
    FUZZ_CHECK(first == second && count1 == count2, "%s then %s", first.c_str(), second.c_str());
    return 0;
}
