// The other program on the system, started by the soak while the plug-in
// renders in the soak's process:
//
//   zarn_soak_intruder mode W H BPP HOLD_MS   switch the display to WxHxBPP,
//                                            hold it, then put back the mode
//                                            it found
//   zarn_soak_intruder foreground HOLD_MS     show a window, take the
//                                            foreground and keep it a while
//   zarn_soak_intruder post N SEED            post N random messages to the
//                                            plug-in window, with writes to
//                                            its user data and detaches
//                                            naming its context among them
//   zarn_soak_intruder render N               post N WM_D3D_RENDER to the
//                                            plug-in window, none of them
//                                            behind a render call waiting
//   zarn_soak_intruder menuloop               post one WM_ENTERMENULOOP
//   zarn_soak_intruder minimize               post one WM_SIZE saying
//                                            SIZE_MINIMIZED (the window is
//                                            not minimized)
//   zarn_soak_intruder detach                 ask the window for its context
//                                            and post a detach naming it
//   zarn_soak_intruder userdata VALUE         write VALUE to the window's
//                                            user data (GWLP_USERDATA)
//   zarn_soak_intruder lock PATH HOLD_MS      hold PATH open with no sharing
//
// Exit code 0 when it did what it was asked. What it did to the plug-in
// window is counted in the soak's IntruderReport.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/clock.h"
#include "host/plugin_ids.h"
#include "soak/soak_hostile_messages.h"
#include "soak/soak_programs.h"

namespace {

bool SetMode(const DEVMODEA& wanted) {
  DEVMODEA mode = wanted;
  mode.dmSize = sizeof(mode);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
  return ChangeDisplaySettingsExA(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr) ==
         DISP_CHANGE_SUCCESSFUL;
}

int ChangeMode(DWORD width, DWORD height, DWORD bits, DWORD holdMs) {
  DEVMODEA found = {};
  found.dmSize = sizeof(found);
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &found)) return 1;
  DEVMODEA other = {};
  other.dmPelsWidth = width;
  other.dmPelsHeight = height;
  other.dmBitsPerPel = bits;
  bool changed = SetMode(other);
  Sleep(holdMs);
  bool restored = SetMode(found);
  if (!changed) std::fprintf(stderr, "could not set %lux%lux%lu\n", width, height, bits);
  if (!restored) std::fprintf(stderr, "could not put the mode back\n");
  return changed && restored ? 0 : 1;
}

LRESULT CALLBACK IntruderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

int TakeForeground(DWORD holdMs) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = IntruderProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = "ZarnSoakIntruder";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "ZarnSoakIntruder", "another program", WS_OVERLAPPEDWINDOW,
                                100, 100, 400, 300, nullptr, nullptr, windowClass.hInstance,
                                nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  double end = NowMs() + holdMs;
  bool gotForeground = false;
  while (NowMs() < end) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    gotForeground = gotForeground || GetForegroundWindow() == window;
    Sleep(5);
  }
  DestroyWindow(window);
  if (!gotForeground) std::fprintf(stderr, "never had the foreground\n");
  return gotForeground ? 0 : 1;
}

IntruderReport g_unshared = {};

IntruderReport* Report() {
  IntruderReport* report = MapIntruderReport(false);
  return report != nullptr ? report : &g_unshared;
}

bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!PostMessageA(window, message, wParam, lParam)) return false;
  InterlockedIncrement(&Report()->posted);
  return true;
}

// What any program may do: ask the window for its context and hand the
// answer back in a detach.
bool DetachWithTheAnswer(HWND window) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(window, WM_D3D_GET_CONTEXT, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer)) {
    return false;
  }
  if (answer != 0) InterlockedIncrement(&Report()->contextAnswers);
  if (!PostMessageA(window, WM_D3D_DETACH, 0, static_cast<LPARAM>(answer))) return false;
  InterlockedIncrement(&Report()->detaches);
  return true;
}

bool WriteUserData(HWND window, LONG_PTR value) {
  SetLastError(0);
  LONG_PTR before = SetWindowLongPtrA(window, GWLP_USERDATA, value);
  if (before == 0 && GetLastError() != 0) return false;
  InterlockedIncrement(&Report()->userDataWrites);
  return true;
}

int PostMessages(int count, uint32_t seed) {
  HWND window = FindAnyPluginWindow();
  if (window == nullptr) return 1;
  Report()->asked = count;
  DWORD_PTR knownPointer = 0;
  SendMessageTimeoutA(window, WM_D3D_GET_CONTEXT, 0, 0, SMTO_ABORTIFHUNG, 5000, &knownPointer);
  Random random(seed);
  for (int i = 0; i < count; ++i) {
    // Dialogs are left out here: one opened from another process would wait
    // in the plug-in's thread for this program to end.
    HostileMessage m =
        NextHostileMessage(random, static_cast<LPARAM>(knownPointer), false, false);
    if (!IsWindow(window)) break;
    Post(window, m.message, m.wParam, m.lParam);
    if (i % 500 == 250) DetachWithTheAnswer(window);
    if (i % 500 == 499) {
      WriteUserData(window, static_cast<LONG_PTR>(random.Next()));
    }
    // Let the plug-in's thread keep up: the queue is bounded.
    if (i % 32 == 31) Sleep(1);
  }
  return IsWindow(window) ? 0 : 1;
}

// Any program may post the id the window's own hand-off sends. As fast as
// the queue takes them; it is bounded, so a refused post is tried again a
// few times, a millisecond apart.
int PostRenders(int count) {
  HWND window = FindAnyPluginWindow();
  if (window == nullptr) return 1;
  Report()->asked = count;
  for (int i = 0; i < count && IsWindow(window); ++i) {
    for (int tries = 0; tries < 20 && !Post(window, WM_D3D_RENDER, 0, 0); ++tries) Sleep(1);
  }
  return IsWindow(window) ? 0 : 1;
}

int Lock(const char* path, DWORD holdMs) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::printf("locked\n");
  std::fflush(stdout);
  Sleep(holdMs);
  CloseHandle(file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && std::strcmp(argv[1], "mode") == 0) {
    return ChangeMode(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10),
                      std::strtoul(argv[4], nullptr, 10), std::strtoul(argv[5], nullptr, 10));
  }
  if (argc >= 3 && std::strcmp(argv[1], "foreground") == 0) {
    return TakeForeground(std::strtoul(argv[2], nullptr, 10));
  }
  if (argc >= 4 && std::strcmp(argv[1], "post") == 0) {
    return PostMessages(std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 10));
  }
  if (argc >= 3 && std::strcmp(argv[1], "render") == 0) {
    return PostRenders(std::atoi(argv[2]));
  }
  HWND window = FindAnyPluginWindow();
  if (argc >= 2 && std::strcmp(argv[1], "menuloop") == 0) {
    return window != nullptr && Post(window, WM_ENTERMENULOOP, FALSE, 0) ? 0 : 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "minimize") == 0) {
    return window != nullptr && Post(window, WM_SIZE, SIZE_MINIMIZED, 0) ? 0 : 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "detach") == 0) {
    return window != nullptr && DetachWithTheAnswer(window) ? 0 : 1;
  }
  if (argc >= 3 && std::strcmp(argv[1], "userdata") == 0) {
    return window != nullptr &&
                   WriteUserData(window, static_cast<LONG_PTR>(std::strtoul(argv[2], nullptr, 0)))
               ? 0
               : 1;
  }
  if (argc >= 4 && std::strcmp(argv[1], "lock") == 0) {
    return Lock(argv[2], std::strtoul(argv[3], nullptr, 10));
  }
  std::fprintf(stderr,
               "usage: zarn_soak_intruder "
               "mode|foreground|post|render|menuloop|minimize|detach|userdata|lock ...\n");
  return 2;
}
