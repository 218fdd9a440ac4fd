// The catalogue built through the fake DirectDraw world: what is listed,
// what is dropped, and that no interface outlives the build.

#include <algorithm>
#include <string>

#include "allocation_counter.h"
#include "catalogue_fixture.h"
#include "diag/result_codes.h"
#include "fakes/fake_core.h"
#include "fakes/fake_device.h"
#include "fakes/fake_world.h"

namespace {

// The numbers keep these GUIDs apart from each other and from the small ones used elsewhere: 100
// gives a first field of 0x7e570064 and 101 gives 0x7e570065.
const GUID SECONDARY_GUID = TestGuid(100);
const GUID THIRD_GUID = TestGuid(101);

class Enumeration : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    FakeResetAll();
  }
  void TearDown() override {
    // The fake world is taken out and the catalogue freed before the count, so whatever is still
    // alive then was leaked by the test or the build.
    world.Uninstall();
    CatalogueTest::TearDown();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }

  // A small working secondary driver.
  FakeDriverConfig& AddSecondary(const GUID& guid) {
    // Returns a reference into the world so that a test can spoil one property of a driver that
    // would otherwise be listed.
    FakeDriverConfig& driver = world.AddDriver();
    driver.guid = guid;
    driver.description = "Secondary";
    driver.name = "second";
    driver.modes = {FakeMode(640, 480, 16), FakeMode(800, 600, 32)};
    driver.devices = {FakeDeviceEntry(IID_IDirect3DHALDevice, D3DCOLOR_RGB, DDBD_16 | DDBD_32,
                                      DDBD_16, "Secondary HAL", "hal")};
    return driver;
  }

  // The drivers listed, by name, in order.
  static std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (const DriverInfo* d = g_firstDriver; d != nullptr; d = d->nextDriver) {
      // Building a std::string from a null pointer is undefined, so a missing name gets a visible
      // text. A driver reported without a name should show as UNKNOWN instead, because the
      // catalogue stores that.
      names.push_back(d->name != nullptr ? d->name : "(null)");
    }
    return names;
  }

  // The structure every finished or failed build leaves: counts that equal
  // the list lengths and links that go both ways.
  static void ExpectConsistentLists() {
    const auto drivers = ListOf(g_firstDriver, &DriverInfo::nextDriver);
    // The walk follows the forward links alone, so a count that drifted from the real length shows
    // up here.
    EXPECT_EQ(drivers.size(), g_driverCount);
    // The empty case is handled apart because back() on an empty vector is undefined; an empty
    // list must have a null tail.
    EXPECT_EQ(g_lastDriver, drivers.empty() ? nullptr : drivers.back());
    for (size_t i = 0; i < drivers.size(); ++i) {
      // Each backward link must name the record just before it. The first has none, which catches
      // a link left over from a dropped driver.
      EXPECT_EQ(drivers[i]->prevDriver, i == 0 ? nullptr : drivers[i - 1]);
      EXPECT_EQ(ModesOf(drivers[i]).size(), drivers[i]->modeCount);
      EXPECT_EQ(DevicesOf(drivers[i]).size(), drivers[i]->deviceCount);
    }
  }

  FakeWorld world;
};

TEST_F(Enumeration, WineLikeDriverIsListedCompletely) {
  FakeDriverConfig& config = world.AddWineDriver();
  // DDCAPS_3D is given to the hardware caps alone, so swapped or merged caps would fail the checks
  // below.
  config.hardwareCaps.dwCaps = DDCAPS_3D | DDCAPS_BLT;
  config.emulationCaps.dwCaps = DDCAPS_BLT;
  world.Install();
  ASSERT_EQ(BuildCatalogue(), 0);
  EXPECT_TRUE(g_catalogueBuilt);
  ASSERT_EQ(g_driverCount, 1u);
  ExpectConsistentLists();

  const DriverInfo* driver = g_firstDriver;
  // The exact comparison also rules out stray flags, not just missing ones.
  EXPECT_EQ(driver->flags,
            DRIVER_VALID | DRIVER_PRIMARY | DRIVER_MODES_LISTED | DRIVER_DEVICES_LISTED);
  EXPECT_STREQ(driver->name, "display");
  EXPECT_STREQ(driver->description, "DirectDraw HAL");
  // A null GUID is how the primary driver is named to DirectDrawCreate, so the record must not
  // offer a zeroed GUID instead.
  EXPECT_EQ(DriverGuid(driver), nullptr);
  EXPECT_EQ(driver->hardwareCaps.dwSize, 364u);
  EXPECT_EQ(driver->emulationCaps.dwSize, 364u);
  EXPECT_EQ(driver->hardwareCaps.dwCaps, DWORD(DDCAPS_3D | DDCAPS_BLT));
  EXPECT_EQ(driver->emulationCaps.dwCaps, DWORD(DDCAPS_BLT));

  const auto modes = ModesOf(driver);
  const auto wineModes = FakeWineModes();
  ASSERT_EQ(modes.size(), wineModes.size());
  for (size_t i = 0; i < modes.size(); ++i) {
    EXPECT_EQ(std::memcmp(&modes[i]->surfaceDesc, &wineModes[i], 108), 0) << "mode " << i;
  }

  const auto devices = DevicesOf(driver);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_STREQ(devices[0]->description, "RGB Direct3D emulation");
  EXPECT_STREQ(devices[0]->name, "Direct3D HEL");
  EXPECT_TRUE(DeviceMatches(devices[0], &IID_IDirect3DRGBDevice));
  // This device counts as software although its hardware description lists render depths, as the
  // loop below confirms. Having depths there is therefore not what makes a device hardware.
  EXPECT_FALSE(IsHardwareDevice(devices[0]));
  EXPECT_STREQ(devices[1]->name, "Direct3D HAL");
  EXPECT_TRUE(IsHardwareDevice(devices[1]));
  for (const DeviceInfo* device : devices) {
    // DEVICE_FORMATS_LISTED must be absent: texture formats need a created device, and the build
    // creates none.
    EXPECT_EQ(device->flags, DEVICE_VALID);
    EXPECT_EQ(device->hardwareDesc.dwSize, 204u);
    EXPECT_EQ(device->emulationDesc.dwSize, 204u);
    EXPECT_EQ(device->hardwareDesc.dwDeviceRenderBitDepth, DWORD(DDBD_16 | DDBD_24 | DDBD_32));
  }
  EXPECT_EQ(FakeLive::Count(), 0) << "the catalogue keeps no interface: " << FakeLive::Describe();
}

TEST_F(Enumeration, AskedForTheDirectX5InterfacesAndModesWithoutRefreshRates) {
  world.AddWineDriver();
  world.Install();
  ASSERT_EQ(BuildCatalogue(), 0);
  // The order matters. Both interfaces are obtained before caps, modes or devices are asked for,
  // so a driver lacking one of them costs no enumeration.
  const std::vector<std::string> expected = {"system.DirectDrawEnumerateA",
                                             "system.DirectDrawCreate",
                                             "ddraw.QueryInterface",
                                             "ddraw.QueryInterface",
                                             "ddraw2.GetCaps",
                                             "ddraw2.EnumDisplayModes",
                                             "d3d.EnumDevices"};
  EXPECT_EQ(FakeJournal::Methods(), expected);
  std::vector<std::string> args;
  for (const FakeCall& call : FakeJournal::Calls()) args.push_back(call.args);
  // Stops the test before the fixed indexes below could run past the end.
  ASSERT_EQ(args.size(), expected.size());
  EXPECT_EQ(args[1], "null") << "the primary driver is created without GUID";
  EXPECT_EQ(args[2], "IID_IDirectDraw2");
  EXPECT_EQ(args[3], "IID_IDirect3D2");
  // GetCaps reads dwSize from both structures, so the sizes must be filled in before the call.
  EXPECT_EQ(args[4], "sizes=364,364");
  // Without DDEDM_REFRESHRATES, modes that differ just in refresh rate are reported as one.
  EXPECT_EQ(args[5], "flags=0x0");
}

TEST_F(Enumeration, SecondBuildAfterSuccessDoesNotEnumerate) {
  world.AddWineDriver();
  world.Install();
  ASSERT_EQ(BuildCatalogue(), 0);
  // Empties the journal of the first build's calls, so that anything found afterwards comes from
  // the second.
  FakeJournal::Clear();
  EXPECT_EQ(BuildCatalogue(), 0);
  EXPECT_TRUE(FakeJournal::Calls().empty());
  EXPECT_EQ(g_driverCount, 1u);
}

TEST_F(Enumeration, DriversKeepTheirGuidsAndNamesInOrder) {
  world.AddWineDriver();
  AddSecondary(SECONDARY_GUID);
  // The third driver is a working one without texts: it must be listed under a placeholder, not
  // dropped, and still be found by its GUID.
  FakeDriverConfig& unnamed = AddSecondary(THIRD_GUID);
  unnamed.name.reset();
  unnamed.description.reset();
  world.Install();
  ASSERT_EQ(BuildCatalogue(), 0);
  ExpectConsistentLists();
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"display", "second", "UNKNOWN"}));

  const auto drivers = ListOf(g_firstDriver, &DriverInfo::nextDriver);
  ASSERT_EQ(drivers.size(), 3u);
  EXPECT_TRUE(drivers[0]->flags & DRIVER_PRIMARY);
  // Being primary follows from the missing GUID and not from the position, so neither of the later
  // drivers may carry the flag.
  for (int i : {1, 2}) EXPECT_FALSE(drivers[i]->flags & DRIVER_PRIMARY) << i;
  ASSERT_NE(DriverGuid(drivers[1]), nullptr);
  EXPECT_TRUE(IsEqualGUID(*DriverGuid(drivers[1]), SECONDARY_GUID));
  EXPECT_TRUE(IsEqualGUID(*DriverGuid(drivers[2]), THIRD_GUID));
  EXPECT_STREQ(drivers[2]->description, "UNKNOWN");
  EXPECT_EQ(FakeJournal::Count("system", "DirectDrawCreate"), 3);
  EXPECT_EQ(FindDriver(&THIRD_GUID), drivers[2]);
}

// Three Wine-like drivers, "display", "spoiled" and "third"; a case spoils
// the middle one (returned), and the catalogue must list the other two.
FakeDriverConfig& AddDriversAroundASpoiledOne(FakeWorld& world) {
  world.AddDriver(FakeWineDriver());
  FakeDriverConfig& spoiled = world.AddDriver(FakeWineDriver());
  spoiled.guid = SECONDARY_GUID;
  spoiled.name = "spoiled";
  FakeDriverConfig& third = world.AddDriver(FakeWineDriver());
  third.guid = THIRD_GUID;
  third.name = "third";
  // The reference was taken before the third driver was added and is used by the caller
  // afterwards, so FakeWorld must not move its drivers when it grows.
  return spoiled;
}

TEST_F(Enumeration, UnusableDriverIsDroppedAndTheOthersListed) {
  struct Case {
    const char* what;
    void (*spoil)(FakeDriverConfig&);
  } table[] = {
      {"DirectDrawCreate fails",
       [](FakeDriverConfig& d) { d.createResult = DDERR_NODIRECTDRAWHW; }},
      {"no IDirectDraw2", [](FakeDriverConfig& d) { d.refuseDirectDraw2 = true; }},
      {"no IDirect3D2", [](FakeDriverConfig& d) { d.refuseDirect3D2 = true; }},
      {"GetCaps fails", [](FakeDriverConfig& d) { d.getCapsResult = DDERR_GENERIC; }},
      {"EnumDisplayModes fails", [](FakeDriverConfig& d) { d.enumModesResult = DDERR_GENERIC; }},
      {"no modes", [](FakeDriverConfig& d) { d.modes.clear(); }},
      {"first mode of wrong size", [](FakeDriverConfig& d) { d.modes[0].dwSize = 124; }},
      {"EnumDevices fails",
       [](FakeDriverConfig& d) { d.enumDevicesResult = D3DERR_INVALID_DEVICE; }},
      {"no devices", [](FakeDriverConfig& d) { d.devices.clear(); }},
      {"only devices without GUID",
       [](FakeDriverConfig& d) {
         // DeviceCallback skips each of these without stopping, so the enumeration succeeds with
         // an empty device list. The driver must then be dropped just as if it had reported no
         // devices.
         for (FakeDeviceConfig& device : d.devices) device.guid.reset();
       }},
  };
  for (const Case& c : table) {
    // Without this, the built flag left by the case before would make BuildCatalogue return 0
    // without enumerating.
    FreeCatalogue();
    world.Uninstall();
    // A new world for each case keeps one case's spoiling out of the next.
    FakeWorld local;
    FakeDriverConfig& spoiled = AddDriversAroundASpoiledOne(local);
    c.spoil(spoiled);
    local.Install();
    EXPECT_EQ(BuildCatalogue(), 0) << c.what;
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"display", "third"})) << c.what;
    ExpectConsistentLists();
    // The world is removed before the count so that the check sees what the build left behind.
    local.Uninstall();
    EXPECT_EQ(FakeLive::Count(), 0) << c.what << ": still alive: " << FakeLive::Describe();
  }
}

// A driver whose DirectDrawCreate or QueryInterface fails and leaves junk
// in the out-pointer, or succeeds without an object, is dropped like any
// unusable one; what it left there is never used or released.
TEST_F(Enumeration, ADriverThatHandsOutJunkOrNoObjectIsDroppedAndNothingOfItReleased) {
  FakeDevice* decoy = nullptr;  // the junk: a fake whose Release would show
  struct Case {
    const char* what;
    // The fourth value is how many matching calls pass before the rule applies. DirectDrawCreate
    // runs once per driver, so 1 reaches the second driver. QueryInterface runs twice per driver,
    // for IDirectDraw2 and then IDirect3D2, so 2 reaches the second driver's first query and 3 its
    // second.
    FakeFailRule rule;  // for the second of three drivers
  } table[] = {
      {"DirectDrawCreate fails, leaving junk", {"system", "DirectDrawCreate", DDERR_GENERIC, 1, 1}},
      {"IDirectDraw2 refused, leaving junk", {"ddraw", "QueryInterface", E_NOINTERFACE, 2, 1}},
      {"IDirect3D2 refused, leaving junk", {"ddraw", "QueryInterface", E_NOINTERFACE, 3, 1}},
      {"DirectDrawCreate without an object", {"system", "DirectDrawCreate", DD_OK, 1, 1}},
      {"IDirectDraw2 without an object", {"ddraw", "QueryInterface", DD_OK, 2, 1}},
      {"IDirect3D2 without an object", {"ddraw", "QueryInterface", DD_OK, 3, 1}},
  };
  for (Case& c : table) {
    SCOPED_TRACE(c.what);
    FreeCatalogue();
    world.Uninstall();
    FakeResetAll();
    // A junk pointer released by mistake is recorded, not followed.
    FakeLive::KeepReleased(true);
    FakeWorld local;
    AddDriversAroundASpoiledOne(local);
    local.Install();
    decoy = FakeDevice::Create(nullptr, IID_IDirect3DHALDevice, "decoy");
    // The junk goes with failing codes. The DD_OK rules keep their default out value and stand for
    // a call that claims success but delivers no object.
    if (FAILED(c.rule.code)) c.rule.out = static_cast<IDirect3DDevice2*>(decoy);
    FakeFailures::Add(c.rule);

    EXPECT_EQ(BuildCatalogue(), 0);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"display", "third"}));
    ExpectConsistentLists();
    // The test holds the single reference, so one mistaken Release would bring this to 0.
    // KeepReleased keeps the fake readable even then.
    EXPECT_EQ(decoy->Refs(), 1u) << "the junk was released";
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(FakeLive::Misuses().empty()) << FakeLive::Misuses().front();
    // Gives back the test's own reference, which the count below would otherwise report as a leak.
    FakeRelease(decoy);
    local.Uninstall();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }
}

TEST_F(Enumeration, ModeOfTheWrongSizeEndsTheListAndKeepsWhatCameBefore) {
  FakeDriverConfig& driver = world.AddWineDriver();
  driver.modes = {FakeMode(640, 480, 16), FakeMode(800, 600, 16), FakeMode(1024, 768, 16),
                  FakeMode(320, 200, 8)};
  // Spoiling the third of four modes separates stopping from skipping: the last mode is well
  // formed, so a list of three would mean the callback had merely skipped the bad one.
  driver.modes[2].dwSize = 124;
  world.Install();
  ASSERT_EQ(BuildCatalogue(), 0);
  const auto modes = ModesOf(g_firstDriver);
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_TRUE(ModeEquals(modes[0], 640, 480, 16));
  EXPECT_TRUE(ModeEquals(modes[1], 800, 600, 16));
}

TEST_F(Enumeration, DevicesAreHardwareOrSoftwareByColorModelAndNamelessOnesAreUnknown) {
  FakeDriverConfig& driver = world.AddWineDriver();
  FakeDeviceConfig nameless = FakeDeviceEntry(IID_IDirect3DMMXDevice, D3DCOLORMODEL(0), DDBD_16, 0);
  nameless.name.reset();
  nameless.description.reset();
  // With no hardware description the record keeps a zeroed one of size 204. Its colour model is
  // then 0, which makes the device software.
  nameless.hardwareDesc.reset();
  FakeDeviceConfig guidless = FakeDeviceEntry(THIRD_GUID, D3DCOLOR_RGB, DDBD_16, 0, "No GUID");
  guidless.guid.reset();
  // The device without GUID stands between two good ones, so the HAL entry after it shows that the
  // enumeration went on. Four are offered and three listed, in the order given.
  driver.devices = {
      FakeDeviceEntry(IID_IDirect3DRGBDevice, D3DCOLORMODEL(0), DDBD_16, 0, "RGB"),
      guidless,
      FakeDeviceEntry(IID_IDirect3DHALDevice, D3DCOLOR_RGB, DDBD_16, 0, "HAL"),
      nameless,
  };
  world.Install();
  ASSERT_EQ(BuildCatalogue(), 0);
  const auto devices = DevicesOf(g_firstDriver);
  ASSERT_EQ(devices.size(), 3u) << "the device without GUID is left out";
  EXPECT_STREQ(devices[0]->description, "RGB");
  EXPECT_FALSE(IsHardwareDevice(devices[0]));
  EXPECT_STREQ(devices[1]->description, "HAL");
  EXPECT_TRUE(IsHardwareDevice(devices[1]));
  EXPECT_STREQ(devices[2]->description, "UNKNOWN");
  EXPECT_STREQ(devices[2]->name, "UNKNOWN");
  EXPECT_FALSE(IsHardwareDevice(devices[2])) << "no hardware description: a zeroed one";
  EXPECT_EQ(devices[2]->hardwareDesc.dwSize, 204u);
  EXPECT_EQ(devices[2]->emulationDesc.dwDeviceRenderBitDepth, DWORD(DDBD_16))
      << "the software description that was given is kept";
}

TEST_F(Enumeration, EveryDriverDroppedThenTheRetrySucceeds) {
  FakeDriverConfig& only = world.AddWineDriver();
  only.refuseDirect3D2 = true;
  world.Install();
  EXPECT_EQ(BuildCatalogue(), APPERR_GENERIC);
  EXPECT_FALSE(g_catalogueBuilt);
  EXPECT_EQ(g_firstDriver, nullptr);
  EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();

  // The driver is repaired in place while the world stays installed. ChooseInitial must then
  // enumerate by itself, as the failed build left the built flag clear.
  world.Driver(0).refuseDirect3D2 = false;
  DriverInfo* driver = nullptr;
  ModeInfo* mode = nullptr;
  DeviceInfo* device = nullptr;
  ASSERT_EQ(ChooseInitial(0, 0, 0, nullptr, &driver, &mode, &device), 0);
  EXPECT_TRUE(g_catalogueBuilt);
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"display"});
  EXPECT_EQ(driver, g_firstDriver);
  // With no mode or device asked for, the hardware device wins although the software one comes
  // first in this driver's list.
  EXPECT_STREQ(device->name, "Direct3D HAL");
  EXPECT_TRUE(ModeEquals(mode, 640, 480, 16));
}

TEST_F(Enumeration, DriverEnumerationFailureIsPassedOn) {
  world.AddWineDriver();
  // The code differs from APPERR_GENERIC, so a build that replaced it with its own general failure
  // would be noticed.
  world.enumerateResult = DDERR_NODIRECTDRAWSUPPORT;
  world.Install();
  EXPECT_EQ(BuildCatalogue(), DDERR_NODIRECTDRAWSUPPORT);
  EXPECT_FALSE(g_catalogueBuilt);
}

// DirectDraw that reports its drivers and then fails anyway.
HRESULT WINAPI EnumerateThenFail(LPDDENUMCALLBACKA callback, void* context) {
  // The real fake enumeration runs first, so drivers are already listed when the failure arrives.
  // A failure of its own is passed on, and success is turned into DDERR_GENERIC.
  HRESULT hr = FakeDirectDrawEnumerateA(callback, context);
  return FAILED(hr) ? hr : DDERR_GENERIC;
}

TEST_F(Enumeration, FailedBuildLeavesNoDriverBehindSoTheRetryListsEachOnce) {
  world.AddWineDriver();
  AddSecondary(SECONDARY_GUID);
  world.Install();
  // Set after Install, which puts the fake world's own enumeration function in the same place.
  g_platform.DirectDrawEnumerateA = EnumerateThenFail;
  EXPECT_EQ(BuildCatalogue(), DDERR_GENERIC);
  EXPECT_FALSE(g_catalogueBuilt);
  EXPECT_EQ(g_firstDriver, nullptr);
  EXPECT_EQ(g_lastDriver, nullptr);
  // Drivers left here would be joined by the retry's, giving four names instead of two.
  EXPECT_EQ(g_driverCount, 0u);

  g_platform.DirectDrawEnumerateA = FakeDirectDrawEnumerateA;
  ASSERT_EQ(BuildCatalogue(), 0);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"display", "second"}));
  ExpectConsistentLists();
}

// Any single DirectDraw call of the build may fail: the build then either
// succeeds without the driver concerned or fails cleanly, and never leaves
// an interface alive or a list in disorder.
TEST_F(Enumeration, AnySingleFailureLeavesACleanCatalogue) {
  world.AddWineDriver();
  AddSecondary(SECONDARY_GUID);
  world.Install();
  // Starts the call count at zero, so that CallCount afterwards covers this one build.
  FakeFailures::Reset();
  ASSERT_EQ(BuildCatalogue(), 0);
  const int calls = FakeFailures::CallCount();
  // Guards the loop: with a count near zero it would pass while testing next to nothing.
  ASSERT_GT(calls, 5);
  for (int k = 1; k <= calls; ++k) {
    FreeCatalogue();
    // Removes the failure set for the previous k before the next one is set; the catalogue was
    // freed just above so that the build really runs again.
    FakeResetAll();
    FakeFailures::FailNthCall(k, E_FAIL);
    const HRESULT hr = BuildCatalogue();
    EXPECT_EQ(FakeLive::Count(), 0) << "failing call " << k << ": " << FakeLive::Describe();
    ExpectConsistentLists();
    if (SUCCEEDED(hr)) {
      EXPECT_TRUE(g_catalogueBuilt);
      // Two drivers are offered and a single call fails, so a build that still succeeds must have
      // lost exactly the driver that call belonged to.
      EXPECT_EQ(g_driverCount, 1u) << "failing call " << k << " drops one driver";
      // The surviving driver must be complete, not one whose lists were cut short by the failure.
      const DWORD needed = DRIVER_VALID | DRIVER_MODES_LISTED | DRIVER_DEVICES_LISTED;
      EXPECT_EQ(g_firstDriver->flags & needed, needed);
    } else {
      EXPECT_FALSE(g_catalogueBuilt) << "failing call " << k;
      EXPECT_EQ(g_firstDriver, nullptr) << "failing call " << k;
    }
  }
}

}  // namespace

namespace {

// Records of dropped drivers and devices, and the whole catalogue on
// FreeCatalogue, are given back: a host that loads and unloads the plug-in
// again and again must not grow.
class EnumerationMemory : public Enumeration {
 protected:
  // Live blocks after one run of 'cycle', measured after a first run so
  // that the fakes' own lasting storage (journal capacity) is in place.
  template <class Cycle>
  long LeftBehind(Cycle cycle) {
    cycle();
    // The journal's entries hold memory of their own. Clearing it before both readings keeps them
    // out of the difference.
    FakeJournal::Clear();
    const long before = LiveAllocations();
    // The cycle must leave the catalogue unbuilt, by freeing it or by failing; otherwise this
    // second run would return at once and measure nothing.
    cycle();
    FakeJournal::Clear();
    return LiveAllocations() - before;
  }
};

TEST_F(EnumerationMemory, DroppedRecordsAndTheFreedCatalogueLeaveNothingBehind) {
  world.AddWineDriver();
  FakeDriverConfig& noDevices = AddSecondary(SECONDARY_GUID);  // its modes are listed first
  noDevices.enumDevicesResult = D3DERR_INVALID_DEVICE;
  FakeDriverConfig& guidless = AddSecondary(THIRD_GUID);
  for (FakeDeviceConfig& device : guidless.devices) device.guid.reset();
  FakeDriverConfig& broken = AddSecondary(TestGuid(102));
  // Four drivers are offered. Those without usable devices are dropped after their modes were
  // listed, so those modes must be freed as well. This one survives with one mode and one device,
  // which together with the primary gives a count of 2.
  broken.modes[1].dwSize = 124;  // one mode listed, then the list ends
  broken.devices.push_back(FakeDeviceEntry(THIRD_GUID, D3DCOLOR_RGB, DDBD_16, 0));
  broken.devices.back().guid.reset();
  world.Install();
  EXPECT_EQ(LeftBehind([] {
              ASSERT_EQ(BuildCatalogue(), 0);
              ASSERT_EQ(g_driverCount, 2u);
              FreeCatalogue();
            }),
            0);
}

TEST_F(EnumerationMemory, FailedBuildsLeaveNothingBehind) {
  FakeDriverConfig& spoiled = world.AddWineDriver();
  spoiled.refuseDirect3D2 = true;
  AddSecondary(SECONDARY_GUID).enumDevicesResult = DDERR_GENERIC;
  world.Install();
  // The cycle does not call FreeCatalogue, so the failed build itself has to give back what it
  // allocated.
  EXPECT_EQ(LeftBehind([] { EXPECT_EQ(BuildCatalogue(), APPERR_GENERIC); }), 0)
      << "every driver dropped";

  // The primary driver now gets listed before the enumeration fails, so a finished driver with its
  // modes and devices must be freed too, not just those dropped on the way.
  world.Driver(0).refuseDirect3D2 = false;
  g_platform.DirectDrawEnumerateA = EnumerateThenFail;
  EXPECT_EQ(LeftBehind([] { EXPECT_EQ(BuildCatalogue(), DDERR_GENERIC); }), 0)
      << "enumeration failed after a driver was listed";
}

}  // namespace
