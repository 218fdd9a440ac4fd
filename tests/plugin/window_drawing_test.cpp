/*
 * Sends real Win32 messages to the plug-in window and checks what it paints, answers and tears
 * down. Most tests attach the fixture's context_ to window_, put its flags in the state under
 * test, and then read the counters in scene_, the replies to the query messages or the captured
 * pixels. Tests that leave context_ not ready set READY_ALL again before they end, because the
 * fixture still has to detach it. Tests that point g_hWnd or g_context at fixture objects reset
 * them to null for the tests that follow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/resource.h"

#include "window_fixture.h"

namespace {

// The window's client area as 0xRRGGBB values, row by row from the top.
std::vector<COLORREF> CaptureClient(HWND window, const RECT& client) {
  // Stays empty when the bitmap cannot be created or the copy fails, so callers must check for
  // that before they index it.
  std::vector<COLORREF> pixels;
  HDC windowDc = GetDC(window);
  HDC memoryDc = CreateCompatibleDC(windowDc);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = client.right;
  // The negative height makes a top-down bitmap, so row 0 is the top one. At 32 bits a pixel the
  // rows have no padding, and the pixels can be copied out as one run of width * height words.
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
      // The top byte of each word is not part of the colour; clearing it lets callers compare with
      // 0xFFFFFF exactly.
      for (COLORREF& p : pixels) p &= 0xFFFFFF;
    }
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memoryDc, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memoryDc);
  ReleaseDC(window, windowDc);
  return pixels;
}

// The window may draw only with an attached, active, unpaused, ready context
// while it is not minimized; the render entry and the paint handler agree.
TEST_F(PluginWindowTest, DrawsOnlyWhenEveryConditionHolds) {
  struct Case {
    const char* name;
    bool attach;
    DWORD runFlags;
    DWORD pauseCount;
    DWORD readyFlags;
    bool minimized;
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
    if (c.minimized) ShowWindow(window_, SW_MINIMIZE);
    // Set after the attach, which refuses a context that is not ready and sets RUN_ACTIVE from the
    // active window; set earlier, these values would be refused or overwritten.
    context_.runFlags = c.runFlags;
    context_.pauseCount = c.pauseCount;
    context_.readyFlags = c.readyFlags;

    RenderPluginWindow(window_);
    EXPECT_EQ(scene_.renders, c.draws ? 1 : 0) << "render entry";

    // UpdateWindow sends WM_PAINT at once, but just when there is an invalid region. The count
    // builds on the render entry's: a window that may draw goes from 1 to 2, another stays at 0.
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    EXPECT_EQ(scene_.renders, c.draws ? 2 : 0) << "paint handler";
    context_.readyFlags = READY_ALL;  // lets the fixture detach cleanly
  }
}

TEST_F(PluginWindowTest, RenderEntryIgnoresMissingAndDestroyedWindows) {
  Attach();
  // Copied while the window exists, so that the second render call passes a handle that is not
  // null but names no window.
  HWND gone = window_;
  CloseWindow();
  RenderPluginWindow(nullptr);
  RenderPluginWindow(gone);
  EXPECT_EQ(scene_.renders, 0);
}

// Black client area, "Wait..." centred in white, nothing else.
TEST_F(PluginWindowTest, WaitScreenIsBlackWithCentredWhiteText) {
  // Nothing is attached here, so the paint handler shows the wait screen and the scene's count
  // stays 0.
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);

  RECT client = {};
  GetClientRect(window_, &client);
  std::vector<COLORREF> pixels = CaptureClient(window_, client);
  ASSERT_FALSE(pixels.empty());
  // Text may be smoothed: grey pixels count as text, coloured ones do not.
  int white = 0, coloured = 0;
  // The bounds start inverted, so the first pixel that is not black sets all four. On an all-black
  // window they would still pass the position checks below; the count of white pixels is what
  // fails then.
  LONG minX = client.right, maxX = -1, minY = client.bottom, maxY = -1;
  for (LONG y = 0; y < client.bottom; ++y) {
    for (LONG x = 0; x < client.right; ++x) {
      COLORREF pixel = pixels[y * client.right + x];
      if (pixel == 0x000000) continue;
      BYTE r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
      // The words hold red and blue in the opposite order to COLORREF, so r and b are swapped
      // here; a test for equal channels gives the same result either way.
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
  // The same centring in whole pixels: a client 640 wide and a text 40 wide give a left edge of
  // 300, and text pixels may lie in columns 300 to 340.
  LONG textLeft = (client.right - extent.cx) / 2, textTop = (client.bottom - extent.cy) / 2;
  EXPECT_GE(minX, textLeft);
  EXPECT_LE(maxX, textLeft + extent.cx);
  EXPECT_GE(minY, textTop);
  EXPECT_LE(maxY, textTop + extent.cy);
  EXPECT_EQ(scene_.renders, 0);
}

TEST_F(PluginWindowTest, QueriesAnswerFromTheAttachedContext) {
  // A made-up address that is compared and not used as an object.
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
  // Readiness is judged when the attach arrives: this context lacks one flag and is refused.
  context_.readyFlags = READY_ALL & ~READY_DEVICE;
  SendMessageA(window_, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(&context_));
  check("a context that is not ready is not kept", {0, 0, 0});
  SendMessageA(window_, WM_D3D_ATTACH, 0, 0);
  check("a null context is ignored", {0, 0, 0});
  context_.readyFlags = READY_ALL;
  SendMessageA(window_, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(&context_));
  check("ready and attached", {1, self, back});
  // Losing readiness after the attach changes just the ready answer; the context and its surface
  // are still reported.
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

TEST_F(PluginWindowTest, BackgroundIsNotErasedWhileLive) {
  Attach();
  HDC dc = GetDC(window_);
  // The answer 1 tells Windows that the background is done, so nothing is erased under the scene.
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
    // WM_DESTROY is handled before DestroyWindow returns, so the results can be checked straight
    // away.
    DestroyWindow(window);
    EXPECT_EQ(scene_.releases, 1) << "context not torn down";
    EXPECT_EQ(context_.readyFlags, 0u);
    EXPECT_EQ(context_.window, nullptr) << "the context keeps the destroyed window's handle";
    // The global is cleared when it names the destroyed window; a handle to another window stays.
    EXPECT_EQ(g_hWnd, c.isPluginWindow ? nullptr : host_);
    EXPECT_TRUE(TakeQuitMessage()) << "no WM_QUIT posted";
  }
  g_hWnd = nullptr;
}

// A context that a failed change has torn down is no longer attached, but
// it is still the plug-in's, and shutdown will tear it down once more: it
// must not keep the handle either.
TEST_F(PluginWindowTest, DestroyLeavesThePluginsDetachedContextWithoutTheHandle) {
  // With no attach, the global is the one way from the window to this context.
  g_context = &context_;
  DestroyWindow(window_);
  EXPECT_EQ(context_.window, nullptr) << "the context keeps the destroyed window's handle";
  EXPECT_EQ(scene_.releases, 0) << "a context that was not attached was torn down";
  EXPECT_TRUE(TakeQuitMessage());
  g_context = nullptr;
}

TEST_F(PluginWindowTest, MenuCommands) {
  // For WM_COMMAND a zero lParam means a menu or accelerator, and a control sends its own handle
  // there; the 1 below stands in for such a handle.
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
    // Also takes the quit message out of the queue, so that one case's exit is not seen by the
    // next.
    EXPECT_EQ(TakeQuitMessage(), c.closes);
  }
}

// The send blocks this thread until the window's own thread has handled the message.
DWORD WINAPI SendDestroy(void* window) {
  SendMessageA(static_cast<HWND>(window), WM_DESTROY, 0, 0);
  return 0;
}

// Any process can send or post WM_DESTROY to the window: one that does not
// come from the window's destruction leaves the window, its context and
// the host's loop as they were.
TEST_F(PluginWindowTest, ADestroyMessageWithoutTheDestructionChangesNothing) {
  enum class From { ThisThread, Posted, AnotherThread };
  struct Case {
    const char* name;
    From from;
  };
  const Case cases[] = {
      {"sent on this thread", From::ThisThread},
      {"posted", From::Posted},
      {"sent from another thread", From::AnotherThread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWindow();
    Attach();
    // Clears the pending paint: dispatched along with the posted message, it would draw and spoil
    // the count of 1 expected at the end.
    ValidateRect(window_, nullptr);
    g_hWnd = window_;
    switch (c.from) {
      case From::ThisThread:
        SendMessageA(window_, WM_DESTROY, 0, 0);
        break;
      case From::Posted:
        PostMessageA(window_, WM_DESTROY, 0, 0);
        DispatchPosted();
        break;
      case From::AnotherThread: {
        HANDLE thread = CreateThread(nullptr, 0, SendDestroy, window_, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // Waiting without handling sent messages would deadlock, since the other thread waits for
        // this one to answer.
        const bool ended = TakeSentMessagesUntilEnded(thread, 10000);
        CloseHandle(thread);
        ASSERT_TRUE(ended) << "the other thread's message did not come back";
        break;
      }
    }
    EXPECT_EQ(g_hWnd, window_) << "the plug-in forgot its window";
    EXPECT_EQ(scene_.releases, 0) << "the context was torn down";
    EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), reinterpret_cast<LRESULT>(&context_));
    EXPECT_FALSE(TakeQuitMessage()) << "the host's loop was told to end";
    RenderPluginWindow(window_);
    EXPECT_EQ(scene_.renders, 1) << "the window no longer draws";
  }
  g_hWnd = nullptr;
}

}  // namespace
