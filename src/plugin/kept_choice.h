#pragma once

#include <windows.h>

struct D3DContext;

// The player's query for the folder of its settings files: sent to its
// main window as WM_USER with wParam 0, it answers the address of the
// folder's path (text in the player's process, which is ours); 0 and 1
// mean it does not know.
constexpr LPARAM HOST_QUERY_INI_FOLDER = 335;
// The file in the host's folder, and in the user's application-data
// folder when the host does not answer.
constexpr char KEPT_HOST_FILE[] = "\\Plugins\\vis_zarn.ini";
constexpr char KEPT_USER_FILE[] = "\\Zarn\\vis_zarn.ini";
// How long start-up waits for the host's answer.
constexpr UINT HOST_QUERY_TIMEOUT_MS = 1000;

// Where the display choice is kept: Plugins\vis_zarn.ini in the host's
// settings folder, or without an answer Zarn\vis_zarn.ini in the user's
// application-data folder. False (and 'path' empty) when neither is known.
bool KeptChoicePath(HWND hostWindow, char* path, DWORD size);

// At start-up, before the context's Create: finds the file for this host,
// reads the choice kept there, if any, for Create to try first, and has
// every successful change of driver, device or mode kept.
void UseKeptChoice(HWND hostWindow, D3DContext* context);

// The choice change hook: writes the context's driver, device and mode
// unless the file holds them already.
void KeepChoice(const D3DContext* context);
