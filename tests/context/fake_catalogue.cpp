/*
 * Turns plain lists of mode sizes and devices into two matching forms: the configuration of a fake
 * driver and the linked records of a catalogue. The records belong to the vectors of the
 * FakeCatalogue object, while the global list heads and the links between records are raw pointers
 * into them. Building an object replaces those globals and destroying it clears them, so only one
 * should exist at a time and no record may be used after it.
 */
#include "fake_catalogue.h"

#include <cstring>

#include "catalogue/selection.h"

// A const at namespace scope is private to its source file by default; the extern declaration in
// the header is what lets other files link to it.
const GUID HAL_DEVICE_GUID = {
    0x84e63de0, 0x46aa, 0x11cf, {0x81, 0x6f, 0x00, 0x00, 0xc0, 0x20, 0x15, 0x6e}};
const GUID SECOND_DRIVER_GUID = {
    0x1234abcd, 0x0001, 0x0002, {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a}};

std::vector<CatalogueDevice> StandardDevices() {
  return {{HAL_DEVICE_GUID, true, DDBD_16 | DDBD_32, DDBD_16 | DDBD_24},
          {RGB_DEVICE_GUID, false, DDBD_1 | DDBD_2 | DDBD_4 | DDBD_8 | DDBD_16 | DDBD_24 | DDBD_32,
           DDBD_16}};
}

// The 32-bit depth is listed at 1024x768 alone, so looking up 640x480x32 yields null. The 8-bit
// modes suit just the RGB device, as the HAL entry renders 16 and 32 bits.
std::vector<ModeSize> StandardModes() {
  return {{640, 480, 1},  {640, 480, 2},  {320, 200, 8},  {640, 480, 4},   {640, 480, 8},
          {640, 480, 16}, {800, 600, 16}, {1024, 768, 8}, {1024, 768, 16}, {1024, 768, 32}};
}

// Returns the configuration held by the world, so a test can adjust it further after the call.
FakeDriverConfig& AddWorldDriver(FakeWorld& world, const GUID* guid,
                                 const std::vector<ModeSize>& modes,
                                 const std::vector<CatalogueDevice>& devices) {
  FakeDriverConfig& driver = world.AddDriver();
  if (guid != nullptr) driver.guid = *guid;
  for (const ModeSize& m : modes) driver.modes.push_back(FakeMode(m.width, m.height, m.bits));
  DWORD zDepths = 0;
  for (const CatalogueDevice& d : devices) {
    driver.devices.push_back(
        FakeDeviceEntry(d.guid, d.hardware ? D3DCOLOR_RGB : 0, d.renderDepths, d.zBufferDepths));
    zDepths |= d.zBufferDepths;
  }
  // With the standard devices the union is DDBD_16 | DDBD_24. It is merged in with OR, so depths
  // already set on the driver stay.
  driver.hardwareCaps.dwZBufferBitDepths |= zDepths;
  return driver;
}

namespace {

// Member pointers let one template link modes, devices and drivers. The old tail must be read
// before it is replaced: adding B to a list holding A sets B's prev to A, A's next to B and last
// to B. In an empty list the record becomes both first and last.
template <class Record>
void Append(Record* record, Record*& first, Record*& last, Record* Record::*prev,
            Record* Record::*next) {
  record->*prev = last;
  record->*next = nullptr;
  if (last != nullptr) last->*next = record;
  last = record;
  if (first == nullptr) first = record;
}

}  // namespace

FakeCatalogue::FakeCatalogue(const std::vector<ModeSize>& modes,
                             const std::vector<CatalogueDevice>& devices, bool secondDriver) {
  // The built flag stays down while the list is incomplete and is raised last. The heads are
  // overwritten, not freed, so a catalogue allocated elsewhere must be freed beforehand.
  g_catalogueBuilt = false;
  g_driverCount = 0;
  g_firstDriver = g_lastDriver = nullptr;
  AddDriver(nullptr, modes, devices);
  if (secondDriver) AddDriver(&SECOND_DRIVER_GUID, modes, devices);
  g_catalogueBuilt = true;
}

// This body runs before the vectors are destroyed, so the globals stop pointing at the records
// while these still exist.
FakeCatalogue::~FakeCatalogue() {
  g_catalogueBuilt = false;
  g_driverCount = 0;
  g_firstDriver = g_lastDriver = nullptr;
}

void FakeCatalogue::AddDriver(const GUID* guid, const std::vector<ModeSize>& modes,
                              const std::vector<CatalogueDevice>& devices) {
  auto driver = std::make_unique<DriverInfo>();
  // Append and the counters rely on the null heads and zero counts this leaves.
  std::memset(driver.get(), 0, sizeof(DriverInfo));
  driver->flags = DRIVER_VALID | DRIVER_MODES_LISTED | DRIVER_DEVICES_LISTED;
  if (guid != nullptr) {
    driver->guid = *guid;
  } else {
    driver->flags |= DRIVER_PRIMARY;
  }
  driver->hardwareCaps.dwSize = driver->emulationCaps.dwSize = CATALOGUE_CAPS_SIZE;
  for (const ModeSize& m : modes) {
    auto mode = std::make_unique<ModeInfo>();
    std::memset(mode.get(), 0, sizeof(ModeInfo));
    mode->surfaceDesc = FakeMode(m.width, m.height, m.bits);
    // The raw pointer stays valid after the move below: moving a unique_ptr, or growing the
    // vector, does not move the record itself.
    Append(mode.get(), driver->firstMode, driver->lastMode, &ModeInfo::prevMode,
           &ModeInfo::nextMode);
    ++driver->modeCount;
    modes_.push_back(std::move(mode));
  }
  for (const CatalogueDevice& d : devices) {
    auto device = std::make_unique<DeviceInfo>();
    std::memset(device.get(), 0, sizeof(DeviceInfo));
    device->flags = DEVICE_VALID;
    device->guid = d.guid;
    device->hardwareDesc.dwSize = device->emulationDesc.dwSize = CATALOGUE_DEVICEDESC_SIZE;
    // Only the description the device uses gets depths; the other keeps its size field and zeros.
    // A software device thus has colour model 0 in its hardware description, as in AddWorldDriver.
    D3DDEVICEDESC& used = d.hardware ? device->hardwareDesc : device->emulationDesc;
    if (d.hardware) device->hardwareDesc.dcmColorModel = D3DCOLOR_RGB;
    used.dwFlags = D3DDD_DEVICERENDERBITDEPTH | D3DDD_DEVICEZBUFFERBITDEPTH;
    used.dwDeviceRenderBitDepth = d.renderDepths;
    used.dwDeviceZBufferBitDepth = d.zBufferDepths;
    Append(device.get(), driver->firstDevice, driver->lastDevice, &DeviceInfo::prevDevice,
           &DeviceInfo::nextDevice);
    ++driver->deviceCount;
    devices_.push_back(std::move(device));
  }
  // The driver is published after its modes and devices are complete. The primary is added first,
  // which is why primaryDriver can take index 0.
  Append(driver.get(), g_firstDriver, g_lastDriver, &DriverInfo::prevDriver,
         &DriverInfo::nextDriver);
  ++g_driverCount;
  drivers_.push_back(std::move(driver));
}

// Needs an exact match of all three values and returns null otherwise. The record stays owned by
// this object.
ModeInfo* FakeCatalogue::Mode(DWORD width, DWORD height, DWORD bits, DriverInfo* driver) {
  if (driver == nullptr) driver = primaryDriver();
  for (ModeInfo* m = driver->firstMode; m != nullptr; m = m->nextMode) {
    if (ModeEquals(m, width, height, bits)) return m;
  }
  return nullptr;
}

DeviceInfo* FakeCatalogue::Device(const GUID& guid, DriverInfo* driver) {
  if (driver == nullptr) driver = primaryDriver();
  for (DeviceInfo* d = driver->firstDevice; d != nullptr; d = d->nextDevice) {
    if (IsEqualGUID(d->guid, guid)) return d;
  }
  return nullptr;
}
