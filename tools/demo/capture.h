#pragma once

#include <windows.h>
#include <ddraw.h>

#include <string>
#include <vector>

// Reads back the frames the plug-in window presents, one frame late, so
// that the download of a frame overlaps the drawing of the next.
//
// The window hands out its back buffer (WM_D3D_GET_SURFACE); after a flip
// that surface holds the frame that was on screen until the flip, so right
// after render call n + 1 returns it holds frame n exactly, in the frame's
// own coordinates. Copy() puts it into a system-memory surface of the
// reader's own with one Blt, which Direct3D queues behind the drawing
// already asked for and which the next frame's drawing cannot touch;
// Take() then waits for that copy only (not for the frame drawn since) and
// converts it. Everything runs on the window's thread.
//
// The copy lives on the plug-in's DirectDraw object, which the plug-in
// lets go when it changes driver or quits: a hook on the thread's sent
// messages sees the window being told of that (WM_D3D_DETACH) and converts
// a copy not yet taken, then releases the surface, before the object goes.
class FrameReader {
 public:
  enum class Result { kDone, kLost, kFailed };

  FrameReader() = default;
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  ~FrameReader() { Release(); }

  // Copies the frame the back buffer holds. kLost when the plug-in's
  // surfaces are lost (its window hidden or minimized, the desktop at its
  // own mode): that frame was never shown. kFailed with one line in
  // 'error' when there is no window or surface, or a call fails.
  Result Copy(std::string* error);
  // The frame of the last Copy as RGB rows, top row first (width * 3
  // bytes each), valid until the next Copy. kLost when the copy was lost
  // before it could be read.
  Result Take(const std::vector<unsigned char>** rgb, int* width, int* height, int* bits,
              std::string* error);
  // The last frame Take converted, empty before the first.
  const std::vector<unsigned char>& LastFrame() const { return rgb_; }
  // Whether the reader holds a surface of the plug-in's DirectDraw object.
  bool HoldsCopy() const { return copy_ != nullptr; }
  // Lets the copy go; the next Copy makes a new one.
  void Release();

 private:
  static LRESULT CALLBACK SentMessageHook(int code, WPARAM wParam, LPARAM lParam);
  bool MakeCopySurface(IDirectDrawSurface* source, const DDSURFACEDESC& desc, std::string* error);
  Result Convert(std::string* error);

  HWND window_ = nullptr;              // the plug-in window the copy came from
  IDirectDrawSurface* copy_ = nullptr;  // one reference, the reader's
  DDSURFACEDESC copyDesc_ = {};
  PALETTEENTRY palette_[256] = {};
  bool havePalette_ = false;
  bool pending_ = false;  // a copy made and not yet converted
  Result taken_ = Result::kFailed;
  std::string takeError_ = "no frame copied";
  std::vector<unsigned char> rgb_;
  int width_ = 0, height_ = 0, bits_ = 0;
  HHOOK hook_ = nullptr;
};

// Writes RGB rows as a PNG at 'path'; false when it cannot be written.
bool WritePng(const std::string& path, const std::vector<unsigned char>& rgb, int width,
              int height);
