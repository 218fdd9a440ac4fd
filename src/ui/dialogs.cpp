#include "ui/dialogs.h"

#include <new>

#include "catalogue/catalogue.h"
#include "d3dcontext/context.h"
#include "ui/plugin_window.h"
#include "ui/resource.h"

namespace {

HINSTANCE WindowInstance(HWND window) {
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
}

// The maker's line with the version of the library that holds the dialog,
// from its version record: "Zarn 1.1.0, (C) 2026 Quillonde". Without a
// record the template's own line stays.
void ShowVersion(HWND dialog) {
  char path[MAX_PATH];
  const DWORD pathLength = GetModuleFileNameA(WindowInstance(dialog), path, sizeof(path));
  if (pathLength == 0 || pathLength >= sizeof(path)) return;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return;
  BYTE* record = new (std::nothrow) BYTE[size];
  if (record == nullptr) return;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  if (GetFileVersionInfoA(path, 0, size, record) &&
      VerQueryValueA(record, "\\", reinterpret_cast<void**>(&info), &infoSize) &&
      info != nullptr && infoSize >= sizeof(VS_FIXEDFILEINFO)) {
    char line[80];
    wsprintfA(line, "Zarn %u.%u.%u, (C) 2026 Quillonde", HIWORD(info->dwFileVersionMS),
              LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS));
    // The maker's line is the template's last control.
    HWND notice = GetWindow(GetDlgItem(dialog, IDOK), GW_HWNDLAST);
    if (notice != nullptr) SetWindowTextA(notice, line);
  }
  delete[] record;
}

// The user data is read afresh each time: what is attached after a modal
// loop need not be what was attached before it.
void PauseAttached(HWND window, bool pause) {
  D3DContext* context = AttachedContext(window);
  if (context != nullptr) context->Pause(pause);
}

// Runs one modal dialog with the display handed to GDI, so that the dialog
// can be seen over the full-screen surface.
INT_PTR RunPausedDialog(HWND window, HINSTANCE instance, int dialogId, DLGPROC procedure,
                        LPARAM parameter) {
  PauseAttached(window, true);
  const INT_PTR result =
      DialogBoxParamA(instance, MAKEINTRESOURCEA(dialogId), window, procedure, parameter);
  PauseAttached(window, false);
  return result;
}

// At most one change: a new driver takes the picked device and mode with
// it, a new device the picked mode.
void ApplyChange(D3DContext* context, const ChangeDialogState& state) {
  if (state.newDriver != state.oldDriver) {
    context->ChangeDriver(DriverGuid(state.newDriver), state.newDevice, state.newMode);
  } else if (state.newDevice != state.oldDevice) {
    context->ChangeDevice(state.newDevice != nullptr ? &state.newDevice->guid : nullptr,
                          state.newMode);
  } else if (state.newMode != state.oldMode) {
    DWORD width = 0;
    DWORD height = 0;
    DWORD bitsPerPixel = 0;
    if (FAILED(GetModeParams(state.newMode, &width, &height, &bitsPerPixel, nullptr))) return;
    context->ChangeMode(width, height, bitsPerPixel);
  }
}

}  // namespace

int ShowAboutDialog(HWND window) {
  if (window == nullptr || !IsWindow(window)) return 0;
  HINSTANCE instance = WindowInstance(window);
  if (instance == nullptr) return 0;
  RunPausedDialog(window, instance, IDD_ABOUT, AboutDlgProc, 0);
  return 0;
}

// Only OK (or Enter) closes the About box; Escape and the close box send
// IDCANCEL, which is left unhandled.
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      ShowVersion(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
      return FALSE;
    default:
      return FALSE;
  }
}

void RunChangeDialog(HWND window, int dialogId) {
  HINSTANCE instance = WindowInstance(window);
  if (instance == nullptr) return;
  D3DContext* context = AttachedContext(window);
  if (context == nullptr) return;

  ChangeDialogState state = {};
  state.oldDriver = state.newDriver = context->driverInfo;
  state.oldDevice = state.newDevice = context->deviceInfo;
  state.oldMode = state.newMode = context->modeInfo;

  // A failed DialogBoxParamA (-1) counts as cancel.
  if (RunPausedDialog(window, instance, dialogId, ChangeDlgProc,
                      reinterpret_cast<LPARAM>(&state)) != 1) {
    return;
  }
  // The change runs on the context attached now, after the resume.
  context = AttachedContext(window);
  if (context == nullptr) return;
  ApplyChange(context, state);
}
