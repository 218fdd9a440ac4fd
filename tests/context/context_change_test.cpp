/*
 * Checks what happens when a running D3DContext is switched to another driver, mode or device, and
 * how it rolls back when the switch fails. Tests bring the context up with CreateAt, call
 * ChangeDriver, ChangeMode or ChangeDevice, and then look at the chosen records, the ready flags,
 * the recorded fake calls and the messages the window received. A change should rebuild only the
 * layers it affects. A failed one should return its first error and keep the previous records,
 * even if those can't be built again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "catalogue/selection.h"
#include "context_fixture.h"
#include "support/result_code.h"

using ::testing::ElementsAre;

// The second driver is requested in the constructor because googletest runs it before SetUp, so
// the choice is already made when the fixture's setup begins.
class ContextChangeTest : public ContextTest {
 protected:
  ContextChangeTest() { secondDriver = true; }
};

// A new driver means a new DirectDraw object, so everything is taken down and built again. The
// window hears of the teardown first, then of the new build, and of the change itself last.
TEST_F(ContextChangeTest, ChangeDriverRebuildsOnTheNewDriver) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  ASSERT_EQ(context.ChangeDriver(&SECOND_DRIVER_GUID, nullptr, nullptr), 0);
  EXPECT_EQ(context.driverInfo, catalogue->secondDriver());
  EXPECT_EQ(context.deviceInfo, catalogue->Device(HAL_DEVICE_GUID, catalogue->secondDriver()));
  EXPECT_EQ(context.modeInfo, catalogue->Mode(640, 480, 16, catalogue->secondDriver()));
  EXPECT_EQ(context.readyFlags, READY_ALL);
  EXPECT_THAT(window.Names(), ElementsAre("DETACH", "ATTACH", "DRIVER_CHANGED"));
  EXPECT_EQ(window.received()[2].lParam, 0);
  // The creation done by CreateAt isn't expected in this list, only the one that belongs to the
  // change.
  EXPECT_THAT(CallsOf("DirectDrawCreate"),
              ElementsAre("system " + FakeGuidName(&SECOND_DRIVER_GUID)));
  // The new driver's objects took the screen; the old ones are all gone.
  ASSERT_EQ(Display().directDraws.size(), 1u);
}

// Starts in a mode and on a device that differ from the usual defaults. The mode is expected to
// fall back to 640x480x16, while the device is kept by GUID, and both records have to come from
// the new driver's own lists.
TEST_F(ContextChangeTest, ChangeDriverDefaultsTo640x480x16AndTheCurrentDevice) {
  ASSERT_EQ(CreateAt(1024, 768, 32, &RGB_DEVICE_GUID), 0);
  ASSERT_EQ(context.ChangeDriver(&SECOND_DRIVER_GUID, nullptr, nullptr), 0);
  DriverInfo* second = catalogue->secondDriver();
  EXPECT_EQ(context.modeInfo, catalogue->Mode(640, 480, 16, second));
  EXPECT_EQ(context.deviceInfo, catalogue->Device(RGB_DEVICE_GUID, second));

  // Given records decide instead.
  DriverInfo* primary = catalogue->primaryDriver();
  // A null GUID selects the primary driver, and the device and mode passed along belong to that
  // driver's lists.
  ASSERT_EQ(context.ChangeDriver(nullptr, catalogue->Device(HAL_DEVICE_GUID, primary),
                                 catalogue->Mode(800, 600, 16, primary)),
            0);
  EXPECT_EQ(context.driverInfo, primary);
  EXPECT_EQ(context.modeInfo, catalogue->Mode(800, 600, 16));
  EXPECT_EQ(context.deviceInfo, catalogue->Device(HAL_DEVICE_GUID));
}

// An unknown GUID is no error here, unlike an unknown device in ChangeDevice: the call succeeds
// and the context ends up on the primary driver, ready to use.
TEST_F(ContextChangeTest, ChangeDriverToAnUnlistedGuidTakesTheFallbackDriver) {
  const GUID unlisted = {0xdeadbeef, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  ASSERT_EQ(context.ChangeDriver(&unlisted, nullptr, nullptr), 0);
  EXPECT_EQ(context.driverInfo, catalogue->primaryDriver());
  EXPECT_EQ(context.readyFlags, READY_ALL);
}

TEST_F(ContextChangeTest, ChangeModeKeepsTheDirectDrawLayerAndTheDesktopHidden) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  // Remembered to show that the same interface is still in use after the change and wasn't
  // released and made anew.
  IDirectDraw2* directDraw2 = context.directDraw2;
  ASSERT_EQ(context.ChangeMode(1024, 768, 32), 0);
  EXPECT_EQ(context.modeInfo, catalogue->Mode(1024, 768, 32));
  EXPECT_EQ(context.deviceInfo, catalogue->Device(HAL_DEVICE_GUID));
  EXPECT_EQ(context.directDraw2, directDraw2);
  EXPECT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(context.viewRect.right, 1024);
  EXPECT_EQ(ShownMode(), "1024x768x32");
  // Restoring the display mode between the old and the new one would bring the desktop into view
  // for a moment, so the new mode has to be set directly over the old one.
  EXPECT_EQ(FakeJournal::Count("ddraw2", "RestoreDisplayMode"), 0);
  EXPECT_EQ(FakeJournal::Count("ddraw2", "SetCooperativeLevel"), 0);
  EXPECT_THAT(window.Names(), ElementsAre("MODE_CHANGED"));
}

// The HAL device of the standard catalogue doesn't render at 8 bits, so the mode asked for wins
// and the device gives way to the RGB one. An 8-bit mode also needs a palette, which the 16-bit
// start didn't have.
TEST_F(ContextChangeTest, ChangeModeToADepthTheDeviceCannotRenderSwitchesDevice) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  ASSERT_EQ(context.ChangeMode(640, 480, 8), 0);
  EXPECT_EQ(context.deviceInfo, catalogue->Device(RGB_DEVICE_GUID));
  EXPECT_EQ(context.modeInfo, catalogue->Mode(640, 480, 8));
  EXPECT_NE(context.palette, nullptr);
  EXPECT_THAT(window.Names(), ElementsAre("MODE_CHANGED"));
}

// Bad arguments must be noticed before the first layer is freed. No DirectDraw call, no window
// message and a context that is still fully ready show that nothing was touched.
TEST_F(ContextChangeTest, ChangeValidationFailuresTearNothingDown) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  const GUID unlisted = {0xdeadbeef, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // The change is stored as a function, so it runs inside the loop, on the context as it is then,
  // and not while the table is being filled.
  struct Case {
    const char* name;
    std::function<HRESULT()> change;
    HRESULT result;
  };
  const std::vector<Case> cases = {
      {"unlisted mode", [&] { return context.ChangeMode(800, 600, 32); }, APPERR_INVALIDPARAMS},
      {"device without GUID", [&] { return context.ChangeDevice(nullptr, nullptr); },
       APPERR_INVALIDPARAMS},
      {"unlisted device", [&] { return context.ChangeDevice(&unlisted, nullptr); },
       APPERR_INVALIDPARAMS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.change(), c.result);
    EXPECT_TRUE(FakeJournal::Calls().empty());
    EXPECT_TRUE(window.received().empty());
    EXPECT_EQ(context.readyFlags, READY_ALL);
    EXPECT_EQ(context.modeInfo, catalogue->Mode(640, 480, 16));
  }
}

TEST_F(ContextChangeTest, ChangesNeedAWindowAndAReadyContext) {
  EXPECT_HR(context.ChangeMode(640, 480, 16), APPERR_NOT_INITIALIZED);
  EXPECT_HR(context.ChangeDevice(&HAL_DEVICE_GUID, nullptr), APPERR_NOT_INITIALIZED);
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  // Takes away just one layer: the window and the mode are still there, yet the context no longer
  // counts as ready. The device asked for next is a valid one, so the refusal can only be due to
  // that.
  context.FreeViewport();
  EXPECT_HR(context.ChangeDevice(&RGB_DEVICE_GUID, nullptr), APPERR_NOT_INITIALIZED);
  EXPECT_TRUE(window.received().empty());
}

// The RGB device can render the current mode, so mode and surfaces stay. The unchanged primary
// surface pointer and the absence of a SetDisplayMode call show it.
TEST_F(ContextChangeTest, ChangeDeviceThatRendersTheModeRebuildsOnlyTheDevice) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  IDirectDrawSurface* primary = context.primary;
  ASSERT_EQ(context.ChangeDevice(&RGB_DEVICE_GUID, nullptr), 0);
  EXPECT_EQ(context.deviceInfo, catalogue->Device(RGB_DEVICE_GUID));
  EXPECT_TRUE(IsEqualGUID(Device()->DeviceGuid(), RGB_DEVICE_GUID));
  EXPECT_EQ(context.primary, primary);
  EXPECT_EQ(FakeJournal::Count("ddraw2", "SetDisplayMode"), 0);
  // The software device keeps its z-buffer in system memory.
  ASSERT_NE(Z(), nullptr);
  // The z-buffer must be replaced along with the device, since the memory it lives in depends on
  // the kind of device.
  EXPECT_NE(Z()->Caps() & DDSCAPS_SYSTEMMEMORY, 0u);
  EXPECT_THAT(window.Names(), ElementsAre("DEVICE_CHANGED"));
}

// Goes the other way, from an 8-bit mode to a device that can't render it. With no mode given, the
// device wins and the catalogue supplies a mode that suits it.
TEST_F(ContextChangeTest, ChangeDeviceThatCannotRenderTheModeTakesTheCataloguesMode) {
  ASSERT_EQ(CreateAt(640, 480, 8, &RGB_DEVICE_GUID), 0);
  ASSERT_EQ(context.ChangeDevice(&HAL_DEVICE_GUID, nullptr), 0);
  // The last mode the HAL device renders.
  EXPECT_EQ(context.modeInfo, catalogue->Mode(1024, 768, 32));
  EXPECT_THAT(CallsOf("SetDisplayMode"), ElementsAre("ddraw2 1024x768x32 refresh=0 flags=0x0"));
  EXPECT_EQ(context.palette, nullptr);
  EXPECT_EQ(context.readyFlags, READY_ALL);
  EXPECT_THAT(window.Names(), ElementsAre("DEVICE_CHANGED"));
}

// The RGB device could have stayed in 640x480x16, as the test of the device change alone shows, so
// the new mode is set only because it was passed in.
TEST_F(ContextChangeTest, ChangeDeviceWithAGivenModeSetsIt) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  ASSERT_EQ(context.ChangeDevice(&RGB_DEVICE_GUID, catalogue->Mode(800, 600, 16)), 0);
  EXPECT_EQ(context.modeInfo, catalogue->Mode(800, 600, 16));
  EXPECT_THAT(CallsOf("SetDisplayMode"), ElementsAre("ddraw2 800x600x16 refresh=0 flags=0x0"));
  EXPECT_THAT(window.Names(), ElementsAre("DEVICE_CHANGED"));
}

// A rollback whose SetMode fails too, after the new mode had been set:
// the context claims no mode (no READY_MODE, no view rectangle) and keeps
// the previous records to build with. It is not ready, whatever the
// rollback's later steps built on the display as it stands, and the next
// change builds cleanly.
TEST_F(ContextChangeTest, ADoublyFailedRollbackClaimsNoMode) {
  struct Case {
    const char* name;
    ModeSize before;
    const GUID* device;
    std::vector<FakeDriverConfig::ModeKey> refused;  // the previous mode and its fallbacks
    std::function<HRESULT(ContextTest&)> change;     // to 1024x768x32
  };
  // The refused modes are those the rollback will try, the old mode and then its fallback:
  // 800x600x16 and 640x480x16 in the first case, 640x480x8 and 640x480x16 in the second.
  // 1024x768x32 is not among them, so the change gets past setting the mode before it fails.
  const std::vector<Case> cases = {
      {"ChangeMode",
       {800, 600, 16},
       nullptr,
       {{800, 600, 16}, {640, 480, 16}},
       [](ContextTest& t) { return t.context.ChangeMode(1024, 768, 32); }},
      {"ChangeDevice with a new mode",
       {640, 480, 8},
       &RGB_DEVICE_GUID,
       {{640, 480, 8}, {640, 480, 16}},
       [](ContextTest& t) { return t.context.ChangeDevice(&HAL_DEVICE_GUID, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context.Destroy();
    context = D3DContext();
    // Lifts the refusals of the previous case, which could otherwise keep CreateAt from setting
    // its mode.
    PrimaryDriver().refusedModes.clear();
    ASSERT_EQ(CreateAt(c.before.width, c.before.height, c.before.bits, c.device), 0);
    ModeInfo* mode = context.modeInfo;
    DeviceInfo* device = context.deviceInfo;
    // Set only after CreateAt, because the starting mode is itself on the list.
    PrimaryDriver().refusedModes = c.refused;
    // The new mode is set; its surfaces fail once.
    FakeFailures::Add({"ddraw2", "CreateSurface", INJECTED});

    // The error must be the one from the surfaces, not the refused mode that the rollback runs
    // into afterwards.
    EXPECT_HR(c.change(*this), INJECTED);
    // The display is still in the new mode, because the rollback couldn't set another. The
    // context's records name the old one, so claiming READY_MODE would describe a mode that isn't
    // shown.
    EXPECT_EQ(ShownMode(), "1024x768x32");
    EXPECT_EQ(context.readyFlags & READY_MODE, 0u) << "a mode is claimed that was not set";
    EXPECT_FALSE(context.IsReady());
    EXPECT_EQ(context.viewRect.right, 0);
    EXPECT_EQ(context.viewRect.bottom, 0);
    EXPECT_EQ(context.modeInfo, mode);
    EXPECT_EQ(context.deviceInfo, device);
    EXPECT_HR(context.RenderFrame(), APPERR_NOT_INITIALIZED);

    PrimaryDriver().refusedModes.clear();
    // ChangeMode is the way back: it works on a context that isn't ready, where ChangeDevice
    // returns APPERR_NOT_INITIALIZED.
    ASSERT_EQ(context.ChangeMode(c.before.width, c.before.height, c.before.bits), 0);
    EXPECT_EQ(context.readyFlags, READY_ALL);
    EXPECT_EQ(ShownMode(), std::to_string(c.before.width) + "x" + std::to_string(c.before.height) +
                               "x" + std::to_string(c.before.bits));
    EXPECT_EQ(context.viewRect.right, static_cast<LONG>(c.before.width));
    EXPECT_EQ(context.viewRect.bottom, static_cast<LONG>(c.before.height));
  }
}

// When the previous choice cannot be built again either, the change still
// returns its first error, keeps the previous records and leaves nothing
// half-built behind.
TEST_F(ContextChangeTest, FailedRollbackLeavesTheContextTornDownButClean) {
  // The rule names the step that breaks and messages is the full list the window may receive. No
  // message of a completed change may be in it.
  struct Case {
    const char* name;
    FakeFailRule rule;
    std::function<HRESULT(ContextTest&)> change;
    std::vector<std::string> messages;
  };
  // The -1 at the end of a rule makes it fail without limit, so both the change and the rollback
  // hit it. The rules strike at different depths: SetDisplayMode, CreateSurface and CreateDevice,
  // so different amounts of the context are left standing.
  const std::vector<Case> cases = {
      {"ChangeDriver",
       {"ddraw2", "SetDisplayMode", INJECTED, 0, -1},
       [](ContextTest& t) { return t.context.ChangeDriver(&SECOND_DRIVER_GUID, nullptr, nullptr); },
       {"DETACH", "DETACH", "DETACH", "DETACH"}},
      {"ChangeMode",
       {"ddraw2", "CreateSurface", INJECTED, 0, -1},
       [](ContextTest& t) { return t.context.ChangeMode(800, 600, 16); },
       {}},
      {"ChangeDevice with a new mode",
       {"ddraw2", "CreateSurface", INJECTED, 0, -1},
       [](ContextTest& t) {
         // The mode record is looked up when the change runs, from the catalogue of the fixture
         // passed in.
         return t.context.ChangeDevice(&RGB_DEVICE_GUID, t.catalogue->Mode(640, 480, 8));
       },
       {}},
      {"ChangeDevice alone",
       {"d3d", "CreateDevice", INJECTED, 0, -1},
       [](ContextTest& t) { return t.context.ChangeDevice(&RGB_DEVICE_GUID, nullptr); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context = D3DContext();
    ASSERT_EQ(CreateAt(640, 480, 16), 0);
    // The records are compared by address after the failure, so they are noted while the first
    // build is still intact.
    DriverInfo* driver = context.driverInfo;
    ModeInfo* mode = context.modeInfo;
    DeviceInfo* device = context.deviceInfo;
    FakeFailures::Add(c.rule);

    EXPECT_HR(c.change(*this), INJECTED);
    // Only readiness as a whole is ruled out. A rule that strikes after the mode was set can leave
    // READY_MODE in place, which is why the rectangle is checked under a condition.
    EXPECT_FALSE(context.IsReady());
    // The view rectangle goes with the mode it described.
    if ((context.readyFlags & READY_MODE) == 0) {
      EXPECT_EQ(context.viewRect.right, 0);
      EXPECT_EQ(context.viewRect.bottom, 0);
    }
    EXPECT_EQ(context.driverInfo, driver);
    EXPECT_EQ(context.modeInfo, mode);
    EXPECT_EQ(context.deviceInfo, device);
    EXPECT_EQ(window.Names(), c.messages);
    EXPECT_HR(context.RenderFrame(), APPERR_NOT_INITIALIZED);

    // The rule would stay active without limit and make the CreateAt of the next case fail.
    FakeFailures::Reset();
    context.Destroy();
    // Shows that the failed change and its failed rollback released what they had begun to build.
    EXPECT_EQ(FakeLive::Count(), 0) << FakeLive::Describe();
  }
}
