// The drivers of several monitors: which enumeration lists them, how the
// primary monitor's second report is left out, and what each record keeps
// of its monitor.

#include <memory>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "fakes/fake_core.h"
#include "fakes/fake_world.h"

namespace {

const GUID DISPLAY1_GUID = TestGuid(201);
const GUID DISPLAY2_GUID = TestGuid(202);
const GUID DISPLAY3_GUID = TestGuid(203);
const GUID ADDON_GUID = TestGuid(204);
const GUID UNPLUGGED_GUID = TestGuid(205);

const RECT SECOND_AREA = {1024, 0, 1824, 600};
const RECT THIRD_AREA = {-640, 100, 0, 580};

class Monitors : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    FakeResetAll();
  }
  void TearDown() override {
    world.reset();
    CatalogueTest::TearDown();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }

  // A monitor's own driver as Wine reports it: a GUID, the monitor's
  // device name, its own modes (up to the monitor's size) and one device.
  FakeDriverConfig& AddMonitorDriver(const GUID& guid, const char* name, HMONITOR monitor,
                                     DWORD width, DWORD height) {
    FakeDriverConfig& driver = world->AddDriver(FakeWineDriver());
    driver.guid = guid;
    driver.name = name;
    driver.description = "DirectDraw HAL";
    driver.monitor = monitor;
    driver.modes = {FakeMode(640, 480, 16), FakeMode(width, height, 32)};
    driver.devices.resize(1);
    return driver;
  }

  static std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (const DriverInfo* d = g_firstDriver; d != nullptr; d = d->nextDriver) {
      names.push_back(d->name != nullptr ? d->name : "(null)");
    }
    return names;
  }

  static const DriverInfo* Listed(const char* name) {
    for (const DriverInfo* d = g_firstDriver; d != nullptr; d = d->nextDriver) {
      if (d->name != nullptr && std::string(d->name) == name) return d;
    }
    return nullptr;
  }

  static std::string AreaText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
  }

  std::unique_ptr<FakeWorld> world = std::make_unique<FakeWorld>();
};

// Only the enumeration that ddraw.dll offers is called: the one that lists
// the monitors' drivers where it is there, the old one (which lists the
// primary and add-on cards only) where it is not.
TEST_F(Monitors, TheFurtherMonitorIsListedOnlyWhereDdrawHasTheEnumerationThatNamesMonitors) {
  const struct {
    bool offerEx;
    const char* enumeration;
    std::vector<std::string> listed;
  } cases[] = {
      {false, "system.DirectDrawEnumerateA", {"display"}},
      {true, "system.DirectDrawEnumerateExA", {"display", "\\\\.\\DISPLAY2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.enumeration);
    FreeCatalogue();
    FakeResetAll();
    world = std::make_unique<FakeWorld>();
    world->AddWineDriver();
    const HMONITOR second = world->AddMonitor(SECOND_AREA, "\\\\.\\DISPLAY2");
    AddMonitorDriver(DISPLAY2_GUID, "\\\\.\\DISPLAY2", second, 800, 600);
    world->offerEnumerateEx = c.offerEx;
    world->Install();

    ASSERT_EQ(BuildCatalogue(), 0);
    EXPECT_EQ(ListedNames(), c.listed);
    const std::vector<std::string> methods = FakeJournal::Methods("system");
    ASSERT_FALSE(methods.empty());
    EXPECT_EQ(methods.front(), c.enumeration);
    EXPECT_EQ(FakeJournal::Count("system", "DirectDrawEnumerateA"), c.offerEx ? 0 : 1);
    EXPECT_EQ(FakeJournal::Count("system", "DirectDrawEnumerateExA"), c.offerEx ? 1 : 0);
    if (c.offerEx) {
      EXPECT_EQ(FakeJournal::Calls().front().args, "flags=0x1")
          << "the monitors' drivers are asked for";
    }
  }
}

// Wine reports the one monitor twice: as the primary display driver and
// as "\\.\DISPLAY1" with a GUID and the primary monitor's handle. It is
// listed once, as the primary, and not even opened a second time; whether
// the primary's own report carries a monitor makes no difference.
TEST_F(Monitors, OneMonitorReportedTwiceIsListedOnceAsThePrimary) {
  for (bool primaryNamesItsMonitor : {false, true}) {
    SCOPED_TRACE(primaryNamesItsMonitor ? "primary with its monitor" : "primary without");
    FreeCatalogue();
    FakeResetAll();
    world = std::make_unique<FakeWorld>();
    FakeDriverConfig& primary = world->AddWineDriver();
    if (primaryNamesItsMonitor) primary.monitor = world->PrimaryMonitor();
    AddMonitorDriver(DISPLAY1_GUID, "\\\\.\\DISPLAY1", world->PrimaryMonitor(), 1024, 768);
    world->offerEnumerateEx = true;
    world->Install();

    ASSERT_EQ(BuildCatalogue(), 0);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"display"}));
    ASSERT_EQ(g_driverCount, 1u);
    EXPECT_TRUE(g_firstDriver->flags & DRIVER_PRIMARY);
    EXPECT_FALSE(IsMonitorDriver(g_firstDriver));
    EXPECT_EQ(g_firstDriver->modeCount, 27u) << "the primary's own modes";
    EXPECT_EQ(FakeJournal::Count("system", "DirectDrawCreate"), 1);
  }
}

// Three monitors, an add-on card and a monitor pulled out before the
// drivers were listed: the primary first, then one driver per further
// monitor and the card, in the order DirectDraw reports them, each with its
// own modes and devices; the unplugged monitor's driver is left out. The
// first choice is still the primary display driver.
TEST_F(Monitors, ThreeMonitorsGiveThePrimaryThenOneDriverPerFurtherMonitor) {
  world->AddWineDriver();
  const HMONITOR second = world->AddMonitor(SECOND_AREA, "\\\\.\\DISPLAY2");
  const HMONITOR third = world->AddMonitor(THIRD_AREA, "\\\\.\\DISPLAY3");
  const HMONITOR unplugged = world->AddMonitor(RECT{0, 768, 640, 1248}, "\\\\.\\DISPLAY4");
  world->UnplugMonitor(unplugged);
  AddMonitorDriver(DISPLAY1_GUID, "\\\\.\\DISPLAY1", world->PrimaryMonitor(), 1024, 768);
  AddMonitorDriver(DISPLAY2_GUID, "\\\\.\\DISPLAY2", second, 800, 600);
  FakeDriverConfig& addon = world->AddDriver(FakeWineDriver());
  addon.guid = ADDON_GUID;
  addon.name = "Acme Voodoo";
  addon.modes = {FakeMode(640, 480, 16)};
  AddMonitorDriver(UNPLUGGED_GUID, "\\\\.\\DISPLAY4", unplugged, 640, 480);
  AddMonitorDriver(DISPLAY3_GUID, "\\\\.\\DISPLAY3", third, 640, 480);
  world->offerEnumerateEx = true;
  world->Install();

  ASSERT_EQ(BuildCatalogue(), 0);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"display", "\\\\.\\DISPLAY2", "Acme Voodoo",
                                                     "\\\\.\\DISPLAY3"}));
  ASSERT_EQ(g_driverCount, 4u);

  const DriverInfo* display2 = Listed("\\\\.\\DISPLAY2");
  const DriverInfo* display3 = Listed("\\\\.\\DISPLAY3");
  const DriverInfo* card = Listed("Acme Voodoo");
  ASSERT_NE(display2, nullptr);
  ASSERT_NE(display3, nullptr);
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(IsMonitorDriver(g_firstDriver));
  EXPECT_FALSE(IsMonitorDriver(card)) << "an add-on card is listed as always";
  EXPECT_EQ(card->modeCount, 1u);

  EXPECT_EQ(display2->monitor, second);
  EXPECT_EQ(AreaText(display2->monitorRect), AreaText(SECOND_AREA));
  EXPECT_TRUE(DriverMatches(display2, &DISPLAY2_GUID));
  EXPECT_TRUE(ModeEquals(display2->lastMode, 800, 600, 32));
  EXPECT_EQ(display2->deviceCount, 1u);
  EXPECT_EQ(display3->monitor, third);
  EXPECT_EQ(AreaText(display3->monitorRect), AreaText(THIRD_AREA));
  EXPECT_TRUE(ModeEquals(display3->lastMode, 640, 480, 32));

  DriverInfo* driver = nullptr;
  ModeInfo* mode = nullptr;
  DeviceInfo* device = nullptr;
  ASSERT_EQ(ChooseInitial(0, 0, 0, nullptr, &driver, &mode, &device), 0);
  EXPECT_EQ(driver, g_firstDriver) << "a further monitor is used only when picked";
}

}  // namespace
