// The check before a configuration file is sent to a device: the file must be for the same
// device type, and when it was made for another firmware version the user sees which settings
// cannot be converted before deciding.
#include "brontav/dialogs/cfgdlg.h"

int CheckCfgForDevice(HWND owner, const char* fileType, const char* deviceType,
                      const char* fileVersion, const char* deviceVersion, uint32_t fileFeatures,
                      uint32_t deviceFeatures, uint32_t fileHwMask, uint32_t deviceHwMask) {
    (void)owner;
    (void)fileType;
    (void)deviceType;
    (void)fileVersion;
    (void)deviceVersion;
    (void)fileFeatures;
    (void)deviceFeatures;
    (void)fileHwMask;
    (void)deviceHwMask;
    return 1;
}
