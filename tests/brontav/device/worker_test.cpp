// The job worker: a hidden window posts jobs and receives WMU_BUSY, the results and
// WMU_WORKERDONE, against simulated devices.
#include "devtest.h"

#include <functional>
#include <mutex>

namespace {

// busy is the value of WorkerBusy when the window handles the message, not when the worker posted
// it.
struct Event {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LONG busy;
};

// Filled by TestWndProc, which runs on the thread that created the window, so events needs no
// lock. updates is written on the worker thread and is guarded by updatesLock.
std::vector<Event> events;
DeviceChain testChain;
HWND testWindow;
std::mutex updatesLock;
std::vector<std::pair<DeviceEntry*, LONG>> updates;

LRESULT CALLBACK TestWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Relies on the job messages being numbered from WMU_STARTUPCHECK to WMU_SETTIME; the result
    // of a job outside that range would leave no event, and Run would wait for it in vain.
    if (msg == WMU_BUSY || msg == WMU_WORKERDONE || (msg >= WMU_STARTUPCHECK && msg <= WMU_SETTIME))
        events.push_back({msg, wParam, lParam, DevAtomicGet(&WorkerBusy)});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

// The shell's two functions, as the worker calls them.
DeviceChain* DevListGetChain(HWND window) {
    // Defined outside the unnamed namespace so that the linker finds it for the worker. The worker
    // gets the test's own chain, so its changes to the first record and the count are visible to
    // the checks.
    return window == testWindow ? &testChain : NULL;
}

// Called on the worker thread at every row update, when set.
static std::function<void(DeviceEntry*)> onUpdate;

int DevListUpdateDevice(DeviceEntry* device) {
    {
        // The status is copied now because the job goes on to change it. The lock ends before
        // onUpdate runs, so a callback may call StatusesOf without locking itself out.
        std::lock_guard<std::mutex> lock(updatesLock);
        updates.push_back({device, DevAtomicGet(&device->status)});
    }
    if (onUpdate) onUpdate(device);
    return 1;
}

namespace {

// Plays the part of the main window: a test builds a chain, posts a job with Run and then compares
// events, row updates and the state of the simulated devices.
class Worker : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_SIMULATOR();
        SimReset();
        DevSetPauseScale(5);
        DevSetSearchPort(SimPort());
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TestWndProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "DeviceWorkerTestWindow";
        // From the second test on this fails because the class exists already; it stays registered
        // with the same procedure, so the result is not needed.
        RegisterClassA(&wc);
        testWindow = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                   wc.hInstance, NULL);
        ASSERT_TRUE(testWindow);
        ASSERT_TRUE(StartDeviceWorker());
        events.clear();
        updates.clear();
        testChain = {};
    }
    void TearDown() override {
        // googletest calls TearDown even when SetUp was left early; a NULL window tells that there
        // is nothing to undo.
        if (!testWindow) return;
        // The worker has to end first, since it uses the window and the records that are released
        // below.
        EXPECT_EQ(StopDeviceWorker(NULL), 1);
        DestroyWindow(testWindow);
        testWindow = NULL;
        onUpdate = nullptr;
        DevSetPauseScale(100);
        DevSetSearchPort(69);
        CfgSetIniPath(NULL);
        for (DeviceEntry* d : owned)
            delete d;
    }

    // The fixture owns the record and deletes it after the worker has stopped. Strings that a test
    // attaches, such as filePath, are freed by the test.
    DeviceEntry* Device(const char* address, const char* password = "") {
        DeviceEntry* d = new DeviceEntry(SimDevice(password));
        d->ipAddress = Ip(address);
        owned.push_back(d);
        return d;
    }
    void Chain(std::vector<DeviceEntry*> records) {
        // Links the records in the given order and ends the last with NULL, so a record used in an
        // earlier chain loses its old successor.
        testChain.count = (int)records.size();
        testChain.pFirst = records.empty() ? NULL : records[0];
        for (size_t i = 0; i < records.size(); i++)
            records[i]->nextInChain = i + 1 < records.size() ? records[i + 1] : NULL;
    }
    // Posts a job and handles messages until its second WMU_BUSY (and, when one is expected,
    // its result) arrived; while it runs, poll is called now and then.
    void Run(UINT job, LPARAM param, bool result, DWORD limitMs = 20000,
             std::function<void()> poll = nullptr) {
        // Only events from this index on are counted, so those of an earlier job do not end the
        // wait.
        size_t start = events.size();
        ASSERT_TRUE(PostThreadMessageA(DeviceWorkerThreadId, job, (WPARAM)testWindow, param));
        DWORD begin = GetTickCount();
        for (;;) {
            int busy = 0, results = 0;
            for (size_t i = start; i < events.size(); i++) {
                busy += events[i].msg == WMU_BUSY;
                results += events[i].msg == job;
            }
            if (busy >= 2 && (!result || results)) break;
            // A failed ASSERT leaves Run but not the test that called it.
            ASSERT_LT(GetTickCount() - begin, limitMs) << "job " << job << " did not end";
            MSG m;
            while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            if (poll) poll();
            Sleep(1);
        }
        // A result that is not expected must not come either.
        DWORD settle = GetTickCount();
        // For 200 ms more an unexpected result can still arrive; it then makes a third event, and
        // ExpectBracketed fails on the count.
        while (!result && GetTickCount() - settle < 200) {
            MSG m;
            while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            Sleep(5);
        }
    }
    // The events of the last job: busy set, busy clear, then the result when there is one.
    void ExpectBracketed(UINT job, WPARAM state, DeviceEntry* stop) {
        // Counts the whole list, so a test that runs several jobs clears events before the one it
        // checks. State 0 stands for a job that posts no result.
        ASSERT_EQ(events.size(), state ? 3u : 2u);
        EXPECT_EQ(events[0].msg, (UINT)WMU_BUSY);
        EXPECT_EQ(events[0].busy, 1);
        EXPECT_EQ(events[1].msg, (UINT)WMU_BUSY);
        EXPECT_EQ(events[1].busy, 0);
        if (state) {
            EXPECT_EQ(events[2].msg, job);
            EXPECT_EQ(events[2].wParam, state);
            EXPECT_EQ(events[2].lParam, (LPARAM)stop);
        }
    }
    std::vector<LONG> StatusesOf(DeviceEntry* d) {
        std::lock_guard<std::mutex> lock(updatesLock);
        std::vector<LONG> out;
        for (auto& u : updates)
            if (u.first == d) out.push_back(u.second);
        return out;
    }
    std::string FirmwareFile(size_t size) {
        // size must be at least 84, as the last text is written to offsets 80 to 83.
        std::string data = Pattern(size);
        memcpy(&data[62], "ORDF", 4);
        data[66] = 0;
        memcpy(&data[80], "4.00", 4);
        char dir[MAX_PATH], path[MAX_PATH];
        GetTempPathA(sizeof dir, dir);
        GetTempFileNameA(dir, "QVX", 0, path);
        FILE* f = fopen(path, "wb");
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
        files.push_back(path);
        return path;
    }
    ~Worker() override {
        // The destructor runs after TearDown, when the worker has been stopped and no longer has
        // these files open.
        for (auto& f : files)
            DeleteFileA(f.c_str());
    }
    std::vector<DeviceEntry*> owned;
    std::vector<std::string> files;
};

TEST_F(Worker, CheckPostsTheCommandOrTheRecordThatDidNotAnswer) {
    SimAdd("127.0.0.4", "\"mac\": \"00A057000004\"");
    DeviceEntry* a = Device("127.0.0.2");
    DeviceEntry* b = Device("127.0.0.4");
    Chain({a, b});
    // The low 16 bits are the command that comes back as the result, here 1234. Both records are
    // checked despite bit 16, as their status is not yet 110.
    Run(WMU_CHECK, 0x10000 | 1234, true);
    ExpectBracketed(WMU_CHECK, 1234, NULL);
    EXPECT_EQ(StatusesOf(a), (std::vector<LONG>{100, 110}));
    EXPECT_EQ(StatusesOf(b), (std::vector<LONG>{100, 110}));

    // Bit 16 skips the records at Ok; the first that does not answer ends the job.
    DeviceEntry* dead = Device("127.0.0.6");
    // Nobody answers at this address, and the short timeout keeps the wait small. The record a
    // still has 110 from the first run and gets no update; c, behind the dead record, is not
    // reached.
    dead->tftpTimeout = 1;
    DeviceEntry* c = Device("127.0.0.4");
    Chain({a, dead, c});
    events.clear();
    updates.clear();
    Run(WMU_CHECK, 0x10000 | 77, true);
    ExpectBracketed(WMU_CHECK, 77, dead);
    EXPECT_TRUE(StatusesOf(a).empty());
    EXPECT_EQ(StatusesOf(dead), (std::vector<LONG>{100, 115}));
    EXPECT_TRUE(StatusesOf(c).empty());

    // Parameter 0: every record is checked and nothing is posted.
    Chain({a, b});
    events.clear();
    updates.clear();
    Run(WMU_CHECK, 0, false);
    ExpectBracketed(WMU_CHECK, 0, NULL);
    EXPECT_EQ(StatusesOf(a), (std::vector<LONG>{100, 110}));
}

TEST_F(Worker, StartupCheckChecksMarkedRecordsThenSearches) {
    SimAdd("127.0.0.4", "\"mac\": \"00A057000004\"");
    char ini[MAX_PATH], dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    GetTempFileNameA(dir, "INI", 0, ini);
    files.push_back(ini);
    // The search takes its timeout from the settings, so a private ini file gives it a short one.
    // TearDown resets the path.
    WritePrivateProfileStringA("Options", "SearchTimeoutWAN", "2", ini);
    CfgSetIniPath(ini);
    DeviceEntry* a = Device("127.0.0.2");
    a->checkAtStart = 1;
    DeviceEntry* b = Device("127.0.0.4");
    Chain({a, b});
    // The worker fills this request in place, so it must live until the result message has
    // arrived; the test frees it at the end.
    SearchRequest* r = SearchRequestNew();
    r->searchFlags = SEARCH_WAN;
    r->remoteAddress = Ip("127.0.0.0");
    r->remoteNetmask = Ip("255.255.255.0");
    Run(WMU_STARTUPCHECK, (LPARAM)r, true);
    ExpectBracketed(WMU_STARTUPCHECK, 1, NULL);
    EXPECT_EQ(StatusesOf(a), (std::vector<LONG>{100, 110}));
    EXPECT_TRUE(StatusesOf(b).empty());
    ASSERT_EQ(r->resultCount, 2);
    EXPECT_EQ(r->foundCount, 2);
    EXPECT_EQ(r->phase, 0);
    std::vector<std::string> macs;
    // The order of the answers is not fixed, so an address is matched by its MAC address. The
    // later check that the two differ rules out one device listed twice.
    for (int i = 0; i < r->resultCount; i++) {
        DeviceEntry& d = r->results[i];
        EXPECT_EQ(d.status, 110);
        EXPECT_EQ(d.checkAtStart, 0) << "found on a remote network";
        EXPECT_EQ(d.tftpTimeout, 10);
        EXPECT_EQ(d.ipAddress,
                  Ip(std::string(d.macAddress) == "00A057000004" ? "127.0.0.4" : "127.0.0.2"));
        macs.push_back(d.macAddress);
    }
    EXPECT_NE(macs[0], macs[1]);
    free(r);
}

TEST_F(Worker, FirmwareUploadStopsAtTheFailingRecordWhichBecomesFirst) {
    SimSet("\"password\": \"pw\"");
    SimAdd("127.0.0.4", "\"password\": \"pw\"");
    SimAdd("127.0.0.5", "\"password\": \"pw\"");
    DeviceEntry* a = Device("127.0.0.2", "pw");
    DeviceEntry* b = Device("127.0.0.4", "wrong");
    DeviceEntry* c = Device("127.0.0.5", "pw");
    std::string path = FirmwareFile(3000);
    // Only the first record carries the file name, and the job hands it on to the record where it
    // stops. That is why a ends with NULL and the test frees the string through b.
    a->filePath = _strdup(path.c_str());
    a->jobParam = 0;
    Chain({a, b, c});
    Run(WMU_UPLOADFIRMWARE, 0, true);
    // Result 2 comes with the failing record, 1 means that the file could not be opened, and 5 in
    // the next test is full success. The finished a leaves the chain, so the count is 2 and a
    // retry would begin at b.
    ExpectBracketed(WMU_UPLOADFIRMWARE, 2, b);
    EXPECT_EQ(StatusesOf(a), (std::vector<LONG>{104, 109, 110}));
    EXPECT_EQ(StatusesOf(b), (std::vector<LONG>{104, 116}));
    EXPECT_TRUE(StatusesOf(c).empty());
    EXPECT_EQ(testChain.pFirst, b);
    EXPECT_EQ(testChain.count, 2);
    EXPECT_EQ(a->filePath, nullptr);
    ASSERT_NE(b->filePath, nullptr);
    EXPECT_EQ(path, b->filePath);
    EXPECT_NE(SimState().find("\"firmware_version\": \"4.00\""), std::string::npos);
    free(b->filePath);

    // A file that does not open touches no record.
    events.clear();
    updates.clear();
    a->filePath = _strdup("Z:/no/such/firmware.qvx");
    Chain({a});
    Run(WMU_UPLOADFIRMWARE, 0, true);
    ExpectBracketed(WMU_UPLOADFIRMWARE, 1, NULL);
    EXPECT_TRUE(updates.empty());
    free(a->filePath);
}

TEST_F(Worker, AStartedUploadIsNotCancelled) {
    // Slow acknowledgements keep the upload running long enough for poll to see progressCount
    // above 0. The cancel is then refused with 0, and the whole 20000 bytes must arrive.
    SimSet("\"ack_delay\": 0.02");
    DeviceEntry* a = Device("127.0.0.2");
    std::string path = FirmwareFile(20000);
    a->filePath = _strdup(path.c_str());
    Chain({a});
    int refused = 0, asked = 0;
    Run(WMU_UPLOADFIRMWARE, 0, true, 20000, [&] {
        if (!asked && DevAtomicGet(&a->progressCount) > 0) {
            asked = 1;
            refused = CancelDeviceJob() == 0;
        }
    });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(refused);
    ExpectBracketed(WMU_UPLOADFIRMWARE, 5, NULL);
    EXPECT_NE(SimState().find("\"firmware_size\": 20000"), std::string::npos);
    free(a->filePath);
}

TEST_F(Worker, CancelStopsAMultiDeviceCheck) {
    DeviceEntry* d1 = Device("127.0.0.6");
    DeviceEntry* d2 = Device("127.0.0.7");
    DeviceEntry* d3 = Device("127.0.0.8");
    for (DeviceEntry* d : {d1, d2, d3})
        d->tftpTimeout = 10;
    Chain({d1, d2, d3});
    DWORD start = GetTickCount();
    int first = -1, second = -1;
    Run(WMU_CHECKALL, 0, false, 20000, [&] {
        // Waits 300 ms so that the first check is already under way. The second call returns 0
        // because the first cancel is still being carried out; with no job at all the answer is 1
        // again.
        if (first < 0 && GetTickCount() - start > 300 && DevAtomicGet(&WorkerBusy)) {
            first = CancelDeviceJob();
            second = CancelDeviceJob();
        }
    });
    EXPECT_LT(GetTickCount() - start, 3000u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "a cancel already under way";
    EXPECT_EQ(StatusesOf(d1), (std::vector<LONG>{100, 0}));
    EXPECT_TRUE(StatusesOf(d2).empty());
    EXPECT_TRUE(StatusesOf(d3).empty());
    EXPECT_EQ(CancelDeviceJob(), 1) << "no job runs";
}

TEST_F(Worker, ACancelBeforeTheOperationTakesUpItsRecordStillCounts) {
    // The row update of "Checking ..." comes after the record became current and before the
    // check starts: a cancel there must not be lost when the check clears old cancels.
    DeviceEntry* d1 = Device("127.0.0.6");
    DeviceEntry* d2 = Device("127.0.0.7");
    for (DeviceEntry* d : {d1, d2})
        d->tftpTimeout = 10;
    Chain({d1, d2});
    int cancelled = -1;
    // Runs on the worker thread. The test on -1 limits it to the first update of d1, since the
    // update after the cancelled check would otherwise cancel again.
    onUpdate = [&](DeviceEntry* d) {
        if (d == d1 && cancelled < 0) cancelled = CancelDeviceJob();
    };
    DWORD start = GetTickCount();
    Run(WMU_CHECKALL, 0, false, 20000);
    EXPECT_EQ(cancelled, 1);
    EXPECT_LT(GetTickCount() - start, 5000u);
    EXPECT_EQ(StatusesOf(d1), (std::vector<LONG>{100, 0}));
    EXPECT_TRUE(StatusesOf(d2).empty());
}

TEST_F(Worker, ActivateAndSetClockOverTheChain) {
    SimAdd("127.0.0.4", "");
    DeviceEntry* a = Device("127.0.0.2");
    DeviceEntry* b = Device("127.0.0.4");
    a->jobParam = 1;
    Chain({a});
    Run(WMU_ACTIVATEIMAGE, 0, true);
    ExpectBracketed(WMU_ACTIVATEIMAGE, 3, NULL);
    EXPECT_EQ(StatusesOf(a), (std::vector<LONG>{106, 109, 110}));
    EXPECT_NE(SimState().find("\"active_image\": 1"), std::string::npos);

    events.clear();
    xUtilCopyText(a->cSysTime, sizeof a->cSysTime, "10111201022030");
    // This clock must not reach the device: the job sends the first record's clock along the
    // chain.
    xUtilCopyText(b->cSysTime, sizeof b->cSysTime, "99999999999999");
    Chain({a, b});
    Run(WMU_SETTIME, 0, true);
    ExpectBracketed(WMU_SETTIME, 2, NULL);
    EXPECT_NE(SimState("127.0.0.4").find("\"clock\": \"10111201022030\""), std::string::npos)
        << "every device gets the first record's clock";

    // A device that does not answer: the clock moves to it and it becomes the first.
    events.clear();
    DeviceEntry* dead = Device("127.0.0.6");
    dead->tftpTimeout = 1;
    Chain({a, dead, b});
    Run(WMU_SETTIME, 0, true);
    ExpectBracketed(WMU_SETTIME, 1, dead);
    EXPECT_STREQ(dead->cSysTime, "10111201022030");
    EXPECT_EQ(testChain.pFirst, dead);
    EXPECT_EQ(testChain.count, 2);
}

TEST_F(Worker, StopWithAWindowLetsTheJobFinishThenReportsDone) {
    DeviceEntry* dead = Device("127.0.0.6");
    dead->tftpTimeout = 1;
    Chain({dead});
    ASSERT_TRUE(PostThreadMessageA(DeviceWorkerThreadId, WMU_CHECKALL, (WPARAM)testWindow, 0));
    // With a window the call does not wait: it returns 0 while the job runs, and WMU_WORKERDONE
    // follows the job's own messages. With NULL it returns 1 once no worker is left.
    EXPECT_EQ(StopDeviceWorker(testWindow), 0);
    DWORD begin = GetTickCount();
    while (events.empty() || events.back().msg != WMU_WORKERDONE) {
        ASSERT_LT(GetTickCount() - begin, 10000u);
        MSG m;
        while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        Sleep(1);
    }
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].msg, (UINT)WMU_BUSY);
    EXPECT_EQ(events[1].msg, (UINT)WMU_BUSY);
    EXPECT_EQ(dead->status, 115) << "the job ran to its end";
    // The message can arrive before the thread handle is cleared, so the test waits for that
    // before it expects to find no worker.
    while (DeviceWorkerThread)
        Sleep(1);
    EXPECT_EQ(StopDeviceWorker(NULL), 1) << "no worker left";
}

} // namespace

namespace {

// A format string with one %s for the address, so a literal percent sign would have to be doubled.
// Unknown is a key the description does not have; it shows that a write keeps such lines.
const char kConfig[] = "[Olvarn RT 1202]\r\nName=sim\r\nPassword=pw\r\nLanAddress=%s\r\n"
                       "Unknown=keep\r\n";

// The simulator's state without blanks, so that item lines compare as "name=value".
std::string Unblanked(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

std::string ConfigOf(const char* address) {
    char text[256];
    snprintf(text, sizeof text, kConfig, address);
    return text;
}

// Configuration jobs need the description of the simulated device type.
class WorkerConfig : public Worker {
  protected:
    void SetUp() override {
        Worker::SetUp();
        // A skip or a fatal failure in the base SetUp ends just that function, so it has to be
        // tested for here.
        if (IsSkipped() || HasFatalFailure()) return;
        std::string dir = std::string(OLVARN_TEST_DATA);
        DscIndexExit();
        DscSetFilePatterns((dir + "/*.dsc").c_str(), (dir + "/*.wiz").c_str());
        // The LanAddress in each configuration is the address the device answers at, so writing it
        // back does not move the device.
        SimSet("\"password\": \"pw\", \"config_text\": " + JsonText(ConfigOf("127.0.0.2")));
        SimAdd("127.0.0.4", "\"password\": \"pw\", \"mac\": \"00A057000004\", \"config_text\": " +
                                JsonText(ConfigOf("127.0.0.4")));
    }
    DeviceEntry* Typed(const char* address, const char* type = "Olvarn RT 1202") {
        DeviceEntry* d = Device(address, "pw");
        // Set by hand because no check has filled them in. The type decides whether a description
        // is found; Olvarn XY is a type without one.
        xUtilCopyText(d->deviceType, sizeof d->deviceType, type);
        xUtilCopyText(d->firmwareVersion, sizeof d->firmwareVersion, "3.42");
        return d;
    }
    static const char* Value(DeviceEntry* d, const char* key) {
        CfgItem* item =
            d->cfgDescription ? CfgFindItem(d->cfgDescription->firstSection, key) : NULL;
        // An absent tree, item or value reads as empty text, so the string comparisons do not get
        // NULL.
        return item && item->value ? item->value : "";
    }
    static void SetValue(DeviceEntry* d, const char* key, const char* value) {
        CfgItem* item = CfgFindItem(d->cfgDescription->firstSection, key);
        ASSERT_TRUE(item);
        // The item owns its value on the C heap, hence free and _strdup.
        free(item->value);
        item->value = _strdup(value);
        item->changed = 1;
    }
};

TEST_F(WorkerConfig, ReadFillsATreePerDeviceAndWriteSendsItBack) {
    DeviceEntry* a = Typed("127.0.0.2");
    DeviceEntry* b = Typed("127.0.0.4");
    Chain({a, b});
    Run(WMU_READCONFIG, 0, true);
    ExpectBracketed(WMU_READCONFIG, 4, NULL);
    ASSERT_TRUE(a->cfgDescription && b->cfgDescription);
    ASSERT_TRUE(a->configStream && b->configStream);
    EXPECT_STREQ(Value(a, "Name"), "sim");
    EXPECT_STREQ(Value(b, "LanAddress"), "127.0.0.4");
    EXPECT_EQ(StatusesOf(a).front(), 102);
    EXPECT_EQ(a->status, 110);

    SetValue(a, "Name", "changed");
    // The write itself still needs the old password. The new one counts from then on, so the job
    // must take it over into the record and mark it as unsaved.
    SetValue(a, "Password", "newpw");
    events.clear();
    updates.clear();
    Run(WMU_WRITECONFIG, 0, true);
    ExpectBracketed(WMU_WRITECONFIG, 3, NULL);
    std::vector<LONG> marks = StatusesOf(a);
    ASSERT_GE(marks.size(), 2u);
    EXPECT_EQ(marks[0], 103);
    EXPECT_EQ(marks[1], 109) << "the device restarts";
    EXPECT_EQ(a->status, 110);
    EXPECT_STREQ(a->password, "newpw") << "the changed access password is adopted";
    EXPECT_EQ(a->passwordUnsaved, 1);
    EXPECT_STREQ(b->password, "pw");
    EXPECT_EQ(a->ipAddress, Ip("127.0.0.2"));
    EXPECT_EQ(a->altAddresses[0], Ip("127.0.0.2"));
    EXPECT_EQ(a->cfgDescription, nullptr);
    EXPECT_EQ(a->configStream, nullptr);
    EXPECT_EQ(b->cfgDescription, nullptr);
    std::string state = Unblanked(SimState());
    EXPECT_NE(state.find("Name=changed"), std::string::npos) << state;
    EXPECT_NE(state.find("Unknown=keep"), std::string::npos) << "lines the tree does not know stay";
}

TEST_F(WorkerConfig, ReadStopsWithoutADescription) {
    DeviceEntry* a = Typed("127.0.0.2");
    DeviceEntry* other = Typed("127.0.0.4", "Olvarn XY");
    Chain({a, other});
    Run(WMU_READCONFIG, 0, true);
    // 2 means that an earlier record was read before the job stopped; 1, further down, that the
    // very first had no description. The tree of a stays until WMU_RELEASECONFIG drops it.
    ExpectBracketed(WMU_READCONFIG, 2, other);
    EXPECT_EQ(other->status, 110);
    EXPECT_EQ(other->cfgDescription, nullptr);
    EXPECT_NE(a->cfgDescription, nullptr);
    Run(WMU_RELEASECONFIG, 0, false);
    EXPECT_EQ(a->cfgDescription, nullptr);
    EXPECT_EQ(a->configStream, nullptr);

    events.clear();
    DeviceEntry* unknown = Typed("127.0.0.2", "Olvarn XY");
    Chain({unknown});
    Run(WMU_READCONFIG, 0, true);
    ExpectBracketed(WMU_READCONFIG, 1, unknown);

    // A device that refuses the password: reading fails and leaves no tree.
    events.clear();
    DeviceEntry* refused = Typed("127.0.0.2");
    xUtilCopyText(refused->password, sizeof refused->password, "wrong");
    Chain({refused});
    Run(WMU_READCONFIG, 0, true);
    ExpectBracketed(WMU_READCONFIG, 3, refused);
    EXPECT_EQ(refused->status, 116);
    EXPECT_EQ(refused->cfgDescription, nullptr);
    EXPECT_EQ(refused->configStream, nullptr);
}

TEST_F(WorkerConfig, WriteGoesOnPastADeviceThatDoesNotComeBack) {
    // The first device applies configurations without restarting and then stays silent.
    SimSet("\"config_status\": 32, \"silence_after_write\": 4");
    DeviceEntry* a = Typed("127.0.0.2");
    DeviceEntry* b = Typed("127.0.0.4");
    a->tftpTimeout = b->tftpTimeout = 1;
    Chain({a, b});
    Run(WMU_READCONFIG, 0, true);
    ASSERT_EQ(events.back().wParam, 4u);
    EXPECT_TRUE(a->cfgDescription->origin & CFG_ORIGIN_NO_RESTART);
    SetValue(b, "Name", "second");
    events.clear();
    updates.clear();
    Run(WMU_WRITECONFIG, 0, true);
    // The result names a, yet the job has gone on to b, unlike a firmware upload, which stops at
    // the failing record.
    ExpectBracketed(WMU_WRITECONFIG, 2, a);
    EXPECT_EQ(StatusesOf(a)[1], 100) << "checked at once, no restart";
    EXPECT_EQ(a->status, 115);
    EXPECT_EQ(b->status, 110);
    EXPECT_NE(Unblanked(SimState("127.0.0.4")).find("Name=second"), std::string::npos);
}

TEST_F(WorkerConfig, SaveToFileAndRestore) {
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    GetTempFileNameA(dir, "QVF", 0, path);
    files.push_back(path);
    DeviceEntry* a = Typed("127.0.0.2");
    a->filePath = _strdup(path);
    a->fileDescription = _strdup("office backup");
    Chain({a});
    Run(WMU_SAVETOFILE, 0, true);
    ExpectBracketed(WMU_SAVETOFILE, 3, NULL);
    FILE* f = fopen(path, "rb");
    ASSERT_TRUE(f);
    std::string saved = StreamText(f);
    fclose(f);
    // rfind with position 0 matches only at the start, so this checks the two header lines: the
    // description, then the firmware version and a hex value.
    EXPECT_EQ(saved.rfind("(office backup)\r\n(3.42) (0x", 0), 0u) << saved;
    EXPECT_NE(saved.find("[Olvarn RT 1202]"), std::string::npos);
    EXPECT_EQ(a->configStream, nullptr);

    // The device gets another name first, so that finding sim again proves the restore. The save
    // left filePath in place, and the restore reads from the same file.
    SimSet("\"config_text\": \"[Olvarn RT 1202]\\r\\nName=other\\r\\n\"");
    events.clear();
    Run(WMU_RESTOREFILE, 0, true);
    ExpectBracketed(WMU_RESTOREFILE, 4, NULL);
    std::string state = Unblanked(SimState());
    EXPECT_NE(state.find("Name=sim"), std::string::npos) << state;
    EXPECT_EQ(a->cfgDescription, nullptr);
    EXPECT_EQ(a->configStream, nullptr);

    events.clear();
    free(a->filePath);
    a->filePath = _strdup("Z:/no/such/file.qvf");
    Run(WMU_RESTOREFILE, 0, true);
    ExpectBracketed(WMU_RESTOREFILE, 1, NULL);
    free(a->filePath);
    free(a->fileDescription);
    a->filePath = a->fileDescription = NULL;
}

} // namespace
