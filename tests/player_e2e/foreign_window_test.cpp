#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/plugin_messages.h"
#include "demo_run.h"

// Another process with a window of the plug-in's class and title while the
// player runs (this test program, made after the player's plug-in window
// so that the plug-in starts): it answers WM_D3D_GET_SURFACE with a pointer
// that is good nowhere. It stays hidden, so that the player's window keeps
// the foreground (a lookup by class and title finds it all the same, at
// the top of the order). The player captures and forwards keys to its own
// plug-in window only, and never sends this one anything.

namespace {

constexpr LRESULT kJunkSurface = 0x0BADF00D;
constexpr DWORD kStepMs = 20;

LONG g_privateMessages = 0;  // the plug-in's messages this window was sent
LONG g_keys = 0;             // key messages posted to it

LRESULT CALLBACK ImpostorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  for (UINT own : kPluginMessages) {
    if (message == own) {
      ++g_privateMessages;
      if (message == WM_D3D_IS_READY) return 1;
      return message == WM_D3D_GET_SURFACE ? kJunkSurface : 0;
    }
  }
  if (message == WM_KEYDOWN || message == WM_KEYUP) ++g_keys;
  return DefWindowProcA(window, message, wParam, lParam);
}

// Handles this thread's messages (the impostor's) for at most 'stepMs', or
// until 'process' ends; true when it has ended.
bool PumpWhileRunning(HANDLE process, DWORD stepMs) {
  DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, stepMs, QS_ALLINPUT);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  return woke == WAIT_OBJECT_0;
}

// Pumps until 'done' answers true, the process ends or 'ms' pass; true when
// 'done' answered true.
template <class Done>
bool PumpUntil(HANDLE process, DWORD ms, Done done) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    if (done()) return true;
    if (PumpWhileRunning(process, kStepMs)) return done();
  }
  return done();
}

TEST(ForeignPluginWindow, PlayerTalksOnlyToItsOwnPluginWindow) {
  std::string dir = BuildPath("player_e2e/ForeignPluginWindow");
  RemoveDirectoryTree(dir);
  CreateDirectoryA(BuildPath("player_e2e").c_str(), nullptr);
  CreateDirectoryA(dir.c_str(), nullptr);

  DemoProcess demo;
  ASSERT_TRUE(demo.Start("--module 0 --signal sine --seconds 60 --every 5 --keys "
                         "100:A,200:A,300:A,400:A,600:A,800:A,1000:A,1500:A,2000:A --capture \"" +
                             dir + "\"",
                         "foreign_window"));
  HANDLE process = demo.Handle();
  DWORD processId = GetProcessId(process);
  HWND own = nullptr;
  bool started = PumpUntil(process, 30000, [&] {
    own = WindowOfProcess(processId, false);
    return own != nullptr && CapturedFiles(dir) > 0;
  });
  ASSERT_TRUE(started) << "the player's plug-in window did not come within 30 s";

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ImpostorProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kPluginWindowClass;
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  HWND impostor = CreateWindowExA(WS_EX_TOPMOST, kPluginWindowClass, kPluginWindowTitle,
                                  WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
  ASSERT_NE(impostor, nullptr);
  SetWindowPos(impostor, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  // The player goes on capturing beside the impostor for a while: ten more
  // pictures, and the keys due meanwhile.
  int before = CapturedFiles(dir);
  bool capturedBeside = PumpUntil(process, 30000, [&] { return CapturedFiles(dir) >= before + 10; });
  own = WindowOfProcess(processId, false);
  if (own != nullptr) PostMessageA(own, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  bool ended =
      PumpUntil(process, 30000, [&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; });
  DestroyWindow(impostor);
  UnregisterClassA(kPluginWindowClass, windowClass.hInstance);
  DemoResult result = demo.Wait(10000);

  EXPECT_TRUE(capturedBeside) << "the player captured " << CapturedFiles(dir) - before
                              << " pictures beside the other window, not 10";
  EXPECT_TRUE(ended && result.finished) << "the player did not end after Escape";
  EXPECT_EQ(result.exitCode, 0u) << "stdout:\n" << result.out << "stderr:\n" << result.err;
  EXPECT_EQ(g_privateMessages, 0) << "the player sent the other process's window its messages";
  EXPECT_EQ(g_keys, 0) << "the player posted keys to the other process's window";
}

}  // namespace
