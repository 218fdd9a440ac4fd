/*
 * Runs a D3DScene against fake DirectDraw and Direct3D objects and checks what it sends to them,
 * what it returns and what it logs. The fixture builds the interfaces, lends them to the scene
 * through a context, and points the global effect and module at known values. A test then arranges
 * failures or missing pieces, calls InitDeviceObjects or Render, and reads the outcome from the
 * call journal, the fake device and viewport, and the captured reports. The case tables run all
 * their rows on one scene, so each row has to clear what the row before it left in the failure
 * list, the context and the reports.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "d3dcontext/context.h"
#include "base/platform.h"
#include "diag/log.h"
#include "diag/result_codes.h"
#include "fakes/fake_core.h"
#include "fakes/fake_d3d.h"
#include "fakes/fake_device.h"
#include "fakes/fake_world.h"
#include "base/current_module.h"
#include "scene/effects.h"
#include "scene/scene.h"
#include "support/build_path.h"

namespace {

// A zeroed module for the effects to draw from. Its presence matters, not its contents: with a
// null module the carpet goes from 30 draws to none.
VisModule g_silence = {};

// The scene under test, with its restore step observable: the context's
// RestoreSurfaces ends in the scene's RestoreObjects.
class ObservedScene : public D3DScene {
 public:
  // Counts the call first, then takes the next queued result instead of doing the work. Only an
  // empty queue reaches the real restore. With two DDERR_SURFACELOST queued, the first two calls
  // report the loss and the third really restores, so restores ends at 3.
  HRESULT RestoreObjects() override {
    ++restores;
    if (!restoreResults.empty()) {
      HRESULT hr = restoreResults.front();
      restoreResults.erase(restoreResults.begin());
      return hr;
    }
    return D3DScene::RestoreObjects();
  }
  int restores = 0;
  // Results to hand out, front first, one per call. Empty means the base class decides.
  std::vector<HRESULT> restoreResults;
};

// One entry per text sent to the debugger output. It is global because the platform seam takes a
// plain function pointer, which cannot carry the fixture.
std::vector<std::string> g_reports;
void WINAPI CaptureDebugLine(LPCSTR text) {
  g_reports.push_back(text);
}

class SceneTest : public ::testing::Test {
 public:  // the case tables arrange the fixture through a pointer to it
  void SetUp() override {
    FakeResetAll();
    // A Release too many or a call on a released object is recorded.
    FakeLive::KeepReleased(true);
    // The driver is added and the world installed before the first call through g_platform, so
    // that DirectDrawCreate yields the fake objects.
    world_.AddWineDriver();
    world_.Install();
    ASSERT_EQ(g_platform.DirectDrawCreate(nullptr, &directDraw_, nullptr), DD_OK);
    // Each QueryInterface that succeeds gives a reference of its own, which TearDown has to
    // release separately.
    ASSERT_EQ(
        directDraw_->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&directDraw2_)),
        DD_OK);
    ASSERT_EQ(directDraw2_->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&direct3D_)),
              DD_OK);
    ASSERT_EQ(direct3D_->CreateViewport(&viewport_, nullptr), DD_OK);
    // Made directly, not through direct3D_, so the tests have the fake's own type for reading
    // draws, states and transforms.
    device_ = FakeDevice::Create();

    // The fixture keeps the references and TearDown releases them from its own members. That is
    // why a case may null a pointer in the context and put it back later without losing the
    // object.
    context_.direct3D = direct3D_;
    context_.device = device_;
    context_.viewport = viewport_;
    // The scene refuses to work with a flag missing, so each test starts with all of them and the
    // failure cases take one away.
    context_.readyFlags = READY_ALL;
    // The size that the clear rectangle of each frame is compared with.
    context_.viewRect = {0, 0, 640, 480};
    context_.scene = &scene_;
    ASSERT_EQ(scene_.Attach(&context_), S_OK);

    g_currentModule = &g_silence;
    g_effectKind = EFFECT_NONE;
    // The 30 draws expected of the carpet are counted with this primitive type.
    g_carpetPrimitiveType = D3DPT_LINESTRIP;
    // Reports are built and dropped at the log's usual threshold; here
    // they are let through to the debugger output, and the file goes to
    // the build directory.
    g_reports.clear();
    g_platform.OutputDebugStringA = CaptureDebugLine;
    logPath_ = BuildPath("scene_test.log");
    SetLogFilePathForTesting(logPath_.c_str());
    g_logThreshold = 1;
    // Comes last so that the calls made while setting up do not show: some tests compare the whole
    // journal with an exact list.
    FakeJournal::Clear();
  }

  void TearDown() override {
    // The threshold and the log path are globals that outlive the fixture, so they are put back
    // for the tests that follow.
    g_logThreshold = 5;
    SetLogFilePathForTesting(nullptr);
    // Runs while the device and Direct3D are still alive, since the material was created from
    // them. It also has to cope with tests that never called InitDeviceObjects.
    scene_.ReleaseDeviceObjects();
    EXPECT_EQ(g_backgroundMaterial, nullptr);
    // Released in the reverse order of creation, one reference each.
    FakeRelease(device_);
    FakeRelease(viewport_);
    FakeRelease(direct3D_);
    FakeRelease(directDraw2_);
    FakeRelease(directDraw_);
    world_.Uninstall();
    g_currentModule = nullptr;
    g_effectKind = EFFECT_NONE;
    // Checked after the last release: an object still counted here is a reference that the scene
    // or the fixture did not give back.
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(FakeLive::Misuses().empty()) << FakeLive::Misuses().front();
  }

  // The cast holds because viewport_ came from the fake Direct3D.
  FakeViewport* Viewport() { return static_cast<FakeViewport*>(viewport_); }

  // The device and viewport calls of the last frame, in order.
  static std::vector<std::string> FrameCalls() {
    // Keeps the journal's order but drops other objects, such as materials. It returns everything
    // since the last FakeJournal::Clear(), so a test must clear the journal just before the frame
    // it wants to see.
    std::vector<std::string> calls;
    for (const FakeCall& call : FakeJournal::Calls()) {
      if (call.name == "device" || call.name == "viewport")
        calls.push_back(call.name + "." + call.method);
    }
    return calls;
  }

  FakeWorld world_;
  IDirectDraw* directDraw_ = nullptr;
  IDirectDraw2* directDraw2_ = nullptr;
  IDirect3D2* direct3D_ = nullptr;
  IDirect3DViewport2* viewport_ = nullptr;
  FakeDevice* device_ = nullptr;
  // Declared before scene_, which points to it, so it is destroyed after the scene.
  D3DContext context_;
  ObservedScene scene_;
  // A member, not a local of SetUp, so that the pointer given to the log stays valid until
  // TearDown takes it back.
  std::string logPath_;
};

// A refused Attach must leave the context from SetUp in place and log one report.
TEST_F(SceneTest, AttachRejectsANullContext) {
  EXPECT_EQ(scene_.Attach(nullptr), APPERR_INVALIDPARAMS);
  EXPECT_EQ(scene_.context, &context_);
  EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(SceneTest, DeviceObjectsAreABlackBackgroundStatesAndProjection) {
  ASSERT_EQ(scene_.InitDeviceObjects(), S_OK);

  ASSERT_NE(g_backgroundMaterial, nullptr);
  auto* material = static_cast<FakeMaterial*>(g_backgroundMaterial->material);
  ASSERT_NE(material, nullptr);
  const D3DMATERIAL& desc = material->Material();
  // The size of D3DMATERIAL: 4 bytes of size, four colours of 16 bytes each, then power, texture
  // handle and ramp size of 4 bytes each, 4 + 64 + 12 = 80.
  EXPECT_EQ(desc.dwSize, 80u);
  EXPECT_EQ(desc.diffuse.r, 0.0f);
  EXPECT_EQ(desc.diffuse.g, 0.0f);
  EXPECT_EQ(desc.diffuse.b, 0.0f);
  EXPECT_EQ(desc.diffuse.a, 1.0f);
  // One sum stands for four fields; as long as none is negative, it is zero only if each of them
  // is.
  EXPECT_EQ(desc.ambient.r + desc.specular.r + desc.emissive.r + desc.power, 0.0f);
  EXPECT_EQ(desc.hTexture, 0u);
  EXPECT_EQ(desc.dwRampSize, 1u);
  // The description is set once before the handle is fetched and twice after it; the last one
  // carries the ramp size of 1 checked above.
  EXPECT_EQ(material->SetCount(), 3);
  EXPECT_EQ(g_backgroundMaterial->handle, material->Handle());
  EXPECT_EQ(Viewport()->Background(), material->Handle());

  // The full journal in order. The handle has to be fetched before SetBackground, which takes it.
  const std::vector<std::string> expected = {"d3d.CreateMaterial",    "material.SetMaterial",
                                             "material.GetHandle",    "material.SetMaterial",
                                             "material.SetMaterial",  "viewport.SetBackground",
                                             "device.SetRenderState", "device.SetRenderState",
                                             "device.SetRenderState", "device.SetTransform"};
  EXPECT_EQ(FakeJournal::Methods(), expected);
  const std::map<D3DRENDERSTATETYPE, DWORD> states = {{D3DRENDERSTATE_ZENABLE, 1},
                                                      {D3DRENDERSTATE_TEXTUREHANDLE, 0},
                                                      {D3DRENDERSTATE_DITHERENABLE, 1}};
  EXPECT_EQ(device_->RenderStates(), states);
  // The map above holds only the final values, sorted by key, so the order of the calls is checked
  // separately. The arguments read "state=value": 7 is ZENABLE, 1 is TEXTUREHANDLE and 26 is
  // DITHERENABLE.
  std::vector<std::string> stateOrder;
  for (const FakeCall& call : FakeJournal::Calls()) {
    if (call.method == "SetRenderState") stateOrder.push_back(call.args);
  }
  EXPECT_EQ(stateOrder, (std::vector<std::string>{"7=1", "1=0", "26=1"}));

  ASSERT_TRUE(device_->HasTransform(D3DTRANSFORMSTATE_PROJECTION));
  // These values give a near plane at 1 and a far plane at 10000. Depth is (z * _33 + _43) / (z *
  // _34): at z = 1 the numerator is 0.7071775 - 0.7071775 = 0, and at z = 10000 it is 7071.068 /
  // 7071.068 = 1. Equal _11, _22 and _34 make the view 90 degrees wide and high.
  const D3DMATRIX& p = device_->Transform(D3DTRANSFORMSTATE_PROJECTION);
  EXPECT_FLOAT_EQ(p._11, 0.70710678f);
  EXPECT_FLOAT_EQ(p._22, 0.70710678f);
  EXPECT_FLOAT_EQ(p._33, 0.70717750f);
  EXPECT_FLOAT_EQ(p._34, 0.70710678f);
  EXPECT_FLOAT_EQ(p._43, -0.70717750f);
  EXPECT_EQ(p._44, 0.0f);
  EXPECT_FALSE(device_->HasTransform(D3DTRANSFORMSTATE_WORLD));
  EXPECT_TRUE(g_reports.empty());

  scene_.ReleaseDeviceObjects();
  EXPECT_EQ(g_backgroundMaterial, nullptr);
  // The four are the three SetMaterial calls and the one GetHandle from the build, so the release
  // must add none.
  EXPECT_EQ(FakeJournal::Methods("material").size(), 4u) << "material used after release";
}

TEST_F(SceneTest, InitDeviceObjectsFailures) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and get the fixture as their
    // argument.
    void (*arrange)(SceneTest*);
    HRESULT result;
    // Whether g_backgroundMaterial is set after the call. A failure later than the creation leaves
    // the material there for ReleaseDeviceObjects to free.
    bool materialKept;
    int reports;
  };
  const Case cases[] = {
      {"not attached", [](SceneTest* t) { t->scene_.context = nullptr; }, APPERR_NOT_INITIALIZED,
       false, 1},
      {"context not ready",
       [](SceneTest* t) { t->context_.readyFlags = READY_ALL & ~READY_VIEWPORT; },
       APPERR_NOT_INITIALIZED, false, 1},
      {"no viewport", [](SceneTest* t) { t->context_.viewport = nullptr; }, E_FAIL, false, 1},
      {"no device", [](SceneTest* t) { t->context_.device = nullptr; }, E_FAIL, false, 1},
      {"no Direct3D", [](SceneTest* t) { t->context_.direct3D = nullptr; }, E_FAIL, false, 1},
      {"material cannot be created",
       [](SceneTest*) {
         FakeFailures::Add({"d3d", "CreateMaterial", D3DERR_MATERIAL_CREATE_FAILED});
       },
       D3DERR_MATERIAL_CREATE_FAILED, false, 1},
      {"material created without an object",
       [](SceneTest*) {
         // The call reports success but delivers no object, so the scene has to check the pointer
         // as well as the result.
         FakeFailures::Add({"d3d", "CreateMaterial", D3D_OK});
       },
       E_FAIL, false, 1},
      {"second render state fails",
       [](SceneTest*) {
         // The last number is how many matching calls pass first. With 1, ZENABLE is set and the
         // call for TEXTUREHANDLE fails.
         FakeFailures::Add({"device", "SetRenderState", D3DERR_INVALID_DEVICE, 1});
       },
       E_FAIL, true, 1},
      {"projection cannot be set",
       [](SceneTest*) {
         // The caller gets E_FAIL, not the device's code; the code itself appears in the report.
         FakeFailures::Add({"device", "SetTransform", D3DERR_INVALID_DEVICE});
       },
       E_FAIL, true, 1},
      // The background only colours the clear: its failures are reported
      // and the build goes on.
      {"first description refused",
       [](SceneTest*) {
         FakeFailures::Add({"material", "SetMaterial", D3DERR_MATERIAL_SETDATA_FAILED});
       },
       S_OK, true, 1},
      {"no handle",
       [](SceneTest*) {
         FakeFailures::Add({"material", "GetHandle", D3DERR_MATERIAL_GETDATA_FAILED});
       },
       S_OK, true, 1},
      {"second description refused",
       [](SceneTest*) {
         FakeFailures::Add({"material", "SetMaterial", D3DERR_MATERIAL_SETDATA_FAILED, 1});
       },
       S_OK, true, 1},
      {"ramp of one refused",
       [](SceneTest*) {
         FakeFailures::Add({"material", "SetMaterial", D3DERR_MATERIAL_SETDATA_FAILED, 2});
       },
       S_OK, true, 1},
      {"background refused",
       [](SceneTest*) {
         FakeFailures::Add({"viewport", "SetBackground", D3DERR_VIEWPORTHASNODEVICE});
       },
       S_OK, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(this);
    g_reports.clear();
    FakeJournal::Clear();
    EXPECT_EQ(scene_.InitDeviceObjects(), c.result);
    EXPECT_EQ(g_backgroundMaterial != nullptr, c.materialKept);
    if (!c.materialKept) {
      // Without a material object, no material method may have been called.
      EXPECT_TRUE(FakeJournal::Methods("material").empty());
    }
    EXPECT_EQ(static_cast<int>(g_reports.size()), c.reports);
    // Put the world back for the next case.
    scene_.ReleaseDeviceObjects();
    // Drops failures that were not used up, which would otherwise strike in the next case.
    FakeFailures::Reset();
    scene_.context = &context_;
    context_.readyFlags = READY_ALL;
    context_.viewport = viewport_;
    context_.device = device_;
    context_.direct3D = direct3D_;
  }
}

// Each frame: one clear of the whole mode, begin, the camera for the two 3D
// effects only, the effect's draws, end.
TEST_F(SceneTest, FrameSequencePerEffect) {
  struct Case {
    EffectKind kind;
    // Without a module the camera is still set for the carpet, but nothing is drawn.
    bool module;
    bool camera;
    int draws;
    // The depth of the world's origin in front of the camera: 18 * 0.70710678 = 12.727922 for the
    // ribbon and 20 * 0.70710678 = 14.142136 for the carpet.
    float viewZ;  // _43 of the view matrix
  };
  const Case cases[] = {
      {EFFECT_NONE, true, false, 0, 0},
      {EFFECT_OSCILLOSCOPE, true, false, 1, 0},
      {EFFECT_RIBBON, true, true, 1, 12.727922f},
      {EFFECT_COLOR_CIRCLE, true, false, 1, 0},
      {EFFECT_CARPET, true, true, 30, 14.142136f},
      {static_cast<EffectKind>(9), true, false, 0, 0},
      {EFFECT_OSCILLOSCOPE, false, false, 0, 0},
      {EFFECT_CARPET, false, true, 0, 14.142136f},
  };
  ASSERT_EQ(scene_.InitDeviceObjects(), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.module ? " with module" : " without module"));
    g_effectKind = c.kind;
    g_currentModule = c.module ? &g_silence : nullptr;
    device_->ClearDraws();
    FakeJournal::Clear();
    // The viewport's list of clears is not emptied between cases, so the frame's single clear
    // shows as growth by one.
    const size_t clearsBefore = Viewport()->Clears().size();

    EXPECT_EQ(scene_.Render(), S_OK);

    std::vector<std::string> expected = {"viewport.Clear", "device.BeginScene"};
    if (c.camera) expected.push_back("device.SetTransform");
    for (int i = 0; i < c.draws; ++i) expected.push_back("device.DrawPrimitive");
    expected.push_back("device.EndScene");
    EXPECT_EQ(FrameCalls(), expected);
    ASSERT_EQ(Viewport()->Clears().size(), clearsBefore + 1);
    const FakeClear& clear = Viewport()->Clears().back();
    ASSERT_EQ(clear.rects.size(), 1u);
    EXPECT_EQ(clear.rects[0].x1, 0);
    EXPECT_EQ(clear.rects[0].y1, 0);
    EXPECT_EQ(clear.rects[0].x2, 640);
    EXPECT_EQ(clear.rects[0].y2, 480);
    EXPECT_EQ(clear.flags, static_cast<DWORD>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    if (c.camera) {
      const D3DMATRIX& view = device_->Transform(D3DTRANSFORMSTATE_VIEW);
      // 0.70710678 is the sine and cosine of 45 degrees: the camera looks down at that angle.
      EXPECT_FLOAT_EQ(view._22, 0.70710678f);
      EXPECT_FLOAT_EQ(view._32, 0.70710678f);
      EXPECT_FLOAT_EQ(view._23, -0.70710678f);
      EXPECT_FLOAT_EQ(view._43, c.viewZ);
    }
    EXPECT_FALSE(device_->InScene());
  }
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(SceneTest, SwitchingFromRibbonToOscilloscopeLeavesTheViewAlone) {
  ASSERT_EQ(scene_.InitDeviceObjects(), S_OK);
  g_effectKind = EFFECT_RIBBON;
  ASSERT_EQ(scene_.Render(), S_OK);
  // A copy, because Transform returns a reference to the device's matrix and a later change would
  // show on both sides of the comparison.
  D3DMATRIX ribbonView = device_->Transform(D3DTRANSFORMSTATE_VIEW);
  g_effectKind = EFFECT_OSCILLOSCOPE;
  FakeJournal::Clear();
  ASSERT_EQ(scene_.Render(), S_OK);
  EXPECT_EQ(FakeJournal::Count("device", "SetTransform"), 0);
  EXPECT_EQ(
      std::memcmp(&device_->Transform(D3DTRANSFORMSTATE_VIEW), &ribbonView, sizeof(D3DMATRIX)), 0);
}

// BeginScene or EndScene on lost surfaces: the context restores them and
// the call is repeated; restoring is repeated while it reports loss.
TEST_F(SceneTest, LostSurfacesAreRestoredAroundBeginAndEnd) {
  struct Case {
    const char* name;
    const char* method;
    std::vector<HRESULT> restoreResults;
    HRESULT result;
    // The failed call counts too: 2 is the loss and the repeat, 1 means that a failed restore kept
    // the call from being repeated.
    int calls;     // of the lost method
    int restores;  // RestoreSurfaces reaching the scene
  };
  const Case cases[] = {
      {"BeginScene lost once", "BeginScene", {}, S_OK, 2, 1},
      {"EndScene lost once", "EndScene", {}, S_OK, 2, 1},
      {"restore lost twice first",
       "BeginScene",
       {DDERR_SURFACELOST, DDERR_SURFACELOST},
       S_OK,
       2,
       3},
      {"restore fails", "BeginScene", {DDERR_OUTOFVIDEOMEMORY}, DDERR_OUTOFVIDEOMEMORY, 1, 1},
  };
  g_effectKind = EFFECT_OSCILLOSCOPE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFailures::Reset();
    FakeJournal::Clear();
    g_reports.clear();
    scene_.restores = 0;
    scene_.restoreResults = c.restoreResults;
    // Fails one call only, so the repeat after the restore succeeds.
    FakeFailures::Add({"device", c.method, DDERR_SURFACELOST});

    EXPECT_EQ(scene_.Render(), c.result);
    EXPECT_EQ(FakeJournal::Count("device", c.method), c.calls);
    EXPECT_EQ(scene_.restores, c.restores);
    // A loss that was recovered from is not logged; only a frame that fails is.
    EXPECT_EQ(g_reports.size(), SUCCEEDED(c.result) ? 0u : 1u);
    if (SUCCEEDED(c.result)) {
      // The counters leave out failed calls: with BeginScene lost once it is called twice and
      // EndScene once, yet the two must agree.
      EXPECT_EQ(device_->ScenesEnded(), device_->ScenesBegun());
      // Repeating EndScene must not draw the effect a second time.
      EXPECT_EQ(FakeJournal::Count("device", "DrawPrimitive"), 1);
    }
  }
}

// Surfaces that stay lost, because each restore is undone at once or the
// restore itself keeps reporting the loss, end the frame with the loss
// after exactly five restores instead of holding the player's thread; the
// next frame begins afresh, also when the scene could not be closed.
TEST_F(SceneTest, SurfacesThatStayLostEndTheFrame) {
  // The limit applies to BeginScene and EndScene separately; each case here makes only one of them
  // fail.
  constexpr int kRestoresPerStep = 5;
  struct Case {
    const char* name;
    const char* method;
    bool callStaysLost;  // else the restore does
  };
  const Case cases[] = {
      {"BeginScene lost after every restore", "BeginScene", true},
      {"EndScene lost after every restore", "EndScene", true},
      {"restore reports the loss for good", "BeginScene", false},
  };
  g_effectKind = EFFECT_OSCILLOSCOPE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFailures::Reset();
    g_reports.clear();
    scene_.restores = 0;
    scene_.restoreResults.clear();
    if (c.callStaysLost) {
      // After 0 calls let through, -1 makes the failure last until FakeFailures::Reset().
      FakeFailures::Add({"device", c.method, DDERR_SURFACELOST, 0, -1});
    } else {
      FakeFailures::Add({"device", c.method, DDERR_SURFACELOST});
      // Far more losses than the limit, so a scene that kept retrying would show up in the restore
      // count instead of being rescued by an empty queue.
      scene_.restoreResults.assign(10000, DDERR_SURFACELOST);
    }

    EXPECT_EQ(scene_.Render(), DDERR_SURFACELOST);
    EXPECT_EQ(scene_.restores, kRestoresPerStep);
    // One report for the whole frame, not one for each restore.
    EXPECT_EQ(g_reports.size(), 1u);

    FakeFailures::Reset();
    scene_.restoreResults.clear();
    g_reports.clear();
    EXPECT_EQ(scene_.Render(), S_OK) << "the next frame";
    EXPECT_FALSE(device_->InScene()) << "the next frame left its scene open";
    EXPECT_TRUE(g_reports.empty());
  }
}

TEST_F(SceneTest, RenderFailures) {
  struct Case {
    const char* name;
    void (*arrange)(SceneTest*);
    HRESULT result;
    int reports;
  };
  const Case cases[] = {
      {"not attached", [](SceneTest* t) { t->scene_.context = nullptr; }, APPERR_NOT_INITIALIZED,
       1},
      {"context not ready",
       [](SceneTest* t) { t->context_.readyFlags = READY_ALL & ~READY_DEVICE; },
       APPERR_NOT_INITIALIZED, 1},
      {"no device", [](SceneTest* t) { t->context_.device = nullptr; }, APPERR_NOT_INITIALIZED, 1},
      {"no viewport", [](SceneTest* t) { t->context_.viewport = nullptr; }, APPERR_NOT_INITIALIZED,
       1},
      {"clear fails",
       [](SceneTest*) {
         FakeFailures::Add({"viewport", "Clear", DDERR_GENERIC});
       },
       DDERR_GENERIC, 1},
      {"begin fails",
       [](SceneTest*) {
         FakeFailures::Add({"device", "BeginScene", D3DERR_SCENE_BEGIN_FAILED});
       },
       D3DERR_SCENE_BEGIN_FAILED, 1},
      {"end fails",
       [](SceneTest*) {
         FakeFailures::Add({"device", "EndScene", D3DERR_SCENE_END_FAILED});
       },
       D3DERR_SCENE_END_FAILED, 1},
      {"view transform fails",
       [](SceneTest*) {
         FakeFailures::Add({"device", "SetTransform", D3DERR_INVALID_DEVICE});
       },
       E_FAIL, 0},
  };
  // The ribbon sets a view transform and draws exactly once, so one effect serves the failing
  // SetTransform and the draw count alike.
  g_effectKind = EFFECT_RIBBON;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(this);
    g_reports.clear();
    device_->ClearDraws();
    EXPECT_EQ(scene_.Render(), c.result);
    EXPECT_EQ(static_cast<int>(g_reports.size()), c.reports);
    // Only a failing EndScene comes after the effect has drawn, and only it
    // can leave the scene open.
    EXPECT_EQ(device_->Draws().size(), c.result == D3DERR_SCENE_END_FAILED ? 1u : 0u);
    if (c.result != D3DERR_SCENE_END_FAILED) {
      EXPECT_FALSE(device_->InScene()) << "scene left open";
    }
    // Undone before the second Render, which must succeed with nothing left in its way.
    FakeFailures::Reset();
    scene_.context = &context_;
    context_.readyFlags = READY_ALL;
    context_.viewport = viewport_;
    context_.device = device_;

    // The next frame begins whatever state this one left.
    g_reports.clear();
    EXPECT_EQ(scene_.Render(), S_OK) << "the next frame";
    EXPECT_FALSE(device_->InScene()) << "the next frame left its scene open";
    EXPECT_TRUE(g_reports.empty());
  }
}

// A scene an earlier frame could not close is ended before the next one
// begins, without a report: the device would refuse every later scene.
TEST_F(SceneTest, ASceneLeftOpenIsClosedBeforeTheNextBegins) {
  g_effectKind = EFFECT_OSCILLOSCOPE;
  FakeFailures::Add({"device", "EndScene", D3DERR_SCENE_END_FAILED});
  ASSERT_EQ(scene_.Render(), D3DERR_SCENE_END_FAILED);
  // Makes sure that the failed EndScene really left the scene open; otherwise the rest would prove
  // nothing.
  ASSERT_TRUE(device_->InScene());
  g_reports.clear();
  FakeJournal::Clear();

  EXPECT_EQ(scene_.Render(), S_OK);
  // The first BeginScene is refused because the old scene is still open. EndScene then closes that
  // scene, and the second BeginScene opens the new one.
  EXPECT_EQ(FrameCalls(), (std::vector<std::string>{"viewport.Clear", "device.BeginScene",
                                                    "device.EndScene", "device.BeginScene",
                                                    "device.DrawPrimitive", "device.EndScene"}));
  EXPECT_FALSE(device_->InScene());
  EXPECT_EQ(device_->ScenesBegun(), device_->ScenesEnded());
  EXPECT_TRUE(g_reports.empty());
}

// One line per report, naming the code, this scene's source file and the
// line of the report site, so that every site can be told apart.
TEST_F(SceneTest, ReportsNameTheCodeTheFileAndADistinctLine) {
  struct Site {
    void (*arrange)(SceneTest*);
    bool init;  // InitDeviceObjects, else Render
    // The name printed for the code. For the missing viewport in InitDeviceObjects it is
    // DDERR_GENERIC, because DirectDraw defines that as the same value as E_FAIL.
    const char* name;
  };
  const Site sites[] = {
      {[](SceneTest*) {
         FakeFailures::Add({"viewport", "Clear", DDERR_SURFACEBUSY});
       },
       false, "DDERR_SURFACEBUSY"},
      {[](SceneTest*) {
         FakeFailures::Add({"device", "BeginScene", DDERR_SURFACEBUSY});
       },
       false, "DDERR_SURFACEBUSY"},
      {[](SceneTest*) {
         // This leaves the device in an open scene. The sites after it do not mind: none of them
         // gets as far as BeginScene.
         FakeFailures::Add({"device", "EndScene", DDERR_SURFACEBUSY});
       },
       false, "DDERR_SURFACEBUSY"},
      {[](SceneTest* t) { t->context_.viewport = nullptr; }, false, "APPERR_NOT_INITIALIZED"},
      {[](SceneTest* t) { t->context_.viewport = nullptr; }, true, "DDERR_GENERIC"},
      {[](SceneTest*) {
         FakeFailures::Add({"device", "SetRenderState", D3DERR_INVALID_DEVICE});
       },
       true, "D3DERR_INVALID_DEVICE"},
      {[](SceneTest*) {
         FakeFailures::Add({"device", "SetTransform", D3DERR_INVALID_DEVICE});
       },
       true, "D3DERR_INVALID_DEVICE"},
      {[](SceneTest*) {
         FakeFailures::Add({"material", "SetMaterial", D3DERR_MATERIAL_SETDATA_FAILED});
       },
       true, "D3DERR_MATERIAL_SETDATA_FAILED"},
      {[](SceneTest*) {
         FakeFailures::Add({"material", "GetHandle", D3DERR_MATERIAL_GETDATA_FAILED});
       },
       true, "D3DERR_MATERIAL_GETDATA_FAILED"},
      {[](SceneTest*) {
         // The same method fails at three sites, told apart by letting 0, 1 or 2 calls through
         // first; their reports must still carry different lines.
         FakeFailures::Add({"material", "SetMaterial", D3DERR_MATERIAL_SETDATA_FAILED, 1});
       },
       true, "D3DERR_MATERIAL_SETDATA_FAILED"},
      {[](SceneTest*) {
         FakeFailures::Add({"material", "SetMaterial", D3DERR_MATERIAL_SETDATA_FAILED, 2});
       },
       true, "D3DERR_MATERIAL_SETDATA_FAILED"},
      {[](SceneTest*) {
         FakeFailures::Add({"viewport", "SetBackground", D3DERR_VIEWPORTHASNODEVICE});
       },
       true, "D3DERR_VIEWPORTHASNODEVICE"},
  };
  std::vector<std::string> lines;
  for (const Site& s : sites) {
    SCOPED_TRACE(s.name);
    s.arrange(this);
    g_reports.clear();
    if (s.init) {
      scene_.InitDeviceObjects();
    } else {
      scene_.Render();
    }
    // An ASSERT, because the next line reads the first report and must not do so when there is
    // none.
    ASSERT_EQ(g_reports.size(), 1u);
    const std::string& report = g_reports[0];
    // rfind with position 0 can match only at the very start, so this tests the prefix.
    EXPECT_EQ(report.rfind(std::string("3D: DD/D3D Error = ") + s.name + "\r\nFile = ", 0), 0u)
        << report;
    size_t file = report.find("File = ");
    size_t line = report.find(", Line = #");
    ASSERT_NE(line, std::string::npos) << report;
    // "File = " is 7 characters long, so the path starts at file + 7 and runs up to the comma
    // before "Line".
    std::string path = report.substr(file + 7, line - file - 7);
    EXPECT_NE(path.find("scene.cpp"), std::string::npos) << path;
    EXPECT_EQ(report.substr(report.size() - 3), "\n\r\n");
    // ", Line = #" is 10 characters and the ending is 3. With line at 60 in a report of 77
    // characters, the number starts at 70 and is 77 - 3 - 60 - 10 = 4 digits long.
    lines.push_back(report.substr(line + 10, report.size() - 3 - line - 10));
    // Several sites fail after the material was created, or succeed overall, so it is freed before
    // the next site builds its own.
    scene_.ReleaseDeviceObjects();
    FakeFailures::Reset();
    context_.viewport = viewport_;
  }
  // Compares each pair once; the 12 sites make 66 pairs.
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = i + 1; j < lines.size(); ++j) {
      EXPECT_NE(lines[i], lines[j]) << "two report sites share line " << lines[i];
    }
  }
}

}  // namespace
