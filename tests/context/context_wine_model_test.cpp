// The run that the context makes against Wine's own DirectDraw, here on the
// fake model of Wine's driver with the catalogue enumerated from it: every
// step succeeds as it does on Wine, and at the end no object is alive,
// none was released once too often, and the desktop is back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/selection.h"
#include "context_test_support.h"
#include "d3dcontext/context.h"
#include "fakes/fake_d3d.h"
#include "fakes/fake_device.h"
#include "fakes/fake_surface.h"
#include "fakes/fake_system.h"
#include "fakes/fake_world.h"

using ::testing::ElementsAre;

namespace {

// Clears the whole view and then runs an empty scene, the least a frame needs here. The first
// failure is returned at once, so EndScene is reached only after BeginScene has succeeded.
HRESULT ClearAndDraw(D3DContext* context) {
  // The coordinates of D3DRECT are anonymous unions, so each initializer needs its own braces.
  D3DRECT rect = {{0}, {0}, {context->viewRect.right}, {context->viewRect.bottom}};
  HRESULT hr = context->viewport->Clear(1, &rect, D3DCLEAR_TARGET);
  if (FAILED(hr)) return hr;
  hr = context->device->BeginScene();
  if (FAILED(hr)) return hr;
  return context->device->EndScene();
}

class ContextOnWineModel : public ::testing::Test {
 protected:
  // The catalogue is global to the process, so one left by an earlier test is dropped before this
  // world is installed. The driver is added first, so the world already has it when it goes in.
  void SetUp() override {
    FakeResetAll();
    FakeLive::KeepReleased(true);
    FreeCatalogue();
    world.AddWineDriver();
    world.Install();
    system.Install();
  }
  // The context and the catalogue go first, because objects they still hold would be counted as
  // alive. The fakes stay installed until then, and the final reset comes after the counts and
  // misuses have been read. The test has already destroyed the context, so Destroy has to accept a
  // second call.
  void TearDown() override {
    context.Destroy();
    FreeCatalogue();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    for (const std::string& misuse : FakeLive::Misuses()) ADD_FAILURE() << misuse;
    system.Uninstall();
    world.Uninstall();
    FakeResetAll();
  }

  // Reads the mode from the fake display, not from the context's records, so it shows what the
  // driver was really told.
  std::string Shown() {
    const DDSURFACEDESC& m = world.Display().currentMode;
    return std::to_string(m.dwWidth) + "x" + std::to_string(m.dwHeight) + "x" +
           std::to_string(m.ddpfPixelFormat.dwRGBBitCount);
  }

  // Renders a few frames; each one is flipped to the front.
  void RenderSomeFrames() {
    // The primary is looked up on each call, since a mode or driver change may have replaced it. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    FakeSurface* primary = world.Display().Find(context.primary);
    ASSERT_NE(primary, nullptr);
    int flips = primary->Flips();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(context.RenderFrame(), 0);
    EXPECT_EQ(primary->Flips(), flips + 3);
  }

  // Members are destroyed in reverse order, so the context goes before the scene, window and fakes
  // it uses.
  FakeWorld world;
  FakeSystem system;
  MessageWindow window;
  RecordingScene scene;
  D3DContext context;
};

}  // namespace

TEST_F(ContextOnWineModel, BuildsRendersChangesAndRestoresTheDesktop) {
  scene.onRender = [this] { return ClearAndDraw(scene.context); };
  ASSERT_EQ(context.Create(window.hwnd(), 640, 480, 16, nullptr, true), 0);
  ASSERT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(Shown(), "640x480x16");
  EXPECT_NE(context.zBuffer, nullptr);
  EXPECT_EQ(context.palette, nullptr);
  ASSERT_TRUE(IsHardwareDevice(context.deviceInfo));
  // Copied by value, because deviceInfo may point to another record once ChangeDevice has run.
  const GUID hardware = context.deviceInfo->guid;
  ASSERT_EQ(context.AttachScene(&scene), 0);
  RenderSomeFrames();

  // The first change keeps 16 bits and alters only the size; the second alters the depth too.
  ASSERT_EQ(context.ChangeMode(800, 600, 16), 0);
  EXPECT_EQ(Shown(), "800x600x16");
  RenderSomeFrames();
  ASSERT_EQ(context.ChangeMode(1024, 768, 32), 0);
  EXPECT_EQ(Shown(), "1024x768x32");
  RenderSomeFrames();

  ASSERT_EQ(context.ChangeDevice(&IID_IDirect3DRGBDevice, nullptr), 0);
  EXPECT_TRUE(IsEqualGUID(world.Display().Device()->DeviceGuid(), IID_IDirect3DRGBDevice));
  RenderSomeFrames();
  ASSERT_EQ(context.ChangeDevice(&hardware, nullptr), 0);
  EXPECT_TRUE(IsEqualGUID(world.Display().Device()->DeviceGuid(), hardware));
  RenderSomeFrames();

  DriverInfo* driver = context.driverInfo;
  ASSERT_EQ(context.ChangeDriver(DriverGuid(driver), context.deviceInfo, context.modeInfo), 0);
  EXPECT_EQ(context.driverInfo, driver);
  EXPECT_EQ(Shown(), "1024x768x32");
  RenderSomeFrames();

  ASSERT_EQ(context.Pause(true), 0);
  EXPECT_EQ(world.Display().flipsToGdi, 1);
  ASSERT_EQ(context.Pause(false), 0);
  RenderSomeFrames();
  EXPECT_EQ(world.Display().Device()->ScenesBegun(), world.Display().Device()->ScenesEnded());
  // Left in a mode other than the desktop's, which the teardown restores.
  ASSERT_EQ(context.ChangeMode(800, 600, 16), 0);
  RenderSomeFrames();

  ASSERT_EQ(context.Teardown(), 0);
  context.Destroy();
  EXPECT_EQ(Shown(), "1024x768x32");
  EXPECT_GE(world.Display().restoreCalls, 1);
  EXPECT_EQ(world.Display().implicitRestores, 0);
  EXPECT_EQ(world.Display().exclusiveOwner, nullptr);
  // AttachScene gives the first ATTACH, and the two mode and two device changes follow.
  // ChangeDriver gives DETACH, ATTACH and DRIVER_CHANGED even though the driver is the same, and
  // pausing adds no entry.
  EXPECT_THAT(window.Names(), ElementsAre("ATTACH", "MODE_CHANGED", "MODE_CHANGED",
                                          "DEVICE_CHANGED", "DEVICE_CHANGED", "DETACH", "ATTACH",
                                          "DRIVER_CHANGED", "MODE_CHANGED", "DETACH", "DETACH"));
}
