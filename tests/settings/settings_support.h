#pragma once

// What the settings tests share: a folder of the test's own in the
// temporary folder, the files in it, and the choices the fake Wine driver
// offers.

#include <windows.h>

#include <string>

#include "catalogue/display_choice.h"
#include "fakes/fake_world.h"

// A new empty folder; removed with everything in it (two levels deep) at
// the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string Join(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// A path of the tests (ANSI) as the settings file's functions take it.
std::wstring Wide(const std::string& path);
// The name the writer writes first, beside the file at 'path'.
std::string Beside(const std::string& path);

bool WriteWholeFile(const std::string& path, const std::string& bytes);
// The file's bytes, or "<none>" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
bool Exists(const std::string& path);

// The driver with a GUID that the fake world can add beside the primary one,
// named as a further monitor is.
extern const GUID MONITOR_DRIVER_GUID;
constexpr char MONITOR_DRIVER_NAME[] = "\\\\.\\DISPLAY2";
FakeDriverConfig FakeMonitorDriver();

// IID_IDirect3DHALDevice, the Wine driver's hardware device.
extern const GUID HAL_DEVICE_GUID;

// A choice on the primary display driver ("display").
DisplayChoice PrimaryChoice(const GUID& device, DWORD width, DWORD height, DWORD bits);
