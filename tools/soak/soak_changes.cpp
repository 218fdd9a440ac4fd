// Run-time changes of mode and device through the context's own change
// operations, as the plug-in's menu makes them; and changes that fail after
// the teardown (a fault put into the real DirectX objects through the
// platform seam), whose rollback must bring back the earlier mode, device
// and picture.

#include <windows.h>
#include <d3d.h>

#include "base/platform.h"
#include "plugin/module_table.h"
#include "catalogue/catalogue.h"
#include "d3dcontext/context.h"
#include "host/host_window.h"
#include "plugin/startup.h"
#include "soak/soak_core.h"
#include "soak/soak_player.h"
#include "soak/soak_results.h"
#include "soak/soak_screen.h"

namespace {

DisplayMode ModeOf(const ModeInfo* mode) {
  DisplayMode result;
  DWORD refresh = 0;
  if (mode != nullptr) GetModeParams(mode, &result.width, &result.height, &result.bits, &refresh);
  return result;
}

// ---------------------------------------------------------- faults put in

// The code every injected failure returns, so that a change that fails for
// another reason is told apart.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x8876F00Du);

// IDirect3D2's methods in table order: QueryInterface, AddRef, Release,
// EnumDevices, CreateLight, CreateMaterial, CreateViewport, FindDevice,
// CreateDevice.
constexpr int kCreateDeviceSlot = 8;

using CreateDeviceMethod = HRESULT(WINAPI*)(IDirect3D2*, REFCLSID, IDirectDrawSurface*,
                                            IDirect3DDevice2**);
using DirectDrawCreateFunction = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);

CreateDeviceMethod g_realCreateDevice = nullptr;
DirectDrawCreateFunction g_realDirectDrawCreate = nullptr;
bool g_failCreateDevice = false;      // the next CreateDevice fails
bool g_failDirectDrawCreate = false;  // the next DirectDrawCreate fails
int g_injected = 0;                   // failures handed out

HRESULT WINAPI FailingCreateDevice(IDirect3D2* self, REFCLSID guid, IDirectDrawSurface* surface,
                                   IDirect3DDevice2** device) {
  if (g_failCreateDevice) {
    g_failCreateDevice = false;
    ++g_injected;
    if (device != nullptr) *device = nullptr;
    return kInjected;
  }
  return g_realCreateDevice(self, guid, surface, device);
}

// Every IDirect3D2 of DirectDraw shares one method table: the one entry,
// patched once, sees every CreateDevice of the context.
void PatchCreateDevice(IDirectDraw* directDraw) {
  if (g_realCreateDevice != nullptr || directDraw == nullptr) return;
  IDirect3D2* direct3D = nullptr;
  if (FAILED(directDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&direct3D))) ||
      direct3D == nullptr) {
    return;
  }
  void** table = *reinterpret_cast<void***>(direct3D);
  DWORD oldProtection = 0;
  if (VirtualProtect(&table[kCreateDeviceSlot], sizeof(void*), PAGE_EXECUTE_READWRITE,
                     &oldProtection)) {
    g_realCreateDevice = reinterpret_cast<CreateDeviceMethod>(table[kCreateDeviceSlot]);
    table[kCreateDeviceSlot] = reinterpret_cast<void*>(&FailingCreateDevice);
    VirtualProtect(&table[kCreateDeviceSlot], sizeof(void*), oldProtection, &oldProtection);
  }
  direct3D->Release();
}

// The context makes its DirectDraw object through the platform seam: there
// the next creation can fail, and every object made gets the failing
// CreateDevice.
HRESULT WINAPI SeamDirectDrawCreate(GUID* guid, IDirectDraw** out, IUnknown* outer) {
  if (g_failDirectDrawCreate) {
    g_failDirectDrawCreate = false;
    ++g_injected;
    if (out != nullptr) *out = nullptr;
    return kInjected;
  }
  HRESULT hr = g_realDirectDrawCreate(guid, out, outer);
  if (SUCCEEDED(hr) && out != nullptr) PatchCreateDevice(*out);
  return hr;
}

// ------------------------------------------------------------- rollbacks

struct Snapshot {
  DriverInfo* driver = nullptr;
  ModeInfo* mode = nullptr;
  DeviceInfo* device = nullptr;
  DisplayMode screen;
};

Snapshot Take() {
  Snapshot snapshot;
  snapshot.driver = g_context->driverInfo;
  snapshot.mode = g_context->modeInfo;
  snapshot.device = g_context->deviceInfo;
  snapshot.screen = CurrentDisplayMode();
  return snapshot;
}

struct RollbackTally {
  int tried = 0;
  int notInjected = 0;    // the change did not fail with the injected code
  int wrongRecords = 0;   // driver, mode or device records not the earlier ones
  int wrongScreen = 0;    // the display not in the earlier mode
  int notReady = 0;
  int notDrawn = 0;       // no frames flipped after the rollback
  int dark = 0;           // frames flipped but nothing lit on them
  int worstFrames = 0;
};

void CheckRollback(VisModule* module, HRESULT hr, const Snapshot& before, RollbackTally* tally) {
  ++tally->tried;
  if (hr != kInjected) ++tally->notInjected;
  Snapshot after = Take();
  if (after.driver != before.driver || after.mode != before.mode ||
      after.device != before.device) {
    ++tally->wrongRecords;
  }
  if (!(after.screen == before.screen)) ++tally->wrongScreen;
  if (!g_context->IsReady()) ++tally->notReady;
  int frames = RenderUntilFlips(module, 5, kRecoveryFrames);
  if (frames < 0) {
    ++tally->notDrawn;
  } else {
    if (frames > tally->worstFrames) tally->worstFrames = frames;
    // After a flip the back buffer holds the frame that was shown.
    if (LitPixelsOf(g_context->backBuffer) <= 0) ++tally->dark;
  }
}

void ReportRollbacks(const char* scenario, const char* check, const char* how,
                     const RollbackTally& tally) {
  Result(scenario, check,
         tally.tried > 0 && tally.notInjected == 0 && tally.wrongRecords == 0 &&
             tally.wrongScreen == 0 && tally.notReady == 0 && tally.notDrawn == 0 &&
             tally.dark == 0,
         "%d changes that failed after the teardown (%s): failed otherwise %d, records not the "
         "earlier ones after %d, display not in the earlier mode after %d, not ready after %d, "
         "nothing drawn after %d, drawn but dark after %d, frames drawn again within %d",
         tally.tried, how, tally.notInjected, tally.wrongRecords, tally.wrongScreen,
         tally.notReady, tally.notDrawn, tally.dark, tally.worstFrames);
}

// Changes that fail after what they replace is torn down, 'rounds' of each
// kind: a mode change whose new device cannot be made (the surfaces of the
// earlier mode already freed, the new mode set), a device change whose new
// device cannot be made, and a driver change whose new DirectDraw object
// cannot be made (everything torn down, the desktop mode back).
void Rollbacks(VisModule* module, int rounds) {
  const char* scenario = "changes";
  g_realDirectDrawCreate = g_platform.DirectDrawCreate;
  g_platform.DirectDrawCreate = SeamDirectDrawCreate;
  // The running context's DirectDraw object was made before: a change of
  // driver to the same one makes a new one through the seam.
  HRESULT hr = g_context->ChangeDriver(DriverGuid(g_context->driverInfo), g_context->deviceInfo,
                                       g_context->modeInfo);
  if (FAILED(hr) || g_realCreateDevice == nullptr) {
    Result(scenario, "rollback-setup", false,
           "cannot put a fault into CreateDevice (driver change 0x%08lx, %s)",
           static_cast<unsigned long>(hr), g_realCreateDevice ? "patched" : "not patched");
    ResetPlatform();
    return;
  }
  RenderUntilFlips(module, 5, kRecoveryFrames);

  static const DisplayMode kOther[] = {{800, 600, 32}, {1024, 768, 16}};
  RollbackTally modes, devices, drivers;
  for (int round = 0; round < rounds; ++round) {
    Beat("rollback of a mode change");
    const DisplayMode& wanted = kOther[round % 2];
    Snapshot before = Take();
    g_failCreateDevice = true;
    hr = g_context->ChangeMode(wanted.width, wanted.height, wanted.bits);
    g_failCreateDevice = false;
    CheckRollback(module, hr, before, &modes);

    Beat("rollback of a device change");
    DeviceInfo* other = nullptr;
    for (DeviceInfo* device = g_context->driverInfo->firstDevice; device != nullptr;
         device = device->nextDevice) {
      if (device != g_context->deviceInfo) other = device;
    }
    if (other != nullptr) {
      before = Take();
      g_failCreateDevice = true;
      hr = g_context->ChangeDevice(&other->guid, nullptr);
      g_failCreateDevice = false;
      CheckRollback(module, hr, before, &devices);
    }

    Beat("rollback of a driver change");
    before = Take();
    g_failDirectDrawCreate = true;
    hr = g_context->ChangeDriver(DriverGuid(g_context->driverInfo), g_context->deviceInfo,
                                 g_context->modeInfo);
    g_failDirectDrawCreate = false;
    CheckRollback(module, hr, before, &drivers);
  }
  ResetPlatform();
  ReportRollbacks(scenario, "rollback-of-mode", "the new mode's device not made", modes);
  ReportRollbacks(scenario, "rollback-of-device", "the new device not made", devices);
  ReportRollbacks(scenario, "rollback-of-driver", "the new DirectDraw object not made", drivers);
}

}  // namespace

int Changes(int count, int rounds) {
  const char* scenario = "changes";
  HWND host = CreateHostWindow(GetModuleHandleA(nullptr), "Zarn soak host");
  VisModule* module = VisGetModule(0);
  DisplayMode desktop = CurrentDisplayMode();
  if (!Init(module, host) || RenderUntilFlips(module, 5, kRecoveryFrames) < 0) {
    Result(scenario, "start", false, "init failed or nothing drawn");
    DestroyWindow(host);
    return 1;
  }
  DeviceInfo* software = nullptr;
  DeviceInfo* hardware = nullptr;
  for (DeviceInfo* device = g_context->driverInfo->firstDevice; device != nullptr;
       device = device->nextDevice) {
    if (IsHardwareDevice(device)) {
      if (hardware == nullptr) hardware = device;
    } else if (software == nullptr) {
      software = device;
    }
  }
  if (software == nullptr || hardware == nullptr) {
    Result(scenario, "devices", false, "the driver lists no RGB or no HAL device");
    Quit(module);
    return 1;
  }
  // No device renders 8-bit modes under Wine: that change is refused before
  // anything is torn down, and rendering goes on in the mode before.
  static const DisplayMode kModes[] = {
      {640, 480, 16}, {800, 600, 32}, {1024, 768, 16}, {640, 480, 8}};
  constexpr int kModeCount = sizeof(kModes) / sizeof(kModes[0]);
  DeviceInfo* devices[] = {software, hardware};

  int succeeded = 0, refused = 0, notReady = 0, wrongRecords = 0, wrongMode = 0, notDrawn = 0;
  int worstFrames = 0;
  HRESULT firstRefusal = S_OK;
  for (int change = 0; change < count; ++change) {
    ModeInfo* oldMode = g_context->modeInfo;
    DeviceInfo* oldDevice = g_context->deviceInfo;
    HRESULT hr;
    bool recordsRight;
    Beat("change");
    if (change % 2 == 0) {
      const DisplayMode& wanted = kModes[(change / 2) % kModeCount];
      hr = g_context->ChangeMode(wanted.width, wanted.height, wanted.bits);
      recordsRight = SUCCEEDED(hr) ? ModeOf(g_context->modeInfo) == wanted
                                   : g_context->modeInfo == oldMode &&
                                         g_context->deviceInfo == oldDevice;
    } else {
      DeviceInfo* wanted = devices[(change / 2) % 2];
      hr = g_context->ChangeDevice(&wanted->guid, nullptr);
      recordsRight = SUCCEEDED(hr) ? g_context->deviceInfo == wanted
                                   : g_context->modeInfo == oldMode &&
                                         g_context->deviceInfo == oldDevice;
    }
    if (SUCCEEDED(hr)) {
      ++succeeded;
    } else {
      if (refused == 0) firstRefusal = hr;
      ++refused;
    }
    if (!recordsRight) ++wrongRecords;
    if (!g_context->IsReady()) ++notReady;
    if (!(CurrentDisplayMode() == ModeOf(g_context->modeInfo))) ++wrongMode;
    int frames = RenderUntilFlips(module, 5, kRecoveryFrames);
    if (frames < 0) {
      ++notDrawn;
    } else if (frames > worstFrames) {
      worstFrames = frames;
    }
  }
  Result(scenario, "mode-and-device", notReady == 0 && wrongRecords == 0 && wrongMode == 0 &&
                                          notDrawn == 0,
         "%d changes (640x480x16, 800x600x32, 1024x768x16, 640x480x8; RGB and HAL): %d made, %d "
         "refused before any teardown (first 0x%08lx), not ready after %d, records wrong after %d, display "
         "mode wrong after %d, nothing drawn after %d, frames drawn again within %d",
         count, succeeded, refused, static_cast<unsigned long>(firstRefusal), notReady,
         wrongRecords, wrongMode, notDrawn, worstFrames);
  Rollbacks(module, rounds);
  Quit(module);
  ResultDesktopBack(scenario, desktop);
  DestroyWindow(host);
  return 0;
}
