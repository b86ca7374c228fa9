// brontav.dll as the configuration program loads it: the program's loader and exported
// functions (linked into this test program) over a configuration tree with "RuleTable" and
// "ObjectTable", the filter page in a property sheet, and the correction dialog driven by a
// timer while it runs modally.
#include "hosttest.h"

#include "filterplugin/filter.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The mask asks the list for the image index alone; the other members of the item stay zero.
int ItemImage(HWND list, int index) {
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item);
    return item.iImage;
}

// What the correction dialog showed, and how the test answered it.
struct BadRuleSeen {
    std::string message, column, object, text;
    bool columnShown = false, objectShown = false;
    // Selection in the edit field as the dialog opened it. It runs from the marked error to the
    // end of the text.
    DWORD selStart = 0, selEnd = 0;
};

// Answers are used in order, one for each time the dialog is answered, and each time adds one
// entry to seen. When the answers run out the dialog is cancelled, so an unexpected extra dialog
// ends in a failed count and not in a hanging test.
struct BadRuleScript {
    std::vector<const char*> answers; // corrected text for OK, NULL for Cancel
    std::vector<BadRuleSeen> seen;
};

// A timer procedure gets no pointer from its caller, so the script is handed over here. It is set
// only while OpenSheetAnswering runs; otherwise the timer procedure finds NULL and does nothing.
BadRuleScript* gScript;

BOOL CALLBACK FindBadRuleDialog(HWND window, LPARAM param) {
    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    // The dialog is known by its title. Windows that are not yet visible are passed over, so that
    // the timer does not answer a dialog still being set up.
    if (IsWindowVisible(window) && strcmp(title, "Bad filter rule") == 0) {
        *(HWND*)param = window;
        // FALSE ends the enumeration, which keeps the window just found.
        return FALSE;
    }
    return TRUE;
}

std::string DlgText(HWND dialog, int id) {
    char text[512] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Runs on the test thread inside the dialog's modal loop.
void CALLBACK AnswerBadRule(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindBadRuleDialog, (LPARAM)&dialog);
    // The timer also ticks when no dialog is open, for instance between two corrections; such a
    // tick is ignored and the next one tries again.
    if (!dialog || !gScript) return;
    BadRuleSeen seen;
    seen.message = DlgText(dialog, 10490);
    seen.column = DlgText(dialog, 10491);
    seen.object = DlgText(dialog, 10492);
    seen.text = DlgText(dialog, 10493);
    seen.columnShown = IsWindowVisible(GetDlgItem(dialog, 10491)) != 0;
    seen.objectShown = IsWindowVisible(GetDlgItem(dialog, 10492)) != 0;
    // Read before the answer is put into the field, because setting the text replaces the
    // selection the dialog made.
    SendDlgItemMessageA(dialog, 10493, EM_GETSEL, (WPARAM)&seen.selStart, (LPARAM)&seen.selEnd);
    // The count before the new entry is added is the index of the answer: the first dialog takes
    // answers[0].
    size_t n = gScript->seen.size();
    gScript->seen.push_back(seen);
    const char* answer = n < gScript->answers.size() ? gScript->answers[n] : NULL;
    if (answer) SetDlgItemTextA(dialog, 10493, answer);
    // Sends the command a click on the button would send. If the corrected text is still wrong, a
    // later tick finds the dialog again and uses the next answer.
    SendMessageA(dialog, WM_COMMAND, answer ? IDOK : IDCANCEL, 0);
}

class FilterDll : public FilterHostTest {
  protected:
    // Opens the page with the correction dialog answered from the script.
    HWND OpenSheetAnswering(BYTE* record, BadRuleScript* script) {
        gScript = script;
        // OpenSheet does not return while a correction dialog is open, so the answers must come
        // from inside its modal loop. A timer without a window posts to this thread's queue, and
        // that loop dispatches it. With no window the system also chooses the timer's number,
        // which is why the result is kept for KillTimer.
        UINT_PTR timer = SetTimer(NULL, 0, 50, AnswerBadRule);
        HWND sheet = OpenSheet(record);
        KillTimer(NULL, timer);
        // The script belongs to the caller's stack frame and must not be reached once this call is
        // over.
        gScript = NULL;
        return sheet;
    }
};

} // namespace

TEST_F(FilterDll, PageLoadsTheRulesAndApplyWritesBothTablesBack) {
    SetRows(objects, {{"WEBSRV", "%A10.0.0.5"},
                      {"tcp", "%P6"},
                      {"ANY", ""},
                      {"ANYHOST", "%A0.0.0.0 %M0.0.0.0"},
                      {"unused", "%L"}});
    // The rows cover names and literal values, several spellings of one thing and empty cells.
    // "tcp" is stored in lower case but used as "TCP", Mail gives protocols as numbers and leaves
    // its source and action empty, and two rules use protocol 50, for which the table has no
    // object.
    SetRows(rules, {{"Web", "TCP", "%L", "WEBSRV %S80,443", "1", "0"},
                    {"Mail", "17,6", "", "%A10.0.0.0 %M255.0.0.0", "", "1"},
                    {"Esp", "%P50", "ANY", "ANYHOST", "7", "512"},
                    {"Block", "", "", "", "512", ""},
                    {"AllowIPsecESP", "50", "%E00A0C5123456", "%H branch", "1", "0"}});
    alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};
    HWND sheet = OpenSheet(record);
    ASSERT_NE(sheet, nullptr);
    PROPSHEETPAGEA* page = (PROPSHEETPAGEA*)record;
    // The page's lParam belongs to the host and points to its context, in which the plug-in's own
    // page callback is kept.
    PluginContext* ctx = (PluginContext*)page->lParam;
    EXPECT_EQ(page->dwFlags, (DWORD)PSP_USECALLBACK);
    EXPECT_EQ(page->pszTemplate, MAKEINTRESOURCEA(10207));
    EXPECT_EQ(page->hInstance, LoadedPlugin());
    EXPECT_NE(ctx->pluginCallback, nullptr);

    HWND list = List(sheet);
    ASSERT_NE(list, nullptr);
    // Action 1 is shown as Transfer, 512 as Drop if not connected, and an empty action as Drop.
    // The 7 has no text and leaves the cell empty. Image 0 goes with Transfer, image 1 with the
    // other rows.
    struct {
        const char* name;
        const char* action;
        int image;
    } shown[] = {
        {"Web", "Transfer", 0},
        {"Mail", "Drop", 1},
        {"Esp", "", 1},
        {"Block", "Drop if not connected", 1},
        {"AllowIPsecESP", "Transfer", 0},
    };
    ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(ListItemText(list, i, 0), shown[i].name) << i;
        EXPECT_EQ(ListItemText(list, i, 1), shown[i].action) << i;
        EXPECT_EQ(ItemImage(list, i), shown[i].image) << i;
    }
    // Loading alone changes nothing.
    EXPECT_EQ(GetRows(objects, 2).size(), 5u);
    EXPECT_EQ(rules->changed, 0u);

    EXPECT_TRUE(SendMessageA(sheet, PSM_APPLY, 0, 0));
    // Rules are written from what was read, not copied back. WEBSRV comes out as its address
    // behind the ports, empty stations become ANYHOST, and Mail's empty action becomes 256.
    // Protocol 50 gets an object named after the rule with a number added: Esp0, and for
    // AllowIPsecESP the name is cut to nine characters so that AllowIPse0 has ten.
    EXPECT_EQ(GetRows(rules, 6),
              (Rows{
                  {"Web", "TCP", "%L", "%S80,443 %A10.0.0.5", "1", "0"},
                  {"Mail", "TCP,UDP", "ANYHOST", "%A10.0.0.0 %M255.0.0.0", "256", "1"},
                  {"Esp", "Esp0", "ANYHOST", "ANYHOST", "7", "512"},
                  {"Block", "ANY", "ANYHOST", "ANYHOST", "512", "0"},
                  {"AllowIPsecESP", "AllowIPse0", "%E00A0C5123456", "%Hbranch", "1", "0"},
              }));
    // The object table is built anew in the order in which the rules first need the entries: Web
    // needs TCP, Mail adds UDP and ANYHOST, Esp adds Esp0, and so on. WEBSRV and "unused" are gone
    // because no written rule names them, and "tcp" comes back as TCP.
    EXPECT_EQ(GetRows(objects, 2), (Rows{
                                       {"TCP", "%P6"},
                                       {"UDP", "%P17"},
                                       {"ANYHOST", "%A0.0.0.0 %M0.0.0.0"},
                                       {"Esp0", "%P50"},
                                       {"ANY", ""},
                                       {"AllowIPse0", "%P50"},
                                   }));
    DestroyWindow(sheet);
}

TEST_F(FilterDll, EmptyTableGivesEmptyListAndApplyEmptiesTheObjects) {
    SetRows(objects, {{"left", "%L"}});
    alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};
    HWND sheet = OpenSheet(record);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(SendMessageA(List(sheet), LVM_GETITEMCOUNT, 0, 0), 0);
    // No rule is left to name an object, so the save drops "left" as well.
    SendMessageA(sheet, PSM_APPLY, 0, 0);
    EXPECT_TRUE(GetRows(rules, 6).empty());
    EXPECT_TRUE(GetRows(objects, 2).empty());
    DestroyWindow(sheet);
}

// A description whose tables have more columns than the plug-in's arrays must not make the
// program read or write past them; the extra columns are emptied by the save.
TEST_F(FilterDll, WiderTablesTransferOnlyThePluginsCells) {
    // Three columns more than the six of a rule and the two of an object. The widths are set
    // before the rows, which already fill the additional cells.
    rules->attr[CFG_TABLE_NUM_COLUMNS].n = 9;
    objects->attr[CFG_TABLE_NUM_COLUMNS].n = 5;
    SetRows(objects, {{"srv", "%A10.0.0.5", "x", "y", "z"}});
    SetRows(rules, {{"Web", "6", "", "srv", "1", "0", "extra", "more", "most"}});
    alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};
    HWND sheet = OpenSheet(record);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(ListItemText(List(sheet), 0, 0), "Web");
    SendMessageA(sheet, PSM_APPLY, 0, 0);
    EXPECT_EQ(GetRows(rules, 9),
              (Rows{{"Web", "TCP", "ANYHOST", "%A10.0.0.5", "1", "0", "", "", ""}}));
    EXPECT_EQ(GetRows(objects, 5),
              (Rows{{"TCP", "%P6", "", "", ""}, {"ANYHOST", "%A0.0.0.0 %M0.0.0.0", "", "", ""}}));
    DestroyWindow(sheet);
}

TEST_F(FilterDll, BadRulesAreCorrectedOrDropped) {
    struct {
        const char* what;
        Rows rules;
        Rows objects;
        // Must list exactly one answer for each dialog the case brings up, since the test compares
        // the two counts. "corrected twice" needs two because "%X" is as wrong as the "%Q" it
        // replaces.
        std::vector<const char*> answers;
        // Tells which of the two captions the dialog shows: the one naming the object whose text
        // is wrong, or the one naming the rule's column.
        bool objectError;
        const char* shownName; // column name or object name in the dialog
        const char* shownText;
        DWORD offset;
        // Stays empty where the error is in a column: such a correction changes the rule being
        // loaded, not the object table. A cancelled object error leaves the object's wrong text in
        // place.
        Rows objectsAfterLoad;
        // Names in the list after loading. Cancel drops the one rule and loading goes on, so
        // "Kept" still appears behind the cancelled "Lost".
        std::vector<std::string> listed;
    } cases[] = {
        {"missing object, cancelled",
         {{"Lost", "", "NOPE", "", "1", "0"}, {"Kept", "", "", "", "1", "0"}},
         {},
         {NULL},
         false,
         "Source",
         "NOPE",
         0,
         {},
         {"Kept"}},
        {"missing object, corrected",
         {{"Lost", "", "%L NOPE", "", "1", "0"}},
         {},
         {"%L"},
         false,
         "Source",
         "%L NOPE",
         3,
         {},
         {"Lost"}},
        {"corrected twice",
         {{"Twice", "%Q", "", "", "1", "0"}},
         {},
         {"%X", "6"},
         false,
         "Protocol",
         "%Q",
         1,
         {},
         {"Twice"}},
        {"bad object, corrected",
         {{"Obj", "", "", "A", "1", "0"}},
         {{"A", "%Q"}},
         {"%L"},
         true,
         "A",
         "%Q",
         1,
         {{"A", "%L"}},
         {"Obj"}},
        {"bad object, cancelled",
         {{"Obj", "", "", "A", "1", "0"}},
         {{"A", "%Q"}},
         {NULL},
         true,
         "A",
         "%Q",
         1,
         {{"A", "%Q"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetRows(rules, c.rules);
        SetRows(objects, c.objects);
        BadRuleScript script;
        script.answers = c.answers;
        alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};
        HWND sheet = OpenSheetAnswering(record, &script);
        ASSERT_NE(sheet, nullptr);
        // Stops here if the count is wrong, because the next line takes the first entry of seen.
        // The later dialogs of a case are covered by this count alone.
        ASSERT_EQ(script.seen.size(), c.answers.size());
        const BadRuleSeen& seen = script.seen[0];
        EXPECT_EQ(seen.message, "The filter rule '" + c.rules[0][0] +
                                    "' is incorrect and could not be read in.\r\rPlease correct "
                                    "the definition below.  The location of the error is marked.");
        EXPECT_EQ(seen.columnShown, !c.objectError);
        EXPECT_EQ(seen.objectShown, c.objectError);
        if (c.objectError)
            EXPECT_EQ(seen.object, std::string("Definition of the object '") + c.shownName + "':");
        else
            EXPECT_EQ(seen.column,
                      std::string("Definition of the filter rule, column '") + c.shownName + "':");
        EXPECT_EQ(seen.text, c.shownText);
        EXPECT_EQ(seen.selStart, c.offset);
        EXPECT_EQ(seen.selEnd, (DWORD)strlen(c.shownText));
        // An object's correction is written at once, before any apply.
        EXPECT_EQ(GetRows(objects, 2), c.objectsAfterLoad);
        HWND list = List(sheet);
        std::vector<std::string> listed;
        for (int i = 0; i < (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); i++)
            listed.push_back(ListItemText(list, i, 0));
        EXPECT_EQ(listed, c.listed);
        DestroyWindow(sheet);
    }
}

// Each entry is called through the loader for the other kind of page. The loader still returns 1,
// so a page the plug-in left untouched is told by its missing dialog procedure, module and plug-in
// callback.
TEST_F(FilterDll, EntriesFillOnlyThePageOfTheirOwnKind) {
    struct {
        const char* entry;
        int wizard;
    } cases[] = {{"PluginIpFilterCfg", 1}, {"PluginIpFilterWiz", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        UseEntry(c.entry);
        alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};
        PROPSHEETPAGEA* page = (PROPSHEETPAGEA*)record;
        // Set before loading: the size tells the code that fills the record which members it has.
        page->dwSize = PROPSHEETPAGEA_V2_SIZE;
        ASSERT_EQ(c.wizard ? LoadWizardPluginPage(section, page, &device)
                           : LoadConfigPluginPage(section, page, &device, 0),
                  1);
        // Only the host's own callback and context are there.
        EXPECT_EQ(page->dwFlags, (DWORD)PSP_USECALLBACK);
        EXPECT_EQ(page->pfnDlgProc, nullptr);
        EXPECT_EQ(page->hInstance, nullptr);
        EXPECT_EQ(((PluginContext*)page->lParam)->pluginCallback, nullptr);
        // No property sheet is made from this record, so nobody else sends the release message.
        // The test sends it itself so that the context made by the loader is given up.
        PluginPageCallback(NULL, PSPCB_RELEASE, page);
    }
}

TEST_F(FilterDll, WizardPageHeaderFollowsTheRecordSize) {
    UseEntry("PluginIpFilterWiz");
    // The shorter record has no members for the header title and subtitle. With the longer one the
    // texts go into those members and the flags have 0x3000 in addition to the 0x81 that both
    // sizes share.
    for (DWORD size : {(DWORD)PROPSHEETPAGEA_V2_SIZE, (DWORD)PROPSHEETPAGEA_V1_SIZE}) {
        SCOPED_TRACE(size);
        alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};
        PROPSHEETPAGEA* page = (PROPSHEETPAGEA*)record;
        page->dwSize = size;
        ASSERT_EQ(LoadWizardPluginPage(section, page, &device), 1);
        ASSERT_NE(page->pResource, nullptr);
        EXPECT_NE(((PluginContext*)page->lParam)->pluginCallback, nullptr);
        if (size == PROPSHEETPAGEA_V2_SIZE) {
            EXPECT_EQ(page->dwFlags, 0x3081u);
            EXPECT_STREQ(page->pszHeaderTitle, "Configure TCP/IP Filter");
            EXPECT_STREQ(page->pszHeaderSubTitle, "Do you want to add or remove filter rules?");
            // This record is not put into a sheet, so it is released by hand. In the other branch
            // the sheet takes over the page and releases it when it is destroyed.
            PluginPageCallback(NULL, PSPCB_RELEASE, page);
            continue;
        }
        // The emulated header is part of the page as the wizard shows it.
        EXPECT_EQ(page->dwFlags, 0x81u);
        PROPSHEETHEADERA header = {};
        header.dwSize = PROPSHEETHEADERA_V1_SIZE;
        // Modeless makes PropertySheetA return the window at once instead of running its own loop,
        // so the test can look at the page while it is open.
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_WIZARD;
        header.nPages = 1;
        header.ppsp = page;
        HWND sheet = (HWND)PropertySheetA(&header);
        ASSERT_NE(sheet, nullptr);
        HWND shown = (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        // For the short record the two texts must be found in controls of the page itself, as the
        // sheet has no header to show them.
        EXPECT_EQ(DlgText(shown, 0xFFF0), "Configure TCP/IP Filter");
        EXPECT_EQ(DlgText(shown, 0xFFF1), "Do you want to add or remove filter rules?");
        EXPECT_EQ(IsDlgButtonChecked(shown, 10500), (UINT)BST_CHECKED);
        DestroyWindow(sheet);
    }
}

// Each language has its own resources; the page follows the thread's language.
TEST_F(FilterDll, PageTextsFollowTheThreadLanguage) {
    SetRows(objects, {{"TCP", "%P6"}});
    SetRows(rules, {{"Web", "TCP", "%L", "%L", "1", "0"}});
    struct {
        LANGID language;
        const char* name;
        const char* transfer;
    } cases[] = {
        {0x409, "Name", "Transfer"}, {0x407, "Name", "Weiterleiten"}, {0x40C, "Nom", "Transmettre"},
        {0x410, "Nome", "Inoltra"},  {0x413, "Naam", "Doorgeven"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Has to come before the sheet is opened, since the page's texts are picked while it is
        // created.
        SetThreadLocale(MAKELCID(c.language, SORT_DEFAULT));
        alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};
        HWND sheet = OpenSheet(record);
        ASSERT_NE(sheet, nullptr);
        HWND list = List(sheet);
        char text[64] = "";
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETCOLUMNA, 0, (LPARAM)&column);
        EXPECT_STREQ(text, c.name);
        // Checked in addition to the column title because "Name" is the same in the first two
        // rows; only the action text tells those languages apart.
        EXPECT_EQ(ListItemText(list, 0, 1), c.transfer);
        DestroyWindow(sheet);
    }
}

BOOL CALLBACK FindMessageBox(HWND window, LPARAM param) {
    char text[512] = "";
    // 0xFFFF is the number of the static control that holds a message box's text. The box is known
    // by the first 20 characters of that text, so the rest of the message may vary.
    GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
    if (IsWindowVisible(window) && strncmp(text, "Not all filter rules", 20) == 0) {
        *(HWND*)param = window;
        return FALSE;
    }
    return TRUE;
}

// Counts the boxes answered during a save. The tests set it to 0 first and expect 1, so a message
// for each rule that failed would show up.
int gMessageBoxes;

// The box runs modally inside the apply message, so like the correction dialog it has to be
// answered from a timer; otherwise the send would not return.
void CALLBACK AnswerMessageBox(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindMessageBox, (LPARAM)&box);
    if (!box) return;
    gMessageBoxes++;
    SendMessageA(box, WM_COMMAND, IDOK, 0);
}

// Without "ObjectTable" no rule can be written (each needs an object): one message for the
// save, the rules stay in the table as they were, and the sheet is not applied, so that the
// user can change the rules.
TEST_F(FilterDll, RulesThatCannotBeWrittenStayInTheTable) {
    SetRows(objects, {{"TCP", "%P6"}});
    Rows before = {{"Web", "TCP", "%L", "%L", "1", "0"}, {"Mail", "TCP", "%L", "%L", "256", "0"}};
    SetRows(rules, before);
    alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};
    HWND sheet = OpenSheet(record);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(SendMessageA(List(sheet), LVM_GETITEMCOUNT, 0, 0), 2);
    // Renamed after loading, so that the rules are read normally and the table is missing only for
    // the save. The name is heap memory owned by the tree, so the old one is freed and the new one
    // allocated the same way.
    free(objects->name);
    objects->name = _strdup("Gone");
    gMessageBoxes = 0;
    UINT_PTR timer = SetTimer(NULL, 0, 50, AnswerMessageBox);
    // A refused apply makes the sheet return FALSE. The rules are still in the list afterwards, in
    // the same order.
    EXPECT_FALSE(SendMessageA(sheet, PSM_APPLY, 0, 0));
    KillTimer(NULL, timer);
    EXPECT_EQ(gMessageBoxes, 1);
    EXPECT_EQ(GetRows(rules, 6), before);
    EXPECT_EQ(ListNames(List(sheet)), (std::vector<std::string>{"Web", "Mail"}));
    DestroyWindow(sheet);
}

// A filter of which one rule cannot be written leaves both tables exactly as they were.
TEST_F(FilterDll, AFailedRuleLeavesBothTablesAsTheyWere) {
    // Web could be written, Far will not be. A save that wrote as it went would already have
    // changed something by the time Far fails: "keep" is used by no rule and would be gone.
    Rows objectsBefore = {{"TCP", "%P6"}, {"keep", "%L"}, {"x", "%Hbranch"}};
    Rows rulesBefore = {{"Web", "TCP", "%L", "%L", "1", "0"}, {"Far", "", "x", "", "1", "0"}};
    SetRows(objects, objectsBefore);
    SetRows(rules, rulesBefore);
    alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};
    HWND sheet = OpenSheet(record);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(SendMessageA(List(sheet), LVM_GETITEMCOUNT, 0, 0), 2);
    // The second rule gets a station name that the rule text cannot hold.
    FilterRule* unwritable = (FilterRule*)[&] {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = 1;
        SendMessageA(List(sheet), LVM_GETITEMA, 0, (LPARAM)&item);
        return (void*)item.lParam;
    }
    ();
    ASSERT_NE(unwritable, nullptr);
    ASSERT_EQ(unwritable->sourceCount, 1u);
    // A comma separates names in a rule text: "%Ha,b" would be read back as the two stations a and
    // b, so this name has no text that gives it back.
    strcpy(unwritable->sources[0].name, "a,b");
    gMessageBoxes = 0;
    UINT_PTR timer = SetTimer(NULL, 0, 50, AnswerMessageBox);
    EXPECT_FALSE(SendMessageA(sheet, PSM_APPLY, 0, 0));
    KillTimer(NULL, timer);
    EXPECT_EQ(gMessageBoxes, 1);
    EXPECT_EQ(GetRows(rules, 6), rulesBefore);
    EXPECT_EQ(GetRows(objects, 2), objectsBefore);
    DestroyWindow(sheet);
}

// A program without the exported functions gets neither page: the plug-in refuses to run.
TEST(FilterDllHost, EntriesRefuseAProgramWithoutTheFunctions) {
    // The functions are exports of the program that loads the plug-in, and this test program has
    // them. The refusal therefore needs a second program without them, which reports its result as
    // exit code.
    std::string exe = ProgramFolder() + "filter_nohost.exe";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(exe.c_str(), NULL, NULL, NULL, FALSE, 0, NULL,
                               ProgramFolder().c_str(), &startup, &process));
    // The limit of 30 seconds turns a hanging child into a failure. The exit code is meaningful
    // only once the process has ended.
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u);
}

// A corrected column is cut to the column's width before it is read again.
TEST_F(FilterDll, CorrectedColumnIsCutToItsWidth) {
    SetRows(rules, {{"Cut", "%Q", "", "", "1", "0"}});
    BadRuleScript script;
    // The first answer has twelve characters and is cut to ten, "6,17,%Q123", before it is read
    // again. The error is then at offset 6. The second answer cancels, so the rule is dropped and
    // the list stays empty.
    script.answers = {"6,17,%Q12345", NULL};
    alignas(8) BYTE record[PROPSHEETPAGEA_V2_SIZE] = {};
    HWND sheet = OpenSheetAnswering(record, &script);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_EQ(script.seen[1].text, "6,17,%Q123");
    EXPECT_EQ(script.seen[1].selStart, 6u); // at the Q
    EXPECT_EQ(SendMessageA(List(sheet), LVM_GETITEMCOUNT, 0, 0), 0);
    DestroyWindow(sheet);
}
