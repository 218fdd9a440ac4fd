/*
 * Drives a context through its life (create, tear down, rebuild, destroy) and compares the
 * journal, the window's messages and the scene's calls with exact lists. Teardown drops the
 * DirectX objects but keeps records, window and scene, so that Rebuild can follow; Destroy forgets
 * those too. Tests that look at the build itself call context.Create, while others use CreateAt,
 * which empties the journal and the messages so that only later steps are counted. The fixture
 * destroys the context after the test body, so a test with a scene of its own must detach it
 * earlier.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalogue/selection.h"
#include "context_fixture.h"
#include "support/result_code.h"

using ::testing::ElementsAre;

TEST_F(ContextTest, CreateBuildsAllLayersAndAttachesToTheWindow) {
  context.AttachScene(&scene);
  // Zeros and a null device leave the choice to the context, which must settle on 640x480x16 with
  // HAL. The scene is attached beforehand so that it hears of the device while the build runs.
  ASSERT_EQ(context.Create(window.hwnd(), 0, 0, 0, nullptr, true), 0);

  EXPECT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(context.driverInfo, catalogue->primaryDriver());
  EXPECT_EQ(context.deviceInfo, catalogue->Device(HAL_DEVICE_GUID));
  EXPECT_EQ(context.modeInfo, catalogue->Mode(640, 480, 16));
  ASSERT_EQ(window.received().size(), 1u);
  EXPECT_EQ(window.received()[0].message, WM_D3D_ATTACH);
  EXPECT_EQ(window.received()[0].lParam, reinterpret_cast<LPARAM>(&context));

  EXPECT_THAT(
      CallsOf("SetCooperativeLevel"),
      ElementsAre(FakeFormat("ddraw2 hwnd=%p flags=0x11", static_cast<void*>(window.hwnd()))));
  EXPECT_THAT(CallsOf("SetDisplayMode"), ElementsAre("ddraw2 640x480x16 refresh=0 flags=0x0"));
  // Two surfaces are created, not three: the primary (0x2218 includes DDSCAPS_PRIMARYSURFACE 0x200
  // and DDSCAPS_FLIP 0x10) brings the back buffer along, which is then fetched with
  // DDSCAPS_BACKBUFFER, 0x4. The second is the z-buffer, DDSCAPS_ZBUFFER 0x20000 plus
  // DDSCAPS_VIDEOMEMORY 0x4000.
  EXPECT_THAT(CallsOf("CreateSurface"),
              ElementsAre("ddraw2 flags=0x21 caps=0x2218", "ddraw2 flags=0x47 caps=0x24000"));
  EXPECT_THAT(CallsOf("GetAttachedSurface"), ElementsAre("primary caps=0x4"));
  EXPECT_EQ(ShownMode(), "640x480x16");
  // The device renders into the back buffer, which carries a z-buffer of
  // its size.
  ASSERT_NE(Device(), nullptr);
  ASSERT_NE(Z(), nullptr);
  EXPECT_EQ(Device()->Target(), context.backBuffer);
  EXPECT_TRUE(Carries(Back(), Z()));
  EXPECT_EQ(Z()->Width(), 640u);
  EXPECT_EQ(Z()->Height(), 480u);
  EXPECT_EQ(Z()->Desc().dwZBufferBitDepth, 16u);
  EXPECT_TRUE(IsEqualGUID(Device()->DeviceGuid(), HAL_DEVICE_GUID));
  EXPECT_EQ(Device()->CurrentViewport(), context.viewport);
  EXPECT_THAT(scene.calls, ElementsAre("Attach", "InitDeviceObjects"));
}

TEST_F(ContextTest, CreateRefusesAMissingOrDestroyedWindow) {
  HWND destroyed =
      CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // This leaves a handle that is not null but names no window, so a null check alone would let it
  // through. Both rounds share one context, which works because a refusal stores neither window
  // nor driver.
  DestroyWindow(destroyed);
  for (HWND hwnd : {static_cast<HWND>(nullptr), destroyed}) {
    EXPECT_HR(context.Create(hwnd, 0, 0, 0, nullptr, true), APPERR_INVALIDPARAMS);
    EXPECT_EQ(context.window, nullptr);
    EXPECT_EQ(context.driverInfo, nullptr);
  }
  EXPECT_TRUE(FakeJournal::Calls().empty());
  EXPECT_EQ(FakeLive::Count(), 0);
  EXPECT_TRUE(window.received().empty());
}

TEST_F(ContextTest, DirectDrawWithoutDirectX5ShowsOneMessageAndBuildsNothing) {
  PrimaryDriver().refuseDirectDraw2 = true;
  // DirectDrawCreate has already succeeded when IDirectDraw2 is refused, so the first object must
  // be released again. The window gets no message; the box is the only notice.
  EXPECT_HR(context.Create(window.hwnd(), 0, 0, 0, nullptr, true), E_NOINTERFACE);
  ASSERT_EQ(system->MessageBoxes().size(), 1u);
  EXPECT_EQ(system->MessageBoxes()[0].text, "This app requires DirectX 5.0");
  EXPECT_EQ(system->MessageBoxes()[0].owner, window.hwnd());
  EXPECT_EQ(context.readyFlags, 0u);
  EXPECT_EQ(context.directDraw, nullptr);
  EXPECT_EQ(FakeLive::Count(), 0) << FakeLive::Describe();
  EXPECT_TRUE(window.received().empty());
}

// A DirectDraw layer call that fails leaving junk in its out-pointer, or
// answers success without an object, fails the build; the junk is never
// used or released.
TEST_F(ContextTest, DirectDrawLayerCallsThatHandOutJunkOrNothingFailTheBuild) {
  struct Case {
    const char* name;
    FakeFailRule rule;
    HRESULT result;
  };
  // A rule with DD_OK makes the call answer success without handing out an object. That must turn
  // into E_FAIL, while a real failure code is passed on unchanged.
  const Case cases[] = {
      {"DirectDrawCreate fails, leaving junk",
       {"system", "DirectDrawCreate", DDERR_NODIRECTDRAWHW},
       DDERR_NODIRECTDRAWHW},
      {"IDirect3D2 refused, leaving junk",
       {"ddraw2", "QueryInterface", E_NOINTERFACE},
       E_NOINTERFACE},
      {"DirectDrawCreate without an object", {"system", "DirectDrawCreate", DD_OK}, E_FAIL},
      {"IDirectDraw2 without an object", {"ddraw", "QueryInterface", DD_OK}, E_FAIL},
      {"IDirect3D2 without an object", {"ddraw2", "QueryInterface", DD_OK}, E_FAIL},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    context = D3DContext();
    // The junk is a live fake with one reference, so a wrong Release shows in Refs(). Only failing
    // cases get it, which is why the case is a copy that can be changed. The test releases the
    // decoy before counting, so the count covers just what Create left.
    FakeDevice* decoy = FakeDevice::Create(nullptr, IID_IDirect3DHALDevice, "decoy");
    if (FAILED(c.rule.code)) c.rule.out = static_cast<IDirect3DDevice2*>(decoy);
    FakeFailures::Reset();
    FakeFailures::Add(c.rule);

    EXPECT_EQ(context.Create(window.hwnd(), 0, 0, 0, nullptr, true), c.result);
    EXPECT_EQ(context.readyFlags, 0u);
    EXPECT_EQ(context.directDraw, nullptr);
    EXPECT_EQ(context.directDraw2, nullptr);
    EXPECT_EQ(context.direct3D, nullptr);
    EXPECT_EQ(decoy->Refs(), 1u) << "the junk was released";
    FakeRelease(decoy);
    EXPECT_EQ(FakeLive::Count(), 0) << FakeLive::Describe();
  }
}

TEST_F(ContextTest, TeardownReleasesNewestFirstAndRestoresTheDesktop) {
  // 8 bits, so that a palette takes part in the release order. The scene then joins a ready
  // context and gets its first calls at once, hence the clear.
  ASSERT_EQ(CreateAt(640, 480, 8, &RGB_DEVICE_GUID), 0);
  context.AttachScene(&scene);
  scene.calls.clear();
  FakeJournal::Clear();
  FakeJournal::RecordReleases(true);

  EXPECT_EQ(context.Teardown(), 0);
  EXPECT_EQ(context.readyFlags, 0u);
  std::vector<std::string> order;
  for (const FakeCall& call : FakeJournal::Calls()) order.push_back(call.name + "." + call.method);
  // The viewport goes before the device, the z-buffer is detached before its release, and the mode
  // is restored after the surfaces are gone but while ddraw2 still exists. implicitRestores
  // staying 0 shows that the desktop came back through that explicit call.
  EXPECT_THAT(order, ElementsAre("device.DeleteViewport", "viewport.Release", "device.Release",
                                 "backbuffer.DeleteAttachedSurface", "zbuffer.Release",
                                 "backbuffer.Release", "palette.Release", "primary.Release",
                                 "ddraw2.RestoreDisplayMode", "d3d.Release", "ddraw2.Release",
                                 "ddraw.Release"));
  EXPECT_THAT(scene.calls, ElementsAre("ReleaseDeviceObjects"));
  EXPECT_EQ(FakeLive::Count(), 0) << FakeLive::Describe();
  EXPECT_EQ(ShownMode(), "1024x768x32");
  EXPECT_EQ(Display().implicitRestores, 0);
  EXPECT_EQ(context.paletteCount, 0u);
  EXPECT_EQ(context.systemEntries, nullptr);
  EXPECT_EQ(context.renderEntries, nullptr);
  // The view rectangle goes with the mode it described.
  EXPECT_EQ(context.viewRect.right, 0);
  EXPECT_EQ(context.viewRect.bottom, 0);
  // The records, the window and the scene stay for a rebuild.
  EXPECT_EQ(context.modeInfo, catalogue->Mode(640, 480, 8));
  EXPECT_EQ(context.window, window.hwnd());
  EXPECT_EQ(context.scene, &scene);

  // A second teardown makes no DirectX call but still sends DETACH, so two messages are expected
  // in all.
  FakeJournal::Clear();
  EXPECT_EQ(context.Teardown(), 0);
  EXPECT_TRUE(FakeJournal::Calls().empty());
  ASSERT_EQ(window.received().size(), 2u);
  for (const auto& r : window.received()) {
    EXPECT_EQ(r.message, WM_D3D_DETACH);
    EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(&context));
  }
}

// A window that is gone is told nothing by a later teardown: its handle
// may already belong to another window. The window clears the handle when
// it goes; a handle left behind is not used either.
TEST_F(ContextTest, TeardownSendsNothingToAWindowThatIsGone) {
  struct Case {
    const char* name;
    bool clearedByTheWindow;
  };
  for (const Case& c : {Case{"handle cleared", true}, Case{"stale handle", false}}) {
    SCOPED_TRACE(c.name);
    context.Destroy();
    context = D3DContext();
    HWND gone = nullptr;
    {
      MessageWindow other;
      ASSERT_EQ(context.Create(other.hwnd(), 0, 0, 0, nullptr, true), 0);
      gone = other.hwnd();
    }
    ASSERT_FALSE(IsWindow(gone));
    if (c.clearedByTheWindow) context.window = nullptr;
    // Starts listening after the window is gone, so the ATTACH from Create is not counted. The
    // failure text below reads All()[0], which is evaluated only when the list is not empty.
    SentMessages sent;

    EXPECT_EQ(context.Teardown(), 0);
    context.Destroy();
    EXPECT_TRUE(sent.All().empty())
        << "sent message " << sent.All()[0].message << " to " << sent.All()[0].window;
    EXPECT_EQ(FakeLive::Count(), 0) << FakeLive::Describe();
    EXPECT_EQ(ShownMode(), "1024x768x32");
  }
}

TEST_F(ContextTest, RebuildAfterTeardownBuildsTheSameChoiceAgain) {
  // Not the default 640x480, so a rebuild that chose afresh instead of using the kept records
  // would be noticed.
  ASSERT_EQ(CreateAt(800, 600, 16), 0);
  context.Teardown();
  window.Clear();

  ASSERT_EQ(context.Rebuild(), 0);
  EXPECT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(context.modeInfo, catalogue->Mode(800, 600, 16));
  EXPECT_EQ(context.deviceInfo, catalogue->Device(HAL_DEVICE_GUID));
  EXPECT_EQ(window.Names(), std::vector<std::string>{"ATTACH"});
  EXPECT_EQ(ShownMode(), "800x600x16");
}

TEST_F(ContextTest, RebuildOnADestroyedWindowTouchesNothing) {
  MessageWindow other;
  ASSERT_EQ(context.Create(other.hwnd(), 0, 0, 0, nullptr, true), 0);
  context.Teardown();
  // The context still holds the handle, so Rebuild must find out that the window is gone and
  // refuse before its first DirectX call.
  DestroyWindow(other.hwnd());
  FakeJournal::Clear();

  EXPECT_HR(context.Rebuild(), APPERR_NOT_INITIALIZED);
  EXPECT_TRUE(FakeJournal::Calls().empty());
  EXPECT_EQ(context.readyFlags, 0u);
  EXPECT_EQ(context.modeInfo, catalogue->Mode(640, 480, 16));
  EXPECT_HR(context.SetExclusiveLevel(), APPERR_NOT_INITIALIZED);
}

TEST_F(ContextTest, RebuildWithoutAFittingModeAndDeviceBuildsNothing) {
  // Only 8-bit modes and a device that cannot render them.
  UseCatalogue({{640, 480, 8}, {1024, 768, 8}}, {StandardDevices()[0]});
  // Set by hand because no Create comes first: Rebuild finds no records and must choose for
  // itself. The window is valid, so the refusal is APPERR_GENERIC and not the
  // APPERR_NOT_INITIALIZED of a destroyed one.
  context.window = window.hwnd();

  EXPECT_HR(context.Rebuild(), APPERR_GENERIC);
  EXPECT_TRUE(FakeJournal::Calls().empty());
  EXPECT_EQ(context.driverInfo, nullptr);
  EXPECT_EQ(context.modeInfo, nullptr);
  EXPECT_EQ(context.deviceInfo, nullptr);
  EXPECT_TRUE(window.received().empty());
}

TEST_F(ContextTest, DestroyForgetsRecordsWindowAndScene) {
  ASSERT_EQ(CreateAt(0, 0, 0), 0);
  context.AttachScene(&scene);
  // One pause is open when the context is destroyed, and pauseCount must still read 1 afterwards.
  context.Pause(true);
  context.Destroy();
  EXPECT_EQ(context.driverInfo, nullptr);
  EXPECT_EQ(context.modeInfo, nullptr);
  EXPECT_EQ(context.deviceInfo, nullptr);
  EXPECT_EQ(context.window, nullptr);
  EXPECT_EQ(context.scene, nullptr);
  EXPECT_EQ(context.readyFlags, 0u);
  EXPECT_EQ(context.pauseCount, 1u);
  EXPECT_EQ(context.runFlags, RUN_ZBUFFER);
  EXPECT_EQ(window.Names(), std::vector<std::string>{"DETACH"});
}

TEST_F(ContextTest, AttachSceneTellsTheSceneOfTheDeviceLayer) {
  RecordingScene later;
  EXPECT_HR(context.AttachScene(nullptr), E_INVALIDARG);
  EXPECT_EQ(context.scene, nullptr);

  // Before the context is ready only Attach; the device layer brings
  // InitDeviceObjects.
  ASSERT_EQ(context.AttachScene(&scene), 0);
  EXPECT_EQ(scene.context, &context);
  EXPECT_THAT(scene.calls, ElementsAre("Attach"));
  ASSERT_EQ(CreateAt(0, 0, 0), 0);
  EXPECT_THAT(scene.calls, ElementsAre("Attach", "InitDeviceObjects"));

  // On a ready context a new scene hears both at once; null keeps it.
  ASSERT_EQ(context.AttachScene(&later), 0);
  EXPECT_THAT(later.calls, ElementsAre("Attach", "InitDeviceObjects"));
  EXPECT_HR(context.AttachScene(nullptr), E_INVALIDARG);
  EXPECT_EQ(context.scene, &later);

  // The release is told to the current scene alone. The replaced one hears no
  // ReleaseDeviceObjects, neither at the exchange nor now.
  context.FreeDevice();
  EXPECT_THAT(later.calls, ElementsAre("Attach", "InitDeviceObjects", "ReleaseDeviceObjects"));
  EXPECT_THAT(scene.calls, ElementsAre("Attach", "InitDeviceObjects"));
  // The context lets go of 'later' before it goes out of scope.
  context.Destroy();
}

// READY_ALL is reached without a z-buffer, so code that needs one has to look at zBuffer and not
// at the readiness.
TEST_F(ContextTest, CreateWithoutZBufferClearsTheWishAndMakesNone) {
  ASSERT_EQ(CreateAt(0, 0, 0, nullptr, false), 0);
  EXPECT_EQ(context.runFlags & RUN_ZBUFFER, 0u);
  EXPECT_EQ(context.zBuffer, nullptr);
  EXPECT_EQ(context.readyFlags, READY_ALL);
}
