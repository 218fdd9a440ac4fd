/*
 * Drives a fake Direct3D device directly, with no installed world, to pin down what it records,
 * what it refuses and how it reports misuse. Tests make a device, call it through its Direct3D
 * methods, then read the results back from its accessors, from the call journal or from the list
 * of misuses. The journal, the live-object count and the misuse list are shared between tests, so
 * the fixture resets them first and checks at the end that no object is alive and no misuse
 * remains. A test must therefore release what it creates, and one that provokes a misuse on
 * purpose must reset again before it ends.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fakes/fake_d3d.h"
#include "fakes/fake_device.h"
#include "fakes/fake_world.h"

namespace {

struct Seen {
  std::vector<DWORD> sizes;
  // Number of entries after which the callback cancels. 0 means never: the size is compared after
  // the push, so it is at least 1 by then.
  size_t stopAfter;
};

HRESULT CALLBACK CountFormat(DDSURFACEDESC* desc, void* context) {
  auto* seen = static_cast<Seen*>(context);
  // Only dwSize is kept, which is enough to tell which entries arrived and in what order.
  seen->sizes.push_back(desc->dwSize);
  return seen->sizes.size() == seen->stopAfter ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

class FakeDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeResetAll(); }
  void TearDown() override {
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    EXPECT_TRUE(FakeLive::Misuses().empty()) << FakeLive::Misuses().front();
  }
};

TEST_F(FakeDeviceTest, RecordsEachDrawWithACopyOfItsVertices) {
  FakeDevice* device = FakeDevice::Create();
  D3DTLVERTEX tl[2] = {};
  tl[1].sx = 7.5f;
  tl[1].color = 0xffff9999;
  D3DLVERTEX lit[3] = {};
  lit[2].z = 5.0f;
  ASSERT_EQ(device->DrawPrimitive(D3DPT_LINESTRIP, D3DVT_TLVERTEX, tl, 2, 0), D3D_OK);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, lit, 3, D3DDP_DONOTCLIP),
            D3D_OK);
  tl[1].sx = 99.0f;  // the record is a copy, not a view of the caller's array

  ASSERT_EQ(device->Draws().size(), 2u);
  const FakeDraw& first = device->Draws()[0];
  EXPECT_EQ(first.primitiveType, D3DPT_LINESTRIP);
  EXPECT_EQ(first.vertexType, D3DVT_TLVERTEX);
  EXPECT_EQ(first.vertexCount, 2u);
  EXPECT_EQ(first.flags, 0u);
  ASSERT_EQ(first.tlVertices.size(), 2u);
  // Still 7.5, although the caller's array has held 99 since after the draw.
  EXPECT_EQ(first.tlVertices[1].sx, 7.5f);
  EXPECT_EQ(first.tlVertices[1].color, 0xffff9999u);
  // A draw fills only the array that matches its vertex type; the other stays empty.
  EXPECT_TRUE(first.lVertices.empty());
  const FakeDraw& second = device->Draws()[1];
  EXPECT_EQ(second.flags, static_cast<DWORD>(D3DDP_DONOTCLIP));
  ASSERT_EQ(second.lVertices.size(), 3u);
  EXPECT_EQ(second.lVertices[2].z, 5.0f);
  EXPECT_EQ(FakeJournal::Methods("device"),
            (std::vector<std::string>{"device.DrawPrimitive", "device.DrawPrimitive"}));
  // The journal prints the enum values as numbers: D3DPT_LINESTRIP is 3 and D3DVT_TLVERTEX is 3.
  EXPECT_EQ(FakeJournal::Calls()[0].args, "type=3 vt=3 count=2 flags=0");
  EXPECT_EQ(device->Release(), 0u);
}

TEST_F(FakeDeviceTest, KeepsTransformsRenderStatesAndScenePairing) {
  FakeDevice* device = FakeDevice::Create();
  D3DMATRIX view{};
  view._41 = 3.0f;
  EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view), D3D_OK);
  EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE), D3D_OK);
  // The two refused calls, an end with no scene open and a begin inside an open one, must change
  // nothing: the scene stays open after the second, and the counts below are 1 and 1 although each
  // method was called twice.
  EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
  EXPECT_TRUE(device->InScene());
  EXPECT_EQ(device->EndScene(), D3D_OK);

  // Fatal on failure, so that the matrix is read below only once it is known to be stored.
  ASSERT_TRUE(device->HasTransform(D3DTRANSFORMSTATE_VIEW));
  EXPECT_FALSE(device->HasTransform(D3DTRANSFORMSTATE_PROJECTION));
  EXPECT_EQ(device->Transform(D3DTRANSFORMSTATE_VIEW)._41, 3.0f);
  EXPECT_EQ(device->RenderStates().at(D3DRENDERSTATE_ZENABLE), static_cast<DWORD>(TRUE));
  EXPECT_EQ(device->ScenesBegun(), 1);
  EXPECT_EQ(device->ScenesEnded(), 1);
  device->Release();
}

// Entries reach the callback in order, a wrong-sized one included, and
// D3DENUMRET_CANCEL stops the enumeration.
TEST_F(FakeDeviceTest, EnumeratesTextureFormatsUntilCancelled) {
  FakeDevice* device = FakeDevice::Create();
  device->textureFormats = {FakeTextureFormat(16, 0xf800, 0x07e0, 0x001f),
                            FakeTextureFormat(8, 0, 0, 0),
                            FakeTextureFormat(32, 0xff0000, 0xff00, 0xff, 0xff000000)};
  // The device must hand this size on as it stands, so that a consumer's own check of dwSize can
  // be exercised.
  device->textureFormats[1].dwSize = 100;
  LPD3DENUMTEXTUREFORMATSCALLBACK callback = CountFormat;
  Seen all{{}, 0};
  EXPECT_EQ(device->EnumTextureFormats(callback, &all), D3D_OK);
  EXPECT_EQ(all.sizes, (std::vector<DWORD>{108, 100, 108}));
  // The second entry brings the size to 2 and cancels, so the third is never delivered. A
  // cancelled enumeration still returns D3D_OK.
  Seen two{{}, 2};
  EXPECT_EQ(device->EnumTextureFormats(callback, &two), D3D_OK);
  EXPECT_EQ(two.sizes.size(), 2u);
  device->Release();
}

// A Release too many and a call after the last Release are recorded, not
// undefined behaviour.
TEST_F(FakeDeviceTest, KeptReleasedObjectsRecordMisuse) {
  // Must be on before the last Release: the object's memory then stays valid, which is what lets
  // the calls below reach it.
  FakeLive::KeepReleased(true);
  FakeDevice* device = FakeDevice::Create();
  EXPECT_EQ(FakeLive::LabelOf(device), "device");
  EXPECT_EQ(device->AddRef(), 2u);
  EXPECT_EQ(device->Release(), 1u);
  EXPECT_EQ(device->Release(), 0u);
  // A kept object no longer counts as alive.
  EXPECT_EQ(FakeLive::Count(), 0);
  EXPECT_EQ(device->BeginScene(), E_UNEXPECTED);
  // The surplus Release returns 0 again; the count does not wrap below zero.
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(FakeLive::Misuses(), (std::vector<std::string>{"call of released device.BeginScene",
                                                           "Release of released device"}));
  FakeResetAll();  // frees the released device, forgets the misuses
  EXPECT_FALSE(FakeLive::KeepsReleased());
}

// A draw with D3DDP_DONOTCLIP is judged vertex by vertex against the
// current viewport (a 640 x 480 one whose clip volume keeps the aspect
// ratio: x/w -1..1, y/w -0.75..0.75, z/w 0..1): lit vertices through world,
// view and projection, in that order, pre-transformed ones as pixels of the
// viewport's rectangle. A draw without the flag is never judged.
TEST_F(FakeDeviceTest, JudgesTheNoClippingPromiseAgainstTheViewport) {
  auto display = std::make_shared<FakeDisplay>();
  FakeDevice* device = FakeDevice::Create();
  FakeViewport* viewport = FakeViewport::Create(display);
  D3DVIEWPORT2 port{};
  port.dwSize = sizeof(port);
  port.dwX = 0;
  port.dwY = 0;
  port.dwWidth = 640;
  port.dwHeight = 480;
  // dvClipX and dvClipY name the left and top edges, with y pointing up: x runs from -1 to -1 + 2
  // = 1, y from 0.75 down to 0.75 - 1.5 = -0.75. The ratio 1.5 / 2 equals 480 / 640.
  port.dvClipX = -1.0f;
  port.dvClipY = 0.75f;
  port.dvClipWidth = 2.0f;
  port.dvClipHeight = 1.5f;
  port.dvMinZ = 0.0f;
  port.dvMaxZ = 1.0f;
  ASSERT_EQ(viewport->SetViewport2(&port), D3D_OK);
  // Direct3D accepts as current only a viewport already added to the device, hence this order.
  ASSERT_EQ(device->AddViewport(viewport), D3D_OK);
  ASSERT_EQ(device->SetCurrentViewport(viewport), D3D_OK);

  D3DMATRIX identity{};
  // Vertices are row vectors, so a translation sits in the fourth row (_41) and _34 carries z into
  // w.
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  D3DMATRIX scaleX2 = identity;  // x doubled
  scaleX2._11 = 2.0f;
  D3DMATRIX shiftXLeft = identity;  // x - 1
  shiftXLeft._41 = -1.0f;
  D3DMATRIX perspective = identity;  // w = z
  perspective._34 = 1.0f;
  perspective._44 = 0.0f;

  struct Case {
    const char* name;
    D3DVERTEXTYPE type;
    float x, y, z;
    D3DMATRIX world, view, projection;
    bool outside;
  };
  // The corner case shows that the limits are inclusive. "Divided by w" has w = 2, giving x/w =
  // 0.75 and z/w = 1, both inside though the raw x is 1.5. "Behind the eye" has z = w = -0.5, so
  // z/w = 1 would pass; only the sign of w puts it outside.
  const Case cases[] = {
      {"lit, inside", D3DVT_LVERTEX, 0.9f, 0.7f, 0.5f, identity, identity, identity, false},
      {"lit, on the corner", D3DVT_LVERTEX, -1.0f, -0.75f, 1.0f, identity, identity, identity,
       false},
      {"lit, right", D3DVT_LVERTEX, 1.1f, 0.0f, 0.5f, identity, identity, identity, true},
      {"lit, left", D3DVT_LVERTEX, -1.1f, 0.0f, 0.5f, identity, identity, identity, true},
      {"lit, above", D3DVT_LVERTEX, 0.0f, 0.8f, 0.5f, identity, identity, identity, true},
      {"lit, below", D3DVT_LVERTEX, 0.0f, -0.8f, 0.5f, identity, identity, identity, true},
      {"lit, before the near plane", D3DVT_LVERTEX, 0.0f, 0.0f, -0.1f, identity, identity, identity,
       true},
      {"lit, beyond the far plane", D3DVT_LVERTEX, 0.0f, 0.0f, 1.1f, identity, identity, identity,
       true},
      {"lit, divided by w", D3DVT_LVERTEX, 1.5f, 0.0f, 2.0f, identity, identity, perspective,
       false},
      {"lit, behind the eye", D3DVT_LVERTEX, 0.0f, 0.0f, -0.5f, identity, identity, perspective,
       true},
      {"lit, moved out by the world", D3DVT_LVERTEX, 0.6f, 0.0f, 0.5f, scaleX2, identity, identity,
       true},
      // World first, then view: (0.2 x 2) - 1 stays in; (0.2 - 1) x 2 would not.
      {"lit, world before view", D3DVT_LVERTEX, 0.2f, 0.0f, 0.5f, scaleX2, shiftXLeft, identity,
       false},
      {"lit, moved out by the projection", D3DVT_LVERTEX, 0.6f, 0.0f, 0.5f, identity, identity,
       scaleX2, true},
      {"unlit, right", D3DVT_VERTEX, 1.1f, 0.0f, 0.5f, identity, identity, identity, true},
      {"pixels, inside", D3DVT_TLVERTEX, 639.5f, 479.5f, 0.0f, identity, identity, identity, false},
      {"pixels, right", D3DVT_TLVERTEX, 640.5f, 10.0f, 0.0f, identity, identity, identity, true},
      {"pixels, left", D3DVT_TLVERTEX, -0.5f, 10.0f, 0.0f, identity, identity, identity, true},
      {"pixels, above", D3DVT_TLVERTEX, 10.0f, -0.5f, 0.0f, identity, identity, identity, true},
      {"pixels, below", D3DVT_TLVERTEX, 10.0f, 480.5f, 0.0f, identity, identity, identity, true},
      {"pixels, before the depth range", D3DVT_TLVERTEX, 10.0f, 10.0f, -0.5f, identity, identity,
       identity, true},
      {"pixels, beyond the depth range", D3DVT_TLVERTEX, 10.0f, 10.0f, 1.5f, identity, identity,
       identity, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetTransform takes a pointer to a non-const matrix, so the const case is copied.
    D3DMATRIX world = c.world, view = c.view, projection = c.projection;
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world), D3D_OK);
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view), D3D_OK);
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection), D3D_OK);
    D3DLVERTEX lit{};
    D3DVERTEX unlit{};
    D3DTLVERTEX pixel{};
    // All three vertex layouts get the same position; the case's type picks which one is drawn.
    lit.x = unlit.x = pixel.sx = c.x;
    lit.y = unlit.y = pixel.sy = c.y;
    lit.z = unlit.z = pixel.sz = c.z;
    pixel.rhw = 1.0f;
    void* vertex = c.type == D3DVT_LVERTEX  ? static_cast<void*>(&lit)
                   : c.type == D3DVT_VERTEX ? static_cast<void*>(&unlit)
                                            : static_cast<void*>(&pixel);
    // The same vertex without the flag first: even one outside must leave no misuse.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, c.type, vertex, 1, 0), D3D_OK);
    EXPECT_TRUE(FakeLive::Misuses().empty()) << "a draw that may be clipped was judged";
    // A broken promise does not fail the draw, which still returns D3D_OK; it shows only in the
    // misuse list.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, c.type, vertex, 1, D3DDP_DONOTCLIP), D3D_OK);
    EXPECT_EQ(FakeLive::Misuses().size(), c.outside ? 1u : 0u);
    if (!FakeLive::Misuses().empty()) {
      EXPECT_NE(FakeLive::Misuses()[0].find("D3DDP_DONOTCLIP: 1 of 1 vertices outside"),
                std::string::npos)
          << FakeLive::Misuses()[0];
    }
    // Clears the misuse, so that the next case counts from zero and TearDown finds none. The
    // device and its current viewport are used on in the next round without being set up again.
    FakeResetAll();
  }
  // The device goes first: the viewport's count can reach 0 only once the device has dropped any
  // reference it took.
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(viewport->Release(), 0u);
}

}  // namespace
