#include <gtest/gtest.h>

#include "window_fixture.h"

namespace {

// A host that calls render from its decoder thread: every frame is drawn
// on the window's thread, which hands them over while it pumps messages.
TEST_F(PluginWindowTest, RenderCallsFromAnotherThreadDrawOnTheWindowsThread) {
  Attach();
  ValidateRect(window_, nullptr);
  RenderCalls render = {window_, 50};
  HANDLE thread = CreateThread(nullptr, 0, CallRender, &render, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const bool ended = TakeSentMessagesUntilEnded(thread, 10000);
  CloseHandle(thread);
  ASSERT_TRUE(ended) << "the render calls did not come back";
  EXPECT_EQ(scene_.renders, 50);
  EXPECT_EQ(scene_.foreignRenders, 0) << "frames drawn on the host's thread";
}

// A host may join its decoder thread from the window's thread without
// pumping messages: the render call gives up and the join goes through.
TEST_F(PluginWindowTest, RenderCallFromAnotherThreadGivesUpWhileTheWindowsThreadWaits) {
  Attach();
  RenderCalls render = {window_, 3};
  HANDLE thread = CreateThread(nullptr, 0, CallRender, &render, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const DWORD waited = WaitForSingleObject(thread, 5000);
  if (waited != WAIT_OBJECT_0) TakeSentMessagesUntilEnded(thread, 10000);
  CloseHandle(thread);
  EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the render call waited for good";
  EXPECT_EQ(scene_.foreignRenders, 0) << "frames drawn on the host's thread";
}

// A frame handed over while the window's thread is inside one of the
// window's handlers (here a restore that waits on another thread) would run
// in the middle of it: it is dropped.
TEST_F(PluginWindowTest, FramesHandedOverInsideAHandlerAreDropped) {
  Attach();
  ValidateRect(window_, nullptr);
  RenderCalls render = {window_, 1};
  bool ended = false;
  int rendersInside = -1;
  scene_.onRestore = [&] {
    HANDLE thread = CreateThread(nullptr, 0, CallRender, &render, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ended = TakeSentMessagesUntilEnded(thread, 10000);
    CloseHandle(thread);
    rendersInside = scene_.renders;
  };
  SendMessageA(window_, WM_ACTIVATEAPP, TRUE, 0);
  scene_.onRestore = nullptr;
  ASSERT_TRUE(ended) << "the render call did not come back";
  EXPECT_EQ(rendersInside, 0) << "a frame ran inside the restore";
  EXPECT_EQ(scene_.foreignRenders, 0);
}

DWORD WINAPI QuitFromAnotherThread(void* param) {
  *static_cast<BOOL*>(param) = StopPlugin();
  return 0;
}

// A quit called on another thread while the window's thread is inside one
// of the window's handlers (here a restore that takes messages meanwhile)
// would tear everything down under that handler: the shutdown waits until
// the handler has returned, and then runs.
TEST_F(PluginWindowTest, AQuitHandedOverInsideAHandlerRunsWhenItReturns) {
  Attach();
  g_hWnd = window_;
  BOOL stopped = TRUE;
  bool ended = false;
  bool windowInside = false;
  int releasesInside = -1;
  scene_.onRestore = [&] {
    HANDLE thread = CreateThread(nullptr, 0, QuitFromAnotherThread, &stopped, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ended = TakeSentMessagesUntilEnded(thread, 20000);
    CloseHandle(thread);
    windowInside = IsWindow(window_) != 0;
    releasesInside = scene_.releases;
  };
  SendMessageA(window_, WM_ACTIVATEAPP, TRUE, 0);
  scene_.onRestore = nullptr;
  ASSERT_TRUE(ended) << "the quit did not come back";
  EXPECT_FALSE(stopped) << "a quit not yet carried out reported success";
  EXPECT_TRUE(windowInside) << "the window went in the middle of the restore";
  EXPECT_EQ(releasesInside, 0) << "the context was torn down in the middle of the restore";
  EXPECT_FALSE(IsWindow(window_)) << "the waiting shutdown did not run after the handler";
  EXPECT_EQ(scene_.releases, 1);
  EXPECT_EQ(g_hWnd, nullptr);
  EXPECT_TRUE(TakeQuitMessage());
}

// Any process can post the frame hand-off's message: it draws only while a
// render call of another thread waits for it, so a flood of them costs the
// host's thread no frames.
TEST_F(PluginWindowTest, ARenderHandOffNobodyWaitsForDrawsNothing) {
  Attach();
  ValidateRect(window_, nullptr);
  for (int i = 0; i < 100; ++i) PostMessageA(window_, WM_D3D_RENDER, 0, 0);
  EXPECT_EQ(SendMessageA(window_, WM_D3D_RENDER, 0, 0), 0);
  DispatchPosted();
  EXPECT_EQ(scene_.renders, 0) << "frames drawn that no render call asked for";

  // The hand-offs of a render call still draw, one frame each.
  RenderCalls render = {window_, 5};
  HANDLE thread = CreateThread(nullptr, 0, CallRender, &render, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const bool ended = TakeSentMessagesUntilEnded(thread, 10000);
  CloseHandle(thread);
  ASSERT_TRUE(ended) << "the render calls did not come back";
  EXPECT_EQ(scene_.renders, 5);
  EXPECT_EQ(SendMessageA(window_, WM_D3D_RENDER, 0, 0), 0) << "a frame left waiting";
  EXPECT_EQ(scene_.renders, 5);
}

}  // namespace
