// A window as it shows on the screen, saved as a 24-bit .bmp file for people to look at.
#pragma once

#include <windows.h>
#include <string>

void SaveWindowBitmap(HWND window, const std::string& path);
