// The context against Wine's own DirectDraw and Direct3D, inside the Wine
// virtual desktop where display modes can be set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../context/context_test_support.h"
#include "catalogue/catalogue.h"
#include "catalogue/selection.h"
#include "d3dcontext/context.h"
#include "base/platform.h"

namespace {

// Drives a real D3DContext through its whole life in two tests, one full screen and one starting
// in a window, and checks each stage against the context's own records and the system's screen
// metrics. Each test resets the platform and notes the desktop mode, then creates the window,
// scene and context, and attaches the scene only once Create has succeeded. The scene's onRender
// hook does the drawing, and a few frames are rendered after each change to show that the rebuilt
// device works. Destroy runs before the closing comparison, so the desktop mode is read with the
// context's layers gone.
struct DesktopMode {
  DWORD width, height, bits;
};

// dmSize has to be filled in before the call. The check is an EXPECT because gtest's ASSERT macros
// return without a value and so cannot be used in a function that returns one.
DesktopMode CurrentDesktopMode() {
  DEVMODEA mode = {};
  mode.dmSize = sizeof(mode);
  EXPECT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
  return {mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel};
}

// Takes the first match in list order, or null when the driver lists no hardware device, so the
// caller must check before using the result.
DeviceInfo* HardwareDevice(const DriverInfo* driver) {
  for (DeviceInfo* d = driver->firstDevice; d != nullptr; d = d->nextDevice) {
    if (IsHardwareDevice(d)) return d;
  }
  return nullptr;
}

// A scene that really draws: clear the viewport, an empty scene.
HRESULT ClearAndDraw(D3DContext* context) {
  // The view starts at 0,0, so its right and bottom are also its width and height. Each member has
  // its own braces because D3DRECT declares its fields as unions.
  D3DRECT rect = {{0}, {0}, {context->viewRect.right}, {context->viewRect.bottom}};
  HRESULT hr = context->viewport->Clear(1, &rect, D3DCLEAR_TARGET);
  if (FAILED(hr)) return hr;
  hr = context->device->BeginScene();
  if (FAILED(hr)) return hr;
  return context->device->EndScene();
}

// Compares three separate sources: the view rectangle, the mode record and the real screen size. A
// failed ASSERT leaves only this helper, and the calling test carries on.
void ExpectMode(D3DContext& context, LONG width, LONG height, DWORD bits) {
  RECT rect = {};
  ASSERT_EQ(context.GetViewRect(&rect), 0);
  EXPECT_EQ(rect.right, width);
  EXPECT_EQ(rect.bottom, height);
  DWORD w = 0, h = 0, bpp = 0, refresh = 0;
  ASSERT_EQ(GetModeParams(context.modeInfo, &w, &h, &bpp, &refresh), 0);
  EXPECT_EQ(w, static_cast<DWORD>(width));
  EXPECT_EQ(h, static_cast<DWORD>(height));
  EXPECT_EQ(bpp, bits);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), height);
}

// The scene's count runs on through the whole test, so it is compared with its value on entry. The
// lower bound allows for additional renders while messages are pumped between frames.
void RenderSomeFrames(D3DContext& context, RecordingScene& scene) {
  int before = scene.Count("Render");
  for (int i = 0; i < 3; ++i) {
    HRESULT hr = context.RenderFrame();
    EXPECT_TRUE(SUCCEEDED(hr)) << "RenderFrame: expected success, got 0x" << std::hex << hr;
    MessageWindow::Pump();
  }
  EXPECT_GE(scene.Count("Render"), before + 3);
}

}  // namespace

TEST(ContextOnWine, BuildsRendersChangesAndRestoresTheDesktop) {
  ResetPlatform();
  const DesktopMode desktop = CurrentDesktopMode();
  MessageWindow window;
  RecordingScene scene;
  // Looks up scene.context on each call instead of keeping a device or viewport, because the
  // changes below replace those objects.
  scene.onRender = [&scene] { return ClearAndDraw(scene.context); };

  D3DContext context;
  ASSERT_EQ(context.Create(window.hwnd(), 640, 480, 16, nullptr, true), 0);
  ASSERT_EQ(context.readyFlags, READY_ALL);
  EXPECT_NE(context.zBuffer, nullptr);
  EXPECT_EQ(context.palette, nullptr);
  ExpectMode(context, 640, 480, 16);
  ASSERT_EQ(context.AttachScene(&scene), 0);
  RenderSomeFrames(context, scene);

  ASSERT_EQ(context.ChangeMode(800, 600, 16), 0);
  ASSERT_EQ(context.readyFlags, READY_ALL);
  ExpectMode(context, 800, 600, 16);
  RenderSomeFrames(context, scene);

  ASSERT_EQ(context.ChangeMode(1024, 768, 32), 0);
  ASSERT_EQ(context.readyFlags, READY_ALL);
  ExpectMode(context, 1024, 768, 32);
  RenderSomeFrames(context, scene);

  // The record is kept across the switch to the RGB device: its GUID brings the context back, and
  // comparing pointers then shows that the very same record is in use again.
  DeviceInfo* hardware = HardwareDevice(context.driverInfo);
  ASSERT_NE(hardware, nullptr);
  ASSERT_EQ(context.deviceInfo, hardware);
  ASSERT_EQ(context.ChangeDevice(&RGB_DEVICE_GUID, nullptr), 0);
  ASSERT_EQ(context.readyFlags, READY_ALL);
  EXPECT_TRUE(IsEqualGUID(context.deviceInfo->guid, RGB_DEVICE_GUID));
  ExpectMode(context, 1024, 768, 32);
  RenderSomeFrames(context, scene);

  ASSERT_EQ(context.ChangeDevice(&hardware->guid, nullptr), 0);
  ASSERT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(context.deviceInfo, hardware);
  RenderSomeFrames(context, scene);

  DriverInfo* driver = context.driverInfo;
  // Names the driver, device and mode already in use, so the records must come out unchanged
  // although the window still sees a DETACH, an ATTACH and a DRIVER_CHANGED.
  ASSERT_EQ(context.ChangeDriver(DriverGuid(driver), context.deviceInfo, context.modeInfo), 0);
  ASSERT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(context.driverInfo, driver);
  ExpectMode(context, 1024, 768, 32);
  RenderSomeFrames(context, scene);

  ASSERT_EQ(context.Pause(true), 0);
  int rendersBefore = scene.Count("Render");
  // A paused RenderFrame also returns 0, so only the unchanged render count shows that the scene
  // was left alone.
  EXPECT_EQ(context.RenderFrame(), 0);
  EXPECT_EQ(scene.Count("Render"), rendersBefore);
  ASSERT_EQ(context.Pause(false), 0);
  EXPECT_EQ(context.pauseCount, 0u);
  RenderSomeFrames(context, scene);

  ASSERT_EQ(context.Teardown(), 0);
  EXPECT_EQ(context.readyFlags, 0u);
  EXPECT_EQ(context.directDraw, nullptr);
  context.Destroy();
  EXPECT_EQ(context.window, nullptr);
  MessageWindow::Pump();

  // In order: ATTACH from Create, two mode changes, two device changes, then DETACH, ATTACH and
  // DRIVER_CHANGED from ChangeDriver. Teardown and Destroy account for the last two DETACH
  // entries, and pausing adds none.
  const std::vector<std::string> expected = {
      "ATTACH", "MODE_CHANGED", "MODE_CHANGED",   "DEVICE_CHANGED", "DEVICE_CHANGED",
      "DETACH", "ATTACH",       "DRIVER_CHANGED", "DETACH",         "DETACH"};
  EXPECT_EQ(window.Names(), expected);

  const DesktopMode after = CurrentDesktopMode();
  EXPECT_EQ(after.width, desktop.width);
  EXPECT_EQ(after.height, desktop.height);
  EXPECT_EQ(after.bits, desktop.bits);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), static_cast<int>(desktop.width));
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), static_cast<int>(desktop.height));
}

namespace {

// How many pixels of the surface are not black.
int LitPixels(IDirectDrawSurface* surface) {
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  // A failed lock gives -1 and not 0, which keeps it apart from an all-black surface and still
  // fails a "greater than 0" check.
  if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return -1;
  const int bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
  int lit = 0;
  for (DWORD y = 0; y < desc.dwHeight; ++y) {
    // Rows are stepped by the pitch, which can be larger than width times bytes per pixel.
    const auto* row = static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch;
    for (DWORD x = 0; x < desc.dwWidth; ++x) {
      bool any = false;
      // Stops at three bytes so that the fourth byte of a 32-bit pixel, which holds no colour,
      // cannot make a black pixel count as lit. A 16-bit pixel has both its bytes tested.
      for (int b = 0; b < bytes && b < 3; ++b) any = any || row[x * bytes + b] != 0;
      lit += any ? 1 : 0;
    }
  }
  surface->Unlock(desc.lpSurface);
  return lit;
}

// A scene that clears the viewport to grey, so that a frame shows: a
// grey background material on the current viewport, made again for each
// new device (told by the scene's device-object calls: a new device may
// have the address of the one before).
struct GreyBackground {
  explicit GreyBackground(const RecordingScene& scene) : scene(scene) {}
  const RecordingScene& scene;
  // No call count is ever -1, so the first Clear, and the first one after Drop, makes the
  // material.
  int madeFor = -1;
  IDirect3DMaterial2* material = nullptr;
  // A copy would hold the same material pointer and release it a second time.
  GreyBackground(const GreyBackground&) = delete;
  ~GreyBackground() { Drop(); }
  void Drop() {
    if (material != nullptr) material->Release();
    material = nullptr;
    madeFor = -1;
  }
  HRESULT Clear(D3DContext* context) {
    const int builds = scene.Count("InitDeviceObjects");
    if (madeFor != builds) {
      Drop();
      if (FAILED(context->direct3D->CreateMaterial(&material, nullptr))) return E_FAIL;
      madeFor = builds;
      D3DMATERIAL grey = {};
      grey.dwSize = sizeof(grey);
      grey.diffuse.r = grey.diffuse.g = grey.diffuse.b = 0.5f;
      grey.diffuse.a = 1.0f;
      D3DMATERIALHANDLE handle = 0;
      // The handle is obtained for one device and the background is set on one viewport, so
      // neither carries over to their replacements and all three steps are repeated after a
      // rebuild.
      if (FAILED(material->SetMaterial(&grey)) ||
          FAILED(material->GetHandle(context->device, &handle)) ||
          FAILED(context->viewport->SetBackground(handle))) {
        return E_FAIL;
      }
    }
    D3DRECT rect = {{0}, {0}, {context->viewRect.right}, {context->viewRect.bottom}};
    HRESULT hr = context->viewport->Clear(1, &rect, D3DCLEAR_TARGET);
    if (FAILED(hr)) return hr;
    hr = context->device->BeginScene();
    if (FAILED(hr)) return hr;
    return context->device->EndScene();
  }
};

}  // namespace

// In a window on Wine's own DirectDraw: the layers build on the desktop as
// it is, frames draw into the render target and go on the screen, the
// switch goes both ways, and the desktop's mode is the same at the end.
TEST(ContextOnWine, DrawsInAWindowAndSwitchesBothWays) {
  ResetPlatform();
  const DesktopMode desktop = CurrentDesktopMode();
  MessageWindow window;
  RecordingScene scene;
  GreyBackground grey(scene);
  scene.onRender = [&scene, &grey] { return grey.Clear(scene.context); };

  // Declared last and so destroyed first: if an ASSERT leaves the test early, the scene and the
  // background that the hook refers to outlive the context.
  D3DContext context;
  // Must be set before Create, which would otherwise build full screen as in the test above.
  context.runFlags |= RUN_WINDOWED;
  ASSERT_EQ(context.Create(window.hwnd(), 640, 480, 16, nullptr, true), 0);
  ASSERT_EQ(context.readyFlags, READY_ALL);
  EXPECT_NE(context.clipper, nullptr);
  EXPECT_NE(context.zBuffer, nullptr);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), static_cast<int>(desktop.width)) << "a mode was set";
  RECT view = {};
  ASSERT_EQ(context.GetViewRect(&view), 0);
  // The window gets the default size, not the 640 x 480 passed to Create. That request shows
  // later, when SetWindowed(false) brings up 640 x 480 x 16.
  EXPECT_EQ(view.right, WINDOWED_DEFAULT_WIDTH);
  EXPECT_EQ(view.bottom, WINDOWED_DEFAULT_HEIGHT);
  ASSERT_EQ(context.AttachScene(&scene), 0);
  RenderSomeFrames(context, scene);

  // A window partly off the desktop still shows the rest of the picture.
  SetWindowPos(window.hwnd(), nullptr, -200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Checks that frames still succeed with the window's left edge at x = -200; the pixels on screen
  // are not read.
  RenderSomeFrames(context, scene);

  ASSERT_EQ(context.SetWindowed(false), 0);
  // The switch makes a new device and viewport, which may come at the old
  // ones' addresses: the background is made again for them.
  grey.Drop();
  ASSERT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(context.clipper, nullptr);
  ExpectMode(context, 640, 480, 16);
  RenderSomeFrames(context, scene);

  ASSERT_EQ(context.SetWindowed(true), 0);
  grey.Drop();
  ASSERT_EQ(context.readyFlags, READY_ALL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), static_cast<int>(desktop.width));
  RenderSomeFrames(context, scene);
  // Read before Destroy, while the context still holds the surface. The grey clear gives non-zero
  // colour bytes, so a drawn frame counts as lit.
  EXPECT_GT(LitPixels(context.backBuffer), 0) << "the render target holds no frame";

  context.Destroy();
  MessageWindow::Pump();
  const DesktopMode after = CurrentDesktopMode();
  EXPECT_EQ(after.width, desktop.width);
  EXPECT_EQ(after.height, desktop.height);
  EXPECT_EQ(after.bits, desktop.bits);
}
