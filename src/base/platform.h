#pragma once

#include <windows.h>
#include <ddraw.h>

// The few platform entry points that tests need to replace. The plug-in
// calls them through g_platform, whose defaults are the real functions; a
// test swaps single members and calls ResetPlatform after. Two callers use
// the real functions directly, as their tests need them real: the render
// hand-off's SendMessageTimeoutA and the diagnostic log's CreateFileA and
// WriteFile (each says why where it calls).
struct PlatformApi {
  HRESULT(WINAPI* DirectDrawCreate)(GUID* guid, IDirectDraw** out, IUnknown* outer);
  HRESULT(WINAPI* DirectDrawEnumerateA)(LPDDENUMCALLBACKA callback, void* context);
  // Null where ddraw.dll does not export it (DirectX 5); DirectX 6 and
  // later, and Wine, have it, and only it lists the drivers of further
  // monitors.
  HRESULT(WINAPI* DirectDrawEnumerateExA)(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags);
  int(WINAPI* MessageBoxA)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
  BOOL(WINAPI* GetVersionExA)(OSVERSIONINFOA* info);
  HMODULE(WINAPI* LoadLibraryA)(LPCSTR name);
  FARPROC(WINAPI* GetProcAddress)(HMODULE module, LPCSTR name);
  BOOL(WINAPI* FreeLibrary)(HMODULE module);
  void(WINAPI* OutputDebugStringA)(LPCSTR text);
  // The screen's palette size and system colours, read when a palette is
  // built: a test can present an 8-bit screen on a true-colour desktop.
  int(WINAPI* GetDeviceCaps)(HDC dc, int index);
  UINT(WINAPI* GetSystemPaletteEntries)(HDC dc, UINT first, UINT count, PALETTEENTRY* entries);
  // Whether a menu loop runs on a thread, and for which window: a test can
  // play a menu loop without opening one.
  BOOL(WINAPI* GetGUIThreadInfo)(DWORD thread, GUITHREADINFO* info);
  // The monitors: which is the primary, which one shows a window, and
  // where each lies on the desktop (a test can plug several in, or pull
  // one out).
  HMONITOR(WINAPI* MonitorFromPoint)(POINT point, DWORD flags);
  HMONITOR(WINAPI* MonitorFromWindow)(HWND window, DWORD flags);
  BOOL(WINAPI* GetMonitorInfoA)(HMONITOR monitor, MONITORINFO* info);
  // The waits of a quit handed to the window's thread, and the pinning of
  // the library when it is not carried out in time: a test can see the
  // bounds and the flags without waiting out either.
  DWORD(WINAPI* MsgWaitForMultipleObjects)(DWORD count, const HANDLE* handles, BOOL waitAll,
                                           DWORD timeoutMs, DWORD wakeMask);
  BOOL(WINAPI* GetModuleHandleExA)(DWORD flags, LPCSTR name, HMODULE* module);

  // The kept display choice: asking the host for its settings folder, the
  // user's application-data folder, and the settings file's reads and
  // writes, so that a test can play a hung host, a folder that cannot be
  // had and a file that cannot be read, written or replaced.
  LRESULT(WINAPI* SendMessageTimeoutA)(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT flags, UINT timeoutMs, PDWORD_PTR result);
  // Paths are UTF-16: a folder outside the ANSI code page has no ANSI name.
  HRESULT(WINAPI* SHGetFolderPathW)(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
  HANDLE(WINAPI* CreateFileW)(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile);
  BOOL(WINAPI* ReadFile)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);
  BOOL(WINAPI* WriteFile)(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written,
                          LPOVERLAPPED overlapped);
  BOOL(WINAPI* MoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags);
};

extern PlatformApi g_platform;

// Puts the real functions back into every member of g_platform.
void ResetPlatform();
