// Wizard reader: finds one named wizard for a device in the indexed wizard files and builds
// its sections and items with their action lists and skip conditions.
#include "brontav/model/dscitems.h"
#include "brontav/model/wiz.h"

#include <stdlib.h>
#include <string.h>

namespace {

const char* const kActionCommands[] = {"set", "setip", "cat",    "cut",
                                       "del", "cpy",   "enable", "disable"};

bool IsActionCommand(const char* keyword) {
    for (const char* command : kActionCommands)
        if (strcmp(keyword, command) == 0) return true;
    return false;
}

// on_show, on_back and on_next: true, with the section's list of that kind when there is a
// section.
bool PageList(const char* keyword, CfgSection* section, WizAction*** list) {
    WizAction** lists[3] = {};
    if (section) {
        lists[0] = &section->onShow;
        lists[1] = &section->onBack;
        lists[2] = &section->onNext;
    }
    const char* const names[3] = {"on_show", "on_back", "on_next"};
    for (int i = 0; i < 3; i++)
        if (strcmp(keyword, names[i]) == 0) {
            *list = lists[i];
            return true;
        }
    return false;
}

// The wizard header: the wanted name, a language the pass takes, and a pattern that fits.
bool AcceptsHeader(const char* args, const char* name, const char* language, int pass,
                   const char* key, uint32_t featureWord) {
    if (xUtilMultiStrCount(args) < 2 || _stricmp(args, name) != 0) return false;
    const char* lang = xUtilMultiStrNth(args, 2);
    if (pass == 1 && language && lang && strcmp(lang, "*") != 0 && strcmp(lang, language) != 0)
        return false;
    const char* pattern = xUtilMultiStrNth(args, 3);
    if (!pattern) return true;
    for (; *pattern; pattern += strlen(pattern) + 1)
        if (DscMatchVersion(pattern, key, featureWord)) return true;
    return false;
}

struct WizReader {
    const char* name;
    char key[DSC_KEY_SIZE];
    const char* language;
    uint32_t featureWord;
    uint32_t hardwareMask;
    WizDescription* wizard = NULL;
    DscItemReader items = DscNewItemReader("wiz", true, NULL);
    CfgSection* section = NULL; // current section; none after on_init and on_apply
    bool plugin = false;
    WizAction** list = NULL; // the action list of the mode, or none
    WizAction* action = NULL;
    DscMaskFilters masks;

    void NewSection(const char* name, const char* title, bool isPlugin) {
        section = items.AppendSection(name, title);
        plugin = section && isPlugin;
        list = NULL;
        action = NULL;
    }

    // A list statement drops the earlier list of the same kind.
    void StartList(WizAction** which) {
        WizFreeActions(*which);
        *which = NULL;
        list = which;
        plugin = false;
        action = NULL;
    }

    void AddAction(const char* keyword, const char* args);
    void AddCondition(const char* keyword, const char* args);
    void PluginStatement(const char* keyword, const char* args);
    void Statement(const char* keyword, const char* args);

    // Pass 1 wants the language ("*" and none fit every language); pass 2 takes any.
    static int Accept(const char* keyword, const char* args, int pass, void* user) {
        WizReader* r = (WizReader*)user;
        if (strcmp(keyword, "wizard") != 0 ||
            !AcceptsHeader(args, r->name, r->language, pass, r->key, r->featureWord))
            return 0;
        r->wizard = (WizDescription*)calloc(1, sizeof(WizDescription));
        if (!r->wizard) return -1;
        r->wizard->name = _strdup(args);
        r->wizard->title = _strdup(xUtilMultiStrNth(args, 1));
        r->wizard->isDefault = _stricmp(r->name, "DEFAULT") == 0;
        r->items.firstLink = &r->wizard->firstSection;
        return 1;
    }
    static void OnStatement(const char* keyword, const char* args, void* user) {
        ((WizReader*)user)->Statement(keyword, args);
    }
};

void WizReader::AddAction(const char* keyword, const char* args) {
    WizAction* a = (WizAction*)calloc(1, sizeof(WizAction));
    if (!a) return;
    a->command = _strdup(keyword);
    a->args = xUtilMultiStrDup(args);
    if (!a->command || !a->args) {
        WizFreeActions(a);
        return;
    }
    if (action)
        action->next = a;
    else
        *list = a;
    action = a;
}

void WizReader::AddCondition(const char* keyword, const char* args) {
    if (!action && !section) {
        items.Unexpected(keyword);
        return;
    }
    if (xUtilMultiStrCount(args) < 3) return;
    // A page list without an action yet has nowhere to put a condition.
    if (!action && list) return;
    WizCondition* c = (WizCondition*)calloc(1, sizeof(WizCondition));
    if (!c) return;
    c->operand1 = _strdup(args);
    c->operand2 = _strdup(xUtilMultiStrNth(args, 1));
    c->operation = _strdup(xUtilMultiStrNth(args, 2));
    if (!c->operand1 || !c->operand2 || !c->operation) {
        WizFreeConditions(c);
        return;
    }
    WizCondition** link = action ? &action->skipWhen : &section->skipWhen;
    while (*link)
        link = &(*link)->next;
    *link = c;
}

void WizReader::PluginStatement(const char* keyword, const char* args) {
    if (strcmp(keyword, "module") == 0)
        DscReplaceText(&section->module, DscCopyList(args));
    else if (strcmp(keyword, "module_param") == 0)
        DscAddModuleParam(section, args);
    else
        items.Unexpected(keyword);
}

void WizReader::Statement(const char* keyword, const char* args) {
    if (masks.Consumes(keyword, args, featureWord, hardwareMask)) return;
    if (strcmp(keyword, "section") == 0) {
        NewSection(args, xUtilMultiStrNth(args, 1), false);
        return;
    }
    if (strcmp(keyword, "section_plugin") == 0) {
        NewSection(args, NULL, true);
        return;
    }
    WizAction** pageList = NULL;
    if (PageList(keyword, section, &pageList)) {
        // Without a section there is no page list; the actions that follow are unexpected
        // rather than joining an earlier list.
        if (pageList) {
            StartList(pageList);
        } else {
            list = NULL;
            action = NULL;
            plugin = false;
        }
        return;
    }
    bool init = strcmp(keyword, "on_init") == 0;
    if (init || strcmp(keyword, "on_apply") == 0) {
        StartList(init ? &wizard->onInit : &wizard->onApply);
        section = NULL; // items need a new section
        items.current = NULL;
        items.table = NULL;
        return;
    }
    if (plugin) {
        PluginStatement(keyword, args);
        return;
    }
    if (IsActionCommand(keyword)) {
        if (list)
            AddAction(keyword, args);
        else
            items.Unexpected(keyword);
        return;
    }
    if (strcmp(keyword, "skip_when") == 0) {
        AddCondition(keyword, args);
        return;
    }
    if (!section) {
        items.Unexpected(keyword);
        return;
    }
    items.Statement(keyword, args);
}

} // namespace

WizDescription* WizReadDescription(const char* wizardName, const char* deviceType,
                                   const char* firmwareVersion, const char* language,
                                   uint32_t featureWord, uint32_t hardwareMask) {
    WizReader r;
    r.name = wizardName && *wizardName ? wizardName : "DEFAULT";
    DscMakeKey(deviceType, firmwareVersion, r.key);
    if (language && !*language) language = NULL;
    FILE* file = WizOpenFile(r.name, r.key, language, featureWord);
    if (!file) return NULL;
    r.language = language;
    r.featureWord = featureWord;
    r.hardwareMask = hardwareMask;
    DscReadBlock(file, language, &r.items.line, WizReader::Accept, WizReader::OnStatement, &r);
    return r.wizard;
}
