// The filter wizard's destination page: the stations the rule's packets go to.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

INT_PTR CALLBACK FilterWizDestPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return FilterWizStationPage(dialog, message, wParam, lParam, IDC_DEST_ALL, false);
}
