#include <gtest/gtest.h>

#include "base/platform.h"
#include "fakes/fake_d3d.h"
#include "fakes/fake_ddraw.h"
#include "fakes/fake_device.h"
#include "fakes/fake_surface.h"
#include "fakes/fake_world.h"
#include "support/result_code.h"

namespace {

const HWND kWindow = reinterpret_cast<HWND>(0x1234);

// The DirectX 5 objects of a full-screen display, built in the order a
// display context builds them.
struct Chain {
  IDirectDraw* ddraw = nullptr;
  IDirectDraw2* ddraw2 = nullptr;
  IDirect3D2* d3d = nullptr;
  IDirectDrawSurface* primary = nullptr;
  IDirectDrawSurface* back = nullptr;
  IDirectDrawSurface* zbuffer = nullptr;
  IDirect3DDevice2* device = nullptr;
  IDirect3DViewport2* viewport = nullptr;

  HRESULT Build(DWORD width, DWORD height, DWORD bpp) {
    HRESULT hr = g_platform.DirectDrawCreate(nullptr, &ddraw, nullptr);
    if (FAILED(hr)) return hr;
    hr = ddraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&ddraw2));
    if (FAILED(hr)) return hr;
    hr = ddraw2->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&d3d));
    if (FAILED(hr)) return hr;
    hr = ddraw2->SetCooperativeLevel(kWindow, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    if (FAILED(hr)) return hr;
    hr = ddraw2->SetDisplayMode(width, height, bpp, 0, 0);
    if (FAILED(hr)) return hr;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps =
        DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    hr = ddraw2->CreateSurface(&desc, &primary, nullptr);
    if (FAILED(hr)) return hr;
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    hr = primary->GetAttachedSurface(&caps, &back);
    if (FAILED(hr)) return hr;
    DDSURFACEDESC zdesc{};
    zdesc.dwSize = sizeof zdesc;
    zdesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    zdesc.dwWidth = width;
    zdesc.dwHeight = height;
    zdesc.dwZBufferBitDepth = 16;
    zdesc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    hr = ddraw2->CreateSurface(&zdesc, &zbuffer, nullptr);
    if (FAILED(hr)) return hr;
    hr = back->AddAttachedSurface(zbuffer);
    if (FAILED(hr)) return hr;
    hr = d3d->CreateDevice(IID_IDirect3DHALDevice, back, &device);
    if (FAILED(hr)) return hr;
    hr = d3d->CreateViewport(&viewport, nullptr);
    if (FAILED(hr)) return hr;
    hr = device->AddViewport(viewport);
    if (FAILED(hr)) return hr;
    D3DVIEWPORT2 data{};
    data.dwSize = sizeof data;
    data.dwWidth = width;
    data.dwHeight = height;
    hr = viewport->SetViewport2(&data);
    if (FAILED(hr)) return hr;
    return device->SetCurrentViewport(viewport);
  }

  // Newest first, as the context releases.
  void Release() {
    if (viewport != nullptr) device->DeleteViewport(viewport);
    FakeRelease(viewport);
    FakeRelease(device);
    if (zbuffer != nullptr && back != nullptr) back->DeleteAttachedSurface(0, zbuffer);
    FakeRelease(zbuffer);
    FakeRelease(back);
    FakeRelease(primary);
    if (ddraw2 != nullptr) ddraw2->RestoreDisplayMode();
    FakeRelease(d3d);
    FakeRelease(ddraw2);
    FakeRelease(ddraw);
  }
};

class FakeChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeResetAll();
    world.AddWineDriver();
    world.Install();
  }
  void TearDown() override {
    chain.Release();
    world.Uninstall();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    EXPECT_TRUE(FakeLive::Misuses().empty()) << FakeLive::Misuses().front();
  }
  FakeWorld world;
  Chain chain;
};

TEST_F(FakeChainTest, BuildsAndPresentsLikeDirectX5) {
  ASSERT_HR(chain.Build(640, 480, 16), DD_OK);
  FakeDisplay& display = world.Display();
  EXPECT_EQ(display.cooperativeWindow, kWindow);
  EXPECT_EQ(display.cooperativeFlags, static_cast<DWORD>(DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE));
  ASSERT_EQ(display.modeSets.size(), 1u);
  EXPECT_EQ(display.currentMode.dwWidth, 640u);

  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  ASSERT_HR(chain.back->GetSurfaceDesc(&desc), DD_OK);
  EXPECT_EQ(desc.dwWidth, 640u);
  EXPECT_EQ(desc.dwHeight, 480u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);
  EXPECT_NE(desc.ddsCaps.dwCaps & DDSCAPS_3DDEVICE, 0u);

  D3DRECT rect{0, 0, 640, 480};
  EXPECT_HR(chain.viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), D3D_OK);
  EXPECT_HR(chain.device->BeginScene(), D3D_OK);
  D3DTLVERTEX vertex{};
  EXPECT_HR(chain.device->DrawPrimitive(D3DPT_POINTLIST, D3DVT_TLVERTEX, &vertex, 1, 0), D3D_OK);
  EXPECT_HR(chain.device->EndScene(), D3D_OK);
  EXPECT_HR(chain.primary->Flip(chain.back, DDFLIP_WAIT), DD_OK);

  EXPECT_EQ(display.Primary()->Flips(), 1);
  EXPECT_EQ(display.Device()->Target(), chain.back);
  EXPECT_EQ(display.Device()->CurrentViewport(), chain.viewport);
  EXPECT_EQ(display.Viewport()->Clears().size(), 1u);
  EXPECT_EQ(display.Viewport()->Viewport2().dwWidth, 640u);
  EXPECT_EQ(display.BackBuffer()->Attached().size(), 1u);
  EXPECT_EQ(FakeJournal::Calls().back().args, "target=backbuffer flags=0x1");
}

// Objects hold each other as DirectDraw's do, so a missing Release shows
// as a live object even when the holder was released.
TEST_F(FakeChainTest, HeldObjectsOutliveTheirLastVisibleReference) {
  ASSERT_HR(chain.Build(640, 480, 16), DD_OK);
  // The chain holds its back buffer; the device holds it too.
  auto* back = world.Display().BackBuffer();
  EXPECT_EQ(back->Refs(), 3u);  // chain, GetAttachedSurface, device
  FakeRelease(chain.primary);
  FakeRelease(chain.back);
  EXPECT_EQ(FakeLive::LabelOf(back), "backbuffer");  // still the device's target
  // A z-buffer left attached lives as long as its back buffer.
  FakeRelease(chain.zbuffer);
  EXPECT_NE(world.Display().ZBuffer(), nullptr);
  chain.device->DeleteViewport(chain.viewport);
  FakeRelease(chain.viewport);
  FakeRelease(chain.device);
  EXPECT_EQ(world.Display().BackBuffer(), nullptr);
  EXPECT_EQ(world.Display().ZBuffer(), nullptr);
}

// With releases recorded, the journal shows the consumer's own releases in
// order, and none of the references the fakes drop among themselves.
TEST_F(FakeChainTest, RecordsTheConsumersReleasesInOrder) {
  ASSERT_HR(chain.Build(640, 480, 16), DD_OK);
  FakeJournal::RecordReleases(true);
  chain.Release();
  EXPECT_EQ(FakeJournal::Releases(),
            (std::vector<std::string>{"viewport", "device", "zbuffer", "backbuffer", "primary",
                                      "d3d", "ddraw2", "ddraw"}));
  EXPECT_EQ(FakeJournal::Count("backbuffer", "Release"), 1);
}

TEST_F(FakeChainTest, LostSurfacesFailUntilRestored) {
  ASSERT_HR(chain.Build(640, 480, 16), DD_OK);
  world.Display().BackBuffer()->MarkLost();
  EXPECT_HR(chain.primary->IsLost(), DD_OK);
  EXPECT_HR(chain.back->IsLost(), DDERR_SURFACELOST);
  EXPECT_HR(chain.primary->Flip(chain.back, DDFLIP_WAIT), DDERR_SURFACELOST);
  EXPECT_HR(chain.back->Restore(), DD_OK);
  EXPECT_HR(chain.primary->Flip(chain.back, DDFLIP_WAIT), DD_OK);

  // Another mode takes every surface's memory.
  EXPECT_HR(chain.ddraw2->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
  EXPECT_HR(chain.primary->IsLost(), DDERR_SURFACELOST);
  EXPECT_HR(chain.zbuffer->IsLost(), DDERR_SURFACELOST);
}

// Rules of DirectDraw the model keeps, each seen by the call that breaks it.
TEST_F(FakeChainTest, RefusesWhatDirectDrawRefuses) {
  world.Driver(0).refusedModes = {{1024, 768, 8}};
  ASSERT_HR(g_platform.DirectDrawCreate(nullptr, &chain.ddraw, nullptr), DD_OK);
  ASSERT_HR(chain.ddraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&chain.ddraw2)),
            DD_OK);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  EXPECT_HR(chain.ddraw2->CreateSurface(&desc, &chain.primary, nullptr),
            DDERR_NOCOOPERATIVELEVELSET);
  ASSERT_HR(chain.ddraw2->SetCooperativeLevel(kWindow, DDSCL_NORMAL), DD_OK);
  EXPECT_HR(chain.ddraw2->CreateSurface(&desc, &chain.primary, nullptr), DDERR_NOEXCLUSIVEMODE);
  ASSERT_HR(chain.ddraw2->SetCooperativeLevel(kWindow, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  EXPECT_HR(chain.ddraw2->SetDisplayMode(1024, 768, 8, 0, 0), DDERR_UNSUPPORTED);
  EXPECT_HR(chain.ddraw2->SetDisplayMode(1280, 1024, 16, 0, 0), DDERR_INVALIDMODE);
  ASSERT_HR(chain.ddraw2->SetDisplayMode(640, 480, 8, 0, 0), DD_OK);
  ASSERT_HR(chain.ddraw2->CreateSurface(&desc, &chain.primary, nullptr), DD_OK);
  IDirectDrawSurface* second = nullptr;
  EXPECT_HR(chain.ddraw2->CreateSurface(&desc, &second, nullptr),
            DDERR_PRIMARYSURFACEALREADYEXISTS);
  EXPECT_EQ(second, nullptr);

  // 8-bit: no device without a palette on the target.
  ASSERT_HR(chain.ddraw2->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&chain.d3d)),
            DD_OK);
  DDSCAPS caps{DDSCAPS_BACKBUFFER};
  ASSERT_HR(chain.primary->GetAttachedSurface(&caps, &chain.back), DD_OK);
  // The primary lacks DDSCAPS_3DDEVICE here, so its back buffer does too.
  EXPECT_HR(chain.d3d->CreateDevice(IID_IDirect3DHALDevice, chain.back, &chain.device),
            DDERR_INVALIDCAPS);
  EXPECT_EQ(world.Display().modeSets.size(), 3u);
  EXPECT_HR(world.Display().modeSets[0].result, DDERR_UNSUPPORTED);
}

TEST_F(FakeChainTest, PalettizedModesNeedAPaletteForTheDevice) {
  IDirectDrawPalette* palette = nullptr;
  HRESULT hr = chain.Build(640, 480, 8);
  EXPECT_HR(hr, DDERR_NOPALETTEATTACHED);
  PALETTEENTRY entries[256] = {};
  entries[10] = {1, 2, 3, PC_RESERVED};
  ASSERT_HR(chain.ddraw2->CreatePalette(DDPCAPS_8BIT, entries, &palette, nullptr), DD_OK);
  ASSERT_HR(chain.primary->SetPalette(palette), DD_OK);
  ASSERT_HR(chain.back->SetPalette(palette), DD_OK);
  EXPECT_HR(chain.d3d->CreateDevice(IID_IDirect3DHALDevice, chain.back, &chain.device), D3D_OK);

  PALETTEENTRY read[256];
  ASSERT_HR(palette->GetEntries(0, 0, 256, read), DD_OK);
  EXPECT_EQ(read[10].peGreen, 2);
  EXPECT_EQ(read[10].peFlags, PC_RESERVED);
  entries[10].peRed = 99;
  ASSERT_HR(palette->SetEntries(0, 0, 256, entries), DD_OK);
  EXPECT_EQ(world.Display().Palette()->Entries()[10].peRed, 99);
  EXPECT_HR(palette->GetEntries(0, 200, 57, read), DDERR_INVALIDPARAMS);
  // Both surfaces hold the palette.
  EXPECT_EQ(palette->Release(), 2u);
}

}  // namespace

// The last release of a DirectDraw object ends it at once, also while
// released fakes are kept: its exclusive mode is free for the next object
// and a mode it did not restore goes back to the desktop's.
TEST_F(FakeChainTest, LastReleaseGivesUpExclusiveModeAlsoWhenReleasedObjectsAreKept) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "released objects kept" : "released objects freed");
    FakeResetAll();
    FakeLive::KeepReleased(keep);
    world.Display().implicitRestores = 0;
    ASSERT_HR(chain.Build(800, 600, 16), DD_OK);
    // Released without RestoreDisplayMode.
    chain.viewport->Release();
    chain.device->Release();
    chain.zbuffer->Release();
    chain.back->Release();
    chain.primary->Release();
    chain.d3d->Release();
    chain.ddraw2->Release();
    chain.ddraw->Release();
    chain = Chain();
    EXPECT_EQ(world.Display().implicitRestores, 1);
    EXPECT_EQ(world.Display().currentMode.dwWidth, 1024u);
    EXPECT_EQ(world.Display().exclusiveOwner, nullptr);

    ASSERT_HR(chain.Build(640, 480, 16), DD_OK);
    chain.Release();
    chain = Chain();
    EXPECT_EQ(FakeLive::Count(), 0) << FakeLive::Describe();
  }
}

// The fallible calls of a run are listed in order, so that the n-th of
// them is the one FailNthCall(n) makes fail; releases and the record-only
// calls are not among them.
TEST_F(FakeChainTest, ListsTheFallibleCallsThatFailNthCallCounts) {
  FakeJournal::RecordReleases(true);
  ASSERT_HR(chain.Build(640, 480, 16), DD_OK);
  FakeRelease(chain.viewport);  // a Release inside the run, left out of the list
  const std::vector<FakeCall> clean = FakeJournal::FallibleCalls();
  ASSERT_EQ(static_cast<int>(clean.size()), FakeFailures::CallCount());
  for (const FakeCall& call : clean) EXPECT_NE(call.method, "Release");
  EXPECT_EQ(FakeJournal::Calls().back().method, "Release");
  chain.Release();
  chain = Chain();
  for (size_t n : {size_t{1}, clean.size() / 2, clean.size()}) {
    SCOPED_TRACE(n);
    FakeResetAll();
    FakeFailures::FailNthCall(static_cast<int>(n), E_FAIL);
    EXPECT_HR(chain.Build(640, 480, 16), E_FAIL);
    ASSERT_EQ(FakeJournal::FallibleCalls().size(), n);
    EXPECT_EQ(FakeJournal::FallibleCalls().back().method, clean[n - 1].method);
    chain.Release();
    chain = Chain();
  }
}
