#pragma once

#include <windows.h>

#include <string>

#include "base/vis_module.h"

// The plug-in library as the player sees it: loaded with LoadLibrary, its
// header fetched through the one export and its version checked.
struct PluginLibrary {
  static constexpr int kMaxModules = 64;  // bounds the walk over a broken getter

  HMODULE module = nullptr;
  VisHeader* header = nullptr;

  // Loads the library at 'path'; false, with one line in 'error' (on stderr
  // when 'error' is null), when the file is missing, is no library, lacks
  // the export or has another header version.
  // 'path' is in the ANSI code page, as a program's arguments come.
  bool Load(const char* path, std::string* error = nullptr);
  // The same by the wide name, which any folder has; the lines name the
  // path in UTF-8.
  bool Load(const wchar_t* path, std::string* error = nullptr);
  void Unload();
  VisModule* Module(int index) const;
  // Modules 0, 1, ... up to the first null.
  int ModuleCount() const;
};

// A PluginLibrary that unloads when it goes out of scope, so that a tool
// gives the library back on every way out of the function that loaded it.
class ScopedPluginLibrary : public PluginLibrary {
 public:
  ScopedPluginLibrary() = default;
  ScopedPluginLibrary(const ScopedPluginLibrary&) = delete;
  ScopedPluginLibrary& operator=(const ScopedPluginLibrary&) = delete;
  ~ScopedPluginLibrary() { Unload(); }
};

// The directory of the running program with 'name' appended, in the ANSI
// code page (a folder that it cannot name comes out with '?' in it).
void PathBesideProgram(const char* name, char* out, DWORD size);
// The same by the wide names, which a folder outside the code page has.
std::wstring PathBesideProgram(const wchar_t* name);
