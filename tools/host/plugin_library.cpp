#include "host/plugin_library.h"

#include <cstdio>
#include <cstring>

bool PluginLibrary::Load(const char* path) {
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "no plug-in library at %s\n", path);
    return false;
  }
  module = LoadLibraryA(path);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s as a library (error %lu)\n", path, GetLastError());
    return false;
  }
  using GetHeader = VisHeader*(__cdecl*)();
  auto getHeader = reinterpret_cast<GetHeader>(
      reinterpret_cast<void*>(GetProcAddress(module, "winampVisGetHeader")));
  if (getHeader == nullptr) {
    std::fprintf(stderr, "%s does not export winampVisGetHeader\n", path);
    Unload();
    return false;
  }
  header = getHeader();
  if (header == nullptr) {
    std::fprintf(stderr, "winampVisGetHeader of %s returns no header\n", path);
    Unload();
    return false;
  }
  if (header->interfaceVersion != kVisHeaderVersion) {
    std::fprintf(stderr, "%s has header version 0x%x, the player reads 0x%x\n", path,
                 header->interfaceVersion, kVisHeaderVersion);
    Unload();
    return false;
  }
  return true;
}

int PluginLibrary::ModuleCount() const {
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

void PathBesideProgram(const char* name, char* out, DWORD size) {
  DWORD length = GetModuleFileNameA(nullptr, out, size);
  while (length > 0 && out[length - 1] != '\\' && out[length - 1] != '/') --length;
  out[length] = '\0';
  std::strncat(out, name, size - length - 1);
}
