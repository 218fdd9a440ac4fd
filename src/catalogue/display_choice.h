#pragma once

#include "catalogue/catalogue.h"

// Room for a driver's name with its zero: DirectDraw's names are short
// ("display", "\\.\DISPLAY2"); a longer one is not kept.
constexpr DWORD DISPLAY_CHOICE_NAME_SIZE = 64;

// A driver, device and mode named by what stays the same from one run to
// the next, as the plug-in keeps them: the driver by its GUID (none for the
// primary display driver) and its name, which tells monitors apart that
// share a description; the device by its GUID; the mode by its size and
// depth.
struct DisplayChoice {
  bool primaryDriver;
  GUID driverGuid;  // all zero for the primary display driver
  char driverName[DISPLAY_CHOICE_NAME_SIZE];
  GUID deviceGuid;
  DWORD width;
  DWORD height;
  DWORD bitsPerPixel;
  // Whether the picture was in a window, and the window's client area in
  // screen coordinates (width 0: no place known; the window has not been
  // used). Not part of what FindDisplayChoice looks for.
  bool windowed;
  LONG windowLeft;
  LONG windowTop;
  DWORD windowWidth;
  DWORD windowHeight;
};

// Describes the given records; false when one is missing or the driver's
// name does not fit.
bool DescribeDisplayChoice(const DriverInfo* driver, const DeviceInfo* device,
                           const ModeInfo* mode, DisplayChoice* out);
bool SameDisplayChoice(const DisplayChoice& a, const DisplayChoice& b);
// The catalogue's records for the choice, without any fallback: the driver
// with that GUID and name, its device with that GUID and its mode of that
// size and depth, which the device must be able to render. False (and
// nothing written) when any of them is no longer offered.
bool FindDisplayChoice(const DisplayChoice& choice, DriverInfo** driver, ModeInfo** mode,
                       DeviceInfo** device);
