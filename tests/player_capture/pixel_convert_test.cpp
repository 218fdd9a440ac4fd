/*
 * Checks ConvertToRgb, which turns a surface in memory into packed 8-bit red, green and blue
 * bytes, against colours worked out by hand. Surface lays six pixel values out as two rows of
 * three, with junk after each row if asked, and Rgb builds the format that tells the converter
 * where the channels lie. One test goes through RGB formats by their masks, one looks colours up
 * in a palette, and the last expects a refusal with an error text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "demo/pixel_convert.h"

namespace {

DDPIXELFORMAT Rgb(int bits, uint32_t red, uint32_t green, uint32_t blue) {
  DDPIXELFORMAT format = {};
  format.dwSize = sizeof(format);
  format.dwFlags = DDPF_RGB;
  format.dwRGBBitCount = static_cast<DWORD>(bits);
  format.dwRBitMask = red;
  format.dwGBitMask = green;
  format.dwBBitMask = blue;
  return format;
}

struct Rgb8 {
  int r, g, b;
};

// A 3 x 2 surface whose rows carry 'padding' extra bytes of junk, built
// from the pixel values given in memory order (little-endian).
std::vector<unsigned char> Surface(const std::vector<uint32_t>& pixels, int bytes, int padding) {
  // The junk counts towards the row's length, so a caller passes 3 * bytes + padding as the pitch;
  // with a shorter one the second row would start inside the junk.
  std::vector<unsigned char> memory;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y * 3 + x)];
      // Lowest byte first: 0x123456 in 3 bytes becomes 56 34 12. Bits above the pixel's size are
      // dropped.
      for (int i = 0; i < bytes; ++i) memory.push_back(static_cast<unsigned char>(p >> (8 * i)));
    }
    for (int i = 0; i < padding; ++i) memory.push_back(0xab);
  }
  return memory;
}

struct Case {
  const char* name;
  DDPIXELFORMAT format;
  std::vector<uint32_t> pixels;  // six, row by row
  std::vector<Rgb8> expected;
};

TEST(CaptureConversion, EachRgbFormatByItsMasks) {
  // Channels are scaled to 0..255 and rounded to the nearest. In 565, 0x8410 holds red 16 of 31
  // (131.6, so 132) and green 32 of 63 (129.5, so 130). Bits outside the masks must not count:
  // 0x8000 in 555 is black. With 24 bits of red, 0x800000 falls just above 127.5 and gives 128,
  // while 0x7fffff falls just below and gives 127.
  const Case cases[] = {
      {"16-bit 565",
       Rgb(16, 0xf800, 0x07e0, 0x001f),
       {0xffff, 0xf800, 0x07e0, 0x001f, 0x0000, 0x8410},
       {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {132, 130, 132}}},
      {"16-bit 555",
       Rgb(16, 0x7c00, 0x03e0, 0x001f),
       {0x7fff, 0x7c00, 0x03e0, 0x001f, 0x8000, 0x4210},
       {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {132, 132, 132}}},
      {"24-bit",
       Rgb(24, 0xff0000, 0x00ff00, 0x0000ff),
       {0xffffff, 0xff0000, 0x00ff00, 0x0000ff, 0x000000, 0x123456},
       {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {0x12, 0x34, 0x56}}},
      {"32-bit xRGB",
       Rgb(32, 0xff0000, 0x00ff00, 0x0000ff),
       {0xffffffff, 0x00ff0000, 0xff00ff00, 0x000000ff, 0xff000000, 0x00123456},
       {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {0x12, 0x34, 0x56}}},
      {"32-bit xBGR",
       Rgb(32, 0x0000ff, 0x00ff00, 0xff0000),
       {0x00ffffff, 0x000000ff, 0x0000ff00, 0x00ff0000, 0x00000000, 0x00563412},
       {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {0x12, 0x34, 0x56}}},
      // A channel wider than the look-up tables: red 24 bits, no green.
      {"32-bit 24:0:8",
       Rgb(32, 0xffffff00, 0, 0x000000ff),
       {0xffffffff, 0xffffff00, 0x000000ff, 0x80000000, 0x00000180, 0x7fffff80},
       {{255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {128, 0, 0}, {0, 0, 128}, {127, 0, 128}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int bytes = static_cast<int>(c.format.dwRGBBitCount) / 8;
    for (int padding : {0, 6}) {
      SCOPED_TRACE(padding);
      std::vector<unsigned char> memory = Surface(c.pixels, bytes, padding);
      // No expected channel is 0x5a, so a byte the converter leaves unwritten fails the
      // comparison.
      std::vector<unsigned char> rgb(3 * 2 * 3, 0x5a);
      std::string error;
      ASSERT_TRUE(
          ConvertToRgb(memory.data(), 3, 2, 3 * bytes + padding, c.format, nullptr, rgb.data(),
                       &error))
          << error;
      for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rgb[3 * i], c.expected[i].r) << "red of pixel " << i;
        EXPECT_EQ(rgb[3 * i + 1], c.expected[i].g) << "green of pixel " << i;
        EXPECT_EQ(rgb[3 * i + 2], c.expected[i].b) << "blue of pixel " << i;
      }
    }
  }
}

TEST(CaptureConversion, EightBitThroughThePalette) {
  PALETTEENTRY palette[256];
  for (int i = 0; i < 256; ++i) {
    // The three channels follow different rules, so swapped ones show: index 127 gives 127, 128,
    // 63.
    palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
  }
  DDPIXELFORMAT format = {};
  format.dwSize = sizeof(format);
  format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
  format.dwRGBBitCount = 8;
  std::vector<unsigned char> memory = Surface({0, 1, 127, 128, 254, 255}, 1, 5);
  std::vector<unsigned char> rgb(18);
  std::string error;
  // The pitch of 8 is three one-byte indices and 5 bytes of junk.
  ASSERT_TRUE(ConvertToRgb(memory.data(), 3, 2, 8, format, palette, rgb.data(), &error)) << error;
  const int indices[6] = {0, 1, 127, 128, 254, 255};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rgb[3 * i], indices[i]);
    EXPECT_EQ(rgb[3 * i + 1], 255 - indices[i]);
    EXPECT_EQ(rgb[3 * i + 2], indices[i] / 2);
  }
  // Without colours there is nothing to convert by.
  EXPECT_FALSE(ConvertToRgb(memory.data(), 3, 2, 8, format, nullptr, rgb.data(), &error));
  EXPECT_NE(error.find("palette"), std::string::npos) << error;
}

TEST(CaptureConversion, FormatsItCannotReadAreRefused) {
  DDPIXELFORMAT fourcc = {};
  fourcc.dwSize = sizeof(fourcc);
  fourcc.dwFlags = DDPF_FOURCC;
  DDPIXELFORMAT fourBit = Rgb(4, 0, 0, 0);
  fourBit.dwFlags |= DDPF_PALETTEINDEXED4;
  // The last format is 8 bits wide with channel masks but no palette flag.
  for (const DDPIXELFORMAT& format : {fourcc, fourBit, Rgb(8, 0xe0, 0x1c, 0x03)}) {
    SCOPED_TRACE(format.dwFlags);
    unsigned char memory[64] = {};
    unsigned char rgb[64];
    std::string error;
    EXPECT_FALSE(ConvertToRgb(memory, 2, 2, 8, format, nullptr, rgb, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
