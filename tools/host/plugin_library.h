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
  bool Load(const char* path, std::string* error = nullptr);
  void Unload();
  VisModule* Module(int index) const;
  // Modules 0, 1, ... up to the first null.
  int ModuleCount() const;
};

// The directory of the running program with 'name' appended.
void PathBesideProgram(const char* name, char* out, DWORD size);
