#pragma once

// A file read whole, for the uninstaller's launcher (its own file) and the
// joiner (the launcher and the uninstaller).

#include <windows.h>

#include <cstdint>

// The bytes of 'path' in a new buffer (delete[] it) and their count in
// 'size'; null when the file cannot be read whole, is empty or is larger
// than 'limit'. Other programs may go on reading, writing or renaming it
// meanwhile (the launcher reads the file it runs from).
uint8_t* ReadWholeFile(const wchar_t* path, DWORD limit, DWORD* size);
