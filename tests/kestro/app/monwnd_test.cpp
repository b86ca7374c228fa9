// The main window in the test process: menu rules, details toggles, the root item that stays
// expanded, and queued updates dropped with their device.
#include "apptest.h"

#include <string>
#include <vector>

// Runs the monitor window inside the test process, so tests can look straight at device fields,
// tree items and the message queue. The fixture starts the program parts, installs a hook that
// answers variable reads with 1 and counts them, then creates the window. Tests add devices by
// hand and drive the window with messages: a sent one is handled before the call returns, a posted
// one waits until the queue is read. Teardown runs in reverse, ending with the release of the
// device objects.
static int g_reads; // values read through the hook: each refresh reads again

static int CountingValue(const MonQueryVar*, const MonDevice*, MonValue* out) {
    g_reads++;
    MonValueSetInt(out, 1);
    return 1;
}

struct MainWindowFixture : ::testing::Test {
    TempDir dir;
    HWND window = NULL;
    void SetUp() override {
        ASSERT_TRUE(StartProgramParts(dir, DataFile("kesttree.dsc")));
        ObjTreHooks hooks = {};
        hooks.variableValue = CountingValue;
        ObjTreSetHooks(&hooks);
        window = CreateMonitorWindow(MonInstance);
        ASSERT_TRUE(window != NULL);
        Pump();
    }
    void TearDown() override {
        // googletest calls TearDown even after a fatal failure in SetUp, so the window may still
        // be NULL here.
        if (window && IsWindow(window)) DestroyWindow(window);
        Pump(); // takes the quit message of the window's end too
        ObjTreSetHooks(NULL);
        ObjTreFreeAll();
    }
    void Pump() {
        MSG msg;
        // With PM_REMOVE the loop also swallows WM_QUIT instead of stopping at it, so none is left
        // to reach the next test.
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    HWND Tree() const { return GetDlgItem(window, IDC_TREE); }
    // Puts a device of type TableRouter into the list and the tree without any detection over the
    // network; RefreshDevice builds the items the tests then select.
    MonDevice* AddDevice(const char* address) {
        MonDevice* device = ObjTreCreateDevice("TableRouter");
        device->address = inet_addr(address);
        device->noAnswer = 0;
        MonAppendDevice(device);
        RefreshDevice(Tree(), device);
        return device;
    }
    UINT State(UINT id) { return GetMenuState(GetMenu(window), id, MF_BYCOMMAND); }
};

TEST_F(MainWindowFixture, ItemCommandsNeedASelectionAndToolsStaysStatic) {
    AddDevice("127.0.0.250");
    HMENU bar = GetMenu(window);
    SendMessageA(Tree(), TVM_SELECTITEM, TVGN_CARET, 0);
    // Windows sends WM_INITMENU when a menu is about to open; sending it by hand makes the window
    // bring the grey states up to date with the selection.
    SendMessageA(window, WM_INITMENU, (WPARAM)bar, 0);
    for (UINT id : {CMD_REFRESH, CMD_DELETE, CMD_PROPERTIES})
        EXPECT_TRUE(State(id) & MF_GRAYED) << id;
    EXPECT_FALSE(State(CMD_REFRESH_ALL) & MF_GRAYED);
    HMENU tools = GetSubMenu(bar, 2);
    ASSERT_EQ(1, GetMenuItemCount(tools));
    EXPECT_EQ((UINT)CMD_ACCOUNTING_FILE, GetMenuItemID(tools, 0));

    HTREEITEM root = (HTREEITEM)SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_ROOT, 0);
    ASSERT_TRUE(root != NULL);
    SendMessageA(Tree(), TVM_SELECTITEM, TVGN_CARET, (LPARAM)root);
    SendMessageA(window, WM_INITMENU, (WPARAM)bar, 0);
    for (UINT id : {CMD_REFRESH, CMD_DELETE, CMD_PROPERTIES})
        EXPECT_FALSE(State(id) & MF_GRAYED) << id;
    HTREEITEM child = (HTREEITEM)SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)root);
    ASSERT_TRUE(child != NULL);
    SendMessageA(Tree(), TVM_SELECTITEM, TVGN_CARET, (LPARAM)child);
    SendMessageA(window, WM_INITMENU, (WPARAM)bar, 0);
    EXPECT_FALSE(State(CMD_REFRESH) & MF_GRAYED);
    // Delete and Properties need the root item of a device, while Refresh also works on a child.
    EXPECT_TRUE(State(CMD_DELETE) & MF_GRAYED);
    EXPECT_TRUE(State(CMD_PROPERTIES) & MF_GRAYED);
}

TEST_F(MainWindowFixture, DetailsToggleTwiceRestoresTheMaskAndRefreshesBothTimes) {
    MonDevice* a = AddDevice("127.0.0.250");
    MonDevice* b = AddDevice("127.0.0.251");
    EXPECT_EQ(1, (int)GetWindowLongPtrA(window, MWW_DETAILS));
    // Adding the devices may already have read values, so only the growth from here on counts.
    int before = g_reads;
    SendMessageA(window, WM_COMMAND, CMD_DETAILS_DIAGNOSTIC, 0);
    // The mask starts at 1 and the diagnostic toggle flips bit 2: 1 becomes 3, and the second
    // toggle brings it back to 1, in the window and in both devices.
    EXPECT_EQ(3, a->details);
    EXPECT_EQ(3, b->details);
    int once = g_reads;
    EXPECT_GT(once, before);
    SendMessageA(window, WM_COMMAND, CMD_DETAILS_DIAGNOSTIC, 0);
    EXPECT_EQ(1, a->details);
    EXPECT_EQ(1, b->details);
    EXPECT_EQ(1, (int)GetWindowLongPtrA(window, MWW_DETAILS));
    EXPECT_GT(g_reads, once);
    SendMessageA(window, WM_INITMENU, (WPARAM)GetMenu(window), 0);
    EXPECT_TRUE(State(CMD_DETAILS_ERRORS) & MF_CHECKED);
    EXPECT_FALSE(State(CMD_DETAILS_DIAGNOSTIC) & MF_CHECKED);
}

TEST_F(MainWindowFixture, RootItemCannotBeCollapsed) {
    AddDevice("127.0.0.250");
    HTREEITEM root = (HTREEITEM)SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_ROOT, 0);
    ASSERT_TRUE(root != NULL);
    EXPECT_TRUE(SendMessageA(Tree(), TVM_GETITEMSTATE, (WPARAM)root, TVIS_EXPANDED) &
                TVIS_EXPANDED);
    SendMessageA(Tree(), TVM_SELECTITEM, TVGN_CARET, (LPARAM)root);
    SendMessageA(Tree(), WM_KEYDOWN, VK_LEFT, 0); // the user's collapse
    SendMessageA(Tree(), WM_KEYDOWN, VK_SUBTRACT, 0);
    Pump();
    EXPECT_TRUE(SendMessageA(Tree(), TVM_GETITEMSTATE, (WPARAM)root, TVIS_EXPANDED) &
                TVIS_EXPANDED);
}

TEST_F(MainWindowFixture, QueuedUpdatesGoWithTheirDevice) {
    MonDevice* a = AddDevice("127.0.0.250");
    MonDevice* b = AddDevice("127.0.0.251");
    // Empties the queue first, so that only the four updates posted below are counted.
    Pump();
    // An update names either an item in wParam or, with wParam 0, a device in lParam. Both forms
    // are posted for both devices, interleaved, so the removal has to pick out those of a and keep
    // those of b in order.
    PostMessageA(window, WM_MON_UPDATE, (WPARAM)a->items, 1);
    PostMessageA(window, WM_MON_UPDATE, 0, (LPARAM)b);
    PostMessageA(window, WM_MON_UPDATE, 0, (LPARAM)a);
    PostMessageA(window, WM_MON_UPDATE, (WPARAM)b->items, 0);
    RemoveDeviceItems(Tree(), a);
    std::vector<std::pair<WPARAM, LPARAM>> left;
    MSG msg;
    // Takes the messages without dispatching them, so the window never acts on them.
    while (PeekMessageA(&msg, window, WM_MON_UPDATE, WM_MON_UPDATE, PM_REMOVE))
        left.push_back({msg.wParam, msg.lParam});
    ASSERT_EQ(2u, left.size());
    EXPECT_EQ(0u, left[0].first);
    EXPECT_EQ((LPARAM)b, left[0].second);
    EXPECT_EQ((WPARAM)b->items, left[1].first);
}
