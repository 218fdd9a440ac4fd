#include <gtest/gtest.h>

#include "window_fixture.h"

namespace {

// When the focus comes back while the window is minimized (Wine leaves it
// so after setting the mode again), the window is restored.
TEST_F(PluginWindowTest, ActivationRestoresAMinimizedWindow) {
  struct Case {
    const char* name;
    bool minimized;
    WPARAM active;
    bool iconicAfter;
  };
  const Case cases[] = {
      {"activated while minimized", true, TRUE, false},
      {"deactivated while minimized", true, FALSE, true},
      {"activated while shown", false, TRUE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWindow();
    Attach();
    if (c.minimized) {
      ShowWindow(window_, SW_MINIMIZE);
      ASSERT_TRUE(IsIconic(window_));
      ASSERT_EQ(g_minimized, 1);
    }
    SendMessageA(window_, WM_ACTIVATEAPP, c.active, 0);
    EXPECT_EQ(IsIconic(window_) != 0, c.iconicAfter);
    EXPECT_EQ(g_minimized, c.iconicAfter ? 1 : 0);
    if (!c.iconicAfter) {
      RenderPluginWindow(window_);
      EXPECT_EQ(scene_.renders, 1) << "the restored window does not draw";
    }
  }
}

// A quick switch away and back can deliver the deactivation after the
// activation, with the foreground on this thread again. DirectDraw's hook
// has by then minimized the window and lost the surfaces; the window takes
// the activation again, and draws.
TEST_F(PluginWindowTest, ADeactivationAfterTheFocusCameBackIsUndone) {
  Attach();
  SetForegroundWindow(host_);
  if (GetForegroundWindow() != host_) GTEST_SKIP() << "the desktop would not activate the host";
  ShowWindow(window_, SW_MINIMIZE);
  ASSERT_EQ(g_minimized, 1);
  const int restores = scene_.restores;
  SendMessageA(window_, WM_ACTIVATEAPP, FALSE, 0);
  MSG message;
  for (int i = 0; i < 100 && PeekMessageA(&message, window_, 0, 0, PM_REMOVE); ++i) {
    DispatchMessageA(&message);
  }
  EXPECT_FALSE(IsIconic(window_)) << "the window stayed minimized";
  EXPECT_NE(context_.runFlags & RUN_ACTIVE, 0u) << "the context stayed inactive";
  EXPECT_GT(scene_.restores, restores) << "the lost surfaces were not restored";
  const int renders = scene_.renders;
  RenderPluginWindow(window_);
  EXPECT_EQ(scene_.renders, renders + 1) << "the window does not draw";
}

TEST_F(PluginWindowTest, ApplicationActivationSetsActivityAndRestores) {
  Attach();
  context_.runFlags = RUN_ZBUFFER;
  SendMessageA(window_, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(context_.runFlags, RUN_ZBUFFER | RUN_ACTIVE);
  EXPECT_EQ(scene_.restores, 1) << "surfaces not restored on activation";

  ValidateRect(window_, nullptr);
  SendMessageA(window_, WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_EQ(context_.runFlags, static_cast<DWORD>(RUN_ZBUFFER));
  EXPECT_TRUE(GetUpdateRect(window_, nullptr, FALSE)) << "not invalidated on deactivation";
  EXPECT_EQ(scene_.restores, 1);
}

// During start-up the context is not attached yet, but DirectDraw's hook
// already answers a deactivation (any process can send one) by putting the
// desktop mode back: the activation is taken again once the foreground is
// found on this thread, and the attached context restores its surfaces.
TEST_F(PluginWindowTest, ADeactivationBeforeTheContextIsAttachedIsUndoneToo) {
  SetForegroundWindow(host_);
  if (GetForegroundWindow() != host_) GTEST_SKIP() << "the desktop would not activate the host";
  SendMessageA(window_, WM_ACTIVATEAPP, FALSE, 0);
  Attach();
  const int restores = scene_.restores;
  DispatchPosted();
  EXPECT_GT(scene_.restores, restores) << "the activation was not taken again";
  EXPECT_NE(context_.runFlags & RUN_ACTIVE, 0u);
}

// Holds the foreground with a window of another thread until told to end.
struct ForeignForeground {
  HANDLE up = nullptr;
  HANDLE end = nullptr;
  HWND window = nullptr;
};

DWORD WINAPI HoldForeground(void* param) {
  auto* holder = static_cast<ForeignForeground*>(param);
  holder->window = CreateWindowExA(0, "STATIC", "foreground", WS_POPUP | WS_VISIBLE, 50, 50, 100,
                                   100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  SetForegroundWindow(holder->window);
  SetEvent(holder->up);
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= 10000) break;
    if (MsgWaitForMultipleObjects(1, &holder->end, FALSE, 10000 - elapsed, QS_ALLINPUT) ==
        WAIT_OBJECT_0) {
      break;
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  DestroyWindow(holder->window);
  return 0;
}

// A deactivation while the foreground is a window of another thread is a
// real switch away: the window does not take the activation back.
TEST_F(PluginWindowTest, ADeactivationWithTheForegroundElsewhereIsNotUndone) {
  Attach();
  ForeignForeground holder;
  holder.up = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  holder.end = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, HoldForeground, &holder, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const bool up = WaitForSingleObject(holder.up, 10000) == WAIT_OBJECT_0;
  TakeSentMessagesUntilEnded(holder.up, 1000);
  const bool elsewhere = up && GetForegroundWindow() == holder.window;
  if (elsewhere) {
    DispatchPosted();
    context_.runFlags |= RUN_ACTIVE;
    const int restores = scene_.restores;
    SendMessageA(window_, WM_ACTIVATEAPP, FALSE, 0);
    DispatchPosted();
    EXPECT_EQ(context_.runFlags & RUN_ACTIVE, 0u) << "the activation was taken back";
    EXPECT_EQ(scene_.restores, restores);
  }
  SetEvent(holder.end);
  const bool ended = TakeSentMessagesUntilEnded(thread, 10000);
  CloseHandle(thread);
  CloseHandle(holder.up);
  CloseHandle(holder.end);
  EXPECT_TRUE(ended) << "the foreground's thread did not end";
  if (!elsewhere) GTEST_SKIP() << "the desktop would not give another thread the foreground";
}

// An activation that comes before the answer to a deactivation has been
// handled leaves nothing to answer: the surfaces are restored once.
TEST_F(PluginWindowTest, AnActivationBeforeTheAnswerLeavesNothingToAnswer) {
  Attach();
  SetForegroundWindow(host_);
  if (GetForegroundWindow() != host_) GTEST_SKIP() << "the desktop would not activate the host";
  SendMessageA(window_, WM_ACTIVATEAPP, FALSE, 0);
  const int restores = scene_.restores;
  SendMessageA(window_, WM_ACTIVATEAPP, TRUE, 0);
  DispatchPosted();
  EXPECT_EQ(scene_.restores, restores + 1) << "the activation was taken twice";
}

}  // namespace
