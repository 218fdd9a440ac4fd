#pragma once

// What the uninstaller's launcher decides without touching the system: the
// reading of its command line and the check of the uninstaller it carries.
// Plain functions on memory, so that a table of cases tests them.

#include <cstddef>
#include <cstdint>

// The longest command line the system passes, in characters.
constexpr size_t kLauncherMaxLine = 32768;

// The launcher's command line, read as the NSIS uninstaller reads its own:
// after the program's name, arguments split at blanks outside quotes.
struct LauncherCommand {
  bool silent;       // /S (or "/S") is among the arguments
  bool folderGiven;  // _?= was given
  // The folder of _?=: unquoted, the rest of the line (spaces included,
  // blanks at the end cut, and quotes around all of it taken off); in
  // quotes ("_?=C:\Program Files\Winamp\Plugins"), what the quotes hold.
  wchar_t folder[kLauncherMaxLine];
  // Every other argument as it was typed, each after one blank.
  wchar_t arguments[kLauncherMaxLine];
};

// Reads 'line' (the whole command line, program name first) into 'command'.
// False when it does not fit (it cannot, from the system).
bool ParseLauncherCommand(const wchar_t* line, LauncherCommand* command);

// '"program" ARGUMENTS _?=FOLDER' into 'out' (capacity in characters), the
// form in which the NSIS uninstaller runs in place on FOLDER: _?= last and
// unquoted. False when it does not fit.
bool BuildUninstallerCommand(const wchar_t* program, const wchar_t* arguments,
                             const wchar_t* folder, wchar_t* out, size_t capacity);

// The uninstaller rides at the end of the launcher's own file, followed by
// a trailer: its offset, its length and its CRC-32 (little-endian 32-bit
// words), then the magic below.
constexpr size_t kTrailerSize = 20;
extern const char kTrailerMagic[8];

uint32_t Crc32(const uint8_t* bytes, size_t length);

// Writes the trailer of a payload at 'offset' of 'length' bytes.
void MakeTrailer(uint32_t offset, const uint8_t* payload, uint32_t length,
                 uint8_t trailer[kTrailerSize]);

// The payload of a whole file of 'size' bytes: true, with its offset and
// length, when the file ends in a trailer whose magic, offset and length
// match the file's size and whose CRC-32 matches the bytes.
bool FindPayload(const uint8_t* file, size_t size, uint32_t* offset, uint32_t* length);
