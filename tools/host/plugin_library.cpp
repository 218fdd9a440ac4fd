/*
 * Loads a plug-in library, checks it step by step and hands out its modules; it also builds paths
 * beside the running program. The ANSI Load only converts its path and passes it to the wide one.
 * A check that fails after LoadLibraryW succeeded goes through Unload, which leaves module and
 * header null.
 */
#include "host/plugin_library.h"

#include <cstdio>
#include <cstring>

namespace {

// The first call only measures. The length includes the closing null, so "abc" gives 4 and is cut
// back to 3; 0 (failure) and 1 (empty text) both give "".
std::string Utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return "";
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], length, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(length - 1));
  return utf8;
}

}  // namespace

bool PluginLibrary::Load(const char* path, std::string* error) {
  wchar_t wide[MAX_PATH] = L"";
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) == 0) {
    const std::string line = std::string("no plug-in library at ") + path;
    if (error != nullptr) {
      *error = line;
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    return false;
  }
  return Load(wide, error);
}

bool PluginLibrary::Load(const wchar_t* widePath, std::string* error) {
  const std::string named = Utf8(widePath);
  const char* path = named.c_str();
  char line[MAX_PATH * 3 + 128];
  // Captures by reference and sends what line holds at the call, so line must be filled first.
  auto report = [&]() {
    if (error != nullptr) {
      *error = line;
    } else {
      std::fprintf(stderr, "%s\n", line);
    }
    return false;
  };
  // Tells a missing file from one that exists but cannot be loaded.
  if (GetFileAttributesW(widePath) == INVALID_FILE_ATTRIBUTES) {
    std::snprintf(line, sizeof(line), "no plug-in library at %s", path);
    return report();
  }
  module = LoadLibraryW(widePath);
  if (module == nullptr) {
    std::snprintf(line, sizeof(line), "cannot load %s as a library (error %lu)", path,
                  GetLastError());
    return report();
  }
  using GetHeader = VisHeader*(__cdecl*)();
  auto getHeader = reinterpret_cast<GetHeader>(
      reinterpret_cast<void*>(GetProcAddress(module, "winampVisGetHeader")));
  if (getHeader == nullptr) {
    std::snprintf(line, sizeof(line), "%s does not export winampVisGetHeader", path);
    Unload();
    return report();
  }
  header = getHeader();
  if (header == nullptr) {
    std::snprintf(line, sizeof(line), "winampVisGetHeader of %s returns no header", path);
    Unload();
    return report();
  }
  if (header->interfaceVersion != kVisHeaderVersion) {
    std::snprintf(line, sizeof(line), "%s has header version 0x%x, the player reads 0x%x", path,
                  header->interfaceVersion, kVisHeaderVersion);
    // Only after the line is written: the version is read through header, which Unload sets to
    // null.
    Unload();
    return report();
  }
  return true;
}

int PluginLibrary::ModuleCount() const {
  // Without a header Module answers null at once and the count is 0.
  int count = 0;
  while (count < kMaxModules && Module(count) != nullptr) ++count;
  return count;
}

void PluginLibrary::Unload() {
  if (module != nullptr) FreeLibrary(module);
  module = nullptr;
  header = nullptr;
}

VisModule* PluginLibrary::Module(int index) const {
  return header != nullptr ? header->moduleAt(index) : nullptr;
}

std::wstring PathBesideProgram(const wchar_t* name) {
  // A path longer than MAX_PATH is cut by GetModuleFileNameW: room for the
  // long paths Windows allows.
  std::wstring program(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, &program[0], static_cast<DWORD>(program.size()));
  // A length equal to the buffer size means a cut path. With 0 the result is just name; otherwise
  // "C:\t\a.exe" is cut back to "C:\t\".
  if (length >= program.size()) length = 0;
  while (length > 0 && program[length - 1] != L'\\' && program[length - 1] != L'/') --length;
  program.resize(length);
  return program + name;
}

void PathBesideProgram(const char* name, char* out, DWORD size) {
  wchar_t wideName[MAX_PATH] = L"";
  MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, MAX_PATH);
  const std::wstring path = PathBesideProgram(wideName);
  if (size == 0) return;
  out[0] = '\0';
  const int length = WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, out, static_cast<int>(size),
                                         nullptr, nullptr);
  // A buffer that is too small fails the conversion and may hold an unterminated part, so the
  // caller gets an empty string instead.
  if (length == 0) out[0] = '\0';
}
