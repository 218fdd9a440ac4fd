/*
 * Runs ProbeDirectXVersion against made-up systems and checks the version it answers, its debugger
 * output and what it leaves behind. The tests put plain functions into g_platform, and these read
 * and record through g_system, which points at a ProbeSystem local to the running pass. The first
 * test walks a table: each row starts from a healthy fake DirectDraw world, breaks one thing or
 * nothing, and runs the probe once. The second checks systems whose version number alone settles
 * the answer, where no library may be loaded. In both, g_system must be set before the probe runs.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/platform.h"
#include "fakes/fake_core.h"
#include "fakes/fake_world.h"
#include "plugin/version_probe.h"

namespace {

// The system as the probe sees it through the seam: the version it reports
// and the two libraries, which can be missing or lack their entry point.
struct ProbeSystem {
  // The defaults describe a system with everything present, so a case only switches off what it is
  // about.
  bool versionAnswers = true;
  OSVERSIONINFOA version = {};
  bool hasDDraw = true, hasDirectDrawCreate = true;
  bool hasDInput = true, hasDirectInputCreate = true;

  // An entry stays in the map at count 0 after its last free, so an empty map means that neither
  // library was ever loaded, while a zero count means loaded and given back.
  std::map<HMODULE, int> held;  // library handle -> loads not yet freed
  std::vector<std::string> debugLines;
  int directInputCalls = 0;
  int liveWhenDDrawFreed = -1;  // fake DirectDraw objects alive as DDRAW.DLL goes
  // What the lookup of DirectDrawCreate hands out; it stays null in the test that expects no
  // lookup.
  decltype(PlatformApi::DirectDrawCreate) directDrawCreate = nullptr;
};
// The seam's functions carry no context argument, so this pointer is their only way to the current
// system.
ProbeSystem* g_system = nullptr;

// Made-up handles: they are only compared and used as map keys, so they need to be distinct and
// not null, nothing more.
const HMODULE kDDraw = reinterpret_cast<HMODULE>(0x10000);
const HMODULE kDInput = reinterpret_cast<HMODULE>(0x20000);

BOOL WINAPI FakeGetVersion(OSVERSIONINFOA* info) {
  if (!g_system->versionAnswers) return FALSE;
  // As with the real call, the caller must fill in the structure's size first; a probe that
  // forgets it is treated like a system that gives no answer.
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
  *info = g_system->version;
  return TRUE;
}

HMODULE WINAPI FakeLoadLibrary(LPCSTR name) {
  std::string n = name;
  HMODULE module = nullptr;
  if (n == "DDRAW.DLL" && g_system->hasDDraw) module = kDDraw;
  if (n == "DINPUT.DLL" && g_system->hasDInput) module = kDInput;
  // Counts loads instead of setting a flag: two loads with one free leave 1, which the test
  // reports as still loaded.
  if (module != nullptr) ++g_system->held[module];
  return module;
}

HRESULT WINAPI NeverCalledDirectInputCreate() {
  ++g_system->directInputCalls;
  return E_FAIL;
}

FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name) {
  std::string n = name;
  if (module == kDDraw && n == "DirectDrawCreate" && g_system->hasDirectDrawCreate) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(g_system->directDrawCreate));
  }
  if (module == kDInput && n == "DirectInputCreateA" && g_system->hasDirectInputCreate) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(NeverCalledDirectInputCreate));
  }
  return nullptr;
}

BOOL WINAPI FakeFreeLibrary(HMODULE module) {
  auto it = g_system->held.find(module);
  // A free without a matching load is refused, so the count cannot go below zero and hide a later
  // leak.
  if (it == g_system->held.end() || it->second == 0) return FALSE;
  --it->second;
  // Taken at the moment of the free, because a count made after the probe could not tell objects
  // released too late from objects released in time.
  if (module == kDDraw) g_system->liveWhenDDrawFreed = FakeLive::Count();
  return TRUE;
}

void WINAPI FakeDebugOutput(LPCSTR text) {
  g_system->debugLines.push_back(text);
}

enum class Os { NoAnswer, Nt351, Nt4, Nt5, Win95 };

struct Case {
  const char* name;
  Os os;
  DWORD build;  // Windows 95 family only
  // Runs on the healthy setup just before the probe and changes the system, the fake driver or the
  // planned failures.
  void (*configure)(ProbeSystem&, FakeWorld&);
  DWORD version;
  const char* debugLine;  // nullptr: none
};

void Nothing(ProbeSystem&, FakeWorld&) {}
void NoDInput(ProbeSystem& s, FakeWorld&) {
  s.hasDInput = false;
}
void NoDInputEntry(ProbeSystem& s, FakeWorld&) {
  s.hasDirectInputCreate = false;
}
void NoDDraw(ProbeSystem& s, FakeWorld&) {
  s.hasDDraw = false;
}
void NoDDrawEntry(ProbeSystem& s, FakeWorld&) {
  s.hasDirectDrawCreate = false;
}
void CreateFails(ProbeSystem&, FakeWorld& w) {
  w.Driver(0).createResult = DDERR_NODIRECTDRAWHW;
}
void NoDirectDraw2(ProbeSystem&, FakeWorld& w) {
  w.Driver(0).refuseDirectDraw2 = true;
}
void LevelFails(ProbeSystem&, FakeWorld&) {
  FakeFailures::Add({"ddraw", "SetCooperativeLevel", DDERR_GENERIC});
}
void SurfaceFails(ProbeSystem&, FakeWorld&) {
  FakeFailures::Add({"ddraw", "CreateSurface", DDERR_OUTOFVIDEOMEMORY});
}
void NoSurface3(ProbeSystem&, FakeWorld&) {
  FakeFailures::Add({"primary", "QueryInterface", E_NOINTERFACE});
}
// Calls that answer success without handing out an object.
void CreateGivesNothing(ProbeSystem&, FakeWorld&) {
  FakeFailures::Add({"system", "DirectDrawCreate", DD_OK});
}
void DirectDraw2GivesNothing(ProbeSystem&, FakeWorld&) {
  FakeFailures::Add({"ddraw", "QueryInterface", DD_OK});
}
void SurfaceGivesNothing(ProbeSystem&, FakeWorld&) {
  FakeFailures::Add({"ddraw", "CreateSurface", DD_OK});
}
void Surface3GivesNothing(ProbeSystem&, FakeWorld&) {
  FakeFailures::Add({"primary", "QueryInterface", DD_OK});
}

// The expected version shows how far the probe got on Windows 95 build 950: 0x100 without
// IDirectDraw2, 0x200 without DirectInput, 0x300 without IDirectDrawSurface3, 0x500 with all of
// them. A failing cooperative level or primary surface gives 0, not the level reached before it.
// The rows with high bits show that only the low word of the build counts: 0x0400054A has low word
// 0x054A, which is 1354 and gives 0x501, while 0x04000549 gives 1353 and 0x500.
const Case kCases[] = {
    {"no version information", Os::NoAnswer, 0, Nothing, 0, nullptr},
    {"Windows NT 3.51", Os::Nt351, 0, Nothing, 0, nullptr},
    {"Windows NT 4.0 with DirectInput", Os::Nt4, 0, Nothing, 0x300, nullptr},
    {"Windows NT 4.0 without DINPUT.DLL", Os::Nt4, 0, NoDInput, 0x200,
     "Couldn't LoadLibrary DInput\r\n"},
    {"Windows NT 4.0 without DirectInputCreateA", Os::Nt4, 0, NoDInputEntry, 0x200,
     "Couldn't GetProcAddress DInputCreate\r\n"},
    {"Windows 2000", Os::Nt5, 0, Nothing, 0x501, nullptr},
    {"Windows 95 build 1354", Os::Win95, 1354, Nothing, 0x501, nullptr},
    {"Windows 95 build 1354 with high bits", Os::Win95, 0x0400054A, Nothing, 0x501, nullptr},
    {"Windows 95 build 1353 with high bits", Os::Win95, 0x04000549, Nothing, 0x500, nullptr},
    {"Windows 95 build 950, DirectX 5", Os::Win95, 950, Nothing, 0x500, nullptr},
    {"no DDRAW.DLL", Os::Win95, 950, NoDDraw, 0, "Couldn't LoadLibrary DDraw\r\n"},
    {"no DirectDrawCreate", Os::Win95, 950, NoDDrawEntry, 0, nullptr},
    {"DirectDrawCreate fails", Os::Win95, 950, CreateFails, 0, "Couldn't create DDraw\r\n"},
    {"no IDirectDraw2", Os::Win95, 950, NoDirectDraw2, 0x100, "Couldn't QI DDraw2\r\n"},
    {"no DINPUT.DLL", Os::Win95, 950, NoDInput, 0x200, "Couldn't LoadLibrary DInput\r\n"},
    {"no DirectInputCreateA", Os::Win95, 950, NoDInputEntry, 0x200,
     "Couldn't GetProcAddress DInputCreate\r\n"},
    {"cooperative level fails", Os::Win95, 950, LevelFails, 0, "Couldn't Set coop level\r\n"},
    {"primary surface fails", Os::Win95, 950, SurfaceFails, 0, "Couldn't CreateSurface\r\n"},
    {"no IDirectDrawSurface3", Os::Win95, 950, NoSurface3, 0x300, nullptr},
    {"DirectDrawCreate succeeds without an object", Os::Win95, 950, CreateGivesNothing, 0,
     "Couldn't create DDraw\r\n"},
    {"IDirectDraw2 answered without an object", Os::Win95, 950, DirectDraw2GivesNothing, 0x100,
     "Couldn't QI DDraw2\r\n"},
    {"primary surface created without an object", Os::Win95, 950, SurfaceGivesNothing, 0,
     "Couldn't CreateSurface\r\n"},
    {"IDirectDrawSurface3 answered without an object", Os::Win95, 950, Surface3GivesNothing, 0x300,
     nullptr},
};

OSVERSIONINFOA VersionOf(Os os, DWORD build) {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  switch (os) {
    case Os::Nt351:
      info.dwPlatformId = VER_PLATFORM_WIN32_NT;
      info.dwMajorVersion = 3;
      info.dwMinorVersion = 51;
      break;
    case Os::Nt4:
      info.dwPlatformId = VER_PLATFORM_WIN32_NT;
      info.dwMajorVersion = 4;
      break;
    case Os::Nt5:
      info.dwPlatformId = VER_PLATFORM_WIN32_NT;
      info.dwMajorVersion = 5;
      break;
    // Also taken for NoAnswer, where the values don't matter because FakeGetVersion returns FALSE
    // before copying them.
    default:
      info.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
      info.dwMajorVersion = 4;
      break;
  }
  info.dwBuildNumber = build;
  return info;
}

// Each case: the version, the one debugger line (or none), and nothing of
// the probe left afterwards: no library held, no DirectDraw object alive,
// DirectInput never called.
TEST(VersionProbe, AnswersEachSystemAndLeavesNothingBehind) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeResetAll();
    FakeWorld world;
    world.AddWineDriver();
    world.Install();
    ProbeSystem system;
    g_system = &system;
    // Read after the world is installed, so that the looked-up entry is the one the seam holds
    // with the world in place.
    system.directDrawCreate = g_platform.DirectDrawCreate;
    system.versionAnswers = c.os != Os::NoAnswer;
    system.version = VersionOf(c.os, c.build);
    // Needs the driver added above, since some cases change Driver(0).
    c.configure(system, world);
    g_platform.GetVersionExA = FakeGetVersion;
    g_platform.LoadLibraryA = FakeLoadLibrary;
    g_platform.GetProcAddress = FakeGetProcAddress;
    g_platform.FreeLibrary = FakeFreeLibrary;
    g_platform.OutputDebugStringA = FakeDebugOutput;

    // No case expects this value, so a probe that leaves the result unwritten fails even where 0
    // is expected.
    DWORD version = 0xdead;
    ProbeDirectXVersion(&version);

    EXPECT_EQ(version, c.version) << "expected 0x" << std::hex << c.version << ", got 0x"
                                  << version;
    std::vector<std::string> expectedLines;
    if (c.debugLine != nullptr) expectedLines.push_back(c.debugLine);
    // Compares the whole list, so an extra or repeated line fails as well as a missing one.
    EXPECT_EQ(system.debugLines, expectedLines);
    for (const auto& [module, count] : system.held) {
      EXPECT_EQ(count, 0) << (module == kDDraw ? "DDRAW.DLL" : "DINPUT.DLL") << " still loaded";
    }
    EXPECT_EQ(system.directInputCalls, 0);
    // Still -1 when DDRAW.DLL was never freed, as in the case where it cannot be loaded; there is
    // no order to check then.
    if (system.liveWhenDDrawFreed >= 0) {
      EXPECT_EQ(system.liveWhenDDrawFreed, 0) << "DDRAW.DLL freed before its objects were released";
    }
    world.Uninstall();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    // The system ends with this pass, so the pointer must not outlive it.
    g_system = nullptr;
  }
  ResetPlatform();
}

// The libraries are only loaded where the version needs testing.
TEST(VersionProbe, SettledSystemsLoadNothing) {
  for (Os os : {Os::NoAnswer, Os::Nt351, Os::Nt5}) {
    ProbeSystem system;
    g_system = &system;
    system.versionAnswers = os != Os::NoAnswer;
    system.version = VersionOf(os, 0);
    g_platform.GetVersionExA = FakeGetVersion;
    g_platform.LoadLibraryA = FakeLoadLibrary;
    DWORD version = 0xdead;
    ProbeDirectXVersion(&version);
    EXPECT_TRUE(system.held.empty()) << "a library was loaded";
    g_system = nullptr;
  }
  // The version and load fakes set in the loop are still in the seam, so only the system behind
  // them has to be replaced.
  ProbeSystem system;
  g_system = &system;
  // Build 1400 is past 1354, the lowest build the table expects 0x501 for, so the build number
  // settles the answer without a library.
  system.version = VersionOf(Os::Win95, 1400);
  DWORD version = 0;
  ProbeDirectXVersion(&version);
  EXPECT_EQ(version, 0x501u);
  EXPECT_TRUE(system.held.empty());
  g_system = nullptr;
  ResetPlatform();
}

}  // namespace
