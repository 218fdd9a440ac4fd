#pragma once

#include <windows.h>

struct DriverInfo;
struct DeviceInfo;
struct ModeInfo;

// What a change dialog works on: the context's records when it opened and
// the ones picked since. Every pointer is a catalogue record; the catalogue
// owns them. The record lives in RunChangeDialog's frame while the dialog
// runs, and the dialog keeps its address in DWLP_USER.
struct ChangeDialogState {
  DriverInfo* oldDriver;
  DriverInfo* newDriver;
  DeviceInfo* oldDevice;
  // Null after a driver pick until a device is picked.
  DeviceInfo* newDevice;
  ModeInfo* oldMode;
  // Null after a driver pick until a mode is picked.
  ModeInfo* newMode;
};

// The About box, modal over the plug-in window.
void ShowAboutDialog(HWND window);
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs change dialog IDD_CHANGE_MODE, IDD_CHANGE_DRIVER or
// IDD_CHANGE_DEVICE for the context attached to the window, and on OK asks
// the context for at most one change (driver, else device, else mode).
void RunChangeDialog(HWND window, int dialogId);
// Shared by the three change dialogs; lParam of WM_INITDIALOG is the
// ChangeDialogState.
INT_PTR CALLBACK ChangeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Fill the driver, device and mode lists of a change dialog from the
// catalogue and select the state's current pick. Whether the list was
// filled (false: it was left empty).
bool FillDriverCombo(HWND dialog);
bool FillDeviceCombo(HWND dialog);
bool FillModeCombo(HWND dialog);

// qsort order of ModeInfo pointers: by bits per pixel, then width, then
// height, smallest first.
int CompareModes(const void* a, const void* b);

// The item data of the selected entry of a list, or null when nothing is
// selected or the dialog has no such control.
void* GetSelectedItem(HWND dialog, int controlId);
