// The enumeration callbacks on their own, and the texture-format list of a
// created device.

#include "catalogue_fixture.h"
#include "diag/result_codes.h"
#include "fakes/fake_device.h"

namespace {

class Callbacks : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    FakeResetAll();
  }
  void TearDown() override {
    // The catalogue is freed before the count, so a fake still alive here was not given back by
    // the test or the code under it.
    CatalogueTest::TearDown();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }
};

TEST_F(Callbacks, ModeCallbackCopiesTheDescriptionAndCountsIt) {
  DriverInfo* driver = AddDriver(nullptr);
  // The record starts at zero added and names the driver that receives what the callback lists.
  EnumerationRecord record{0, driver};
  DDSURFACEDESC desc = ModeDesc(800, 600, 32);
  desc.dwRefreshRate = 60;
  EXPECT_EQ(ModeCallback(&desc, &record), DDENUMRET_OK);
  EXPECT_EQ(record.addedCount, 1u);
  ASSERT_EQ(driver->modeCount, 1u);
  // Comparing the whole structure shows that fields the mode rules may not look at, such as the
  // refresh rate set above, are copied too.
  EXPECT_EQ(std::memcmp(&driver->firstMode->surfaceDesc, &desc, sizeof(desc)), 0);
}

TEST_F(Callbacks, ModeCallbackStopsAtADescriptionOfTheWrongSize) {
  DriverInfo* driver = AddDriver(nullptr);
  EnumerationRecord record{0, driver};
  DDSURFACEDESC desc = ModeDesc(800, 600, 32);
  // None of these equals sizeof(DDSURFACEDESC): one is zero, one too small and one too large. All
  // must cancel, since the layout behind such a size is unknown.
  for (DWORD size : {0u, 80u, 124u}) {
    desc.dwSize = size;
    EXPECT_EQ(ModeCallback(&desc, &record), DDENUMRET_CANCEL) << "dwSize " << size;
  }
  EXPECT_EQ(ModeCallback(nullptr, &record), DDENUMRET_CANCEL) << "no description";
  EXPECT_EQ(record.addedCount, 0u);
  EXPECT_EQ(driver->modeCount, 0u);
}

TEST_F(Callbacks, CallbacksWithoutRecordOrOwnerAddNothingAndGoOn) {
  DDSURFACEDESC desc = ModeDesc(640, 480, 16);
  GUID guid = TestGuid(1);
  EnumerationRecord ownerless{0, nullptr};
  // The cast gives both list elements the same pointer type; a bare nullptr would keep the loop's
  // list type from being deduced. Unlike a bad description, a missing record or owner does not
  // cancel the enumeration.
  for (EnumerationRecord* record : {static_cast<EnumerationRecord*>(nullptr), &ownerless}) {
    EXPECT_EQ(ModeCallback(&desc, record), DDENUMRET_OK);
    EXPECT_EQ(TextureFormatCallback(&desc, record), D3DENUMRET_OK);
    EXPECT_EQ(DeviceCallback(&guid, nullptr, nullptr, nullptr, nullptr, record), D3DENUMRET_OK);
  }
  EXPECT_EQ(ownerless.addedCount, 0u);
}

TEST_F(Callbacks, DeviceCallbackKeepsTheDirectX5PartOfEachDescription) {
  DriverInfo* driver = AddDriver(nullptr);
  EnumerationRecord record{0, driver};
  // A later runtime's larger description, every byte set.
  D3DDEVICEDESC hardware;
  // The fill makes each copied byte recognisable, so the check below can tell copied bytes from
  // zeroed ones.
  std::memset(&hardware, 0x5a, sizeof(hardware));
  hardware.dwSize = sizeof(hardware);
  GUID guid = TestGuid(1);
  char description[] = "Some HAL";
  char name[] = "hal";
  EXPECT_EQ(DeviceCallback(&guid, description, name, &hardware, nullptr, &record), D3DENUMRET_OK);
  ASSERT_EQ(record.addedCount, 1u);
  const DeviceInfo* device = driver->firstDevice;
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->flags & DEVICE_VALID);
  EXPECT_TRUE(DeviceMatches(device, &guid));
  EXPECT_STREQ(device->description, "Some HAL");
  EXPECT_STREQ(device->name, "hal");
  // The text arrays are local to the test; a record that kept their addresses would point at dead
  // memory later.
  EXPECT_NE(device->description, description) << "the catalogue owns its copy";

  EXPECT_EQ(device->hardwareDesc.dwSize, 204u);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&device->hardwareDesc);
  // The loop starts after dwSize, which is rewritten to 204. Byte 203 must still hold 0x5a, and
  // byte 204 and those after it must be zero.
  for (size_t i = sizeof(DWORD); i < sizeof(D3DDEVICEDESC); ++i) {
    ASSERT_EQ(bytes[i], i < 204 ? 0x5a : 0) << "byte " << i;
  }
  D3DDEVICEDESC zeroed{};
  zeroed.dwSize = 204;
  EXPECT_EQ(std::memcmp(&device->emulationDesc, &zeroed, sizeof(zeroed)), 0)
      << "a description not given stays zeroed with size 204";
}

// The GUID is what a device is later matched by, so a device without one is skipped, while missing
// texts are replaced by a placeholder. The first call adds nothing and the second adds one, hence
// a device count of 1.
TEST_F(Callbacks, DeviceWithoutNamesIsUnknownAndWithoutGuidIsDropped) {
  DriverInfo* driver = AddDriver(nullptr);
  EnumerationRecord record{0, driver};
  GUID guid = TestGuid(1);
  EXPECT_EQ(DeviceCallback(nullptr, nullptr, nullptr, nullptr, nullptr, &record), D3DENUMRET_OK);
  EXPECT_EQ(record.addedCount, 0u) << "a device without GUID is not listed";
  EXPECT_EQ(DeviceCallback(&guid, nullptr, nullptr, nullptr, nullptr, &record), D3DENUMRET_OK);
  ASSERT_EQ(driver->deviceCount, 1u);
  EXPECT_STREQ(driver->firstDevice->description, "UNKNOWN");
  EXPECT_STREQ(driver->firstDevice->name, "UNKNOWN");
}

class TextureFormats : public Callbacks {
 protected:
  void SetUp() override {
    Callbacks::SetUp();
    device = AddDevice(AddDriver(nullptr), HalDevice(1, DDBD_16));
    fake = FakeDevice::Create();
  }
  void TearDown() override {
    // The fake goes first because the base TearDown counts the fakes still alive. The device
    // record needs no such step: it belongs to the catalogue and is freed with it.
    FakeRelease(fake);
    Callbacks::TearDown();
  }
  DeviceInfo* device = nullptr;
  FakeDevice* fake = nullptr;
};

TEST_F(TextureFormats, ListedOnceInOrder) {
  fake->textureFormats = {FakeTextureFormat(16, 0xf800, 0x07e0, 0x001f),
                          FakeTextureFormat(8, 0, 0, 0),
                          FakeTextureFormat(32, 0xff0000, 0xff00, 0xff, 0xff000000)};
  ASSERT_EQ(ListTextureFormats(device, fake), 0);
  EXPECT_TRUE(device->flags & DEVICE_FORMATS_LISTED);
  const auto formats = ListOf(device->firstFormat, &TextureFormatInfo::nextFormat);
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(device->formatCount, 3u);
  // The tail pointer must name the third record, or the next append would go to the wrong place.
  EXPECT_EQ(device->lastFormat, formats[2]);
  for (size_t i = 0; i < formats.size(); ++i) {
    EXPECT_EQ(std::memcmp(&formats[i]->surfaceDesc, &fake->textureFormats[i], 108), 0) << i;
  }

  // A fourth format is offered after the list is finished. DEVICE_FORMATS_LISTED makes the second
  // call return 0 without enumerating, so the count stays at 3.
  fake->textureFormats.push_back(FakeTextureFormat(16, 0x7c00, 0x03e0, 0x001f));
  EXPECT_EQ(ListTextureFormats(device, fake), 0);
  EXPECT_EQ(FakeJournal::Count("device", "EnumTextureFormats"), 1) << "listed once only";
  EXPECT_EQ(device->formatCount, 3u);
}

// An empty result counts as a failure even when the enumeration itself succeeds. A wrong size in
// the first format cancels at once and so ends in the same empty list.
TEST_F(TextureFormats, FailuresLeaveTheListUnfinished) {
  struct Case {
    const char* what;
    std::vector<DDSURFACEDESC> formats;
    HRESULT injected;
    HRESULT expected;
    DWORD listed;
  } table[] = {
      {"enumeration fails",
       {FakeTextureFormat(16, 0xf800, 0x07e0, 0x001f)},
       DDERR_GENERIC,
       DDERR_GENERIC,
       0},
      {"no formats", {}, S_OK, APPERR_GENERIC, 0},
      {"wrong size first",
       {FakeTextureFormat(16, 0xf800, 0x07e0, 0x001f)},
       S_OK,
       APPERR_GENERIC,
       0},
  };
  // The size is spoiled here because the table's initialiser builds the format with the fake's
  // normal size.
  table[2].formats[0].dwSize = 124;
  for (const Case& c : table) {
    // Clears the failure injected by the case before. The device record is shared by the cases, so
    // each must leave it without formats and without the flag for the next one to mean anything.
    FakeResetAll();
    if (c.injected != S_OK) FakeFailures::Add({"device", "EnumTextureFormats", c.injected});
    fake->textureFormats = c.formats;
    EXPECT_EQ(ListTextureFormats(device, fake), c.expected) << c.what;
    EXPECT_FALSE(device->flags & DEVICE_FORMATS_LISTED) << c.what;
    EXPECT_EQ(device->formatCount, c.listed) << c.what;
  }
  EXPECT_EQ(ListTextureFormats(device, nullptr), APPERR_INVALIDPARAMS);
  EXPECT_EQ(ListTextureFormats(nullptr, fake), APPERR_INVALIDPARAMS);
}

// A listing that fails half-way leaves no format behind, so the next
// device build lists the whole set once and succeeds.
TEST_F(TextureFormats, AHalfFailedListingLeavesNoneAndTheNextSucceeds) {
  fake->textureFormats = {FakeTextureFormat(16, 0xf800, 0x07e0, 0x001f),
                          FakeTextureFormat(32, 0xff0000, 0xff00, 0xff, 0xff000000)};
  fake->textureFormatsResult = DDERR_GENERIC;
  EXPECT_EQ(ListTextureFormats(device, fake), DDERR_GENERIC);
  // If the two formats stayed, the retry would append to them and the count would be 4 instead of
  // 2.
  EXPECT_EQ(device->formatCount, 0u);
  EXPECT_EQ(device->firstFormat, nullptr);
  EXPECT_EQ(device->lastFormat, nullptr);
  EXPECT_FALSE(device->flags & DEVICE_FORMATS_LISTED);

  fake->textureFormatsResult = D3D_OK;
  ASSERT_EQ(ListTextureFormats(device, fake), 0);
  EXPECT_TRUE(device->flags & DEVICE_FORMATS_LISTED);
  const auto formats = ListOf(device->firstFormat, &TextureFormatInfo::nextFormat);
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(device->formatCount, 2u);
  // Depths 16 and then 32 show that the retry kept the order in which the formats were offered.
  EXPECT_EQ(formats[0]->surfaceDesc.ddpfPixelFormat.dwRGBBitCount, 16u);
  EXPECT_EQ(formats[1]->surfaceDesc.ddpfPixelFormat.dwRGBBitCount, 32u);
}

TEST_F(TextureFormats, WrongSizeEndsTheListAndKeepsWhatCameBefore) {
  fake->textureFormats = {FakeTextureFormat(16, 0xf800, 0x07e0, 0x001f),
                          FakeTextureFormat(8, 0, 0, 0),
                          FakeTextureFormat(32, 0xff0000, 0xff00, 0xff, 0xff000000)};
  // Cancelling at the second format leaves a list of one, which is enough for success. The third
  // is well formed but is not reached.
  fake->textureFormats[1].dwSize = 0;
  ASSERT_EQ(ListTextureFormats(device, fake), 0);
  ASSERT_EQ(device->formatCount, 1u);
  EXPECT_EQ(device->firstFormat->surfaceDesc.ddpfPixelFormat.dwRGBBitCount, 16u);
}

}  // namespace
