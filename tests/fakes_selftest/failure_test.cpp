/*
 * Checks failure injection on a fake device: rules that replace the result of matching calls, and
 * FailNthCall, which picks a call by its position in a run. Both tests clear the failure state,
 * run a fixed call sequence on a fresh device and compare the collected HRESULTs with what is
 * expected. The fixture resets the shared fake state around each test.
 */
#include <gtest/gtest.h>

#include "fakes/fake_device.h"

namespace {

class FakeFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeResetAll(); }
  void TearDown() override {
    FakeResetAll();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    EXPECT_TRUE(FakeLive::Misuses().empty()) << FakeLive::Misuses().front();
  }
};

// Four BeginScene/EndScene pairs on one device under a rule; what each of
// the eight calls returns.
std::vector<HRESULT> RunScenes(const FakeFailRule& rule) {
  // Creating the device does not use up the rule: in the "any method" case the one call let
  // through is the first BeginScene.
  FakeFailures::Add(rule);
  FakeDevice* device = FakeDevice::Create();
  std::vector<HRESULT> results;
  for (int i = 0; i < 4; ++i) {
    results.push_back(device->BeginScene());
    results.push_back(device->EndScene());
  }
  device->Release();
  return results;
}

TEST_F(FakeFailureTest, RulesFailTheMatchingCallsOnceOrAlways) {
  const HRESULT lost = DDERR_SURFACELOST;
  const HRESULT notIn = D3DERR_SCENE_NOT_IN_SCENE;  // EndScene after a failed BeginScene
  // A rule's fourth value is how many matching calls pass first, its fifth how many then fail,
  // with -1 for no limit; left out, they act as 0 and 1. In "any method" (1, 2) calls 2 and 3
  // fail. The failed EndScene leaves the scene open, so call 4, an EndScene, succeeds although the
  // BeginScene before it failed.
  struct Case {
    const char* what;
    FakeFailRule rule;
    std::vector<HRESULT> expected;
  } cases[] = {
      {"once", {"device", "BeginScene", lost}, {lost, notIn, 0, 0, 0, 0, 0, 0}},
      {"after two", {"device", "BeginScene", lost, 2}, {0, 0, 0, 0, lost, notIn, 0, 0}},
      {"always",
       {"device", "BeginScene", lost, 0, -1},
       {lost, notIn, lost, notIn, lost, notIn, lost, notIn}},
      {"any method", {"device", "", E_FAIL, 1, 2}, {0, E_FAIL, E_FAIL, 0, 0, 0, 0, 0}},
      {"other object", {"primary", "BeginScene", lost, 0, -1}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // RunScenes leaves its rule in place, so without this an "always" rule would reach into the
    // next case.
    FakeFailures::Reset();
    EXPECT_EQ(RunScenes(c.rule), c.expected) << c.what;
  }
}

// A fault sweep: count the calls of a run, then fail each one in turn.
TEST_F(FakeFailureTest, FailNthCallFailsExactlyThatCallOnce) {
  auto run = [] {
    FakeDevice* device = FakeDevice::Create();
    std::vector<HRESULT> results = {device->BeginScene(),
                                    device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1),
                                    device->EndScene()};
    device->Release();
    return results;
  };
  FakeFailures::Reset();
  run();
  // Create and Release are not counted, which leaves the three device calls.
  const int calls = FakeFailures::CallCount();
  ASSERT_EQ(calls, 3);
  for (int n = 1; n <= calls; ++n) {
    // n counts from here, not from the earlier runs, so no reset is needed between rounds.
    FakeFailures::FailNthCall(n, E_OUTOFMEMORY);
    std::vector<HRESULT> results = run();
    for (int i = 0; i < calls; ++i) {
      if (i + 1 == n) {
        EXPECT_EQ(results[i], E_OUTOFMEMORY) << "call " << n;
      } else if (!(n == 1 && i == 2)) {  // EndScene without a scene
        EXPECT_EQ(results[i], D3D_OK) << "call " << i + 1 << " when failing " << n;
      }
    }
  }
}

}  // namespace
