#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_fixture.h"

namespace {

BOOL WINAPI NoThreadInfo(DWORD, GUITHREADINFO*) {
  return FALSE;
}

TEST_F(PluginWindowTest, DigitKeysChooseTheCarpetRowsAndEveryKeyButEscapeIsForwarded) {
  struct Case {
    WPARAM key;
    D3DPRIMITIVETYPE type;  // D3DPT_TRIANGLELIST: left unchanged
  };
  const Case cases[] = {
      {'1', D3DPT_POINTLIST},           {'2', D3DPT_LINELIST},
      {'3', D3DPT_LINESTRIP},           {'4', D3DPT_TRIANGLELIST},
      {VK_NUMPAD2, D3DPT_TRIANGLELIST}, {VK_F2, D3DPT_TRIANGLELIST},
      {'A', D3DPT_TRIANGLELIST},        {VK_SPACE, D3DPT_TRIANGLELIST},
  };
  g_currentModule = &g_testModule;
  for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(message == WM_KEYDOWN ? "down " : "up ") + std::to_string(c.key));
      g_carpetPrimitiveType = D3DPT_TRIANGLELIST;
      const LPARAM lParam = 0x00210001;
      EXPECT_EQ(SendMessageA(window_, message, c.key, lParam), 0);
      EXPECT_EQ(g_carpetPrimitiveType, c.type);
      MSG posted;
      ASSERT_TRUE(PeekMessageA(&posted, host_, message, message, PM_REMOVE)) << "not forwarded";
      EXPECT_EQ(posted.wParam, c.key);
      EXPECT_EQ(posted.lParam, lParam);
      EXPECT_FALSE(PeekMessageA(&posted, host_, 0, 0, PM_REMOVE)) << "forwarded twice";
    }
  }
}

TEST_F(PluginWindowTest, KeysBeforeTheFirstRenderCallAreNotForwarded) {
  g_currentModule = nullptr;
  SendMessageA(window_, WM_KEYDOWN, '2', 0);
  EXPECT_EQ(g_carpetPrimitiveType, D3DPT_LINELIST);
  MSG posted;
  EXPECT_FALSE(PeekMessageA(&posted, host_, 0, 0, PM_REMOVE));
}

// Escape shuts the plug-in down from inside its own window procedure.
TEST(PluginWindowEscape, EscapeStopsThePlugin) {
  g_hInstance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = PluginWndProc;
  windowClass.hInstance = g_hInstance;
  windowClass.lpszClassName = "ZarnWinampPlugin";
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  HWND host = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 700, 600, 100, 100, nullptr, nullptr,
                              g_hInstance, nullptr);
  g_hWnd = CreateWindowExA(0, "ZarnWinampPlugin", "Zarn Plug-in", kPluginStyle, 0, 0, 640, 480,
                           nullptr, nullptr, g_hInstance, nullptr);
  ASSERT_NE(g_hWnd, nullptr);
  HWND window = g_hWnd;
  bool sceneFreed = false;
  g_scene = new CountingScene(&sceneFreed);
  g_context = new D3DContext();
  MakeReadyWithoutObjects(g_context, window, g_scene, 640, 480);
  SendMessageA(window, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(g_context));
  g_testModule.hostWindow = host;
  g_currentModule = &g_testModule;

  // The release of an Escape that was pressed in a dialog or the menu, to
  // close it, arrives here alone: the plug-in goes on, and the key is not
  // the player's either.
  EXPECT_EQ(SendMessageA(window, WM_KEYUP, VK_ESCAPE, 0xC0010001), 0);
  EXPECT_TRUE(IsWindow(window)) << "a released Escape stopped the plug-in";
  EXPECT_EQ(g_hWnd, window);
  MSG posted;
  EXPECT_FALSE(PeekMessageA(&posted, host, 0, 0, PM_REMOVE)) << "Escape was forwarded";

  EXPECT_EQ(SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0), 0);

  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(g_hWnd, nullptr);
  EXPECT_EQ(g_context, nullptr);
  EXPECT_EQ(g_scene, nullptr);
  EXPECT_TRUE(sceneFreed);
  WNDCLASSA found;
  EXPECT_FALSE(GetClassInfoA(g_hInstance, "ZarnWinampPlugin", &found)) << "class still registered";
  EXPECT_TRUE(TakeQuitMessage()) << "no WM_QUIT for the host's loop";
  EXPECT_FALSE(PeekMessageA(&posted, host, 0, 0, PM_REMOVE)) << "Escape was forwarded";
  // The player's later render and quit calls find nothing.
  RenderPluginWindow(g_hWnd);
  EXPECT_FALSE(StopPlugin());

  DestroyWindow(host);
  g_currentModule = nullptr;
  g_hInstance = nullptr;
}

TEST_F(PluginWindowTest, CursorIsHiddenOnlyWhileTheDisplayIsLive) {
  struct Case {
    const char* name;
    DWORD readyFlags;
    DWORD runFlags;
    DWORD pauseCount;
    HCURSOR cursor;
  };
  const Case cases[] = {
      {"live", READY_ALL, RUN_ACTIVE, 0, nullptr},
      {"mode set, rest rebuilding", READY_DIRECTDRAW | READY_MODE, RUN_ACTIVE, 0, nullptr},
      {"paused", READY_ALL, RUN_ACTIVE, 1, g_arrowCursor},
      {"inactive", READY_ALL, 0, 0, g_arrowCursor},
  };
  Attach();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context_.readyFlags = c.readyFlags;
    context_.runFlags = c.runFlags;
    context_.pauseCount = c.pauseCount;
    SetCursor(c.cursor == nullptr ? g_arrowCursor : nullptr);
    EXPECT_EQ(SendMessageA(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(GetCursor(), c.cursor);
  }
  context_.readyFlags = READY_ALL;
  context_.pauseCount = 0;
}

// A menu holds one pause: the Wait screen and the arrow while it is open,
// the hidden cursor after it closes, even for an inactive application.
TEST_F(PluginWindowTest, MenuLoopPausesAndShowsTheArrow) {
  Attach();
  SetCursor(nullptr);
  MenuLoopOwner() = window_;
  SendMessageA(window_, WM_ENTERMENULOOP, FALSE, 0);
  EXPECT_EQ(context_.pauseCount, 1u);
  EXPECT_EQ(GetCursor(), g_arrowCursor);
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);
  RenderPluginWindow(window_);
  EXPECT_EQ(scene_.renders, 0) << "drew while a menu was open";
  EXPECT_EQ(context_.pauseCount, 1u);

  context_.runFlags &= ~RUN_ACTIVE;
  MenuLoopOwner() = nullptr;
  SendMessageA(window_, WM_EXITMENULOOP, FALSE, 0);
  EXPECT_EQ(context_.pauseCount, 0u);
  EXPECT_EQ(GetCursor(), nullptr);
}

// The menu pause follows whether a menu loop of the window really runs on
// its thread. Any process can post the menu loop's notifications: one with
// no loop behind it changes nothing once the next frame comes, and a stray
// one during a real menu loop does not end its pause.
TEST_F(PluginWindowTest, MenuPauseFollowsTheRealMenuLoop) {
  enum Step { STRAY_ENTER, STRAY_EXIT, MENU_OPENS, MENU_CLOSES, PAINT };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool menuOpen;  // after the steps; a frame then draws exactly when it is not
  };
  const Case cases[] = {
      {"a stray enter", {STRAY_ENTER}, false},
      {"two stray enters", {STRAY_ENTER, STRAY_ENTER}, false},
      {"a stray enter, painted", {STRAY_ENTER, PAINT}, false},
      {"a stray exit", {STRAY_EXIT}, false},
      {"a stray enter, then a real menu", {STRAY_ENTER, MENU_OPENS, MENU_CLOSES}, false},
      {"a real menu, open", {MENU_OPENS}, true},
      {"a real menu, closed", {MENU_OPENS, MENU_CLOSES}, false},
      {"a stray exit during a real menu", {MENU_OPENS, STRAY_EXIT, PAINT}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWindow();
    Attach();
    ValidateRect(window_, nullptr);
    for (Step step : c.steps) {
      switch (step) {
        case STRAY_ENTER:
          SendMessageA(window_, WM_ENTERMENULOOP, FALSE, 0);
          break;
        case STRAY_EXIT:
          SendMessageA(window_, WM_EXITMENULOOP, FALSE, 0);
          break;
        case MENU_OPENS:
          // The notification comes before the system marks the loop.
          SendMessageA(window_, WM_ENTERMENULOOP, FALSE, 0);
          MenuLoopOwner() = window_;
          break;
        case MENU_CLOSES:
          MenuLoopOwner() = nullptr;
          SendMessageA(window_, WM_EXITMENULOOP, FALSE, 0);
          break;
        case PAINT:
          InvalidateRect(window_, nullptr, FALSE);
          UpdateWindow(window_);
          break;
      }
    }
    const int rendersBefore = scene_.renders;
    RenderPluginWindow(window_);
    EXPECT_EQ(scene_.renders - rendersBefore, c.menuOpen ? 0 : 1) << "frames drawn";
    EXPECT_EQ(context_.pauseCount, c.menuOpen ? 1u : 0u);
    if (c.menuOpen) {
      EXPECT_EQ(scene_.renders, 0) << "a frame was drawn over the open menu";
      MenuLoopOwner() = nullptr;
      SendMessageA(window_, WM_EXITMENULOOP, FALSE, 0);
      EXPECT_EQ(context_.pauseCount, 0u) << "the real menu's pause did not end";
    }
  }
}

// The window asks the system, not only the notifications; a system that
// cannot answer leaves the notifications to decide.
TEST_F(PluginWindowTest, WithoutAnAnswerAboutMenuLoopsTheNotificationsDecide) {
  g_platform.GetGUIThreadInfo = NoThreadInfo;
  Attach();
  SendMessageA(window_, WM_ENTERMENULOOP, FALSE, 0);
  RenderPluginWindow(window_);
  EXPECT_EQ(scene_.renders, 0);
  EXPECT_EQ(context_.pauseCount, 1u);
  SendMessageA(window_, WM_EXITMENULOOP, FALSE, 0);
  EXPECT_EQ(context_.pauseCount, 0u);
}

// A menu loop is the window's own only when the thread is in menu mode
// and the window owns the menu: a menu of another window on the thread, or
// an owner the system left without menu mode, does not keep a pause that a
// stray notification took, nor take one.
TEST_F(PluginWindowTest, OnlyAMenuOfThisWindowInMenuModeHoldsThePause) {
  struct Case {
    const char* name;
    bool ownerIsThisWindow;
    DWORD flags;
  };
  const Case cases[] = {
      {"a menu of another window on the thread", false, GUI_INMENUMODE},
      {"this window as owner without menu mode", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWindow();
    Attach();
    ValidateRect(window_, nullptr);
    SendMessageA(window_, WM_ENTERMENULOOP, FALSE, 0);
    MenuLoopOwner() = c.ownerIsThisWindow ? window_ : host_;
    MenuLoopFlags() = c.flags;
    RenderPluginWindow(window_);
    EXPECT_EQ(scene_.renders, 1) << "the pause of a stray notification stood";
    EXPECT_EQ(context_.pauseCount, 0u);
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    EXPECT_EQ(context_.pauseCount, 0u) << "a paint took a pause for a menu not of this window";
    EXPECT_EQ(scene_.renders, 2) << "the paint did not draw";
    MenuLoopOwner() = nullptr;
    MenuLoopFlags() = GUI_INMENUMODE;
  }
}

}  // namespace
