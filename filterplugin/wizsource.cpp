// The filter wizard's source page: the stations the rule's packets come from.
#include "filterplugin/plugin.h"
#include "res/filterres.h"

INT_PTR CALLBACK FilterWizSourcePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return FilterWizStationPage(dialog, message, wParam, lParam, IDC_SOURCE_ALL, true);
}
