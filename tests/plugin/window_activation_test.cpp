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

}  // namespace
