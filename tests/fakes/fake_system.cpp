/*
 * Plays the operating system for code that reaches it through g_platform. Install stores the fake
 * in g_system and points the table at static functions, which find their settings and records
 * through that one pointer. A usual run loads a library, looks up an entry by the returned handle
 * and frees it again; modules_ carries names and load counts between those calls. With no fake
 * installed, the functions that return a value answer zero, FALSE or null.
 */
#include "fakes/fake_system.h"

#include <algorithm>
#include <cctype>

#include "base/platform.h"
#include "fakes/fake_core.h"
#include "fakes/fake_world.h"

namespace {

// The seam's functions are plain function pointers with no room for a context, so the current fake
// has to be global. A second Install simply takes its place.
FakeSystem* g_system = nullptr;

std::string Upper(std::string text) {
  // std::toupper is undefined for negative values other than EOF, and a plain char above 0x7f may
  // be negative; hence the unsigned char parameter.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The address handed out for entry points that the code under test must
// only look up, never call.
HRESULT WINAPI UncallableEntry() {
  FakeJournal::Record(g_system, "system", "UncallableEntry called", "");
  return E_FAIL;
}

// The seam of some branches also reaches GDI's palette queries; fill those
// members only where they exist.
template <class Api>
void InstallPaletteQueries(Api& api) {
  // The check works only because Api is a template parameter: a member it lacks then makes the
  // requires expression false and drops the branch, where an ordinary function would fail to
  // compile.
  if constexpr (requires { api.GetDeviceCaps; }) api.GetDeviceCaps = &FakeSystem::GetDeviceCaps;
  if constexpr (requires { api.GetSystemPaletteEntries; }) {
    api.GetSystemPaletteEntries = &FakeSystem::GetSystemPaletteEntries;
  }
}

}  // namespace

FakeSystem::FakeSystem() {
  for (int i = 0; i < 256; ++i) {
    // For i = 100 this gives (100, 155, 188), as 700 mod 256 is 188.
    systemPalette.push_back(
        {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>((i * 7) % 256), 0});
  }
  version = Version(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998);
  libraries["DDRAW.DLL"] = {"DirectDrawCreate"};
  libraries["DINPUT.DLL"] = {"DirectInputCreateA"};
}

FakeSystem::~FakeSystem() {
  // A fake that another Install has replaced leaves the table alone, so its end does not cut off
  // the newer one.
  if (g_system == this) Uninstall();
}

OSVERSIONINFOA FakeSystem::Version(DWORD platform, DWORD major, DWORD minor, DWORD build) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  info.dwPlatformId = platform;
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  info.dwBuildNumber = build;
  return info;
}

std::map<std::string, int> FakeSystem::Loaded() const {
  std::map<std::string, int> out;
  for (const auto& entry : modules_) out[entry.second.name] += entry.second.loads;
  return out;
}

int FakeSystem::LoadCount(const std::string& name) const {
  auto loaded = Loaded();
  // Module names are stored in upper case, so the query is folded the same way.
  auto it = loaded.find(Upper(name));
  return it == loaded.end() ? 0 : it->second;
}

void FakeSystem::Install() {
  g_system = this;
  g_platform.GetVersionExA = &FakeSystem::GetVersionExA;
  g_platform.LoadLibraryA = &FakeSystem::LoadLibraryA;
  g_platform.GetProcAddress = &FakeSystem::GetProcAddress;
  g_platform.FreeLibrary = &FakeSystem::FreeLibrary;
  g_platform.MessageBoxA = &FakeSystem::MessageBoxA;
  g_platform.OutputDebugStringA = &FakeSystem::OutputDebugStringA;
  InstallPaletteQueries(g_platform);
}

void FakeSystem::Uninstall() {
  if (g_system == this) g_system = nullptr;
  ResetPlatform();
}

FakeSystem* FakeSystem::Installed() {
  return g_system;
}

const std::vector<std::string>* FakeSystem::Exports(const std::string& name) const {
  for (const auto& entry : libraries) {
    // Both sides are folded because the map itself compares keys with case. The result points into
    // libraries and holds only until that entry is removed.
    if (Upper(entry.first) == Upper(name)) return &entry.second;
  }
  return nullptr;
}

BOOL WINAPI FakeSystem::GetVersionExA(OSVERSIONINFOA* info) {
  HRESULT hr = FakeEnter(g_system, "system", "GetVersionExA",
                         info ? FakeFormat("size=%lu", info->dwOSVersionInfoSize) : "null");
  if (FAILED(hr) || g_system == nullptr || info == nullptr || !g_system->version) return FALSE;
  // Only the plain structure's size is accepted; a caller that passes the larger OSVERSIONINFOEXA
  // size gets FALSE with nothing written.
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
  *info = *g_system->version;
  // The copy also brought in the size held in version, which a test may have set to something
  // else; this puts back the size just checked.
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  return TRUE;
}

HMODULE WINAPI FakeSystem::LoadLibraryA(LPCSTR name) {
  HRESULT hr = FakeEnter(g_system, "system", "LoadLibraryA", name ? name : "null");
  if (FAILED(hr) || g_system == nullptr || name == nullptr) return nullptr;
  if (g_system->Exports(name) == nullptr) return nullptr;
  const std::string key = Upper(name);
  // Loading a name again returns the same handle with a higher count, so "ddraw.dll" followed by
  // "DDRAW.DLL" takes two FreeLibrary calls to unload.
  for (auto& entry : g_system->modules_) {
    if (entry.second.name == key) {
      ++entry.second.loads;
      return entry.first;
    }
  }
  // Distinct, recognisable handles that are no real module.
  auto module = reinterpret_cast<HMODULE>(0x7a000000u + 0x10000u * ++g_system->nextModule_);
  // nextModule_ only grows: the first handle is 0x7a010000, and a library loaded again after its
  // last free gets a new one, so a stale handle stays unknown.
  g_system->modules_[module] = {key, 1};
  return module;
}

FARPROC WINAPI FakeSystem::GetProcAddress(HMODULE module, LPCSTR name) {
  // Ordinals are passed as small integers in the name pointer.
  const bool ordinal = reinterpret_cast<UINT_PTR>(name) < 0x10000;
  // A null name counts as an ordinal too, which keeps std::string from being built from a null or
  // small pointer.
  HRESULT hr =
      FakeEnter(g_system, "system", "GetProcAddress", ordinal ? "#ordinal" : std::string(name));
  if (FAILED(hr) || g_system == nullptr || ordinal) return nullptr;
  auto it = g_system->modules_.find(module);
  if (it == g_system->modules_.end()) return nullptr;
  // Exports are read at each lookup, not at load time, so a change to libraries also affects
  // modules already loaded.
  const std::vector<std::string>* exports = g_system->Exports(it->second.name);
  if (exports == nullptr || std::find(exports->begin(), exports->end(), name) == exports->end()) {
    return nullptr;
  }
  if (it->second.name == "DDRAW.DLL" && std::string(name) == "DirectDrawCreate") {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&FakeDirectDrawCreate));
  }
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&UncallableEntry));
}

BOOL WINAPI FakeSystem::FreeLibrary(HMODULE module) {
  std::string name = "unknown";
  if (g_system != nullptr) {
    auto it = g_system->modules_.find(module);
    if (it != g_system->modules_.end()) name = it->second.name;
  }
  FakeJournal::Record(g_system, "system", "FreeLibrary", name);
  if (g_system == nullptr) return FALSE;
  auto it = g_system->modules_.find(module);
  if (it == g_system->modules_.end()) return FALSE;
  // The last free drops the module; one more FreeLibrary with the same handle returns FALSE.
  if (--it->second.loads == 0) g_system->modules_.erase(it);
  return TRUE;
}

int WINAPI FakeSystem::MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // The journal gets the caption and type but not the text, which is kept only in messageBoxes_.
  FakeJournal::Record(g_system, "system", "MessageBoxA",
                      FakeFormat("caption=%s type=0x%x", caption ? caption : "null", type));
  if (g_system == nullptr) return 0;
  g_system->messageBoxes_.push_back({owner, text ? text : "", caption ? caption : "", type});
  return g_system->messageBoxResult;
}

void WINAPI FakeSystem::OutputDebugStringA(LPCSTR text) {
  FakeJournal::Record(g_system, "system", "OutputDebugStringA", text ? text : "null");
  if (g_system != nullptr) g_system->debugLines_.push_back(text ? text : "");
}

int WINAPI FakeSystem::GetDeviceCaps(HDC, int index) {
  FakeJournal::Record(g_system, "system", "GetDeviceCaps", FakeFormat("%d", index));
  if (g_system == nullptr) return 0;
  const bool palette = g_system->screenPaletteSize > 0;
  switch (index) {
    case SIZEPALETTE:
      return g_system->screenPaletteSize;
    case RASTERCAPS:
      return palette ? RC_PALETTE : 0;
    case BITSPIXEL:
      return palette ? 8 : 32;
    default:
      return 0;
  }
}

UINT WINAPI FakeSystem::GetSystemPaletteEntries(HDC, UINT first, UINT count,
                                                PALETTEENTRY* entries) {
  FakeJournal::Record(g_system, "system", "GetSystemPaletteEntries",
                      FakeFormat("first=%u count=%u", first, count));
  if (g_system == nullptr) return 0;
  // The clamp to 0 must come before the cast, since -1 as size_t would be huge. Taking the smaller
  // size keeps a large screenPaletteSize from reading past systemPalette.
  const UINT size = static_cast<UINT>(
      std::min<size_t>(g_system->systemPalette.size(),
                       static_cast<size_t>(std::max(g_system->screenPaletteSize, 0))));
  if (entries == nullptr) return size;
  if (first >= size) return 0;
  // first is below size here, so the subtraction cannot wrap: with size 256, first 250 and count
  // 10, 6 entries are copied.
  const UINT copied = std::min(count, size - first);
  std::copy(g_system->systemPalette.begin() + first,
            g_system->systemPalette.begin() + first + copied, entries);
  return copied;
}
