#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "fakes/fake_core.h"
#include "fakes/fake_device.h"
#include "base/current_module.h"
#include "scene/effects.h"

// Each effect test draws on a fresh recording device from a module record of
// its own, made current the way the render callback does it. The effects'
// static state outlives every test, so no test relies on what ran before.
class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeResetAll();
    device_ = FakeDevice::Create();
    savedPrimitiveType_ = g_carpetPrimitiveType;
    g_currentModule = &module_;
  }

  void TearDown() override {
    g_currentModule = nullptr;
    g_carpetPrimitiveType = savedPrimitiveType_;
    device_->Release();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    EXPECT_TRUE(FakeLive::Misuses().empty()) << FakeLive::Misuses().front();
  }

  void Fill(unsigned char channel0, unsigned char channel1) {
    std::memset(module_.waveform[0], channel0, 576);
    std::memset(module_.waveform[1], channel1, 576);
  }

  // The only draw call made since the last clear.
  const FakeDraw& OnlyDraw() {
    EXPECT_EQ(device_->Draws().size(), 1u);
    return device_->Draws().at(0);
  }

  VisModule module_{};
  FakeDevice* device_ = nullptr;
  D3DPRIMITIVETYPE savedPrimitiveType_ = D3DPT_LINESTRIP;
};

// The value an effect sees for a waveform byte: the signed sample + 128.
inline int ValueOf(unsigned char byte) {
  return static_cast<signed char>(byte) + 128;
}
