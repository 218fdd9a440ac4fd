#pragma once

// Fakes for the seam's system functions: GetVersionExA, LoadLibraryA,
// GetProcAddress, FreeLibrary, MessageBoxA and OutputDebugStringA. All are
// journaled under the name "system"; GetVersionExA, LoadLibraryA and
// GetProcAddress are fallible (an injected failure makes them return
// FALSE / null), the others only record.

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_core.h"

struct FakeMessageBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

class FakeSystem {
 public:
  FakeSystem();
  ~FakeSystem();  // uninstalls if installed
  FakeSystem(const FakeSystem&) = delete;
  FakeSystem& operator=(const FakeSystem&) = delete;

  // What GetVersionExA reports (its dwOSVersionInfoSize is kept as the
  // caller set it); nullopt makes it fail. Default: Windows 98
  // (platform 1, 4.10 build 1998).
  std::optional<OSVERSIONINFOA> version;
  static OSVERSIONINFOA Version(DWORD platform, DWORD major, DWORD minor, DWORD build);

  // The libraries that load (names compared without case) and the entry
  // points each exports. Default: "DDRAW.DLL" with "DirectDrawCreate" and
  // "DINPUT.DLL" with "DirectInputCreateA". GetProcAddress of
  // DDRAW.DLL's "DirectDrawCreate" gives FakeDirectDrawCreate (the
  // installed FakeWorld's); every other entry a stub that must not be
  // called (it records "system.<name> called" and returns E_FAIL).
  std::map<std::string, std::vector<std::string>> libraries;

  // The screen's palette as GDI reports it: GetDeviceCaps(SIZEPALETTE)
  // answers screenPaletteSize (0 plays a true-colour desktop), and
  // GetSystemPaletteEntries copies from systemPalette (default: 256
  // distinct colours, entry i = (i, 255 - i, i * 7 mod 256), flags 0).
  int screenPaletteSize = 256;
  std::vector<PALETTEENTRY> systemPalette;

  // What MessageBoxA returns.
  int messageBoxResult = IDOK;

  // Records.
  const std::vector<FakeMessageBox>& MessageBoxes() const { return messageBoxes_; }
  const std::vector<std::string>& DebugLines() const { return debugLines_; }
  // Libraries loaded and not yet freed (by name, with their load counts).
  std::map<std::string, int> Loaded() const;
  int LoadCount(const std::string& name) const;

  // Points the six members of g_platform at these fakes (and the
  // GetDeviceCaps and GetSystemPaletteEntries members where the seam has
  // them); Uninstall calls ResetPlatform (which also undoes a FakeWorld's
  // Install).
  void Install();
  void Uninstall();
  static FakeSystem* Installed();

  // The seam functions (for tests that install single members).
  static BOOL WINAPI GetVersionExA(OSVERSIONINFOA* info);
  static HMODULE WINAPI LoadLibraryA(LPCSTR name);
  static FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
  static BOOL WINAPI FreeLibrary(HMODULE module);
  static int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
  static void WINAPI OutputDebugStringA(LPCSTR text);
  // SIZEPALETTE → screenPaletteSize; RASTERCAPS → RC_PALETTE when the
  // screen has a palette; BITSPIXEL → 8 or 32 accordingly; else 0.
  static int WINAPI GetDeviceCaps(HDC dc, int index);
  // Copies up to 'count' entries from 'first' and returns how many; with
  // no output array, returns the palette size.
  static UINT WINAPI GetSystemPaletteEntries(HDC dc, UINT first, UINT count, PALETTEENTRY* entries);

 private:
  struct Module {
    std::string name;
    int loads;
  };
  const std::vector<std::string>* Exports(const std::string& name) const;
  std::map<HMODULE, Module> modules_;
  std::vector<FakeMessageBox> messageBoxes_;
  std::vector<std::string> debugLines_;
  unsigned nextModule_ = 0;
};
