/*
 * Checks from its headers whether a file image is a 32-bit x86 DLL. CheckLibraryImage follows the
 * DOS header to the PE header, then tests the machine type and the DLL flag, reading little-endian
 * fields through U16 and U32.
 */
#include "demo/library_check.h"

#include <cstdint>
#include <cstring>

namespace {

uint16_t U16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const unsigned char* p) {
  // Each byte is widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit
  // a signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint16_t kMachineI386 = 0x014c;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kMachineArm64 = 0xaa64;
constexpr uint16_t kFileDll = 0x2000;

}  // namespace

bool CheckLibraryImage(const unsigned char* bytes, size_t size, std::string* problem) {
  if (size < 64 || bytes[0] != 'M' || bytes[1] != 'Z') {
    *problem = "not a Windows DLL (it does not start as a Windows program or library does)";
    return false;
  }
  // The DOS header's last field gives where the PE header starts: the
  // signature (4 bytes) and the file header (20 bytes) must follow.
  uint32_t pe = U32(bytes + 60);
  // The order keeps size - pe from wrapping below zero. With pe = 128 the file needs at least 152
  // bytes, which covers both fields read below, at 132 and 150.
  if (pe > size || size - pe < 24 || std::memcmp(bytes + pe, "PE\0\0", 4) != 0) {
    *problem = "not a Windows DLL (an MS-DOS program, or a file cut short)";
    return false;
  }
  uint16_t machine = U16(bytes + pe + 4);
  uint16_t characteristics = U16(bytes + pe + 22);
  if (machine == kMachineAmd64 || machine == kMachineArm64) {
    *problem = "a 64-bit library; the player and Winamp load only 32-bit plug-ins";
    return false;
  }
  if (machine != kMachineI386) {
    *problem = "a library for another processor (machine type " + std::to_string(machine) +
               "), not a 32-bit x86 plug-in";
    return false;
  }
  if ((characteristics & kFileDll) == 0) {
    *problem = "a Windows program, not a plug-in DLL";
    return false;
  }
  return true;
}
