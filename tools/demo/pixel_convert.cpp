/*
 * Turns the pixels of a locked DirectDraw surface into tightly packed RGB bytes, by palette lookup
 * or by bit masks. Formats are checked before the first write, so a refused surface leaves 'rgb'
 * untouched.
 */
#include "demo/pixel_convert.h"

#include <cstdint>
#include <cstdio>

namespace {

// Where one colour's bits sit in a pixel, and how to widen them to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t maximum = 0;  // the mask's value shifted down: 31 for 5 bits

  // A zero mask has no set bit for the loop to find; it leaves maximum at 0, and From then gives
  // 0. For mask 0xF800 shift becomes 11 and maximum 31.
  explicit Channel(uint32_t m) : mask(m) {
    if (mask == 0) return;
    while (((mask >> shift) & 1u) == 0) ++shift;
    maximum = mask >> shift;
  }
  // A 5-bit value of 16 becomes (16 * 255 + 15) / 31 = 132.
  unsigned char From(uint32_t pixel) const {
    if (maximum == 0) return 0;
    uint32_t value = (pixel & mask) >> shift;
    // Rounded so that the largest value gives 255 and 0 gives 0.
    return static_cast<unsigned char>((value * 255u + maximum / 2) / maximum);
  }
};

}  // namespace

bool ConvertToRgb(const void* pixels, int width, int height, long pitch,
                  const DDPIXELFORMAT& format, const PALETTEENTRY* palette, unsigned char* rgb,
                  std::string* error) {
  const auto* base = static_cast<const unsigned char*>(pixels);
  int bits = static_cast<int>(format.dwRGBBitCount);
  // Tested before DDPF_RGB, since a palette surface may carry both flags and its 8 bits would be
  // refused there.
  if (format.dwFlags & DDPF_PALETTEINDEXED8) {
    if (palette == nullptr) {
      *error = "8-bit surface without a palette";
      return false;
    }
    for (int y = 0; y < height; ++y) {
      const unsigned char* row = base + static_cast<long>(y) * pitch;
      unsigned char* out = rgb + static_cast<size_t>(y) * width * 3;
      for (int x = 0; x < width; ++x) {
        const PALETTEENTRY& entry = palette[row[x]];
        out[3 * x] = entry.peRed;
        out[3 * x + 1] = entry.peGreen;
        out[3 * x + 2] = entry.peBlue;
      }
    }
    return true;
  }
  if (!(format.dwFlags & DDPF_RGB) || (bits != 16 && bits != 24 && bits != 32)) {
    char text[96];
    std::snprintf(text, sizeof(text), "pixel format with flags 0x%lx and %d bits is not read",
                  static_cast<unsigned long>(format.dwFlags), bits);
    *error = text;
    return false;
  }
  Channel red(format.dwRBitMask), green(format.dwGBitMask), blue(format.dwBBitMask);
  int bytes = bits / 8;
  for (int y = 0; y < height; ++y) {
    // Rows start 'pitch' bytes apart, which can be more than the pixels fill; the output has no
    // such gap.
    const unsigned char* row = base + static_cast<long>(y) * pitch;
    unsigned char* out = rgb + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = row + x * bytes;
      // Put together byte by byte, lowest first, so that a 24-bit pixel does not read past its
      // third byte. Bytes 0x00 0xF8 give 0xF800, full red in 565.
      uint32_t pixel = p[0] | (static_cast<uint32_t>(p[1]) << 8);
      if (bytes >= 3) pixel |= static_cast<uint32_t>(p[2]) << 16;
      if (bytes == 4) pixel |= static_cast<uint32_t>(p[3]) << 24;
      out[3 * x] = red.From(pixel);
      out[3 * x + 1] = green.From(pixel);
      out[3 * x + 2] = blue.From(pixel);
    }
  }
  return true;
}
