/*
 * Opens the three change dialogs for real and checks what their lists show and what they leave in
 * the ChangeDialogState passed to them. SetUp builds a two-driver catalogue from fakes. A test
 * looks up records in it, puts them in a state and calls Run, whose steps act on the dialog from
 * inside its modal loop. Expected and actual records are compared by pointer, so they must come
 * from the same catalogue, which lives until TearDown frees it. The ordering test at the end opens
 * no dialog and calls CompareModes directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/selection.h"
#include "dialog_support.h"
#include "fakes/fake_core.h"
#include "fakes/fake_world.h"
#include "ui/dialogs.h"
#include "ui/resource.h"

namespace {

// Runs the change dialogs' procedure on the library's templates over a
// catalogue of two drivers:
// - "display", the primary: a software device that renders 8 and 16 bits
//   and a hardware device that renders 16 and 32 bits, in that order (so
//   alphabetical order is the reverse), and modes in no particular order;
// - "Acme Voodoo" (a GUID): one hardware device and two 16-bit modes.
class ChangeDialogTest : public ::testing::Test {
 protected:
  // Order matters: the fake drivers are configured and installed before BuildCatalogue enumerates
  // them, and the message box recorder goes in after Install so that installing cannot replace it.
  // A failed ASSERT here skips the test body but not TearDown, which therefore checks owner_ for
  // null.
  void SetUp() override {
    ASSERT_NE(dll_.module(), nullptr) << dll_.error();
    FakeResetAll();
    FreeCatalogue();
    FakeDriverConfig& display = world_.AddDriver();
    display.modes = {FakeMode(640, 480, 16), FakeMode(320, 200, 8),  FakeMode(1024, 768, 32),
                     FakeMode(640, 400, 8),  FakeMode(800, 600, 16), FakeMode(640, 480, 8)};
    // The first depth mask decides which of the six modes the dialogs list for a device: five for
    // this one (three of 8 bits, two of 16), three for the hardware device (two of 16 bits, one of
    // 32).
    display.devices = {FakeDeviceEntry(IID_IDirect3DRGBDevice, D3DCOLORMODEL(0), DDBD_8 | DDBD_16,
                                       DDBD_16, "Software Rasterizer", "RGB"),
                       FakeDeviceEntry(IID_IDirect3DHALDevice, D3DCOLOR_RGB, DDBD_16 | DDBD_32,
                                       DDBD_16, "Hardware Accelerator", "HAL")};
    AddAcmeDriver(world_);
    world_.Install();
    RecordMessageBoxes();
    ASSERT_EQ(BuildCatalogue(), 0);
    ASSERT_EQ(g_driverCount, 2u);

    owner_ = CreateScriptOwner(dll_.module());
    ASSERT_NE(owner_, nullptr);
  }

  // The live fakes are counted last, after the catalogue is freed and the world uninstalled, so
  // that whatever these release is not reported as a leak.
  void TearDown() override {
    if (owner_ != nullptr) DestroyWindow(owner_);
    FreeCatalogue();
    EXPECT_EQ(ShownMessageBoxTexts(), "") << "message boxes were shown";
    world_.Uninstall();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }

  // A miss is a non-fatal failure and returns null, so the calling test goes on with a null
  // pointer.
  static DriverInfo* Driver(const char* name) {
    for (DriverInfo* d = g_firstDriver; d != nullptr; d = d->nextDriver) {
      if (std::strcmp(d->name, name) == 0) return d;
    }
    ADD_FAILURE() << "no driver " << name;
    return nullptr;
  }
  // The driver must not be null here or in Mode: both read its list head without a check.
  static DeviceInfo* Device(const DriverInfo* driver, const char* description) {
    for (DeviceInfo* d = driver->firstDevice; d != nullptr; d = d->nextDevice) {
      if (std::strcmp(d->description, description) == 0) return d;
    }
    ADD_FAILURE() << "no device " << description;
    return nullptr;
  }
  // The depth is needed to tell modes apart: the primary driver has 640x480 both at 8 and at 16
  // bits.
  static ModeInfo* Mode(const DriverInfo* driver, DWORD width, DWORD height, DWORD bits) {
    for (ModeInfo* m = driver->firstMode; m != nullptr; m = m->nextMode) {
      if (ModeEquals(m, width, height, bits)) return m;
    }
    ADD_FAILURE() << "no mode " << width << "x" << height << "x" << bits;
    return nullptr;
  }

  // The state a dialog opens with: every new record equal to the old one.
  static ChangeDialogState StateFor(DriverInfo* driver, DeviceInfo* device, ModeInfo* mode) {
    // The initializer goes by position, an old and a new record for each of the three kinds, so it
    // has to follow any change to the order of the fields.
    return {driver, driver, device, device, mode, mode};
  }
  // 640x480x16 is a mode that both devices of the primary can render and that the Acme driver has
  // too, so a test can switch device or driver and still expect it to be selected.
  ChangeDialogState Current() {
    DriverInfo* display = Driver("display");
    return StateFor(display, Device(display, "Hardware Accelerator"), Mode(display, 640, 480, 16));
  }

  // Opens dialog 'id' modally over the owner and runs the steps in it.
  INT_PTR Run(int id, ChangeDialogState* state, std::vector<DialogScript::Step> steps) {
    // The script is armed first because DialogBoxParamA returns only once the dialog has ended.
    // Finish then turns a time-out or a step that never ran into a test failure, so callers need
    // not look for TIMED_OUT in the result.
    Script().Start(owner_, std::move(steps));
    const INT_PTR result = DialogBoxParamA(dll_.module(), MAKEINTRESOURCEA(id), owner_,
                                           ChangeDlgProc, reinterpret_cast<LPARAM>(state));
    const std::string problem = Script().Finish();
    EXPECT_EQ(problem, "");
    return result;
  }

  // Declared first and so destroyed last: the library stays loaded until the other members are
  // gone.
  ResourceDll dll_;
  FakeWorld world_;
  HWND owner_ = nullptr;
};

using Texts = std::vector<std::string>;

// The driver dialog opens on the context's choice: every driver and device
// listed in alphabetical order with its record as item data, the primary
// marked, and the modes the device can render from the lowest depth up.
TEST_F(ChangeDialogTest, DriverDialogListsTheCatalogueAndSelectsTheCurrentChoice) {
  ChangeDialogState state = Current();
  const ChangeDialogState before = state;
  ComboList drivers, devices, modes;
  // The lists are copied out while the dialog is open, since its controls no longer exist when Run
  // returns.
  const INT_PTR result = Run(IDD_CHANGE_DRIVER, &state, {[&](HWND dialog) {
                               drivers = ReadCombo(dialog, IDC_DRIVER_COMBO);
                               devices = ReadCombo(dialog, IDC_DEVICE_COMBO);
                               modes = ReadCombo(dialog, IDC_MODE_COMBO);
                               Click(dialog, IDCANCEL);
                             }});
  EXPECT_EQ(result, 0);

  DriverInfo* display = Driver("display");
  DriverInfo* acme = Driver("Acme Voodoo");
  EXPECT_EQ(drivers.texts, (Texts{"Acme Voodoo", "display (Primary)"}));
  // Texts and item data are checked in the same order, which shows that each text still belongs to
  // its own record after sorting.
  EXPECT_EQ(drivers.items, (std::vector<void*>{acme, display}));
  EXPECT_EQ(drivers.SelectedText(), "display (Primary)");

  EXPECT_EQ(devices.texts, (Texts{"Hardware Accelerator", "Software Rasterizer"}));
  EXPECT_EQ(devices.items, (std::vector<void*>{Device(display, "Hardware Accelerator"),
                                               Device(display, "Software Rasterizer")}));
  EXPECT_EQ(devices.SelectedText(), "Hardware Accelerator");

  EXPECT_EQ(modes.texts, (Texts{" 640 x  480 x   16", " 800 x  600 x   16", "1024 x  768 x   32"}));
  EXPECT_EQ(modes.items,
            (std::vector<void*>{Mode(display, 640, 480, 16), Mode(display, 800, 600, 16),
                                Mode(display, 1024, 768, 32)}));
  EXPECT_EQ(modes.SelectedText(), " 640 x  480 x   16");

  EXPECT_EQ(std::memcmp(&state, &before, sizeof(state)), 0) << "cancel changed the state";
}

// Modes sort by depth, then width, then height, whatever the catalogue's
// order, each number padded to four columns; a mode the device cannot
// render is not listed.
TEST_F(ChangeDialogTest, ModeListRunsFromTheLowestDepthAndSkipsModesTheDeviceCannotRender) {
  DriverInfo* display = Driver("display");
  struct Case {
    const char* device;
    Texts modes;
  };
  // Both cases open on 640x480x16, which is fourth in the software list and first in the hardware
  // list. The software list also has 640x480 at 8 bits just before it, so a selection made by
  // position, or by size alone, would fail.
  const Case cases[] = {
      {"Software Rasterizer",
       {" 320 x  200 x    8", " 640 x  400 x    8", " 640 x  480 x    8", " 640 x  480 x   16",
        " 800 x  600 x   16"}},
      {"Hardware Accelerator", {" 640 x  480 x   16", " 800 x  600 x   16", "1024 x  768 x   32"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    ChangeDialogState state =
        StateFor(display, Device(display, c.device), Mode(display, 640, 480, 16));
    ComboList modes;
    Run(IDD_CHANGE_MODE, &state, {[&](HWND dialog) {
          modes = ReadCombo(dialog, IDC_MODE_COMBO);
          Click(dialog, IDCANCEL);
        }});
    EXPECT_EQ(modes.texts, c.modes);
    EXPECT_EQ(modes.SelectedText(), " 640 x  480 x   16");
  }
}

// OK with the selections the dialog opened with changes nothing and ends
// the dialog with 0, in each of the three dialogs.
TEST_F(ChangeDialogTest, OkWithoutAnyPickEndsWithZero) {
  for (int id : {IDD_CHANGE_MODE, IDD_CHANGE_DRIVER, IDD_CHANGE_DEVICE}) {
    SCOPED_TRACE(id);
    // Built anew for each dialog, so that a change made by one cannot hide in the next comparison.
    ChangeDialogState state = Current();
    const ChangeDialogState before = state;
    // Zero is also what Cancel gives: to the caller, both mean that there is nothing to change.
    EXPECT_EQ(Run(id, &state, {[](HWND dialog) { Click(dialog, IDOK); }}), 0);
    EXPECT_EQ(std::memcmp(&state, &before, sizeof(state)), 0);
  }
}

// What the user picks, and what OK leaves in the state.
TEST_F(ChangeDialogTest, PicksThenOk) {
  DriverInfo* display = Driver("display");
  DriverInfo* acme = Driver("Acme Voodoo");
  DeviceInfo* software = Device(display, "Software Rasterizer");
  DeviceInfo* hardware = Device(display, "Hardware Accelerator");
  // A local type named Pick would hide the function Pick that the first step calls.
  struct Pick_ {
    int control;
    const char* text;
  };
  struct Case {
    const char* what;
    int dialog;
    DeviceInfo* startDevice;
    std::vector<Pick_> picks;
    // After the picks: the lists as shown.
    Texts devicesShown;
    const char* deviceSelected;
    Texts modesShown;
    const char* modeSelected;
    // What OK gives.
    INT_PTR result;
    DriverInfo* driver;
    DeviceInfo* device;
    ModeInfo* mode;
  };
  const Texts hardwareModes = {" 640 x  480 x   16", " 800 x  600 x   16", "1024 x  768 x   32"};
  const Texts softwareModes = {" 320 x  200 x    8", " 640 x  400 x    8", " 640 x  480 x    8",
                               " 640 x  480 x   16", " 800 x  600 x   16"};
  const Texts displayDevices = {"Hardware Accelerator", "Software Rasterizer"};
  // In the third case 1024x768x32 is picked and then a device limited to 8 and 16 bits. The
  // refilled list has no such mode, so nothing is selected, and OK leaves the mode the dialog
  // opened with, 640x480x16, not the one picked in between. In the driver case the same size and
  // depth exists on the new driver, so the new mode is Acme's own record for it, a different
  // pointer.
  const Case cases[] = {
      {"a mode",
       IDD_CHANGE_MODE,
       hardware,
       {{IDC_MODE_COMBO, " 800 x  600 x   16"}},
       {},
       "<none>",
       hardwareModes,
       " 800 x  600 x   16",
       1,
       display,
       hardware,
       Mode(display, 800, 600, 16)},
      {"a device that renders the current mode",
       IDD_CHANGE_DEVICE,
       hardware,
       {{IDC_DEVICE_COMBO, "Software Rasterizer"}},
       displayDevices,
       "Software Rasterizer",
       softwareModes,
       " 640 x  480 x   16",
       1,
       display,
       software,
       Mode(display, 640, 480, 16)},
      {"a mode, then a device that cannot render it",
       IDD_CHANGE_DEVICE,
       hardware,
       {{IDC_MODE_COMBO, "1024 x  768 x   32"}, {IDC_DEVICE_COMBO, "Software Rasterizer"}},
       displayDevices,
       "Software Rasterizer",
       softwareModes,
       "<none>",
       1,
       display,
       software,
       Mode(display, 640, 480, 16)},
      {"another driver",
       IDD_CHANGE_DRIVER,
       hardware,
       {{IDC_DRIVER_COMBO, "Acme Voodoo"}},
       {"Acme Glide"},
       "Acme Glide",
       {" 512 x  384 x   16", " 640 x  480 x   16"},
       " 640 x  480 x   16",
       1,
       acme,
       Device(acme, "Acme Glide"),
       Mode(acme, 640, 480, 16)},
      {"another driver and the first again",
       IDD_CHANGE_DRIVER,
       software,
       {{IDC_DRIVER_COMBO, "Acme Voodoo"}, {IDC_DRIVER_COMBO, "display (Primary)"}},
       displayDevices,
       "Hardware Accelerator",
       hardwareModes,
       " 640 x  480 x   16",
       1,
       display,
       hardware,
       Mode(display, 640, 480, 16)},
      {"the current driver again",
       IDD_CHANGE_DRIVER,
       software,
       {{IDC_DRIVER_COMBO, "display (Primary)"}},
       displayDevices,
       "Software Rasterizer",
       softwareModes,
       " 640 x  480 x   16",
       0,
       display,
       software,
       Mode(display, 640, 480, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChangeDialogState state = StateFor(display, c.startDevice, Mode(display, 640, 480, 16));
    ComboList devices, modes;
    const INT_PTR result = Run(c.dialog, &state,
                               {[&](HWND dialog) {
                                  // Pick sends its messages instead of posting them, so the dialog
                                  // has handled one pick before the next looks up its text, and
                                  // before the lists are read.
                                  for (const Pick_& pick : c.picks) {
                                    Pick(dialog, pick.control, pick.text);
                                  }
                                  devices = ReadCombo(dialog, IDC_DEVICE_COMBO);
                                  modes = ReadCombo(dialog, IDC_MODE_COMBO);
                                },
                                [](HWND dialog) { Click(dialog, IDOK); }});
    EXPECT_EQ(devices.texts, c.devicesShown);
    EXPECT_EQ(devices.SelectedText(), c.deviceSelected);
    EXPECT_EQ(modes.texts, c.modesShown);
    EXPECT_EQ(modes.SelectedText(), c.modeSelected);
    // The last two cases both start on the software device and end on the primary driver. Going to
    // Acme and back selects the first device of the list, the hardware one, so the result is 1.
    // Picking the driver already selected keeps the software device, so it is 0.
    EXPECT_EQ(result, c.result);
    // The old records must survive OK, as they tell the caller what the choice was before.
    EXPECT_EQ(state.oldDriver, display);
    EXPECT_EQ(state.oldDevice, c.startDevice);
    EXPECT_EQ(state.newDriver, c.driver);
    EXPECT_EQ(state.newDevice, c.device);
    EXPECT_EQ(state.newMode, c.mode);
  }
}

// A state without records fills nothing: the dialog still opens with
// empty lists, and OK keeps the old (absent) records.
TEST_F(ChangeDialogTest, ListsThatCannotBeFilledStayEmpty) {
  ChangeDialogState state = {};
  ComboList devices, modes;
  // Starts as a non-null pointer, so that the null expected below can only come from the call to
  // GetSelectedItem.
  void* selected = &state;
  const INT_PTR result = Run(IDD_CHANGE_DEVICE, &state, {[&](HWND dialog) {
                               devices = ReadCombo(dialog, IDC_DEVICE_COMBO);
                               modes = ReadCombo(dialog, IDC_MODE_COMBO);
                               selected = GetSelectedItem(dialog, IDC_DRIVER_COMBO);
                               Click(dialog, IDOK);
                             }});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(devices.texts.empty());
  EXPECT_TRUE(modes.texts.empty());
  EXPECT_EQ(selected, nullptr) << "a dialog without the driver list reported a selection";
  EXPECT_EQ(state.newDriver, nullptr);
  EXPECT_EQ(state.newDevice, nullptr);
  EXPECT_EQ(state.newMode, nullptr);
}

// Escape and the close box cancel a change dialog, whatever was picked.
TEST_F(ChangeDialogTest, EscapeAndTheCloseBoxCancel) {
  struct Case {
    const char* what;
    void (*close)(HWND);
  };
  // Both functions only post their message, so the dialog closes after the step has returned. If
  // it stayed open, the script's time-out would end it and Run would report that.
  for (const Case& c : {Case{"Escape", PressEscape}, Case{"close box", ClickCloseBox}}) {
    SCOPED_TRACE(c.what);
    ChangeDialogState state = Current();
    const INT_PTR result = Run(IDD_CHANGE_DRIVER, &state,
                               {[](HWND dialog) { Pick(dialog, IDC_DRIVER_COMBO, "Acme Voodoo"); },
                                [&](HWND dialog) { c.close(dialog); }});
    // The same pick followed by OK gives 1, so 0 shows that the pick was dropped.
    EXPECT_EQ(result, 0);
  }
}

// Makes a record outside any catalogue; everything but the surface description is zero.
ModeInfo ModeRecord(DWORD width, DWORD height, DWORD bits) {
  ModeInfo mode{};
  mode.surfaceDesc = FakeMode(width, height, bits);
  return mode;
}

// Depth decides first, then width, then height; the refresh rate of the
// description takes no part.
TEST(CompareModes, OrdersByDepthThenWidthThenHeight) {
  struct Case {
    ModeInfo a, b;
    int sign;
  };
  ModeInfo fastRefresh = ModeRecord(640, 480, 16);
  // The flag goes with the value, since a DirectDraw description marks its valid fields in
  // dwFlags.
  fastRefresh.surfaceDesc.dwRefreshRate = 85;
  fastRefresh.surfaceDesc.dwFlags |= DDSD_REFRESHRATE;
  // Each case sets the keys against each other: 1024x768 at 8 bits comes before 320x200 at 16, and
  // 640x480 before 800x200 at equal depth, because the smaller width outweighs the greater height.
  const Case cases[] = {
      {ModeRecord(1024, 768, 8), ModeRecord(320, 200, 16), -1},
      {ModeRecord(320, 200, 32), ModeRecord(1024, 768, 16), 1},
      {ModeRecord(640, 480, 16), ModeRecord(800, 200, 16), -1},
      {ModeRecord(640, 480, 16), ModeRecord(640, 400, 16), 1},
      {ModeRecord(640, 480, 16), fastRefresh, 0},
  };
  for (const Case& c : cases) {
    // CompareModes takes the address of a pointer to each record, as a sort over an array of
    // record pointers would pass it.
    const ModeInfo* a = &c.a;
    const ModeInfo* b = &c.b;
    const int order = CompareModes(&a, &b);
    const int reverse = CompareModes(&b, &a);
    // Only the sign counts: a result of -8 becomes 0 - 1 = -1, and 0 stays 0.
    EXPECT_EQ((order > 0) - (order < 0), c.sign)
        << c.a.surfaceDesc.dwWidth << "x" << c.a.surfaceDesc.dwHeight << " vs "
        << c.b.surfaceDesc.dwWidth << "x" << c.b.surfaceDesc.dwHeight;
    // Swapping the arguments must flip the sign, or a sort could give an order that depends on the
    // input.
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
  }
}

}  // namespace
