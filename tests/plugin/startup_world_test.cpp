#include <gtest/gtest.h>

#include <string>

#include "catalogue/catalogue.h"
#include "d3dcontext/context.h"
#include "base/platform.h"
#include "fakes/fake_core.h"
#include "fakes/fake_world.h"
#include "plugin/startup.h"
#include "plugin_test_support.h"
#include "scene/scene.h"
#include "ui/plugin_window.h"

namespace {

BOOL WINAPI Windows2000(OSVERSIONINFOA* info) {
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->dwMajorVersion = 5;
  info->dwBuildNumber = 2195;
  return TRUE;
}

int WINAPI AnswerMessageBox(HWND, LPCSTR, LPCSTR, UINT) {
  return IDOK;
}

class StartupWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeResetAll();
    FreeCatalogue();
    world_.AddWineDriver();
    world_.Install();
    g_platform.GetVersionExA = Windows2000;
    g_hInstance = GetModuleHandleA(nullptr);
    host_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 700, 600, 100, 100, nullptr, nullptr,
                            g_hInstance, nullptr);
  }
  void TearDown() override {
    StopPlugin();
    DestroyWindow(host_);
    TakeQuitMessage();
    DrainMessages();
    FreeCatalogue();
    world_.Uninstall();
    g_hInstance = nullptr;
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    EXPECT_TRUE(FakeLive::Misuses().empty()) << FakeLive::Misuses().front();
  }

  FakeWorld world_;
  HWND host_ = nullptr;
};

// Start-up brings up the window with a ready context and the attached
// scene; shutdown takes all of it away, releasing every DirectX object;
// and the cycle can be repeated.
TEST_F(StartupWorldTest, StartsAndStopsRepeatedly) {
  for (int cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(StartPlugin(host_), 1);
    ASSERT_NE(g_hWnd, nullptr);
    EXPECT_EQ(FindWindowA("ZarnWinampPlugin", "Zarn Plug-in"), g_hWnd);
    EXPECT_EQ(GetWindow(g_hWnd, GW_OWNER), host_);
    EXPECT_TRUE(IsWindowVisible(g_hWnd));
    EXPECT_EQ(SendMessageA(g_hWnd, WM_D3D_IS_READY, 0, 0), 1);
    EXPECT_EQ(SendMessageA(g_hWnd, WM_D3D_GET_CONTEXT, 0, 0), reinterpret_cast<LRESULT>(g_context));
    ASSERT_NE(g_context, nullptr);
    ASSERT_NE(g_scene, nullptr);
    EXPECT_EQ(g_context->scene, g_scene);
    EXPECT_EQ(g_scene->context, g_context);
    EXPECT_NE(g_backgroundMaterial, nullptr) << "scene has no device objects";
    EXPECT_NE(g_arrowCursor, nullptr);

    EXPECT_EQ(StartPlugin(host_), 0) << "second instance started";
    HWND window = g_hWnd;

    EXPECT_TRUE(StopPlugin());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(g_hWnd, nullptr);
    EXPECT_EQ(g_context, nullptr);
    EXPECT_EQ(g_scene, nullptr);
    EXPECT_EQ(g_backgroundMaterial, nullptr);
    EXPECT_TRUE(TakeQuitMessage());
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    EXPECT_FALSE(StopPlugin()) << "a second shutdown found a class to unregister";
  }
}

// Released objects are kept and watched: shutdown releases each object
// exactly once and calls nothing on it afterwards. (Kept objects hold the
// fake display's exclusive mode, so this runs one cycle only.)
TEST_F(StartupWorldTest, ShutdownReleasesEachObjectOnce) {
  FakeLive::KeepReleased(true);
  ASSERT_EQ(StartPlugin(host_), 1);
  for (int frame = 0; frame < 3; ++frame) RenderPluginWindow(g_hWnd);
  EXPECT_TRUE(StopPlugin());
  EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
}

// Whichever DirectX call of start-up fails, start-up either comes up whole
// or leaves nothing of its own: no window, class, context, scene or live
// DirectX object, so that the next start-up can succeed.
TEST_F(StartupWorldTest, AnyFailingCallLeavesAWholeStartOrNothing) {
  // A driver without IDirectDraw2 says so in a message box.
  g_platform.MessageBoxA = AnswerMessageBox;
  FakeFailures::Reset();
  ASSERT_EQ(StartPlugin(host_), 1);
  const int calls = FakeFailures::CallCount();
  ASSERT_GT(calls, 0);
  ASSERT_TRUE(StopPlugin());
  TakeQuitMessage();

  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k) + " of " + std::to_string(calls));
    FreeCatalogue();
    FakeFailures::Reset();
    FakeFailures::FailNthCall(k, E_FAIL);
    const int started = StartPlugin(host_);
    FakeFailures::Reset();
    if (started == 1) {
      EXPECT_EQ(SendMessageA(g_hWnd, WM_D3D_IS_READY, 0, 0), 1);
      EXPECT_TRUE(StopPlugin());
    } else {
      EXPECT_EQ(started, 0);
      EXPECT_EQ(g_hWnd, nullptr);
      EXPECT_EQ(g_context, nullptr);
      EXPECT_EQ(g_scene, nullptr);
      EXPECT_EQ(FindWindowA("ZarnWinampPlugin", "Zarn Plug-in"), nullptr) << "window left behind";
      EXPECT_FALSE(StopPlugin()) << "class left registered";
    }
    TakeQuitMessage();
    DrainMessages();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }
}

TEST_F(StartupWorldTest, WithoutAHostTheDesktopIsTheParent) {
  ASSERT_EQ(StartPlugin(nullptr), 1);
  EXPECT_EQ(GetWindow(g_hWnd, GW_OWNER), nullptr);
  EXPECT_TRUE(StopPlugin());
}

}  // namespace
