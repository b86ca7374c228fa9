// The setup wizard on a simulated router's configuration with the wizard set that lies beside
// brontav.exe: DEFAULT straight away for an empty configuration, the last page's values applied
// on Finish, pages skipped by their conditions in both directions, on_apply reaching the
// configuration, and the offer after a finished DEFAULT.
#include "shelltest.h"

#include <prsht.h>
#include <string.h>

#include "brontav/dialogs/cfgdlg.h"

#ifndef IDC_BACK_BUTTON
// Identifiers of the sheet's own wizard buttons, for SDK headers that do not define them. Enabled
// looks the buttons up by these numbers.
#define IDC_BACK_BUTTON 0x3023
#define IDC_NEXT_BUTTON 0x3024
#define IDC_FINISH_BUTTON 0x3025
#endif

static const char* kRouterText = "[OLVARN R-200 DSL]\r\n"
                                 "    Name = Office\r\n"
                                 "    Contact = it@office.example\r\n"
                                 "    SnmpEnabled = 1\r\n"
                                 "    LanAddress = 10.77.0.2\r\n"
                                 "    LanNetmask = 255.255.255.0\r\n"
                                 "    Gateway = 0.0.0.0\r\n"
                                 "    DhcpMode = 1\r\n"
                                 "    DhcpFirst = 10.77.0.100\r\n"
                                 "    DhcpLast = 10.77.0.199\r\n";

// One device entry with an unfilled configuration tree; a test calls Fill when it needs a
// configured router. The tests tell three states of device.wizDescription apart: NULL, a loaded
// wizard, and the marker -1 that a finished DEFAULT leaves behind.
struct Wizard : MainWindowFixture {
    DeviceEntry device = {};
    void SetUp() override {
        SetUpProgram("[Options]\r\nSearchAtStartup=0\r\n");
        // The index reads the data set copied into this program folder.
        ASSERT_TRUE(UseProgramData(dir, {"bronolvr.dsc", "bronolvr.wiz"}));
        g_wizNativeStyle = 1;
        // The name appears in the sheet's title, "Setup Wizard for Office", by which the dialog
        // steps find it. The type and version must be filled in before the description is read
        // with them.
        strcpy(device.name, "Office");
        strcpy(device.deviceType, "OLVARN R-200 DSL");
        strcpy(device.firmwareVersion, "3.42.0010");
        device.cfgDescription = CfgReadDescription(device.deviceType, device.firmwareVersion,
                                                   "English", 0xFFFFFFFFu, 0, 0);
        ASSERT_TRUE(device.cfgDescription != NULL);
    }
    // Reads the text into the existing tree. The rewind is needed because writing leaves the
    // position at the end.
    void Fill(const char* text) {
        FILE* f = tmpfile();
        fputs(text, f);
        rewind(f);
        CfgReadConfigFile(f, device.cfgDescription);
        fclose(f);
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        CfgFreeDescription(device.cfgDescription);
        DscIndexExit();
    }
    // A missing item and an item without a value both give "", so the string checks never receive
    // NULL.
    const char* Config(const char* name) {
        CfgItem* item = CfgFindItem(device.cfgDescription->firstSection, name);
        return item && item->value ? item->value : "";
    }
};

// Pumps this thread's messages until the condition holds; false after ms.
static bool PumpUntil(std::function<bool()> condition, DWORD ms) {
    DWORD start = GetTickCount();
    while (!condition()) {
        // The unsigned difference stays right even when the tick counter wraps around to zero.
        if (GetTickCount() - start > ms) return false;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Gives up the processor between rounds; without it the wait would spin at full load.
        Sleep(5);
    }
    return true;
}

// The control of the wizard's item on the current page.
static HWND Field(HWND sheet, const DeviceEntry& device, const char* name) {
    // Asked afresh on each call, so the same name is looked up on whatever page is showing now.
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    // Neither NULL nor the marker -1 points at a wizard, so both must be ruled out before
    // firstSection is read.
    if (!device.wizDescription || device.wizDescription == (WizDescription*)-1) return NULL;
    CfgItem* item = CfgFindItem(device.wizDescription->firstSection, name);
    // An item without a control on this page gives 0 and so NULL. Waiting for a field to be Shown
    // is therefore a way of waiting for its page.
    int id = item ? FindItemControl(page, item) : 0;
    return id ? GetDlgItem(page, id) : NULL;
}

// Puts a text into a field as typing does (the field then counts as changed by the user).
static void Type(HWND field, const char* text) {
    // The text comes first, because setting it clears the modified flag that the next line sets.
    SetWindowTextA(field, text);
    SendMessageA(field, EM_SETMODIFY, TRUE, 0);
}

static bool Shown(HWND sheet, const DeviceEntry& device, const char* name) {
    HWND field = Field(sheet, device, name);
    // False also when the field is not on the current page, so !Shown means "hidden or elsewhere".
    return field && IsWindowVisible(field);
}

static bool Pressed(HWND sheet, int button, std::function<bool()> then, const char* what) {
    // The macro posts the button press, so nothing has happened yet when it returns. The pumping
    // below lets the sheet handle it and change the page.
    PropSheet_PressButton(sheet, button);
    bool ok = PumpUntil(then, 10000);
    // ADD_FAILURE records the failure and goes on. An ASSERT would not compile here, since it
    // returns without a value, and the caller needs the false to leave its step.
    if (!ok) ADD_FAILURE() << "waited for " << what;
    return ok;
}

static bool Enabled(HWND sheet, int id) {
    HWND button = GetDlgItem(sheet, id);
    return button && IsWindowEnabled(button) && IsWindowVisible(button);
}

// WizPropertySheet blocks until the sheet closes, so the whole conversation takes place inside the
// armed step. The step notes what it sees in local variables, and the checks follow once the sheet
// has returned.
TEST_F(Wizard, EmptyConfigurationRunsDefaultAndFinishKeepsTheLastPage) {
    device.flags = DEVFLAG_EMPTY_CONFIG;
    WizDescription* loadedFirst = NULL;
    // The starting values are all failing ones, so a step that never ran or left early cannot pass
    // the checks below.
    int backOnFirst = -1, nameKept = 0, sameWizard = 0;
    DialogWatchdog watchdog(40000, "the setup wizard");
    ArmDialogSteps(
        {{"Setup Wizard for Office", [&](HWND sheet) {
              DisarmDialogSteps();
              // No start page: the first DEFAULT page with Back disabled.
              if (!PumpUntil([&] { return Shown(sheet, device, "Name"); }, 10000)) {
                  ADD_FAILURE() << "the DEFAULT wizard's first page";
                  // Cancel closes the sheet, so WizPropertySheet can return and the test can end
                  // with its failure.
                  PropSheet_PressButton(sheet, PSBTN_CANCEL);
                  return;
              }
              // Kept to compare with the pointer after going forward and back: a wizard loaded
              // again would normally show up as a different address.
              loadedFirst = device.wizDescription;
              backOnFirst = Enabled(sheet, IDC_BACK_BUTTON);
              Type(Field(sheet, device, "Name"), "BranchLyon");
              Type(Field(sheet, device, "Password"), "Lyon2004");
              // A typed password is repeated once in its confirm dialog.
              ArmDialogSteps({{"Confirm entry", [](HWND confirm) {
                                   SetDlgItemTextA(confirm, IDC_CONFIRM_EDIT, "Lyon2004");
                                   PostMessageA(confirm, WM_COMMAND, IDOK, 0);
                               }}});
              if (!Pressed(
                      sheet, PSBTN_NEXT, [&] { return Shown(sheet, device, "LanAddress"); },
                      "the local network page"))
                  return;
              // Back and forth keeps the wizard and what was typed.
              if (!Pressed(
                      sheet, PSBTN_BACK, [&] { return Shown(sheet, device, "Name"); },
                      "the first page again"))
                  return;
              // Read from the field after Back. The configuration itself is checked after Finish,
              // further down.
              char text[64];
              GetWindowTextA(Field(sheet, device, "Name"), text, sizeof text);
              nameKept = strcmp(text, "BranchLyon") == 0;
              sameWizard = device.wizDescription == loadedFirst;
              if (!Pressed(
                      sheet, PSBTN_NEXT, [&] { return Shown(sheet, device, "LanAddress"); },
                      "the local network page again"))
                  return;
              // Typed on the last page, then Finish at once.
              Type(Field(sheet, device, "LanAddress"), "192.168.40.1");
              Type(Field(sheet, device, "LanNetmask"), "255.255.255.0");
              // There is no wait here: the press is posted, the step returns, and the sheet
              // finishes from its own loop. The two values typed just above must still reach the
              // configuration.
              PropSheet_PressButton(sheet, PSBTN_FINISH);
          }}});
    INT_PTR result = WizPropertySheet(window, &device);
    EXPECT_GT(result, 0);
    EXPECT_EQ(backOnFirst, 0);
    EXPECT_TRUE(nameKept);
    EXPECT_TRUE(sameWizard) << "DEFAULT must be read once for the sheet";
    EXPECT_STREQ(Config("Name"), "BranchLyon");
    EXPECT_STREQ(Config("Password"), "Lyon2004");
    EXPECT_STREQ(Config("LanAddress"), "192.168.40.1") << "the last page's value";
    EXPECT_STREQ(Config("LanNetmask"), "255.255.255.0");
    // The marker, not a wizard that can be read. The last test starts from this state.
    EXPECT_TRUE(device.wizDescription == (WizDescription*)-1);
}

// The device's flags stay zero and its tree is filled, so the sheet opens on the start page with
// the list of wizards. The route is Internet, then "No", which must avoid the address range page
// both on Next and on Back.
TEST_F(Wizard, SkippedPageIsLeftOutBothWaysAndOnApplyReachesTheConfiguration) {
    Fill(kRouterText);
    std::vector<std::string> offered;
    int rangeSkipped = 0, finishOnAccess = 0, backToAccess = 0;
    DialogWatchdog watchdog(40000, "the setup wizard");
    ArmDialogSteps(
        {{"Setup Wizard for Office", [&](HWND sheet) {
              DisarmDialogSteps();
              HWND start = PropSheet_GetCurrentPageHwnd(sheet);
              HWND list = GetDlgItem(start, IDC_WIZARD_LIST);
              int internet = -1;
              for (int i = 0; i < (int)SendMessageA(list, LB_GETCOUNT, 0, 0); i++) {
                  // The item data holds the wizard's name. It is copied into offered, so the later
                  // checks do not depend on the list still existing.
                  const char* name = (const char*)SendMessageA(list, LB_GETITEMDATA, i, 0);
                  offered.push_back(name);
                  if (strcmp(name, "Internet") == 0) internet = i;
              }
              // LB_SETCURSEL sends the page no selection notification, so Next has to go by the
              // list's current selection. If "Internet" were not found, -1 would clear the
              // selection.
              SendMessageA(list, LB_SETCURSEL, internet, 0);
              if (!Pressed(
                      sheet, PSBTN_NEXT, [&] { return Shown(sheet, device, "Gateway"); },
                      "the internet access page"))
                  return;
              Type(Field(sheet, device, "Gateway"), "10.77.0.254");
              // "No" (the first button): no address range page.
              HWND no = Field(sheet, device, "UseDhcp");
              // BM_CLICK acts like a mouse click and notifies the page, which setting the check
              // mark alone would not do.
              SendMessageA(no, BM_CLICK, 0, 0);
              // Waits for the internet page to go away and not for a particular next page, so that
              // arriving on the wrong page is reported by the next check instead of as a timeout.
              if (!Pressed(
                      sheet, PSBTN_NEXT, [&] { return !Shown(sheet, device, "Gateway"); },
                      "the page after the internet access page"))
                  return;
              rangeSkipped = !Shown(sheet, device, "DhcpFirst");
              // Finish can be pressed here, which shows that the page reached is the last one and
              // that the range page does not merely come later.
              finishOnAccess = Enabled(sheet, IDC_FINISH_BUTTON);
              // One press of Back must lead straight to Gateway. Stopping on the skipped page
              // would leave Gateway unseen until the wait ran out.
              if (!Pressed(
                      sheet, PSBTN_BACK, [&] { return Shown(sheet, device, "Gateway"); },
                      "the internet access page again"))
                  return;
              backToAccess = 1;
              if (!Pressed(
                      sheet, PSBTN_NEXT, [&] { return !Shown(sheet, device, "Gateway"); },
                      "the last page"))
                  return;
              PropSheet_PressButton(sheet, PSBTN_FINISH);
          }}});
    EXPECT_GT(WizPropertySheet(window, &device), 0);
    ASSERT_EQ(offered.size(), 2u) << "no DEFAULT for a configured router";
    EXPECT_TRUE(rangeSkipped);
    EXPECT_TRUE(finishOnAccess);
    EXPECT_TRUE(backToAccess);
    EXPECT_STREQ(Config("Gateway"), "10.77.0.254");
    // The configuration started with 1. The wizard's field is called UseDhcp, so the change to 0
    // arrived by way of the wizard's action and not by a shared name.
    EXPECT_STREQ(Config("DhcpMode"), "0");
    EXPECT_STREQ(Config("DhcpFirst"), "10.77.0.100"); // its action was skipped
    // A finished wizard other than DEFAULT leaves NULL, not the marker -1.
    EXPECT_TRUE(device.wizDescription == NULL);
}

TEST_F(Wizard, AfterDefaultTheListIsOfferedWithoutIt) {
    Fill(kRouterText);
    device.flags = DEVFLAG_EMPTY_CONFIG; // the device still reports it until it is checked again
    // The marker together with the flag: by the flag alone DEFAULT would start straight away, as
    // in the first test. With the marker set, the start page and its list must appear instead.
    device.wizDescription = (WizDescription*)-1;
    std::vector<std::string> offered;
    DialogWatchdog watchdog(30000, "the setup wizard");
    ArmDialogSteps({{"Setup Wizard for Office", [&](HWND sheet) {
                         DisarmDialogSteps();
                         HWND start = PropSheet_GetCurrentPageHwnd(sheet);
                         HWND list = GetDlgItem(start, IDC_WIZARD_LIST);
                         for (int i = 0; i < (int)SendMessageA(list, LB_GETCOUNT, 0, 0); i++)
                             offered.push_back(
                                 (const char*)SendMessageA(list, LB_GETITEMDATA, i, 0));
                         PropSheet_PressButton(sheet, PSBTN_CANCEL);
                     }}});
    // Cancel gives 0, where the finished wizards of the other tests give a positive result.
    EXPECT_EQ(WizPropertySheet(window, &device), 0);
    // The same number of wizards as for a configured router, although the flag still says that the
    // configuration is empty.
    ASSERT_EQ(offered.size(), 2u);
    for (const auto& name : offered)
        EXPECT_NE(name, "DEFAULT");
    // The marker lasts for one sheet: it is gone afterwards even though the sheet was cancelled.
    EXPECT_TRUE(device.wizDescription == NULL);
}
