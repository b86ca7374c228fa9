// Configuration files and firmware files as the user meets them: the open and save dialogs with
// their previews and refusals, the remembered folders, the firmware dialog's test mode, the
// firmware check against the selected devices, the New dialog's options, and printing a file
// onto a named printer with its hidden values starred.
#include "shelltest.h"

#include <commdlg.h>
#include <dlgs.h>
#include <string.h>

#include "brontav/dialogs/cfgdlg.h"

struct FileCommands : MainWindowFixture {
    void SetUp() override {
        // With the start-up search off, no search runs into the dialogs the tests drive.
        SetUpProgram("[Options]\r\nSearchAtStartup=0\r\n");
        // The index reads the data set copied into this program folder.
        ASSERT_TRUE(UseProgramData(dir, {"bronolvr.dsc", "bronfile.dsc"}));
    }
    // The window goes first, while the index it may use still exists. The hooks and the index are
    // global and would otherwise reach into the next test.
    void TearDown() override {
        MainWindowFixture::TearDown();
        PrintSetJobHooks(NULL);
        DscIndexExit();
    }
};

// Depending on its style, the system's file dialog has the name in a combo box (cmb13) or an edit
// (edt1). Setting the text of a control that does not exist does nothing, so both are tried.
static void TypeFileName(HWND fileDialog, const std::string& name) {
    SetDlgItemTextA(fileDialog, cmb13, name.c_str());
    SetDlgItemTextA(fileDialog, edt1, name.c_str());
}

// The file dialog puts the program's own controls into a child dialog, and "#32770" is the window
// class of dialogs. The child's controls cannot be reached through the file dialog's own handle.
static HWND HookChild(HWND fileDialog) {
    return FindWindowExA(fileDialog, NULL, "#32770", NULL);
}

// A missing control leaves the buffer as it was, so the result is then an empty text.
static std::string ItemText(HWND dialog, int id) {
    char text[512] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The description stands in the first brackets, the firmware version and two masks in the next,
// and the device type in square brackets before the values.
static const char* kOfficeFile = "(Office router)\r\n(3.42.0010) (0xffffffff;0x00000001)\r\n"
                                 "[OLVARN R-200 DSL]\r\n"
                                 "    Name = Office\r\n"
                                 "    Location = Second floor\r\n";

TEST_F(FileCommands, OpenRefusesAFileWithoutHeaderAndRemembersTheFolder) {
    TempDir files;
    WriteText(files.File("office.qvf"), kOfficeFile);
    WriteText(files.File("notes.qvf"), "just some text\r\n");
    char path[MAX_PATH] = "", description[260] = "";
    DeviceEntry record = {};
    // The record holds pointers only. The dialog reads and fills the two buffers of the test,
    // which must outlive the call.
    record.filePath = path;
    record.fileDescription = description;
    // The folder is stored without its final separator, which the substr cuts off.
    WritePrivateProfileStringA("Options", "CFGPath",
                               files.path.substr(0, files.path.size() - 1).c_str(), ShellIniFile);
    int stayedOpen = 0;
    // A modal dialog that does not close would hang the whole run, so the time limit is set before
    // it opens.
    DialogWatchdog watchdog(30000, "the open configuration file dialog");
    // The steps are armed first because OpenConfigFileDlg returns only after the dialog has
    // closed.
    ArmDialogSteps({{"Edit Configuration File", [&](HWND dialog) {
                         TypeFileName(dialog, "notes.qvf");
                         // SendMessage comes back when OK has been handled, so the next line can
                         // tell a refusal from a closed dialog.
                         SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                         stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
                         TypeFileName(dialog, "office.qvf");
                         SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                     }}});
    EXPECT_EQ(OpenConfigFileDlg(window, "Edit Configuration File", &record), 1);
    // Proves that the dialog came up under the expected title and that the step ran.
    EXPECT_EQ(DialogStepsDone(), 1u);
    EXPECT_TRUE(stayedOpen) << "a file without a header must be refused";
    EXPECT_STREQ(path, files.File("office.qvf").c_str());
    EXPECT_STREQ(description, "Office router");
    EXPECT_EQ(IniValue(ShellIniFile, "Options", "CFGPath"),
              files.path.substr(0, files.path.size() - 1));
}

TEST_F(FileCommands, SaveOffersTheDescriptionAndTakesTheEditedOne) {
    TempDir files;
    char path[MAX_PATH] = "", description[260] = "";
    DeviceEntry record = {};
    strcpy(record.name, "Office");
    strcpy(record.deviceType, "OLVARN R-200 DSL");
    strcpy(record.firmwareVersion, "3.42.0010");
    record.filePath = path;
    record.fileDescription = description;
    // The dialog starts with this path as its file name, so the step need not type one.
    xUtilCopyText(path, sizeof path, files.File("saved.qvf").c_str());
    std::string offered, typeLine;
    DialogWatchdog watchdog(30000, "the save configuration file dialog");
    ArmDialogSteps({{"Save Configuration File", [&](HWND dialog) {
                         HWND hook = HookChild(dialog);
                         offered = ItemText(hook, IDC_DESCRIPTION);
                         typeLine = ItemText(hook, IDC_LABEL_3105);
                         // The edited text must replace the offered one in the record's buffer.
                         SetDlgItemTextA(hook, IDC_DESCRIPTION, "Before the move");
                         SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                     }}});
    EXPECT_EQ(SaveConfigFileDlg(window, "Save Configuration File", &record), 1);
    // Position 0 means that the text starts this way. What follows "from " is left open.
    EXPECT_EQ(offered.rfind("Configuration of 'Office' from ", 0), 0u) << offered;
    EXPECT_EQ(typeLine, "OLVARN R-200 DSL with firmware version 3.42.0010");
    EXPECT_STREQ(description, "Before the move");
    EXPECT_STREQ(path, files.File("saved.qvf").c_str());
}

// A firmware file header: kind letter, 4-character version, DDMMYYYY date, description and
// the from-version of an update.
static std::string QvxFile(char kind, const char* version, const char* date,
                           const char* description, const char* from = "") {
    // A header of 128 zero bytes. Each replace swaps as many bytes as it puts in, so the size and
    // the other offsets stay fixed. The description begins at 84 and has 39 bytes before the
    // from-version at 123. "OLVARN R-200 DSL" takes 16 of them.
    std::string h(128, '\0');
    h.replace(62, 3, "ORD");
    h[65] = kind;
    h.replace(69, 8, date);
    h.replace(77, 3, "049");
    h.replace(80, 4, version);
    h.replace(84, strlen(description), description);
    h.replace(123, strlen(from), from);
    // Some bytes after the header, so that the file does not end with it.
    return h + std::string(500, 'x');
}

TEST_F(FileCommands, FirmwareDialogOffersTestModeOnlyForAWholeFirmware) {
    TempDir files;
    // Three files for three cases: a whole firmware, a boot loader, for which test mode is not
    // offered, and a file without a firmware header.
    WriteText(files.File("main.qvx"), QvxFile('F', "3.60", "01012004", "OLVARN R-200 DSL"));
    WriteText(files.File("boot.qvx"), QvxFile('L', "1.20", "01012004", "OLVARN R-200 DSL"));
    WriteText(files.File("plain.qvx"), "no firmware");
    WritePrivateProfileStringA("Options", "QVXPath",
                               files.path.substr(0, files.path.size() - 1).c_str(), ShellIniFile);
    char path[MAX_PATH] = "";
    DeviceEntry record = {};
    record.filePath = path;
    std::string firmwareText;
    int greyedForLoader = -1, restoredCheck = -1, stayedOpen = 0;
    DialogWatchdog watchdog(30000, "the firmware file dialog");
    ArmDialogSteps({{"Firmware Upload", [&](HWND dialog) {
                         HWND hook = HookChild(dialog);
                         // A name typed by the test does not raise the selection message a click
                         // in the file list would, so the message is built here and sent to the
                         // hook dialog by hand.
                         NMHDR change = {dialog, 0, (UINT)CDN_SELCHANGE};
                         OFNOTIFYA note = {change, NULL, NULL};
                         TypeFileName(dialog, "main.qvx");
                         SendMessageA(hook, WM_NOTIFY, 0, (LPARAM)&note);
                         firmwareText = ItemText(hook, IDC_LABEL_3105);
                         // CheckDlgButton changes the tick without telling the dialog. The
                         // WM_COMMAND that a click would send has to follow, or the dialog would
                         // not learn of the choice.
                         CheckDlgButton(hook, IDC_FW_TEST_MODE, BST_CHECKED);
                         SendMessageA(hook, WM_COMMAND, IDC_FW_TEST_MODE, 0);
                         TypeFileName(dialog, "boot.qvx");
                         SendMessageA(hook, WM_NOTIFY, 0, (LPARAM)&note);
                         // For the boot loader the box must be both greyed and without its tick.
                         greyedForLoader = !IsWindowEnabled(GetDlgItem(hook, IDC_FW_TEST_MODE)) &&
                                           IsDlgButtonChecked(hook, IDC_FW_TEST_MODE) == 0;
                         TypeFileName(dialog, "main.qvx");
                         SendMessageA(hook, WM_NOTIFY, 0, (LPARAM)&note);
                         // The choice made for the first file was kept while the box was greyed
                         // and comes back with a firmware that allows it.
                         restoredCheck = IsDlgButtonChecked(hook, IDC_FW_TEST_MODE) == BST_CHECKED;
                         TypeFileName(dialog, "plain.qvx");
                         SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                         // The plain file must leave the dialog open. The next OK, with main.qvx,
                         // closes it.
                         stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
                         TypeFileName(dialog, "main.qvx");
                         SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                     }}});
    EXPECT_EQ(OpenFirmwareFileDlg(window, "Firmware Upload", &record, 1), 1);
    EXPECT_EQ(firmwareText.rfind("Firmware update, version 3.60 of ", 0), 0u) << firmwareText;
    EXPECT_EQ(greyedForLoader, 1);
    EXPECT_EQ(restoredCheck, 1);
    EXPECT_TRUE(stayedOpen) << "a file that is no firmware must be refused";
    // The high word holds the time in seconds and the low word is 1 for test mode: 300 * 65536 + 1
    // = 19660801.
    EXPECT_EQ(record.jobParam, 300 * 65536 + 1); // test mode for the default 5 minutes
    EXPECT_STREQ(path, files.File("main.qvx").c_str());
    EXPECT_EQ(IniValue(ShellIniFile, "Options", "QVXPath"),
              files.path.substr(0, files.path.size() - 1));
}

TEST_F(FileCommands, FirmwarePreviewNamesEveryKind) {
    TempDir files;
    // The kind letter decides both the result and the text. An update without a from-version shows
    // "<unknown>", the letter D is previewed as "Unknown" although its kind is QVX_DATA, and a
    // file shorter than the header is no firmware.
    const struct {
        std::string bytes;
        int kind;
        const char* begins;
    } cases[] = {
        {QvxFile('U', "3.60", "01012004", "x", "3.40"), QVX_UPDATE,
         "Update from version 3.40 or previous to version 3.60"},
        {QvxFile('U', "3.60", "01012004", "x"), QVX_UPDATE,
         "Update from version <unknown> or previous to version 3.60"},
        {QvxFile('L', "1.20", "01012004", "x"), QVX_LOADER, "Boot loader, version 1.20 of "},
        {QvxFile('D', "0.10", "01012004", "x"), QVX_DATA, "Unknown, version 0.10 of "},
        {"short", QVX_NONE, ""},
    };
    for (const auto& c : cases) {
        // The rows write to one name in turn, so a preview must read the file again and not keep
        // an earlier answer.
        WriteText(files.File("f.qvx"), c.bytes);
        char text[512];
        EXPECT_EQ(FirmwareFileText(files.File("f.qvx").c_str(), text, sizeof text), c.kind);
        EXPECT_EQ(std::string(text).rfind(c.begins, 0), 0u) << text;
    }
}

TEST_F(FileCommands, FirmwareCheckAsksOnlyForMismatchesAndDowngrades) {
    // Dates are DDMMYYYY and must be compared as dates. As text "01012004" sorts before
    // "14032003", yet January 2004 is later than March 2003, so the first row asks nothing.
    // January 2002 is earlier and counts as a downgrade.
    DeviceEntry a = {}, b = {};
    strcpy(a.deviceType, "OLVARN R-200 DSL");
    strcpy(a.firmwareDate, "14032003");
    strcpy(b.deviceType, "OLVARN R-310 VPN");
    strcpy(b.firmwareDate, "05112004");
    const struct {
        int devices;
        const char* date;
        int kind;
        const char* question; // "" = none asked
        int answerYes;
        int result;
    } cases[] = {
        {1, "01012004", QVX_FIRMWARE, "", 0, 1},
        {1, "01012002", QVX_FIRMWARE, "By uploading the selected firmware", 0, 0},
        {1, "01012002", QVX_UPDATE, "", 0, 1}, // only a whole firmware downgrades
        {2, "01012004", QVX_FIRMWARE, "This firmware doesn't match 1 of the 2 selected devices.", 1,
         1},
    };
    for (const auto& c : cases) {
        // The link is set in every row, since both records are used again: one device ends the
        // chain at a, two continue it with b, whose type does not match the firmware.
        a.nextInChain = c.devices > 1 ? &b : NULL;
        DeviceChain chain = {c.devices, &a};
        std::string asked;
        // The step is armed even where no question is expected. A box that came up would be
        // answered and counted, and would fail the row instead of blocking it.
        ArmDialogSteps({{"Brontavel", [&](HWND box) {
                             asked = DialogMessage(box);
                             // Posted and not sent, so that the step has returned before the box
                             // closes.
                             PostMessageA(box, WM_COMMAND, c.answerYes ? IDYES : IDNO, 0);
                         }}});
        DialogWatchdog watchdog(20000, "the firmware question");
        EXPECT_EQ(CheckFirmwareForDevices(window, &chain, "OLVARN R-200 DSL", c.date, c.kind),
                  c.result)
            << c.date;
        if (*c.question)
            EXPECT_NE(asked.find(c.question), std::string::npos) << asked;
        else
            EXPECT_EQ(DialogStepsDone(), 0u) << c.date;
        // A step that no box used up would still be waiting in the next row.
        DisarmDialogSteps();
    }
}

TEST_F(FileCommands, NewDialogBuildsTheDefaultConfigurationWithTheTickedOptions) {
    char path[MAX_PATH] = "", description[260] = "New Configuration";
    DeviceEntry record = {};
    record.filePath = path;
    record.fileDescription = description;
    std::vector<std::string> types, options;
    std::string version;
    DialogWatchdog watchdog(30000, "the new configuration file dialog");
    ArmDialogSteps({{"New Configuration File", [&](HWND dialog) {
                         HWND typeBox = GetDlgItem(dialog, IDC_NEW_TYPE);
                         char text[256];
                         // The texts are copied out while the dialog is open, because its controls
                         // are gone when the checks run.
                         for (int i = 0; i < (int)SendMessageA(typeBox, CB_GETCOUNT, 0, 0); i++) {
                             SendMessageA(typeBox, CB_GETLBTEXT, i, (LPARAM)text);
                             types.push_back(text);
                         }
                         version = ItemText(dialog, IDC_NEW_VERSION);
                         HWND list = GetDlgItem(dialog, IDC_NEW_OPTIONS);
                         for (int i = 0; i < (int)SendMessageA(list, LB_GETCOUNT, 0, 0); i++) {
                             SendMessageA(list, LB_GETTEXT, i, (LPARAM)text);
                             options.push_back(text);
                         }
                         // Space ticks the selected option.
                         SetFocus(list);
                         // Index 1 is "ISDN backup line". The first option stays without a tick,
                         // so the two can be told apart in the feature word.
                         SendMessageA(list, LB_SETCURSEL, 1, 0);
                         SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
                         SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                     }}});
    // On OK the dialog's result is the record pointer it was given.
    EXPECT_EQ(ShellDialogBox(window, IDD_NEW_CFGFILE, NewConfigFileDlgProc, (LPARAM)&record),
              (INT_PTR)&record);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0], "OLVARN R-200 DSL");
    EXPECT_EQ(types[1], "OLVARN R-310 VPN");
    EXPECT_EQ(version, "3.42");
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0], "VPN tunnels");
    EXPECT_EQ(options[1], "ISDN backup line");
    // The two options own the bits 0x01 and 0x02. Both are cleared from a full mask, giving
    // 0xFFFFFFFC, and the ticked one is set again, giving 0xFFFFFFFE.
    EXPECT_EQ(record.featureWord, ~0x03u | 0x02u);
    EXPECT_EQ(record.hwMask, 1u);
    ASSERT_TRUE(record.cfgDescription != NULL);
    EXPECT_EQ(record.cfgDescription->origin & 3u, 3u);
    // The values show that the default configuration was read into the description, not just an
    // empty set of fields.
    CfgItem* name = CfgFindItem(record.cfgDescription->firstSection, "Name");
    ASSERT_TRUE(name != NULL);
    EXPECT_STREQ(name->value, "New router");
    CfgItem* address = CfgFindItem(record.cfgDescription->firstSection, "LanAddress");
    ASSERT_TRUE(address != NULL);
    EXPECT_STREQ(address->value, "192.168.0.1");
    // The description and the stream, if one was opened, are left to the caller to release.
    CfgFreeDescription(record.cfgDescription);
    if (record.configStream) fclose(record.configStream);
}

// What the printer was given: every text drawn.
struct PrintCapture {
    std::vector<std::string> texts;
    std::string printer;
    int pages = 0;
};

// Keeps the printer name and hands out a memory device context, so the job runs its normal course
// without a printer.
static HDC CaptureOpen(const char* device, const char*, const char*, void* user) {
    ((PrintCapture*)user)->printer = device;
    return CreateCompatibleDC(NULL);
}

static void CaptureClose(HDC dc, void*) {
    // A context from CreateCompatibleDC is released with DeleteDC, so opening and closing have to
    // be replaced together.
    DeleteDC(dc);
}

// A positive answer is what StartDoc gives on success. With 0 the job would count as failed.
static int CaptureDoc(HDC, const DOCINFOA*, void*) {
    return 1;
}

static int CaptureEndDoc(HDC, void*) {
    return 1;
}

// Serves as the hook for both the start and the end of a page, so the count rises by two for a
// printed page.
static int CapturePage(HDC, PrintPage* page) {
    ((PrintCapture*)page->user)->pages++;
    return 1;
}

// Positions are ignored: the test asks what was printed, not where.
static void CaptureText(void* user, const PrintPage*, int, int, const char* text) {
    ((PrintCapture*)user)->texts.push_back(text);
}

TEST_F(FileCommands, PrintToPrintsTheFileOnTheNamedPrinterWithHiddenValuesStarred) {
    TempDir files;
    // The blank in the file name and the comma in the printer name below test that the command
    // line is split by its quotes.
    std::string file = files.File("office print.qvf");
    WriteText(file, std::string("(Office router)\r\n(3.42.0010) (0xffffffff;0x00000001)\r\n"
                                "[OLVARN R-200 DSL]\r\n"
                                "    Name = Office\r\n"
                                "    Location = Second floor\r\n"
                                "    Password == ") +
                        xUtilEncodePassword("TopSecret7") + "\r\n");
    PrintCapture capture;
    PrintJobHooks hooks = {};
    hooks.openPrinter = CaptureOpen;
    hooks.closePrinter = CaptureClose;
    hooks.startDoc = CaptureDoc;
    hooks.endDoc = CaptureEndDoc;
    hooks.startPage = CapturePage;
    hooks.endPage = CapturePage;
    hooks.onText = CaptureText;
    hooks.user = &capture;
    // At 600 dots per inch this is a page of 8 by about 11.3 inches.
    hooks.width = 4800;
    hooks.height = 6800;
    hooks.dpiX = hooks.dpiY = 600;
    // Set before the command line runs, as the whole print job happens inside that call. TearDown
    // removes the hooks again.
    PrintSetJobHooks(&hooks);
    std::string line =
        "-printto:\"" + file + "\",\"Office Laser, 2nd floor\",\"winspool\",\"LPT1:\"";
    RunCommandLineActions(line.c_str());
    EXPECT_EQ(capture.printer, "Office Laser, 2nd floor");
    std::string all;
    // Each text ends with a line feed, so searching for a line feed and a star below finds a drawn
    // text that begins with a star.
    for (const auto& t : capture.texts)
        all += t + "\n";
    EXPECT_NE(all.find("Configuration file 'office print.qvf'"), std::string::npos) << all;
    EXPECT_NE(all.find("Second floor"), std::string::npos) << all;
    // The file holds the password encoded. Neither decoding nor printing may bring out its clear
    // text, and stars stand in its place.
    EXPECT_EQ(all.find("TopSecret7"), std::string::npos) << all;
    EXPECT_NE(all.find("\n*"), std::string::npos) << all;
}

TEST_F(FileCommands, UnreadableFilesAndUnknownDevicesAreReported) {
    TempDir files;
    WriteText(files.File("plain.qvf"), "no header here\r\n");
    // This header is well formed, but its device and version are not in the data set, so the
    // message names both instead of calling the file unreadable.
    WriteText(files.File("unknown.qvf"), "(x)\r\n(9.99) (0xffffffff;0x00000000)\r\n[R-999]\r\n");
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"plain.qvf", "Can't open file."},
        {"missing.qvf", "Can't open file."},
        {"unknown.qvf",
         "The device R-999 with firmware version 9.99 is not yet supported by this version of "
         "your program."},
    };
    // The second row's file is not written at all and must give the same message as a file without
    // a header.
    for (const auto& c : cases) {
        std::string shown;
        ArmDialogSteps({{"Error", [&](HWND box) {
                             shown = DialogMessage(box);
                             PostMessageA(box, WM_COMMAND, IDOK, 0);
                         }}});
        DialogWatchdog watchdog(20000, "the error message");
        EXPECT_EQ(PrintConfigFile(window, files.File(c.file).c_str(), NULL, NULL, NULL), 0);
        // If no message came up, the text would still be empty and the row would fail here.
        EXPECT_EQ(shown, c.message) << c.file;
        DisarmDialogSteps();
    }
}

// Finds an edit of a dialog (or its pages) that shows a text.
static HWND EditShowing(HWND dialog, const char* text) {
    // The callback gets a single parameter and its lambda cannot capture, so the text looked for
    // and the window found travel together in one struct.
    struct Find {
        const char* text;
        HWND found;
    } f = {text, NULL};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM p) -> BOOL {
            Find* f = (Find*)p;
            char cls[16], t[256];
            GetClassNameA(child, cls, sizeof cls);
            GetWindowTextA(child, t, sizeof t);
            // EnumChildWindows also visits the children of children, which reaches the fields
            // inside a sheet's pages. The visibility test leaves out an equal text on a hidden
            // page.
            if (_stricmp(cls, "Edit") == 0 && strcmp(t, f->text) == 0 && IsWindowVisible(child)) {
                f->found = child;
                // FALSE ends the search at the first match. Without a match the result stays NULL.
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&f);
    return f.found;
}

TEST_F(FileCommands, EditingAFileFromTheCommandLineWritesItBackInPlace) {
    TempDir files;
    std::string file = files.File("office edit.qvf");
    std::string original = std::string("(Office router)\r\n(3.42.0010) (0xffffffff;0x00000001)\r\n"
                                       "[OLVARN R-200 DSL]\r\n"
                                       "    Name = Office\r\n"
                                       "    Location = Second floor\r\n"
                                       "    Password == ") +
                           xUtilEncodePassword("TopSecret7") + "\r\n";
    WriteText(file, original);
    int found = 0;
    DialogWatchdog watchdog(30000, "the configuration sheet of the file");
    ArmDialogSteps({{"", [&](HWND sheet) {
                         // The sheet may still be building its pages.
                         HWND location = NULL;
                         DWORD start = GetTickCount();
                         // The step runs on the thread that also builds the sheet, so it has to
                         // dispatch messages while it waits, or the field could not appear. After
                         // ten seconds it gives up.
                         while (!(location = EditShowing(sheet, "Second floor")) &&
                                GetTickCount() - start < 10000) {
                             MSG msg;
                             while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                                 DispatchMessageA(&msg);
                             Sleep(10);
                         }
                         if (!location) {
                             ADD_FAILURE() << "the location field of the file's sheet";
                             // The sheet is cancelled after a failure too, since EditConfigFile
                             // does not return while it is open.
                             PropSheet_PressButton(sheet, PSBTN_CANCEL);
                             return;
                         }
                         found = 1;
                         SetWindowTextA(location, "Basement");
                         // Text set by a program does not count as typed by the user, so the
                         // modified flag is set by hand to make the field look edited.
                         SendMessageA(location, EM_SETMODIFY, TRUE, 0);
                         PropSheet_PressButton(sheet, PSBTN_OK);
                     }}});
    EXPECT_EQ(EditConfigFile(window, file.c_str()), 1);
    EXPECT_TRUE(found);
    std::string text = ReadText(file);
    // The description line must still open the file: editing a value keeps the header.
    EXPECT_EQ(text.find("(Office router)\r\n"), 0u) << text;
    EXPECT_NE(text.find("Location = Basement"), std::string::npos) << text;
    EXPECT_EQ(text.find("TopSecret7"), std::string::npos) << "the password stays encoded";
    // The password line, which the test did not touch, has to survive the rewrite in its encoded
    // form.
    EXPECT_NE(text.find("Password == "), std::string::npos) << text;
    // The name beside the file that a rewrite may use must not be left behind after success.
    EXPECT_FALSE(FileExists(file + ".new"));
}
