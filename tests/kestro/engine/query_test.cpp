// The question of a function as the user sees it: the library's message dialog, answered by
// clicking its buttons from the shared dialog driver.
#include "actiontestutil.h"
#include "objtretestutil.h"
#include "support/testsupport.h"
#include "xutil/res/xutilres.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct Seen {
    std::set<int> buttons;
    std::string text;
    bool check = false;
    int press = IDOK;
    bool tick = false;
    int shown = 0;
};
Seen g_seen;

// Answers the next dialog that opens with the button press; the driver's watchdog ends the
// question when none comes.
void AnswerNext(int press, bool tick = false) {
    g_seen = Seen();
    g_seen.press = press;
    g_seen.tick = tick;
    ArmDialogDriver(
        [](HWND dialog) {
            g_seen.shown++;
            for (int id : {IDOK, IDCANCEL, IDYES, IDNO})
                if (GetDlgItem(dialog, id)) g_seen.buttons.insert(id);
            char text[256] = "";
            GetDlgItemTextA(dialog, XUTIL_IDC_MESSAGE_TEXT, text, sizeof text);
            g_seen.text = text;
            HWND check = GetDlgItem(dialog, XUTIL_IDC_MESSAGE_CHECK);
            g_seen.check = check && IsWindowVisible(check);
            if (g_seen.tick && check) SendMessageA(check, BM_CLICK, 0, 0);
            SendMessageA(GetDlgItem(dialog, g_seen.press), BM_CLICK, 0, 0);
        },
        "the function's question", 20000);
}

} // namespace

TEST(ObjTreQuery, QuestionShowsTheExpandedTextAndTheAnswerDecides) {
    ASSERT_EQ("", LoadDescription("device T\nname Router\n"
                                  "function Reset\nquery 0x121, Reset $n now?\nlog 1, reset\n"
                                  "function Clear\nquery 0x10, Clear $1?, Don't ask again, "
                                  "Clear$1\nlog 1, cleared\n"));
    MonDevice* device = ObjTreCreateDevice("T");
    ASSERT_TRUE(device);
    device->address = inet_addr("10.0.0.9");
    char dir[MAX_PATH], ini[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    snprintf(ini, sizeof ini, "%sobjtre-ask-%lu.ini", dir, GetCurrentProcessId());
    DeleteFileA(ini);
    std::string lines;
    ObjTreActionHooks hooks = {};
    hooks.iniFile = ini;
    static std::string* s_lines = &lines;
    hooks.writeConnectionLog = [](const char*, uint32_t, const char* text) {
        *s_lines += std::string(text) + ";";
        return 1;
    };
    ObjTreSetActionHooks(&hooks);
    ObjTreFile* file = ObjTreGetFiles();
    MonAction* reset = ObjTreParseHandlers("menu:Reset", device, file->devices, file);
    MonAction* clear = ObjTreParseHandlers("menu:Clear:Log", device, file->devices, file);

    // 0x121: Yes and No, and the action runs on No.
    AnswerNext(IDYES);
    EXPECT_EQ(0, ObjTreRunDeviceAction(device, reset, NULL, 1));
    EXPECT_EQ((std::set<int>{IDYES, IDNO}), g_seen.buttons);
    EXPECT_EQ("Reset Router now?", g_seen.text);
    EXPECT_FALSE(g_seen.check);
    AnswerNext(IDNO);
    EXPECT_EQ(1, ObjTreRunDeviceAction(device, reset, NULL, 1));
    EXPECT_EQ("reset;", lines);

    // 0x10: OK and Cancel with a check box; ticked and answered OK, it is not asked again.
    AnswerNext(IDCANCEL);
    EXPECT_EQ(0, ObjTreRunDeviceAction(device, clear, NULL, 1));
    EXPECT_EQ((std::set<int>{IDOK, IDCANCEL}), g_seen.buttons);
    EXPECT_TRUE(g_seen.check);
    EXPECT_EQ("Clear Log?", g_seen.text);
    AnswerNext(IDOK, true);
    EXPECT_EQ(1, ObjTreRunDeviceAction(device, clear, NULL, 1));
    char stored[8];
    GetPrivateProfileStringA("Options", "ClearLog", "", stored, sizeof stored, ini);
    EXPECT_STREQ("1", stored);
    // Not asked again: the action runs at once, without a question.
    AnswerNext(IDCANCEL);
    EXPECT_EQ(1, ObjTreRunDeviceAction(device, clear, NULL, 1));
    DisarmDialogDriver();
    EXPECT_EQ(0, g_seen.shown);
    EXPECT_EQ("reset;cleared;cleared;", lines);

    ObjTreFreeActions(reset);
    ObjTreFreeActions(clear);
    ObjTreSetActionHooks(NULL);
    ObjTreDestroyDevice(device);
    ObjTreFreeAll();
    DeleteFileA(ini);
}
