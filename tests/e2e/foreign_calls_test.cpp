#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "screen.h"

namespace {

// Reads as a ready, active, unpaused context of 'window' whose object
// pointers point nowhere: the worst a stranger can hand the window.
DWORD g_lookalike[64];

std::vector<LPARAM> Junk(HWND window) {
  for (DWORD& word : g_lookalike) word = 0x0BADF00D;
  g_lookalike[0] = 4 | 8;  // RUN_ZBUFFER | RUN_ACTIVE
  g_lookalike[1] = 31;     // READY_ALL
  g_lookalike[2] = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window));
  g_lookalike[3] = 0;  // no pause
  return {1, static_cast<LPARAM>(0xDEADBEEF), static_cast<LPARAM>(0x7FFE0000),
          reinterpret_cast<LPARAM>(g_lookalike)};
}

// Sends a message within a bound; false when it was not delivered.
bool SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
  return SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000,
                             result) != 0;
}

// What the window must not take from a stranger: its user data, a menu
// loop's notifications without a menu loop, and a detach of the context
// whose pointer it was asked for. The number of messages not delivered.
int SendMisleading(HWND window) {
  int undelivered = 0;
  for (LONG_PTR junk : {static_cast<LONG_PTR>(0), static_cast<LONG_PTR>(0x0BADF00D)}) {
    SetWindowLongPtrA(window, GWLP_USERDATA, junk);
    DWORD_PTR result = 0;
    // Handlers that use the context. (A device context cannot be sent to
    // another process: no WM_ERASEBKGND here.)
    for (UINT message : {static_cast<UINT>(WM_SETCURSOR), static_cast<UINT>(WM_ACTIVATEAPP),
                         WM_D3D_IS_READY}) {
      if (!SendBounded(window, message, reinterpret_cast<WPARAM>(window), 0, &result)) {
        ++undelivered;
      }
    }
    InvalidateRect(window, nullptr, FALSE);
  }
  DWORD_PTR result = 0;
  // Entered twice and left once, as a lost exit would leave it.
  if (!PostMessageA(window, WM_ENTERMENULOOP, FALSE, 0)) ++undelivered;
  if (!SendBounded(window, WM_ENTERMENULOOP, FALSE, 0, &result)) ++undelivered;
  if (!SendBounded(window, WM_EXITMENULOOP, FALSE, 0, &result)) ++undelivered;
  if (!PostMessageA(window, WM_ENTERMENULOOP, FALSE, 0)) ++undelivered;
  DWORD_PTR context = 0;
  if (!SendBounded(window, WM_D3D_GET_CONTEXT, 0, 0, &context)) ++undelivered;
  if (!SendBounded(window, WM_D3D_DETACH, 0, static_cast<LPARAM>(context), &result)) ++undelivered;
  if (!PostMessageA(window, WM_D3D_DETACH, 0, static_cast<LPARAM>(context))) ++undelivered;
  return undelivered;
}

// Posts and sends every private message with every junk value, then the
// misleading ones; the number of messages that could not be delivered.
int SendJunk(HWND window) {
  int undelivered = SendMisleading(window);
  for (UINT message : kPluginMessages) {
    for (LPARAM junk : Junk(window)) {
      if (!PostMessageA(window, message, static_cast<WPARAM>(junk), junk)) ++undelivered;
      DWORD_PTR result = 0;
      if (!SendBounded(window, message, static_cast<WPARAM>(junk), junk, &result)) ++undelivered;
    }
  }
  return undelivered;
}

constexpr char kJunkFlag[] = "--zarn-junk-to=";
constexpr char kMenuNoticeFlag[] = "--zarn-menu-notice-to=";
constexpr char kMinimizeClaimFlag[] = "--zarn-minimize-claim-to=";
constexpr char kDestroyClaimFlag[] = "--zarn-destroy-claim-to=";
constexpr char kHideFlag[] = "--zarn-hide-to=";
constexpr char kHiddenDestroyFlag[] = "--zarn-hidden-destroy-to=";

// The window named after a flag of this program's command line, or null.
HWND WindowAfter(const char* flag) {
  const char* found = std::strstr(GetCommandLineA(), flag);
  if (found == nullptr) return nullptr;
  return reinterpret_cast<HWND>(
      static_cast<UINT_PTR>(std::strtoul(found + std::strlen(flag), nullptr, 16)));
}

// Started again with one of the flags, this program is a stranger: another
// process that sends the plug-in window junk, or posts it one menu loop
// notification, and ends before any test runs.
[[maybe_unused]] const bool g_ranAsStranger = [] {
  if (HWND window = WindowAfter(kJunkFlag)) ExitProcess(SendJunk(window) == 0 ? 0 : 1);
  if (HWND window = WindowAfter(kMenuNoticeFlag)) {
    ExitProcess(PostMessageA(window, WM_ENTERMENULOOP, FALSE, 0) ? 0 : 1);
  }
  DWORD_PTR result = 0;
  if (HWND window = WindowAfter(kMinimizeClaimFlag)) {
    ExitProcess(SendBounded(window, WM_SIZE, SIZE_MINIMIZED, 0, &result) ? 0 : 1);
  }
  if (HWND window = WindowAfter(kDestroyClaimFlag)) {
    ExitProcess(SendBounded(window, WM_DESTROY, 0, 0, &result) ? 0 : 1);
  }
  // ShowWindow answers whether the window was visible before.
  if (HWND window = WindowAfter(kHideFlag)) ExitProcess(ShowWindow(window, SW_HIDE) ? 0 : 1);
  // WS_VISIBLE cleared behind the window's back, then a WM_DESTROY: the
  // destroy now looks like one DestroyWindow sends.
  if (HWND window = WindowAfter(kHiddenDestroyFlag)) {
    SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) & ~WS_VISIBLE);
    ExitProcess(SendBounded(window, WM_DESTROY, 0, 0, &result) ? 0 : 1);
  }
  return false;
}();

// Starts the stranger with 'flag'; false when it cannot be started.
bool StartStranger(HWND window, const char* flag, PROCESS_INFORMATION* process) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof(path));
  char command[MAX_PATH + 64];
  std::snprintf(command, sizeof(command), "\"%s\" %s%lx", path, flag,
                static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  *process = {};
  return CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        process) != 0;
}

// Waits for a started stranger within a bound; its exit code, or a
// description of what went wrong.
std::string WaitStranger(PROCESS_INFORMATION& process) {
  std::string outcome;
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 9);
    outcome = "the stranger did not end";
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    outcome = "exit code " + std::to_string(code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return outcome;
}

// Runs the stranger with 'flag' and waits for it within a bound.
std::string RunStranger(HWND window, const char* flag = kJunkFlag) {
  PROCESS_INFORMATION process;
  if (!StartStranger(window, flag, &process)) {
    return "cannot start the stranger, error " + std::to_string(GetLastError());
  }
  return WaitStranger(process);
}

// Full-scale samples after silence: the picture the next frames draw, as
// read back; the number of lit pixels, or -1.
int DrawFullScale(PlayerRun& run) {
  run.SetSamples(-128, 127);
  if (!run.WaitFrames(run.frames() + 5)) return -1;
  Image image;
  std::string error = "not run";
  if (!run.OnPlayerThread([&] { error = ReadBackBuffer(&image); }) || !error.empty()) return -1;
  return image.Count();
}

// A new init in the same host after a run that ended: it starts and draws.
struct NextInit : EndToEnd {
  static void ExpectDrawing(PluginDll& dll) {
    PlayerRun next(dll, 0);
    ASSERT_NO_FATAL_FAILURE(StartDrawing(next, 20));
    EXPECT_GT(DrawFullScale(next), 100000) << "the next init draws nothing";
    next.RequestStop();
    ASSERT_TRUE(next.WaitFinished());
  }
};

// Junk pointers in every private message, writes to the window's user
// data, menu loop notifications with no menu loop behind them, and a detach
// of the context whose pointer was asked for, from another thread of the
// player's process and from another process, leave the plug-in running and
// drawing.
TEST_F(EndToEnd, JunkFromOtherThreadsAndProcessesLeavesThePluginDrawing) {
  PlayerRun run(*dll_, 0);
  HWND window = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 20, &window));

  EXPECT_EQ(SendJunk(window), 0) << "junk not delivered from this thread";
  EXPECT_EQ(RunStranger(window), "exit code 0");
  // Two passes of the player's loop: every posted message has been handled.
  ASSERT_TRUE(run.OnPlayerThread([] {})) << "the player's run ended";
  ASSERT_TRUE(run.OnPlayerThread([] {}));

  ASSERT_EQ(PluginWindow(), window) << "the plug-in window went";
  DWORD_PTR ready = 0;
  EXPECT_TRUE(SendMessageTimeoutA(window, 2024, 0, 0, SMTO_ABORTIFHUNG, 5000, &ready))
      << "the window does not answer";
  EXPECT_EQ(ready, 1u) << "the context is no longer attached and ready";
  // Silence drew one line; full-scale samples now draw strokes everywhere.
  run.SetSamples(-128, 127);
  ASSERT_TRUE(run.WaitFrames(run.frames() + 5));
  Image image;
  std::string error = "not run";
  ASSERT_TRUE(run.OnPlayerThread([&] { error = ReadBackBuffer(&image); }));
  ASSERT_EQ(error, "");
  EXPECT_GT(image.Count(), 100000) << "the new samples were not drawn";
  run.RequestStop();
  ASSERT_TRUE(run.WaitFinished());
  EXPECT_TRUE(run.quitCalled());
}

// A host that calls render from its decoder thread while the thread that
// called init only pumps messages: hundreds of frames are drawn, and the
// run ends cleanly whether Escape ends the plug-in in the middle of them or
// the host stops by joining its decoder thread without pumping.
TEST_F(EndToEnd, RenderCallsFromADecoderThreadEndCleanly) {
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "the host stops");
    PlayerRun run(*dll_, 0, PlayerRun::RenderThread::Decoder);
    run.SetSamples(-128, 127);
    ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 300));
    Image image;
    std::string error = "not run";
    ASSERT_TRUE(run.OnPlayerThread([&] { error = ReadBackBuffer(&image); }));
    ASSERT_EQ(error, "");
    EXPECT_GT(image.Count(), 100000) << "the decoder's frames were not drawn";
    HWND window = PluginWindow();
    ASSERT_NE(window, nullptr);

    if (escape) {
      PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    } else {
      run.RequestStop();
    }
    ASSERT_TRUE(run.WaitFinished()) << "the host did not end";
    EXPECT_EQ(run.endedByQuitMessage(), escape);
    EXPECT_TRUE(run.quitCalled());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(PluginWindow(), nullptr);
  }
}

// A host that calls render and quit on its decoder thread while the thread
// that called init pumps messages: the quit takes the window away and gives
// the desktop mode back, and the next init starts and draws.
TEST_F(EndToEnd, QuitFromTheDecoderThreadLeavesNothingAndTheNextInitDraws) {
  {
    PlayerRun run(*dll_, 0, PlayerRun::RenderThread::DecoderQuits);
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 100, &window));
    run.RequestStop();
    ASSERT_TRUE(run.WaitFinished()) << "the host did not end";
    EXPECT_TRUE(run.quitCalled());
    EXPECT_TRUE(run.endedByQuitMessage()) << "the window was not destroyed by the quit";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(PluginWindow(), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth_) << "desktop mode not restored";
  }
  PlayerRun next(*dll_, 0);
  next.SetSamples(-128, 127);
  ASSERT_NO_FATAL_FAILURE(StartDrawing(next, 20));
  Image image;
  std::string error = "not run";
  ASSERT_TRUE(next.OnPlayerThread([&] { error = ReadBackBuffer(&image); }));
  ASSERT_EQ(error, "");
  EXPECT_GT(image.Count(), 100000) << "the next init draws nothing";
  next.RequestStop();
  ASSERT_TRUE(next.WaitFinished());
}

// A menu loop's notification posted by another process, with no menu loop
// behind it, leaves the picture on the screen; a real menu loop of the
// window shows the Wait screen around the menu, and the picture comes back
// when it closes.
TEST_F(EndToEnd, OnlyARealMenuLoopShowsTheWaitScreen) {
  PlayerRun run(*dll_, 1);
  // The lowest samples make the whole band deep blue.
  run.SetSamples(-128, -128);
  HWND window = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 40, &window));
  const RECT client = ClientOnScreen(window);
  const RECT nothing = {0, 0, 0, 0};
  auto pictureShown = [&] { return FramePixelsOutside(GrabScreen(client), nothing) > 10000; };
  ASSERT_TRUE(WaitUntil(pictureShown)) << "the frame cannot be seen on the screen";

  EXPECT_EQ(RunStranger(window, kMenuNoticeFlag), "exit code 0");
  int frames = run.frames();
  ASSERT_TRUE(run.WaitFrames(frames + 3));
  EXPECT_TRUE(WaitUntil(pictureShown, 3000)) << "a stray notification paused the display";

  PostMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 'd');
  HWND popup = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    popup = FindWindowA("#32768", nullptr);
    return popup != nullptr && IsWindowVisible(popup);
  })) << "the menu did not open";
  RECT popupRect = {};
  GetWindowRect(popup, &popupRect);
  int left = -1;
  EXPECT_TRUE(WaitUntil(
      [&] {
        left = FramePixelsOutside(GrabScreen(client), popupRect);
        return left == 0;
      },
      5000))
      << left << " pixels of the frame are left outside the open menu";

  // Closing the menu as the system does when another window takes over.
  PostMessageA(window, WM_CANCELMODE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(popup); })) << "the menu did not close";
  frames = run.frames();
  EXPECT_TRUE(run.WaitFrames(frames + 10)) << "rendering did not go on after the menu";
  EXPECT_TRUE(WaitUntil(pictureShown)) << "the picture did not come back after the menu";
  run.RequestStop();
  ASSERT_TRUE(run.WaitFinished());
}

// A WM_SIZE from another process that claims a minimize the window never
// made stops nothing: the window is not minimized, and the next frames
// draw.
TEST_F(EndToEnd, AMinimizeClaimFromAnotherProcessLeavesThePluginDrawing) {
  PlayerRun run(*dll_, 0);
  HWND window = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 20, &window));
  EXPECT_EQ(RunStranger(window, kMinimizeClaimFlag), "exit code 0");
  EXPECT_FALSE(IsIconic(window));
  EXPECT_GT(DrawFullScale(run), 100000) << "the frames after the claim were not drawn";
  run.RequestStop();
  ASSERT_TRUE(run.WaitFinished());
}

// A WM_DESTROY from another process while the plug-in runs leaves it
// drawing; the quit then takes the window away and the next init in the
// same host starts and draws.
TEST_F(EndToEnd, ADestroyClaimFromAnotherProcessLeavesAWholeQuitAndRestart) {
  {
    PlayerRun run(*dll_, 0);
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 20, &window));
    EXPECT_EQ(RunStranger(window, kDestroyClaimFlag), "exit code 0");
    EXPECT_GT(DrawFullScale(run), 100000) << "the frames after the claim were not drawn";
    run.RequestStop();
    ASSERT_TRUE(run.WaitFinished());
    EXPECT_TRUE(run.quitCalled());
    EXPECT_FALSE(IsWindow(window)) << "the window outlived the quit";
  }
  NextInit::ExpectDrawing(*dll_);
}

// Another program hiding the full-screen window: the desktop gets its own
// mode back and the window comes back minimized, with its taskbar button,
// as after a focus loss (restoring it is the player's end-to-end test's);
// the host's render calls go on, and the quit is whole.
TEST_F(EndToEnd, AWindowHiddenByAnotherProcessComesBackMinimized) {
  PlayerRun run(*dll_, 0);
  HWND window = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 20, &window));
  EXPECT_EQ(RunStranger(window, kHideFlag), "exit code 0") << "the window was not visible";
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(window) && IsIconic(window); }))
      << "the window stayed hidden (visible " << (IsWindowVisible(window) != 0) << ", minimized "
      << (IsIconic(window) != 0) << ")";
  EXPECT_TRUE(WaitUntil([&] {
    return GetSystemMetrics(SM_CXSCREEN) == desktopWidth_ &&
           GetSystemMetrics(SM_CYSCREEN) == desktopHeight_;
  })) << "the desktop is at " << GetSystemMetrics(SM_CXSCREEN) << " x "
      << GetSystemMetrics(SM_CYSCREEN);
  EXPECT_TRUE(run.WaitFrames(run.frames() + 10)) << "the host's render calls stopped";
  run.RequestStop();
  ASSERT_TRUE(run.WaitFinished());
  EXPECT_TRUE(run.quitCalled());
  EXPECT_FALSE(IsWindow(window)) << "the window outlived the quit";
}

// Another program clearing the window's WS_VISIBLE and then sending it
// WM_DESTROY: the plug-in takes it as its window going and the host's loop
// ends; the quit then finds the window left behind, destroys it, gives the
// desktop its mode back, and the next init in the same host draws.
TEST_F(EndToEnd, AHiddenWindowSentADestroyEndsTheRunCleanly) {
  {
    PlayerRun run(*dll_, 0);
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 20, &window));
    EXPECT_EQ(RunStranger(window, kHiddenDestroyFlag), "exit code 0");
    ASSERT_TRUE(run.WaitFinished()) << "the run did not end";
    EXPECT_TRUE(run.quitCalled());
    EXPECT_FALSE(IsWindow(window)) << "the window outlived the quit";
  }
  NextInit::ExpectDrawing(*dll_);
}

}  // namespace
