/*
 * Gives the settings tests their scratch files and the display choices they work on. A TempFolder
 * claims a directory under the system's temporary path when it is made and deletes it when it goes
 * out of scope. The file helpers take ANSI paths and tell of failure by their return value, so the
 * test decides what a failure means.
 */
#include "settings_support.h"

#include <d3d.h>

#include "plugin/settings_file.h"

const GUID MONITOR_DRIVER_GUID = {0x5a7e0001, 0x1234, 0x4321, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID HAL_DEVICE_GUID = IID_IDirect3DHALDevice;

namespace {

void RemoveTree(const std::string& folder, int depth) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // The destructor passes 2: files in the folder, in a and in a\b are deleted, but a\b\c is
        // not entered, and then b and its parents stay because they are not empty.
        if (depth > 0) RemoveTree(path, depth - 1);
      } else {
        // DeleteFileA refuses a read-only file, which would keep its folder from being removed
        // too.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

TempFolder::TempFolder() {
  char temp[MAX_PATH];
  GetTempPathA(sizeof(temp), temp);
  static LONG serial = 0;
  // The process id keeps test programs running side by side apart, the serial the folders of one
  // process. CreateDirectoryA fails on a name that exists, so a leftover folder costs one attempt
  // and is never adopted.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char name[MAX_PATH + 64];
    wsprintfA(name, "%szarn_settings_%lu_%ld", temp, GetCurrentProcessId(),
              InterlockedIncrement(&serial));
    if (CreateDirectoryA(name, nullptr)) path_ = name;
  }
}

TempFolder::~TempFolder() {
  // With an empty path the search pattern would be "\*", the root of the current drive.
  if (!path_.empty()) RemoveTree(path_, 2);
}

std::wstring Wide(const std::string& path) {
  std::wstring wide(path.size() + 1, L'\0');
  // Length -1 converts the terminator as well and counts it: "abc" returns 4 and is cut to 3. A
  // failed conversion returns 0 and gives an empty string.
  const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0],
                                         static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
  return wide;
}

std::string Beside(const std::string& path) {
  std::string suffix;
  for (const WCHAR* c = SETTINGS_BESIDE_SUFFIX; *c != L'\0'; ++c) suffix += static_cast<char>(*c);
  return path + suffix;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                            nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

std::string ReadWholeFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<none>";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

FakeDriverConfig FakeMonitorDriver() {
  FakeDriverConfig driver = FakeWineDriver();
  driver.guid = MONITOR_DRIVER_GUID;
  driver.name = std::string(MONITOR_DRIVER_NAME);
  return driver;
}

DisplayChoice PrimaryChoice(const GUID& device, DWORD width, DWORD height, DWORD bits) {
  DisplayChoice choice = {};
  choice.primaryDriver = true;
  lstrcpyA(choice.driverName, "display");
  choice.deviceGuid = device;
  choice.width = width;
  choice.height = height;
  choice.bitsPerPixel = bits;
  return choice;
}
