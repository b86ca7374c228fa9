// File actions of the command line and the File menu. The configuration-file editor, printing
// and new-file dialogs land with their own commands; until then each action does nothing and
// says so by its result (0: nothing created or changed).
#include "brontav/shell/shell.h"

int EditConfigFile(HWND owner, const char* file) {
    (void)owner, (void)file;
    return 0;
}

int PrintConfigFile(HWND owner, const char* file, const char* printer, const char* driver,
                    const char* port) {
    (void)owner, (void)file, (void)printer, (void)driver, (void)port;
    return 0;
}

int NewConfigFile(HWND owner, const char* file) {
    (void)owner, (void)file;
    return 0;
}
