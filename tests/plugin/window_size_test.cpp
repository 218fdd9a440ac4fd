/*
 * Sends size, position and system-command messages to the fixture's window and checks that its
 * state follows the window and the display mode. The mode is whatever the tests put into
 * context_.viewRect, and it counts as set only when readyFlags holds READY_MODE. Results are read
 * from g_minimized, from the restore and render counts of scene_, and from the real window through
 * IsIconic, IsZoomed and its rectangle. Rows that need a clean start call NewWindow first and
 * Attach second, because NewWindow leaves the fresh context unattached.
 */
#include <gtest/gtest.h>

#include <vector>

#include "window_fixture.h"

namespace {

TEST_F(PluginWindowTest, SizeMessagesFollowMinimizing) {
  // before and after are values of g_minimized; restores is the number of scene restores that one
  // message causes. Maximizing clears the flag, 1 to 0, yet restores nothing.
  struct Case {
    const char* name;
    WPARAM sizeType;
    int before;
    int after;
    int restores;
  };
  const Case cases[] = {
      {"restored after minimized", SIZE_RESTORED, 1, 0, 1},
      {"restored while not minimized", SIZE_RESTORED, 0, 0, 0},
      {"minimized", SIZE_MINIMIZED, 0, 1, 0},
      {"maximized", SIZE_MAXIMIZED, 1, 0, 0},
      {"other size type", SIZE_MAXSHOW, 1, 1, 0},
  };
  Attach();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one window and scene, so without this reset the first row's restore would
    // still be counted in the second, which expects 0.
    scene_.restores = 0;
    g_minimized = c.before;
    EXPECT_EQ(SendMessageA(window_, WM_SIZE, c.sizeType, MAKELPARAM(640, 480)), 0);
    EXPECT_EQ(g_minimized, c.after);
    EXPECT_EQ(scene_.restores, c.restores);
  }
  // Without a context the restore has nothing to restore.
  context_.Teardown();
  // The teardown has detached the context, so the flag must clear without one. The count checked
  // below is still 0 from the last row.
  g_minimized = 1;
  EXPECT_EQ(SendMessageA(window_, WM_SIZE, SIZE_RESTORED, 0), 0);
  EXPECT_EQ(g_minimized, 0);
  EXPECT_EQ(scene_.restores, 0);
}

TEST_F(PluginWindowTest, SystemCommands) {
  struct Case {
    const char* name;
    WPARAM command;
    int before;
    int after;
    // A value of -1 means the count is not checked.
    int restores;
    bool iconic;
    bool zoomed;
  };
  const Case cases[] = {
      {"minimize", SC_MINIMIZE, 0, 1, 0, true, false},
      {"maximize is refused", SC_MAXIMIZE, 1, 0, 0, false, false},
      {"restore from minimized", SC_RESTORE, 1, 0, 1, false, false},
      {"restore while not minimized", SC_RESTORE, 0, 0, 0, false, false},
      {"other command", SC_ARRANGE, 0, 0, 0, false, false},
      // The command is compared whole: with its low bits set it is not the
      // refused maximize but goes to the default handling, which maximizes
      // (and activates the window, which restores: not counted here).
      {"maximize with low bits set", SC_MAXIMIZE | 2, 0, 0, -1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWindow();
    Attach();
    // Set after NewWindow, which zeroes it. The window itself is shown, so in the row "restore
    // from minimized" the flag alone calls for the one restore.
    g_minimized = c.before;
    SendMessageA(window_, WM_SYSCOMMAND, c.command, 0);
    EXPECT_EQ(g_minimized, c.after);
    if (c.restores >= 0) {
      EXPECT_EQ(scene_.restores, c.restores);
    }
    EXPECT_EQ(IsIconic(window_) != 0, c.iconic);
    EXPECT_EQ(IsZoomed(window_) != 0, c.zoomed);
  }
}

// Sizing and moving from the system menu would run a modal loop; a key
// posted before the command would be eaten by that loop and is still
// queued when the command is refused.
TEST_F(PluginWindowTest, SizingAndMovingFromTheSystemMenuAreRefused) {
  Attach();
  for (WPARAM command : {static_cast<WPARAM>(SC_SIZE), static_cast<WPARAM>(SC_MOVE)}) {
    SCOPED_TRACE(command);
    RECT before = WindowRect();
    PostMessageA(window_, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(SendMessageA(window_, WM_SYSCOMMAND, command, 0), 0);
    MSG queued;
    // Removing the key matters for the second pass: left in the queue, it would be found there
    // even if a modal loop had eaten that pass's own key.
    EXPECT_TRUE(PeekMessageA(&queued, window_, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
        << "a modal size or move loop ran";
    RECT after = WindowRect();
    EXPECT_TRUE(EqualRect(&before, &after));
  }
}

TEST_F(PluginWindowTest, TrackSizeIsTheModeSizeWheneverTheModeIsSet) {
  struct Case {
    const char* name;
    bool attach;
    DWORD readyFlags;
    int minimized;
    RECT mode;
    // True when the mode size must replace both track sizes, false when the caller's values must
    // stay.
    bool answers;
  };
  const Case cases[] = {
      {"ready", true, READY_ALL, 0, {0, 0, 800, 600}, true},
      {"mode being changed", true, READY_DIRECTDRAW | READY_MODE, 0, {0, 0, 1024, 768}, true},
      {"no mode", true, READY_DIRECTDRAW, 0, {0, 0, 800, 600}, false},
      {"minimized", true, READY_ALL, 1, {0, 0, 800, 600}, false},
      {"no context", false, READY_ALL, 0, {0, 0, 800, 600}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWindow();
    if (c.attach) Attach();
    context_.readyFlags = c.readyFlags;
    context_.viewRect = c.mode;
    g_minimized = c.minimized;
    MINMAXINFO info = {};
    // Four different numbers show an untouched field and a mix-up of axes or limits. With a
    // 1024x768 mode both points become (1024, 768); without a mode they stay (11, 12) and (13,
    // 14).
    info.ptMinTrackSize = {11, 12};
    info.ptMaxTrackSize = {13, 14};
    SendMessageA(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    POINT wantMin = c.answers ? POINT{c.mode.right, c.mode.bottom} : POINT{11, 12};
    POINT wantMax = c.answers ? POINT{c.mode.right, c.mode.bottom} : POINT{13, 14};
    EXPECT_EQ(info.ptMinTrackSize.x, wantMin.x);
    EXPECT_EQ(info.ptMinTrackSize.y, wantMin.y);
    EXPECT_EQ(info.ptMaxTrackSize.x, wantMax.x);
    EXPECT_EQ(info.ptMaxTrackSize.y, wantMax.y);
    // The next NewWindow or TearDown destroys this window with its context, which should then read
    // as fully ready again.
    context_.readyFlags = READY_ALL;
  }
}

TEST_F(PluginWindowTest, WindowStaysOnTheModeRectangle) {
  struct Case {
    const char* name;
    DWORD readyFlags;
    RECT mode;
    // The last two fields are sizes here but edges in expected: {100, 50, 300, 200} left alone
    // ends at 100 + 300 = 400 and 50 + 200 = 250.
    RECT request;  // x, y, width, height
    RECT expected;
  };
  const Case cases[] = {
      {"move at the same size becomes no move",
       READY_ALL,
       {0, 0, 640, 480},
       {100, 50, 640, 480},
       {0, 0, 640, 480}},
      {"smaller window is put back",
       READY_ALL,
       {0, 0, 640, 480},
       {10, 20, 300, 200},
       {0, 0, 640, 480}},
      {"mode being changed to 800x600",
       READY_DIRECTDRAW | READY_MODE,
       {0, 0, 800, 600},
       {0, 0, 640, 480},
       {0, 0, 800, 600}},
      {"tiny mode is raised to 320x200",
       READY_ALL,
       {0, 0, 200, 100},
       {0, 0, 100, 100},
       {0, 0, 320, 200}},
      {"no mode: the request stands",
       READY_DIRECTDRAW,
       {0, 0, 640, 480},
       {100, 50, 300, 200},
       {100, 50, 400, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWindow();
    Attach();
    context_.readyFlags = c.readyFlags;
    context_.viewRect = c.mode;
    // SetWindowPos sends WM_WINDOWPOSCHANGING before it moves anything, which lets the procedure
    // rewrite the request; the outcome is read from the window itself.
    SetWindowPos(window_, nullptr, c.request.left, c.request.top, c.request.right, c.request.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RECT now = WindowRect();
    EXPECT_TRUE(EqualRect(&now, &c.expected)) << "window at (" << now.left << ", " << now.top
                                              << ")-(" << now.right << ", " << now.bottom << ")";
    context_.readyFlags = READY_ALL;
  }
}

TEST_F(PluginWindowTest, PositionChangeOfAnIconicWindowOnlyMarksItMinimized) {
  Attach();
  ShowWindow(window_, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window_));
  // Minimizing has already set the flag, so it is cleared to show that the message below sets it.
  g_minimized = 0;
  WINDOWPOS pos = {};
  pos.hwnd = window_;
  pos.x = 5;
  pos.y = 6;
  pos.cx = 7;
  pos.cy = 8;
  pos.flags = SWP_NOZORDER;
  SendMessageA(window_, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  EXPECT_EQ(g_minimized, 1);
  // The attached context is ready at 640x480, so a shown window would have been put back to x 0
  // and width 640; an iconic one keeps the request.
  EXPECT_EQ(pos.x, 5);
  EXPECT_EQ(pos.cx, 7);
  EXPECT_EQ(pos.flags, static_cast<UINT>(SWP_NOZORDER));
}

// Any process can send the messages that claim a minimize or a restore:
// the minimized state follows what the window is, so a claim the window
// does not back stops no picture for good, and a minimized window draws
// nothing whatever was claimed. Render entry and paint agree.
TEST_F(PluginWindowTest, TheMinimizedStateFollowsTheWindowNotTheClaims) {
  // The CLAIM steps only send WM_SIZE, while MINIMIZE and RESTORE really change the window.
  enum Step { CLAIM_MINIMIZED, CLAIM_RESTORED, MINIMIZE, RESTORE };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool draws;
  };
  const Case cases[] = {
      {"a minimize claimed for a shown window", {CLAIM_MINIMIZED}, true},
      {"a restore claimed for a minimized window", {MINIMIZE, CLAIM_RESTORED}, false},
      {"minimized", {MINIMIZE}, false},
      {"minimized and restored", {MINIMIZE, RESTORE}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWindow();
    Attach();
    for (Step step : c.steps) {
      switch (step) {
        case CLAIM_MINIMIZED:
          SendMessageA(window_, WM_SIZE, SIZE_MINIMIZED, 0);
          break;
        case CLAIM_RESTORED:
          SendMessageA(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
          break;
        case MINIMIZE:
          ShowWindow(window_, SW_MINIMIZE);
          break;
        case RESTORE:
          ShowWindow(window_, SW_RESTORE);
          break;
      }
    }
    // Minimizing and restoring can change the activation; setting the flag again leaves the
    // minimized state alone to decide.
    context_.runFlags |= RUN_ACTIVE;
    RenderPluginWindow(window_);
    EXPECT_EQ(scene_.renders, c.draws ? 1 : 0) << "render entry";
    // The render call has corrected the flag: a false minimize claim goes from 1 back to 0, a
    // false restore claim from 0 back to 1.
    EXPECT_EQ(g_minimized, c.draws ? 0 : 1);
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    // The count runs on from the render entry: 1 + 1 = 2 when drawing is allowed.
    EXPECT_EQ(scene_.renders, c.draws ? 2 : 0) << "paint handler";
  }
}

}  // namespace
