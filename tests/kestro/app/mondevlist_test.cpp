// The device list file: the tree state code, the lines read and written, lines this version does
// not understand kept, and a file that could not be read never overwritten.
#include "apptest.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

struct DeviceListFixture : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        MonInstance = GetModuleHandleA(NULL);
        MonSetFileNames(dir.File("kestro.exe").c_str());
        ObjTreFreeAll();
        ASSERT_TRUE(ObjTreLoadFile(DataFile("kestlist.dsc").c_str(), "English"));
    }
    void TearDown() override {
        FreeAllDevices(NULL);
        ObjTreFreeAll();
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static MonItem* Find(MonItem* first, const char* reference) {
        for (MonItem* i = first; i; i = i->nextSibling) {
            if (strcmp(i->reference, reference) == 0) return i;
            MonItem* below = Find(i->firstChild, reference);
            if (below) return below;
        }
        return NULL;
    }
};

TEST_F(DeviceListFixture, TreeStateCodesTheExpandedItems) {
    MonDevice* d = ObjTreCreateDevice("ListRouter");
    ASSERT_TRUE(d != NULL);
    MonItem* r = Find(d->items, "R");
    MonItem* a = Find(d->items, "A");
    ASSERT_TRUE(r && a);
    struct {
        int r, a;
        const char* text;
    } cases[] = {
        {1, 0, "Qmu"}, // symbols 3 1 2 1 2 0 2 0
        {1, 1, "Rmu"},
        {0, 0, "Amu"},
    };
    for (const auto& c : cases) {
        r->expanded = c.r;
        a->expanded = c.a;
        char* text = EncodeTreeState(d);
        ASSERT_TRUE(text != NULL);
        EXPECT_STREQ(c.text, text);
        // Decoding on a fresh device gives the same flags.
        MonDevice* e = ObjTreCreateDevice("ListRouter");
        Find(e->items, "R")->expanded = !c.r;
        Find(e->items, "A")->expanded = !c.a;
        DecodeTreeState(e, text);
        EXPECT_EQ(c.r, Find(e->items, "R")->expanded) << text;
        EXPECT_EQ(c.a, Find(e->items, "A")->expanded) << text;
        ObjTreFreeDevice(e);
        free(text);
    }
    // A text that ends early, or differs (a description with other items), decodes up to there.
    r->expanded = a->expanded = 0;
    DecodeTreeState(d, "Q"); // 3 1 2: R expanded, A collapsed, then the end
    EXPECT_EQ(1, r->expanded);
    a->expanded = 1;
    DecodeTreeState(d, "@@@"); // the first symbol 0 does not fit: nothing changes
    EXPECT_EQ(1, r->expanded);
    EXPECT_EQ(1, a->expanded);
    ObjTreFreeDevice(d);
}

TEST_F(DeviceListFixture, LinesGiveDevicesOrAreKept) {
    std::string stored = xUtilEncodePassword("secret");
    std::string longPassword = xUtilEncodePassword(std::string(200, 'p').c_str());
    std::string file = "ListRouter;10.0.0.1; ;0;Qmu\r\n"
                       "ListRouter;;10.0.0.2;;" +
                       stored +
                       ";2\n"
                       "ListRouter;10.0.0.3\n"
                       "NoSuchType;10.0.0.4;x;0;Q\n"
                       "ListRouter;10.0.0.300;x\n"
                       "\n"
                       "ListRouter;10.0.0.5;" +
                       std::string(longPassword) + ";0;" + std::string(400, 'Q') + "\n";
    WriteText(MonListFile, file);
    ASSERT_EQ(1, LoadDeviceList(NULL));
    MonDevice* d = MonDevices;
    ASSERT_TRUE(d != NULL);
    EXPECT_EQ(inet_addr("10.0.0.1"), d->address);
    EXPECT_STREQ("", d->password);
    EXPECT_EQ(1, d->noAnswer);
    EXPECT_EQ(1, Find(d->items, "R")->expanded);
    d = d->next;
    ASSERT_TRUE(d != NULL);
    EXPECT_EQ(inet_addr("10.0.0.2"), d->address); // runs of ";" are one separator
    EXPECT_STREQ("secret", d->password);
    EXPECT_EQ(DIALUP_MODE_ACCEPTED, d->dialupMode);
    d = d->next;
    ASSERT_TRUE(d != NULL);
    EXPECT_EQ(inet_addr("10.0.0.5"), d->address); // a whole long line, password cut at 127
    EXPECT_EQ(127u, strlen(d->password));
    EXPECT_TRUE(d->next == NULL);

    // Written back: the devices first, then every line not understood, unchanged.
    ASSERT_EQ(1, SaveDeviceList());
    std::string saved = Read(MonListFile);
    EXPECT_EQ(0u, saved.find("ListRouter;10.0.0.1; ;0;Qmu\nListRouter;10.0.0.2;" + stored + ";2;"))
        << saved;
    EXPECT_NE(std::string::npos, saved.find("\nListRouter;10.0.0.3\nNoSuchType;10.0.0.4;x;0;Q\n"
                                            "ListRouter;10.0.0.300;x\n"))
        << saved;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
              GetFileAttributesA((std::string(MonListFile) + ".new").c_str()));
}

TEST_F(DeviceListFixture, AKeptLineWithANulIsWrittenBackWhole) {
    const std::string kept("NoSuchType;10.0.0.4;\0tail;0;Q", 29);
    WriteText(MonListFile, "ListRouter;10.0.0.1; ;0;Qmu\n" + kept + "\n");
    ASSERT_EQ(1, LoadDeviceList(NULL));
    ASSERT_EQ(1, SaveDeviceList());
    EXPECT_EQ("ListRouter;10.0.0.1; ;0;Qmu\n" + kept + "\n", Read(MonListFile));
}

TEST_F(DeviceListFixture, AFileThatCannotBeReadIsNeverOverwritten) {
    WriteText(MonListFile, "ListRouter;10.0.0.1; ;0;Qmu\n");
    // Held open without sharing: the program cannot read it at its start.
    HANDLE held = CreateFileA(MonListFile, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(0, LoadDeviceList(NULL));
    CloseHandle(held);
    EXPECT_TRUE(MonDevices == NULL);
    EXPECT_EQ(1, MonDeviceListReadFailed());
    EXPECT_EQ(0, SaveDeviceList());
    EXPECT_EQ("ListRouter;10.0.0.1; ;0;Qmu\n", Read(MonListFile));
    // A missing file is an empty list that can be written.
    DeleteFileA(MonListFile);
    EXPECT_EQ(0, LoadDeviceList(NULL));
    EXPECT_EQ(0, MonDeviceListReadFailed());
    EXPECT_EQ(1, SaveDeviceList());
    EXPECT_EQ("", Read(MonListFile));
}
