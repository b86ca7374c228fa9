// Wizard skip conditions: exists, empty, equal and contains, each negated by a leading "!".
#include "brontav/model/wiz.h"

#include <string.h>

#include <string>

// Evaluates one condition by resolving its operands to values and comparing them as the operator
// asks. Values come back in reused static buffers, so a value is copied before the next one is
// resolved. A leading "!" flips the result at the end, but an incomplete condition or an unknown
// operator yields 0 either way and so causes no skip.
int WizCheckSkip(WizDescription* wizard, CfgDescription* config, WizCondition* condition,
                 const WizDeviceInfo* device) {
    // operand2 must be set even for exists and empty, which do not read it.
    if (!condition || !condition->operand1 || !condition->operand2 || !condition->operation)
        return 0;
    CfgSection* w = wizard ? wizard->firstSection : NULL;
    CfgSection* c = config ? config->firstSection : NULL;
    const char* operand1 = condition->operand1;
    const char* operation = condition->operation;
    bool negate = operation[0] == '!';
    const char* name = operation + (negate ? 1 : 0);
    bool holds;
    if (strcmp(name, "exists") == 0) {
        holds = WizGetValueByPath(w, c, operand1) || WizFindItemByPath(w, c, operand1, NULL, NULL);
    } else if (strcmp(name, "empty") == 0) {
        const char* value = WizResolveOperand(w, c, operand1, device);
        // An operand that names nothing comes back as the same pointer, so a missing item and a
        // plain literal both count as empty.
        holds = value == operand1 || !*value;
    } else if (strcmp(name, "equal") == 0) {
        std::string first = WizResolveOperand(w, c, operand1, device);
        holds = first == WizResolveOperand(w, c, condition->operand2, device);
    } else if (strcmp(name, "contains") == 0) {
        // Every entry of the first value, copied before the second resolve; a literal has
        // no entries.
        const char* value = WizResolveOperand(w, c, operand1, device);
        std::string entries;
        if (value != operand1) entries.assign(value, xUtilMultiStrSize(value));
        std::string wanted = WizResolveOperand(w, c, condition->operand2, device);
        holds = xUtilMultiStrIndex(entries.empty() ? "\0" : entries.c_str(), wanted.c_str()) >= 0;
    } else {
        CfgReport("  unknown oparator: %s\n", operation);
        return 0;
    }
    return holds != negate;
}
