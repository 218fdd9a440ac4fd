// The plug-in window with the picture in a window: Alt+Enter and the menu
// item switch both ways, a drag is built once when the user lets go, the
// focus and the menus leave a window drawing, the desktop's format changed
// under it, and the surface the player captures from.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/platform.h"
#include "catalogue/catalogue.h"
#include "d3dcontext/context.h"
#include "fakes/fake_core.h"
#include "fakes/fake_surface.h"
#include "fakes/fake_world.h"
#include "plugin/startup.h"
#include "plugin_test_support.h"
#include "ui/plugin_window.h"
#include "ui/resource.h"

namespace {

BOOL WINAPI Windows2000(OSVERSIONINFOA* info) {
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->dwMajorVersion = 5;
  info->dwBuildNumber = 2195;
  return TRUE;
}

// Alt+Enter as the system delivers it: the Alt bit (29) set, the repeat
// bit (30) set for an auto-repeat.
constexpr LPARAM kAltEnter = (1L << 29) | 0x001C0001;
constexpr LPARAM kAltEnterRepeat = kAltEnter | (1L << 30);

class WindowedPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeResetAll();
    FreeCatalogue();
    AddDrivers();
    world_.Install();
    g_platform.GetVersionExA = Windows2000;
    RecordMessageBoxes();
    PlayMenuLoops();
    g_hInstance = GetModuleHandleA(nullptr);
    host_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 700, 600, 100, 100, nullptr, nullptr,
                            g_hInstance, nullptr);
    ASSERT_EQ(StartPlugin(host_), 1);
    ASSERT_NE(g_context, nullptr);
    ASSERT_FALSE(g_context->IsWindowed()) << "full screen is the start without a kept choice";
  }
  void TearDown() override {
    StopPlugin();
    DestroyWindow(host_);
    TakeQuitMessage();
    DrainMessages();
    FreeCatalogue();
    EXPECT_TRUE(ShownMessageBoxes().empty()) << ShownMessageBoxTexts();
    world_.Uninstall();
    g_hInstance = nullptr;
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }

  virtual void AddDrivers() { world_.AddWineDriver(); }

  FakeSurface* Primary() { return world_.Display().Primary(); }
  FakeSurface* Target() { return world_.Display().Target(); }
  size_t Blts() { return Primary() != nullptr ? Primary()->Blts().size() : 0; }

  void ToWindow() {
    SendMessageA(g_hWnd, WM_SYSKEYDOWN, VK_RETURN, kAltEnter);
    ASSERT_TRUE(g_context->IsWindowed());
    ASSERT_TRUE(g_context->IsReady());
  }

  // The client area's size.
  SIZE ClientSize() {
    RECT client = {0, 0, 0, 0};
    GetClientRect(g_hWnd, &client);
    return {client.right, client.bottom};
  }

  // Gives the window a client area of this size, as a drag of its frame
  // ends up doing.
  void SizeClient(LONG width, LONG height) {
    RECT outer = {0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(g_hWnd, GWL_STYLE)),
                       GetMenu(g_hWnd) != nullptr,
                       static_cast<DWORD>(GetWindowLongA(g_hWnd, GWL_EXSTYLE)));
    SetWindowPos(g_hWnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  FakeWorld world_;
  HWND host_ = nullptr;
};

// The Full Screen item of the window's menu (the test program has no
// resources of the library: a menu with the one item stands in).
bool FullScreenChecked() {
  return (GetMenuState(GetMenu(g_hWnd), IDM_WINDOWED, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

TEST_F(WindowedPluginTest, AltEnterAndTheMenuItemSwitchBothWays) {
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING | MF_CHECKED, IDM_WINDOWED, "&Full Screen\tAlt+Enter");
  ASSERT_TRUE(SetMenu(g_hWnd, menu));
  ToWindow();
  EXPECT_FALSE(FullScreenChecked());
  EXPECT_NE(GetWindowLongA(g_hWnd, GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_EQ(world_.Display().currentMode.dwWidth, 1024u) << "the desktop as it is";

  // An auto-repeat of the held keys does not switch back.
  SendMessageA(g_hWnd, WM_SYSKEYDOWN, VK_RETURN, kAltEnterRepeat);
  EXPECT_TRUE(g_context->IsWindowed());
  // Enter without Alt is a key for the host, not a switch; nor is another
  // key with Alt (a menu's letter).
  SendMessageA(g_hWnd, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  EXPECT_TRUE(g_context->IsWindowed());
  SendMessageA(g_hWnd, WM_SYSKEYDOWN, 'X', (1L << 29) | 0x002D0001);
  EXPECT_TRUE(g_context->IsWindowed());

  SendMessageA(g_hWnd, WM_COMMAND, IDM_WINDOWED, 0);
  EXPECT_FALSE(g_context->IsWindowed());
  EXPECT_TRUE(g_context->IsReady());
  EXPECT_EQ(world_.Display().currentMode.dwWidth, 640u);
  EXPECT_EQ(GetWindowLongA(g_hWnd, GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_TRUE(FullScreenChecked());

  // Many times over, nothing piles up.
  for (int i = 0; i < 10; ++i) SendMessageA(g_hWnd, WM_SYSKEYDOWN, VK_RETURN, kAltEnter);
  EXPECT_FALSE(g_context->IsWindowed());
  EXPECT_EQ(world_.Display().surfaces.size(), 3u) << "primary, back buffer, z-buffer";
  EXPECT_EQ(world_.Display().directDraws.size(), 1u);
}

// Sends the switch to the window from inside a seam call the window makes
// while it handles a paint: the switch then comes one handler deep.
bool g_switchInside = false;
BOOL WINAPI SwitchFromInside(DWORD thread, GUITHREADINFO* info) {
  if (g_switchInside) {
    g_switchInside = false;
    SendMessageA(g_hWnd, WM_COMMAND, IDM_WINDOWED, 0);
  }
  return ReportMenuLoop(thread, info);
}

// A switch asked for inside another handler (a dialog's loop, a paint)
// would pull the layers from under it: it is not carried out.
TEST_F(WindowedPluginTest, SwitchInsideAnotherHandlerIsRefused) {
  g_platform.GetGUIThreadInfo = SwitchFromInside;
  g_switchInside = true;
  SendMessageA(g_hWnd, WM_PAINT, 0, 0);
  EXPECT_FALSE(g_switchInside) << "the seam was not reached inside the paint";
  EXPECT_FALSE(g_context->IsWindowed());
  EXPECT_TRUE(g_context->IsReady());
  // The same command between messages switches.
  SendMessageA(g_hWnd, WM_COMMAND, IDM_WINDOWED, 0);
  EXPECT_TRUE(g_context->IsWindowed());
}

// The window is not dragged smaller than the smallest client area, its
// frame and menu bar around it; full screen it is held to the mode.
TEST_F(WindowedPluginTest, TheWindowKeepsTheSmallestClientArea) {
  for (const bool withMenu : {false, true}) {
    SCOPED_TRACE(withMenu ? "with a menu" : "without a menu");
    HMENU menu = nullptr;
    if (withMenu) {
      menu = CreateMenu();
      AppendMenuA(menu, MF_STRING, IDM_WINDOWED, "&Full Screen\tAlt+Enter");
    }
    SetMenu(g_hWnd, menu);
    ToWindow();
    RECT smallest = {0, 0, WINDOWED_MIN_WIDTH, WINDOWED_MIN_HEIGHT};
    AdjustWindowRectEx(&smallest, static_cast<DWORD>(GetWindowLongA(g_hWnd, GWL_STYLE)), withMenu,
                       static_cast<DWORD>(GetWindowLongA(g_hWnd, GWL_EXSTYLE)));
    MINMAXINFO info = {};
    SendMessageA(g_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, smallest.right - smallest.left);
    EXPECT_EQ(info.ptMinTrackSize.y, smallest.bottom - smallest.top);
    SendMessageA(g_hWnd, WM_COMMAND, IDM_WINDOWED, 0);
    ASSERT_FALSE(g_context->IsWindowed());
    info = {};
    SendMessageA(g_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 640) << "full screen holds the window to the mode";
    EXPECT_EQ(info.ptMaxTrackSize.y, 480);
  }
}

// The cursor is hidden over the full-screen picture only: not while the
// display is being set up, and never over a window's picture.
TEST_F(WindowedPluginTest, TheCursorHidesOverTheFullScreenPictureOnly) {
  // Sets the cursor to the other one than expected, then asks the window.
  auto cursorOver = [](HCURSOR expected) {
    SetCursor(expected == nullptr ? g_arrowCursor : nullptr);
    SendMessageA(g_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(g_hWnd),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  g_context->runFlags |= RUN_ACTIVE;
  EXPECT_EQ(cursorOver(nullptr), nullptr) << "full screen";
  g_context->readyFlags &= ~READY_MODE;
  EXPECT_EQ(cursorOver(g_arrowCursor), g_arrowCursor) << "full screen, no mode set";
  g_context->readyFlags |= READY_MODE;
  ToWindow();
  g_context->runFlags |= RUN_ACTIVE;
  EXPECT_EQ(cursorOver(g_arrowCursor), g_arrowCursor) << "in a window";
}

TEST_F(WindowedPluginTest, DragIsBuiltOnceWhenTheUserLetsGo) {
  ToWindow();
  FakeJournal::Clear();
  SendMessageA(g_hWnd, WM_ENTERSIZEMOVE, 0, 0);
  SizeClient(500, 400);
  SizeClient(520, 410);
  EXPECT_EQ(FakeJournal::Count("ddraw2", "CreateSurface"), 0) << "built during the drag";
  EXPECT_EQ(Target()->Width(), 640u);
  SendMessageA(g_hWnd, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_EQ(Target()->Width(), 520u);
  EXPECT_EQ(Target()->Height(), 410u);
  EXPECT_TRUE(g_context->IsReady());
  // Target and z-buffer, once.
  EXPECT_EQ(FakeJournal::Count("ddraw2", "CreateSurface"), 2);
}

TEST_F(WindowedPluginTest, MaximizeAndRestoreAreBuiltAtOnce) {
  ToWindow();
  ShowWindow(g_hWnd, SW_MAXIMIZE);
  const SIZE maximized = ClientSize();
  EXPECT_EQ(static_cast<LONG>(Target()->Width()), maximized.cx);
  EXPECT_EQ(static_cast<LONG>(Target()->Height()), maximized.cy);
  ShowWindow(g_hWnd, SW_RESTORE);
  EXPECT_EQ(Target()->Width(), 640u);
  EXPECT_EQ(Target()->Height(), 480u);
}

TEST_F(WindowedPluginTest, MinimizedWindowDrawsNothing) {
  ToWindow();
  ShowWindow(g_hWnd, SW_MINIMIZE);
  const size_t before = Blts();
  for (int i = 0; i < 3; ++i) RenderPluginWindow(g_hWnd);
  EXPECT_EQ(Blts(), before);
  ShowWindow(g_hWnd, SW_RESTORE);
  RenderPluginWindow(g_hWnd);
  EXPECT_EQ(Blts(), before + 1);
}

// Full screen stops for the focus, the menus and the dialogs; a window
// goes on drawing and is neither minimized nor covered by "Wait...".
TEST_F(WindowedPluginTest, FocusLossAndMenusLeaveAWindowDrawing) {
  ToWindow();
  SendMessageA(g_hWnd, WM_ACTIVATEAPP, FALSE, 0);
  DispatchPosted();
  EXPECT_FALSE(IsIconic(g_hWnd));
  size_t before = Blts();
  RenderPluginWindow(g_hWnd);
  EXPECT_EQ(Blts(), before + 1) << "a window without the focus draws";

  MenuLoopOwner() = g_hWnd;
  SendMessageA(g_hWnd, WM_ENTERMENULOOP, FALSE, 0);
  EXPECT_EQ(world_.Display().flipsToGdi, 0);
  before = Blts();
  RenderPluginWindow(g_hWnd);
  EXPECT_EQ(Blts(), before + 1) << "a window draws under its menu";
  SendMessageA(g_hWnd, WM_EXITMENULOOP, FALSE, 0);
  MenuLoopOwner() = nullptr;

  // Full screen again: the menu pause and the focus stop it, as they always have.
  SendMessageA(g_hWnd, WM_COMMAND, IDM_WINDOWED, 0);
  ASSERT_FALSE(g_context->IsWindowed());
  g_context->runFlags |= RUN_ACTIVE;
  MenuLoopOwner() = g_hWnd;
  SendMessageA(g_hWnd, WM_ENTERMENULOOP, FALSE, 0);
  EXPECT_EQ(world_.Display().flipsToGdi, 1);
  const int flips = Primary()->Flips();
  RenderPluginWindow(g_hWnd);
  EXPECT_EQ(Primary()->Flips(), flips);
  SendMessageA(g_hWnd, WM_EXITMENULOOP, FALSE, 0);
  MenuLoopOwner() = nullptr;
}

TEST_F(WindowedPluginTest, TheCapturedSurfaceIsTheOneTheDeviceDrawsInto) {
  const LRESULT fullScreen = SendMessageA(g_hWnd, WM_D3D_GET_SURFACE, 0, 0);
  EXPECT_EQ(fullScreen, reinterpret_cast<LRESULT>(
                            static_cast<IDirectDrawSurface*>(world_.Display().BackBuffer())));
  ToWindow();
  EXPECT_EQ(SendMessageA(g_hWnd, WM_D3D_GET_SURFACE, 0, 0),
            reinterpret_cast<LRESULT>(static_cast<IDirectDrawSurface*>(Target())));
}

TEST_F(WindowedPluginTest, DesktopChangedUnderTheWindow) {
  ToWindow();
  FakeDisplay& display = world_.Display();
  // Another program sets 800 x 600 x 16: the window is built at it.
  display.desktopMode = FakeMode(800, 600, 16);
  display.currentMode = display.desktopMode;
  SendMessageA(g_hWnd, WM_DISPLAYCHANGE, 16, MAKELPARAM(800, 600));
  EXPECT_TRUE(g_context->IsWindowed());
  ASSERT_TRUE(g_context->IsReady());
  EXPECT_EQ(Target()->Bpp(), 16u);
  EXPECT_TRUE(ShownMessageBoxes().empty());

  // Then 8 bits with a palette, which no device renders: said once, and
  // the picture goes back to full screen.
  display.desktopMode = FakeMode(800, 600, 8);
  display.currentMode = display.desktopMode;
  SendMessageA(g_hWnd, WM_DISPLAYCHANGE, 8, MAKELPARAM(800, 600));
  EXPECT_FALSE(g_context->IsWindowed());
  EXPECT_TRUE(g_context->IsReady());
  ASSERT_EQ(ShownMessageBoxes().size(), 1u);
  EXPECT_NE(ShownMessageBoxes()[0].text.find("full screen"), std::string::npos);
  // Full screen takes no notice of further changes.
  SendMessageA(g_hWnd, WM_DISPLAYCHANGE, 8, MAKELPARAM(800, 600));
  EXPECT_EQ(ShownMessageBoxes().size(), 1u);
  ShownMessageBoxes().clear();
  StopPlugin();
  TakeQuitMessage();
  display.desktopMode = FakeMode(1024, 768, 32);
  display.currentMode = display.desktopMode;
}

// A second change that comes while the first one's message box is up
// (inside its handler) waits until that handler returns, and the box is
// shown once.
int g_boxes = 0;
int WINAPI BoxWithAnotherChange(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  ++g_boxes;
  SendMessageA(g_hWnd, WM_DISPLAYCHANGE, 8, MAKELPARAM(800, 600));
  return RecordMessageBox(owner, text, caption, type);
}

TEST_F(WindowedPluginTest, DesktopChangeDuringAHandlerWaitsForIt) {
  ToWindow();
  FakeDisplay& display = world_.Display();
  display.desktopMode = FakeMode(800, 600, 8);
  display.currentMode = display.desktopMode;
  g_boxes = 0;
  g_platform.MessageBoxA = BoxWithAnotherChange;
  SendMessageA(g_hWnd, WM_DISPLAYCHANGE, 8, MAKELPARAM(800, 600));
  EXPECT_EQ(g_boxes, 1);
  EXPECT_FALSE(g_context->IsWindowed());
  EXPECT_TRUE(g_context->IsReady());
  ShownMessageBoxes().clear();
  StopPlugin();
  TakeQuitMessage();
  display.desktopMode = FakeMode(1024, 768, 32);
  display.currentMode = display.desktopMode;
}

}  // namespace

// A second monitor beside the primary one, with its own driver.
class WindowedTwoMonitorsTest : public WindowedPluginTest {
 protected:
  void AddDrivers() override {
    world_.offerEnumerateEx = true;
    world_.AddWineDriver();
    FakeDriverConfig second = FakeWineDriver();
    second.guid = GUID{0x5e1f0a2b, 0x1c3d, 0x4e5f, {0x80, 0x91, 0xa2, 0xb3, 0xc4, 0xd5, 0xe6, 0xf7}};
    second.name = std::string("\\\\.\\DISPLAY2");
    second.monitor = world_.AddMonitor(kSecondArea, "\\\\.\\DISPLAY2");
    world_.AddDriver(second);
  }
  static constexpr RECT kSecondArea = {1024, 0, 1824, 600};

  // Puts the window (not its client area) with its corner at x, y.
  void MoveTo(LONG x, LONG y) {
    SetWindowPos(g_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  bool OnSecond() { return IsMonitorDriver(g_context->driverInfo); }
};

// The picture follows the window onto the other monitor's driver when a
// drag is let go, not during it, and at once for a move by a program.
TEST_F(WindowedTwoMonitorsTest, TheMovedWindowTakesTheDriverOfItsMonitor) {
  ToWindow();
  ASSERT_FALSE(OnSecond());
  SendMessageA(g_hWnd, WM_ENTERSIZEMOVE, 0, 0);
  MoveTo(1100, 50);
  EXPECT_FALSE(OnSecond()) << "changed during the drag";
  SendMessageA(g_hWnd, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_TRUE(OnSecond());
  EXPECT_TRUE(g_context->IsWindowed());
  EXPECT_TRUE(g_context->IsReady());

  MoveTo(100, 100);
  EXPECT_FALSE(OnSecond()) << "a program's move back onto the primary monitor";
  EXPECT_TRUE(g_context->IsReady());
  RECT place = {};
  GetWindowRect(g_hWnd, &place);
  EXPECT_EQ(place.left, 100);
  EXPECT_EQ(place.top, 100);
}
