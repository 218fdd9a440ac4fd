#include <gtest/gtest.h>

#include "fakes/fake_device.h"

namespace {

struct Seen {
  std::vector<DWORD> sizes;
  size_t stopAfter;
};

HRESULT CALLBACK CountFormat(DDSURFACEDESC* desc, void* context) {
  auto* seen = static_cast<Seen*>(context);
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
  EXPECT_EQ(first.tlVertices[1].sx, 7.5f);
  EXPECT_EQ(first.tlVertices[1].color, 0xffff9999u);
  EXPECT_TRUE(first.lVertices.empty());
  const FakeDraw& second = device->Draws()[1];
  EXPECT_EQ(second.flags, static_cast<DWORD>(D3DDP_DONOTCLIP));
  ASSERT_EQ(second.lVertices.size(), 3u);
  EXPECT_EQ(second.lVertices[2].z, 5.0f);
  EXPECT_EQ(FakeJournal::Methods("device"),
            (std::vector<std::string>{"device.DrawPrimitive", "device.DrawPrimitive"}));
  EXPECT_EQ(FakeJournal::Calls()[0].args, "type=3 vt=3 count=2 flags=0");
  EXPECT_EQ(device->Release(), 0u);
}

TEST_F(FakeDeviceTest, KeepsTransformsRenderStatesAndScenePairing) {
  FakeDevice* device = FakeDevice::Create();
  D3DMATRIX view{};
  view._41 = 3.0f;
  EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view), D3D_OK);
  EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE), D3D_OK);
  EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
  EXPECT_TRUE(device->InScene());
  EXPECT_EQ(device->EndScene(), D3D_OK);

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
  device->textureFormats[1].dwSize = 100;
  LPD3DENUMTEXTUREFORMATSCALLBACK callback = CountFormat;
  Seen all{{}, 0};
  EXPECT_EQ(device->EnumTextureFormats(callback, &all), D3D_OK);
  EXPECT_EQ(all.sizes, (std::vector<DWORD>{108, 100, 108}));
  Seen two{{}, 2};
  EXPECT_EQ(device->EnumTextureFormats(callback, &two), D3D_OK);
  EXPECT_EQ(two.sizes.size(), 2u);
  device->Release();
}

// A Release too many and a call after the last Release are recorded, not
// undefined behaviour.
TEST_F(FakeDeviceTest, KeptReleasedObjectsRecordMisuse) {
  FakeLive::KeepReleased(true);
  FakeDevice* device = FakeDevice::Create();
  EXPECT_EQ(FakeLive::LabelOf(device), "device");
  EXPECT_EQ(device->AddRef(), 2u);
  EXPECT_EQ(device->Release(), 1u);
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(FakeLive::Count(), 0);
  EXPECT_EQ(device->BeginScene(), E_UNEXPECTED);
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(FakeLive::Misuses(), (std::vector<std::string>{"call of released device.BeginScene",
                                                           "Release of released device"}));
  FakeResetAll();  // frees the released device, forgets the misuses
  EXPECT_FALSE(FakeLive::KeepsReleased());
}

}  // namespace
