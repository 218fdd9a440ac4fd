#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/plugin_messages.h"
#include "demo/capture.h"
#include "demo/player_plugin.h"
#include "host/host_window.h"
#include "host/plugin_library.h"
#include "support/build_path.h"

namespace {

// Handles what is queued for this thread's windows (the plug-in's), as the
// player's loop does between frames.
void HandleQueued() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Nothing to take before a copy was made: a failure that says so, with
// no frame.
TEST(FrameReader, ATakeBeforeAnyCopyFailsWithAReason) {
  FrameReader reader;
  const std::vector<unsigned char>* rgb = nullptr;
  int width = 0, height = 0, bits = 0;
  std::string error;
  EXPECT_EQ(reader.Take(&rgb, &width, &height, &bits, &error), FrameReader::Result::kFailed);
  EXPECT_EQ(error, "no frame copied");
  EXPECT_EQ(rgb, nullptr);
}

// The real plug-in in this process, drawing on this thread. A frame copied
// and not yet taken when the plug-in quits (its teardown lets its
// DirectDraw object go, as a change of driver does): the reader converts
// the copy and lets its surface go while the plug-in's window is told that
// its context goes, before the object goes; the frame is still there to
// take afterwards.
TEST(FrameReader, ACopyNotYetTakenIsReadAndLetGoBeforeThePluginsDirectDrawGoes) {
  Options options;
  options.dll = BuildPath("vis_zarn.dll");
  ScopedPluginLibrary library;
  std::string error;
  ASSERT_TRUE(LoadPlugin(options, &library, &error)) << error;
  VisModule* module = library.Module(0);
  ASSERT_NE(module, nullptr);
  HWND host = CreateHostWindow(GetModuleHandleA(nullptr));
  module->hostWindow = host;
  module->libraryInstance = library.module;
  module->sampleRate = 44100;
  module->channelCount = 2;
  ASSERT_EQ(module->onInit(module), 0);
  for (int frame = 0; frame < 3; ++frame) {
    HandleQueued();
    EXPECT_EQ(module->onRender(module), 0);
  }

  FrameReader reader;
  ASSERT_EQ(reader.Copy(&error), FrameReader::Result::kDone) << error;
  ASSERT_TRUE(reader.HoldsCopy());
  // The same message to another window of the thread is none of the
  // plug-in's going.
  SendMessageA(host, WM_D3D_DETACH, 0, 0);
  EXPECT_TRUE(reader.HoldsCopy()) << "a message to the host window let the copy go";
  module->onQuit(module);
  EXPECT_FALSE(reader.HoldsCopy()) << "the reader kept its surface past the plug-in's quit";

  const std::vector<unsigned char>* rgb = nullptr;
  int width = 0, height = 0, bits = 0;
  EXPECT_EQ(reader.Take(&rgb, &width, &height, &bits, &error), FrameReader::Result::kDone)
      << error;
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  if (rgb != nullptr) {
    EXPECT_EQ(rgb->size(), static_cast<size_t>(640 * 480 * 3));
  }
  DestroyWindow(host);
  HandleQueued();
}

}  // namespace
