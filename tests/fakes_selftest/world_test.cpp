/*
 * Checks the fake display world: how drivers, modes and devices are enumerated, how interfaces are
 * handed out and counted, and how configured refusals and failure rules show up at the caller. The
 * tests configure drivers, install the world and then go through g_platform and the COM interfaces
 * it returns. The callbacks copy what they are given into lists passed as the context pointer, and
 * the tests compare those lists after the enumeration. Interfaces must be released by the end of a
 * test, because TearDown expects no live objects.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/platform.h"
#include "fakes/fake_ddraw.h"
#include "fakes/fake_device.h"
#include "fakes/fake_world.h"

namespace {

class FakeWorldTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeResetAll(); }
  void TearDown() override {
    world.Uninstall();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    EXPECT_TRUE(FakeLive::Misuses().empty()) << FakeLive::Misuses().front();
  }
  FakeWorld world;
};

// Holds copies, so the checks do not depend on the callback's pointers staying valid. With hasGuid
// false, guid is all zeros and means nothing.
struct SeenDriver {
  bool hasGuid;
  GUID guid;
  std::string description;  // "(null)" when absent
  std::string name;
};

// A null GUID is how DirectDraw reports the primary display driver, so it is recorded as a valid
// answer.
BOOL CALLBACK CollectDriver(GUID* guid, LPSTR description, LPSTR name, void* context) {
  auto* seen = static_cast<std::vector<SeenDriver>*>(context);
  seen->push_back({guid != nullptr, guid ? *guid : GUID{}, description ? description : "(null)",
                   name ? name : "(null)"});
  return DDENUMRET_OK;
}

struct ModeList {
  std::vector<DWORD> sizes;
  DDSURFACEDESC first{};
  // With 0 the enumeration runs to its end, because the list already holds at least one entry when
  // CollectMode compares.
  size_t stopAfter = 0;
};

HRESULT CALLBACK CollectMode(DDSURFACEDESC* desc, void* context) {
  auto* list = static_cast<ModeList*>(context);
  // Has to come before the push_back below, since an empty list is what marks the first mode.
  if (list->sizes.empty()) list->first = *desc;
  list->sizes.push_back(desc->dwSize);
  // The entry is stored before the comparison, so with stopAfter 3 the third call cancels and the
  // list holds exactly three.
  return list->sizes.size() == list->stopAfter ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

struct DeviceList {
  std::vector<std::string> seen;
  GUID firstGuid{};
  size_t stopAfter = 0;
};

// Turns a device into one line of text, so a single string comparison covers the names, both
// colour models and the depths. Absent parts appear as "(null)", which keeps a missing description
// apart from a colour model of 0.
HRESULT CALLBACK CollectDevice(GUID* guid, char* description, char* name, D3DDEVICEDESC* hw,
                               D3DDEVICEDESC* sw, void* context) {
  auto* list = static_cast<DeviceList*>(context);
  if (list->seen.empty() && guid != nullptr) list->firstGuid = *guid;
  std::string text = std::string(description ? description : "(null)") + "/" +
                     (name ? name : "(null)") +
                     " hw=" + (hw ? std::to_string(hw->dcmColorModel) : "(null)") +
                     " sw=" + (sw ? std::to_string(sw->dcmColorModel) : "(null)");
  // The depths are read from the hardware description alone; a device without one gets no depths
  // in its text.
  if (hw != nullptr) {
    text += " depths=" + FakeHex(hw->dwDeviceRenderBitDepth) + "," +
            FakeHex(hw->dwDeviceZBufferBitDepth);
  }
  list->seen.push_back(text);
  return list->seen.size() == list->stopAfter ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

const GUID kSecondDriver = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST_F(FakeWorldTest, EnumeratesDriversThroughTheSeam) {
  world.AddWineDriver();
  FakeDriverConfig& second = world.AddDriver();
  second.guid = kSecondDriver;
  // Both strings are optional in the configuration, and without them the callback receives null
  // pointers.
  second.description.reset();
  second.name.reset();
  world.Install();

  std::vector<SeenDriver> seen;
  ASSERT_EQ(g_platform.DirectDrawEnumerateA(CollectDriver, &seen), DD_OK);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].hasGuid);
  EXPECT_EQ(seen[0].description, "DirectDraw HAL");
  EXPECT_EQ(seen[0].name, "display");
  EXPECT_TRUE(seen[1].hasGuid);
  EXPECT_TRUE(IsEqualGUID(seen[1].guid, kSecondDriver));
  EXPECT_EQ(seen[1].description, "(null)");
  EXPECT_EQ(seen[1].name, "(null)");

  world.enumerateResult = DDERR_GENERIC;
  // Emptied so that the check below proves the failing enumeration never reached the callback.
  seen.clear();
  EXPECT_EQ(g_platform.DirectDrawEnumerateA(CollectDriver, &seen), DDERR_GENERIC);
  EXPECT_TRUE(seen.empty());
}

// The catalogue's path: create, query both interfaces, read caps, list
// modes and devices, release everything.
TEST_F(FakeWorldTest, ADriverAnswersTheCatalogueQueries) {
  world.AddWineDriver();
  world.Install();
  IDirectDraw* ddraw = nullptr;
  ASSERT_EQ(g_platform.DirectDrawCreate(nullptr, &ddraw, nullptr), DD_OK);
  IDirectDraw2* ddraw2 = nullptr;
  IDirect3D2* d3d = nullptr;
  ASSERT_EQ(ddraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&ddraw2)), DD_OK);
  ASSERT_EQ(ddraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&d3d)), DD_OK);

  // GetCaps never writes beyond the dwSize the caller gives.
  struct {
    DDCAPS_DX5 caps;
    BYTE guard[32];
  } hardware, emulation;
  // Fills the guards with a known byte, so a write past the caps shows up as a changed one. The
  // sizes must be set after this, or the fill would overwrite them.
  std::memset(&hardware, 0xab, sizeof hardware);
  std::memset(&emulation, 0xab, sizeof emulation);
  hardware.caps.dwSize = emulation.caps.dwSize = sizeof(DDCAPS_DX5);
  ASSERT_EQ(ddraw2->GetCaps(reinterpret_cast<DDCAPS*>(&hardware.caps),
                            reinterpret_cast<DDCAPS*>(&emulation.caps)),
            DD_OK);
  EXPECT_EQ(hardware.caps.dwSize, 364u);
  EXPECT_NE(hardware.caps.dwCaps & DDCAPS_3D, 0u);
  for (BYTE b : hardware.guard) ASSERT_EQ(b, 0xab);
  for (BYTE b : emulation.guard) ASSERT_EQ(b, 0xab);

  // Modes in order, a wrong-sized entry passed as it is, cancel honoured.
  world.Driver(0).modes[1].dwSize = 100;
  ModeList modes;
  ASSERT_EQ(ddraw2->EnumDisplayModes(0, nullptr, &modes, CollectMode), DD_OK);
  ASSERT_EQ(modes.sizes.size(), 27u);
  // The size was changed after the driver object was created, so the enumeration reads the
  // configuration when it is called. CollectMode stores sizes as given, and 100 appears second in
  // the list.
  EXPECT_EQ(modes.sizes[1], 100u);
  EXPECT_EQ(modes.first.dwWidth, 320u);
  EXPECT_EQ(modes.first.dwHeight, 200u);
  EXPECT_EQ(modes.first.ddpfPixelFormat.dwRGBBitCount, 32u);
  ModeList three;
  three.stopAfter = 3;
  ASSERT_EQ(ddraw2->EnumDisplayModes(0, nullptr, &three, CollectMode), DD_OK);
  EXPECT_EQ(three.sizes.size(), 3u);

  // Devices with their nullable parts; cancel honoured.
  world.Driver(0).devices[0].name.reset();
  // Removes one nullable part from each device: the first loses its name, the second its software
  // description.
  world.Driver(0).devices[1].softwareDesc.reset();
  DeviceList devices;
  ASSERT_EQ(d3d->EnumDevices(CollectDevice, &devices), D3D_OK);
  ASSERT_EQ(devices.seen.size(), 2u);
  EXPECT_EQ(devices.seen[0], "RGB Direct3D emulation/(null) hw=0 sw=2 depths=0x700,0x600");
  EXPECT_EQ(devices.seen[1],
            "Wine D3DDevice using WineD3D and OpenGL/Direct3D HAL hw=2 sw=(null) "
            "depths=0x700,0x600");
  EXPECT_TRUE(IsEqualGUID(devices.firstGuid, IID_IDirect3DRGBDevice));
  DeviceList one;
  one.stopAfter = 1;
  ASSERT_EQ(d3d->EnumDevices(CollectDevice, &one), D3D_OK);
  EXPECT_EQ(one.seen.size(), 1u);

  // Each interface has its own count, so all three releases end at 0 whatever the order.
  EXPECT_EQ(d3d->Release(), 0u);
  EXPECT_EQ(ddraw2->Release(), 0u);
  EXPECT_EQ(ddraw->Release(), 0u);
}

// Per-driver refusals and failures, each seen by the call that asks.
TEST_F(FakeWorldTest, DriversFailWhereTheyAreToldTo) {
  FakeDriverConfig& primary = world.AddWineDriver();
  primary.refuseDirect3D2 = true;
  primary.enumModesResult = DDERR_GENERIC;
  FakeDriverConfig& second = world.AddWineDriver();
  // Its own GUID sets the second driver apart from the primary one, which is chosen by a null
  // GUID.
  second.guid = kSecondDriver;
  second.createResult = DDERR_NODIRECTDRAWHW;
  world.Install();

  IDirectDraw* ddraw = nullptr;
  EXPECT_EQ(g_platform.DirectDrawCreate(const_cast<GUID*>(&kSecondDriver), &ddraw, nullptr),
            DDERR_NODIRECTDRAWHW);
  EXPECT_EQ(ddraw, nullptr);
  // Matches no configured driver, so the create call reports an invalid GUID rather than a
  // driver's own createResult.
  GUID unknown = {1, 2, 3, {4}};
  EXPECT_EQ(g_platform.DirectDrawCreate(&unknown, &ddraw, nullptr), DDERR_INVALIDDIRECTDRAWGUID);

  ASSERT_EQ(g_platform.DirectDrawCreate(nullptr, &ddraw, nullptr), DD_OK);
  // Any non-null address will do; the refusal must replace it with null.
  void* d3d = &unknown;
  EXPECT_EQ(ddraw->QueryInterface(IID_IDirect3D2, &d3d), E_NOINTERFACE);
  EXPECT_EQ(d3d, nullptr);
  IDirectDraw2* ddraw2 = nullptr;
  // Refusing Direct3D2 leaves the other interfaces of the same driver available.
  ASSERT_EQ(ddraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&ddraw2)), DD_OK);
  ModeList modes;
  EXPECT_EQ(ddraw2->EnumDisplayModes(0, nullptr, &modes, CollectMode), DDERR_GENERIC);
  EXPECT_TRUE(modes.sizes.empty());
  ddraw2->Release();
  ddraw->Release();

  // Without a filter the journal lists calls on every object, refused and failed ones included.
  // The two Release calls do not appear in it.
  EXPECT_EQ(FakeJournal::Methods(),
            (std::vector<std::string>{"system.DirectDrawCreate", "system.DirectDrawCreate",
                                      "system.DirectDrawCreate", "ddraw.QueryInterface",
                                      "ddraw.QueryInterface", "ddraw2.EnumDisplayModes"}));
}

// A rule decides what a call that hands out an object leaves in its
// out-pointer: junk behind a failure, or nothing behind a success.
TEST_F(FakeWorldTest, RulesLeaveTheirValueInTheOutPointer) {
  world.AddWineDriver();
  world.Install();
  // A live object to serve as the junk pointer, whose reference count can show whether anyone used
  // it.
  FakeDevice* decoy = FakeDevice::Create(nullptr, IID_IDirect3DHALDevice, "decoy");
  int junk = 0;
  // The last value is what the rule leaves in the out-pointer. The two DirectDrawCreate rules
  // apply once each and in the order added: the first call fails and leaves the decoy, the second
  // succeeds and leaves null, the third reaches the real fake.
  FakeFailures::Add({"system", "DirectDrawCreate", DDERR_GENERIC, 0, 1, decoy});
  FakeFailures::Add({"system", "DirectDrawCreate", DD_OK});
  FakeFailures::Add({"ddraw", "CreateSurface", DD_OK});

  IDirectDraw* ddraw = nullptr;
  EXPECT_EQ(g_platform.DirectDrawCreate(nullptr, &ddraw, nullptr), DDERR_GENERIC);
  EXPECT_EQ(static_cast<void*>(ddraw), static_cast<void*>(decoy));
  // Set to a non-null address again, so the null below must have been written by the call.
  ddraw = reinterpret_cast<IDirectDraw*>(&junk);
  EXPECT_EQ(g_platform.DirectDrawCreate(nullptr, &ddraw, nullptr), DD_OK);
  EXPECT_EQ(ddraw, nullptr);
  // The rule answered in place of the call, so success was reported without any object being made.
  EXPECT_TRUE(world.Display().directDraws.empty());

  ASSERT_EQ(g_platform.DirectDrawCreate(nullptr, &ddraw, nullptr), DD_OK);
  ASSERT_EQ(ddraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* surface = reinterpret_cast<IDirectDrawSurface*>(&junk);
  EXPECT_EQ(ddraw->CreateSurface(&desc, &surface, nullptr), DD_OK);
  EXPECT_EQ(surface, nullptr);
  EXPECT_TRUE(world.Display().surfaces.empty());
  ddraw->Release();
  // Still the one reference from Create: the rule handed the pointer out without adding one, and
  // nothing was released through it.
  EXPECT_EQ(decoy->Refs(), 1u);
  // Gives up the test's own reference, without which TearDown would find the decoy alive.
  FakeRelease(decoy);
}

// Each interface counts its own references, and QueryInterface hands out
// the live object of an interface rather than a second one.
TEST_F(FakeWorldTest, InterfacesCountReferencesSeparately) {
  world.AddWineDriver();
  world.Install();
  IDirectDraw* ddraw = nullptr;
  ASSERT_EQ(g_platform.DirectDrawCreate(nullptr, &ddraw, nullptr), DD_OK);
  IDirectDraw2* first = nullptr;
  IDirectDraw2* again = nullptr;
  ASSERT_EQ(ddraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&first)), DD_OK);
  // The second query adds a reference to the same object, so ddraw2 now stands at 2.
  ASSERT_EQ(ddraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&again)), DD_OK);
  EXPECT_EQ(first, again);
  // The first interface goes away here while ddraw2 lives on by its own count.
  EXPECT_EQ(ddraw->Release(), 0u);
  EXPECT_EQ(FakeLive::Describe(), "ddraw2");
  IDirectDraw* back = nullptr;
  // No IDirectDraw is alive any more, so this query makes a new one and the live count rises from
  // 1 to 2.
  ASSERT_EQ(first->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&back)), DD_OK);
  EXPECT_EQ(FakeLive::Count(), 2);
  EXPECT_EQ(back->Release(), 0u);
  // The two pointers share one object, so its count goes from 2 to 1 here and to 0 with the
  // release through first.
  EXPECT_EQ(again->Release(), 1u);
  EXPECT_EQ(first->Release(), 0u);
}

}  // namespace
