#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "d3dcontext/context_registry.h"

#include "window_fixture.h"

namespace {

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

// Every window with a context of its own draws with it: a host may hold
// more than one such window (a second copy of the library's windows in a
// test host, a window left from a failed change), and one window's context
// must not take another's place.
TEST_F(PluginWindowTest, SeveralWindowsKeepTheirOwnContexts) {
  constexpr int kWindows = 3;
  HWND windows[kWindows] = {};
  CountingScene scenes[kWindows];
  D3DContext contexts[kWindows];
  for (int i = 0; i < kWindows; ++i) {
    windows[i] = CreateWindowExA(0, kTestClass, "another window", kPluginStyle, 0, 0, 640, 480,
                                 nullptr, nullptr, instance_, nullptr);
    ASSERT_NE(windows[i], nullptr);
    MakeReadyWithoutObjects(&contexts[i], windows[i], &scenes[i], 640, 480);
  }
  Attach();
  for (int i = 0; i < kWindows; ++i) {
    SendMessageA(windows[i], WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(&contexts[i]));
    contexts[i].runFlags |= RUN_ACTIVE;
  }
  for (int i = 0; i < kWindows; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SendMessageA(windows[i], WM_D3D_GET_CONTEXT, 0, 0),
              reinterpret_cast<LRESULT>(&contexts[i]));
    RenderPluginWindow(windows[i]);
    EXPECT_EQ(scenes[i].renders, 1) << "the window does not draw with its own context";
  }
  RenderPluginWindow(window_);
  EXPECT_EQ(scene_.renders, 1) << "the first window lost its context";
  for (HWND window : windows) DestroyWindow(window);
  TakeQuitMessage();
}

// A context freed without its teardown (its owner forgot it) is not used:
// its memory may still read as a ready context of this window.
TEST_F(PluginWindowTest, AContextFreedWithoutItsDetachIsNotUsed) {
  alignas(D3DContext) unsigned char memory[sizeof(D3DContext)];
  D3DContext* context = new (memory) D3DContext();
  MakeReadyWithoutObjects(context, window_, &scene_, 640, 480);
  SendMessageA(window_, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(context));
  context->runFlags |= RUN_ACTIVE;
  RenderPluginWindow(window_);
  ASSERT_EQ(scene_.renders, 1);
  context->~D3DContext();
  RenderPluginWindow(window_);
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);
  EXPECT_EQ(scene_.renders, 1) << "drew with a freed context";
  EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(window_, WM_D3D_IS_READY, 0, 0), 0);
}

// The mark a teardown sets while it sends its detach goes with the detach:
// left standing, it would let anyone who names the context detach it once
// it is attached again.
TEST_F(PluginWindowTest, AfterATeardownOnlyTheNextTeardownDetaches) {
  Attach();
  context_.Teardown();
  MakeReadyWithoutObjects(&context_, window_, &scene_, 640, 480);
  Attach();
  const LRESULT self = reinterpret_cast<LRESULT>(&context_);
  SendMessageA(window_, WM_D3D_DETACH, 0, self);
  EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), self) << "detached from outside";
  context_.Teardown();
  EXPECT_EQ(SendMessageA(window_, WM_D3D_GET_CONTEXT, 0, 0), 0) << "the teardown did not detach";
  context_.readyFlags = READY_ALL;
}

}  // namespace
