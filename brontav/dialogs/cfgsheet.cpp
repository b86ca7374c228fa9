// The configuration property sheet: one page per section of the device's tree.
#include "brontav/dialogs/cfgdlg.h"

int CfgPropertySheet(HWND owner, DeviceEntry* first) {
    (void)owner;
    (void)first;
    return 0;
}
