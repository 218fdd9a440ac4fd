#include "ui/dialogs.h"

#include "catalogue/catalogue.h"
#include "d3dcontext/context.h"
#include "ui/plugin_window.h"
#include "ui/resource.h"

namespace {

HINSTANCE WindowInstance(HWND window) {
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
}

// The file version in the library's own version record, read from its
// resource in the loaded image (no version library needed): the record's
// fixed part begins with its signature on a four-byte boundary.
bool LibraryVersion(HINSTANCE library, VS_FIXEDFILEINFO* info) {
  HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
  if (found == nullptr) return false;
  const DWORD size = SizeofResource(library, found);
  HGLOBAL loaded = LoadResource(library, found);
  const BYTE* record = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  if (record == nullptr) return false;
  for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
    DWORD word;
    CopyMemory(&word, record + at, sizeof(word));
    if (word == VS_FFI_SIGNATURE) {
      CopyMemory(info, record + at, sizeof(*info));
      return true;
    }
  }
  return false;
}

// The maker's line with the version of the library that holds the dialog:
// "Zarn 1.1.0, (C) 2026 Quillonde". Without a record the template's own
// line stays.
void ShowVersion(HWND dialog) {
  VS_FIXEDFILEINFO info;
  if (!LibraryVersion(WindowInstance(dialog), &info)) return;
  char line[80];
  wsprintfA(line, "Zarn %u.%u.%u, (C) 2026 Quillonde", HIWORD(info.dwFileVersionMS),
            LOWORD(info.dwFileVersionMS), HIWORD(info.dwFileVersionLS));
  // The maker's line is the template's last control.
  HWND notice = GetWindow(GetDlgItem(dialog, IDOK), GW_HWNDLAST);
  if (notice != nullptr) SetWindowTextA(notice, line);
}

// The attached context is looked up afresh each time: what is attached
// after a modal loop need not be what was attached before it.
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

void ShowAboutDialog(HWND window) {
  if (window == nullptr || !IsWindow(window)) return;
  HINSTANCE instance = WindowInstance(window);
  if (instance == nullptr) return;
  RunPausedDialog(window, instance, IDD_ABOUT, AboutDlgProc, 0);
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
