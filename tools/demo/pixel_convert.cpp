#include "demo/pixel_convert.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Where one colour's bits sit in a pixel, and the 8-bit level of each of
// its values, worked out once for the frame: a channel of up to 16 bits
// is then one shift, one mask and one look-up per pixel.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t maximum = 0;  // the mask's value shifted down: 31 for 5 bits
  std::vector<unsigned char> levels;  // for maximum < 65536, else empty

  explicit Channel(uint32_t m) : mask(m) {
    if (mask == 0) return;
    while (((mask >> shift) & 1u) == 0) ++shift;
    maximum = mask >> shift;
    if (maximum < 65536u) {
      levels.resize(maximum + 1);
      for (uint32_t value = 0; value <= maximum; ++value) levels[value] = Level(value);
    }
  }
  // Rounded so that the largest value gives 255 and 0 gives 0.
  unsigned char Level(uint32_t value) const {
    return static_cast<unsigned char>((static_cast<uint64_t>(value) * 255u + maximum / 2) /
                                      maximum);
  }
  unsigned char From(uint32_t pixel) const {
    if (maximum == 0) return 0;
    uint32_t value = (pixel & mask) >> shift;
    return levels.empty() ? Level(value) : levels[value];
  }
};

// One row of 'bytes'-byte pixels, little-endian in memory.
template <int bytes>
void ConvertRow(const unsigned char* row, int width, const Channel& red, const Channel& green,
                const Channel& blue, unsigned char* out) {
  for (int x = 0; x < width; ++x, row += bytes, out += 3) {
    uint32_t pixel = row[0] | (static_cast<uint32_t>(row[1]) << 8);
    if (bytes >= 3) pixel |= static_cast<uint32_t>(row[2]) << 16;
    if (bytes == 4) pixel |= static_cast<uint32_t>(row[3]) << 24;
    out[0] = red.From(pixel);
    out[1] = green.From(pixel);
    out[2] = blue.From(pixel);
  }
}

}  // namespace

bool ConvertToRgb(const void* pixels, int width, int height, long pitch,
                  const DDPIXELFORMAT& format, const PALETTEENTRY* palette, unsigned char* rgb,
                  std::string* error) {
  const auto* base = static_cast<const unsigned char*>(pixels);
  int bits = static_cast<int>(format.dwRGBBitCount);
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
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = base + static_cast<long>(y) * pitch;
    unsigned char* out = rgb + static_cast<size_t>(y) * width * 3;
    if (bits == 16) {
      ConvertRow<2>(row, width, red, green, blue, out);
    } else if (bits == 24) {
      ConvertRow<3>(row, width, red, green, blue, out);
    } else {
      ConvertRow<4>(row, width, red, green, blue, out);
    }
  }
  return true;
}
