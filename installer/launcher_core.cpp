#include "launcher_core.h"

#include <cstring>
#include <iterator>
#include <cwchar>

const char kTrailerMagic[8] = {'Z', 'a', 'r', 'n', 'U', 'n', 'i', '1'};

namespace {

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

bool StartsWith(const wchar_t* text, size_t length, const wchar_t* prefix) {
  size_t n = std::wcslen(prefix);
  return length >= n && std::wmemcmp(text, prefix, n) == 0;
}

bool Same(const wchar_t* text, size_t length, const wchar_t* word) {
  return length == std::wcslen(word) && std::wmemcmp(text, word, length) == 0;
}

// Copies [text, text + length) into 'out', as a string.
template <size_t N>
bool CopyInto(wchar_t (&out)[N], const wchar_t* text, size_t length) {
  if (length >= N) return false;
  std::wmemcpy(out, text, length);
  out[length] = L'\0';
  return true;
}

bool Append(wchar_t* out, size_t capacity, size_t* used, const wchar_t* text, size_t length) {
  if (*used + length >= capacity) return false;
  std::wmemcpy(out + *used, text, length);
  *used += length;
  out[*used] = L'\0';
  return true;
}

void PutWord(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

bool ParseLauncherCommand(const wchar_t* line, LauncherCommand* command) {
  command->silent = false;
  command->folderGiven = false;
  command->folder[0] = L'\0';
  command->arguments[0] = L'\0';
  size_t used = 0;
  size_t i = 0;
  // The program's name: in quotes, or up to the first blank.
  if (line[0] == L'"') {
    for (i = 1; line[i] != L'\0' && line[i] != L'"'; ++i) {
    }
    if (line[i] == L'"') ++i;
  } else {
    while (line[i] != L'\0' && !IsBlank(line[i])) ++i;
  }
  for (;;) {
    while (IsBlank(line[i])) ++i;
    if (line[i] == L'\0') return true;
    const wchar_t* token = line + i;
    if (StartsWith(token, std::wcslen(token), L"_?=")) {
      // As NSIS reads it: the rest of the line is the folder.
      const wchar_t* folder = token + 3;
      size_t length = std::wcslen(folder);
      while (length > 0 && IsBlank(folder[length - 1])) --length;
      if (length >= 2 && folder[0] == L'"' && folder[length - 1] == L'"') {
        ++folder;
        length -= 2;
      }
      command->folderGiven = true;
      return CopyInto(command->folder, folder, length);
    }
    bool quoted = false;
    while (line[i] != L'\0' && (quoted || !IsBlank(line[i]))) {
      if (line[i] == L'"') quoted = !quoted;
      ++i;
    }
    size_t length = static_cast<size_t>(line + i - token);
    if (StartsWith(token, length, L"\"_?=")) {
      // What a shell passes for a quoted folder with spaces.
      // The closing quote, where there is one (token[3] is the '=').
      size_t end = length;
      if (token[end - 1] == L'"') --end;
      command->folderGiven = true;
      if (!CopyInto(command->folder, token + 4, end - 4)) return false;
      continue;
    }
    if (Same(token, length, L"/S") || Same(token, length, L"\"/S\"")) command->silent = true;
    size_t room = std::size(command->arguments);
    if (!Append(command->arguments, room, &used, L" ", 1) ||
        !Append(command->arguments, room, &used, token, length)) {
      return false;
    }
  }
}

bool BuildUninstallerCommand(const wchar_t* program, const wchar_t* arguments,
                             const wchar_t* folder, wchar_t* out, size_t capacity) {
  size_t used = 0;
  if (capacity == 0) return false;
  out[0] = L'\0';
  return Append(out, capacity, &used, L"\"", 1) &&
         Append(out, capacity, &used, program, std::wcslen(program)) &&
         Append(out, capacity, &used, L"\"", 1) &&
         Append(out, capacity, &used, arguments, std::wcslen(arguments)) &&
         Append(out, capacity, &used, L" _?=", 4) &&
         Append(out, capacity, &used, folder, std::wcslen(folder));
}

uint32_t Crc32(const uint8_t* bytes, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void MakeTrailer(uint32_t offset, const uint8_t* payload, uint32_t length,
                 uint8_t trailer[kTrailerSize]) {
  PutWord(trailer, offset);
  PutWord(trailer + 4, length);
  PutWord(trailer + 8, Crc32(payload, length));
  std::memcpy(trailer + 12, kTrailerMagic, sizeof(kTrailerMagic));
}

bool FindPayload(const uint8_t* file, size_t size, uint32_t* offset, uint32_t* length) {
  if (size < kTrailerSize) return false;
  const uint8_t* trailer = file + size - kTrailerSize;
  if (std::memcmp(trailer + 12, kTrailerMagic, sizeof(kTrailerMagic)) != 0) return false;
  uint64_t at = GetWord(trailer), count = GetWord(trailer + 4);
  // The payload fills the file up to the trailer exactly: a cut file, or
  // one with bytes added or lost before the trailer, fails here.
  if (at + count + kTrailerSize != size) return false;
  if (Crc32(file + at, static_cast<size_t>(count)) != GetWord(trailer + 8)) return false;
  *offset = static_cast<uint32_t>(at);
  *length = static_cast<uint32_t>(count);
  return true;
}
