// brontav.exe as a user works with it, inside the test's network namespace (run_in_netns.sh)
// with the simulated routers Office (10.77.0.2) and Warehouse (10.77.0.3), R-200 DSL without a
// password, and Gateway (10.77.0.4), R-310 VPN with the password "olvarn", and the description
// set of brontav/data. Each test puts the devices it works on into the list's root folder and
// selects them all, then drives the program by its commands and dialogs.
#include "netnsprogram.h"

// Answers the password dialog of a device with a text (OK) or with Cancel (NULL).
static void AnswerPassword(Program& program, const char* caption, const char* text) {
    HWND ask = program.Dialog(caption, kWaitMs);
    ASSERT_TRUE(ask != NULL) << "no password dialog: " << caption;
    if (text) {
        SendMessageA(GetDlgItem(ask, IDC_PW_EDIT), WM_SETTEXT, 0, (LPARAM)text);
        PostMessageA(ask, WM_COMMAND, IDOK, 0);
    } else {
        PostMessageA(ask, WM_COMMAND, IDCANCEL, 0);
    }
    ASSERT_TRUE(
        WaitUntilQuiet([&] { return !IsWindow(ask); }, kWaitMs, "the password dialog to close"));
}

TEST(NetnsShell, WrongPasswordAsksAgainAndCancelLeavesTheDeviceUnchecked) {
    REQUIRE_NETNS();
    Router gateway = kGateway;
    gateway.password = "";
    NetnsProgram program({gateway});
    ASSERT_TRUE(program.Run());
    program.Command(CMD_CONFIGURE);
    // The read is refused; the dialog asks, and a wrong answer is refused and asked again.
    AnswerPassword(program, "Password needed for Gateway", "wrong");
    AnswerPassword(program, "Password needed for Gateway", NULL);
    ASSERT_TRUE(
        WaitUntilQuiet([&] { return program.Idle(); }, kWaitMs, "the release after Cancel"));
    std::string log = SimLogText();
    EXPECT_EQ(CountOf(log, "\"file\": \"readconfig\""), 1u);
    EXPECT_EQ(CountOf(log, "\"file\": \"wrongreadconfig\""), 1u);
    // Cancel did not mark the device as answering: Configure checks it again first.
    size_t checks = CountOf(log, "\"file\": \"sysinfo\"");
    program.Command(CMD_CONFIGURE);
    AnswerPassword(program, "Password needed for Gateway", NULL);
    ASSERT_TRUE(WaitUntilQuiet([&] { return program.Idle(); }, kWaitMs, "the second release"));
    EXPECT_GT(CountOf(SimLogText(), "\"file\": \"sysinfo\""), checks);
    program.Close();
}

TEST(NetnsShell, SaveAndRestoreConfigurationThroughAFile) {
    REQUIRE_NETNS();
    NetnsProgram program({kOffice}, "DontAskForUploadConfig=1\r\n");
    ASSERT_TRUE(program.Run());
    const std::string file = program.dir.File("office.qvf");
    program.Command(CMD_SAVE_CONFIG);
    HWND save = program.Dialog("Save Configuration of Office To", kWaitMs);
    ASSERT_TRUE(save != NULL) << "no save dialog";
    ChooseFile(save, file);
    ASSERT_TRUE(WaitUntilQuiet([&] { return FileExists(file) && program.Idle(); }, kWaitMs,
                               "the saved configuration file"));
    std::string text = ReadText(file);
    // The description line the save dialog offers: the device's name and the day.
    EXPECT_EQ(text.rfind("(Configuration of 'Office' from ", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\r\n(3.42.0010) (0x"), std::string::npos);
    EXPECT_NE(text.find("\r\n[OLVARN R-200 DSL]\r\n"), std::string::npos);
    EXPECT_NE(text.find("Location = Head office, second floor"), std::string::npos);

    // The file, changed, goes back to the device.
    size_t at = text.find("Head office, second floor");
    text.replace(at, strlen("Head office, second floor"), "Restored from a file");
    WriteText(file, text);
    program.Command(CMD_RESTORE_CONFIG);
    HWND open = program.Dialog("Restore Configuration of Office From", kWaitMs);
    ASSERT_TRUE(open != NULL) << "no open dialog";
    ChooseFile(open, file);
    ASSERT_TRUE(WaitUntilQuiet(
        [&] { return DeviceConfig("10.77.0.2").find("Restored from a file") != std::string::npos; },
        kWaitMs, "the restored configuration in the device"));
    ASSERT_TRUE(WaitUntilQuiet([&] { return program.Idle(); }, kWaitMs, "the end of the restore"));
    program.Close();
}

TEST(NetnsShell, SetDateTimeOfTwoDevices) {
    REQUIRE_NETNS();
    NetnsProgram program({kOffice, kWarehouse});
    ASSERT_TRUE(program.Run());
    program.Command(CMD_SET_TIME);
    HWND dialog = program.Dialog("Date/Time", kWaitMs);
    ASSERT_TRUE(dialog != NULL) << "no date and time dialog after the check";
    SendMessageA(GetDlgItem(dialog, IDC_DT_SYSTEM), BM_SETCHECK, BST_CHECKED, 0);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    for (const char* address : {"10.77.0.2", "10.77.0.3"}) {
        ASSERT_TRUE(WaitUntilQuiet(
            [&] {
                std::string clock = JsonField(DeviceConfig(address), "clock");
                return clock.size() == 14;
            },
            kWaitMs, "the clock set in both devices"));
    }
    program.Close();
}

// Firmware file bytes: the 128-byte header and a body large enough for the progress dialog.
static std::string Qvx(const char* description, const char* version, const char* date,
                       size_t body) {
    std::string h(128, '\0');
    h.replace(62, 3, "ORD");
    h[65] = 3; // firmware
    h.replace(69, 8, date);
    h.replace(77, 3, "049");
    h.replace(80, 4, version);
    h.replace(84, strlen(description), description);
    std::string payload(body, '\0');
    for (size_t i = 0; i < body; i++)
        payload[i] = (char)(i * 7 + 3);
    return h + payload;
}

TEST(NetnsShell, FirmwareUploadShowsTheProgressDialog) {
    REQUIRE_NETNS();
    NetnsProgram program({kOffice}, "DontAskForUploadFirmware=1\r\nDontAskForExit=0\r\n");
    // A slow device, so that the upload runs while the user asks to end the program.
    ASSERT_TRUE(program.Run([] { SimSet("\"ack_delay\": 0.01", "10.77.0.2"); }));
    const std::string file = program.dir.File("r200-343.qvx");
    WriteText(file, Qvx("OLVARN R-200 DSL", "3.43", "01062004", 600000));
    program.Command(CMD_FIRMWARE_UPLOAD);
    HWND open = program.Dialog("Select Firmware for Office", kWaitMs);
    ASSERT_TRUE(open != NULL) << "no firmware dialog";
    ChooseFile(open, file);
    HWND progress = program.Dialog("One Moment please", kWaitMs);
    ASSERT_TRUE(progress != NULL) << "no progress dialog during the upload";
    // "No" to the exit question leaves the running upload alone.
    PostMessageA(program.main, WM_CLOSE, 0, 0);
    HWND question = program.Dialog("Brontavel", kWaitMs);
    ASSERT_TRUE(question != NULL) << "no exit question";
    PostMessageA(question, WM_COMMAND, IDNO, 0);
    ASSERT_TRUE(WaitUntilQuiet([&] { return !IsWindow(progress) && program.Idle(); }, 120000,
                               "the end of the upload"));
    std::string state = DeviceConfig("10.77.0.2");
    EXPECT_EQ(JsonField(state, "firmware_size"), std::to_string(128 + 600000));
    EXPECT_EQ(JsonField(state, "firmware_version"), "3.43");
    PostMessageA(program.main, WM_CLOSE, 0, 0);
    question = program.Dialog("Brontavel", kWaitMs);
    ASSERT_TRUE(question != NULL) << "no exit question";
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    EXPECT_EQ(program.Wait(kWaitMs), 0);
}

TEST(NetnsShell, ImageActivationOfTheGateway) {
    REQUIRE_NETNS();
    NetnsProgram program({kGateway}, "DontAskForActivateFirmware=1\r\n");
    ASSERT_TRUE(program.Run());
    // The image menu comes from the device information: check first.
    size_t checks = CountOf(SimLogText(), "\"file\": \"sysinfo\"");
    program.Command(CMD_CHECK);
    ASSERT_TRUE(WaitUntilQuiet(
        [&] { return CountOf(SimLogText(), "\"file\": \"sysinfo\"") > checks && program.Idle(); },
        kWaitMs, "the check"));
    program.Command(CMD_IMAGE_FIRST + 1);
    ASSERT_TRUE(
        WaitUntilQuiet([&] { return JsonField(DeviceConfig("10.77.0.4"), "active_image") == "1"; },
                       kWaitMs, "image 1 activated in the gateway"));
    ASSERT_TRUE(
        WaitUntilQuiet([&] { return program.Idle(); }, kWaitMs, "the end of the activation"));
    // An id beyond the ten image items activates nothing.
    program.Command(CMD_IMAGE_LAST + 1);
    program.Close();
    EXPECT_EQ(JsonField(DeviceConfig("10.77.0.4"), "active_image"), "1");
}

TEST(NetnsShell, ConfigureChangesAnEntryASelectionAndATableRowAndWritesThemBack) {
    REQUIRE_NETNS();
    NetnsProgram program({kOffice}, "DontAskForUploadConfig=1\r\n");
    ASSERT_TRUE(program.Run());
    program.Command(CMD_CONFIGURE);
    HWND sheet = program.Dialog("Office Configuration", kWaitMs);
    ASSERT_TRUE(sheet != NULL) << "no configuration sheet";
    // The description's groups are in the "Configure:" combo; General shows first.
    HWND groups = GetDlgItem(sheet, 3174);
    ASSERT_TRUE(groups != NULL);
    for (const char* title : {"General", "TCP/IP", "Routing", "DHCP", "IP filter"})
        EXPECT_GE(SendMessageA(groups, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)title), 0) << title;
    HWND page = CurrentPage(sheet);
    ASSERT_TRUE(page != NULL);
    // An entry field: the location, typed anew.
    HWND location = Child(page, "Edit", "Head office, second floor");
    ASSERT_TRUE(location != NULL) << "the location field does not show the device's value";
    Type(location, "Lab bench 3");
    // A selection: the console language.
    HWND language = Child(page, "ComboBox", "English");
    ASSERT_TRUE(language != NULL) << "the language list does not show the device's value";
    Choose(language, "Italiano");
    // A table row: the routing table's dialog, a new entry.
    Choose(groups, "Routing");
    ASSERT_TRUE(
        WaitUntilQuiet([&] { return Child(CurrentPage(sheet), "Button", "Routing table ..."); },
                       kWaitMs, "the routing page"));
    HWND tableButton = Child(CurrentPage(sheet), "Button", "Routing table ...");
    PostMessageA(tableButton, BM_CLICK, 0, 0);
    HWND table = program.Dialog("Routing table", kWaitMs);
    ASSERT_TRUE(table != NULL) << "no table dialog";
    PostMessageA(GetDlgItem(table, 3168), BM_CLICK, 0, 0); // Add
    HWND entry = program.Dialog("Routing table - New Entry", kWaitMs);
    ASSERT_TRUE(entry != NULL) << "no entry dialog";
    const char* cells[] = {"10.9.0.0", "255.255.0.0", "LAB", "2"};
    for (int i = 0; i < 4; i++) {
        HWND edit = Child(entry, "Edit", "", i);
        ASSERT_TRUE(edit != NULL) << "column " << i + 1;
        Type(edit, cells[i]);
    }
    PostMessageA(entry, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(
        WaitUntilQuiet([&] { return !IsWindow(entry); }, kWaitMs, "the entry dialog to close"));
    PostMessageA(table, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(
        WaitUntilQuiet([&] { return !IsWindow(table); }, kWaitMs, "the table dialog to close"));
    // The IP filter page comes from brontav.dll, which binds the program's exported functions:
    // it lists the device's two rules.
    Choose(groups, "IP filter");
    ASSERT_TRUE(WaitUntilQuiet(
        [&] {
            HWND rules = Child(CurrentPage(sheet), "SysListView32", "");
            return rules && SendMessageA(rules, LVM_GETITEMCOUNT, 0, 0) == 2;
        },
        kWaitMs, "the filter plug-in's page with the device's rules"));
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    // OK writes the configuration back: the simulator holds the new text.
    ASSERT_TRUE(WaitUntilQuiet(
        [&] {
            return DeviceConfig("10.77.0.2").find("Location = Lab bench 3") != std::string::npos;
        },
        60000, "the written configuration in the device"))
        << DeviceConfig("10.77.0.2");
    std::string config = DeviceConfig("10.77.0.2");
    EXPECT_NE(config.find("Language = 3"), std::string::npos);
    EXPECT_NE(config.find("Routes-01 = 10.9.0.0\\r\\n      Routes-02 = 255.255.0.0\\r\\n"
                          "      Routes-03 = LAB\\r\\n      Routes-04 = 2"),
              std::string::npos)
        << config;
    // What the user did not touch stays as the device had it.
    EXPECT_NE(config.find("Contact = it@office.example"), std::string::npos);
    EXPECT_NE(config.find("UptimeCounter = 18234"), std::string::npos);
    EXPECT_NE(config.find("RuleTable-01 = AllowWeb"), std::string::npos);
    ASSERT_TRUE(WaitUntilQuiet([&] { return program.Idle(); }, 60000, "the end of the write"));
    program.Close();
}

// ---------------------------------------------------------------------------------------------
// The setup wizard and several devices at once

TEST(NetnsShell, SetupWizardToFinishWritesTheDevice) {
    REQUIRE_NETNS();
    NetnsProgram program({kOffice}, "DontAskForUploadConfig=1\r\n");
    CopyWizardSet(program);
    ASSERT_TRUE(program.Run());
    HWND sheet = StartSetupWizard(program, "Setup Wizard for Office", 0); // Internet access
    ASSERT_TRUE(sheet != NULL);
    ASSERT_TRUE(WizardPage(sheet, "Edit", "0.0.0.0", "the internet access page"));
    Type(Child(CurrentPage(sheet), "Edit", "0.0.0.0"), "10.77.0.254");
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    ASSERT_TRUE(WizardPage(sheet, "Edit", "10.77.0.100", "the address range page"));
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    ASSERT_TRUE(WaitUntilQuiet([&] { return !Child(CurrentPage(sheet), "Edit", ""); }, kWaitMs,
                          "the last page"));
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    ASSERT_TRUE(WaitUntilQuiet(
        [&] {
            return DeviceConfig("10.77.0.2").find("Gateway = 10.77.0.254") != std::string::npos;
        },
        60000, "the wizard's configuration in the device"))
        << DeviceConfig("10.77.0.2");
    std::string config = DeviceConfig("10.77.0.2");
    EXPECT_NE(config.find("DhcpMode = 1"), std::string::npos);
    EXPECT_NE(config.find("Location = Head office, second floor"), std::string::npos);
    ASSERT_TRUE(WaitUntilQuiet([&] { return program.Idle(); }, 60000, "the end of the write"));
    program.Close();
}

TEST(NetnsShell, AnEmptyRouterOpensOnDefaultAndIsThenOfferedTheOtherWizards) {
    REQUIRE_NETNS();
    NetnsProgram program({kWarehouse}, "DontAskForUploadConfig=1\r\n");
    CopyWizardSet(program);
    // The router reports no address of its own: its configuration is empty.
    ASSERT_TRUE(program.Run([] { SimSet("\"ip_address\": \"0.0.0.0\"", "10.77.0.3"); }));
    program.Command(CMD_WIZARD);
    HWND sheet = program.Dialog("Setup Wizard for Warehouse", kWaitMs);
    ASSERT_TRUE(sheet != NULL) << "no setup wizard";
    // Straight on DEFAULT's first page: the device name, no list of wizards.
    ASSERT_TRUE(WizardPage(sheet, "Edit", "Warehouse", "DEFAULT's first page"));
    EXPECT_TRUE(Child(CurrentPage(sheet), "ListBox", "") == NULL);
    Type(Child(CurrentPage(sheet), "Edit", "Warehouse"), "Depot");
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    ASSERT_TRUE(WizardPage(sheet, "Edit", "255.255.255.0", "the local network page"));
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    ASSERT_TRUE(WaitUntilQuiet(
        [&] { return DeviceConfig("10.77.0.3").find("Name = Depot") != std::string::npos; }, 60000,
        "the DEFAULT wizard's configuration in the device"))
        << DeviceConfig("10.77.0.3");
    // After the write the other wizards are offered at once.
    HWND again = NULL;
    ASSERT_TRUE(WaitUntilQuiet(
        [&] {
            again = program.Dialog("Setup Wizard for", 100);
            return again && Child(CurrentPage(again), "ListBox", "") != NULL;
        },
        60000, "the wizard list after DEFAULT"));
    PostMessageA(again, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    ASSERT_TRUE(WaitUntilQuiet([&] { return program.Idle() && !IsWindow(again); }, 60000,
                          "the end of the wizard"));
    program.Close();
}

TEST(NetnsShell, TwoRoutersConfiguredTogetherAskBeforeADifferingValueChangesAndBothAreWritten) {
    REQUIRE_NETNS();
    NetnsProgram program({kOffice, kWarehouse}, "DontAskForUploadConfig=1\r\n");
    ASSERT_TRUE(program.Run());
    // The warehouse router stands in another place.
    SimSet("\"config_text\": \"[OLVARN R-200 DSL]\\r\\n    Name = Warehouse\\r\\n"
           "    Location = Storage hall\\r\\n    Contact = it@office.example\\r\\n"
           "    LanAddress = 10.77.0.3\\r\\n    LanNetmask = 255.255.255.0\\r\\n\"",
           "10.77.0.3");
    program.Command(CMD_CONFIGURE);
    HWND sheet = program.Dialog("Office, ... Configuration", kWaitMs);
    ASSERT_TRUE(sheet != NULL) << "no configuration sheet for both routers";
    HWND page = CurrentPage(sheet);
    ASSERT_TRUE(page != NULL);
    // The contact is the same on both and shows; the location differs and shows empty.
    ASSERT_TRUE(Child(page, "Edit", "it@office.example") != NULL) << "the common contact";
    EXPECT_TRUE(Child(page, "Edit", "Head office, second floor") == NULL);
    EXPECT_TRUE(Child(page, "Edit", "Storage hall") == NULL);
    // The name is not edited together: its field is disabled and empty.
    HWND name = Child(page, "Edit", "", 0);
    ASSERT_TRUE(name != NULL);
    EXPECT_FALSE(IsWindowEnabled(name));
    HWND location = Child(page, "Edit", "", 1);
    ASSERT_TRUE(location != NULL) << "the empty location field";
    Type(location, "Lab");
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    HWND ask = program.Dialog("Warning", kWaitMs);
    ASSERT_TRUE(ask != NULL) << "no question before the change";
    PostMessageA(ask, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(WaitUntilQuiet(
        [&] {
            return DeviceConfig("10.77.0.2").find("Location = Lab\\r\\n") != std::string::npos &&
                   DeviceConfig("10.77.0.3").find("Location = Lab\\r\\n") != std::string::npos;
        },
        60000, "the new location in both routers"))
        << DeviceConfig("10.77.0.2") << DeviceConfig("10.77.0.3");
    // Each router keeps its own name.
    EXPECT_NE(DeviceConfig("10.77.0.2").find("Name = Office"), std::string::npos);
    EXPECT_NE(DeviceConfig("10.77.0.3").find("Name = Warehouse"), std::string::npos);
    ASSERT_TRUE(WaitUntilQuiet([&] { return program.Idle(); }, 60000, "the end of the write"));
    program.Close();
}

TEST(NetnsShell, AFailedWriteIsKeptInAFileWithHiddenValuesEncoded) {
    REQUIRE_NETNS();
    NetnsProgram program({kGateway}, "DontAskForUploadConfig=1\r\n");
    // A device that takes no encoded values: its text holds the password in the clear.
    ASSERT_TRUE(program.Run([] { SimSet("\"config_status\": 0", "10.77.0.4"); }));
    program.Command(CMD_CONFIGURE);
    HWND sheet = program.Dialog("Gateway Configuration", kWaitMs);
    ASSERT_TRUE(sheet != NULL) << "no configuration sheet";
    HWND location = Child(CurrentPage(sheet), "Edit", "Server room");
    ASSERT_TRUE(location != NULL);
    Type(location, "Kept in a file");
    // The device stops answering before the write.
    SimSet("\"ignore_requests\": 1000", "10.77.0.4");
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    HWND retry = program.Dialog("Brontavel", 120000);
    ASSERT_TRUE(retry != NULL) << "no question after the failed write";
    PostMessageA(retry, WM_COMMAND, IDNO, 0);
    HWND save = program.Dialog("Save Configuration of Gateway To", kWaitMs);
    ASSERT_TRUE(save != NULL) << "no offer to keep the configuration in a file";
    const std::string file = program.dir.File("gateway.qvf");
    ChooseFile(save, file);
    ASSERT_TRUE(WaitUntilQuiet([&] { return FileExists(file) && program.Idle(); }, kWaitMs,
                               "the kept configuration file"));
    const std::string text = ReadText(file);
    EXPECT_EQ(text.rfind("(Configuration of 'Gateway' from ", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\r\n(4.10.0002) (0x"), std::string::npos);
    EXPECT_NE(text.find("Location = Kept in a file"), std::string::npos);
    EXPECT_NE(text.find(std::string("Password == ") + xUtilEncodePassword("olvarn")),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("olvarn"), std::string::npos) << "the password is in the file in the clear";
    program.Close();
}

TEST(NetnsShell, SetupWizardWithoutAWizardForTheDeviceSaysSoAndReleasesTheRead) {
    REQUIRE_NETNS();
    NetnsProgram program({kOffice}); // no wizard files beside the program
    ASSERT_TRUE(program.Run());
    program.Command(CMD_WIZARD);
    HWND box = program.Dialog("Error", kWaitMs);
    ASSERT_TRUE(box != NULL) << "no message after the wizard's read";
    EXPECT_NE(Child(box, "Static", "No setup wizard available for this device type."), (HWND)NULL);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    // The configuration read for it was released: the device was read once.
    ASSERT_TRUE(WaitUntilQuiet([&] { return !IsWindow(box) && program.Idle(); }, kWaitMs,
                          "the release after the message"));
    EXPECT_EQ(CountOf(SimLogText(), "\"file\": \"readconfig\""), 1u);
    program.Close();
}
