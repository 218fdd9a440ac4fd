#pragma once

// Catalogue records filled directly for the context's tests, installed as
// the process's built catalogue (so no enumeration runs) and taken out
// again when the object goes. AddWorldDriver gives the fake DirectDraw driver
// that reports the same modes and devices, so that what the context picks
// from the records is what the driver accepts.

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <memory>
#include <vector>

#include "catalogue/catalogue.h"
#include "fakes/fake_world.h"

struct ModeSize {
  DWORD width, height, bits;
};

struct CatalogueDevice {
  GUID guid;
  bool hardware;
  DWORD renderDepths;  // DDBD_* of the description the device uses
  DWORD zBufferDepths;
};

// The Direct3D HAL device GUID, as DirectX 5 defines it.
extern const GUID HAL_DEVICE_GUID;
extern const GUID SECOND_DRIVER_GUID;

// HAL: renders 16 and 32 bits, 16/24-bit z-buffers. RGB: renders 1 to
// 32 bits in software, 16-bit z-buffers.
std::vector<CatalogueDevice> StandardDevices();
std::vector<ModeSize> StandardModes();

// Adds to 'world' a driver with these modes and devices (a hardware device
// has colour model D3DCOLOR_RGB in its hardware description) whose z-buffer
// depths are the default ones and every depth a device asks for; 'guid'
// null: the primary driver.
FakeDriverConfig& AddWorldDriver(FakeWorld& world, const GUID* guid,
                                 const std::vector<ModeSize>& modes,
                                 const std::vector<CatalogueDevice>& devices);

class FakeCatalogue {
 public:
  // One primary driver; with 'secondDriver', a second one with a GUID
  // that lists the same modes and devices.
  explicit FakeCatalogue(const std::vector<ModeSize>& modes = StandardModes(),
                         const std::vector<CatalogueDevice>& devices = StandardDevices(),
                         bool secondDriver = false);
  ~FakeCatalogue();
  FakeCatalogue(const FakeCatalogue&) = delete;
  FakeCatalogue& operator=(const FakeCatalogue&) = delete;

  DriverInfo* primaryDriver() { return drivers_[0].get(); }
  DriverInfo* secondDriver() { return drivers_.size() > 1 ? drivers_[1].get() : nullptr; }
  ModeInfo* Mode(DWORD width, DWORD height, DWORD bits, DriverInfo* driver = nullptr);
  DeviceInfo* Device(const GUID& guid, DriverInfo* driver = nullptr);

 private:
  void AddDriver(const GUID* guid, const std::vector<ModeSize>& modes,
                 const std::vector<CatalogueDevice>& devices);
  std::vector<std::unique_ptr<DriverInfo>> drivers_;
  std::vector<std::unique_ptr<ModeInfo>> modes_;
  std::vector<std::unique_ptr<DeviceInfo>> devices_;
};
