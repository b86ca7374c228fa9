// The unattended firmware update against the simulator: its dialogs are real windows under
// Wine, driven from a second thread by messages the way a user would answer them.
#include "fwtest.h"

#include "brontav/dialogs/cfgdlg.h"

#include <commctrl.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// What the user does in the run's dialogs, and what the dialogs showed.
struct Driver {
    // Answers to the password dialog in turn: a password, or NULL to cancel.
    std::vector<const char*> passwords;
    int untickFirst = 0;              // untick the first device: 1 by space, 2 by a click
    int cancelSelect = 0;             // Cancel in the selection dialog
    int cancelSearch = 0;             // Cancel in the search dialog
    std::string shotPath;             // screenshot of the progress dialog (BMP)
    std::function<void()> onProgress; // once, when the progress dialog shows

    // Seen.
    std::vector<std::string> searchTexts, listed, passwordLabels, messages;
    // progressSeen and closeIgnored hold 0 or 1. maxPercent is the highest bar position that a
    // poll happened to catch, so it may stay below the real peak.
    int progressSeen = 0, closeIgnored = 0, checkDrawnTicked = -1, maxPercent = 0;

    // Taken from the thread that constructs the Driver, and Loop looks only at that thread's
    // windows. The Driver must therefore be built on the thread that calls the update.
    DWORD uiThread = GetCurrentThreadId();
    // The one member that both threads touch while the worker runs. The plain ones rely on order:
    // settings are written before Start, and results are read after Join.
    std::atomic<bool> stop{false};
    std::thread worker;

    // Call it before the update function, which does not return until its dialogs have been
    // answered by this thread.
    void Start() {
        worker = std::thread([this] { Loop(); });
    }
    // Loop finishes its current pass before it sees the flag. Every Start needs its Join, because
    // destroying a std::thread that is still joinable terminates the process.
    void Join() {
        stop = true;
        worker.join();
    }

    // Gives at most 255 characters, and an empty string when the control is missing.
    static std::string Text(HWND w, int id) {
        char buf[256] = "";
        GetDlgItemTextA(w, id, buf, sizeof buf);
        return buf;
    }
    // Waits up to 200 * 25 ms = 5 s. Without it the next pass could find the same dialog still
    // open, record it twice and use up another password.
    static void WaitGone(HWND w) {
        for (int i = 0; i < 200 && IsWindow(w); i++)
            Sleep(25);
    }
    // "#32770" is the window class of system dialogs and message boxes alike, so Loop has to tell
    // them apart by their controls. Returning TRUE keeps the enumeration going.
    static BOOL CALLBACK Collect(HWND w, LPARAM p) {
        char cls[32];
        GetClassNameA(w, cls, sizeof cls);
        if (IsWindowVisible(w) && strcmp(cls, "#32770") == 0) ((std::vector<HWND>*)p)->push_back(w);
        return TRUE;
    }

    // Copies the pixels from the screen rather than from the window, so anything lying over the
    // dialog appears in the picture too.
    void Screenshot(HWND w, const std::string& path) {
        RECT r;
        GetWindowRect(w, &r);
        int cx = r.right - r.left, cy = r.bottom - r.top;
        HDC screen = GetDC(NULL);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, cx, cy);
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, cx, cy, screen, r.left, r.top, SRCCOPY);
        // GetDIBits requires that the bitmap is not selected into a device context, so it is taken
        // out before the bits are read.
        SelectObject(mem, old);
        BITMAPINFOHEADER bi = {};
        bi.biSize = sizeof bi;
        bi.biWidth = cx;
        // A positive height asks for the rows from bottom to top, the order in which a BMP file
        // stores them.
        bi.biHeight = cy;
        bi.biPlanes = 1;
        bi.biBitCount = 24;
        // Rows of a 24-bit bitmap are padded to a multiple of 4 bytes: a width of 101 gives 303
        // bytes of pixels and (303 + 3) & ~3 = 304 per row.
        std::vector<char> bits((size_t)((cx * 3 + 3) & ~3) * cy);
        GetDIBits(mem, bmp, 0, cy, bits.data(), (BITMAPINFO*)&bi, DIB_RGB_COLORS);
        BITMAPFILEHEADER fh = {};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof bi;
        fh.bfSize = fh.bfOffBits + (DWORD)bits.size();
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            fwrite(&fh, sizeof fh, 1, f);
            fwrite(&bi, sizeof bi, 1, f);
            fwrite(bits.data(), 1, bits.size(), f);
            fclose(f);
        }
        DeleteObject(bmp);
        DeleteDC(mem);
        ReleaseDC(NULL, screen);
    }

    // Polls the other thread's dialogs and recognises each by a control it contains. The order of
    // the branches matters: the password dialog has IDC_AUTOUPDATE_TEXT as well, so the search
    // dialog, known by that control alone, can only be tested for after it.
    void Loop() {
        size_t nextPassword = 0;
        HWND lastSearch = NULL, lastProgress = NULL;
        int shotTaken = 0;
        while (!stop) {
            std::vector<HWND> dialogs;
            EnumThreadWindows(uiThread, Collect, (LPARAM)&dialogs);
            for (HWND w : dialogs) {
                if (GetDlgItem(w, IDC_AUTOUPDATE_PASSWORD)) {
                    passwordLabels.push_back(Text(w, IDC_AUTOUPDATE_TEXT));
                    // A NULL entry cancels, and so does running out of entries, so a dialog that
                    // keeps coming back cannot hang the run.
                    const char* answer =
                        nextPassword < passwords.size() ? passwords[nextPassword++] : NULL;
                    if (answer) SetDlgItemTextA(w, IDC_AUTOUPDATE_PASSWORD, answer);
                    // Posted, not sent: SendMessage would hold this thread until the handler
                    // returns, and it could not answer a dialog opened from there.
                    PostMessageA(w, WM_COMMAND, answer ? IDOK : IDCANCEL, 0);
                    WaitGone(w);
                } else if (GetDlgItem(w, IDC_AUTOUPDATE_LIST)) {
                    HWND list = GetDlgItem(w, IDC_AUTOUPDATE_LIST);
                    int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
                    for (int i = 0; i < n; i++) {
                        char name[64] = "";
                        // LB_GETTEXTLEN does not count the terminating zero, so a length of 63
                        // just fits. A longer name is listed as an empty string, which keeps the
                        // number of entries right.
                        if (SendMessageA(list, LB_GETTEXTLEN, i, 0) < 64)
                            SendMessageA(list, LB_GETTEXT, i, (LPARAM)name);
                        listed.push_back(name);
                    }
                    if (!shotPath.empty()) {
                        Sleep(300); // painted
                        Screenshot(w, shotPath + ".select.bmp");
                    }
                    if (untickFirst == 1) {
                        // The space key acts on the current line, so the first line has to be made
                        // current before the key is sent.
                        SendMessageA(list, LB_SETCURSEL, 0, 0);
                        SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
                        SendMessageA(list, WM_KEYUP, VK_SPACE, 0);
                    } else if (untickFirst == 2) { // a click on the first line's check box
                        SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
                        SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
                    }
                    // The key or mouse messages above were sent and are already handled, so the
                    // dialog closes with the changed tick.
                    PostMessageA(w, WM_COMMAND, cancelSelect ? IDCANCEL : IDOK, 0);
                    WaitGone(w);
                } else if (GetDlgItem(w, IDC_AUTOUPDATE_PROGRESS)) {
                    progressSeen = 1;
                    // A handle that differs from the last one means a new dialog. Should a run
                    // open several, the hook and the attempts to close are repeated for each. The
                    // hook runs on this thread while the upload goes on in the other.
                    if (w != lastProgress) {
                        lastProgress = w;
                        if (onProgress) onProgress();
                        // Neither the close box nor WM_CLOSE ends the dialog.
                        SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
                        SendMessageA(w, WM_CLOSE, 0, 0);
                        // Both messages were sent, not posted, so the dialog has already dealt
                        // with them when its handle is checked.
                        closeIgnored = IsWindow(w) ? 1 : 0;
                    }
                    int pos =
                        (int)SendDlgItemMessageA(w, IDC_AUTOUPDATE_PROGRESS, PBM_GETPOS, 0, 0);
                    if (pos > maxPercent) maxPercent = pos;
                    // Waits for a position above 0 so that the picture shows a bar under way, and
                    // takes just one picture per run.
                    if (!shotTaken && !shotPath.empty() && pos > 0) {
                        Screenshot(w, shotPath);
                        shotTaken = 1;
                    }
                } else if (GetDlgItem(w, IDC_AUTOUPDATE_TEXT)) {
                    std::string t = Text(w, IDC_AUTOUPDATE_TEXT);
                    // The text is read about every 20 ms, so it is stored only when it differs
                    // from the last one: polls of A, A, B, B give A, B.
                    if (!t.empty() && (searchTexts.empty() || searchTexts.back() != t))
                        searchTexts.push_back(t);
                    // Cancels once per search window. There is no wait here, so the handle is
                    // remembered to avoid posting a second cancel while the window closes.
                    if (cancelSearch && w != lastSearch) {
                        lastSearch = w;
                        PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
                    }
                } else if (GetDlgItem(w, 0xFFFF)) { // a message box
                    // A message box keeps its text in a static control with the id 0xFFFF.
                    messages.push_back(Text(w, 0xFFFF));
                    PostMessageA(w, WM_COMMAND, IDOK, 0);
                    WaitGone(w);
                }
            }
            Sleep(20);
        }
    }
};

struct SearchOptions {
    char path[MAX_PATH];
    // GetTempFileNameA with 0 creates the file itself under a unique name. The path is a member,
    // so the pointer passed to CfgSetIniPath stays valid until the destructor.
    SearchOptions() {
        char dir[MAX_PATH];
        GetTempPathA(sizeof dir, dir);
        GetTempFileNameA(dir, "INI", 0, path);
        WritePrivateProfileStringA("Options", "SearchTimeoutWAN", "1", path);
        CfgSetIniPath(path);
    }
    // The setting is withdrawn before the file goes, so the configuration never names a deleted
    // file.
    ~SearchOptions() {
        CfgSetIniPath(NULL);
        DeleteFileA(path);
    }
};

class AutoUpdate : public ::testing::Test {
  protected:
    FwFolder dir;
    SearchOptions options;
    void SetUp() override {
        // Skipping returns from SetUp at once and the test body is not run, but TearDown still is,
        // so it must work without the settings below.
        REQUIRE_SIMULATOR();
        SimReset();
        DevSetSearchPort(SimPort());
        DevSetPauseScale(5);
        // The simulator's network, by directed broadcast on loopback.
        AutoUpdateSetSearch(SEARCH_WAN, Ip("127.0.0.0"), Ip("255.255.255.0"), SimPort());
        SimSet("\"silence_after_write\": 1.0");
    }
    // These settings outlive the fixture, so they are put back for whatever test runs next in the
    // process.
    void TearDown() override {
        DevSetSearchPort(69);
        DevSetPauseScale(100);
        AutoUpdateSetSearch(SEARCH_LAN, 0, 0, 0);
    }
    // The result is expected to be 1 in every case, even after a cancel or a failed upload, so a
    // test must judge the outcome by the driver and the simulator.
    void RunIni(Driver& driver, const std::string& ini) {
        dir.Write("update.ini", ini);
        driver.Start();
        EXPECT_EQ(AutoUpdateFromIni(NULL, dir.Path("update.ini").c_str()), 1);
        driver.Join();
    }
    // Lists write requests that reached the simulator, not finished uploads, so a request counts
    // even if its transfer fails.
    static std::vector<std::string> Flashed() {
        std::vector<std::string> names;
        for (const SimPacket& p : SimPackets("in", "WRQ"))
            if (p.file.find("writeflash") != std::string::npos) names.push_back(p.file);
        return names;
    }
};

// step.qvx is chosen while the device's version is below 3.50, and main.qvx follows once it
// reports 3.50. The section for 9999 names a file that no test writes.
const char kChainIni[] = "[Olvarn RT [1202;1203]#A1B2]\r\nQvxFile=main.qvx,3.50\r\n"
                         "Qvx.3.50=step.qvx\r\n"
                         "[Olvarn RT 9999]\r\nQvxFile=other.qvx\r\n";

TEST_F(AutoUpdate, DescriptionSendsTheIntermediateUpdateFirstThenTheMainFile) {
    std::string step = QvxBytes('U', "3.50", "01062003", "Step", 3000);
    // The main file is the large one: the bar is polled only every 20 ms, and the test expects to
    // catch it above 0.
    std::string main = QvxBytes('F', "3.60", "01012004", "Main", 150000);
    dir.Write("step.qvx", step);
    dir.Write("main.qvx", main);
    Driver driver;
    // Empty when the variable is not set, and then no pictures are taken.
    driver.shotPath = EnvText("AUTOUPDATE_SHOT");
    RunIni(driver, kChainIni);

    ASSERT_FALSE(driver.searchTexts.empty());
    EXPECT_EQ(driver.searchTexts.back(), "1 device(s) found");
    EXPECT_EQ(driver.listed, std::vector<std::string>{"sim"});
    EXPECT_TRUE(driver.progressSeen);
    EXPECT_TRUE(driver.closeIgnored);
    EXPECT_GT(driver.maxPercent, 0);
    EXPECT_TRUE(driver.messages.empty());
    EXPECT_TRUE(driver.passwordLabels.empty());
    std::string state = SimState();
    EXPECT_EQ(JsonField(state, "firmware_version"), "3.60");
    EXPECT_EQ(atoi(JsonField(state, "firmware_size").c_str()), (int)main.size());
    // Both uploads go to the same remote name, so this shows only their number. That the main file
    // came last follows from the version and size checked above.
    EXPECT_EQ(Flashed(), (std::vector<std::string>{"writeflash_0", "writeflash_0"}));
    // The device was asked for its version after each upload (it was silent meanwhile).
    int sysinfoAfterFlash = 0, flashes = 0;
    for (const SimPacket& p : SimLog("in")) {
        if (p.op == "WRQ" && p.file.find("writeflash") != std::string::npos) flashes++;
        // Reads before the first upload belong to the search and are left out by the test of
        // flashes. More than two may follow, since an unanswered request can be repeated.
        if (p.op == "RRQ" && p.file == "sysinfo" && flashes) sysinfoAfterFlash++;
    }
    EXPECT_GE(sysinfoAfterFlash, 2);
}

TEST_F(AutoUpdate, PasswordIsAskedUntilTheDeviceTakesItOrTheUserGivesUp) {
    SimSet("\"password\": \"secret\"");
    dir.Write("step.qvx", QvxBytes('U', "3.50", "01062003"));
    dir.Write("main.qvx", QvxBytes('F', "3.60", "01012004"));
    {
        Driver driver;
        // Three wrong answers and a cancel make four prompts. A fifth label would mean that the
        // dialog came back after the cancel.
        driver.passwords = {"one", "two", "three", NULL};
        RunIni(driver, kChainIni);
        EXPECT_EQ(driver.passwordLabels.size(), 4u);
        if (!driver.passwordLabels.empty()) {
            EXPECT_EQ(driver.passwordLabels[0], "Password for sim:");
        }
        EXPECT_TRUE(driver.messages.empty()); // leaving a device is no failure
        // JsonField gives an empty string for a missing member as well, so this holds whether the
        // state leaves the version out or has it blank.
        EXPECT_EQ(JsonField(SimState(), "firmware_version"), "");
    }
    {
        Driver driver;
        driver.passwords = {"wrong", "secret"};
        RunIni(driver, kChainIni);
        // Once known, the password serves the following upload of the chain too.
        EXPECT_EQ(driver.passwordLabels.size(), 2u);
        EXPECT_EQ(JsonField(SimState(), "firmware_version"), "3.60");
    }
}

TEST_F(AutoUpdate, AFileWithoutFirmwareHeaderIsNeverSent) {
    std::string bad = QvxBytes('U', "3.50", "01062003");
    // Replaces three bytes by three, so the file keeps its length and only its header is spoiled.
    bad.replace(62, 3, "XYZ");
    dir.Write("step.qvx", bad);
    dir.Write("main.qvx", QvxBytes('F', "3.60", "01012004"));
    Driver driver;
    RunIni(driver, kChainIni);
    EXPECT_EQ(driver.messages,
              std::vector<std::string>{"Couldn't upload new firmware to this device."});
    // Not even a write request was made, so the file is rejected before the device is contacted
    // for the upload.
    EXPECT_TRUE(Flashed().empty());
}

TEST_F(AutoUpdate, AChainThatDoesNotChangeTheDeviceStopsAfterItsBound) {
    // Overrides the 1.0 from SetUp, which would otherwise add a silent second after each of the
    // repeated uploads.
    SimSet("\"silence_after_write\": 0");
    // The step leaves the device at 3.42, so its condition keeps holding.
    dir.Write("step.qvx", QvxBytes('U', "3.42", "01062003"));
    dir.Write("main.qvx", QvxBytes('F', "3.60", "01012004"));
    Driver driver;
    RunIni(driver, kChainIni);
    // Every one of these uploads is the step file; the main file's turn never comes, because the
    // version never reaches 3.50.
    EXPECT_EQ(Flashed().size(), (size_t)AUTOUPDATE_MAX_STEPS);
    EXPECT_TRUE(driver.messages.empty());
}

TEST_F(AutoUpdate, ADeviceNotReachedAfterTheUploadIsReported) {
    dir.Write("step.qvx", QvxBytes('U', "3.50", "01062003"));
    dir.Write("main.qvx", QvxBytes('F', "3.60", "01012004"));
    Driver driver;
    // Once the upload runs, the answers lack keys of the information: the check afterwards fails.
    driver.onProgress = [] {
        // Runs on the driver's thread when the progress dialog appears. By then the search has
        // identified the device, so only later reads lack the keys.
        SimControl("{\"op\": \"set\", \"sysinfo_missing\": [\"mac\", \"serial\"]}");
    };
    RunIni(driver, kChainIni);
    EXPECT_EQ(driver.messages, std::vector<std::string>{
                                   "Couldn't reach the device after uploading the new firmware."});
    EXPECT_EQ(Flashed().size(), 1u); // the main file is not sent to a device that is gone
}

TEST_F(AutoUpdate, CancelInSearchOrSelectionUploadsNothing) {
    dir.Write("main.qvx", QvxBytes('F', "3.60", "01012004"));
    struct {
        int cancelSearch, cancelSelect, untick;
        size_t listed;
    } cases[] = {{1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 2, 1}};
    // Cancelling the search means the selection never opens, so nothing is listed. In the other
    // three cases the device is listed, and then the dialog is cancelled or confirmed with its
    // only entry unticked, by key or by mouse.
    for (const auto& c : cases) {
        Driver driver;
        driver.cancelSearch = c.cancelSearch;
        driver.cancelSelect = c.cancelSelect;
        driver.untickFirst = c.untick;
        RunIni(driver, "[Olvarn RT 1202]\r\nQvxFile=main.qvx\r\n");
        EXPECT_EQ(driver.listed.size(), c.listed) << c.cancelSearch << c.cancelSelect << c.untick;
        EXPECT_FALSE(driver.progressSeen && c.cancelSelect);
        // The simulator is not reset between the cases, so an upload in one of them can make the
        // later ones fail too.
        EXPECT_TRUE(Flashed().empty()) << c.cancelSearch << c.cancelSelect << c.untick;
    }
}

TEST_F(AutoUpdate, NoDeviceNeedsTheFirmware) {
    // The other tests send a file of this same version, so it is the date alone that rules it out
    // here.
    dir.Write("main.qvx", QvxBytes('F', "3.60", "01012000")); // older than the device's
    Driver driver;
    RunIni(driver, "[Olvarn RT 1202]\r\nQvxFile=main.qvx\r\n[Other]\r\nQvxFile=main.qvx\r\n");
    EXPECT_TRUE(driver.listed.empty());
    EXPECT_FALSE(driver.progressSeen);
    EXPECT_TRUE(Flashed().empty());
}

std::vector<std::string> walked;
// Appends to a global list and ignores the context pointer, so walked must be cleared before each
// walk.
void Walked(const char* path, void*) {
    walked.push_back(path);
}

TEST_F(AutoUpdate, FilesModeSendsTheFirstMatchingFileFound) {
    CreateDirectoryA(dir.Path("sub").c_str(), NULL);
    dir.Write("a.qvx", QvxBytes('F', "3.61", "01012004", "Olvarn_RT_[1202;1203]"));
    dir.Write("b.qvx", QvxBytes('F', "3.62", "01012004", "Olvarn_RT_1202#A1B2"));
    dir.Write("c.qvx", QvxBytes('F', "3.63", "01012004", "Other"));
    dir.Write("sub\\d.qvx", QvxBytes('F', "3.64", "01012004", "Olvarn_RT_1202"));
    dir.Write("e.qvx", "not a firmware file");
    walked.clear();
    // The list has blanks around its comma and a second pattern that matches nothing; neither may
    // disturb the search.
    std::string patterns = dir.Path("*.qvx") + " , " + dir.Path("none*.qvx");
    // The order in which files are found is up to the file system, so the expected file is worked
    // out with a walk of the same pattern instead of being fixed.
    xUtilWalkFiles(dir.Path("*.qvx").c_str(), Walked, NULL);
    std::string expected;
    for (const std::string& p : walked)
        if (p.find("c.qvx") == std::string::npos && p.find("e.qvx") == std::string::npos) {
            // An unreadable header leaves expected empty, and so does finding no candidate; the
            // assertion below then stops the test. If the walk gives c, b, a, the result is b.qvx
            // with version 3.62.
            expected = ReadQvxHeader(p.c_str(), NULL, NULL, NULL, NULL, NULL, NULL) ? p : "";
            break;
        }
    char version[10] = "";
    ASSERT_TRUE(ReadQvxHeader(expected.c_str(), NULL, version, NULL, NULL, NULL, NULL));

    Driver driver;
    driver.Start();
    EXPECT_EQ(AutoUpdateFromFiles(NULL, patterns.c_str()), 1);
    driver.Join();
    EXPECT_EQ(driver.listed, std::vector<std::string>{"sim"});
    // Each file carries its own version, so the version on the device tells which one was sent.
    EXPECT_EQ(JsonField(SimState(), "firmware_version"), version);
    EXPECT_EQ(Flashed().size(), 1u); // no chain and no wait in file mode
    // RemoveDirectoryA removes only an empty folder, so the file in it has to go first.
    DeleteFileA(dir.Path("sub\\d.qvx").c_str());
    RemoveDirectoryA(dir.Path("sub").c_str());
}

TEST_F(AutoUpdate, FilesModeTakesOnlyTheFirst32FirmwareFiles) {
    for (int i = 0; i < AUTOUPDATE_MAX_FILES + 1; i++)
        dir.Write("f" + std::to_string(i) + ".qvx", QvxBytes('F', "3.70", "01012004", "Other"));
    walked.clear();
    xUtilWalkFiles(dir.Path("*.qvx").c_str(), Walked, NULL);
    // The cases below use positions in this list, so it must hold exactly one file more than the
    // limit.
    ASSERT_EQ(walked.size(), (size_t)AUTOUPDATE_MAX_FILES + 1);
    struct {
        size_t matching;
        size_t listed;
    } cases[] = {{AUTOUPDATE_MAX_FILES, 0}, {AUTOUPDATE_MAX_FILES - 1, 1}};
    // Positions count from 0: with a limit of 32, the match at 32 is the 33rd file and is left
    // out, while at 31 it is the 32nd and is still taken.
    for (const auto& c : cases) {
        for (size_t i = 0; i < walked.size(); i++) {
            // Opening for update overwrites the header in place. Deleting and recreating the files
            // could change the order that walked has recorded.
            FILE* f = fopen(walked[i].c_str(), "r+b");
            ASSERT_TRUE(f != NULL);
            std::string h =
                QvxBytes('F', "3.70", "01012004", i == c.matching ? "Olvarn_RT_1202" : "Other", 0);
            fwrite(h.data(), 1, h.size(), f);
            fclose(f);
        }
        Driver driver;
        // Cancelling still records what was listed but uploads nothing, so the second case meets
        // an unchanged device.
        driver.cancelSelect = 1;
        driver.Start();
        EXPECT_EQ(AutoUpdateFromFiles(NULL, dir.Path("*.qvx").c_str()), 1);
        driver.Join();
        EXPECT_EQ(driver.listed.size(), c.listed) << "matching file " << c.matching;
    }
}

} // namespace
