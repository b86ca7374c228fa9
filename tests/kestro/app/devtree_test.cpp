// The device tree kept in step with the items: clone rows over a table, hidden items, the
// error and connect counts, and a device that stops answering.
#include "apptest.h"

#include <map>
#include <string>

static std::map<std::string, uint32_t> g_values; // dotted OID -> INTEGER

static int TestValue(const MonQueryVar* var, const MonDevice*, MonValue* out) {
    char text[SNMP_OID_TEXT_ROOM];
    OidToText(&var->oid, text, sizeof text);
    auto found = g_values.find(text);
    if (found == g_values.end()) return 0;
    MonValueSetInt(out, found->second);
    return 1;
}

struct TreeFixture : ::testing::Test {
    HWND tree = NULL;
    MonDevice* device = NULL;
    void SetUp() override {
        MonInstance = GetModuleHandleA(NULL);
        ObjTreFreeAll();
        ASSERT_TRUE(ObjTreLoadFile(DataFile("kesttree.dsc").c_str(), "English"));
        ObjTreHooks hooks = {};
        hooks.variableValue = TestValue;
        ObjTreSetHooks(&hooks);
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_POPUP | TVS_HASBUTTONS | TVS_HASLINES, 0, 0,
                               200, 300, NULL, NULL, NULL, NULL);
        ASSERT_TRUE(tree != NULL);
        device = ObjTreCreateDevice("TableRouter");
        ASSERT_TRUE(device != NULL);
        device->address = inet_addr("127.0.0.250");
        MonAppendDevice(device);
    }
    void TearDown() override {
        FreeAllDevices(tree);
        DestroyWindow(tree);
        ObjTreSetHooks(NULL);
        ObjTreFreeAll();
        g_values.clear();
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        }
    }
    std::string Texts() { return TreeTexts(tree); }
};

TEST_F(TreeFixture, NewDeviceShowsItsRootUntilItAnswers) {
    g_values["1.3.6.1.2.1.1.5.0"] = 1;
    RefreshDevice(tree, device);
    EXPECT_EQ(1, device->responding); // no register actions
    EXPECT_EQ("Top one\n", Texts());
    EXPECT_EQ(1, device->connectCount);
    device->noAnswer = 0;
    RefreshDevice(tree, device);
    EXPECT_EQ("Top one\n", Texts()) << "row 1 has no value and hides";
}

TEST_F(TreeFixture, CloneRowsFollowTheTable) {
    g_values["1.3.6.1.2.1.1.5.0"] = 1;
    for (int i = 1; i <= 3; i++)
        g_values["1.3.6.1.2.1.2.2.1.2." + std::to_string(i)] = 10 * i;
    device->noAnswer = 0;
    // A row's identifier gets its instance number when it is subscribed: the first refresh
    // subscribes, the second sees the values that have come in.
    RefreshDevice(tree, device);
    RefreshDevice(tree, device);
    // Rows 1-3 carry "clone", so each brings the next; row 4 has no value and is hidden.
    EXPECT_EQ("Top one\n  Row 1 = 10\n  Row 2 = 20\n  Row 3 = 30\n", Texts());
    EXPECT_EQ(3, device->errorCount);
    EXPECT_EQ(1, device->connectCount);
    // The table grows: row 4 gets "clone" and row 5 is created.
    g_values["1.3.6.1.2.1.2.2.1.2.4"] = 40;
    RefreshDevice(tree, device);
    EXPECT_EQ("Top one\n  Row 1 = 10\n  Row 2 = 20\n  Row 3 = 30\n  Row 4 = 40\n", Texts());
    EXPECT_EQ(4, device->errorCount);
    // It shrinks: the rows behind the first one without "clone" go.
    g_values.erase("1.3.6.1.2.1.2.2.1.2.2");
    RefreshDevice(tree, device);
    EXPECT_EQ("Top one\n  Row 1 = 10\n", Texts());
    EXPECT_EQ(1, device->errorCount);
    // A device that stops answering keeps only its root item, and the counts follow.
    device->noAnswer = 1;
    RefreshDevice(tree, device);
    EXPECT_EQ("Top one\n", Texts());
    EXPECT_EQ(0, device->errorCount);
    EXPECT_EQ(2, MonTrayState(MonDevices));
}

TEST_F(TreeFixture, HiddenItemStaysPolled) {
    g_values["1.3.6.1.2.1.1.5.0"] = 7;
    device->noAnswer = 0;
    RefreshDevice(tree, device);
    EXPECT_EQ("Top 7\n", Texts());
    EXPECT_EQ(0, device->connectCount);
    MonItem* hidden = device->items->firstChild->nextSibling;
    while (hidden && hidden->cloneIndex)
        hidden = hidden->nextSibling;
    ASSERT_TRUE(hidden != NULL);
    EXPECT_TRUE(hidden->treeItem == NULL);
    EXPECT_EQ(1, hidden->subscribed & 1);
}
