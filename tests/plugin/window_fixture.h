#pragma once

// The fixture of the window tests: a window of the plug-in's procedure, a
// host window beside it, and a context that reads as ready without holding
// any DirectX object.

#include <gtest/gtest.h>

#include <windows.h>

#include "base/current_module.h"
#include "d3dcontext/context.h"
#include "plugin/startup.h"
#include "plugin_test_support.h"
#include "scene/effects.h"
#include "ui/plugin_window.h"

inline constexpr char kTestClass[] = "ZarnWindowUnderTest";
inline constexpr DWORD kPluginStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

inline VisModule g_testModule = {};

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
