// Helpers shared by the installer engine's source files (and its tests); setup.exe uses setup.h.
#pragma once

#include <string>

#include "setup/setup.h"

// Field n of an INF line as a whole text, however long; 0 when the line has no such field.
int SetupInfField(PINFCONTEXT line, int field, std::string& out);
// Field n of the line with that key in the section; 0 when there is no such line or field.
int SetupInfKeyField(HINF inf, const char* section, const char* key, int field, std::string& out);
// Copies a text into a caller's buffer, cut to its size.
void SetupCopyOut(char* buffer, size_t size, const std::string& text);
// A string resource of the module, or the built-in English text when it has none.
std::string SetupLoadString(HMODULE module, UINT id, const char* fallback);
// "folder\name" with the installer's folder.
std::string SetupInstallerPath(const char* name);
// Folder part of a path (without the last "\"), or "" when it has none.
std::string SetupFolderOf(const std::string& path);
// Extracts the file of that name (any case) from the cabinet to the target path.
int SetupExtractCabinetFile(const std::string& cabinet, const char* name, const char* target);

// ---------------------------------------------------------------------------------------------
// Helpers of setup.exe's wizard pages

// The run data kept in the page's dialog data (set on WM_INITDIALOG from the page record).
SetupWizardData* WizPageData(HWND page);
SetupWizardData* WizTakePageData(HWND page, LPARAM initParam);
// Answers a notification with the value (DWLP_MSGRESULT); returns TRUE for the dialog proc.
INT_PTR WizAnswer(HWND page, LONG_PTR value);
// Posts PSM_PRESSBUTTON to the sheet, so the button is pressed once the current message is done.
void WizPressButton(HWND page, int button);
void WizSetButtons(HWND page, DWORD buttons);
void WizEnableCancel(HWND page, int enable);
void WizSetFont(HWND page, int item, HFONT font);
void WizSetIcon(HWND page, int item, HICON icon);
void WizShowItem(HWND page, int item, int show);
// The title of an exterior page (welcome, remove, finish) in the exterior title font; a NULL
// title keeps the page's own text.
void WizSetExteriorTitle(HWND page, const SetupWizardData* data, const char* title);
// The string in the UI language, "" when the module lacks it.
std::string WizString(UINT id);
// The messages that the install and remove pages share (worker start, stages, progress,
// result, cancel); remove picks the remove page's status text and failure string.
INT_PTR WizRunPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, int remove);
