// What the wizard runner hands the wizard's "device." operands: the device record's type,
// address, flags and feature word as the model's own record.
#include "brontav/dialogs/cfgdlg.h"

#include <gtest/gtest.h>

TEST(WizDeviceInfo, CarriesTheDeviceFlagsTheOperandsRead) {
    DeviceEntry device = {};
    xUtilCopyText(device.deviceType, sizeof device.deviceType, "R-310");
    device.ipAddress = 0x0100007f;
    device.featureWord = 0x12;
    struct {
        uint32_t flags;
        int emptyConfig, autoDhcp, dhcpAddress, hasFeatureWord;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {DEVFLAG_EMPTY_CONFIG, 1, 0, 0, 0},
        {DEVFLAG_AUTO_DHCP | DEVFLAG_HAS_CLOCK, 0, 1, 0, 0},
        {DEVFLAG_DHCP_ADDRESS | DEVFLAG_FEATUREWORD, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        device.flags = c.flags;
        WizDeviceInfo info;
        WizGetDeviceInfo(&device, &info);
        EXPECT_STREQ("R-310", info.deviceType);
        EXPECT_EQ(0x0100007fu, info.ipAddress);
        EXPECT_EQ(0x12u, info.featureWord);
        EXPECT_EQ(c.emptyConfig, info.emptyConfig) << c.flags;
        EXPECT_EQ(c.autoDhcp, info.autoDhcp) << c.flags;
        EXPECT_EQ(c.dhcpAddress, info.dhcpAddress) << c.flags;
        EXPECT_EQ(c.hasFeatureWord, info.hasFeatureWord) << c.flags;
    }
    // Through the operands: a device without a feature word has every feature.
    device.flags = DEVFLAG_EMPTY_CONFIG;
    WizDeviceInfo info;
    WizGetDeviceInfo(&device, &info);
    EXPECT_STREQ("1", WizDeviceProperty(&info, "flags.empty_cfg"));
    EXPECT_STREQ("1", WizDeviceProperty(&info, "feature.4"));
    EXPECT_STREQ("127.0.0.1", WizDeviceProperty(&info, "ipaddr"));
    WizGetDeviceInfo(NULL, &info);
    EXPECT_STREQ("", WizDeviceProperty(&info, "type"));
}
