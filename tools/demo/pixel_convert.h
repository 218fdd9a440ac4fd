#pragma once

#include <windows.h>
#include <ddraw.h>

#include <string>

// Converts a locked surface to 8-bit RGB triples, row after row with no
// padding (width * 3 bytes per row). RGB formats of 16, 24 and 32 bits are
// read through the masks of 'format' (565, 555, BGR or RGB order alike);
// 8-bit palette-indexed ones through 'palette' (256 entries). Returns false
// with one line in 'error' for a format it cannot read, or an 8-bit surface
// without a palette.
bool ConvertToRgb(const void* pixels, int width, int height, long pitch,
                  const DDPIXELFORMAT& format, const PALETTEENTRY* palette, unsigned char* rgb,
                  std::string* error);
