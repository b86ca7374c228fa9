// Shows one of the library's dialogs in a given language until it is answered, for
// tools/screenshot-dialogs.sh: xutil_show.exe message|once|details|about LANGID (hex, e.g. 407).
#include "xutil/xutil.h"

#include "uitest.h"

#include <stdlib.h>
#include <string.h>

// A small coloured logo drawn at run time, so the about box has a bitmap.
static HBITMAP MakeLogo(void) {
    HDC screen = GetDC(NULL);
    // Made compatible with the screen DC because a bitmap made from a fresh memory DC would be
    // monochrome and lose the blue.
    HBITMAP logo = CreateCompatibleBitmap(screen, 48, 48);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, logo);
    RECT all = {0, 0, 48, 48};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    HBRUSH blue = CreateSolidBrush(RGB(0, 70, 160));
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    Ellipse(dc, 4, 4, 44, 44);
    SelectObject(dc, oldBrush);
    DeleteObject(blue);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextA(dc, "O", 1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The bitmap has to leave the DC before it can be used elsewhere. The caller then owns it and
    // must delete it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(NULL, screen);
    return logo;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
    char kind[32] = "message";
    // sscanf leaves a value untouched when its part is missing, so "about" alone shows the about
    // box in 0x409 and an empty command line shows the plain message.
    unsigned language = 0x409;
    sscanf(cmdLine, "%31s %x", kind, &language);
    LANGID chosen = xUtilChooseLanguage(instance, MAKEINTRESOURCEA(10001), (LANGID)language);
    // Acts on the calling thread only, which is also the one that shows the dialogs, so it comes
    // before them.
    SetThreadLocale(MAKELCID(chosen, SORT_DEFAULT));
    HWND owner = CreateTestWindow("Olvarn Brontavel", 200, 150, 640, 420);
    const char* text = "The device did not answer.\r\rCheck the cable and the address, then try "
                       "again. The text is long enough to wrap onto a few lines so that the "
                       "dialog grows with it.";
    if (strcmp(kind, "once") == 0) {
        xUtilMessageBoxOnce(owner, "Do you wish to end Brontavel?", NULL,
                            "&Do not display this query again", MB_YESNO, IDI_QUESTION, "show.ini",
                            "Options", "DontAskForExit");
    } else if (strcmp(kind, "details") == 0) {
        // tmpfile removes its file on closing, so the file stays open until the dialog has
        // returned.
        FILE* details = tmpfile();
        if (details) fputs("line one\nline two\nline three\n", details);
        xUtilMessageBoxDetails(owner, text, "Brontavel", MB_OKCANCEL, IDI_EXCLAMATION, details);
        if (details) fclose(details);
    } else if (strcmp(kind, "about") == 0) {
        XUtilAboutInfo info;
        // Slots not filled below, such as line4, become empty texts. With no id flags set, the
        // slots are read as text.
        memset(&info, 0, sizeof info);
        info.flags = XUTIL_ABOUT_BITMAP_HANDLE | XUTIL_ABOUT_VERSION | XUTIL_ABOUT_YEARS;
        info.module = instance;
        info.owner = owner;
        xUtilCopyText(info.title, sizeof info.title, "About Brontavel");
        info.bitmap = (UINT_PTR)MakeLogo();
        xUtilCopyText(info.line1, sizeof info.line1, "Olvarn Brontavel");
        xUtilCopyText(info.line2, sizeof info.line2, "Configuration program");
        XUtilModuleVersion version;
        memset(&version, 0, sizeof version);
        // The result is not checked: without a version resource the numbers stay 0 while the link
        // date can still be filled in.
        xUtilGetModuleVersion(instance, &version);
        memcpy(info.version, &version, sizeof version);
        // A last year of 0 stands for the link date's year: linked in 2024, the box shows
        // 2001-2024.
        WORD years[2] = {2001, 0};
        memcpy(info.years, years, sizeof years);
        xUtilCopyText(info.line3, sizeof info.line3, "Olvarn Networks");
        xUtilCopyText(info.link, sizeof info.link, "www.olvarn.example");
        xUtilShowAboutBox(&info);
        // The box is modal and gone by now, and it leaves a bitmap passed as a handle to the
        // caller.
        DeleteObject((HBITMAP)info.bitmap);
    } else {
        xUtilMessageBox(owner, text, "Brontavel", MB_OK | MB_HELP, IDI_HAND);
    }
    DestroyWindow(owner);
    return 0;
}
