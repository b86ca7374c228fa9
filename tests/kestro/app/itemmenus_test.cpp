// The dynamic menu entries of items and devices, and the tray state.
#include "apptest.h"

#include <string>

// Builds small popup menus by hand, lets BuildItemMenu and BuildDeviceToolsMenu insert and remove
// generated entries, and compares the whole menu as one string made by Entries. The fixture loads
// a description file and then creates a device from it; the device is freed before the object
// tree. The same menu is passed in again with other arguments or NULL, so a call has to take out
// what the one before it put in. The tray tests need no fixture: they chain devices on the stack
// or ask for the version of a library.
struct MenuFixture : ::testing::Test {
    MonDevice* device = NULL;
    void SetUp() override {
        MonInstance = GetModuleHandleA(NULL);
        ObjTreFreeAll();
        ASSERT_TRUE(ObjTreLoadFile(DataFile("kestapp.dsc").c_str(), "English"));
        device = ObjTreCreateDevice("PeerRouter");
        ASSERT_TRUE(device != NULL);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and then there may be no device
        // yet.
        if (device) ObjTreFreeDevice(device);
        ObjTreFreeAll();
    }
};

// The entries of a menu as "id:text" (separators "-", the default entry marked "*").
static std::string Entries(HMENU menu) {
    std::string out;
    // FALSE asks for the id of the default entry, not its position. Without a default the result
    // is -1, which equals none of the command ids used here, so no entry gets the star.
    UINT def = GetMenuDefaultItem(menu, FALSE, 0);
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        char text[256] = "";
        UINT id = GetMenuItemID(menu, i);
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_TYPE;
        info.dwTypeData = text;
        // GetMenuItemInfoA reads cch as the buffer size and overwrites it with the text length, so
        // info is set up anew for each entry.
        info.cch = sizeof text;
        GetMenuItemInfoA(menu, (UINT)i, TRUE, &info);
        if (info.fType & MFT_SEPARATOR)
            out += "- ";
        else
            out += (id == def ? "*" : "") + std::to_string(id) + ":" + text + " ";
    }
    return out;
}

TEST_F(MenuFixture, ItemEntriesTakeConsecutiveIdsAndTheMenudefDefault) {
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, CMD_NEW, "New");
    MonItem* router = device->items;
    // The result counts the entries but not the separator behind them: 3 here, though four
    // positions are added in front of New.
    EXPECT_EQ(3, BuildItemMenu(menu, CMD_NEW, router, 0));
    EXPECT_EQ("3500:Note on Peer Router *3501:Note on Peer Router 3502:Note on Peer Router - "
              "3000:New ",
              Entries(menu));
    // Rebuilt with the line display in front: it is the default, the ids move up by one.
    EXPECT_EQ(4, BuildItemMenu(menu, CMD_NEW, router, 1));
    EXPECT_EQ("*3019:&Line Display 3501:Note on Peer Router 3502:Note on Peer Router "
              "3503:Note on Peer Router - 3000:New ",
              Entries(menu));
    // Without an item only the static entries stay.
    EXPECT_EQ(0, BuildItemMenu(menu, CMD_NEW, NULL, 0));
    EXPECT_EQ("3000:New ", Entries(menu));
    DestroyMenu(menu);
}

TEST_F(MenuFixture, DeviceEntriesSitBetweenTwoSeparators) {
    HMENU context = CreatePopupMenu();
    AppendMenuA(context, MF_STRING, CMD_REFRESH, "Refresh");
    AppendMenuA(context, MF_STRING, CMD_DELETE, "Delete");
    AppendMenuA(context, MF_SEPARATOR, 0, NULL);
    AppendMenuA(context, MF_STRING, CMD_PROPERTIES, "Properties");
    // The result again leaves out separators. One of the two was in the menu already, so the NULL
    // call below has to remove one separator and keep the other.
    EXPECT_EQ(2, BuildDeviceToolsMenu(context, CMD_DELETE, CMD_PROPERTIES, 1, device));
    EXPECT_EQ("3001:Refresh 3003:Delete - 3600:Note on Peer Router 3601:Note on Peer Router - "
              "3005:Properties ",
              Entries(context));
    EXPECT_EQ(0, BuildDeviceToolsMenu(context, CMD_DELETE, CMD_PROPERTIES, 1, NULL));
    EXPECT_EQ("3001:Refresh 3003:Delete - 3005:Properties ", Entries(context));

    HMENU tools = CreatePopupMenu();
    AppendMenuA(tools, MF_STRING, CMD_ACCOUNTING_FILE, "Accounting");
    // With 0 in place of a first id the entries start at the top of the menu, and no separator is
    // added.
    EXPECT_EQ(2, BuildDeviceToolsMenu(tools, 0, CMD_ACCOUNTING_FILE, 0, device));
    EXPECT_EQ("3600:Note on Peer Router 3601:Note on Peer Router 3016:Accounting ", Entries(tools));
    BuildDeviceToolsMenu(tools, 0, CMD_ACCOUNTING_FILE, 0, NULL);
    EXPECT_EQ("3016:Accounting ", Entries(tools));
    DestroyMenu(context);
    DestroyMenu(tools);
}

TEST(TrayState, SumsOverAllDevices) {
    struct {
        int noAnswer, errors, responding, connects;
        int state;
    } cases[] = {
        {0, 0, 1, 0, 0}, {0, 0, 1, 2, 1}, {1, 0, 1, 2, 2}, {0, 1, 1, 0, 2}, {0, 0, 0, 1, 2},
    };
    for (const auto& c : cases) {
        MonDevice well = {}, other = {};
        // The first device is healthy in each case, so the state has to come from the second one:
        // connects alone give 1, while a missing answer gives 2 even with two connects.
        well.responding = 1;
        well.next = &other;
        other.noAnswer = c.noAnswer;
        other.errorCount = c.errors;
        other.responding = c.responding;
        other.connectCount = c.connects;
        EXPECT_EQ(c.state, MonTrayState(&well));
    }
    EXPECT_EQ(0, MonTrayState(NULL));
}

TEST(TrayState, ShellVersionIsAskedOfTheSystemFoldersLibraryOnly) {
    EXPECT_GE(GetShellVersion("shell32.dll"), 0x40000u);
    struct {
        const char* library;
        const char* why;
    } refused[] = {{"nosuchlib.dll", "a missing library"},
                   {"C:\\windows\\system32\\shell32.dll", "a path instead of a file name"},
                   {"..\\shell32.dll", "a relative path"}};
    for (const auto& c : refused)
        EXPECT_EQ(0u, GetShellVersion(c.library)) << c.why;
}
