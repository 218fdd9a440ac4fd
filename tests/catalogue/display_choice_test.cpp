// The kept choice's description of catalogue records, and when two
// descriptions name the same choice.

#include <cstring>
#include <string>

#include "catalogue/display_choice.h"
#include "catalogue_fixture.h"

namespace {

using DisplayChoices = CatalogueTest;

// Gives the driver a name of the catalogue's own kind (freed with it).
void Name(DriverInfo* driver, const std::string& name) {
  delete[] driver->name;
  driver->name = new char[name.size() + 1];
  std::memcpy(driver->name, name.c_str(), name.size() + 1);
}

// Every field on its own tells two choices apart: a change of depth alone
// (800 x 600 x 16 to x 32), of the device alone, and so on, is a change to
// keep.
TEST_F(DisplayChoices, EachFieldAloneMakesAnotherChoice) {
  DisplayChoice base = {};
  base.primaryDriver = false;
  base.driverGuid = TestGuid(1);
  std::strcpy(base.driverName, "\\\\.\\DISPLAY2");
  base.deviceGuid = TestGuid(2);
  base.width = 800;
  base.height = 600;
  base.bitsPerPixel = 16;
  ASSERT_TRUE(SameDisplayChoice(base, base));
  const struct {
    const char* what;
    void (*change)(DisplayChoice*);
  } cases[] = {
      {"the depth", [](DisplayChoice* c) { c->bitsPerPixel = 32; }},
      {"the width", [](DisplayChoice* c) { c->width = 1024; }},
      {"the height", [](DisplayChoice* c) { c->height = 768; }},
      {"the device", [](DisplayChoice* c) { c->deviceGuid = TestGuid(3); }},
      {"the driver's GUID", [](DisplayChoice* c) { c->driverGuid = TestGuid(4); }},
      {"the driver's name", [](DisplayChoice* c) { std::strcpy(c->driverName, "\\\\.\\DISPLAY3"); }},
      {"the primary driver", [](DisplayChoice* c) {
         c->primaryDriver = true;
         c->driverGuid = GUID{};
       }},
  };
  for (const auto& c : cases) {
    DisplayChoice other = base;
    c.change(&other);
    EXPECT_FALSE(SameDisplayChoice(base, other)) << "a change of " << c.what << " alone";
    EXPECT_FALSE(SameDisplayChoice(other, base)) << "a change of " << c.what << " alone";
  }
  // The primary driver has no GUID: whatever its field holds is no change.
  DisplayChoice primary = base, alsoPrimary = base;
  primary.primaryDriver = alsoPrimary.primaryDriver = true;
  alsoPrimary.driverGuid = TestGuid(9);
  EXPECT_TRUE(SameDisplayChoice(primary, alsoPrimary));
}

// A driver's name is kept with its zero in 64 bytes: 63 characters fit, a
// longer name makes the records undescribable (and nothing is kept).
TEST_F(DisplayChoices, ADriverNameMustFitItsField) {
  const GUID guid = TestGuid(1);
  DriverInfo* driver = AddDriver(&guid, {{800, 600, 16}}, {HalDevice(2, DDBD_16)});
  ModeInfo* mode = driver->firstMode;
  DeviceInfo* device = driver->firstDevice;
  const struct {
    size_t length;
    bool fits;
  } cases[] = {{0, true}, {7, true}, {63, true}, {64, false}, {65, false}, {300, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string name(c.length, 'n');
    Name(driver, name);
    DisplayChoice out;
    EXPECT_EQ(DescribeDisplayChoice(driver, device, mode, &out), c.fits);
    if (!c.fits) continue;
    EXPECT_EQ(std::string(out.driverName), name);
    EXPECT_FALSE(out.primaryDriver);
    EXPECT_TRUE(IsEqualGUID(out.driverGuid, guid));
    EXPECT_TRUE(IsEqualGUID(out.deviceGuid, TestGuid(2)));
    EXPECT_EQ(out.width, 800u);
    EXPECT_EQ(out.height, 600u);
    EXPECT_EQ(out.bitsPerPixel, 16u);
  }
}

}  // namespace
