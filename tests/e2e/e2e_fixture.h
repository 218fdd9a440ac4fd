#pragma once

// What the end-to-end tests share: the built library loaded once per
// suite, the plug-in window found by its class and title, and the picture
// read back from the back buffer.

#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <string>
#include <vector>

#include "base/plugin_messages.h"
#include "player.h"

constexpr char kClassName[] = "ZarnWinampPlugin";
constexpr char kTitle[] = "Zarn Plug-in";
constexpr int kFrames = 200;

HWND PluginWindow();

// Which pixels of the back buffer are not black.
struct Image {
  int width = 0, height = 0, bits = 0;
  std::vector<unsigned char> lit;
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && lit[y * width + x] != 0;
  }
  int Count() const {
    int n = 0;
    for (unsigned char v : lit) n += v;
    return n;
  }
  // A picture of the lit pixels, for looking at a failure.
  void Save(const std::string& name) const;
};

// On the player's thread: the back buffer that the window hands out. After
// a flip it holds the frame before the last, which equals the last one
// while the waveform stays the same.
std::string ReadBackBuffer(Image* image);

class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dll_ = new PluginDll();
    std::string error;
    if (!dll_->Load(&error)) {
      loadError_ = error;
      delete dll_;
      dll_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    if (dll_ != nullptr) dll_->Unload();
    delete dll_;
    dll_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(dll_, nullptr) << loadError_;
    desktopWidth_ = GetSystemMetrics(SM_CXSCREEN);
    desktopHeight_ = GetSystemMetrics(SM_CYSCREEN);
  }
  void TearDown() override {
    EXPECT_EQ(PluginWindow(), nullptr) << "plug-in window left behind";
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth_) << "desktop mode not restored";
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), desktopHeight_);
  }

  // Starts the run and waits until its init succeeded and 'frames' render
  // calls were made; the plug-in window then goes to *window if asked for.
  // Call through ASSERT_NO_FATAL_FAILURE.
  static void StartDrawing(PlayerRun& run, int frames, HWND* window = nullptr);

  // Runs a module with constant samples for a few hundred frames and reads
  // the picture back.
  void RenderAndRead(int module, signed char left, signed char right, Image* image);

  static PluginDll* dll_;
  static std::string loadError_;
  int desktopWidth_ = 0, desktopHeight_ = 0;
};
