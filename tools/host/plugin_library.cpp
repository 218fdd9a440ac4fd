/*
 * Loads a plug-in library, gets its header through the exported function and hands out the modules
 * behind that header. Load comes first: without a header, Module answers null and ModuleCount 0. A
 * check that fails once the library is loaded unloads it again, which leaves both fields null.
 */
#include "host/plugin_library.h"

#include <cstdio>
#include <cstring>

bool PluginLibrary::Load(const char* path, std::string* error) {
  char line[MAX_PATH + 128];
  auto report = [&]() {
    if (error != nullptr) {
      *error = line;
    } else {
      std::fprintf(stderr, "%s\n", line);
    }
    return false;
  };
  // Checked separately so that a missing file gets its own message instead of a loader error
  // number.
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    std::snprintf(line, sizeof(line), "no plug-in library at %s", path);
    return report();
  }
  module = LoadLibraryA(path);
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
    // The line is written before Unload because the header belongs to the library and cannot be
    // read once that is gone.
    std::snprintf(line, sizeof(line), "%s has header version 0x%x, the player reads 0x%x", path,
                  header->interfaceVersion, kVisHeaderVersion);
    Unload();
    return report();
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
  // Clearing both fields makes a second Unload harmless.
  header = nullptr;
}

VisModule* PluginLibrary::Module(int index) const {
  return header != nullptr ? header->moduleAt(index) : nullptr;
}

void PathBesideProgram(const char* name, char* out, DWORD size) {
  DWORD length = GetModuleFileNameA(nullptr, out, size);
  while (length > 0 && out[length - 1] != '\\' && out[length - 1] != '/') --length;
  // The cut falls just after the last separator: C:\tools\host.exe is cut at 9, and with a size of
  // 260 up to 250 characters of the name still fit.
  out[length] = '\0';
  std::strncat(out, name, size - length - 1);
}
