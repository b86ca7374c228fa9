// The check before a configuration file is sent to a device: the file must be for the same
// device type, and when it was made for another firmware version the user sees which settings
// cannot be converted before deciding.
#include "brontav/dialogs/dlgint.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// Major and minor: the version cut before its second ".".
std::string MajorMinor(const char* version) {
    // "2.10.3" has its dots at 1 and 4 and is cut to "2.10". "2.10" and "7" have no second dot and
    // stay whole; for "7" the second search is skipped, because npos + 1 would start it again at
    // 0. A null version becomes the empty string.
    std::string v = version ? version : "";
    size_t first = v.find('.');
    size_t second = first == std::string::npos ? first : v.find('.', first + 1);
    if (second != std::string::npos) v.resize(second);
    return v;
}

std::string Caption() {
    return DlgLoadText(IDS_WARNING, "Warning");
}

} // namespace

// Returns 1 when the file may be sent and 0 when not. Only a different device type is refused
// outright; a different version or a missing description leaves the choice to the user.
int CheckCfgForDevice(HWND owner, const char* fileType, const char* deviceType,
                      const char* fileVersion, const char* deviceVersion, uint32_t fileFeatures,
                      uint32_t deviceFeatures, uint32_t fileHwMask, uint32_t deviceHwMask) {
    // Null types are compared as empty strings, so strcmp gets valid pointers. The match is exact,
    // including upper and lower case.
    if (strcmp(fileType ? fileType : "", deviceType ? deviceType : "") != 0) {
        CfgItemMessage(owner, IDS_CFG_OTHER_TYPE,
                       "You have selected the configuration of a %s, but the device that you have "
                       "selected to receive this configuration is a %s.\r\rPlease select a "
                       "configuration for the correct device type.",
                       fileType, deviceType, IDS_WARNING, MB_OK, IDI_EXCLAMATION);
        return 0;
    }
    // A difference after the second dot does not count: 2.10.1 and 2.10.7 both reduce to 2.10 and
    // pass without a question.
    if (MajorMinor(fileVersion) == MajorMinor(deviceVersion)) return 1;

    const char* language = DscGetLanguage();
    CfgDescription* file =
        CfgReadDescription(fileType, fileVersion, language, fileFeatures, fileHwMask, 0);
    CfgDescription* device =
        CfgReadDescription(deviceType, deviceVersion, language, deviceFeatures, deviceHwMask, 0);
    // One missing description is enough to make a comparison impossible, so both are released here
    // and the user decides without a list.
    if (!file || !device) {
        CfgFreeDescription(file);
        CfgFreeDescription(device);
        std::string text =
            DlgLoadText(IDS_CFG_NO_DESCRIPTION, "There is no description for the device or for the "
                                                "configuration file.\r\rDo you want to send this "
                                                "configuration anyway?");
        return xUtilMessageBox(owner, text.c_str(), Caption().c_str(), MB_YESNO, IDI_EXCLAMATION) ==
               IDYES;
    }
    // The list goes through a temporary stream. When none can be created, the answer is 0 and no
    // question is shown.
    FILE* list = xUtilCreateTempStream("QVF", 0);
    if (!list) {
        CfgFreeDescription(file);
        CfgFreeDescription(device);
        return 0;
    }
    fprintf(list, "%s\r\n\r\n",
            DlgLoadText(IDS_CFG_LOST, "The following parameters will be lost during conversion:")
                .c_str());
    // The order of the arguments gives the direction: here the items of the file that the device
    // lacks, and in the second call, with the two swapped, those of the device that the file
    // lacks.
    CfgListMissingItems(file, device, list);
    fprintf(
        list, "\r\n%s\r\n\r\n",
        DlgLoadText(IDS_CFG_DEFAULTED, "The following parameters will be set to default values:")
            .c_str());
    CfgListMissingItems(device, file, list);
    // Writing left the position at the end; the message box has to read from the start.
    rewind(list);
    std::string text = DlgLoadText(
        IDS_CFG_OTHER_VERSION, "The firmware version of this device does not correspond to the "
                               "version for which the selected configuration is provided. Click "
                               "'>>' to view a list of parameters which cannot be converted.\r\r"
                               "Do you want to send this configuration anyway?");
    // The box reads the list while it is open, so the stream is closed only after the answer is
    // there.
    int answer = xUtilMessageBoxDetails(owner, text.c_str(), Caption().c_str(), MB_YESNO,
                                        IDI_EXCLAMATION, list);
    fclose(list);
    CfgFreeDescription(file);
    CfgFreeDescription(device);
    return answer == IDYES;
}
