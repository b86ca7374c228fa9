// The main window frame in the test process: size, layout settings, menu and toolbar rules,
// status texts and the device dialogs driven with their controls.
#include <winsock2.h>

#include "shelltest.h"

#include <prsht.h>
#include <algorithm>
#include <string.h>

using MainWindow = MainWindowFixture;

// Small work areas lose a fixed margin of 20 in width and 10 in height: 640 x 480 gives 620 x 470
// and 600 x 400 gives 580 x 390. The large one leaves far more room free, 908 of 1024 in width.
TEST(MainWindowSize, DefaultFromTheWorkArea) {
    const struct {
        RECT work;
        int width, height;
    } cases[] = {
        {{0, 0, 1024, 738}, 908, 664},
        {{0, 0, 640, 480}, 620, 470},
        {{0, 0, 600, 400}, 580, 390},
    };
    for (const auto& c : cases) {
        // Both start at zero, so a size that the call leaves unset fails the comparison.
        int w = 0, h = 0;
        MainWindowDefaultSize(&c.work, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

// Searches the popups of the menu too. An id that is not in the menu gives (UINT)-1, which has the
// grey and check bits set as well, so a removed item is told by comparing with -1 and not by
// testing a flag.
static UINT MenuState(HMENU menu, UINT id) {
    return GetMenuState(menu, id, MF_BYCOMMAND);
}

// Walks one window through three selections (none, one IP device, IP and serial together) and then
// a change of view, reading the menu after each.
TEST_F(MainWindow, MenuRulesFollowTheSelection) {
    SetUpProgram("[DeviceList]\r\nCount=2\r\n1_Name=A\r\n1_Parameters=0;;IP;10.0.0.1;10;\r\n"
                 "2_Name=S\r\n2_Parameters=0;;COM;COM1;\r\n");
    HMENU menu = GetMenu(window);
    HMENU popups = (HMENU)GetWindowLongPtrA(window, GWLP_USERDATA);
    SetFocus(List());
    // Windows sends WM_INITMENU when a user opens the menu. Here nobody does, so it is sent by
    // hand after each change; without it the states read below would be those of the step before.
    SendMessageA(window, WM_INITMENU, (WPARAM)menu, 0);
    EXPECT_EQ(MenuState(menu, CMD_CONFIGURE), (UINT)-1); // removed without a selection
    EXPECT_TRUE(MenuState(menu, CMD_DELETE_DEVICE) & MF_GRAYED);
    EXPECT_FALSE(MenuState(menu, CMD_NEW_DEVICE) & MF_GRAYED);
    EXPECT_TRUE(MenuState(menu, CMD_VIEW_DETAILS) & MF_CHECKED);
    EXPECT_TRUE(MenuState(menu, CMD_AUTO_ARRANGE) & MF_GRAYED); // details view
    EXPECT_TRUE(MenuState(menu, CMD_NEW_FOLDER) & MF_GRAYED);   // tree hidden

    // Row 0 is the IP device A, row 1 the serial device S, in the order of the device list.
    ListView_SetItemState(List(), 0, LVIS_SELECTED, LVIS_SELECTED);
    SendMessageA(window, WM_INITMENU, (WPARAM)menu, 0);
    HMENU device = GetSubMenu(menu, 0);
    // The item is checked by position as well as by id: with a device selected it comes back as
    // the first entry of the first popup, and as the default one.
    EXPECT_EQ(GetMenuItemID(device, 0), (UINT)CMD_CONFIGURE);
    EXPECT_EQ(GetMenuDefaultItem(device, FALSE, 0), (UINT)CMD_CONFIGURE);
    EXPECT_FALSE(MenuState(menu, CMD_PROPERTIES) & MF_GRAYED);
    EXPECT_FALSE(MenuState(menu, CMD_MONITOR) & MF_GRAYED);

    // A serial device among the selection greys the IP-only commands.
    ListView_SetItemState(List(), 1, LVIS_SELECTED, LVIS_SELECTED);
    SendMessageA(window, WM_INITMENU, (WPARAM)menu, 0);
    EXPECT_TRUE(MenuState(menu, CMD_MONITOR) & MF_GRAYED);
    EXPECT_TRUE(MenuState(menu, CMD_SET_TIME) & MF_GRAYED);
    EXPECT_TRUE(MenuState(menu, CMD_PROPERTIES) & MF_GRAYED);
    // Check is not limited to IP devices, so it stays usable with the mixed selection.
    EXPECT_FALSE(MenuState(menu, CMD_CHECK) & MF_GRAYED);

    // Auto Arrange was grey in the details view; the icon view must enable it.
    SendMessageA(window, WM_COMMAND, CMD_VIEW_ICONS, 0);
    SendMessageA(window, WM_INITMENU, (WPARAM)menu, 0);
    EXPECT_TRUE(MenuState(menu, CMD_VIEW_ICONS) & MF_CHECKED);
    EXPECT_FALSE(MenuState(menu, CMD_AUTO_ARRANGE) & MF_GRAYED);
    (void)popups;
}

// A device with several firmware images gets a popup of images in place of the plain upload item.
// The indexes in the record count from 0 and the menu texts from 1, so testImage 1 appears as
// "(2)".
TEST_F(MainWindow, FirmwareImagesReplaceTheUploadItem) {
    SetUpProgram("");
    DeviceEntry* d = MakeIpDevice("Tandem", "10.0.0.5");
    d->status = DEV_STATUS_OK;
    d->flags = DEVFLAG_MULTI_IMAGE;
    d->firmwareStatus.imageCount = 2;
    d->firmwareStatus.activeImage = 0;
    d->firmwareStatus.testImage = 1;
    // Versions and dates are runs of zero-terminated strings, one per image. The 8 bytes hold
    // "5.10" and "*" with their terminators; the 12 bytes of dates below hold "01.02.2004" and an
    // empty string. The image with version "*" is the one shown as "<empty>" and greyed.
    memcpy(d->firmwareStatus.imageVersions, "5.10\0*\0", 8);
    memcpy(d->firmwareStatus.imageDates, "01.02.2004\0\0", 12);
    // No separate selection step follows: the menu rules below rely on the device being selected
    // as it is added.
    DevListAddDevice(window, d, NULL, 1);
    HMENU menu = GetMenu(window);
    SendMessageA(window, WM_INITMENU, (WPARAM)menu, 0);
    EXPECT_EQ(MenuState(menu, CMD_FIRMWARE_UPLOAD), (UINT)-1);
    HMENU popups = (HMENU)GetWindowLongPtrA(window, GWLP_USERDATA);
    // The images popup is reached through the menu handle kept in the window's user data, not
    // through the menu bar.
    HMENU images = GetSubMenu(popups, POPUP_IMAGES);
    char text[128];
    GetMenuStringA(images, CMD_ACTIVATE_TEST, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Activate Firmware running in Test Mode (2)");
    EXPECT_TRUE(MenuState(images, CMD_IMAGE_FIRST) & MF_CHECKED);
    GetMenuStringA(images, CMD_IMAGE_FIRST + 1, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&2 <empty>");
    EXPECT_TRUE(MenuState(images, CMD_IMAGE_FIRST + 1) & MF_GRAYED);
    // Without the selection the upload item is back.
    DevListSelectAll(window, 0);
    SendMessageA(window, WM_INITMENU, (WPARAM)menu, 0);
    EXPECT_NE(MenuState(menu, CMD_FIRMWARE_UPLOAD), (UINT)-1);
    GetMenuStringA(menu, CMD_FIRMWARE_UPLOAD, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Firmware Upload");
}

// SB_GETTEXTA takes no buffer size, so the length is asked for first. It does not count the
// terminator: 511 characters still fit the 512 bytes, and a longer text comes back as an empty
// string.
static std::string StatusPart(HWND status, int part) {
    char text[512] = "";
    if (LOWORD(SendMessageA(status, SB_GETTEXTLENGTHA, part, 0)) < sizeof text)
        SendMessageA(status, SB_GETTEXTA, part, (LPARAM)text);
    return text;
}

// Follows the status text from no selection to one device, two devices, and one device whose
// record changes while it stays selected.
TEST_F(MainWindow, StatusBarTellsWhatIsSelected) {
    SetUpProgram("");
    HWND status = GetDlgItem(window, IDC_STATUS);
    DeviceEntry* a = MakeIpDevice("Alpha", "10.0.0.1");
    a->status = DEV_STATUS_OK;
    strcpy(a->deviceType, "R-200");
    strcpy(a->firmwareVersion, "3.40");
    strcpy(a->serialNumber, "123456");
    DevListAddDevice(window, a, NULL, 0);
    DevListAddDevice(window, MakeIpDevice("Beta", "10.0.0.2"), NULL, 0);
    DevListSelectAll(window, 0);
    ShowSelectionStatus(window, 0);
    EXPECT_EQ(StatusPart(status, 0), "2 Device(s)");
    ListView_SetItemState(List(), 0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(StatusPart(status, 0), "Alpha (R-200)");
    // Only the first ten characters, "Ver. 3.40 " with its closing space, are compared; what
    // follows the version is left open.
    EXPECT_EQ(StatusPart(status, 1).substr(0, 10), "Ver. 3.40 ");
    ListView_SetItemState(List(), 1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(StatusPart(status, 0), "2 Devices selected");
    // A new device that its check makes known shows at once, without another click.
    ListView_SetItemState(List(), 0, 0, LVIS_SELECTED);
    // This is the list's own record, not a copy made by the test, so the fields are changed in
    // place and DevListUpdateDevice then tells the window. Beta is the only device still selected.
    DeviceEntry* b = DevListRecordAt(List(), 1);
    ASSERT_TRUE(b != NULL);
    b->status = DEV_STATUS_OK;
    strcpy(b->deviceType, "R-310");
    strcpy(b->firmwareVersion, "4.10");
    DevListUpdateDevice(b);
    // Lets waiting messages run before the text is read, in case the update reaches the status bar
    // through the queue.
    Pump();
    EXPECT_EQ(StatusPart(status, 0), "Beta (R-310)");
    // Menu help of a command, formatted with the product name.
    SendMessageA(window, WM_MENUSELECT, MAKEWPARAM(CMD_EXIT, MF_STRING), (LPARAM)GetMenu(window));
    // In simple mode the bar shows one text over its whole width, which hides the parts without
    // losing them.
    EXPECT_TRUE(SendMessageA(status, SB_ISSIMPLE, 0, 0));
    EXPECT_EQ(StatusPart(status, 0), "Closes Brontavel.");
    // The menu closed: back to the parts.
    SendMessageA(window, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    // Flags of 0xFFFF with no menu handle are how Windows reports a closed menu.
    EXPECT_FALSE(SendMessageA(status, SB_ISSIMPLE, 0, 0));
}

// Changes the layout through the menu commands, closes the window so that the settings are
// written, checks the INI values, then starts again and checks that the new window took them over.
TEST_F(MainWindow, LayoutSettingsSurviveARestart) {
    SetUpProgram("");
    SendMessageA(window, WM_COMMAND, CMD_VIEW_TREE, 0);
    SendMessageA(window, WM_COMMAND, CMD_VIEW_TOOLBAR, 0);
    SendMessageA(window, WM_COMMAND, CMD_VIEW_SMALLICONS, 0);
    SendMessageA(window, WM_COMMAND, CMD_AUTO_ARRANGE, 0);
    MoveWindow(window, 10, 20, 700, 500, TRUE);
    RECT tree;
    // Measured after the resize and before the window closes, since afterwards there is no tree
    // left to measure.
    GetWindowRect(Tree(), &tree);
    CloseAndSave();
    const std::string ini = ShellIniFile;
    EXPECT_EQ(IniValue(ini, "Window", "ShowToolBar"), "0");
    EXPECT_EQ(IniValue(ini, "Window", "ShowStatusBar"), "1");
    EXPECT_EQ(IniValue(ini, "Window", "ViewStyle"), "2");
    EXPECT_EQ(IniValue(ini, "Window", "AutoArrange"), "256");
    EXPECT_EQ(IniValue(ini, "Window", "XSize"), "700");
    // The value holds the visible flag and the width, separated by a comma.
    EXPECT_EQ(IniValue(ini, "Window", "FolderTree"), "1," + std::to_string(tree.right - tree.left));
    std::string columns = IniValue(ini, "Window", "ListColumns");
    // Three commas mean four fields. The widths themselves are not compared.
    EXPECT_EQ(std::count(columns.begin(), columns.end(), ','), 3) << columns;
    SetUpProgram("");
    EXPECT_TRUE(IsWindowVisible(Tree()));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDC_TOOLBAR)));
    // The same 2 that was saved as ViewStyle for the small icons.
    EXPECT_EQ(DevListViewStyle(window, -1), 2);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, 700);
}

// The tree has to be visible for this test, because New Folder is grey while it is hidden; the
// FolderTree setting opens it.
TEST_F(MainWindow, NewFoldersGetNumberedNames) {
    SetUpProgram("[Window]\r\nFolderTree=1,150\r\n");
    SetFocus(Tree());
    for (int i = 0; i < 3; i++) {
        SendMessageA(window, WM_COMMAND, CMD_NEW_FOLDER, 0);
        // A new folder starts with its label in edit mode. FALSE ends the edit and keeps the text;
        // TRUE would cancel it.
        TreeView_EndEditLabelNow(Tree(), FALSE);
        // Back to the root before the next round, so that all three folders are made side by side.
        // The loop below visits just the direct children of the root and would miss a nested one.
        TreeView_SelectItem(Tree(), DevListRoot(window));
    }
    char text[64];
    std::vector<std::string> names;
    for (HTREEITEM c = TreeView_GetChild(Tree(), DevListRoot(window)); c;
         c = TreeView_GetNextSibling(Tree(), c)) {
        DevListFolderName(Tree(), c, text, sizeof text);
        names.push_back(text);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"New Folder", "New Folder (2)", "New Folder (3)"}));
}

// ---------------------------------------------------------------------------------------------
// Device dialogs

static void SetComboText(HWND dialog, int id, const char* text) {
    SetDlgItemTextA(dialog, id, text);
}

// The sheet is modal, so DevicePropertiesSheet returns only after it closes. The steps that
// operate it must therefore be armed before the call, and DialogStepsDone proves afterwards that
// the expected dialogs really appeared.
TEST_F(MainWindow, NewDeviceSheetCreatesTheRecordOnlyOnOk) {
    SetUpProgram("");
    // Cancel leaves nothing behind.
    ArmDialogSteps(
        {{"New Device", [](HWND sheet) { PropSheet_PressButton(sheet, PSBTN_CANCEL); }}});
    EXPECT_TRUE(DevicePropertiesSheet(window, NULL) == NULL);
    EXPECT_EQ(DialogStepsDone(), 1u);

    // An empty address keeps the sheet open with a warning; then a short address is made
    // canonical with its port.
    int passwordHidden = 0;
    // The steps run in this order. The first and third meet the same sheet, which the refused OK
    // has left open.
    ArmDialogSteps({
        {"New Device",
         [&](HWND sheet) {
             HWND page = PropSheet_GetCurrentPageHwnd(sheet);
             passwordHidden =
                 (GetWindowLongA(GetDlgItem(page, IDC_PASSWORD), GWL_STYLE) & ES_PASSWORD) != 0;
             // PropSheet_PressButton posts its message, so this step returns before the sheet acts
             // on it and the warning can be answered by the next step.
             PropSheet_PressButton(sheet, PSBTN_OK);
         }},
        {"Warning", [](HWND box) { SendMessageA(box, WM_COMMAND, IDOK, 0); }},
        {"New Device",
         [](HWND sheet) {
             HWND page = PropSheet_GetCurrentPageHwnd(sheet);
             SetComboText(page, IDC_ADDRESS, "127.5:1069");
             SetDlgItemTextA(page, IDC_PASSWORD, "geheim");
             SetDlgItemTextA(page, IDC_DESCRIPTION, "Rack 2");
             PropSheet_PressButton(sheet, PSBTN_OK);
         }},
    });
    // The record is not in the device list yet, so it belongs to the caller, who frees it at the
    // end.
    DeviceEntry* d = DevicePropertiesSheet(window, NULL);
    EXPECT_EQ(DialogStepsDone(), 3u);
    ASSERT_TRUE(d != NULL);
    EXPECT_TRUE(passwordHidden);
    in_addr a;
    a.s_addr = d->ipAddress;
    EXPECT_STREQ(inet_ntoa(a), "127.0.0.5");
    EXPECT_EQ(d->tftpPort, 1069);
    // Timeout, start-up check and name were not entered in the sheet; these are the values a new
    // record gets by itself.
    EXPECT_EQ(d->tftpTimeout, 10);
    EXPECT_EQ(d->checkAtStart, 1);
    EXPECT_STREQ(d->name, "Unknown");
    EXPECT_STREQ(d->password, "geheim");
    EXPECT_STREQ(d->description, "Rack 2");
    // The list of recent addresses keeps the text as it was typed, not the canonical form, and
    // closes each entry with a semicolon.
    EXPECT_EQ(IniValue(ShellIniFile, "Options", "OlvarnAddressMRU"), "127.5:1069;");
    DevListFreeRecord(d);
}

// Opens the sheet on a record that is already in the list, reads what the page shows, then
// switches the device to the serial port and accepts.
TEST_F(MainWindow, PropertiesOfAnExistingDevice) {
    SetUpProgram("");
    DeviceEntry* d = MakeIpDevice("Office", "10.1.0.2");
    d->tftpPort = 1069;
    d->tftpTimeout = 20;
    strcpy(d->password, "pw");
    d->status = DEV_STATUS_OK;
    strcpy(d->deviceType, "R-200");
    strcpy(d->firmwareVersion, "3.40");
    DevListAddDevice(window, d, NULL, 1);
    std::string title, address, timeout, password;
    int rows = 0;
    ArmDialogSteps({{"Office Properties", [&](HWND sheet) {
                         char text[128];
                         GetWindowTextA(sheet, text, sizeof text);
                         title = text;
                         HWND page = PropSheet_GetCurrentPageHwnd(sheet);
                         GetDlgItemTextA(page, IDC_ADDRESS, text, sizeof text);
                         address = text;
                         GetDlgItemTextA(page, IDC_TIMEOUT, text, sizeof text);
                         timeout = text;
                         // Switching to the serial port and back keeps the check box as it was.
                         SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_KIND_SERIAL, BN_CLICKED), 0);
                         // The BN_CLICKED sent above only notifies the page and does not move the
                         // mark of the radio buttons, so that is set here too.
                         CheckRadioButton(page, IDC_KIND_IP, IDC_KIND_DIALUP, IDC_KIND_SERIAL);
                         PropSheet_SetCurSel(sheet, NULL, 1);
                         // Asked for again after the switch, because each page is a window of its
                         // own and the earlier handle still means the first page.
                         HWND info = PropSheet_GetCurrentPageHwnd(sheet);
                         rows = ListView_GetItemCount(GetDlgItem(info, IDC_INFO_LIST));
                         PropSheet_PressButton(sheet, PSBTN_OK);
                     }}});
    // An existing device is edited in place: the same pointer comes back. The list still holds it,
    // so the test does not free it.
    EXPECT_TRUE(DevicePropertiesSheet(window, d) == d);
    EXPECT_EQ(title, "Office Properties");
    EXPECT_EQ(address, "10.1.0.2:1069");
    EXPECT_EQ(timeout, "20");
    EXPECT_EQ(rows, 4); // name, device, firmware, software options ("none")
    EXPECT_EQ(d->interfaceKind, DEVICE_IF_SERIAL);
    // The change to the serial port clears the IP address but keeps the password.
    EXPECT_EQ(d->ipAddress, 0u);
    EXPECT_STREQ(d->password, "pw");
}

TEST(Addresses, CanonicalForms) {
    const struct {
        const char* text;
        const char* canonical;
        int port;
    } cases[] = {
        {"10.1.2:1069", "10.1.0.2:1069", 1069},
        {"192.168.000.001", "192.168.0.1", 0},
        {"10.1.2.3:0", "10.1.2.3", 0},
        {"999.1.1.1", "255.255.255.255", 0},
    };
    for (const auto& c : cases) {
        char out[64];
        // Starts at a value no case expects, so an address without a port must actively set it to
        // 0.
        uint16_t port = 7;
        ShellCanonicalAddress(c.text, &port, out, sizeof out);
        EXPECT_STREQ(out, c.canonical) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

// Turns the local search off, checks that OK is then disabled, turns the remote search on, and
// accepts. The choice must arrive both in the request and in the INI file.
TEST_F(MainWindow, FindDialogNeedsOnePlaceAndRemembersTheChoice) {
    SetUpProgram("");
    SearchRequest* request = SearchRequestNew();
    int okWhenNone = -1;
    ArmDialogSteps(
        {{"Find Devices", [&](HWND dialog) {
              // CheckDlgButton changes the mark without notifying the dialog, so the click message
              // that makes it update OK is sent separately.
              CheckDlgButton(dialog, IDC_FIND_LAN, BST_UNCHECKED);
              SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FIND_LAN, BN_CLICKED), 0);
              okWhenNone = IsWindowEnabled(GetDlgItem(dialog, IDOK));
              CheckDlgButton(dialog, IDC_FIND_REMOTE, BST_CHECKED);
              SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FIND_REMOTE, BN_CLICKED), 0);
              SetDlgItemTextA(dialog, IDC_FIND_ADDRESS, "127.1");
              SetDlgItemTextA(dialog, IDC_FIND_NETMASK, "255.255.255.0");
              // Letters do not reach the address field.
              HWND edit = FindWindowExA(GetDlgItem(dialog, IDC_FIND_ADDRESS), NULL, "Edit", NULL);
              SendMessageA(edit, WM_CHAR, 'x', 0);
              SendMessageA(dialog, WM_COMMAND, IDOK, 0);
          }}});
    EXPECT_EQ(ShellDialogBox(window, IDD_FIND, FindDevicesDlgProc, (LPARAM)request), 1);
    EXPECT_EQ(okWhenNone, 0);
    EXPECT_EQ(request->searchFlags, (uint32_t)SEARCH_WAN);
    in_addr a;
    a.s_addr = request->remoteAddress;
    EXPECT_STREQ(inet_ntoa(a), "127.0.0.1");
    EXPECT_EQ(IniValue(ShellIniFile, "Options", "SearchFlags"), "0;0;1");
    // Also proves that the letter was refused: an accepted 'x' would be part of the stored text.
    // The request holds the completed form, 127.0.0.1.
    EXPECT_EQ(IniValue(ShellIniFile, "Options", "SearchAddressMRU"), "127.1;");
    free(request);
}

// The dialog works directly on the record passed as its parameter and returns that same pointer on
// OK.
TEST_F(MainWindow, PasswordDialogHidesThePasswordAndSetsItsSaveFlag) {
    SetUpProgram("");
    DeviceEntry* d = MakeIpDevice("Gate", "10.0.0.1");
    strcpy(d->password, "old");
    std::string title;
    int hidden = 0;
    ArmDialogSteps({{"Password needed for Gate", [&](HWND dialog) {
                         char text[128];
                         GetWindowTextA(dialog, text, sizeof text);
                         title = text;
                         hidden = (GetWindowLongA(GetDlgItem(dialog, IDC_PW_EDIT), GWL_STYLE) &
                                   ES_PASSWORD) != 0;
                         SetDlgItemTextA(dialog, IDC_PW_EDIT, "new");
                         SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                     }}});
    EXPECT_EQ(ShellDialogBox(window, IDD_PASSWORD, PasswordDlgProc, (LPARAM)d), (INT_PTR)d);
    EXPECT_EQ(title, "Password needed for Gate");
    EXPECT_TRUE(hidden);
    EXPECT_STREQ(d->password, "new");
    EXPECT_EQ(d->passwordUnsaved, 1);
    DevListFreeRecord(d);
}

// The clock string is hour, minute, second, day, month and four-digit year without separators. The
// test accepts the dialog unchanged, so the same moment must be written back.
TEST_F(MainWindow, DateTimeDialogShowsTheDeviceClockAndWritesIt) {
    SetUpProgram("");
    DeviceEntry* d = MakeIpDevice("Clock", "10.0.0.1");
    d->flags = DEVFLAG_HAS_CLOCK | DEVFLAG_CLOCK_VALID;
    strcpy(d->cSysTime, "23595931122003"); // 23:59:59 on 31.12.2003
    DeviceChain chain = {1, d};
    int hour = -1, year = -1, day = -1;
    ArmDialogSteps({{"Date/Time of Clock", [&](HWND dialog) {
                         int m, s, mo;
                         xUtilGetTime(GetDlgItem(dialog, IDC_DT_TIME), &hour, &m, &s);
                         xUtilGetDate(GetDlgItem(dialog, IDC_DT_DATE), &mo, &day, &year);
                         SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                     }}});
    EXPECT_EQ(ShellDialogBox(window, IDD_DATETIME, DeviceTimeDlgProc, (LPARAM)&chain),
              (INT_PTR)&chain);
    EXPECT_EQ(hour, 23);
    EXPECT_EQ(year, 2003);
    // Characters 4 and 5, the seconds, are left out of the comparison; the date starts at
    // character 6.
    EXPECT_EQ(std::string(d->cSysTime).substr(0, 4), "2359");
    EXPECT_EQ(std::string(d->cSysTime).substr(6), "31122003");
    DevListFreeRecord(d);
}

// OK is pressed without touching anything. The page must not fall back to another kind of
// connection just because the button for dial-up is disabled.
TEST_F(MainWindow, DialUpDeviceKeepsItsSettingsWhileDialUpIsUnavailable) {
    SetUpProgram("");
    // Must be set before the sheet opens, since the page is checked for the disabled button as
    // soon as it appears.
    ShellDialupAvailable = 0;
    DeviceEntry* d = DevListNewRecord();
    strcpy(d->name, "Remote");
    // After the kind, RAS, come the entry name, the phone number and the hang-up delay, which are
    // the values compared at the end.
    DevListParseParameters("0;;RAS;Remote site;0301234;45;", d);
    int kindDisabled = 0;
    ArmDialogSteps({{"Remote Properties", [&](HWND sheet) {
                         HWND page = PropSheet_GetCurrentPageHwnd(sheet);
                         kindDisabled = !IsWindowEnabled(GetDlgItem(page, IDC_KIND_DIALUP));
                         PropSheet_PressButton(sheet, PSBTN_OK);
                     }}});
    EXPECT_TRUE(DevicePropertiesSheet(window, d) == d);
    EXPECT_TRUE(kindDisabled);
    EXPECT_EQ(d->interfaceKind, DEVICE_IF_DIALUP);
    EXPECT_STREQ(d->phoneNumber, "0301234");
    EXPECT_STREQ(d->rasEntryName, "Remote site");
    EXPECT_EQ(d->hangUpDelay, 45);
    DevListFreeRecord(d);
}

TEST_F(MainWindow, HelpWithoutItsFileSaysSoInsteadOfCallingWinHelp) {
    SetUpProgram("");
    // Ends the test at once if the file exists, because the command would then have help to open
    // and no message to show.
    ASSERT_FALSE(FileExists(ShellHelpFile));
    std::string text;
    ArmDialogSteps({{"Brontavel", [&](HWND box) {
                         char buffer[512];
                         GetDlgItemTextA(box, 10005, buffer, sizeof buffer);
                         text = buffer;
                         SendMessageA(box, WM_COMMAND, IDOK, 0);
                     }}});
    // Returns only once the message box is closed, so the armed step has to answer it from inside
    // this call.
    SendMessageA(window, WM_COMMAND, CMD_HELP_TOPICS, 0);
    EXPECT_EQ(DialogStepsDone(), 1u);
    EXPECT_EQ(text, std::string("The help file ") + ShellHelpFile + " is missing.");
}

// The outer width, borders included. The right edge of a window rectangle is exclusive, so the
// difference is exact.
static int WidthOf(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return r.right - r.left;
}

// SplitterDrag reads the mouse from the message queue until the drag ends. The moves and the
// ending message are therefore posted first; without an ending message the call would go on
// waiting.
TEST_F(MainWindow, SplitterStopsAtTheListEdgeAndEscapeRestoresIt) {
    SetUpProgram("[Window]\r\nFolderTree=1,150\r\nXPos=0\r\nYPos=0\r\nXSize=600\r\nYSize=400\r\n");
    int tree = WidthOf(Tree());
    RECT listClient;
    // Taken before the drag, which narrows the list.
    GetClientRect(List(), &listClient);
    int x = tree + 1; // in the gap between tree and list
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(x + 5000, 50));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x + 5000, 50));
    SplitterDrag(window, x);
    // The pointer goes 5000 past the start, but the tree can grow only by the list's client width:
    // with a tree of 150 and a list of 400 it would stop at 550.
    EXPECT_EQ(WidthOf(Tree()), tree + listClient.right);
    int wide = WidthOf(Tree());
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(wide - 100, 50));
    // Escape takes the place of the button release, so the move 100 to the left is undone and the
    // width from before this drag returns.
    PostMessageA(window, WM_CHAR, 27, 0);
    SplitterDrag(window, wide + 1);
    EXPECT_EQ(WidthOf(Tree()), wide);
}
