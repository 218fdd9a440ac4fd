#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "context_test_support.h"
#include "d3dcontext/context.h"
#include "d3dcontext/context_alloc.h"
#include "diag/result_codes.h"
#include "fake_catalogue.h"
#include "fakes/fake_d3d.h"
#include "fakes/fake_device.h"
#include "fakes/fake_surface.h"
#include "fakes/fake_system.h"
#include "fakes/fake_world.h"

// A failure code that no step of the context treats specially.
constexpr HRESULT INJECTED = static_cast<HRESULT>(0x88760999);

// Every test: a fake machine (DirectDraw drivers and the system functions),
// a catalogue listing the same drivers, a real window that records the
// context's messages, a recording scene; at the end the context is
// destroyed and no fake object may be left alive.
class ContextTest : public ::testing::Test {
 public:
  void SetUp() override {
    FakeResetAll();
    // Released fakes stay in memory, so that a Release too many or a call
    // on a released object is recorded instead of touching freed memory.
    FakeLive::KeepReleased(true);
    FailNthContextAllocationForTesting(0);
    UseCatalogue(modes, devices, secondDriver);
  }

  // Replaces the machine and the catalogue: one primary driver with these
  // modes and devices and, with 'withSecondDriver', a second one with a
  // GUID that lists the same. The old catalogue must go first: it takes
  // itself out of the process's catalogue when it is destroyed. Whatever
  // the context still holds must be released before.
  void UseCatalogue(const std::vector<ModeSize>& withModes,
                    const std::vector<CatalogueDevice>& withDevices,
                    bool withSecondDriver = false) {
    catalogue.reset();
    system.reset();
    world.reset();
    world = std::make_unique<FakeWorld>();
    AddWorldDriver(*world, nullptr, withModes, withDevices);
    if (withSecondDriver) AddWorldDriver(*world, &SECOND_DRIVER_GUID, withModes, withDevices);
    world->Install();
    system = std::make_unique<FakeSystem>();
    system->Install();
    catalogue = std::make_unique<FakeCatalogue>(withModes, withDevices, withSecondDriver);
  }

  void TearDown() override {
    context.Destroy();
    ExpectNothingHeld();
    FailNthContextAllocationForTesting(0);
    catalogue.reset();
    system.reset();
    world.reset();
    FakeResetAll();
  }

  // After Destroy: no fake object alive, none released once too often or
  // used after its release, the desktop's mode back and exclusive mode
  // given up.
  void ExpectNothingHeld() {
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    for (const std::string& misuse : FakeLive::Misuses()) ADD_FAILURE() << misuse;
    EXPECT_EQ(ShownMode(), "1024x768x32");
    EXPECT_EQ(Display().exclusiveOwner, nullptr);
  }

  // Create with the window and everything else as given; the journal and
  // the window's messages start empty afterwards.
  HRESULT CreateAt(DWORD width, DWORD height, DWORD bits, const GUID* device = nullptr,
                   bool zBuffer = true) {
    HRESULT hr = context.Create(window.hwnd(), width, height, bits, device, zBuffer);
    FakeJournal::Clear();
    window.Clear();
    return hr;
  }

  FakeDisplay& Display() { return world->Display(); }
  FakeDriverConfig& PrimaryDriver() { return world->Driver(0); }
  FakeSurface* Primary() { return Display().Find(context.primary); }
  FakeSurface* Back() { return Display().Find(context.backBuffer); }
  FakeSurface* Z() { return Display().Find(context.zBuffer); }
  FakePalette* Palette() { return static_cast<FakePalette*>(context.palette); }
  FakeViewport* Viewport() { return static_cast<FakeViewport*>(context.viewport); }
  FakeDevice* Device() { return static_cast<FakeDevice*>(context.device); }

  // Whether 'surface' carries 'attached' (the back buffer its z-buffer).
  static bool Carries(const FakeSurface* surface, const FakeSurface* attached) {
    for (const FakeSurface* s : surface->Attached()) {
      if (s == attached) return true;
    }
    return false;
  }

  // The current display mode as "WxHxB".
  std::string ShownMode() {
    const DDSURFACEDESC& m = Display().currentMode;
    return std::to_string(m.dwWidth) + "x" + std::to_string(m.dwHeight) + "x" +
           std::to_string(m.ddpfPixelFormat.dwRGBBitCount);
  }

  // "name args" of the journal's calls of one method.
  static std::vector<std::string> CallsOf(const std::string& method) {
    std::vector<std::string> out;
    for (const FakeCall& call : FakeJournal::Calls()) {
      if (call.method == method) out.push_back(call.name + " " + call.args);
    }
    return out;
  }

  // Overridable before SetUp runs (in a derived fixture's constructor).
  std::vector<ModeSize> modes = StandardModes();
  std::vector<CatalogueDevice> devices = StandardDevices();
  bool secondDriver = false;

  // Declared before everything that may hold fake objects.
  std::unique_ptr<FakeWorld> world;
  std::unique_ptr<FakeSystem> system;
  std::unique_ptr<FakeCatalogue> catalogue;
  MessageWindow window;
  RecordingScene scene;
  D3DContext context;
};
