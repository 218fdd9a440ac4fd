#pragma once

#include <windows.h>

// A main window standing in for the player's; keys the plug-in forwards
// arrive there and are counted. Destroying it posts WM_QUIT, as the
// player's main window does. Each call makes a new window.
//
// It answers the player's query for its settings folder (WM_USER, wParam 0,
// lParam 335: the address of the folder's path in the ANSI code page; 1335:
// in UTF-16) with the folder named by SetHostIniFolder. A folder that the
// ANSI code page cannot name gets 0 ("not known") to the first query,
// never a near name. Without one it names a new empty folder in the temporary
// folder, made for this process and removed with what the plug-in kept
// there when the window goes: a tool that names no folder keeps nothing
// from one run to the next.
HWND CreateHostWindow(HINSTANCE instance, const char* title = "Zarn host");
// The folder the host windows name from now on (cut to MAX_PATH - 1
// characters); null or empty goes back to the throwaway folder.
void SetHostIniFolder(const wchar_t* folder);
// The folder the windows name now (the throwaway one once it is made).
const wchar_t* HostIniFolder();
LONG HostKeysReceived();
