#pragma once

#include <windows.h>

#include "catalogue/display_choice.h"

// The settings file that keeps the display choice: a few lines of ini text,
//
//   [Display]
//   Driver=primary            (or the driver's GUID, {xxxxxxxx-xxxx-...})
//   DriverName=display
//   Device={xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
//   Width=800
//   Height=600
//   BitsPerPixel=16
//   Windowed=1                (0: full screen; these five lines come
//   WindowLeft=192             together, once the picture has been in a
//   WindowTop=144              window: its client area's corner on the
//   WindowWidth=640            desktop, -32767 to 32767, and its size,
//   WindowHeight=480           1 to 16384; a record without them is full
//                              screen)
//   ForHost=C:\...\Plugins\vis_zarn.ini   (only in the user's place, see below)
//
// The file comes from outside: it is read only up to SETTINGS_READ_LIMIT
// bytes, and anything but a whole, well-formed record of our own (a file
// that is longer, cut off, binary, or with a value missing, doubled, out of
// range or of the wrong form) counts as no file at all.
constexpr DWORD SETTINGS_READ_LIMIT = 4096;

// A record kept in the user's place because the host's place could not be
// written names that place (in UTF-8, "ForHost="), so that it stands for
// that host alone; 'forHost' is that place, MAX_PATH characters of room, or
// empty for a record without one.

// The text read from the start of a file: true with the choice when it is a
// whole record.
bool ParseSettings(const char* text, DWORD length, DisplayChoice* out, WCHAR* forHost = nullptr);
// The file's text for a choice, with its zero; the length, or 0 when the
// buffer is too small.
DWORD FormatSettings(const DisplayChoice& choice, char* buffer, DWORD size,
                     const WCHAR* forHost = nullptr);

// Reads and parses the file at 'path'; false when it cannot be opened or
// read, is no plain file, or does not parse.
// The path is UTF-16, so that a folder outside the ANSI code page works.
bool ReadSettingsFile(const WCHAR* path, DisplayChoice* out, WCHAR* forHost = nullptr);
// What the writer puts beside the file's name for the file it writes first.
constexpr WCHAR SETTINGS_BESIDE_SUFFIX[] = L".new";
// Writes the choice beside the file and then puts it in the file's place,
// so that a failed write leaves the old file (or none) as it was; creates
// the file's folder when it is missing (the last level only). False when
// nothing was replaced, or when the path and the suffix do not fit MAX_PATH.
bool WriteSettingsFile(const WCHAR* path, const DisplayChoice& choice,
                       const WCHAR* forHost = nullptr);
