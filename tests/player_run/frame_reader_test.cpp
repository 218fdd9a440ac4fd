#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/platform.h"
#include "base/plugin_messages.h"
#include "demo/capture.h"
#include "demo/player_plugin.h"
#include "fakes/fake_core.h"
#include "fakes/fake_surface.h"
#include "fakes/fake_world.h"
#include "host/host_window.h"
#include "host/plugin_ids.h"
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

// What a stand-in for the plug-in's window hands out as its back buffer.
IDirectDrawSurface* g_handedOut = nullptr;

LRESULT CALLBACK StandInWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_D3D_GET_SURFACE) return reinterpret_cast<LRESULT>(g_handedOut);
  return DefWindowProcA(window, message, wParam, lParam);
}

// The reader against fake DirectDraw objects: a window of the plug-in's
// class on this thread hands out an off-screen surface of a fake
// DirectDraw object as its back buffer. Whatever the reader takes it gives
// back: when the test has let go of its own objects nothing is alive.
class FrameReaderOnFakes : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeResetAll();
    FakeLive::KeepReleased(true);
    world_.AddWineDriver();
    world_.Install();
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = StandInWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kPluginWindowClass;
    ASSERT_NE(RegisterClassA(&windowClass), 0) << GetLastError();
    window_ = CreateWindowA(kPluginWindowClass, kPluginWindowTitle, WS_POPUP, 0, 0, 64, 64,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(g_platform.DirectDrawCreate(nullptr, &directDraw_, nullptr), DD_OK);
    ASSERT_EQ(directDraw_->SetCooperativeLevel(window_, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = 640;
    desc.dwHeight = 480;
    ASSERT_EQ(directDraw_->CreateSurface(&desc, &backBuffer_, nullptr), DD_OK);
    g_handedOut = backBuffer_;
  }

  void TearDown() override {
    g_handedOut = nullptr;
    if (backBuffer_ != nullptr) backBuffer_->Release();
    if (directDraw_ != nullptr) directDraw_->Release();
    if (window_ != nullptr) DestroyWindow(window_);
    UnregisterClassA(kPluginWindowClass, GetModuleHandleA(nullptr));
    world_.Uninstall();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    EXPECT_TRUE(FakeLive::Misuses().empty()) << FakeLive::Misuses().front();
    FakeResetAll();
  }

  FakeWorld world_;
  HWND window_ = nullptr;
  IDirectDraw* directDraw_ = nullptr;
  IDirectDrawSurface* backBuffer_ = nullptr;
};

// The copy is made once, on the DirectDraw object of the surface handed
// out, in system memory and of the frame's shape; each Copy is one Blt of
// the whole back buffer into it.
TEST_F(FrameReaderOnFakes, EachCopyIsOneBltIntoASystemMemorySurfaceOfTheFramesDirectDraw) {
  FrameReader reader;
  std::string error;
  ASSERT_EQ(reader.Copy(&error), FrameReader::Result::kDone) << error;
  ASSERT_EQ(reader.Copy(&error), FrameReader::Result::kDone) << error;
  ASSERT_TRUE(reader.HoldsCopy());
  ASSERT_EQ(FakeJournal::Count("ddraw", "CreateSurface"), 2) << "the test's surface and one copy";
  FakeSurface* copy = nullptr;
  for (FakeSurface* surface : world_.Display().surfaces) {
    if (surface != backBuffer_) copy = surface;
  }
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->Caps() & DDSCAPS_SYSTEMMEMORY, 0u);
  EXPECT_EQ(copy->Width(), 640u);
  EXPECT_EQ(copy->Height(), 480u);
  ASSERT_EQ(copy->Blts().size(), 2u);
  EXPECT_EQ(static_cast<IDirectDrawSurface*>(copy->Blts()[1].source), backBuffer_);
  EXPECT_EQ(copy->Blts()[1].flags, static_cast<DWORD>(DDBLT_WAIT));
  reader.Release();
  EXPECT_FALSE(reader.HoldsCopy());
}

// The copy, lost with a display mode set since (the back buffer shown
// again), is restored before the next Blt, and only then; a copy that
// cannot be restored loses the frame.
TEST_F(FrameReaderOnFakes, ALostCopyIsRestoredBeforeItsBltAndOnlyThen) {
  FrameReader reader;
  std::string error;
  ASSERT_EQ(reader.Copy(&error), FrameReader::Result::kDone) << error;
  FakeSurface* copy = nullptr;
  for (FakeSurface* surface : world_.Display().surfaces) {
    if (surface != backBuffer_) copy = surface;
  }
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(reader.Copy(&error), FrameReader::Result::kDone) << error;
  EXPECT_EQ(copy->Restores(), 0) << "a copy that was not lost was restored";

  copy->MarkLost();
  ASSERT_EQ(reader.Copy(&error), FrameReader::Result::kDone) << error;
  EXPECT_EQ(copy->Restores(), 1);
  EXPECT_EQ(copy->Blts().size(), 3u);

  copy->MarkLost();
  FakeFailures::Add({"surface", "Restore", DDERR_WRONGMODE});
  EXPECT_EQ(reader.Copy(&error), FrameReader::Result::kLost);
  EXPECT_EQ(copy->Blts().size(), 3u) << "a Blt into a copy that is still lost";
  FakeFailures::Reset();
}

// Each way the copy cannot be made or filled fails the Copy with a line
// naming the call, and leaves nothing of the reader's alive.
TEST_F(FrameReaderOnFakes, ACopyThatCannotBeMadeFailsWithTheCallAndLeavesNothingHeld) {
  struct Case {
    const char* what;
    FakeFailRule rule;
    const char* error;  // the start of the reader's line
    bool holdsCopy;
  };
  const Case cases[] = {
      {"no IDirectDrawSurface2", {"surface", "QueryInterface", E_NOINTERFACE},
       "the surface has no IDirectDrawSurface2: 0x80004002", false},
      {"GetDDInterface fails", {"surface2", "GetDDInterface", DDERR_GENERIC},
       "GetDDInterface failed: 0x80004005", false},
      // A broken driver may leave something behind a failure: here the
      // handed-out surface, which answers no IDirectDraw.
      {"GetDDInterface fails and leaves junk behind",
       {"surface2", "GetDDInterface", DDERR_GENERIC, 0, 1, backBuffer_},
       "GetDDInterface failed: 0x80004005", false},
      {"GetDDInterface answers success and no object", {"surface2", "GetDDInterface", DD_OK},
       "GetDDInterface failed: 0x00000000", false},
      {"the owner is no IDirectDraw", {"ddraw", "QueryInterface", E_NOINTERFACE},
       "the surface's owner is no IDirectDraw: 0x80004002", false},
      {"no surface for the copy", {"ddraw", "CreateSurface", DDERR_OUTOFMEMORY},
       "cannot make a surface to copy the frame into: 0x8007000e", false},
      {"the Blt fails", {"surface", "Blt", DDERR_GENERIC}, "Blt failed: 0x80004005", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFailures::Reset();
    FakeFailures::Add(c.rule);
    FrameReader reader;
    std::string error;
    EXPECT_EQ(reader.Copy(&error), FrameReader::Result::kFailed);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(reader.HoldsCopy(), c.holdsCopy);
    reader.Release();
    FakeFailures::Reset();
    // Only the test's own surface is left.
    EXPECT_EQ(world_.Display().surfaces.size(), 1u);
    EXPECT_EQ(FakeLive::Count(), 2) << "alive: " << FakeLive::Describe();
  }
}

}  // namespace
