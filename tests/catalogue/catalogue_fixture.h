#pragma once

// Small catalogues built straight from tables, for the rules that only read
// records. Records are made the way the enumeration makes them and are
// freed by FreeCatalogue.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/enumeration.h"
#include "catalogue/selection.h"
#include "base/platform.h"

struct ModeRow {
  DWORD width;
  DWORD height;
  DWORD bits;
};

inline DDSURFACEDESC ModeDesc(DWORD width, DWORD height, DWORD bits) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_PITCH;
  desc.dwWidth = width;
  desc.dwHeight = height;
  desc.lPitch = static_cast<LONG>(width * bits / 8);
  desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc.ddpfPixelFormat.dwFlags = bits == 8 ? DDPF_RGB | DDPF_PALETTEINDEXED8 : DDPF_RGB;
  desc.ddpfPixelFormat.dwRGBBitCount = bits;
  return desc;
}

inline ModeInfo* AddModeDesc(DriverInfo* driver, const DDSURFACEDESC& desc) {
  ModeInfo* mode = NewModeInfo();
  mode->surfaceDesc = desc;
  EXPECT_EQ(AppendRecord(driver, mode), 0);
  return mode;
}

inline ModeInfo* AddMode(DriverInfo* driver, ModeRow row) {
  return AddModeDesc(driver, ModeDesc(row.width, row.height, row.bits));
}

// A GUID that is neither the RGB nor the MMX device, told apart by n.
inline GUID TestGuid(unsigned n) {
  GUID guid = {0x7e570000u + n, 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 0x11, 0x22, 0x33, 0x44}};
  return guid;
}

struct DeviceRow {
  GUID guid;
  D3DCOLORMODEL hardwareColorModel;  // 0 for a software device
  DWORD hardwareRenderDepths;
  DWORD emulationRenderDepths;
};

inline DeviceRow HalDevice(unsigned n, DWORD depths) {
  return {TestGuid(n), D3DCOLOR_RGB, depths, 0};
}
inline DeviceRow SoftwareDevice(const GUID& guid, DWORD depths) {
  return {guid, static_cast<D3DCOLORMODEL>(0), 0, depths};
}

inline DeviceInfo* AddDevice(DriverInfo* driver, const DeviceRow& row) {
  DeviceInfo* device = NewDeviceInfo();
  D3DDEVICEDESC hardware{};
  hardware.dwSize = CATALOGUE_DEVICEDESC_SIZE;
  hardware.dcmColorModel = row.hardwareColorModel;
  hardware.dwDeviceRenderBitDepth = row.hardwareRenderDepths;
  D3DDEVICEDESC emulation{};
  emulation.dwSize = CATALOGUE_DEVICEDESC_SIZE;
  emulation.dcmColorModel = D3DCOLOR_RGB;
  emulation.dwDeviceRenderBitDepth = row.emulationRenderDepths;
  EXPECT_EQ(LoadDeviceInfo(device, &row.guid, "test device", "test", &hardware, &emulation), 0);
  EXPECT_EQ(AppendRecord(driver, device), 0);
  return device;
}

// A valid driver appended to the catalogue; without a GUID it is the
// primary display driver.
inline DriverInfo* AddDriver(const GUID* guid) {
  DriverInfo* driver = NewDriverInfo();
  if (guid != nullptr) {
    driver->guid = *guid;
  } else {
    driver->flags |= DRIVER_PRIMARY;
  }
  driver->flags |= DRIVER_VALID | DRIVER_MODES_LISTED | DRIVER_DEVICES_LISTED;
  EXPECT_EQ(AppendRecord(driver), 0);
  return driver;
}

inline DriverInfo* AddDriver(const GUID* guid, std::initializer_list<ModeRow> modes,
                             std::initializer_list<DeviceRow> devices) {
  DriverInfo* driver = AddDriver(guid);
  for (const ModeRow& mode : modes) AddMode(driver, mode);
  for (const DeviceRow& device : devices) AddDevice(driver, device);
  return driver;
}

template <class Record>
std::vector<Record*> ListOf(Record* first, Record* Record::*next) {
  std::vector<Record*> records;
  for (Record* record = first; record != nullptr; record = record->*next) records.push_back(record);
  return records;
}

inline std::vector<ModeInfo*> ModesOf(const DriverInfo* driver) {
  return ListOf(driver->firstMode, &ModeInfo::nextMode);
}
inline std::vector<DeviceInfo*> DevicesOf(const DriverInfo* driver) {
  return ListOf(driver->firstDevice, &DeviceInfo::nextDevice);
}

// Position of a record in its list, -1 for none: failure messages then
// name the record instead of printing an address.
template <class Record>
int IndexOf(const std::vector<Record*>& list, const Record* record) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == record) return static_cast<int>(i);
  }
  return record == nullptr ? -1 : -2;
}

// Every test starts and ends with an empty, unbuilt catalogue.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeCatalogue();
    ResetPlatform();
  }
  void TearDown() override {
    FreeCatalogue();
    ResetPlatform();
  }
};
