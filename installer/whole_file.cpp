#include "whole_file.h"

#include <new>

uint8_t* ReadWholeFile(const wchar_t* path, DWORD limit, DWORD* size) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER length;
  uint8_t* bytes = nullptr;
  if (GetFileSizeEx(file, &length) && length.QuadPart > 0 && length.QuadPart <= limit) {
    *size = static_cast<DWORD>(length.QuadPart);
    bytes = new (std::nothrow) uint8_t[*size];
    DWORD read = 0;
    if (bytes != nullptr && (!ReadFile(file, bytes, *size, &read, nullptr) || read != *size)) {
      delete[] bytes;
      bytes = nullptr;
    }
  }
  CloseHandle(file);
  return bytes;
}
