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
#include "fake_display.h"

using ctxfake::g_fakeDisplay;

// A failure code that no step of the context treats specially.
constexpr HRESULT INJECTED = static_cast<HRESULT>(0x88760999);

// Every test: a fake display, a catalogue, a real window that records the
// context's messages, a recording scene; at the end the context is
// destroyed and no fake object may be left alive.
class ContextTest : public ::testing::Test {
 public:
  void SetUp() override {
    ctxfake::InstallFakeDisplay();
    FailNthContextAllocationForTesting(0);
    UseCatalogue(modes, devices, secondDriver);
  }

  // Replaces the installed catalogue (the old one must go first: it takes
  // itself out of the process's catalogue when it is destroyed).
  void UseCatalogue(const std::vector<ctxfake::FakeMode>& withModes,
                    const std::vector<CatalogueDevice>& withDevices,
                    bool withSecondDriver = false) {
    catalogue.reset();
    catalogue = std::make_unique<FakeCatalogue>(withModes, withDevices, withSecondDriver);
  }

  void TearDown() override {
    context.Destroy();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    FailNthContextAllocationForTesting(0);
    ctxfake::RemoveFakeDisplay();
    catalogue.reset();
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

  ctxfake::FakeSurface* Primary() { return static_cast<ctxfake::FakeSurface*>(context.primary); }
  ctxfake::FakeSurface* Back() { return static_cast<ctxfake::FakeSurface*>(context.backBuffer); }
  ctxfake::FakeSurface* Z() { return static_cast<ctxfake::FakeSurface*>(context.zBuffer); }
  ctxfake::FakePalette* Palette() { return static_cast<ctxfake::FakePalette*>(context.palette); }
  ctxfake::FakeViewport* Viewport() {
    return static_cast<ctxfake::FakeViewport*>(context.viewport);
  }
  ctxfake::FakeDevice* Device() { return static_cast<ctxfake::FakeDevice*>(context.device); }

  // "name.method args" of the journal's calls of one method.
  static std::vector<std::string> CallsOf(const std::string& method) {
    std::vector<std::string> out;
    for (const FakeCall& call : FakeJournal::Calls()) {
      if (call.method == method) out.push_back(call.name + " " + call.args);
    }
    return out;
  }

  // Overridable before SetUp runs (in a derived fixture's constructor).
  std::vector<ctxfake::FakeMode> modes = StandardModes();
  std::vector<CatalogueDevice> devices = StandardDevices();
  bool secondDriver = false;

  std::unique_ptr<FakeCatalogue> catalogue;
  MessageWindow window;
  RecordingScene scene;
  D3DContext context;
};
