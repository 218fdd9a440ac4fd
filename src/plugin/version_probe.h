#pragma once

#include <windows.h>

// Writes the installed DirectX release (0, 0x100, 0x200, 0x300, 0x500 or
// 0x501) into *version on every path.
void ProbeDirectXVersion(DWORD* version);
