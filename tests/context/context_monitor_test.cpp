#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/display_choice.h"
#include "context_fixture.h"

namespace {

const RECT SECOND_AREA = {1024, 0, 1824, 600};

std::string AreaText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// The primary monitor (1024x768 at 0,0) and a second one beside it; the
// second driver of the catalogue draws on the second monitor.
class ContextMonitorTest : public ContextTest {
 protected:
  ContextMonitorTest() { secondDriver = true; }

  void SetUp() override {
    ContextTest::SetUp();
    second = world->AddMonitor(SECOND_AREA, "\\\\.\\DISPLAY2");
    DriverInfo* driver = catalogue->secondDriver();
    driver->monitor = second;
    driver->monitorRect = SECOND_AREA;
  }

  std::string WindowArea() {
    RECT area = {};
    EXPECT_TRUE(GetWindowRect(window.hwnd(), &area));
    return AreaText(area);
  }

  // Position of the first journaled call of 'name.method', -1 for none.
  static int FirstCall(const std::string& name, const std::string& method) {
    const std::vector<FakeCall>& calls = FakeJournal::Calls();
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].name == name && calls[i].method == method) return static_cast<int>(i);
    }
    return -1;
  }

  HMONITOR second = nullptr;
};

// On the primary monitor the window stays as it was made (the plug-in's
// 640x480 at 0,0). A change to the second monitor's driver puts it onto
// that monitor's rectangle before exclusive mode is asked for; a change
// back puts it onto the primary monitor.
TEST_F(ContextMonitorTest, TheWindowGoesOntoTheChosenMonitorAndBack) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  EXPECT_EQ(WindowArea(), "0,0,640,480") << "a window on the primary monitor is not moved";

  ASSERT_EQ(context.ChangeDriver(&SECOND_DRIVER_GUID, nullptr, nullptr), 0);
  EXPECT_EQ(context.driverInfo, catalogue->secondDriver());
  EXPECT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(WindowArea(), AreaText(SECOND_AREA));
  const int placed = FirstCall("system", "GetMonitorInfoA");
  const int exclusive = FirstCall("ddraw2", "SetCooperativeLevel");
  ASSERT_GE(placed, 0);
  EXPECT_LT(placed, exclusive) << "the window is placed before exclusive mode";
  EXPECT_EQ(Display().cooperativeWindow, window.hwnd());

  FakeJournal::Clear();
  ASSERT_EQ(context.ChangeDriver(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(context.driverInfo, catalogue->primaryDriver());
  EXPECT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(WindowArea(), "0,0,1024,768");
}

// Wine's DirectDraw draws on the primary monitor whatever driver it was
// created for, and making the primary surface sizes the window over that
// monitor. On the second monitor's driver the window goes back onto the
// second monitor after every build of the surfaces (the driver change, a
// mode change); on the primary driver it stays where DirectDraw put it,
// and no monitor is looked up for a mode change there.
TEST_F(ContextMonitorTest, ADirectDrawThatTakesThePrimaryMonitorDoesNotKeepTheWindowThere) {
  Display().primaryTakesPrimaryMonitor = true;
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  EXPECT_EQ(WindowArea(), "0,0,640,480") << "the fake puts the window over the mode";

  struct Step {
    const char* what;
    HRESULT (*run)(D3DContext* context);
    const char* area;
    int monitorLookUps;  // -1: not counted
  };
  const Step steps[] = {
      {"to the second driver",
       [](D3DContext* c) { return c->ChangeDriver(&SECOND_DRIVER_GUID, nullptr, nullptr); },
       "1024,0,1824,600", -1},
      {"800x600 on the second driver", [](D3DContext* c) { return c->ChangeMode(800, 600, 16); },
       "1024,0,1824,600", -1},
      {"back to the primary driver",
       [](D3DContext* c) { return c->ChangeDriver(nullptr, nullptr, nullptr); }, "0,0,640,480",
       -1},
      {"1024x768 on the primary driver",
       [](D3DContext* c) { return c->ChangeMode(1024, 768, 16); }, "0,0,1024,768", 0},
  };
  for (const Step& step : steps) {
    FakeJournal::Clear();
    ASSERT_EQ(step.run(&context), 0) << step.what;
    EXPECT_EQ(context.readyFlags, READY_ALL) << step.what;
    EXPECT_EQ(WindowArea(), step.area) << step.what;
    if (step.monitorLookUps >= 0) {
      EXPECT_EQ(FakeJournal::Count("system", "GetMonitorInfoA"), step.monitorLookUps)
          << step.what;
    }
  }
}

// A choice kept from an earlier run that names the second monitor's driver
// is built there at start: the window goes onto that monitor before
// exclusive mode is asked for, as for a change.
TEST_F(ContextMonitorTest, AKeptChoiceOfTheSecondMonitorStartsThere) {
  DriverInfo* driver = catalogue->secondDriver();
  DisplayChoice kept = {};
  ASSERT_TRUE(DescribeDisplayChoice(driver, catalogue->Device(HAL_DEVICE_GUID, driver),
                                    catalogue->Mode(800, 600, 16, driver), &kept));
  context.firstChoice = &kept;
  ASSERT_EQ(context.Create(window.hwnd(), 640, 480, 16, nullptr, true), 0);
  EXPECT_EQ(context.driverInfo, driver);
  EXPECT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(WindowArea(), AreaText(SECOND_AREA));
  const int placed = FirstCall("system", "GetMonitorInfoA");
  const int exclusive = FirstCall("ddraw2", "SetCooperativeLevel");
  ASSERT_GE(placed, 0);
  EXPECT_LT(placed, exclusive) << "the window is placed before exclusive mode";
}

// A monitor pulled out after the drivers were listed: its driver cannot be
// built, and the change rolls back to the previous driver on the primary
// monitor, with the window where it was.
TEST_F(ContextMonitorTest, AVanishedMonitorFailsItsDriverAndTheChangeRollsBack) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  DriverInfo* driver = context.driverInfo;
  ModeInfo* mode = context.modeInfo;
  DeviceInfo* device = context.deviceInfo;
  world->UnplugMonitor(second);

  EXPECT_EQ(context.ChangeDriver(&SECOND_DRIVER_GUID, nullptr, nullptr), APPERR_GENERIC);
  EXPECT_EQ(context.driverInfo, driver);
  EXPECT_EQ(context.modeInfo, mode);
  EXPECT_EQ(context.deviceInfo, device);
  EXPECT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(WindowArea(), "0,0,640,480");
  EXPECT_EQ(FakeJournal::Count("ddraw2", "SetCooperativeLevel"), 1)
      << "only the rollback takes the screen";
  const std::vector<std::string> names = window.Names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "ATTACH");
  for (const std::string& name : names) EXPECT_NE(name, "DRIVER_CHANGED");
  ASSERT_EQ(Display().directDraws.size(), 1u);
}

// A monitor pulled out while its driver draws: a mode change still builds,
// and the window stays on the rectangle it had rather than going to a
// rectangle the vanished monitor no longer has.
TEST_F(ContextMonitorTest, AMonitorPulledOutUnderItsDriverLeavesTheWindowAlone) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  ASSERT_EQ(context.ChangeDriver(&SECOND_DRIVER_GUID, nullptr, nullptr), 0);
  ASSERT_EQ(WindowArea(), AreaText(SECOND_AREA));
  world->UnplugMonitor(second);

  ASSERT_EQ(context.ChangeMode(800, 600, 16), 0);
  EXPECT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(WindowArea(), AreaText(SECOND_AREA));
}

}  // namespace
