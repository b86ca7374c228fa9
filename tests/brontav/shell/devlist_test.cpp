// The device list model in a real main window: folders, rows, chains, sorting, moves, the
// settings file, the old list import and the search merge.
#include <winsock2.h>

#include "brontav/shell/persistfile.h"
#include "shelltest.h"

#include <string.h>

#include <vector>

// Two devices lie in the root, three in Branch and none in Branch/Office, five together. The
// folder path is the part of the section name after "DeviceList/", and a section with Count=0
// still stands for a folder.
static const char kTree[] =
    "[Options]\r\nCurrentFolder=\r\n"
    "[DeviceList]\r\nCount=2\r\n"
    "1_Name=Alpha\r\n1_Description=first\r\n1_Parameters=0;;IP;10.0.0.2;10;\r\n"
    "2_Name=Beta\r\n2_Description=second\r\n2_Parameters=1;;COM;COM2;\r\n"
    "[DeviceList/Branch]\r\nCount=3\r\n"
    "1_Name=B1\r\n1_Parameters=0;;IP;10.0.1.1;10;\r\n"
    "2_Name=B2\r\n2_Parameters=0;;IP;10.0.1.2;10;\r\n"
    "3_Name=B3\r\n3_Parameters=0;;IP;10.0.1.3;10;\r\n"
    "[DeviceList/Branch/Office]\r\nCount=0\r\n";

using DeviceList = MainWindowFixture;

TEST_F(DeviceList, SwitchingFoldersKeepsRowOrder) {
    SetUpProgram(kTree);
    ASSERT_EQ(Rows(), 2);
    Show("Branch");
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(RowName(0), "B1");
    EXPECT_EQ(RowName(2), "B3");
    // Sorting while Branch is shown must leave the root's order alone, which is checked after
    // switching back.
    DevListSort(window, 0);
    Show("");
    EXPECT_EQ(RowName(0), "Alpha");
    // The path is matched without case, so this is the same folder and its rows are still in
    // order.
    Show("BRANCH");
    EXPECT_EQ(RowName(0), "B1");
    EXPECT_EQ(RowName(1), "B2");
    // With 0 the devices of all folders are counted, 2 + 3 = 5. With 1 it is the three of the
    // shown Branch.
    EXPECT_EQ(DevListCount(window, 0), 5);
    EXPECT_EQ(DevListCount(window, 1), 3);
}

TEST_F(DeviceList, FolderPathsMatchWholeNamesWithoutCase) {
    SetUpProgram(kTree);
    HTREEITEM office = DevListFindFolder(window, "Branch/Office");
    EXPECT_EQ(DevListFindFolder(window, "branch/OFFICE"), office);
    char* path = DevListFolderPath(window, office);
    EXPECT_STREQ(path, "Branch/Office");
    // The path is allocated for the caller, who frees it.
    free(path);
    // "Off" is the beginning of "Office", so comparing less than the whole name would return the
    // wrong folder. The tree has no such folder yet: the lookup creates it, and its path then
    // reads back as asked. A misspelt path therefore gives a new empty folder, not NULL.
    HTREEITEM off = DevListFindFolder(window, "Branch/Off");
    EXPECT_NE(off, office);
    path = DevListFolderPath(window, off);
    EXPECT_STREQ(path, "Branch/Off");
    free(path);
    EXPECT_EQ(DevListFindFolder(window, ""), DevListRoot(window));
}

TEST_F(DeviceList, ChainsWalkRowsThenFoldersInPreOrder) {
    SetUpProgram(kTree);
    // Mode 2 takes the whole tree: a folder's own rows come first, then its subfolders, so Alpha
    // and Beta precede the devices of Branch.
    EXPECT_EQ(DevListBuildChain(window, 2, NULL), 5);
    // The pointer is fetched once and read again after later builds, which refill the same chain.
    DeviceChain* chain = DevListGetChain(window);
    std::vector<std::string> names;
    // The link is a field of the device record itself, so a record can be in one chain at a time
    // and a new build ends the use of the old one.
    for (DeviceEntry* d = chain->pFirst; d; d = d->nextInChain)
        names.push_back(d->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "B1", "B2", "B3"}));
    // Mode 0 takes the selected rows. Nothing is selected yet, which gives an empty chain and no
    // error.
    EXPECT_EQ(DevListBuildChain(window, 0, NULL), 0);
    ListView_SetItemState(List(), 1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(DevListBuildChain(window, 0, NULL), 1);
    EXPECT_STREQ(chain->pFirst->name, "Beta");
    // Mode 1 takes the rows of the shown folder whether selected or not, here the two of the root.
    EXPECT_EQ(DevListBuildChain(window, 1, NULL), 2);
    DeviceEntry* one = DevListRecordAt(List(), 0);
    // Mode 3 takes the one record passed in. Alpha was linked to Beta by the build before, so its
    // link must be cleared, or a walk would run on into Beta.
    EXPECT_EQ(DevListBuildChain(window, 3, one), 1);
    EXPECT_TRUE(chain->pFirst == one && one->nextInChain == NULL);
    // An unknown mode gives an empty chain.
    EXPECT_EQ(DevListBuildChain(window, 7, NULL), 0);
}

TEST_F(DeviceList, SortByAddressPutsIpInOrderThenDialUpThenSerial) {
    SetUpProgram("");
    // The devices go in mixed up, so that a sort that did nothing could not pass. The test hands
    // the records to the list and frees none of them.
    DeviceEntry* serial = DevListNewRecord();
    strcpy(serial->name, "serial");
    serial->interfaceKind = DEVICE_IF_SERIAL;
    strcpy(serial->comPort, "COM1");
    DeviceEntry* dial = DevListNewRecord();
    strcpy(dial->name, "dial");
    dial->interfaceKind = DEVICE_IF_DIALUP;
    DevListAddDevice(window, serial, NULL, 0);
    DevListAddDevice(window, MakeIpDevice("ip-high", "10.0.0.20"), NULL, 0);
    DevListAddDevice(window, dial, NULL, 0);
    DevListAddDevice(window, MakeIpDevice("ip-low", "10.0.0.3"), NULL, 0);
    DevListSort(window, 2);
    EXPECT_EQ(RowName(0), "ip-low");
    EXPECT_EQ(RowName(1), "ip-high");
    EXPECT_EQ(RowName(2), "dial");
    EXPECT_EQ(RowName(3), "serial");
}

TEST(DeviceRows, ImageIndexByStatusAndFlags) {
    // In these rows flag 0x02 adds 5 to the image the status and the other flags give: status 110
    // goes from 0 to 5, flag 0x01 from 3 to 8 (0x03), and flag 0x08 from 4 to 9 (0x0A). Statuses
    // 115 and 116 share image 1 or 6, and statuses such as 114, 100 and 0 give 2 or 7.
    const struct {
        int status;
        uint32_t flags;
        int image;
    } cases[] = {
        {110, 0, 0}, {110, 0x01, 3}, {110, 0x08, 4}, {110, 0x02, 5}, {104, 0x03, 8}, {109, 0x0A, 9},
        {115, 0, 1}, {116, 0x02, 6}, {114, 0, 2},    {114, 0x02, 7}, {0, 0, 2},      {100, 0x02, 7},
    };
    for (const auto& c : cases) {
        DeviceEntry d = {};
        d.status = c.status;
        d.flags = c.flags;
        EXPECT_EQ(DevListImageIndex(&d), c.image) << c.status << " " << c.flags;
    }
}

TEST_F(DeviceList, RowTextsFollowKindStatusAndView) {
    SetUpProgram("");
    DeviceEntry* d = DevListNewRecord();
    strcpy(d->name, "Modem");
    d->interfaceKind = DEVICE_IF_DIALUP;
    strcpy(d->phoneNumber, "0301234");
    // The status is set before the record is added, so the row has its text without a later
    // update.
    d->status = DEV_STATUS_DIALUP_ERROR;
    DevListAddDevice(window, d, NULL, 0);
    char text[128];
    ListView_GetItemText(List(), 0, 2, text, sizeof text);
    EXPECT_STREQ(text, "Dial-Up 0301234");
    ListView_GetItemText(List(), 0, 3, text, sizeof text);
    EXPECT_STREQ(text, "Dial-Up error");
    // View 3 has the address joined to the name in brackets, and view 1 shows the bare name. The
    // row is not added again, so the text must follow the view that is current when it is asked
    // for.
    DevListViewStyle(window, 3);
    ListView_GetItemText(List(), 0, 0, text, sizeof text);
    EXPECT_STREQ(text, "Modem (Dial-Up 0301234)");
    DevListViewStyle(window, 1);
    ListView_GetItemText(List(), 0, 0, text, sizeof text);
    EXPECT_STREQ(text, "Modem");
}

TEST_F(DeviceList, MovingAFolderThatHoldsTheShownOneLosesNoDevice) {
    SetUpProgram(kTree);
    HTREEITEM branch = DevListFindFolder(window, "Branch");
    // Lab is not in the settings text. The lookup makes it, which gives the move an empty target.
    HTREEITEM lab = DevListFindFolder(window, "Lab");
    Show("Branch/Office");
    DevListAddDevice(window, MakeIpDevice("O1", "10.0.2.1"), NULL, 0);
    // A folder cannot go below its own subfolder, which would cut the branch off from the root.
    // The move answers 0 and changes nothing.
    EXPECT_EQ(DevListMoveFolder(window, branch, DevListFindFolder(window, "Branch/Office")), 0);
    ASSERT_EQ(DevListMoveFolder(window, branch, lab), 1);
    // The shown folder went with the move: its parent's next sibling or parent is shown.
    EXPECT_EQ(DevListCount(window, 0), 6);
    Show("Lab/Branch");
    // A lookup would also make a missing folder, so the rows are what prove that the moved one was
    // reached.
    EXPECT_EQ(Rows(), 3);
    Show("Lab/Branch/Office");
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(RowName(0), "O1");
}

TEST_F(DeviceList, FolderDropRules) {
    SetUpProgram(kTree);
    HWND tree = Tree();
    HTREEITEM branch = DevListFindFolder(window, "Branch");
    HTREEITEM office = DevListFindFolder(window, "Branch/Office");
    HTREEITEM lab = DevListFindFolder(window, "Lab");
    // Differs from "Office" in case alone, and still counts as the same name in the drop check
    // below.
    DevListFindFolder(window, "Lab/office");
    EXPECT_EQ(FolderDropAllowed(tree, branch, branch), 0);
    // Refused for the same reason as a move below itself: Office lies inside Branch.
    EXPECT_EQ(FolderDropAllowed(tree, branch, office), 0);
    EXPECT_EQ(FolderDropAllowed(tree, office, lab), 0); // Lab has an "office" already
    EXPECT_EQ(FolderDropAllowed(tree, office, NULL), 0);
    // Allowed, since Lab is no ancestor of Branch and Branch has no subfolder of that name.
    EXPECT_EQ(FolderDropAllowed(tree, lab, branch), 1);
}

TEST_F(DeviceList, MovingSelectedDevicesAppendsThemToTheFolder) {
    SetUpProgram(kTree);
    ListView_SetItemState(List(), 0, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(List(), 1, LVIS_SELECTED, LVIS_SELECTED);
    // The root is the shown folder here. Its two rows must leave the list at once and follow B1 to
    // B3 in the target, in the order they had.
    DevListMoveSelected(window, DevListFindFolder(window, "Branch"));
    EXPECT_EQ(Rows(), 0);
    Show("Branch");
    ASSERT_EQ(Rows(), 5);
    EXPECT_EQ(RowName(3), "Alpha");
    EXPECT_EQ(RowName(4), "Beta");
}

TEST_F(DeviceList, DeletingAFolderFreesItsDevicesAndSubfolders) {
    SetUpProgram(kTree);
    DevListFindFolder(window, "Branch/Office");
    // The hard case: the shown folder lies inside the one deleted, so its devices are in the
    // list's rows at that moment.
    Show("Branch/Office");
    DevListAddDevice(window, MakeIpDevice("O1", "10.0.2.1"), NULL, 0);
    // The item is deleted through the tree control and not through a DevList function, so freeing
    // the devices has to follow from the control's own delete notification.
    TreeView_DeleteItem(Tree(), DevListFindFolder(window, "Branch"));
    Pump();
    // Of six devices the three of Branch and the one of Office are gone, which leaves the root's
    // two.
    EXPECT_EQ(DevListCount(window, 0), 2);
}

TEST_F(DeviceList, RootMarkCountsNewDevices) {
    SetUpProgram("");
    // The count is shown as an addition to the root's name and can be read back from it. A count
    // of 0 takes the addition away.
    DevListSetRootMark(window, 3, "");
    char text[128];
    DevListFolderName(Tree(), DevListRoot(window), text, sizeof text);
    EXPECT_STREQ(text, "Brontavel (3 new)");
    EXPECT_EQ(DevListRootMarkCount(window, ""), 3);
    DevListSetRootMark(window, 0, "");
    DevListFolderName(Tree(), DevListRoot(window), text, sizeof text);
    EXPECT_STREQ(text, "Brontavel");
    EXPECT_EQ(DevListRootMarkCount(window, ""), 0);
}

// ---------------------------------------------------------------------------------------------
// Settings file

TEST(ConnectionText, ParsesTheFields) {
    // The fields are start-up check, password and kind, and then those of the kind: address with
    // an optional port and the timeout for IP, the port for COM, and entry name, phone number and
    // hang-up delay for RAS. The kind is read without regard to case, and an empty text gives an
    // IP device with nothing set.
    const struct {
        const char* text;
        int kind, check;
        const char* address;
        int port, timeout;
        const char* com;
        const char* phone;
        int hangUp;
    } cases[] = {
        {"1;;IP;192.168.0.1:1069;20;", DEVICE_IF_IP, 1, "192.168.0.1", 1069, 20, "", "", 0},
        {"0;;IP;192.168.0.1;;", DEVICE_IF_IP, 0, "192.168.0.1", 0, 0, "", "", 0},
        {"0;;ip;10.1.1.1;5;", DEVICE_IF_IP, 0, "10.1.1.1", 0, 5, "", "", 0},
        {"0;;COM;COM3;", DEVICE_IF_SERIAL, 0, "0.0.0.0", 0, 0, "COM3", "", 0},
        {"0;;RAS;Office;0301234;45;", DEVICE_IF_DIALUP, 0, "0.0.0.0", 0, 0, "", "0301234", 45},
        {"", DEVICE_IF_IP, 0, "0.0.0.0", 0, 0, "", "", 0},
    };
    for (const auto& c : cases) {
        // Starting from zero shows which fields a text leaves alone: a COM line must keep the
        // address 0.0.0.0.
        DeviceEntry d = {};
        DevListParseParameters(c.text, &d);
        // The address is kept in network byte order, the form inet_addr returns and inet_ntoa
        // expects.
        in_addr a;
        a.s_addr = d.ipAddress;
        EXPECT_EQ(d.interfaceKind, c.kind) << c.text;
        EXPECT_EQ(d.checkAtStart, c.check) << c.text;
        EXPECT_STREQ(inet_ntoa(a), c.address) << c.text;
        EXPECT_EQ(d.tftpPort, c.port) << c.text;
        EXPECT_EQ(d.tftpTimeout, c.timeout) << c.text;
        EXPECT_STREQ(d.comPort, c.com) << c.text;
        EXPECT_STREQ(d.phoneNumber, c.phone) << c.text;
        EXPECT_EQ(d.hangUpDelay, c.hangUp) << c.text;
    }
}

TEST(ConnectionText, PasswordsAreStoredEncodedAndOnlyWhenToBeSaved) {
    DeviceEntry d = {};
    d.interfaceKind = DEVICE_IF_IP;
    d.ipAddress = inet_addr("10.0.0.1");
    d.tftpTimeout = 10;
    strcpy(d.password, "s3cret");
    char text[512];
    DevListFormatParameters(&d, text, sizeof text);
    EXPECT_EQ(strstr(text, "s3cret"), nullptr);
    // The expected text encodes the password a second time, so the same password must give the
    // same encoded text.
    EXPECT_EQ(std::string(text),
              std::string("0;") + xUtilEncodePassword("s3cret") + ";IP;10.0.0.1;10;");
    DeviceEntry back = {};
    DevListParseParameters(text, &back);
    EXPECT_STREQ(back.password, "s3cret");
    // A password that is not to be saved leaves its field empty but keeps the semicolon, or the
    // later fields would move up by one when read.
    d.passwordUnsaved = 1;
    DevListFormatParameters(&d, text, sizeof text);
    EXPECT_STREQ(text, "0;;IP;10.0.0.1;10;");
    // The longest record still fits the room it is given, cut but terminated.
    DeviceEntry big = {};
    big.interfaceKind = DEVICE_IF_DIALUP;
    // 63 characters in a zeroed record leave the byte after them as the terminator.
    memset(big.password, 'p', 63);
    memset(big.rasEntryName, 'r', 63);
    memset(big.phoneNumber, '9', 63);
    char small[64];
    int n = DevListFormatParameters(&big, small, sizeof small);
    // The result is the length after cutting, one less than the room of 64. It is not the length
    // the full text would have had, as snprintf would return.
    EXPECT_EQ(n, 63);
    EXPECT_EQ(strlen(small), 63u);
}

TEST(OldList, LinesAndTheirSkips) {
    std::string pw = xUtilEncodePassword("pw");
    // The order is name, description, kind, address, password, check and timeout. Blanks around a
    // field are dropped, and a run of semicolons counts as one, so "Router;;;Desc;IP" still finds
    // its kind. A missing check is 0 and a missing IP timeout is 10. A COM port given as "3"
    // becomes "COM3".
    const struct {
        std::string line;
        int ok, kind;
        const char* name;
        const char* com;
        int check, timeout;
    } cases[] = {
        {" Router ; Main office ;IP;10.0.0.9;" + pw + ";1;30", 1, DEVICE_IF_IP, "Router", "", 1,
         30},
        {"Router;;;Desc;IP;10.0.0.9;" + pw, 1, DEVICE_IF_IP, "Router", "", 0, 10},
        {"Serial;Desc;COM;3;" + pw + ";0", 1, DEVICE_IF_SERIAL, "Serial", "COM3", 0, 0},
        {"Serial;Desc;COM;COM12;" + pw, 1, DEVICE_IF_SERIAL, "Serial", "COM12", 0, 0},
        {"Dial;Desc;RAS;Entry;0301234;" + pw + ";0;45", 1, DEVICE_IF_DIALUP, "Dial", "", 0, 0},
        {"Router;Desc;ip;10.0.0.9;" + pw, 0, 0, "", "", 0, 0}, // kind words are exact here
        {"Router;Desc;IP;10.0.0.9", 0, 0, "", "", 0, 0},       // ends before its password
        {"# Router;Desc;IP;10.0.0.9;" + pw, 0, 0, "", "", 0, 0},
        {" \t ;Desc;IP;10.0.0.9;" + pw, 0, 0, "", "", 0, 0}, // a name of blanks alone
        {"", 0, 0, "", "", 0, 0},
    };
    for (const auto& c : cases) {
        DeviceEntry d = {};
        EXPECT_EQ(DevListParseLstLine(c.line.c_str(), &d), c.ok) << c.line;
        // For a refused line nothing is said about what the record holds, so the row ends here.
        if (!c.ok) continue;
        EXPECT_EQ(d.interfaceKind, c.kind) << c.line;
        EXPECT_STREQ(d.name, c.name) << c.line;
        EXPECT_STREQ(d.comPort, c.com) << c.line;
        EXPECT_STREQ(d.password, "pw") << c.line;
        EXPECT_EQ(d.checkAtStart, c.check) << c.line;
        if (c.kind == DEVICE_IF_IP) {
            EXPECT_EQ(d.tftpTimeout, c.timeout) << c.line;
        }
        // The RAS line has the entry name and the phone number before the password, and the
        // hang-up delay, 45, after the check.
        if (c.kind == DEVICE_IF_DIALUP) {
            EXPECT_EQ(d.hangUpDelay, 45);
            EXPECT_STREQ(d.phoneNumber, "0301234");
        }
    }
}

TEST_F(DeviceList, SavingWritesEveryFolderAndDropsForeignDeviceListSections) {
    // Two extra sections are added. "DeviceListBackup" begins like the list's own sections without
    // being a folder of it, while "Other" has nothing to do with the list.
    SetUpProgram(std::string(kTree) + "[DeviceListBackup]\r\nCount=1\r\n[Other]\r\nKeep=1\r\n");
    Show("Branch/Office");
    ASSERT_EQ(DevListSave(window), 1);
    const std::string ini = ShellIniFile;
    // An empty folder is written too, or it would be missing after the next start.
    EXPECT_EQ(IniValue(ini, "DeviceList/Branch/Office", "Count"), "0");
    EXPECT_EQ(IniValue(ini, "DeviceList/Branch", "Count"), "3");
    EXPECT_EQ(IniValue(ini, "DeviceList", "2_Parameters"), "1;;COM;COM2;");
    // The value written above was 1. Getting this text instead shows that the section is gone.
    EXPECT_EQ(IniValue(ini, "DeviceListBackup", "Count"), "\x01");
    EXPECT_EQ(IniValue(ini, "Other", "Keep"), "1");
    EXPECT_EQ(IniValue(ini, "Options", "CurrentFolder"), "Branch/Office");
    // The shown folder is still shown after the save.
    EXPECT_EQ(DevListShownFolder(window), DevListFindFolder(window, "Branch/Office"));
    CloseAndSave();
    // The empty text leaves the saved settings file in place, so this start reads what the save
    // wrote, with the folder that was shown last.
    SetUpProgram("");
    EXPECT_EQ(DevListShownFolder(window), DevListFindFolder(window, "Branch/Office"));
    EXPECT_EQ(DevListCount(window, 0), 5);
}

TEST_F(DeviceList, ASaveThatCannotFinishLeavesTheOldListWhole) {
    SetUpProgram(kTree);
    DevListAddDevice(window, MakeIpDevice("New", "10.0.0.77"), NULL, 0);
    std::string before = ReadText(ShellIniFile);
    // The new state cannot be written beside the file: nothing of the old one is lost.
    std::string blocker = std::string(ShellIniFile) + ".new";
    // The save writes to this name first and then replaces the settings file. A folder that has
    // the name makes the first step fail.
    ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), NULL));
    EXPECT_EQ(DevListSave(window), 0);
    // With three null arguments this call writes out the system's cached copy of the file, so the
    // comparison below sees what is really on disk.
    WritePrivateProfileStringA(NULL, NULL, NULL, ShellIniFile);
    EXPECT_EQ(ReadText(ShellIniFile), before);
    RemoveDirectoryA(blocker.c_str());
    EXPECT_EQ(DevListSave(window), 1);
    // Alpha, Beta and the device added above. The failed save has lost nothing from the list in
    // memory either.
    EXPECT_EQ(IniValue(ShellIniFile, "DeviceList", "Count"), "3");
    EXPECT_FALSE(FileExists(blocker));
}

TEST_F(DeviceList, OldListJoinsTheKeptDevicesAndGoesOnlyOnceStored) {
    // The settings file and the old list are looked for beside this program path, so it has to be
    // set before the program starts.
    ShellSetFileNames(dir.File("brontav.exe").c_str());
    std::string lst = dir.File("brontav.lst");
    // Three lines: a comment, a good one, and one of unknown kind, which is passed over without
    // stopping the import.
    WriteText(lst, "# old list\r\nImported;From the old list;IP;10.0.9.9;" +
                       std::string(xUtilEncodePassword("old")) + ";1;15\r\nBad;Line;XX;1;2\r\n");
    SetUpProgram(kTree);
    // The old list is deleted only when its devices are in the settings file. The counts below
    // show them there although the test has not saved anything.
    EXPECT_FALSE(FileExists(lst));
    EXPECT_EQ(DevListShownFolder(window), DevListRoot(window));
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(RowName(2), "Imported");
    EXPECT_EQ(IniValue(ShellIniFile, "DeviceList", "Count"), "3");
    EXPECT_EQ(IniValue(ShellIniFile, "DeviceList/Branch", "Count"), "3");
    // The old line's fields come out in the order of the settings file: check 1, the password
    // encoded again, and the timeout 15 at the end.
    EXPECT_EQ(IniValue(ShellIniFile, "DeviceList", "3_Parameters"),
              std::string("1;") + xUtilEncodePassword("old") + ";IP;10.0.9.9;15;");
}

TEST_F(DeviceList, OldListStaysWhenItsDevicesCannotBeStored) {
    ShellSetFileNames(dir.File("brontav.exe").c_str());
    std::string lst = dir.File("brontav.lst");
    WriteText(lst, "Imported;x;IP;10.0.9.9;;1\r\n");
    WriteText(dir.File("brontav.ini"), kTree);
    // Blocks the name a save writes to first, as above, so the imported devices cannot be stored.
    CreateDirectoryA(dir.File("brontav.ini.new").c_str(), NULL);
    SetUpProgram("");
    // The old list is then the only stored copy of its device and must not be deleted.
    EXPECT_TRUE(FileExists(lst));
    EXPECT_EQ(IniValue(ShellIniFile, "DeviceList/Branch", "Count"), "3");
    RemoveDirectoryA(dir.File("brontav.ini.new").c_str());
}

TEST(OldList, ANulInALineEndsItsTextButNotTheNextLine) {
    TempDir dir;
    std::string path = dir.File("old.lst");
    // The zero is added as a single character, since a string literal would end at it. What
    // follows it on the line is dropped, and the next line must still start at "B".
    std::string text = std::string("A;x;IP;10.0.0.1;") + '\0' + "rest\r\nB;y;IP;10.0.0.2;pw\n";
    // 600 characters exceed the 512 byte buffer: 511 are returned and the other 89 skipped, so
    // they do not show up as a line of their own. The final "C" has no line end and still counts.
    text += std::string(600, 'L') + "\nC";
    WriteText(path, text);
    // Binary mode passes the carriage returns through, so the reader itself has to remove them.
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_TRUE(file != NULL);
    char line[512];
    std::vector<std::string> lines;
    while (DevListReadLstLine(file, line, sizeof line))
        lines.push_back(line);
    fclose(file);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "A;x;IP;10.0.0.1;");
    EXPECT_EQ(lines[1], "B;y;IP;10.0.0.2;pw");
    EXPECT_EQ(lines[2], std::string(511, 'L'));
    EXPECT_EQ(lines[3], "C");
}

// Stores a copy, so it does not matter how long the reader keeps its record. With the answer 1 the
// reader goes on to the next entry.
static int CollectEntry(const DeviceEntry* entry, void* user) {
    ((std::vector<DeviceEntry>*)user)->push_back(*entry);
    return 1;
}

TEST(SettingsEntries, TextsWithEdgeBlanksOrQuotesReadBackAsWritten) {
    TempDir dir;
    std::string ini = dir.File("entries.ini");
    // Windows drops blanks at the edges and one pair of enclosing quotes when it reads a settings
    // value, so the writer has to protect such texts. A lone quote is the edge case, being both
    // first and last character.
    const char* texts[][2] = {
        {" Lead", "trail "}, {"'quoted'", "\"double\""}, {"\"", "'"}, {"in 'the' middle", ""}};
    int i = 0;
    for (const auto& t : texts) {
        DeviceEntry d = {};
        strcpy(d.name, t[0]);
        strcpy(d.description, t[1]);
        d.ipAddress = inet_addr("10.0.0.1");
        ASSERT_EQ(DevListWriteEntry(ini.c_str(), "DeviceList", ++i, &d), 1);
    }
    // DevListWriteEntry writes the keys of one entry, numbered from 1. The count belongs to the
    // section and is written by the test.
    WritePrivateProfileStringA("DeviceList", "Count", "4", ini.c_str());
    std::vector<DeviceEntry> back;
    EXPECT_EQ(DevListReadSection(ini.c_str(), "DeviceList", CollectEntry, &back), 4);
    ASSERT_EQ(back.size(), 4u);
    for (size_t k = 0; k < back.size(); k++) {
        EXPECT_STREQ(back[k].name, texts[k][0]);
        EXPECT_STREQ(back[k].description, texts[k][1]);
    }
}

TEST(SettingsEntries, ACountBeyondTheSectionsKeysReadsWhatIsThere) {
    TempDir dir;
    std::string ini = dir.File("count.ini");
    // The count claims 301234 entries, but keys exist for 1 and 3 alone. The gap at 2 is skipped
    // and Gamma becomes the second record.
    WriteText(ini, "[DeviceList]\r\nCount=301234\r\n1_Name=Alpha\r\n"
                   "1_Parameters=0;;IP;10.0.0.2;10;\r\n3_Name=Gamma\r\n"
                   "3_Parameters=0;;COM;COM3;\r\n");
    std::vector<DeviceEntry> back;
    DWORD start = GetTickCount();
    EXPECT_EQ(DevListReadSection(ini.c_str(), "DeviceList", CollectEntry, &back), 2);
    // Looking up each claimed number in the file would take far too long. The unsigned difference
    // stays right even if the tick counter wraps between the two calls.
    EXPECT_LT(GetTickCount() - start, 5000u);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[1].name, "Gamma");
    EXPECT_STREQ(back[1].comPort, "COM3");
}

// ---------------------------------------------------------------------------------------------
// Search merge

static DeviceEntry Found(const char* address, const char* mac, const char* name) {
    // A search result as the merge takes it. It has no password or description, which matters for
    // devices already in the list.
    DeviceEntry d = {};
    d.interfaceKind = DEVICE_IF_IP;
    d.ipAddress = inet_addr(address);
    strcpy(d.macAddress, mac);
    strcpy(d.name, name);
    strcpy(d.firmwareVersion, "5.10");
    d.flags = DEVFLAG_MULTI_IMAGE;
    return d;
}

TEST_F(DeviceList, SearchSetsAsideOneAddressWithTwoMacs) {
    SetUpProgram("");
    std::vector<DeviceEntry> results = {Found("192.168.0.1", "00a0570000aa", "a"),
                                        Found("192.168.0.9", "00a0570000cc", "c"),
                                        Found("192.168.0.1", "00a0570000bb", "b")};
    // This value and the pointer below are ones the merge would not produce, so the checks prove
    // that it sets both.
    int duplicates = -1;
    DeviceEntry* candidate = (DeviceEntry*)1;
    // The first and third results claim one address with different MACs, so neither is added. The
    // answer 1 counts the one new device, "c".
    EXPECT_EQ(DevListMergeSearch(window, results.data(), 3, &duplicates, &candidate, 0), 1);
    EXPECT_EQ(duplicates, 2);
    EXPECT_TRUE(candidate == NULL);
    // The devices set aside are moved to the front of the results, in either order.
    std::string setAside = std::string(results[0].name) + results[1].name;
    EXPECT_TRUE(setAside == "ab" || setAside == "ba") << setAside;
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(RowName(0), "c");
}

TEST_F(DeviceList, SearchUpdatesKnownDevicesAndAddsNewOnesSorted) {
    SetUpProgram(kTree);
    // The pointer is used again after the merge: a known device is updated in its own record and
    // not replaced by a new one.
    DeviceEntry* alpha = DevListRecordAt(List(), 0);
    strcpy(alpha->password, "keep");
    std::vector<DeviceEntry> results = {Found("10.0.7.2", "00a0570000b2", "new-b"),
                                        Found("10.0.0.2", "00a057000001", "Alpha renamed"),
                                        Found("10.0.7.1", "00a0570000b1", "new-a")};
    // The one new device marked with an empty configuration is the one handed back as the
    // candidate.
    results[2].flags |= DEVFLAG_EMPTY_CONFIG;
    int duplicates = 0;
    DeviceEntry* candidate = NULL;
    // Another folder is shown during the merge, so new devices added to the shown folder by
    // mistake would be noticed.
    Show("Branch");
    EXPECT_EQ(DevListMergeSearch(window, results.data(), 3, &duplicates, &candidate, 1), 2);
    ASSERT_TRUE(candidate != NULL);
    EXPECT_STREQ(candidate->name, "new-a");
    EXPECT_STREQ(alpha->name, "Alpha renamed");
    EXPECT_STREQ(alpha->password, "keep");
    EXPECT_STREQ(alpha->description, "first");
    EXPECT_STREQ(alpha->firmwareVersion, "5.10");
    EXPECT_EQ(alpha->flags, (uint32_t)DEVFLAG_MULTI_IMAGE);
    // At start-up the new devices go to the root, in address order.
    EXPECT_EQ(Rows(), 3);
    Show("");
    ASSERT_EQ(Rows(), 4);
    EXPECT_EQ(RowName(2), "new-a");
    EXPECT_EQ(RowName(3), "new-b");
}
