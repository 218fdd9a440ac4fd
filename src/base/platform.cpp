#include "base/platform.h"

namespace {

// Looked up, not imported: the library must still load on a DirectX 5
// ddraw.dll, which lacks it. ddraw.dll itself is loaded already, since
// DirectDrawCreate is imported.
decltype(PlatformApi::DirectDrawEnumerateExA) FindDirectDrawEnumerateEx() {
  HMODULE ddraw = ::GetModuleHandleA("ddraw.dll");
  if (ddraw == nullptr) return nullptr;
  return reinterpret_cast<decltype(PlatformApi::DirectDrawEnumerateExA)>(
      reinterpret_cast<void*>(::GetProcAddress(ddraw, "DirectDrawEnumerateExA")));
}

// The user's application-data folder, asked of shell32.dll looked up at the
// first call rather than imported, so that the library's imports stay the
// few system libraries every Windows has loaded.
HRESULT WINAPI FindAndAskFolderPath(HWND owner, int folder, HANDLE token, DWORD flags,
                                    LPWSTR path) {
  using FolderPath = decltype(PlatformApi::SHGetFolderPathW);
  static FolderPath ask = nullptr;
  if (ask == nullptr) {
    HMODULE shell = ::LoadLibraryA("shell32.dll");
    if (shell == nullptr) return E_FAIL;
    ask = reinterpret_cast<FolderPath>(
        reinterpret_cast<void*>(::GetProcAddress(shell, "SHGetFolderPathW")));
    if (ask == nullptr) {
      ::FreeLibrary(shell);
      return E_FAIL;
    }
  }
  return ask(owner, folder, token, flags, path);
}

PlatformApi RealPlatform() {
  PlatformApi api{};
  api.DirectDrawCreate = ::DirectDrawCreate;
  api.DirectDrawEnumerateA = ::DirectDrawEnumerateA;
  api.DirectDrawEnumerateExA = FindDirectDrawEnumerateEx();
  api.MessageBoxA = ::MessageBoxA;
  api.GetVersionExA = ::GetVersionExA;
  api.LoadLibraryA = ::LoadLibraryA;
  api.GetProcAddress = ::GetProcAddress;
  api.FreeLibrary = ::FreeLibrary;
  api.OutputDebugStringA = ::OutputDebugStringA;
  api.GetDeviceCaps = ::GetDeviceCaps;
  api.GetSystemPaletteEntries = ::GetSystemPaletteEntries;
  api.GetGUIThreadInfo = ::GetGUIThreadInfo;
  api.MonitorFromPoint = ::MonitorFromPoint;
  api.MonitorFromWindow = ::MonitorFromWindow;
  api.GetMonitorInfoA = ::GetMonitorInfoA;
  api.MsgWaitForMultipleObjects = ::MsgWaitForMultipleObjects;
  api.GetModuleHandleExA = ::GetModuleHandleExA;

  api.SendMessageTimeoutA = ::SendMessageTimeoutA;
  api.SHGetFolderPathW = FindAndAskFolderPath;
  api.CreateFileW = ::CreateFileW;
  api.ReadFile = ::ReadFile;
  api.WriteFile = ::WriteFile;
  api.MoveFileExW = ::MoveFileExW;
  return api;
}

}  // namespace

PlatformApi g_platform = RealPlatform();

void ResetPlatform() { g_platform = RealPlatform(); }
