/*
 * Derives the installed DirectX release from the Windows version where that settles it, and
 * otherwise from what the system DLLs offer. ProbeDirectXVersion picks ProbeNt or Probe95 by
 * platform. Probe95 climbs from DirectDraw to ProbeFromDirectDraw2, and each newer interface found
 * raises the answer. Both paths use HasDirectInput to tell 0x200 from 0x300.
 */
#include "plugin/version_probe.h"

#include <ddraw.h>

#include "base/com_release.h"
#include "base/platform.h"

namespace {

using DirectDrawCreateFn = HRESULT(WINAPI*)(GUID* guid, IDirectDraw** out, IUnknown* outer);

// Windows 95-family builds above this one shipped with DirectX 5 or later.
constexpr DWORD LAST_BUILD_BEFORE_DX5 = 1353;

void Say(const char* line) {
  g_platform.OutputDebugStringA(line);
}

// DirectInput arrived with DirectX 3: its entry point being exported is
// enough, it is never called. The library is freed right after the look-up.
bool HasDirectInput() {
  HMODULE dinput = g_platform.LoadLibraryA("DINPUT.DLL");
  if (dinput == nullptr) {
    Say("Couldn't LoadLibrary DInput\r\n");
    return false;
  }
  FARPROC create = g_platform.GetProcAddress(dinput, "DirectInputCreateA");
  g_platform.FreeLibrary(dinput);
  if (create == nullptr) {
    Say("Couldn't GetProcAddress DInputCreate\r\n");
    return false;
  }
  return true;
}

DWORD ProbeNt(const OSVERSIONINFOA& info) {
  if (info.dwMajorVersion <= 3) return 0;
  // Only major version 4 passes both tests and needs the DirectInput look-up.
  if (info.dwMajorVersion >= 5) return 0x501;
  // NT 4.0 ships DirectX 3 at most.
  return HasDirectInput() ? 0x300 : 0x200;
}

// From DirectDraw 2 on; the DirectDraw object and DDRAW.DLL stay with the
// caller, which releases and frees them.
DWORD ProbeFromDirectDraw2(IDirectDraw* directDraw) {
  if (!HasDirectInput()) return 0x200;

  // DirectDraw refuses to create surfaces until a cooperative level is set; the normal level needs
  // no window.
  if (FAILED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL))) {
    Say("Couldn't Set coop level\r\n");
    return 0;
  }
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* primary = nullptr;
  if (FAILED(CheckCreated(directDraw->CreateSurface(&desc, &primary, nullptr), primary))) {
    Say("Couldn't CreateSurface\r\n");
    return 0;
  }
  // DirectInput has already proved 0x300, so a failed query below is an answer, not an error.
  DWORD version = 0x300;
  IDirectDrawSurface3* surface3 = nullptr;
  if (SUCCEEDED(CheckCreated(
          primary->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void**>(&surface3)),
          surface3))) {
    version = 0x500;
    surface3->Release();
  }
  primary->Release();
  return version;
}

DWORD Probe95(const OSVERSIONINFOA& info) {
  // The high word holds the Windows version on this family. 0x040003B6 is build 950 and goes on to
  // the probe; unmasked, it would exceed the limit.
  if ((info.dwBuildNumber & 0xFFFF) > LAST_BUILD_BEFORE_DX5) return 0x501;

  HMODULE ddraw = g_platform.LoadLibraryA("DDRAW.DLL");
  if (ddraw == nullptr) {
    Say("Couldn't LoadLibrary DDraw\r\n");
    return 0;
  }
  auto create = reinterpret_cast<DirectDrawCreateFn>(
      reinterpret_cast<void*>(g_platform.GetProcAddress(ddraw, "DirectDrawCreate")));
  if (create == nullptr) {
    g_platform.FreeLibrary(ddraw);
    return 0;
  }
  IDirectDraw* directDraw = nullptr;
  if (FAILED(CheckCreated(create(nullptr, &directDraw, nullptr), directDraw))) {
    g_platform.FreeLibrary(ddraw);
    Say("Couldn't create DDraw\r\n");
    return 0;
  }

  // A working DirectDraw object is enough for 0x100; a missing IDirectDraw2 leaves it there.
  DWORD version = 0x100;
  IDirectDraw2* directDraw2 = nullptr;
  if (FAILED(CheckCreated(
          directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&directDraw2)),
          directDraw2))) {
    Say("Couldn't QI DDraw2\r\n");
  } else {
    directDraw2->Release();
    version = ProbeFromDirectDraw2(directDraw);
  }
  // The object's code lives in DDRAW.DLL, so it must be released before the library is freed.
  directDraw->Release();
  g_platform.FreeLibrary(ddraw);
  return version;
}

}  // namespace

void ProbeDirectXVersion(DWORD* version) {
  OSVERSIONINFOA info = {};
  // GetVersionExA fails unless the size is filled in first.
  info.dwOSVersionInfoSize = sizeof(info);
  if (!g_platform.GetVersionExA(&info)) {
    *version = 0;
    return;
  }
  *version = info.dwPlatformId == VER_PLATFORM_WIN32_NT ? ProbeNt(info) : Probe95(info);
}
