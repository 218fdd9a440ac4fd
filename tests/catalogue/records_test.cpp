// The accessors on single records, the list building and the freeing.

#include "catalogue_fixture.h"

namespace {

using Records = CatalogueTest;

// The primary display driver is the record added with a null GUID. Null is therefore a real key
// for drivers: it matches the primary and refuses the secondary, which has a GUID of its own.
TEST_F(Records, PrimaryDriverHasNoGuidAndMatchesNoGuid) {
  DriverInfo* primary = AddDriver(nullptr);
  const GUID guid = TestGuid(1);
  DriverInfo* secondary = AddDriver(&guid);

  EXPECT_EQ(DriverGuid(primary), nullptr);
  // The address is compared, not the contents: DriverGuid hands out a pointer into the record, so
  // it must not be used after the record is freed.
  EXPECT_EQ(DriverGuid(secondary), &secondary->guid);
  EXPECT_EQ(DriverGuid(nullptr), nullptr);

  EXPECT_TRUE(DriverMatches(primary, nullptr));
  EXPECT_FALSE(DriverMatches(secondary, nullptr));
  EXPECT_TRUE(DriverMatches(secondary, &guid));
  const GUID other = TestGuid(2);
  EXPECT_FALSE(DriverMatches(secondary, &other));

  // The flag is cleared on the same two records that matched above, so the validity flag alone
  // turns both matches into refusals.
  secondary->flags &= ~DRIVER_VALID;
  primary->flags &= ~DRIVER_VALID;
  EXPECT_FALSE(DriverMatches(secondary, &guid)) << "a driver not filled matches nothing";
  EXPECT_FALSE(DriverMatches(primary, nullptr)) << "a driver not filled matches nothing";
}

TEST_F(Records, DeviceMatchesOnlyAGuidOfAValidDevice) {
  DriverInfo* driver = AddDriver(nullptr);
  DeviceInfo* device = AddDevice(driver, HalDevice(1, DDBD_16));
  const GUID guid = TestGuid(1);
  const GUID other = TestGuid(2);
  EXPECT_TRUE(DeviceMatches(device, &guid));
  EXPECT_FALSE(DeviceMatches(device, &other));
  // This differs from DriverMatches, where a null GUID finds the primary. There is no device that
  // a missing GUID stands for.
  EXPECT_FALSE(DeviceMatches(device, nullptr)) << "no GUID matches no device";
  device->flags &= ~DEVICE_VALID;
  EXPECT_FALSE(DeviceMatches(device, &guid));
}

TEST_F(Records, HardwareDeviceIsOneWithAHardwareColorModel) {
  DriverInfo* driver = AddDriver(nullptr);
  EXPECT_TRUE(IsHardwareDevice(AddDevice(driver, HalDevice(1, DDBD_16))));
  DeviceInfo* software = AddDevice(driver, SoftwareDevice(RGB_DEVICE_GUID, DDBD_16));
  EXPECT_FALSE(IsHardwareDevice(software)) << "an emulation color model does not count";
  // One field of the hardware description is changed on the record that was refused just before,
  // so that color model alone decides the answer, and a mono model is enough.
  software->hardwareDesc.dcmColorModel = D3DCOLOR_MONO;
  EXPECT_TRUE(IsHardwareDevice(software));
}

TEST_F(Records, ModeDescriptionMustBeCompleteForDepthAndParams) {
  struct Case {
    const char* what;
    DWORD size;
    DWORD flags;
    DWORD formatSize;
    DWORD bits;   // expected ModeBitsPerPixel
    // Kept apart from the depth because GetModeParams asks for more. Without the width flag the
    // depth is still 16, but the parameters as a whole are refused.
    bool params;  // GetModeParams succeeds
  } table[] = {
      {"complete", 108, DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT, 32, 16, true},
      {"wrong size", 124, DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT, 32, 0, false},
      {"no pixel format flag", 108, DDSD_WIDTH | DDSD_HEIGHT, 32, 0, false},
      {"pixel format of wrong size", 108, DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT, 24, 0,
       false},
      {"no width flag", 108, DDSD_HEIGHT | DDSD_PIXELFORMAT, 32, 16, false},
      {"no height flag", 108, DDSD_WIDTH | DDSD_PIXELFORMAT, 32, 16, false},
  };
  DriverInfo* driver = AddDriver(nullptr);
  for (const Case& c : table) {
    // Each row starts from a good 800x600x16 description and then overwrites the sizes and flags.
    // The numbers stay in place, so a refusal comes from the checks and not from missing data.
    DDSURFACEDESC desc = ModeDesc(800, 600, 16);
    desc.dwSize = c.size;
    desc.dwFlags = c.flags;
    desc.ddpfPixelFormat.dwSize = c.formatSize;
    ModeInfo* mode = AddModeDesc(driver, desc);
    EXPECT_EQ(ModeBitsPerPixel(mode), c.bits) << c.what;
    // The outputs start at 1, a value no row expects, so a refresh rate of 0 shows a real write
    // and a width of 1 shows that none took place.
    DWORD width = 1, height = 1, bits = 1, refresh = 1;
    const HRESULT hr = GetModeParams(mode, &width, &height, &bits, &refresh);
    if (c.params) {
      EXPECT_EQ(hr, 0) << c.what;
      EXPECT_EQ(width, 800u);
      EXPECT_EQ(height, 600u);
      EXPECT_EQ(bits, 16u);
      EXPECT_EQ(refresh, 0u);
    } else {
      EXPECT_EQ(hr, E_FAIL) << c.what;
      EXPECT_EQ(width, 1u) << c.what << ": nothing is written on failure";
    }
  }
  EXPECT_EQ(ModeBitsPerPixel(nullptr), 0u);
  // With every output null as well, the mode has to be refused before anything is written through
  // the pointers.
  EXPECT_EQ(GetModeParams(nullptr, nullptr, nullptr, nullptr, nullptr), E_FAIL);
}

TEST_F(Records, RefreshRateIsAlwaysZero) {
  DriverInfo* driver = AddDriver(nullptr);
  DDSURFACEDESC desc = ModeDesc(640, 480, 32);
  desc.dwFlags |= DDSD_REFRESHRATE;
  desc.dwRefreshRate = 75;
  // Starting at 99 proves that the zero is written, although the description holds a flagged rate
  // of 75.
  DWORD width = 0, height = 0, bits = 0, refresh = 99;
  ASSERT_EQ(GetModeParams(AddModeDesc(driver, desc), &width, &height, &bits, &refresh), 0);
  EXPECT_EQ(refresh, 0u);
}

TEST_F(Records, ModeEqualsComparesSizeAndDepthWithoutFlags) {
  DriverInfo* driver = AddDriver(nullptr);
  DDSURFACEDESC desc = ModeDesc(640, 480, 16);
  // With these flags GetModeParams would fail, yet ModeEquals still compares the three numbers. Of
  // the description's own header it checks the size, as the 124 below shows.
  desc.dwFlags = 0;
  ModeInfo* noFlags = AddModeDesc(driver, desc);
  EXPECT_TRUE(ModeEquals(noFlags, 640, 480, 16));
  EXPECT_FALSE(ModeEquals(noFlags, 640, 480, 8));
  EXPECT_FALSE(ModeEquals(noFlags, 640, 400, 16));
  EXPECT_FALSE(ModeEquals(noFlags, 800, 480, 16));
  desc.dwSize = 124;
  EXPECT_FALSE(ModeEquals(AddModeDesc(driver, desc), 640, 480, 16)) << "description of wrong size";
  EXPECT_FALSE(ModeEquals(nullptr, 640, 480, 16));
}

TEST_F(Records, AppendKeepsOrderLinksAndCount) {
  DriverInfo* driver = AddDriver(nullptr);
  ModeInfo* modes[3];
  for (DWORD i = 0; i < 3; ++i) modes[i] = AddMode(driver, {640 + i, 480, 16});
  EXPECT_EQ(driver->modeCount, 3u);
  EXPECT_EQ(driver->firstMode, modes[0]);
  EXPECT_EQ(driver->lastMode, modes[2]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(modes[i]->prevMode, i > 0 ? modes[i - 1] : nullptr) << i;
    EXPECT_EQ(modes[i]->nextMode, i < 2 ? modes[i + 1] : nullptr) << i;
  }
  // The casts tell the compiler which kind of record is meant, which a bare nullptr could not. A
  // refused append must leave the counts as they were.
  EXPECT_EQ(AppendRecord(driver, static_cast<ModeInfo*>(nullptr)), E_INVALIDARG);
  EXPECT_EQ(AppendRecord(static_cast<DriverInfo*>(nullptr)), E_INVALIDARG);
  EXPECT_EQ(driver->modeCount, 3u);
  EXPECT_EQ(g_driverCount, 1u);
}

TEST_F(Records, FreeCatalogueEmptiesAndUnbuilds) {
  AddDriver(nullptr, {{640, 480, 16}}, {HalDevice(1, DDBD_16)});
  const GUID guid = TestGuid(5);
  AddDriver(&guid, {{640, 480, 16}, {800, 600, 16}}, {HalDevice(2, DDBD_16)});
  // Set by hand because the records were added directly and not by BuildCatalogue; otherwise the
  // check after freeing might not see the flag change.
  g_catalogueBuilt = true;
  FreeCatalogue();
  EXPECT_FALSE(g_catalogueBuilt);
  EXPECT_EQ(g_driverCount, 0u);
  EXPECT_EQ(g_firstDriver, nullptr);
  EXPECT_EQ(g_lastDriver, nullptr);
  FreeCatalogue();  // freeing an empty catalogue is harmless
  EXPECT_EQ(g_firstDriver, nullptr);
}

}  // namespace
