// The catalogue built from Wine's own DirectDraw on the test display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/selection.h"
#include "base/platform.h"
#include "diag/result_codes.h"

namespace {

// A null pointer gives "none", so the result can be passed on without a check. The formatted text
// has 8+1+4+1+4+1+4+1+12 = 36 characters, and with the terminator it takes 37 of the 40 bytes.
std::string GuidText(const GUID* guid) {
  if (guid == nullptr) return "none";
  char text[40];
  std::snprintf(text, sizeof(text), "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned long>(guid->Data1), guid->Data2, guid->Data3, guid->Data4[0],
                guid->Data4[1], guid->Data4[2], guid->Data4[3], guid->Data4[4], guid->Data4[5],
                guid->Data4[6], guid->Data4[7]);
  return text;
}

// Passing a null pointer to printf for %s is undefined, so the list records' strings go through
// here before they are printed.
const char* Text(const char* s) {
  return s != nullptr ? s : "(none)";
}

// Follows the same linked lists that the tests walk and prints them without checking anything, so
// the log shows what Wine offered when an expectation fails.
void PrintCatalogue() {
  std::printf("catalogue: %lu driver(s)\n", static_cast<unsigned long>(g_driverCount));
  for (const DriverInfo* driver = g_firstDriver; driver; driver = driver->nextDriver) {
    std::printf("driver \"%s\" / \"%s\", GUID %s, flags 0x%lx, %lu modes, %lu devices\n",
                Text(driver->name), Text(driver->description), GuidText(DriverGuid(driver)).c_str(),
                static_cast<unsigned long>(driver->flags),
                static_cast<unsigned long>(driver->modeCount),
                static_cast<unsigned long>(driver->deviceCount));
    for (const DeviceInfo* device = driver->firstDevice; device; device = device->nextDevice) {
      std::printf(
          "  device \"%s\" / \"%s\", GUID %s, %s, hardware: color model %d render 0x%lx z 0x%lx, "
          "emulation: color model %d render 0x%lx z 0x%lx\n",
          Text(device->description), Text(device->name), GuidText(&device->guid).c_str(),
          IsHardwareDevice(device) ? "hardware" : "software",
          static_cast<int>(device->hardwareDesc.dcmColorModel),
          static_cast<unsigned long>(device->hardwareDesc.dwDeviceRenderBitDepth),
          static_cast<unsigned long>(device->hardwareDesc.dwDeviceZBufferBitDepth),
          static_cast<int>(device->emulationDesc.dcmColorModel),
          static_cast<unsigned long>(device->emulationDesc.dwDeviceRenderBitDepth),
          static_cast<unsigned long>(device->emulationDesc.dwDeviceZBufferBitDepth));
    }
    // The modes are gathered into one string first, so that a driver's whole list ends up on a
    // single line.
    std::string modes;
    for (const ModeInfo* mode = driver->firstMode; mode; mode = mode->nextMode) {
      const DDSURFACEDESC& desc = mode->surfaceDesc;
      modes += " " + std::to_string(desc.dwWidth) + "x" + std::to_string(desc.dwHeight) + "x" +
               std::to_string(ModeBitsPerPixel(mode));
    }
    std::printf("  modes:%s\n", modes.c_str());
  }
  // Empties the stdio buffer, so that the listing is out before the checks that come after it.
  std::fflush(stdout);
}

// The catalogue lives in globals such as g_firstDriver and g_driverCount, which outlast a test
// object. Freeing it both before and after a test keeps one test from seeing the lists of another.
class WineCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlatform();
    FreeCatalogue();
  }
  void TearDown() override { FreeCatalogue(); }
};

// Compares the stored counts with what a walk over the lists really finds, so a record that is
// linked but not counted, or counted but not linked, shows up.
TEST_F(WineCatalogue, FinishedCatalogueListsValidDriversWithModesAndDevices) {
  ASSERT_EQ(BuildCatalogue(), 0);
  PrintCatalogue();
  ASSERT_TRUE(g_catalogueBuilt);
  ASSERT_GE(g_driverCount, 1u);

  DWORD drivers = 0;
  bool primarySeen = false;
  for (const DriverInfo* driver = g_firstDriver; driver; driver = driver->nextDriver) {
    ++drivers;
    // All three bits have to be set. Comparing the masked value with the mask itself demands that,
    // where a plain non-zero test would pass with one bit; other flags, such as DRIVER_PRIMARY,
    // may be set as well.
    const DWORD needed = DRIVER_VALID | DRIVER_MODES_LISTED | DRIVER_DEVICES_LISTED;
    EXPECT_EQ(driver->flags & needed, needed) << driver->name;
    EXPECT_EQ(driver->hardwareCaps.dwSize, 364u);
    EXPECT_EQ(driver->emulationCaps.dwSize, 364u);
    if (driver->flags & DRIVER_PRIMARY) primarySeen = true;

    DWORD modes = 0;
    for (const ModeInfo* mode = driver->firstMode; mode; mode = mode->nextMode) {
      ++modes;
      EXPECT_EQ(mode->surfaceDesc.dwSize, 108u);
      // Ties the back link to the position: the first mode must have no predecessor, and a later
      // mode must have one.
      EXPECT_EQ(mode->prevMode == nullptr, mode == driver->firstMode);
    }
    EXPECT_GE(modes, 1u);
    EXPECT_EQ(modes, driver->modeCount);

    DWORD devices = 0;
    for (const DeviceInfo* device = driver->firstDevice; device; device = device->nextDevice) {
      ++devices;
      EXPECT_TRUE(device->flags & DEVICE_VALID) << device->name;
      EXPECT_EQ(device->hardwareDesc.dwSize, 204u);
      EXPECT_EQ(device->emulationDesc.dwSize, 204u);
      EXPECT_NE(device->description, nullptr);
      EXPECT_NE(device->name, nullptr);
    }
    EXPECT_GE(devices, 1u);
    EXPECT_EQ(devices, driver->deviceCount);
  }
  EXPECT_EQ(drivers, g_driverCount);
  EXPECT_TRUE(primarySeen) << "Wine reports its display driver as the primary one";
}

// Doesn't call BuildCatalogue: SetUp has just emptied the catalogue, so ChooseInitial is expected
// to get it filled by itself before it picks from it. The results come back through the three
// pointers.
TEST_F(WineCatalogue, InitialChoiceIsPrimaryDriverFirstHardwareDeviceAnd640x480x16) {
  DriverInfo* driver = nullptr;
  ModeInfo* mode = nullptr;
  DeviceInfo* device = nullptr;
  ASSERT_EQ(ChooseInitial(0, 0, 0, nullptr, &driver, &mode, &device), 0);
  ASSERT_NE(driver, nullptr);
  // The chosen driver is looked up in two ways, by the preferred GUID and by null for the first
  // primary driver. Both must give the same record, compared by address.
  ASSERT_EQ(FindDriver(&PREFERRED_DRIVER_GUID), driver);
  EXPECT_TRUE(driver->flags & DRIVER_PRIMARY);
  EXPECT_EQ(driver, FindDriver(nullptr)) << "expected the first primary driver";

  const DeviceInfo* firstHardware = nullptr;
  // Stops at the first match in list order, because the second half of the condition ends the loop
  // once firstHardware is set.
  for (const DeviceInfo* d = driver->firstDevice; d && !firstHardware; d = d->nextDevice) {
    if (IsHardwareDevice(d)) firstHardware = d;
  }
  ASSERT_NE(firstHardware, nullptr) << "Wine lists a hardware device";
  // This check doesn't stop the test, so the message has to cope with a device that is still null.
  EXPECT_EQ(device, firstHardware) << "got " << Text(device ? device->description : nullptr);

  // refresh starts at 1 so that the 0 expected below can only come from GetModeParams writing it.
  DWORD width = 0, height = 0, bits = 0, refresh = 1;
  ASSERT_EQ(GetModeParams(mode, &width, &height, &bits, &refresh), 0);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  EXPECT_EQ(bits, 16u);
  EXPECT_EQ(refresh, 0u);
}

// Holds copies of what the enumeration passes to its callback, so the comparison doesn't depend on
// Direct3D's own buffers staying valid.
struct ReportedDevice {
  GUID guid;
  D3DDEVICEDESC hardware;
  D3DDEVICEDESC emulation;
};

// Gets the result vector through the untyped context pointer, which must therefore be a
// std::vector<ReportedDevice>. Returning D3DENUMRET_OK asks Direct3D to go on to the next device.
HRESULT WINAPI CollectDevice(GUID* guid, char*, char*, D3DDEVICEDESC* hardware,
                             D3DDEVICEDESC* emulation, void* context) {
  auto* devices = static_cast<std::vector<ReportedDevice>*>(context);
  ReportedDevice device{};
  device.guid = *guid;
  // Copies no more than the source says it has and no more than the target can hold. If the source
  // is shorter, the rest of the record stays zero from the initialisation above.
  std::memcpy(&device.hardware, hardware, std::min<DWORD>(hardware->dwSize, sizeof(D3DDEVICEDESC)));
  std::memcpy(&device.emulation, emulation,
              std::min<DWORD>(emulation->dwSize, sizeof(D3DDEVICEDESC)));
  devices->push_back(device);
  return D3DENUMRET_OK;
}

// The catalogue keeps the first 204 bytes of what Wine hands out, whatever
// size Wine's descriptions have.
TEST_F(WineCatalogue, DeviceDescriptionsAreTheDirectX5PartOfWhatWineReports) {
  IDirectDraw* directDraw = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
  IDirect3D2* direct3D = nullptr;
  ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&direct3D)), DD_OK);
  std::vector<ReportedDevice> reported;
  ASSERT_EQ(direct3D->EnumDevices(CollectDevice, &reported), D3D_OK);
  // The interfaces can go before the catalogue is built, since the comparison needs only the
  // copies in the vector.
  direct3D->Release();
  directDraw->Release();

  ASSERT_EQ(BuildCatalogue(), 0);
  const DriverInfo* primary = FindDriver(nullptr);
  ASSERT_NE(primary, nullptr);
  // Equal counts are required before the loop, which steps through the vector and the device list
  // side by side and so also expects both to be in the same order.
  ASSERT_EQ(primary->deviceCount, reported.size());
  const DeviceInfo* device = primary->firstDevice;
  for (const ReportedDevice& wine : reported) {
    std::printf("Wine describes device %s in %lu (hardware) and %lu (emulation) bytes\n",
                GuidText(&wine.guid).c_str(), static_cast<unsigned long>(wine.hardware.dwSize),
                static_cast<unsigned long>(wine.emulation.dwSize));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(std::memcmp(&device->guid, &wine.guid, sizeof(GUID)), 0);
    // Everything after the size field, up to the end of the DirectX 5 layout.
    const size_t from = sizeof(DWORD);
    // With 204 bytes kept and a 4-byte size field, 200 bytes are compared. The size field is left
    // out because Wine's own value may differ from the one stored in the catalogue.
    const size_t length = CATALOGUE_DEVICEDESC_SIZE - from;
    const auto* kept = reinterpret_cast<const char*>(&device->hardwareDesc);
    const auto* given = reinterpret_cast<const char*>(&wine.hardware);
    EXPECT_EQ(std::memcmp(kept + from, given + from, length), 0) << "hardware description";
    kept = reinterpret_cast<const char*>(&device->emulationDesc);
    given = reinterpret_cast<const char*>(&wine.emulation);
    EXPECT_EQ(std::memcmp(kept + from, given + from, length), 0) << "emulation description";
    device = device->nextDevice;
  }
  std::fflush(stdout);
}

}  // namespace
