#pragma once

#include <windows.h>

struct D3DContext;

// The player's query for the folder of its settings files: sent to its
// main window as WM_USER with wParam 0, it answers the address of the
// folder's path (text in the player's process, which is ours); 0 and 1
// mean it does not know. HOST_QUERY_INI_FOLDER_WIDE asks for the path in
// UTF-16, which can name a folder outside the ANSI code page; it is asked
// first, and a host that does not know it answers 0.
constexpr LPARAM HOST_QUERY_INI_FOLDER = 335;
constexpr LPARAM HOST_QUERY_INI_FOLDER_WIDE = 1335;
// The file in the host's folder, and in the user's application-data
// folder.
constexpr char KEPT_HOST_FILE[] = "\\Plugins\\vis_zarn.ini";
constexpr WCHAR KEPT_HOST_FILE_W[] = L"\\Plugins\\vis_zarn.ini";
constexpr WCHAR KEPT_USER_FILE[] = L"\\Zarn\\vis_zarn.ini";
// How long start-up waits for each of the host's answers.
constexpr UINT HOST_QUERY_TIMEOUT_MS = 1000;

// The places where the display choice may be kept, each the whole path of
// the file, or empty when it is not to be had: Plugins\vis_zarn.ini in the
// host's settings folder, and Zarn\vis_zarn.ini in the user's
// application-data folder. A folder is taken only when it is a whole path
// (a drive's or a share's, never one relative to a working folder) and the
// file's path leaves room for the name the writer writes first beside it.
struct KeptPlaces {
  WCHAR host[MAX_PATH];
  WCHAR user[MAX_PATH];
};
void FindKeptPlaces(HWND hostWindow, KeptPlaces* places);

// At start-up, before the context's Create: finds the places for this
// host, reads the choice kept there, if any (the host's place first), for
// Create to try first, and has every successful change of driver, device
// or mode kept.
void UseKeptChoice(HWND hostWindow, D3DContext* context);

// The choice change hook: writes the context's driver, device and mode
// unless the file holds them already: into the host's place, else the
// user's; when neither can be written, one line in the diagnostic log
// says that the choice is not kept.
void KeepChoice(const D3DContext* context);
