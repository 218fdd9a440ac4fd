#include "base/platform.h"

#include <shlobj.h>

namespace {

PlatformApi RealPlatform() {
  PlatformApi api{};
  api.DirectDrawCreate = ::DirectDrawCreate;
  api.DirectDrawEnumerateA = ::DirectDrawEnumerateA;
  api.MessageBoxA = ::MessageBoxA;
  api.GetVersionExA = ::GetVersionExA;
  api.LoadLibraryA = ::LoadLibraryA;
  api.GetProcAddress = ::GetProcAddress;
  api.FreeLibrary = ::FreeLibrary;
  api.OutputDebugStringA = ::OutputDebugStringA;
  api.GetDeviceCaps = ::GetDeviceCaps;
  api.GetSystemPaletteEntries = ::GetSystemPaletteEntries;
  api.GetGUIThreadInfo = ::GetGUIThreadInfo;
  api.MsgWaitForMultipleObjects = ::MsgWaitForMultipleObjects;
  api.GetModuleHandleExA = ::GetModuleHandleExA;

  api.SendMessageTimeoutA = ::SendMessageTimeoutA;
  api.SHGetFolderPathA = ::SHGetFolderPathA;
  api.CreateFileA = ::CreateFileA;
  api.ReadFile = ::ReadFile;
  api.WriteFile = ::WriteFile;
  api.MoveFileExA = ::MoveFileExA;
  return api;
}

}  // namespace

PlatformApi g_platform = RealPlatform();

void ResetPlatform() { g_platform = RealPlatform(); }
