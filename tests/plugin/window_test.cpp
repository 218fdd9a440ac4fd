#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "d3dcontext/context.h"
#include "d3dcontext/context_registry.h"
#include "plugin/startup.h"
#include "base/vis_module.h"
#include "plugin_test_support.h"
#include "scene/effects.h"
#include "ui/plugin_window.h"
#include "ui/resource.h"

namespace {

constexpr char kTestClass[] = "ZarnWindowUnderTest";
constexpr DWORD kPluginStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

VisModule g_testModule = {};

BOOL WINAPI NoThreadInfo(DWORD, GUITHREADINFO*) {
  return FALSE;
}

// Another thread of the process asks the window for its context and tries
// to detach it, with the answer and with the context's real address.
struct Stranger {
  HWND window;
  LPARAM context;
  LRESULT answer;
};

DWORD WINAPI AskAndDetach(void* param) {
  auto* stranger = static_cast<Stranger*>(param);
  stranger->answer = SendMessageA(stranger->window, WM_D3D_GET_CONTEXT, 0, 0);
  for (LPARAM named : {static_cast<LPARAM>(stranger->answer), stranger->context}) {
    SendMessageA(stranger->window, WM_D3D_DETACH, 0, named);
    PostMessageA(stranger->window, WM_D3D_DETACH, 0, named);
  }
  return 0;
}

// Dispatches what was posted to this thread's windows.
void DispatchPosted() {
  MSG message;
  for (int i = 0; i < 10000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (message.message == WM_QUIT) continue;
    DispatchMessageA(&message);
  }
}

// The window's client area as 0xRRGGBB values, row by row from the top.
std::vector<COLORREF> CaptureClient(HWND window, const RECT& client) {
  std::vector<COLORREF> pixels;
  HDC windowDc = GetDC(window);
  HDC memoryDc = CreateCompatibleDC(windowDc);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memoryDc, bitmap);
    if (BitBlt(memoryDc, 0, 0, client.right, client.bottom, windowDc, 0, 0, SRCCOPY)) {
      const auto* words = static_cast<const DWORD*>(bits);
      pixels.assign(words, words + client.right * client.bottom);
      for (COLORREF& p : pixels) p &= 0xFFFFFF;
    }
    SelectObject(memoryDc, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memoryDc);
  ReleaseDC(window, windowDc);
  return pixels;
}

class PluginWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = PluginWndProc;
    windowClass.hInstance = instance_;
    windowClass.lpszClassName = kTestClass;
    // No background brush: the default erase then reports that it erased nothing.
    RegisterClassA(&windowClass);
    host_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 700, 600, 100, 100, nullptr, nullptr,
                            instance_, nullptr);
    ASSERT_NE(host_, nullptr);
    g_testModule.hostWindow = host_;
    g_arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    g_minimized = 0;
    savedPrimitiveType_ = g_carpetPrimitiveType;
    RecordMessageBoxes();
    PlayMenuLoops();
    NewWindow();
  }

  void TearDown() override {
    CloseWindow();
    DestroyWindow(host_);
    DrainMessages();
    EXPECT_TRUE(ShownMessageBoxes().empty()) << ShownMessageBoxTexts();
    ResetPlatform();
    g_minimized = 0;
    g_carpetPrimitiveType = savedPrimitiveType_;
    g_currentModule = nullptr;
    g_hWnd = nullptr;
  }

  // A fresh, visible window with a fresh unattached context that is ready.
  void NewWindow() {
    CloseWindow();
    window_ = CreateWindowExA(0, kTestClass, "window under test", kPluginStyle, 0, 0, 640, 480,
                              nullptr, nullptr, instance_, nullptr);
    ASSERT_NE(window_, nullptr);
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
    scene_ = CountingScene();
    context_ = D3DContext();
    MakeReadyWithoutObjects(&context_, window_, &scene_, 640, 480);
    g_minimized = 0;
  }

  void CloseWindow() {
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
    context_.backBuffer = nullptr;
    TakeQuitMessage();
  }

  // Attaches the context and makes it count as active whatever window the
  // desktop has activated.
  void Attach() {
    SendMessageA(window_, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(&context_));
    ASSERT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0),
              reinterpret_cast<LRESULT>(&context_));
    context_.runFlags |= RUN_ACTIVE;
  }

  RECT WindowRect() const {
    RECT rect = {};
    GetWindowRect(window_, &rect);
    return rect;
  }

  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  HWND host_ = nullptr;
  CountingScene scene_;
  D3DContext context_;
  D3DPRIMITIVETYPE savedPrimitiveType_ = D3DPT_LINESTRIP;
};

// The window may draw only with an attached, active, unpaused, ready context
// while it is not minimized; the render entry and the paint handler agree.
TEST_F(PluginWindowTest, DrawsOnlyWhenEveryConditionHolds) {
  struct Case {
    const char* name;
    bool attach;
    DWORD runFlags;
    DWORD pauseCount;
    DWORD readyFlags;
    int minimized;
    bool draws;
  };
  const Case cases[] = {
      {"all conditions hold", true, RUN_ZBUFFER | RUN_ACTIVE, 0, READY_ALL, 0, true},
      {"no context attached", false, RUN_ZBUFFER | RUN_ACTIVE, 0, READY_ALL, 0, false},
      {"application inactive", true, RUN_ZBUFFER, 0, READY_ALL, 0, false},
      {"paused for a menu", true, RUN_ZBUFFER | RUN_ACTIVE, 1, READY_ALL, 0, false},
      {"viewport missing", true, RUN_ZBUFFER | RUN_ACTIVE, 0, READY_ALL & ~READY_VIEWPORT, 0,
       false},
      {"mode only", true, RUN_ZBUFFER | RUN_ACTIVE, 0, READY_DIRECTDRAW | READY_MODE, 0, false},
      {"minimized", true, RUN_ZBUFFER | RUN_ACTIVE, 0, READY_ALL, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWindow();
    if (c.attach) Attach();
    context_.runFlags = c.runFlags;
    context_.pauseCount = c.pauseCount;
    context_.readyFlags = c.readyFlags;
    g_minimized = c.minimized;

    RenderPluginWindow(window_);
    EXPECT_EQ(scene_.renders, c.draws ? 1 : 0) << "render entry";

    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    EXPECT_EQ(scene_.renders, c.draws ? 2 : 0) << "paint handler";
    context_.readyFlags = READY_ALL;  // lets the fixture detach cleanly
  }
}

TEST_F(PluginWindowTest, RenderEntryIgnoresMissingAndDestroyedWindows) {
  Attach();
  HWND gone = window_;
  CloseWindow();
  RenderPluginWindow(nullptr);
  RenderPluginWindow(gone);
  EXPECT_EQ(scene_.renders, 0);
}

// Black client area, "Wait..." centred in white, nothing else.
TEST_F(PluginWindowTest, WaitScreenIsBlackWithCentredWhiteText) {
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);

  RECT client = {};
  GetClientRect(window_, &client);
  std::vector<COLORREF> pixels = CaptureClient(window_, client);
  ASSERT_FALSE(pixels.empty());
  // Text may be smoothed: grey pixels count as text, coloured ones do not.
  int white = 0, coloured = 0;
  LONG minX = client.right, maxX = -1, minY = client.bottom, maxY = -1;
  for (LONG y = 0; y < client.bottom; ++y) {
    for (LONG x = 0; x < client.right; ++x) {
      COLORREF pixel = pixels[y * client.right + x];
      if (pixel == 0x000000) continue;
      BYTE r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
      if (r != g || g != b) ++coloured;
      if (pixel == 0xFFFFFF) ++white;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  HDC dc = GetDC(window_);
  SIZE extent = {};
  GetTextExtentPoint32A(dc, "Wait...", 7, &extent);
  ReleaseDC(window_, dc);

  EXPECT_GT(white, 20) << "no white text";
  EXPECT_EQ(coloured, 0) << "pixels that are neither black, grey nor white";
  LONG textLeft = (client.right - extent.cx) / 2, textTop = (client.bottom - extent.cy) / 2;
  EXPECT_GE(minX, textLeft);
  EXPECT_LE(maxX, textLeft + extent.cx);
  EXPECT_GE(minY, textTop);
  EXPECT_LE(maxY, textTop + extent.cy);
  EXPECT_EQ(scene_.renders, 0);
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

TEST_F(PluginWindowTest, SizeMessagesFollowMinimizing) {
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
    scene_.restores = 0;
    g_minimized = c.before;
    EXPECT_EQ(SendMessageA(window_, WM_SIZE, c.sizeType, MAKELPARAM(640, 480)), 0);
    EXPECT_EQ(g_minimized, c.after);
    EXPECT_EQ(scene_.restores, c.restores);
  }
  // Without a context the restore has nothing to restore.
  context_.Teardown();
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
    info.ptMinTrackSize = {11, 12};
    info.ptMaxTrackSize = {13, 14};
    SendMessageA(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    POINT wantMin = c.answers ? POINT{c.mode.right, c.mode.bottom} : POINT{11, 12};
    POINT wantMax = c.answers ? POINT{c.mode.right, c.mode.bottom} : POINT{13, 14};
    EXPECT_EQ(info.ptMinTrackSize.x, wantMin.x);
    EXPECT_EQ(info.ptMinTrackSize.y, wantMin.y);
    EXPECT_EQ(info.ptMaxTrackSize.x, wantMax.x);
    EXPECT_EQ(info.ptMaxTrackSize.y, wantMax.y);
    context_.readyFlags = READY_ALL;
  }
}

TEST_F(PluginWindowTest, WindowStaysOnTheModeRectangle) {
  struct Case {
    const char* name;
    DWORD readyFlags;
    RECT mode;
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
  EXPECT_EQ(pos.x, 5);
  EXPECT_EQ(pos.cx, 7);
  EXPECT_EQ(pos.flags, static_cast<UINT>(SWP_NOZORDER));
}

TEST_F(PluginWindowTest, QueriesAnswerFromTheAttachedContext) {
  auto* surface = reinterpret_cast<IDirectDrawSurface*>(0x5a5a0);
  context_.backBuffer = surface;
  struct Expect {
    LRESULT ready, context, surface;
  };
  auto check = [&](const char* name, Expect e) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SendMessageA(window_, WM_D3D_IS_READY, 0, 0), e.ready);
    EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), e.context);
    EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_SURFACE, 0, 0), e.surface);
  };
  const LRESULT self = reinterpret_cast<LRESULT>(&context_);
  const LRESULT back = reinterpret_cast<LRESULT>(surface);

  check("nothing attached", {0, 0, 0});
  context_.readyFlags = READY_ALL & ~READY_DEVICE;
  SendMessageA(window_, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(&context_));
  check("a context that is not ready is not kept", {0, 0, 0});
  SendMessageA(window_, WM_D3D_ATTACH, 0, 0);
  check("a null context is ignored", {0, 0, 0});
  context_.readyFlags = READY_ALL;
  SendMessageA(window_, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(&context_));
  check("ready and attached", {1, self, back});
  context_.readyFlags = READY_DIRECTDRAW | READY_MODE;
  check("attached while a change rebuilds", {0, self, back});
  for (UINT changed : {WM_D3D_DRIVER_CHANGED, WM_D3D_MODE_CHANGED, WM_D3D_DEVICE_CHANGED}) {
    EXPECT_EQ(SendMessageA(window_, changed, 0, 0), 0);
  }
  check("change messages leave it attached", {0, self, back});
  context_.backBuffer = nullptr;  // not a surface: the teardown would release it
  context_.Teardown();
  check("detached by its teardown", {0, 0, 0});
  context_.readyFlags = READY_ALL;
}

// Any window of any process can send the context messages with any
// pointer: the window takes only a context of this library that still
// exists and was made for it, and only that context takes itself away.
TEST_F(PluginWindowTest, TakesOnlyAListedContextMadeForThisWindow) {
  // A copy of the ready context's bytes reads as ready, but no context was
  // made there.
  alignas(D3DContext) unsigned char lookalike[sizeof(D3DContext)];
  const auto* bytes = reinterpret_cast<const unsigned char*>(&context_);
  std::copy(bytes, bytes + sizeof(D3DContext), lookalike);
  // A context that is gone: its memory still reads as ready.
  alignas(D3DContext) unsigned char freed[sizeof(D3DContext)];
  D3DContext* gone = new (freed) D3DContext();
  MakeReadyWithoutObjects(gone, window_, &scene_, 640, 480);
  gone->~D3DContext();
  // A live, ready context, but of another window.
  D3DContext other;
  MakeReadyWithoutObjects(&other, host_, &scene_, 640, 480);

  struct Case {
    const char* name;
    const void* context;
  };
  const Case strangers[] = {
      {"a copy of a context's bytes", lookalike},
      {"a context that was freed", freed},
      {"another window's context", &other},
  };
  for (const Case& c : strangers) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SendMessageA(window_, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(c.context)), 0);
    EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), 0) << "taken as the context";
  }

  Attach();
  const LRESULT self = reinterpret_cast<LRESULT>(&context_);
  for (const Case& c : strangers) {
    SCOPED_TRACE(c.name);
    SendMessageA(window_, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(c.context));
    EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), self) << "attach replaced it";
    SendMessageA(window_, WM_D3D_DETACH, 0, reinterpret_cast<LPARAM>(c.context));
    EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), self) << "detach took it away";
  }
  for (LPARAM junk : {static_cast<LPARAM>(0), static_cast<LPARAM>(12345)}) {
    SendMessageA(window_, WM_D3D_DETACH, 0, junk);
    EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), self) << "detach " << junk;
  }
  RenderPluginWindow(window_);
  EXPECT_EQ(scene_.renders, 1) << "the window no longer draws";
}

// The context's pointer leaves the window's thread to nobody, and only the
// context itself, from its teardown, takes itself away: a detach sent or
// posted by anyone else, even naming the right address, is ignored.
TEST_F(PluginWindowTest, OnlyTheContextItselfDetachesIt) {
  Attach();
  ValidateRect(window_, nullptr);
  const LRESULT self = reinterpret_cast<LRESULT>(&context_);
  Stranger stranger = {window_, self, -1};
  HANDLE thread = CreateThread(nullptr, 0, AskAndDetach, &stranger, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const bool ended = TakeSentMessagesUntilEnded(thread, 10000);
  CloseHandle(thread);
  ASSERT_TRUE(ended) << "the other thread's messages did not come back";
  DispatchPosted();
  EXPECT_EQ(stranger.answer, 0) << "the context's pointer went to another thread";
  EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), self) << "detached from outside";

  EXPECT_EQ(SendMessageA(window_, WM_D3D_DETACH, 0, self), 0);
  EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), self) << "a detach not of the context";
  RenderPluginWindow(window_);
  EXPECT_EQ(scene_.renders, 1) << "the window no longer draws";

  context_.Teardown();
  EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), 0) << "the teardown did not detach";
  context_.readyFlags = READY_ALL;
}

// Any process can write the window's user data: the window keeps its
// context elsewhere, and every handler that uses the context goes on
// working with the attached one.
TEST_F(PluginWindowTest, WhatOthersWriteToTheUserDataIsNotUsed) {
  Attach();
  alignas(D3DContext) unsigned char lookalike[sizeof(D3DContext)];
  const auto* bytes = reinterpret_cast<const unsigned char*>(&context_);
  std::copy(bytes, bytes + sizeof(D3DContext), lookalike);
  const LRESULT self = reinterpret_cast<LRESULT>(&context_);
  for (LONG_PTR junk : {static_cast<LONG_PTR>(0), static_cast<LONG_PTR>(0x0BADF00D),
                        reinterpret_cast<LONG_PTR>(lookalike)}) {
    SCOPED_TRACE(junk);
    SetWindowLongPtrA(window_, GWLP_USERDATA, junk);
    SendMessageA(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    HDC dc = GetDC(window_);
    SendMessageA(window_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(window_, dc);
    MINMAXINFO info = {};
    SendMessageA(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    SetWindowPos(window_, nullptr, 10, 10, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    g_minimized = 1;
    SendMessageA(window_, WM_SIZE, SIZE_RESTORED, 0);
    SendMessageA(window_, WM_ACTIVATEAPP, TRUE, 0);
    SendMessageA(window_, WM_ENTERMENULOOP, FALSE, 0);
    SendMessageA(window_, WM_EXITMENULOOP, FALSE, 0);
    SendMessageA(window_, WM_D3D_GET_SURFACE, 0, 0);
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);

    EXPECT_EQ(SendMessageA(window_, WM_D3D_IS_READY, 0, 0), 1);
    EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), self);
    EXPECT_EQ(info.ptMaxTrackSize.x, 640) << "the mode size did not come from the context";
    RECT rect = WindowRect();
    EXPECT_EQ(rect.right - rect.left, 640) << "the window left the mode's rectangle";
    EXPECT_EQ(context_.pauseCount, 0u);
    const int before = scene_.renders;
    RenderPluginWindow(window_);
    EXPECT_EQ(scene_.renders, before + 1) << "the window no longer draws";
  }
}

TEST(ContextRegistry, ListsEachContextWhileItExists) {
  auto* heap = new D3DContext();
  const void* address = heap;
  EXPECT_TRUE(IsRegisteredContext(address));
  {
    D3DContext local;
    EXPECT_TRUE(IsRegisteredContext(&local));
    EXPECT_TRUE(IsRegisteredContext(address));
    // An assignment leaves the listing of both alone.
    local = D3DContext();
    EXPECT_TRUE(IsRegisteredContext(&local));
  }
  delete heap;
  EXPECT_FALSE(IsRegisteredContext(address));
  EXPECT_FALSE(IsRegisteredContext(nullptr));
}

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

TEST_F(PluginWindowTest, AttachTakesTheActivityFromTheActiveWindow) {
  SetForegroundWindow(window_);
  SetActiveWindow(window_);
  if (GetActiveWindow() != window_) GTEST_SKIP() << "the desktop would not activate the window";
  context_.runFlags = RUN_ZBUFFER;
  SendMessageA(window_, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(&context_));
  EXPECT_EQ(context_.runFlags, RUN_ZBUFFER | RUN_ACTIVE);

  ShowWindow(host_, SW_SHOW);
  SetActiveWindow(host_);
  ASSERT_NE(GetActiveWindow(), window_);
  SendMessageA(window_, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(&context_));
  EXPECT_EQ(context_.runFlags, static_cast<DWORD>(RUN_ZBUFFER));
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

TEST_F(PluginWindowTest, BackgroundIsNotErasedWhileLive) {
  Attach();
  HDC dc = GetDC(window_);
  EXPECT_EQ(SendMessageA(window_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  context_.pauseCount = 1;
  // The default erase has no class brush to erase with.
  EXPECT_EQ(SendMessageA(window_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
  context_.pauseCount = 0;
  ReleaseDC(window_, dc);
}

TEST_F(PluginWindowTest, DestroyTearsTheContextDownAndForgetsTheWindow) {
  struct Case {
    const char* name;
    bool isPluginWindow;  // g_hWnd names this window
  };
  for (const Case& c : {Case{"the plug-in window", true}, Case{"another window", false}}) {
    SCOPED_TRACE(c.name);
    NewWindow();
    Attach();
    g_hWnd = c.isPluginWindow ? window_ : host_;
    HWND window = window_;
    DestroyWindow(window);
    EXPECT_EQ(scene_.releases, 1) << "context not torn down";
    EXPECT_EQ(context_.readyFlags, 0u);
    EXPECT_EQ(context_.window, nullptr) << "the context keeps the destroyed window's handle";
    EXPECT_EQ(g_hWnd, c.isPluginWindow ? nullptr : host_);
    EXPECT_TRUE(TakeQuitMessage()) << "no WM_QUIT posted";
  }
  g_hWnd = nullptr;
}

// A context that a failed change has torn down is no longer attached, but
// it is still the plug-in's, and shutdown will tear it down once more: it
// must not keep the handle either.
TEST_F(PluginWindowTest, DestroyLeavesThePluginsDetachedContextWithoutTheHandle) {
  g_context = &context_;
  DestroyWindow(window_);
  EXPECT_EQ(context_.window, nullptr) << "the context keeps the destroyed window's handle";
  EXPECT_EQ(scene_.releases, 0) << "a context that was not attached was torn down";
  EXPECT_TRUE(TakeQuitMessage());
  g_context = nullptr;
}

TEST_F(PluginWindowTest, MenuCommands) {
  struct Case {
    const char* name;
    WPARAM wParam;
    LPARAM lParam;
    bool closes;
  };
  const Case cases[] = {
      {"exit", IDM_EXIT, 0, true},
      {"exit from a control is not a menu command", IDM_EXIT, 1, false},
      {"about", IDM_ABOUT, 0, false},
      {"modes", IDM_MODES, 0, false},
      {"drivers", IDM_DRIVERS, 0, false},
      {"devices", IDM_DEVICES, 0, false},
      {"unknown", 40077, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWindow();
    Attach();
    SendMessageA(window_, WM_COMMAND, c.wParam, c.lParam);
    EXPECT_EQ(IsWindow(window_) == 0, c.closes);
    EXPECT_EQ(TakeQuitMessage(), c.closes);
  }
}

}  // namespace
