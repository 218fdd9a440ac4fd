/*
 * Drives a plug-in module through a player run and reduces its back buffer to a mask of lit pixels
 * that tests can probe. RenderAndRead waits in StartDrawing for init and enough frames, has
 * ReadBackBuffer lock and scan the surface on the player's thread, and then stops the run.
 * Failures while reading travel back as text, with an empty string for success.
 */
#include "e2e_fixture.h"

#include <cstdio>

#include "support/build_path.h"

HWND PluginWindow() {
  return FindWindowA(kClassName, kTitle);
}

void Image::Save(const std::string& name) const {
  const std::string path = BuildPath("e2e_" + name + ".pgm");
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fprintf(file, "P5\n%d %d\n255\n", width, height);
  // The mask holds 0 or 1, so lit pixels are raised to 255, the white declared in the header.
  for (unsigned char v : lit) std::fputc(v ? 255 : 0, file);
  std::fclose(file);
}

std::string ReadBackBuffer(Image* image) {
  HWND window = PluginWindow();
  if (window == nullptr) return "no plug-in window";
  auto* surface =
      reinterpret_cast<IDirectDrawSurface*>(SendMessageA(window, WM_D3D_GET_SURFACE, 0, 0));
  if (surface == nullptr) return "no back buffer from WM_D3D_GET_SURFACE";
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  HRESULT hr = surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
  if (FAILED(hr)) return "Lock failed: " + std::to_string(hr);
  image->width = static_cast<int>(desc.dwWidth);
  image->height = static_cast<int>(desc.dwHeight);
  image->bits = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
  int bytes = image->bits / 8;
  image->lit.assign(image->width * image->height, 0);
  for (int y = 0; y < image->height; ++y) {
    // Rows lie lPitch bytes apart, which may be more than width * bytes.
    const auto* row = static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch;
    for (int x = 0; x < image->width; ++x) {
      bool any = false;
      // At 32 bits the fourth byte is left out, so 00 00 00 ff still counts as black; at 16 bits
      // both bytes are tested.
      for (int b = 0; b < bytes && b < 3; ++b) any = any || row[x * bytes + b] != 0;
      image->lit[y * image->width + x] = any ? 1 : 0;
    }
  }
  surface->Unlock(desc.lpSurface);
  return "";
}

PluginDll* EndToEnd::dll_ = nullptr;
std::string EndToEnd::loadError_;

void EndToEnd::StartDrawing(PlayerRun& run, int frames, HWND* window) {
  run.Start();
  int init = -1;
  ASSERT_TRUE(run.WaitInit(&init)) << "init did not return";
  ASSERT_EQ(init, 0) << "init failed";
  ASSERT_TRUE(run.WaitFrames(frames)) << "only " << run.frames() << " frames rendered";
  if (window == nullptr) return;
  *window = PluginWindow();
  ASSERT_NE(*window, nullptr) << "no plug-in window";
}

void EndToEnd::RenderAndRead(int module, signed char left, signed char right, Image* image) {
  PlayerRun run(*dll_, module);
  run.SetSamples(left, right);
  ASSERT_NO_FATAL_FAILURE(StartDrawing(run, kFrames));
  std::string error = "not run";
  ASSERT_TRUE(run.OnPlayerThread([&] { error = ReadBackBuffer(image); }));
  ASSERT_EQ(error, "");
  // Stopping comes after the read because the surface is obtained through the plug-in window,
  // which must be gone by TearDown.
  run.RequestStop();
  ASSERT_TRUE(run.WaitFinished());
  EXPECT_TRUE(run.quitCalled());
  ASSERT_EQ(image->width, 640);
  ASSERT_EQ(image->height, 480);
  image->Save(std::to_string(module) + "_" + std::to_string(left) + "_" + std::to_string(right));
}
