// Helpers of the state, action and polling tests: the action hooks that record each call to
// the application as one line.
#include "actiontestutil.h"

// Turns each hook call into a text line in the record that RecordActions last installed, so a test
// can compare calls and their order as strings. The network thread may call the hooks too, so
// lines are appended under the registry lock, and Add drops them while no record is set.
static ActionRecord* g_record;

static void Add(const std::string& line) {
    SnmpLockRegistry();
    if (g_record) g_record->lines.push_back(line);
    SnmpUnlockRegistry();
}

static int OnLog(const char* address, uint32_t mask, const char* text) {
    Add(std::string("log ") + address + " " + std::to_string(mask) + " " + text);
    return 1;
}

static int OnBalloon(MonDevice* device, int kind, const char* text) {
    Add(std::string("tip ") + device->name + " " + std::to_string(kind) + " " + text);
    return 1;
}

static int OnView(MonDevice* device, const char* view, const char* command) {
    Add(std::string("view ") + device->name + " " + view + " " + command);
    return 0;
}

static int OnQuestion(HWND, const char* text, const char* check, const char* key, int flags) {
    char f[16];
    snprintf(f, sizeof f, "0x%X", (unsigned)flags);
    // A missing check text or key shows as a dash: flags 0x24 with only the text "Sure?" give
    // "0x24 Sure?|-|-".
    std::string q =
        std::string(f) + " " + text + "|" + (check ? check : "-") + "|" + (key ? key : "-");
    SnmpLockRegistry();
    g_record->questions.push_back(q);
    // The answer is read under the same lock as the push, so a test can change it between
    // questions.
    int answer = g_record->answer;
    SnmpUnlockRegistry();
    return answer;
}

static int OnCommand(const char* line, int hidden) {
    Add(std::string(hidden ? "hidden " : "run ") + line);
    return 1;
}

void RecordActions(ActionRecord* record) {
    g_record = record;
    if (!record) {
        ObjTreSetActionHooks(NULL);
        return;
    }
    ObjTreActionHooks hooks = {};
    hooks.writeConnectionLog = OnLog;
    hooks.showTrayBalloon = OnBalloon;
    hooks.openView = OnView;
    hooks.askQuery = OnQuestion;
    hooks.runCommandLine = OnCommand;
    ObjTreSetActionHooks(&hooks);
}

void RecordDone(void* context, int status) {
    (void)context;
    Add("done " + std::to_string(status));
}
