#pragma once

#include <cstddef>
#include <string>

// Looks at the start of a file that should be a plug-in: a 32-bit x86
// Windows DLL (MZ header, PE signature, machine i386, the DLL flag). True
// when it is one; else false with the reason in words in 'problem' ("not
// a Windows program or DLL", "a 64-bit DLL", ...). Reads only
// [bytes, bytes + size).
bool CheckLibraryImage(const unsigned char* bytes, size_t size, std::string* problem);
