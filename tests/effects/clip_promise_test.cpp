#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/platform.h"
#include "base/current_module.h"
#include "d3dcontext/context.h"
#include "fakes/fake_core.h"
#include "fakes/fake_d3d.h"
#include "fakes/fake_device.h"
#include "fakes/fake_world.h"
#include "scene/effects.h"
#include "scene/scene.h"

// Every module drawn by the scene as a frame is rendered, with the
// viewport the context sets up for the mode and the projection and view
// the scene gives the device: a draw that tells the driver it need not clip
// (D3DDP_DONOTCLIP) must have every vertex inside that viewport, which the
// fake device checks for each such draw and records as a misuse otherwise.

namespace {

struct Mode {
  const char* name;
  DWORD width, height;
};

// 4:3, 5:4 and 16:10.
const Mode kModes[] = {
    {"640x480", 640, 480},
    {"800x600", 800, 600},
    {"1280x1024", 1280, 1024},
    {"320x200", 320, 200},
};

struct Waveform {
  const char* name;
  // The byte of sample s of a channel.
  unsigned char (*sample)(int channel, int s);
};

const Waveform kWaveforms[] = {
    {"silence", [](int, int) -> unsigned char { return 0x00; }},
    {"full-scale positive", [](int, int) -> unsigned char { return 0x7f; }},
    {"full-scale negative", [](int, int) -> unsigned char { return 0x80; }},
    {"channels at opposite extremes",
     [](int channel, int) -> unsigned char { return channel == 0 ? 0x80 : 0x7f; }},
    // Sample by sample, and in pairs, which the ribbon (every second sample)
    // sees as alternating too.
    {"alternating extremes",
     [](int channel, int s) -> unsigned char { return (s + channel) % 2 ? 0x80 : 0x7f; }},
    {"alternating pairs",
     [](int channel, int s) -> unsigned char { return (s / 2 + channel) % 2 ? 0x80 : 0x7f; }},
};

struct Module {
  EffectKind effect;
  const char* name;
  D3DVERTEXTYPE vertexType;
  size_t drawsPerFrame;
};

const Module kModules[] = {
    {EFFECT_OSCILLOSCOPE, "oscilloscope", D3DVT_TLVERTEX, 1},
    {EFFECT_RIBBON, "ribbon", D3DVT_LVERTEX, 1},
    {EFFECT_COLOR_CIRCLE, "color circle", D3DVT_TLVERTEX, 1},
    {EFFECT_CARPET, "carpet", D3DVT_LVERTEX, 30},
};

// The carpet shows the last 30 frames: that many frames of one waveform
// fill it (every frame on the way is judged as well).
constexpr int kFrames = 30;

class ClipPromiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeResetAll();
    world_.AddWineDriver();
    world_.Install();
    ASSERT_EQ(g_platform.DirectDrawCreate(nullptr, &directDraw_, nullptr), DD_OK);
    ASSERT_EQ(
        directDraw_->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&directDraw2_)),
        DD_OK);
    ASSERT_EQ(directDraw2_->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&direct3D_)),
              DD_OK);
    device_ = FakeDevice::Create();
    savedPrimitiveType_ = g_carpetPrimitiveType;
  }

  void TearDown() override {
    Unbuild();
    FakeRelease(device_);
    FakeRelease(direct3D_);
    FakeRelease(directDraw2_);
    FakeRelease(directDraw_);
    world_.Uninstall();
    g_currentModule = nullptr;
    g_effectKind = EFFECT_NONE;
    g_carpetPrimitiveType = savedPrimitiveType_;
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }

  // The context's own viewport set-up for the mode, and the scene's own
  // device objects (the projection among them).
  void BuildFor(const Mode& mode) {
    Unbuild();
    context_.direct3D = direct3D_;
    context_.device = device_;
    context_.viewRect = {0, 0, static_cast<LONG>(mode.width), static_cast<LONG>(mode.height)};
    context_.readyFlags = READY_ALL & ~READY_VIEWPORT;
    ASSERT_EQ(context_.BuildViewport(), 0);
    ASSERT_TRUE(context_.IsReady());
    ASSERT_EQ(scene_.Attach(&context_), S_OK);
    ASSERT_EQ(scene_.InitDeviceObjects(), S_OK);
    auto* viewport = static_cast<FakeViewport*>(context_.viewport);
    ASSERT_EQ(device_->CurrentViewport(), context_.viewport);
    ASSERT_TRUE(viewport->HasViewport2());
    ASSERT_EQ(viewport->Viewport2().dwWidth, mode.width);
    ASSERT_EQ(viewport->Viewport2().dwHeight, mode.height);
  }

  void Unbuild() {
    scene_.ReleaseDeviceObjects();
    context_.FreeViewport();
    context_.device = nullptr;
    context_.direct3D = nullptr;
    context_.readyFlags = 0;
  }

  void Fill(const Waveform& waveform) {
    for (int channel = 0; channel < 2; ++channel) {
      for (int s = 0; s < 576; ++s) module_.waveform[channel][s] = waveform.sample(channel, s);
    }
  }

  FakeWorld world_;
  IDirectDraw* directDraw_ = nullptr;
  IDirectDraw2* directDraw2_ = nullptr;
  IDirect3D2* direct3D_ = nullptr;
  FakeDevice* device_ = nullptr;
  D3DContext context_;
  D3DScene scene_;
  VisModule module_{};
  D3DPRIMITIVETYPE savedPrimitiveType_ = D3DPT_LINESTRIP;
};

TEST_F(ClipPromiseTest, NoDrawPromisesMoreThanItsVerticesKeep) {
  for (const Mode& mode : kModes) {
    BuildFor(mode);
    if (HasFatalFailure()) return;
    for (const Module& module : kModules) {
      for (const Waveform& waveform : kWaveforms) {
        const std::string what = std::string(module.name) + ", " + waveform.name + ", " + mode.name;
        Fill(waveform);
        g_currentModule = &module_;
        g_effectKind = module.effect;
        const size_t misusesBefore = FakeLive::Misuses().size();
        for (int frame = 0; frame < kFrames; ++frame) {
          device_->ClearDraws();
          ASSERT_EQ(scene_.Render(), S_OK) << what;
          // The frame really drew its module.
          ASSERT_EQ(device_->Draws().size(), module.drawsPerFrame) << what;
          ASSERT_EQ(device_->Draws()[0].vertexType, module.vertexType) << what;
        }
        const std::vector<std::string>& misuses = FakeLive::Misuses();
        EXPECT_EQ(misuses.size(), misusesBefore)
            << what << ": " << (misuses.size() > misusesBefore ? misuses.back() : "");
      }
    }
  }
}

}  // namespace
