// The selection and compatibility rules, on catalogues built from tables.

#include "catalogue_fixture.h"
#include "diag/result_codes.h"

namespace {

using Rules = CatalogueTest;

// The set is 0x0400 | 0x0100 = 0x0500. It leaves out 8 and 24 bits, which gives the tests below
// depths on either side that must be refused.
const DWORD DEPTHS_16_32 = DDBD_16 | DDBD_32;
// In the lookup tables this is the GUID that no listed record carries, so asking for it forces the
// fallback.
const GUID OTHER_GUID = TestGuid(90);

// The flags run against the depths: 8 bits is 0x0800, 16 is 0x0400 and 32 is 0x0100. The smallest
// depth of a set is thus its highest flag bit, which matters to code that scans a mask.
TEST(DepthFlags, ConvertBothWays) {
  struct Case {
    DWORD bits;
    DWORD flag;
  } table[] = {{1, 0x4000},  {2, 0x2000},  {4, 0x1000}, {8, 0x0800},
               {16, 0x0400}, {24, 0x0200}, {32, 0x0100}};
  for (const Case& c : table) {
    EXPECT_EQ(DepthFlagFromBits(c.bits), c.flag) << c.bits << " bits";
    EXPECT_EQ(BitsFromDepthFlags(c.flag), c.bits) << "flag " << std::hex << c.flag;
  }
}

TEST(DepthFlags, UnknownDepthsAndEmptySetsGiveZero) {
  // A depth is not rounded to a neighbour: 15 gives 0 and not the flag for 16. Zero is the answer
  // for "no such depth" in both directions, so callers have to treat it as a refusal.
  for (DWORD bits : {0u, 3u, 15u, 64u}) EXPECT_EQ(DepthFlagFromBits(bits), 0u) << bits << " bits";
  EXPECT_EQ(BitsFromDepthFlags(0), 0u);
  EXPECT_EQ(BitsFromDepthFlags(0x80 | 0x8000), 0u) << "bits outside the depth table";
}

TEST(DepthFlags, SmallestDepthOfASetWins) {
  // The set is 0x0700, and its highest bit, 0x0400, stands for 16. A set of several depths
  // therefore does not survive a trip through BitsFromDepthFlags.
  EXPECT_EQ(BitsFromDepthFlags(DDBD_16 | DDBD_24 | DDBD_32), 16u);
  EXPECT_EQ(BitsFromDepthFlags(DDBD_32 | DDBD_8), 8u);
  EXPECT_EQ(BitsFromDepthFlags(DDBD_24 | DDBD_32), 24u);
}

// Each of the four indexed flags is enough by itself. The plain RGB flag, present in every row,
// has no say, and neither does the flag for indices into an 8-bit palette.
TEST(IsPalettized, OnlyTruePaletteFormats) {
  struct Case {
    const char* what;
    DWORD flags;
    bool palettized;
  } table[] = {
      {"8-bit indexed", DDPF_RGB | DDPF_PALETTEINDEXED8, true},
      {"4-bit indexed", DDPF_RGB | DDPF_PALETTEINDEXED4, true},
      {"2-bit indexed", DDPF_RGB | DDPF_PALETTEINDEXED2, true},
      {"1-bit indexed", DDPF_RGB | DDPF_PALETTEINDEXED1, true},
      {"16-bit RGB", DDPF_RGB, false},
      {"indexed to 8 only", DDPF_RGB | DDPF_PALETTEINDEXEDTO8, false},
  };
  for (const Case& c : table) {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof(format);
    format.dwFlags = c.flags;
    EXPECT_EQ(IsPalettized(&format), c.palettized) << c.what;
  }
  EXPECT_FALSE(IsPalettized(nullptr));
}

// The description that counts is the hardware one for a hardware device
// and the emulation one otherwise; each fixture device lists 16 and 32 bits
// there and something else in the other description.
TEST_F(Rules, ModeIsCompatibleWithTheActiveDescriptionsDepths) {
  DriverInfo* driver = AddDriver(nullptr);
  DeviceInfo* hal = AddDevice(driver, HalDevice(1, DEPTHS_16_32));
  // The inactive description gets exactly the depths the active one lacks. If the wrong one were
  // read, all four rows of the table would flip, so a mix-up cannot pass unnoticed.
  hal->emulationDesc.dwDeviceRenderBitDepth = DDBD_8 | DDBD_24;
  DeviceInfo* software = AddDevice(driver, SoftwareDevice(RGB_DEVICE_GUID, DEPTHS_16_32));
  software->hardwareDesc.dwDeviceRenderBitDepth = DDBD_8 | DDBD_24;

  struct Case {
    DWORD bits;
    bool compatible;
  } table[] = {{8, false}, {16, true}, {24, false}, {32, true}};
  for (const Case& c : table) {
    ModeInfo* mode = AddMode(driver, {640, 480, c.bits});
    EXPECT_EQ(IsModeCompatible(mode, hal), c.compatible) << "HAL, " << c.bits << " bits";
    EXPECT_EQ(IsModeCompatible(mode, software), c.compatible) << "software, " << c.bits << " bits";
    EXPECT_FALSE(IsModeCompatible(mode, nullptr)) << "no device, " << c.bits << " bits";
  }
}

TEST_F(Rules, ModeWithoutUsableDepthOrDeviceWithoutDepthsFitsNothing) {
  DriverInfo* driver = AddDriver(nullptr);
  // 0x7f00 is the sum of all seven depth flags, 0x4000 down to 0x0100. This device refuses no
  // known depth, so the refusals below are due to the mode.
  DeviceInfo* any = AddDevice(driver, HalDevice(1, 0x7f00));
  DeviceInfo* noDepths = AddDevice(driver, HalDevice(2, 0));

  DDSURFACEDESC noFormat = ModeDesc(640, 480, 16);
  noFormat.dwFlags &= ~DDSD_PIXELFORMAT;
  EXPECT_FALSE(IsModeCompatible(AddModeDesc(driver, noFormat), any)) << "no pixel format";
  // 15 bits has no depth flag, so even a device that lists every depth has nothing in common with
  // this mode.
  EXPECT_FALSE(IsModeCompatible(AddMode(driver, {640, 480, 15}), any)) << "15 bits";
  EXPECT_FALSE(IsModeCompatible(AddMode(driver, {640, 480, 16}), noDepths)) << "no render depths";
  EXPECT_FALSE(IsModeCompatible(nullptr, any)) << "no mode";
}

// A null GUID counts as an exact request for the primary, so it wins over a preferred driver
// listed beside it: the third row gives 1, not 2. The preferred driver comes in when a real GUID
// is not found, and the first of the list when there is no primary either.
TEST_F(Rules, FindDriverPrefersExactThenPreferredThenPrimaryThenFirst) {
  const GUID second = TestGuid(2);
  const GUID third = TestGuid(3);
  struct Case {
    const char* what;
    // The position in this vector is the position in the driver list, and so the index that the
    // expected column refers to.
    std::vector<const GUID*> drivers;  // null: the primary display driver
    const GUID* wanted;
    int expected;
  } table[] = {
      {"only primary, no GUID", {nullptr}, nullptr, 0},
      {"only primary, unknown GUID", {nullptr}, &OTHER_GUID, 0},
      {"no GUID finds the primary", {&second, nullptr, &PREFERRED_DRIVER_GUID}, nullptr, 1},
      {"exact GUID", {&second, nullptr, &third}, &third, 2},
      {"unknown GUID, preferred listed",
       {&second, nullptr, &PREFERRED_DRIVER_GUID},
       &OTHER_GUID,
       2},
      {"unknown GUID, no preferred", {&second, &third, nullptr}, &OTHER_GUID, 2},
      {"no GUID, no primary", {&second, &third}, nullptr, 0},
      {"unknown GUID, neither", {&second, &third}, &OTHER_GUID, 0},
  };
  for (const Case& c : table) {
    FreeCatalogue();
    for (const GUID* guid : c.drivers) AddDriver(guid);
    const auto drivers = ListOf(g_firstDriver, &DriverInfo::nextDriver);
    EXPECT_EQ(IndexOf(drivers, FindDriver(c.wanted)), c.expected) << c.what;
  }
}

TEST_F(Rules, FindDriverIgnoresDriversNotFilled) {
  DriverInfo* unfinishedPreferred = AddDriver(&PREFERRED_DRIVER_GUID);
  // The unfinished driver is first in the list and carries the very GUID asked for. It must be
  // passed over both as the exact match and as the preferred fallback, which leaves the primary.
  unfinishedPreferred->flags &= ~DRIVER_VALID;
  DriverInfo* primary = AddDriver(nullptr);
  EXPECT_EQ(FindDriver(&PREFERRED_DRIVER_GUID), primary);
  EXPECT_EQ(FindDriver(&OTHER_GUID), primary);
}

// Even the last fallback, the first driver, needs a list with something in it, so callers must be
// ready for null.
TEST_F(Rules, FindDriverOnEmptyCatalogueGivesNone) {
  EXPECT_EQ(FindDriver(nullptr), nullptr);
  EXPECT_EQ(FindDriver(&PREFERRED_DRIVER_GUID), nullptr);
}

TEST_F(Rules, FindModeExactOrTheLast640x480x8BeforeItOrTheFirst) {
  struct Case {
    const char* what;
    std::vector<ModeRow> modes;
    ModeRow wanted;
    // Both columns are list positions, with -1 for no record. FindMode's fallback is compared in
    // every row, also when the exact mode was found, which the device tables further down do not
    // do.
    int exact;
    int fallback;
  } table[] = {
      {"exact", {{320, 200, 8}, {640, 400, 8}, {640, 480, 16}}, {640, 400, 8}, 1, 0},
      {"missing, no 640x480x8",
       {{320, 200, 8}, {640, 400, 8}, {640, 480, 16}},
       {800, 600, 16},
       -1,
       0},
      {"missing, 640x480x8 listed",
       {{320, 200, 8}, {640, 480, 8}, {640, 480, 16}},
       {800, 600, 16},
       -1,
       1},
      {"missing, later 640x480x8 wins",
       {{320, 200, 8}, {640, 480, 8}, {640, 400, 8}, {640, 480, 8}},
       {800, 600, 16},
       -1,
       3},
      {"640x480x8 after the exact one is not met",
       {{320, 200, 8}, {800, 600, 16}, {640, 480, 8}},
       {800, 600, 16},
       1,
       0},
      {"same size, other depth", {{640, 480, 32}, {640, 480, 8}}, {640, 480, 16}, -1, 1},
  };
  // The fallback starts as the first mode and moves to each 640x480x8 met before the exact mode.
  // In "later 640x480x8 wins" it goes 0, 1, 3. In "640x480x8 after the exact one" the search ends
  // at 1, so the entry at 2 is not seen and the fallback stays 0.
  for (const Case& c : table) {
    FreeCatalogue();
    DriverInfo* driver = AddDriver(nullptr);
    for (const ModeRow& mode : c.modes) AddMode(driver, mode);
    ModeInfo* fallback = nullptr;
    ModeInfo* exact = FindMode(driver, c.wanted.width, c.wanted.height, c.wanted.bits, &fallback);
    EXPECT_EQ(IndexOf(ModesOf(driver), exact), c.exact) << c.what;
    EXPECT_EQ(IndexOf(ModesOf(driver), fallback), c.fallback) << c.what;
    // ChooseMode folds the pair into one answer, the exact mode if there is one and otherwise the
    // fallback. Without a device no depth is checked.
    EXPECT_EQ(IndexOf(ModesOf(driver),
                      ChooseMode(driver, c.wanted.width, c.wanted.height, c.wanted.bits, nullptr)),
              c.exact >= 0 ? c.exact : c.fallback)
        << "ChooseMode without a device: " << c.what;
  }
}

TEST_F(Rules, FindModeOnDriverWithoutModesGivesNone) {
  DriverInfo* driver = AddDriver(nullptr);
  // The address 1 is a marker that is compared but not followed. It shows that FindMode overwrites
  // the caller's pointer with null even when there are no modes to look at.
  ModeInfo* fallback = reinterpret_cast<ModeInfo*>(1);
  EXPECT_EQ(FindMode(driver, 640, 480, 8, &fallback), nullptr);
  EXPECT_EQ(fallback, nullptr);
  EXPECT_EQ(ChooseMode(driver, 640, 480, 8, nullptr), nullptr);
  EXPECT_EQ(ChooseMode(nullptr, 640, 480, 8, nullptr), nullptr);
}

// With no mode given, the fallback goes by kind of device before position: RGB at 2 beats MMX at 1
// in "RGB before MMX". Position decides within a kind, where the first wins, as with the two HALs.
TEST_F(Rules, FindDeviceFallsBackToHardwareThenRgbThenMmxThenFirst) {
  const GUID softA = TestGuid(11);
  const GUID softB = TestGuid(12);
  struct Case {
    const char* what;
    std::vector<DeviceRow> devices;
    const GUID* wanted;
    int exact;
    int fallback;
  } table[] = {
      {"software, HAL, MMX",
       {SoftwareDevice(softA, DEPTHS_16_32), HalDevice(1, DEPTHS_16_32),
        SoftwareDevice(MMX_DEVICE_GUID, DEPTHS_16_32)},
       nullptr,
       -1,
       1},
      {"exact MMX",
       {SoftwareDevice(softA, DEPTHS_16_32), HalDevice(1, DEPTHS_16_32),
        SoftwareDevice(MMX_DEVICE_GUID, DEPTHS_16_32)},
       &MMX_DEVICE_GUID,
       2,
       1},
      {"unknown GUID",
       {SoftwareDevice(softA, DEPTHS_16_32), HalDevice(1, DEPTHS_16_32)},
       &OTHER_GUID,
       -1,
       1},
      {"first of two HALs",
       {HalDevice(1, DEPTHS_16_32), HalDevice(2, DEPTHS_16_32)},
       nullptr,
       -1,
       0},
      {"RGB before MMX whatever the order",
       {SoftwareDevice(softA, DEPTHS_16_32), SoftwareDevice(MMX_DEVICE_GUID, DEPTHS_16_32),
        SoftwareDevice(RGB_DEVICE_GUID, DEPTHS_16_32)},
       nullptr,
       -1,
       2},
      {"MMX before other software",
       {SoftwareDevice(softA, DEPTHS_16_32), SoftwareDevice(MMX_DEVICE_GUID, DEPTHS_16_32)},
       nullptr,
       -1,
       1},
      {"only other software",
       {SoftwareDevice(softA, DEPTHS_16_32), SoftwareDevice(softB, DEPTHS_16_32)},
       nullptr,
       -1,
       0},
      {"no devices", {}, nullptr, -1, -1},
  };
  for (const Case& c : table) {
    FreeCatalogue();
    DriverInfo* driver = AddDriver(nullptr);
    for (const DeviceRow& device : c.devices) AddDevice(driver, device);
    DeviceInfo* fallback = nullptr;
    DeviceInfo* exact = FindDevice(driver, c.wanted, &fallback);
    EXPECT_EQ(IndexOf(DevicesOf(driver), exact), c.exact) << c.what;
    // The fallback is compared only when there is no exact device. Its value after an exact match
    // is left open here, so the 1 in the "exact MMX" row is not checked.
    if (c.exact < 0) {
      EXPECT_EQ(IndexOf(DevicesOf(driver), fallback), c.fallback) << c.what;
    }
    EXPECT_EQ(IndexOf(DevicesOf(driver), ChooseDevice(driver, c.wanted, nullptr)),
              c.exact >= 0 ? c.exact : c.fallback)
        << "ChooseDevice without a mode: " << c.what;
  }
}

// Modes for a device that renders only 16 and 32 bits.
TEST_F(Rules, FindModeForDeviceTakesExactCompatibleOrTheLastCompatible) {
  struct Case {
    const char* what;
    std::vector<ModeRow> modes;
    ModeRow wanted;
    int exact;
    int fallback;
  } table[] = {
      {"exact", {{320, 200, 8}, {640, 400, 8}, {640, 480, 16}}, {640, 480, 16}, 2, -1},
      {"wanted depth not rendered: last compatible",
       {{640, 480, 16}, {800, 600, 32}, {320, 200, 32}, {640, 480, 8}},
       {640, 480, 8},
       -1,
       2},
      {"missing: last compatible",
       {{640, 480, 16}, {800, 600, 32}, {640, 480, 8}},
       {1024, 768, 16},
       -1,
       1},
      {"nothing compatible", {{320, 200, 8}, {640, 400, 8}}, {640, 480, 16}, -1, -1},
  };
  for (const Case& c : table) {
    FreeCatalogue();
    DriverInfo* driver = AddDriver(nullptr);
    for (const ModeRow& mode : c.modes) AddMode(driver, mode);
    DeviceInfo* device = AddDevice(driver, HalDevice(1, DEPTHS_16_32));
    ModeInfo* fallback = nullptr;
    ModeInfo* exact = FindModeForDevice(driver, c.wanted.width, c.wanted.height, c.wanted.bits,
                                        device, &fallback);
    EXPECT_EQ(IndexOf(ModesOf(driver), exact), c.exact) << c.what;
    if (c.exact < 0) {
      EXPECT_EQ(IndexOf(ModesOf(driver), fallback), c.fallback) << c.what;
    }
    EXPECT_EQ(IndexOf(ModesOf(driver),
                      ChooseMode(driver, c.wanted.width, c.wanted.height, c.wanted.bits, device)),
              c.exact >= 0 ? c.exact : c.fallback)
        << "ChooseMode with a device: " << c.what;
  }
}

// The exact mode is listed and still refused, because compatibility with no device is false.
// ChooseMode with a null device behaves differently: it drops the depth check and can return such
// a mode.
TEST_F(Rules, FindModeForDeviceWithoutDeviceGivesNothing) {
  DriverInfo* driver = AddDriver(nullptr, {{640, 480, 16}}, {});
  ModeInfo* fallback = reinterpret_cast<ModeInfo*>(1);
  EXPECT_EQ(FindModeForDevice(driver, 640, 480, 16, nullptr, &fallback), nullptr);
  EXPECT_EQ(fallback, nullptr);
}

// Devices for a 16-bit mode.
TEST_F(Rules, FindDeviceForModeTakesExactCompatibleOrTheLastCompatible) {
  const GUID soft = TestGuid(20);
  // The compatible devices stand at 0 and 2, both software. Index 2 as the fallback shows that the
  // last compatible one is taken, where FindDevice without a mode would have gone for the first
  // hardware device, at 1.
  const std::vector<DeviceRow> devices = {
      SoftwareDevice(soft, DDBD_16),                  // 0: renders 16
      HalDevice(1, DDBD_32),                          // 1: does not
      SoftwareDevice(RGB_DEVICE_GUID, DEPTHS_16_32),  // 2: renders 16
      HalDevice(2, DDBD_8),                           // 3: does not
  };
  // The GUID of the HAL at index 1, which renders 32 bits only. Naming it finds the record, but
  // the 16-bit mode rules it out.
  const GUID hal1 = TestGuid(1);
  struct Case {
    const char* what;
    const GUID* wanted;
    int exact;
    int fallback;
  } table[] = {
      {"exact compatible", &soft, 0, -1},
      {"exact but incompatible: last compatible", &hal1, -1, 2},
      {"no GUID: last compatible", nullptr, -1, 2},
      {"unknown GUID", &OTHER_GUID, -1, 2},
  };
  DriverInfo* driver = AddDriver(nullptr);
  ModeInfo* mode = AddMode(driver, {640, 480, 16});
  for (const DeviceRow& device : devices) AddDevice(driver, device);
  for (const Case& c : table) {
    DeviceInfo* fallback = nullptr;
    DeviceInfo* exact = FindDeviceForMode(driver, c.wanted, mode, &fallback);
    EXPECT_EQ(IndexOf(DevicesOf(driver), exact), c.exact) << c.what;
    if (c.exact < 0) {
      EXPECT_EQ(IndexOf(DevicesOf(driver), fallback), c.fallback) << c.what;
    }
    EXPECT_EQ(IndexOf(DevicesOf(driver), ChooseDevice(driver, c.wanted, mode)),
              c.exact >= 0 ? c.exact : c.fallback)
        << "ChooseDevice with a mode: " << c.what;
  }
  // The wanted device is listed and matched above, so the missing mode alone causes the refusal.
  // The marker has to be replaced by null, not left in place.
  DeviceInfo* fallback = reinterpret_cast<DeviceInfo*>(1);
  EXPECT_EQ(FindDeviceForMode(driver, &soft, nullptr, &fallback), nullptr);
  EXPECT_EQ(fallback, nullptr) << "no mode gives no fallback";
  EXPECT_EQ(ChooseDevice(nullptr, &soft, mode), nullptr);
}

// The order matters: the mode is searched among those the chosen device renders. A wish with a
// zero in it is replaced whole by 640x480x16, so {800, 0, 32} ends at mode 2 and not at the
// 800x600x32 mode at 3.
TEST_F(Rules, ChooseDeviceAndModeChoosesTheDeviceFirstThenAModeForIt) {
  const GUID soft = TestGuid(30);
  struct Case {
    const char* what;
    const GUID* deviceGuid;
    ModeRow wanted;
    int device;
    int mode;
  } table[] = {
      {"defaults", nullptr, {0, 0, 0}, 1, 2},
      {"one zero replaces all three", nullptr, {800, 0, 32}, 1, 2},
      {"exact", nullptr, {800, 600, 32}, 1, 3},
      {"missing mode: last the device renders", nullptr, {1024, 768, 16}, 1, 3},
      {"asked device renders only 8 bits", &soft, {0, 0, 0}, 0, 1},
  };
  // For the last row the device asked for renders 8 bits, so the default 640x480x16 does not fit
  // and the last 8-bit mode, at 1, is taken. For 1024x768x16 the HAL falls back to 3, its last
  // 16-bit or 32-bit mode.
  DriverInfo* driver =
      AddDriver(nullptr, {{320, 200, 8}, {640, 400, 8}, {640, 480, 16}, {800, 600, 32}},
                {SoftwareDevice(soft, DDBD_8), HalDevice(1, DEPTHS_16_32)});
  for (const Case& c : table) {
    ModeInfo* mode = nullptr;
    DeviceInfo* device = nullptr;
    ASSERT_TRUE(ChooseDeviceAndMode(driver, c.deviceGuid, c.wanted.width, c.wanted.height,
                                    c.wanted.bits, &mode, &device))
        << c.what;
    EXPECT_EQ(IndexOf(DevicesOf(driver), device), c.device) << c.what;
    EXPECT_EQ(IndexOf(ModesOf(driver), mode), c.mode) << c.what;
  }
}

// The default 640x480x16 is listed at 0, but this device renders 32 bits only. The 16-bit mode at
// the end checks that "last" means the last compatible mode and not the end of the list.
TEST_F(Rules, ChooseDeviceAndModePassesOverA16BitModeTheDeviceCannotRender) {
  DriverInfo* driver =
      AddDriver(nullptr, {{640, 480, 16}, {800, 600, 32}, {640, 480, 32}, {320, 200, 16}},
                {HalDevice(1, DDBD_32)});
  ModeInfo* mode = nullptr;
  DeviceInfo* device = nullptr;
  ASSERT_TRUE(ChooseDeviceAndMode(driver, nullptr, 0, 0, 0, &mode, &device));
  EXPECT_EQ(IndexOf(ModesOf(driver), mode), 2) << "expected the last 32-bit mode";
}

TEST_F(Rules, ChooseDeviceAndModeFailsWithoutDeviceOrMode) {
  DriverInfo* noDevices = AddDriver(nullptr, {{640, 480, 16}}, {});
  // Here a device is found and only the mode is missing. The device pointer must stay null all the
  // same, so the results may be written only once both are known.
  DriverInfo* noFit = AddDriver(&OTHER_GUID, {{640, 480, 16}}, {HalDevice(1, DDBD_8)});
  ModeInfo* mode = nullptr;
  DeviceInfo* device = nullptr;
  EXPECT_FALSE(ChooseDeviceAndMode(nullptr, nullptr, 0, 0, 0, &mode, &device)) << "no driver";
  EXPECT_FALSE(ChooseDeviceAndMode(noDevices, nullptr, 0, 0, 0, &mode, &device)) << "no devices";
  EXPECT_FALSE(ChooseDeviceAndMode(noFit, nullptr, 0, 0, 0, &mode, &device)) << "no mode fits";
  EXPECT_EQ(mode, nullptr) << "a failed choice writes nothing";
  EXPECT_EQ(device, nullptr) << "a failed choice writes nothing";
}

// Called with zeros and nulls, ChooseInitial takes the preferred driver before the primary.
// FindDriver with a null GUID does the opposite, so the two cannot be swapped for one another.
TEST_F(Rules, ChooseInitialTakesPreferredOrPrimaryDriverFirstHardwareDeviceAnd640x480x16) {
  for (bool preferredListed : {true, false}) {
    FreeCatalogue();
    const char* what = preferredListed ? "preferred listed" : "preferred absent";
    const GUID secondary = TestGuid(40);
    // This driver comes first and could serve the request in full, so simply taking the first
    // driver would fail the test in both rounds.
    AddDriver(&secondary, {{640, 480, 16}}, {HalDevice(1, DEPTHS_16_32)});
    // Software stands before the HAL here, and in the preferred driver too. Index 1 is thus right
    // in both rounds, and taking the first device would be noticed.
    DriverInfo* primary =
        AddDriver(nullptr, {{320, 200, 8}, {640, 400, 8}, {640, 480, 16}, {640, 480, 32}},
                  {SoftwareDevice(RGB_DEVICE_GUID, DEPTHS_16_32), HalDevice(2, DEPTHS_16_32),
                   SoftwareDevice(MMX_DEVICE_GUID, DEPTHS_16_32)});
    DriverInfo* preferred = nullptr;
    if (preferredListed) {
      preferred =
          AddDriver(&PREFERRED_DRIVER_GUID, {{640, 480, 16}},
                    {SoftwareDevice(TestGuid(3), DEPTHS_16_32), HalDevice(4, DEPTHS_16_32)});
    }
    // The records come from tables and not from BuildCatalogue, so the flag is set by hand to mark
    // the list as ready.
    g_catalogueBuilt = true;

    DriverInfo* driver = nullptr;
    ModeInfo* mode = nullptr;
    DeviceInfo* device = nullptr;
    ASSERT_EQ(ChooseInitial(0, 0, 0, nullptr, &driver, &mode, &device), 0) << what;
    DriverInfo* expected = preferredListed ? preferred : primary;
    ASSERT_EQ(driver, expected) << what;
    EXPECT_EQ(IndexOf(DevicesOf(driver), device), 1) << what << ": the first hardware device";
    EXPECT_TRUE(ModeEquals(mode, 640, 480, 16)) << what;
  }
}

TEST_F(Rules, ChooseInitialWritesNothingOnFailure) {
  DriverInfo* driver = nullptr;
  ModeInfo* mode = nullptr;
  DeviceInfo* device = nullptr;
  // Each output pointer is left out in turn, and one missing pointer is enough to refuse the call.
  // The two that were passed must stay untouched.
  EXPECT_EQ(ChooseInitial(0, 0, 0, nullptr, nullptr, &mode, &device), APPERR_INVALIDPARAMS);
  EXPECT_EQ(ChooseInitial(0, 0, 0, nullptr, &driver, nullptr, &device), APPERR_INVALIDPARAMS);
  EXPECT_EQ(ChooseInitial(0, 0, 0, nullptr, &driver, &mode, nullptr), APPERR_INVALIDPARAMS);

  g_catalogueBuilt = true;  // built, but nothing was listed
  EXPECT_EQ(ChooseInitial(0, 0, 0, nullptr, &driver, &mode, &device), APPERR_INVALIDPARAMS)
      << "empty catalogue";

  // The driver and its device are now found, but an 8-bit device cannot render the one 16-bit
  // mode. That gives a different code from an empty catalogue, which is reported like a bad
  // parameter.
  AddDriver(nullptr, {{640, 480, 16}}, {HalDevice(1, DDBD_8)});
  EXPECT_EQ(ChooseInitial(0, 0, 0, nullptr, &driver, &mode, &device), APPERR_GENERIC)
      << "no mode the device renders";
  // The three pointers are shared by all the calls above and not reset in between, so these checks
  // at the end cover every failure at once.
  EXPECT_EQ(driver, nullptr);
  EXPECT_EQ(mode, nullptr);
  EXPECT_EQ(device, nullptr);
}

}  // namespace
