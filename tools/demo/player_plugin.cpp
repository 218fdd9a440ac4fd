/*
 * Turns what the user named into a loaded library and a module index within it. LoadPlugin settles
 * on one path and has the file's first bytes checked before Load sees it, so a file that fails the
 * check is refused with a plain message. FindModule asks the library for its modules, so it
 * belongs after a successful load.
 */
#include "demo/player_plugin.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "demo/file_bytes.h"
#include "demo/library_check.h"

namespace {

std::string Lower(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which UTF-8 bytes
  // can give as plain char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The library file's own first bytes, enough for its headers.
bool ReadFileStart(const std::string& path, size_t most, std::vector<unsigned char>* bytes) {
  HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->resize(most);
  DWORD read = 0;
  bool ok = ReadFile(file, bytes->data(), static_cast<DWORD>(most), &read, nullptr) != 0;
  // Cut to what was read: a file shorter than 'most' still succeeds, with fewer bytes.
  bytes->resize(ok ? read : 0);
  CloseHandle(file);
  return ok;
}

std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::string FullPath(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return path;
  // With no buffer the call returns the size including the closing null; the second call returns
  // the length without it. A result not below 'length' therefore means the path no longer fits,
  // and the input is returned unchanged.
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, &full[0], nullptr);
  if (written == 0 || written >= length) return path;
  return Utf8FromWide(full.c_str());
}

bool LoadPlugin(const Options& options, PluginLibrary* library, std::string* error) {
  std::string path;
  if (!options.dll.empty()) {
    path = options.dll;
    if (!Exists(path)) {
      *error = "no plug-in library at " + path;
      return false;
    }
  } else {
    // The program's own folder by its wide name: one outside the ANSI code
    // page has no other.
    const std::string beside = Utf8FromWide(PathBesideProgram(L"vis_zarn.dll").c_str());
    const std::string above = Utf8FromWide(PathBesideProgram(L"..\\vis_zarn.dll").c_str());
    if (Exists(beside)) {
      path = beside;
    } else if (Exists(above)) {
      path = above;
    } else {
      *error = "no vis_zarn.dll in " + Folder(FullPath(beside)) + " or " +
               Folder(FullPath(above)) + "; put it beside zarn_demo.exe or name it with --dll PATH";
      return false;
    }
  }
  std::vector<unsigned char> start;
  std::string problem;
  if (!ReadFileStart(path, 65536, &start)) {
    *error = "cannot read " + path;
    return false;
  }
  if (!CheckLibraryImage(start.data(), start.size(), &problem)) {
    *error = path + " is " + problem;
    return false;
  }
  return library->Load(WideFromUtf8(path).c_str(), error);
}

int FindModule(const PluginLibrary& library, const std::string& wanted, std::string* matches) {
  int count = library.ModuleCount();
  char* end = nullptr;
  long index = std::strtol(wanted.c_str(), &end, 10);
  // Text that is a number throughout is taken only as an index: with three modules "2" gives 2,
  // while "7" gives -1 and is not tried as a name.
  if (!wanted.empty() && *end == '\0') return index >= 0 && index < count ? index : -1;
  int found = -1, fits = 0;
  for (int i = 0; i < count; ++i) {
    std::string name = Lower(library.Module(i)->moduleDescription);
    // A full match wins at once, even after partial ones: "carpet" picks "Carpet" although "Carpet
    // 2" contains it too.
    if (name == Lower(wanted)) return i;
    if (name.find(Lower(wanted)) != std::string::npos) {
      *matches += std::string(fits > 0 ? ", " : "") + "\"" + library.Module(i)->moduleDescription +
                  "\"";
      ++fits;
      found = i;
    }
  }
  return fits > 1 ? -2 : found;
}
