// Message dialogs of the program's resources: plain, with a "don't ask again" check box kept in
// an INI file, and with a details text from a stream.
#include "xutil/uiinternal.h"
#include "xutil/res/xutilres.h"

#include <string.h>

// Puts up a modal message dialog and returns the id of the button that closed it. The three public
// functions pick a dialog template and a kind (0 plain, 1 check box, 2 details) and pass them to
// RunMessageDialog, which resolves the texts, fills one parameter block and runs the dialog with
// xUtilMessageBoxProc. The check box state comes back through the remembered pointer, and
// xUtilMessageBoxOnce turns it into an INI entry.
enum { MESSAGE_TEXT_SIZE = 2048, MESSAGE_CAPTION_SIZE = 256 };

// The system icon of that name, else the program's icon resource.
static HICON LoadMessageIcon(HINSTANCE module, const char* icon) {
    if (!icon) return NULL;
    // LoadIconA hands out shared icons, so nothing here destroys the handle.
    HICON handle = LoadIconA(NULL, icon);
    return handle ? handle : LoadIconA(module, icon);
}

static int RunMessageDialog(HWND owner, int dialogId, const char* text, const char* caption,
                            const char* checkText, int* remembered, FILE* details, UINT type,
                            int kind, const char* icon) {
    HINSTANCE module = GetModuleHandleA(NULL);
    char textBuffer[MESSAGE_TEXT_SIZE], captionBuffer[MESSAGE_CAPTION_SIZE];
    char checkBuffer[MESSAGE_CAPTION_SIZE];
    XUtilMessageBoxParams params;
    // Zeroing also sets expanded to 0, so a details dialog starts collapsed.
    memset(&params, 0, sizeof params);
    params.text = xUtilResolveText(module, text, textBuffer, sizeof textBuffer);
    if (caption) {
        params.caption = xUtilResolveText(module, caption, captionBuffer, sizeof captionBuffer);
    } else {
        captionBuffer[0] = 0;
        if (owner) GetWindowTextA(owner, captionBuffer, sizeof captionBuffer);
        params.caption = captionBuffer;
    }
    params.checkText = xUtilResolveText(module, checkText, checkBuffer, sizeof checkBuffer);
    params.remembered = remembered;
    params.details = details;
    params.type = type;
    params.kind = kind;
    params.icon = LoadMessageIcon(module, icon);
    params.owner = owner;
    // The block and the buffers live in this stack frame, which is long enough because the call
    // returns only after the dialog has closed.
    INT_PTR answer = DialogBoxParamA(module, MAKEINTRESOURCEA(dialogId), owner, xUtilMessageBoxProc,
                                     (LPARAM)&params);
    // A dialog that could not be created gives -1, reported as 0, which is no button id.
    return answer < 0 ? 0 : (int)answer;
}

int xUtilMessageBox(HWND owner, const char* text, const char* caption, UINT type,
                    const char* icon) {
    return RunMessageDialog(owner, XUTIL_IDD_MESSAGE, text, caption, NULL, NULL, NULL, type, 0,
                            icon);
}

int xUtilMessageBoxOnce(HWND owner, const char* text, const char* caption, const char* checkText,
                        UINT type, const char* icon, const char* iniFile, const char* section,
                        const char* key) {
    // A nonzero number skips the dialog and gives the positive answer; a missing key reads as 0
    // and shows it.
    if (GetPrivateProfileIntA(section, key, 0, iniFile) != 0)
        return type == MB_YESNO ? IDYES : IDOK;
    int remembered = 0;
    int answer = RunMessageDialog(owner, XUTIL_IDD_MESSAGE_ONCE, text, caption, checkText,
                                  &remembered, NULL, type, 1, icon);
    // Only a positive answer is remembered; an unchecked box never clears an earlier value.
    if (remembered && (answer == IDOK || answer == IDYES))
        WritePrivateProfileStringA(section, key, "1", iniFile);
    return answer;
}

// The stream stays the caller's to close; reading starts at its beginning, wherever it stood
// before.
int xUtilMessageBoxDetails(HWND owner, const char* text, const char* caption, UINT type,
                           const char* icon, FILE* details) {
    return RunMessageDialog(owner, XUTIL_IDD_MESSAGE_DETAILS, text, caption, NULL, NULL, details,
                            type, 2, icon);
}
