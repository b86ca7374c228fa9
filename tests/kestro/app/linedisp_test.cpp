// The line display in the test process: its size in cells, the blank line until values come,
// the drawn lines and the blinking one.
#include "apptest.h"

struct LineDisplayFixture : ::testing::Test {
    TempDir dir;
    MonDevice* device = NULL;
    void SetUp() override {
        ASSERT_TRUE(StartProgramParts(dir, DataFile("kestlcd.dsc")));
        device = ObjTreCreateDevice("LcdRouter");
        ASSERT_TRUE(device != NULL);
        device->address = inet_addr("127.0.0.251");
        MonAppendDevice(device);
    }
    void TearDown() override {
        if (device && device->displayWindow) DestroyWindow(device->displayWindow);
        FreeAllDevices(NULL);
        ObjTreFreeAll();
        Pump();
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    // Pixels of the foreground colour in a row of cells of the window.
    static int InkInRow(HWND window, int row) {
        UpdateWindow(window);
        HDC dc = GetDC(window);
        COLORREF ink = GetSysColor(COLOR_BTNTEXT);
        int n = 0;
        for (int y = 1 + row * 16; y < 1 + (row + 1) * 16; y++)
            for (int x = 1; x < 1 + 20 * 12; x++)
                n += GetPixel(dc, x, y) == ink;
        ReleaseDC(window, dc);
        return n;
    }
};

TEST_F(LineDisplayFixture, LinesShowTheBlankUntilTheDeviceAnswersThenTheirTexts) {
    HWND window = OpenLineDisplay(NULL, device, 10, 10);
    ASSERT_TRUE(window != NULL);
    Pump();
    char title[64];
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ("Front panel", title);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(2 * 16 + 2, client.bottom);
    EXPECT_GE(client.right, 20 * 12 + 2 - GetSystemMetrics(SM_CXVSCROLL));
    int blank = InkInRow(window, 0);
    EXPECT_GT(blank, 0) << "the blank line's dots";
    device->noAnswer = 0;
    device->responding = 1;
    for (MonItem* i = device->displayItems->nextSibling; i; i = i->nextSibling)
        SendMessageA(window, WM_MON_UPDATE, (WPARAM)i, 0);
    int steady = InkInRow(window, 0);
    EXPECT_GT(steady, 0);
    EXPECT_NE(blank, steady);
    // The blinking line alternates between its text and blanks; its neighbour stays.
    int seen[2] = {0, 0};
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 3000 && !(seen[0] && seen[1])) {
        Pump();
        int ink = InkInRow(window, 1);
        seen[ink > 0] = 1;
        EXPECT_EQ(steady, InkInRow(window, 0));
        Sleep(50);
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "the line blinks";
    Shoot(window, ShotPath("kestro-linedisplay-test.bmp"));
    EXPECT_EQ(1, CountLineDisplays(MonDevices));
    CloseLineDisplay(device);
    EXPECT_EQ(0, CountLineDisplays(MonDevices));
}
