#include <cstdio>
#include <cstdlib>
#include <new>

#include "catalogue/catalogue.h"
#include "catalogue/selection.h"
#include "ui/dialogs.h"
#include "ui/resource.h"

namespace {

// Entry texts are short: driver names, device descriptions and three
// numbers; a longer one is cut off.
constexpr int ENTRY_TEXT_SIZE = 80;

ChangeDialogState* DialogState(HWND dialog) {
  return reinterpret_cast<ChangeDialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

bool HasControl(HWND dialog, int controlId) {
  return GetDlgItem(dialog, controlId) != nullptr;
}

// Adds one entry showing 'record'; selects it when it is 'selected'.
void AddEntry(HWND dialog, int controlId, const char* text, const void* record,
              const void* selected) {
  const LRESULT index =
      SendDlgItemMessageA(dialog, controlId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (index == CB_ERR || index == CB_ERRSPACE) return;
  SendDlgItemMessageA(dialog, controlId, CB_SETITEMDATA, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(record));
  if (record == selected) {
    SendDlgItemMessageA(dialog, controlId, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

// A further monitor's driver is named by the monitor's device name, which
// says little to a user, so its entry also gives the monitor's size on the
// desktop. Its place as well would not fit the list's field.
void DriverEntryText(const DriverInfo& driver, char* text, size_t size) {
  const char* name = driver.name != nullptr ? driver.name : "";
  if (driver.flags & DRIVER_PRIMARY) {
    std::snprintf(text, size, "%s (Primary)", name);
  } else if (IsMonitorDriver(&driver)) {
    const RECT& area = driver.monitorRect;
    std::snprintf(text, size, "%s, %ld x %ld", name, area.right - area.left,
                  area.bottom - area.top);
  } else {
    std::snprintf(text, size, "%s", name);
  }
}

void EmptyList(HWND dialog, int controlId) {
  SendDlgItemMessageA(dialog, controlId, CB_RESETCONTENT, 0, 0);
}

// The device whose modes the mode list shows: the one picked, else the
// driver's default.
DeviceInfo* ModeListDevice(const ChangeDialogState& state) {
  if (state.newDevice != nullptr) return state.newDevice;
  return ChooseDevice(state.newDriver, nullptr, nullptr);
}

void OnDriverPicked(HWND dialog, ChangeDialogState* state) {
  auto* driver = static_cast<DriverInfo*>(GetSelectedItem(dialog, IDC_DRIVER_COMBO));
  if (driver == nullptr || driver == state->newDriver) return;
  state->newDriver = driver;
  state->newDevice = nullptr;
  state->newMode = nullptr;
  EmptyList(dialog, IDC_DEVICE_COMBO);
  FillDeviceCombo(dialog);
  EmptyList(dialog, IDC_MODE_COMBO);
  FillModeCombo(dialog);
}

void OnDevicePicked(HWND dialog, ChangeDialogState* state) {
  auto* device = static_cast<DeviceInfo*>(GetSelectedItem(dialog, IDC_DEVICE_COMBO));
  if (device == nullptr || device == state->newDevice) return;
  state->newDevice = device;
  // The picked mode stays; if the new device cannot render it, it is no
  // longer listed and OK keeps the old one.
  EmptyList(dialog, IDC_MODE_COMBO);
  FillModeCombo(dialog);
}

void OnModePicked(HWND dialog, ChangeDialogState* state) {
  auto* mode = static_cast<ModeInfo*>(GetSelectedItem(dialog, IDC_MODE_COMBO));
  if (mode != nullptr && mode != state->newMode) state->newMode = mode;
}

// Takes the selection of one list as the new record when it differs from
// the old one; a list without a selection keeps the old record.
template <class Record>
bool TakeSelection(HWND dialog, int controlId, Record* oldRecord, Record** newRecord) {
  auto* selected = static_cast<Record*>(GetSelectedItem(dialog, controlId));
  if (selected != nullptr && selected != oldRecord) {
    *newRecord = selected;
    return true;
  }
  *newRecord = oldRecord;
  return false;
}

void OnOk(HWND dialog, ChangeDialogState* state) {
  bool changed = false;
  if (state != nullptr) {
    changed |= TakeSelection(dialog, IDC_DRIVER_COMBO, state->oldDriver, &state->newDriver);
    changed |= TakeSelection(dialog, IDC_DEVICE_COMBO, state->oldDevice, &state->newDevice);
    changed |= TakeSelection(dialog, IDC_MODE_COMBO, state->oldMode, &state->newMode);
  }
  EndDialog(dialog, changed ? 1 : 0);
}

void OnCommand(HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const int notification = HIWORD(wParam);
  ChangeDialogState* state = DialogState(dialog);
  switch (id) {
    case IDOK:
      OnOk(dialog, state);
      return;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return;
    default:
      break;
  }
  if (notification != CBN_SELENDOK || state == nullptr) return;
  switch (id) {
    case IDC_DRIVER_COMBO:
      OnDriverPicked(dialog, state);
      break;
    case IDC_DEVICE_COMBO:
      OnDevicePicked(dialog, state);
      break;
    case IDC_MODE_COMBO:
      OnModePicked(dialog, state);
      break;
    default:
      break;
  }
}

}  // namespace

INT_PTR CALLBACK ChangeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      // A list that cannot be filled leaves the lists after it empty too.
      if (HasControl(dialog, IDC_DRIVER_COMBO) && !FillDriverCombo(dialog)) return FALSE;
      if (HasControl(dialog, IDC_DEVICE_COMBO) && !FillDeviceCombo(dialog)) return FALSE;
      if (HasControl(dialog, IDC_MODE_COMBO) && !FillModeCombo(dialog)) return FALSE;
      return TRUE;
    case WM_COMMAND:
      OnCommand(dialog, wParam);
      return FALSE;
    default:
      return FALSE;
  }
}

bool FillDriverCombo(HWND dialog) {
  const ChangeDialogState* state = DialogState(dialog);
  if (state == nullptr) return false;
  const DriverInfo* selected = FindDriver(DriverGuid(state->newDriver));
  if (selected == nullptr) return false;
  for (const DriverInfo* driver = g_firstDriver; driver != nullptr; driver = driver->nextDriver) {
    char text[ENTRY_TEXT_SIZE];
    DriverEntryText(*driver, text, sizeof(text));
    AddEntry(dialog, IDC_DRIVER_COMBO, text, driver, selected);
  }
  return true;
}

bool FillDeviceCombo(HWND dialog) {
  const ChangeDialogState* state = DialogState(dialog);
  if (state == nullptr || state->newDriver == nullptr) return false;
  const DeviceInfo* selected = ChooseDevice(
      state->newDriver, state->newDevice != nullptr ? &state->newDevice->guid : nullptr, nullptr);
  if (selected == nullptr) return false;
  for (const DeviceInfo* device = state->newDriver->firstDevice; device != nullptr;
       device = device->nextDevice) {
    char text[ENTRY_TEXT_SIZE];
    std::snprintf(text, sizeof(text), "%s",
                  device->description != nullptr ? device->description : "");
    AddEntry(dialog, IDC_DEVICE_COMBO, text, device, selected);
  }
  return true;
}

bool FillModeCombo(HWND dialog) {
  const ChangeDialogState* state = DialogState(dialog);
  if (state == nullptr || state->newDriver == nullptr) return false;
  const DriverInfo* driver = state->newDriver;
  const DeviceInfo* device = ModeListDevice(*state);
  if (device == nullptr) return false;
  if (driver->firstMode == nullptr || driver->modeCount == 0) return false;

  const ModeInfo* selected = state->newMode;
  if (selected == nullptr) {
    // After a driver pick the lists preselect the mode a start asks for.
    selected = ChooseMode(driver, DEFAULT_MODE_WIDTH, DEFAULT_MODE_HEIGHT, DEFAULT_MODE_BITS, device);
  }

  ModeInfo** sorted = new (std::nothrow) ModeInfo*[driver->modeCount];
  if (sorted == nullptr) return false;
  // The count bounds the walk should it ever disagree with the list.
  DWORD count = 0;
  for (ModeInfo* mode = driver->firstMode; mode != nullptr && count < driver->modeCount;
       mode = mode->nextMode) {
    sorted[count++] = mode;
  }
  std::qsort(sorted, count, sizeof(sorted[0]), CompareModes);

  for (DWORD i = 0; i < count; ++i) {
    const ModeInfo* mode = sorted[i];
    if (!IsModeCompatible(mode, device)) continue;
    DWORD width = 0;
    DWORD height = 0;
    DWORD bitsPerPixel = 0;
    GetModeParams(mode, &width, &height, &bitsPerPixel, nullptr);
    char text[ENTRY_TEXT_SIZE];
    std::snprintf(text, sizeof(text), "%4d x %4d x %4d", static_cast<int>(width),
                  static_cast<int>(height), static_cast<int>(bitsPerPixel));
    AddEntry(dialog, IDC_MODE_COMBO, text, mode, selected);
  }
  delete[] sorted;
  return true;
}

int CompareModes(const void* a, const void* b) {
  const ModeInfo* first = *static_cast<const ModeInfo* const*>(a);
  const ModeInfo* second = *static_cast<const ModeInfo* const*>(b);
  DWORD firstValues[3] = {};   // bits per pixel, width, height
  DWORD secondValues[3] = {};  // in the order they decide
  GetModeParams(first, &firstValues[1], &firstValues[2], &firstValues[0], nullptr);
  GetModeParams(second, &secondValues[1], &secondValues[2], &secondValues[0], nullptr);
  for (int i = 0; i < 3; ++i) {
    if (firstValues[i] < secondValues[i]) return -1;
    if (firstValues[i] > secondValues[i]) return 1;
  }
  return 0;
}

void* GetSelectedItem(HWND dialog, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  if (control == nullptr) return nullptr;
  const LRESULT index = SendMessageA(control, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return nullptr;
  const LRESULT data = SendMessageA(control, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (data == CB_ERR) return nullptr;
  return reinterpret_cast<void*>(data);
}
