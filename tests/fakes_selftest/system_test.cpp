/*
 * Drives the fake Windows layer through g_platform, the way the program itself would call the
 * system. FakeSystem answers the version, library, message box and debug output calls, while
 * FakeWorld supplies the display driver behind DirectDraw. The fixture installs the world before
 * the system and uninstalls them in reverse, then expects no live objects and no recorded misuse.
 * The tests walk through a whole probe, then change settings on the installed fakes and check that
 * the next calls follow them.
 */
#include <gtest/gtest.h>

#include "base/platform.h"
#include "fakes/fake_system.h"
#include "fakes/fake_world.h"

namespace {

class FakeSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeResetAll();
    world.AddWineDriver();
    world.Install();
    system.Install();
  }
  void TearDown() override {
    system.Uninstall();
    world.Uninstall();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    EXPECT_TRUE(FakeLive::Misuses().empty()) << FakeLive::Misuses().front();
  }
  FakeWorld world;
  FakeSystem system;
};

// The steps of a DirectX version probe on Windows 95, through the seam.
TEST_F(FakeSystemTest, AProbeFindsDirectDrawThroughTheLoadedLibrary) {
  OSVERSIONINFOA info{};
  // GetVersionExA requires the structure's size to be filled in before the call.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(g_platform.GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));

  HMODULE ddrawDll = g_platform.LoadLibraryA("ddraw.dll");
  HMODULE dinputDll = g_platform.LoadLibraryA("DINPUT.DLL");
  ASSERT_NE(ddrawDll, nullptr);
  ASSERT_NE(dinputDll, nullptr);
  EXPECT_NE(ddrawDll, dinputDll);
  EXPECT_NE(g_platform.GetProcAddress(dinputDll, "DirectInputCreateA"), nullptr);
  // A module handle gives access to its own exports alone, so DirectDraw's entry point is not
  // found through DirectInput.
  EXPECT_EQ(g_platform.GetProcAddress(dinputDll, "DirectDrawCreate"), nullptr);
  EXPECT_TRUE(g_platform.FreeLibrary(dinputDll));
  using Create = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);
  // The step through void (*)() avoids a compiler warning about casting between unlike function
  // types.
  auto create = reinterpret_cast<Create>(
      reinterpret_cast<void (*)()>(g_platform.GetProcAddress(ddrawDll, "DirectDrawCreate")));
  ASSERT_NE(create, nullptr);

  IDirectDraw* ddraw = nullptr;
  ASSERT_EQ(create(nullptr, &ddraw, nullptr), DD_OK);
  // DirectDraw wants a cooperative level before it creates surfaces, so this has to come before
  // CreateSurface.
  ASSERT_EQ(ddraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  // dwFlags names the fields that are filled in; a primary surface takes its size and format from
  // the display mode.
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* primary = nullptr;
  ASSERT_EQ(ddraw->CreateSurface(&desc, &primary, nullptr), DD_OK);
  // IUnknown is enough here, since the test just reads the object's label and releases it.
  IUnknown* surface3 = nullptr;
  ASSERT_EQ(primary->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void**>(&surface3)),
            DD_OK);
  EXPECT_EQ(FakeLive::LabelOf(surface3), "surface3");
  surface3->Release();
  primary->Release();
  ddraw->Release();
  // The library was loaded as "ddraw.dll", so the count is found whatever the case of the name.
  // One load allows one FreeLibrary; the second, below, must fail.
  EXPECT_EQ(system.LoadCount("DDRAW.DLL"), 1);
  EXPECT_TRUE(g_platform.FreeLibrary(ddrawDll));
  EXPECT_TRUE(system.Loaded().empty());
  EXPECT_FALSE(g_platform.FreeLibrary(ddrawDll));
}

TEST_F(FakeSystemTest, AnswersAsConfigured) {
  // With no version set, GetVersionExA fails.
  system.version.reset();
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  EXPECT_FALSE(g_platform.GetVersionExA(&info));
  system.libraries.erase("DINPUT.DLL");
  EXPECT_EQ(g_platform.LoadLibraryA("DINPUT.DLL"), nullptr);
  // Driver(0) is the Wine driver added in SetUp. The setting takes effect although the world is
  // already installed.
  world.Driver(0).refuseSurface3 = true;
  IDirectDraw* ddraw = nullptr;
  ASSERT_EQ(g_platform.DirectDrawCreate(nullptr, &ddraw, nullptr), DD_OK);
  ASSERT_EQ(ddraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* primary = nullptr;
  ASSERT_EQ(ddraw->CreateSurface(&desc, &primary, nullptr), DD_OK);
  // Starts as a non-null address, so that the null found afterwards proves the refused
  // QueryInterface cleared it, as COM requires.
  void* surface3 = &desc;
  EXPECT_EQ(primary->QueryInterface(IID_IDirectDrawSurface3, &surface3), E_NOINTERFACE);
  EXPECT_EQ(surface3, nullptr);
  primary->Release();
  ddraw->Release();

  EXPECT_EQ(g_platform.MessageBoxA(reinterpret_cast<HWND>(8), "text", "Error", MB_OK), IDOK);
  g_platform.OutputDebugStringA("Couldn't LoadLibrary DInput\r\n");
  ASSERT_EQ(system.MessageBoxes().size(), 1u);
  // The window handle 8 belongs to no window; it is just a value to find again in the record.
  EXPECT_EQ(system.MessageBoxes()[0].owner, reinterpret_cast<HWND>(8));
  EXPECT_EQ(system.MessageBoxes()[0].text, "text");
  EXPECT_EQ(system.MessageBoxes()[0].caption, "Error");
  EXPECT_EQ(system.DebugLines(), std::vector<std::string>{"Couldn't LoadLibrary DInput\r\n"});
  // Failed calls are journalled too, in call order. The filter leaves out the calls made on the
  // DirectDraw objects, such as CreateSurface.
  EXPECT_EQ(FakeJournal::Methods("system"),
            (std::vector<std::string>{"system.GetVersionExA", "system.LoadLibraryA",
                                      "system.DirectDrawCreate", "system.MessageBoxA",
                                      "system.OutputDebugStringA"}));
}

// A true-colour screen reports no palette; an 8-bit one its entries,
// never more than asked or than it has.
TEST_F(FakeSystemTest, ReportsTheScreenPalette) {
  PALETTEENTRY entries[256] = {};
  EXPECT_EQ(FakeSystem::GetDeviceCaps(nullptr, SIZEPALETTE), 256);
  // Ten entries are asked for from index 250, but 256 - 250 leaves six. They land at the start of
  // the buffer, so entries[0] holds palette entry 250 and entries[5] entry 255.
  EXPECT_EQ(FakeSystem::GetSystemPaletteEntries(nullptr, 250, 10, entries), 6u);
  EXPECT_EQ(entries[0].peRed, 250);
  EXPECT_EQ(entries[5].peGreen, 0);
  // These calls take no FakeSystem object, yet they follow this setting of the fixture's one. Size
  // 0 also clears the RC_PALETTE capability bit.
  system.screenPaletteSize = 0;
  EXPECT_EQ(FakeSystem::GetDeviceCaps(nullptr, SIZEPALETTE), 0);
  EXPECT_EQ(FakeSystem::GetDeviceCaps(nullptr, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(FakeSystem::GetSystemPaletteEntries(nullptr, 0, 256, entries), 0u);
}

}  // namespace
