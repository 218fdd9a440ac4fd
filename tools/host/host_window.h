#pragma once

#include <windows.h>

// A main window standing in for the player's; keys the plug-in forwards
// arrive there and are counted. Destroying it posts WM_QUIT, as the
// player's main window does. Each call makes a new window.
HWND CreateHostWindow(HINSTANCE instance, const char* title = "Zarn host");
LONG HostKeysReceived();
