#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "e2e_fixture.h"
#include "screen.h"

namespace {

// Another program's window, on a thread of its own: activation moving
// there is, for the player's thread, the application losing the focus.
class OtherProgram {
 public:
  OtherProgram() {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      WNDCLASSA windowClass = {};
      windowClass.lpfnWndProc = DefWindowProcA;
      windowClass.hInstance = GetModuleHandleA(nullptr);
      windowClass.lpszClassName = "ZarnOtherProgram";
      RegisterClassA(&windowClass);
      window_ = CreateWindowExA(0, "ZarnOtherProgram", "other program", WS_OVERLAPPEDWINDOW, 100,
                                100, 300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
      threadId_ = GetCurrentThreadId();
      SetEvent(ready);
      MSG message;
      while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
      DestroyWindow(window_);
    });
    WaitForSingleObject(ready, 10000);
    CloseHandle(ready);
  }
  ~OtherProgram() {
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }

 private:
  std::thread thread_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
};

// Under Wine another program taking the focus minimizes the full-screen
// window and puts the desktop mode back; when the focus comes back to the
// player, Wine sets the mode again and the plug-in restores its window,
// which draws again.
TEST_F(EndToEnd, FocusComingBackRestoresTheMinimizedWindow) {
  PlayerRun run(*dll_, 0);
  run.SetSamples(-128, 127);
  HWND window = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 20, &window));

  OtherProgram other;
  ASSERT_NE(other.window(), nullptr);
  ShowWindow(other.window(), SW_SHOW);
  SetForegroundWindow(other.window());
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(window) != 0; }))
      << "the window was not minimized when the focus went";

  SetForegroundWindow(run.hostWindow());
  EXPECT_TRUE(WaitUntil([&] { return IsIconic(window) == 0; })) << "the window stayed minimized";
  // Silence draws one line where full-scale samples drew strokes.
  run.SetSamples(0, 0);
  ASSERT_TRUE(run.WaitFrames(run.frames() + 5));
  Image image;
  std::string error = "not run";
  ASSERT_TRUE(run.OnPlayerThread([&] { error = ReadBackBuffer(&image); }));
  ASSERT_EQ(error, "");
  EXPECT_GT(image.Count(), 500) << "nothing drawn after the restore";
  EXPECT_LT(image.Count(), 2000) << "the frame before the focus went is still there";
  run.RequestStop();
  ASSERT_TRUE(run.WaitFinished());
}

}  // namespace
