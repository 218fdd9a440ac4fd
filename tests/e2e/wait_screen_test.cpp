#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "screen.h"

namespace {

constexpr WORD IDM_MODES = 40004;

// With a change dialog open over the running plug-in, the window shows the
// Wait screen around the dialog: nothing of the last frame stays on the
// screen outside it.
TEST_F(EndToEnd, ChangeDialogOpensOverTheWaitScreen) {
  PlayerRun run(*dll_, 1);
  // The lowest samples make the whole band deep blue.
  run.SetSamples(-128, -128);
  HWND window = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 40, &window));
  const RECT client = ClientOnScreen(window);
  const RECT nothing = {0, 0, 0, 0};
  int before = 0;
  ASSERT_TRUE(WaitUntil([&] {
    before = FramePixelsOutside(GrabScreen(client), nothing);
    return before > 10000;
  })) << "the frame cannot be seen on the screen: "
      << before << " pixels of its colours";

  run.ExpectDialogs(true);
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_MODES, 0), 0);
  HWND dialog = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (dialog = VisibleDialogOf(run.initThreadId())) != nullptr; }))
      << "the dialog did not open";
  RECT dialogRect = {};
  GetWindowRect(dialog, &dialogRect);
  ScreenShot shot;
  int left = -1;
  const bool clean = WaitUntil(
      [&] {
        shot = GrabScreen(client);
        left = FramePixelsOutside(shot, dialogRect);
        return left == 0;
      },
      5000);
  EXPECT_TRUE(clean) << left << " pixels of the frame are left outside the dialog";
  if (!clean) shot.Save("wait_screen");

  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); })) << "the dialog did not close";
  run.ExpectDialogs(false);
  const int frames = run.frames();
  EXPECT_TRUE(run.WaitFrames(frames + 10)) << "rendering did not go on after the dialog";
  run.RequestStop();
  ASSERT_TRUE(run.WaitFinished());
}

}  // namespace
