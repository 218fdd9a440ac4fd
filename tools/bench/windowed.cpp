// The windowed frame against the full-screen frame of the plug-in at the
// same size, and the floor of a windowed frame (clear plus Blt).
//
//   zarn_bench_windowed --blocks plugin|control --size WxH [--pairs K]
//       [--frames N] [--plant slow-blt]
//   zarn_bench_windowed --floor --size WxH [--pairs K] [--frames N]
//
// Blocks: the plug-in (linked in as zarn_core) is started once, as the
// player starts it, and then takes turns in K pairs of blocks, the order
// within a pair alternating: a "window" block, where the plug-in draws in
// a window whose client area is WxH (each frame: render, then one Blt to
// the screen), and a "full" block, full screen in the mode WxH at the
// desktop's depth (render, then Flip). Each block begins with a switch to
// its kind, made as the menu command makes it, so that both kinds come
// from the same step. The control puts a second "full" block in the
// window's place (named "control"), each after a switch to a window and
// back: two equal subjects, to show the noise. Each block then measures,
// for each module, 10 warm-up frames and N frames back to back, closed by a
// Lock and Unlock of the front surface, which waits until every queued
// frame has landed (Wine queues the rasterising behind the calls).
//
// Floor: a window of its own with the least a windowed DirectX 5 frame
// takes (normal level, primary with a clipper, an off-screen 3D target of
// WxH in the desktop's format with a 16-bit z-buffer, the hardware device,
// a viewport): each frame clears the viewport and Blts the target to the
// client area. K series of N frames.
//
// --plant slow-blt adds 3 ms of busy work after each render in a window,
// so that the goal check can be seen to fail.
//
// Output: CSV lines on stdout, read by summarize_windowed.py:
//   windowed,<pair>,<subject>,<WxH>,<module>,<ms per frame>,<median interval>
//   floor,<pair>,<WxH>,<ms per frame>,<median interval>

#include <windows.h>
#include <d3d.h>
#include <ddraw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/com_release.h"
#include "base/vis_module.h"
#include "d3dcontext/context.h"
#include "host/clock.h"
#include "host/host_window.h"
#include "host/waveform.h"
#include "plugin/module_table.h"
#include "plugin/startup.h"
#include "ui/resource.h"

namespace {

constexpr int kWarmUpFrames = 10;
bool g_slowBlt = false;

struct Size {
  LONG width, height;
};

LONGLONG Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

void BusyWaitMs(double ms) {
  const LONGLONG start = Ticks();
  while (CounterMs(start, Ticks()) < ms) {
  }
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Under Wine the window of an exclusive mode loses its caption and sizing
// frame; a window the user can move and resize has both.
bool InWindow() {
  const LONG style = GetWindowLongA(g_hWnd, GWL_STYLE);
  return (style & WS_CAPTION) == WS_CAPTION && (style & WS_THICKFRAME) != 0;
}

Size ClientSize() {
  RECT rect = {};
  GetClientRect(g_hWnd, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

bool Drawing() { return g_context != nullptr && g_context->IsReady(); }

// Pumps the messages until the plug-in draws in the kind wanted; bounded
// by five seconds.
bool WaitForKind(bool window) {
  for (int i = 0; i < 500; ++i) {
    PumpMessages();
    if (Drawing() && InWindow() == window) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return false;
}

// The menu command (the one Alt+Enter gives), and the wait for its kind.
bool Switch(bool window) {
  SendMessageA(g_hWnd, WM_COMMAND, IDM_WINDOWED, 0);
  return WaitForKind(window);
}

// A drag to the client size wanted, as the system sends one; the plug-in
// rebuilds its surfaces when it is let go.
bool SizeWindow(const Size& size) {
  Size now = ClientSize();
  if (now.width == size.width && now.height == size.height) return true;
  RECT frame = {0, 0, size.width, size.height};
  AdjustWindowRectEx(&frame, GetWindowLongA(g_hWnd, GWL_STYLE), GetMenu(g_hWnd) != nullptr,
                     GetWindowLongA(g_hWnd, GWL_EXSTYLE));
  SendMessageA(g_hWnd, WM_ENTERSIZEMOVE, 0, 0);
  SetWindowPos(g_hWnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageA(g_hWnd, WM_EXITSIZEMOVE, 0, 0);
  now = ClientSize();
  return WaitForKind(true) && now.width == size.width && now.height == size.height;
}

DWORD DesktopBits() {
  HDC screen = GetDC(nullptr);
  DWORD bits = static_cast<DWORD>(GetDeviceCaps(screen, BITSPIXEL));
  ReleaseDC(nullptr, screen);
  return bits;
}

bool FullScreenMode(const Size& size) {
  IDirectDrawSurface* front = g_context->primary;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  if (front == nullptr || FAILED(front->GetSurfaceDesc(&desc))) return false;
  if (desc.dwWidth == static_cast<DWORD>(size.width) &&
      desc.dwHeight == static_cast<DWORD>(size.height) &&
      desc.ddpfPixelFormat.dwRGBBitCount == DesktopBits()) {
    return true;
  }
  HRESULT hr = g_context->ChangeMode(size.width, size.height, DesktopBits());
  if (FAILED(hr)) std::fprintf(stderr, "ChangeMode: 0x%08lx\n", hr);
  return WaitForKind(false);
}

// Waits until the queued frames have landed on the front surface.
void ClosingSync(IDirectDrawSurface* front) {
  if (front == nullptr) return;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  if (SUCCEEDED(front->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
    front->Unlock(nullptr);
  }
}

struct SeriesTimes {
  double msPerFrame;      // the whole series, closing sync included, over N
  double medianInterval;  // the median time from one frame's start to the next
};

// N frames of 'draw', each after one queued message if there is one (as
// the player's loop does), the last closed by the sync.
template <class Draw>
SeriesTimes Series(int frames, Draw draw, IDirectDrawSurface* (*front)()) {
  std::vector<double> intervals;
  intervals.reserve(frames);
  const LONGLONG start = Ticks();
  LONGLONG frameStart = start;
  for (int i = 0; i < frames; ++i) {
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    draw();
    if (i + 1 == frames) ClosingSync(front());
    const LONGLONG frameEnd = Ticks();
    intervals.push_back(CounterMs(frameStart, frameEnd));
    frameStart = frameEnd;
  }
  std::sort(intervals.begin(), intervals.end());
  return {CounterMs(start, frameStart) / frames, intervals[intervals.size() / 2]};
}

IDirectDrawSurface* PluginFront() { return g_context != nullptr ? g_context->primary : nullptr; }

// One block of the plug-in: the switch into its kind, the size, each
// module's series.
bool Block(VisModule* const* modules, const char* subject, bool window, const Size& size,
           int pair, int frames, int* frameCounter) {
  bool ok = (InWindow() != window || Switch(!window)) && Switch(window) &&
            (window ? SizeWindow(size) : FullScreenMode(size));
  if (!ok) {
    std::fprintf(stderr, "%s: not drawing %s at %ldx%ld\n", subject,
                 window ? "in a window" : "full screen", size.width, size.height);
    return false;
  }
  for (int index = 0; index < 4; ++index) {
    VisModule* module = modules[index];
    auto draw = [&] {
      FillWaveform(module, ++*frameCounter * 0.013);
      module->onRender(module);
      if (window && g_slowBlt) BusyWaitMs(3.0);
    };
    Series(kWarmUpFrames, draw, PluginFront);
    SeriesTimes times = Series(frames, draw, PluginFront);
    std::printf("windowed,%d,%s,%ldx%ld,%d,%.4f,%.4f\n", pair, subject, size.width, size.height,
                index, times.msPerFrame, times.medianInterval);
  }
  std::fflush(stdout);
  return true;
}

int Blocks(bool control, const Size& size, int pairs, int frames) {
  HWND host = CreateHostWindow(GetModuleHandleA(nullptr));
  VisHeader* header = winampVisGetHeader();
  VisModule* modules[4];
  for (int i = 0; i < 4; ++i) {
    modules[i] = header->moduleAt(i);
    modules[i]->hostWindow = host;
    modules[i]->libraryInstance = GetModuleHandleA(nullptr);
    FillWaveform(modules[i], 0.0);
  }
  if (modules[0]->onInit(modules[0]) != 0) {
    std::fprintf(stderr, "init failed\n");
    DestroyWindow(host);
    return 1;
  }
  int failures = WaitForKind(false) ? 0 : 1;
  int frameCounter = 0;
  const char* a = control ? "control" : "window";
  for (int pair = 0; pair < pairs && failures == 0; ++pair) {
    for (int slot = 0; slot < 2; ++slot) {
      const bool first = (slot == 0) == (pair % 2 == 0);
      if (first) {
        failures += Block(modules, a, !control, size, pair, frames, &frameCounter) ? 0 : 1;
      } else {
        failures += Block(modules, "full", false, size, pair, frames, &frameCounter) ? 0 : 1;
      }
    }
  }
  modules[0]->onQuit(modules[0]);
  PumpMessages();
  DestroyWindow(host);
  return failures == 0 ? 0 : 1;
}

// ---- The floor: the least a windowed frame takes -----------------------

struct Floor {
  HWND window = nullptr;
  IDirectDraw* directDraw = nullptr;
  IDirectDrawSurface* primary = nullptr;
  IDirectDrawClipper* clipper = nullptr;
  IDirectDrawSurface* target = nullptr;
  IDirectDrawSurface* zBuffer = nullptr;
  IDirect3D2* direct3D = nullptr;
  IDirect3DDevice2* device = nullptr;
  IDirect3DViewport2* viewport = nullptr;
  IDirect3DMaterial2* material = nullptr;
  Size size = {};
};
Floor g_floor;

IDirectDrawSurface* FloorFront() { return g_floor.primary; }

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

void ReleaseFloor() {
  ReleaseField(g_floor.material);
  ReleaseField(g_floor.viewport);
  ReleaseField(g_floor.device);
  ReleaseField(g_floor.direct3D);
  ReleaseField(g_floor.zBuffer);
  ReleaseField(g_floor.target);
  ReleaseField(g_floor.clipper);
  ReleaseField(g_floor.primary);
  ReleaseField(g_floor.directDraw);
  if (g_floor.window != nullptr) DestroyWindow(g_floor.window);
  g_floor.window = nullptr;
}

HRESULT BuildFloor(const Size& size) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = FloorProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "ZarnBenchFloor";
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassA(&windowClass);
  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT frame = {0, 0, size.width, size.height};
  AdjustWindowRect(&frame, style, FALSE);
  g_floor.size = size;
  g_floor.window = CreateWindowA("ZarnBenchFloor", "Zarn floor", style | WS_VISIBLE, 40, 40,
                                 frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
  if (g_floor.window == nullptr) return E_FAIL;
  PumpMessages();
  HRESULT hr = DirectDrawCreate(nullptr, &g_floor.directDraw, nullptr);
  if (FAILED(hr)) return hr;
  hr = g_floor.directDraw->SetCooperativeLevel(g_floor.window, DDSCL_NORMAL);
  if (FAILED(hr)) return hr;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  hr = g_floor.directDraw->CreateSurface(&desc, &g_floor.primary, nullptr);
  if (FAILED(hr)) return hr;
  hr = g_floor.directDraw->CreateClipper(0, &g_floor.clipper, nullptr);
  if (FAILED(hr)) return hr;
  hr = g_floor.clipper->SetHWnd(0, g_floor.window);
  if (FAILED(hr)) return hr;
  hr = g_floor.primary->SetClipper(g_floor.clipper);
  if (FAILED(hr)) return hr;
  desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = size.width;
  desc.dwHeight = size.height;
  // The hardware device needs its target in video memory.
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
  hr = g_floor.directDraw->CreateSurface(&desc, &g_floor.target, nullptr);
  if (FAILED(hr)) return hr;
  desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
  desc.dwWidth = size.width;
  desc.dwHeight = size.height;
  desc.dwZBufferBitDepth = 16;
  desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
  hr = g_floor.directDraw->CreateSurface(&desc, &g_floor.zBuffer, nullptr);
  if (FAILED(hr)) return hr;
  hr = g_floor.target->AddAttachedSurface(g_floor.zBuffer);
  if (FAILED(hr)) return hr;
  hr = g_floor.directDraw->QueryInterface(IID_IDirect3D2,
                                          reinterpret_cast<void**>(&g_floor.direct3D));
  if (FAILED(hr)) return hr;
  hr = g_floor.direct3D->CreateDevice(IID_IDirect3DHALDevice, g_floor.target, &g_floor.device);
  if (FAILED(hr)) return hr;
  hr = g_floor.direct3D->CreateViewport(&g_floor.viewport, nullptr);
  if (FAILED(hr)) return hr;
  hr = g_floor.device->AddViewport(g_floor.viewport);
  if (FAILED(hr)) return hr;
  D3DVIEWPORT2 view = {};
  view.dwSize = sizeof(view);
  view.dwWidth = size.width;
  view.dwHeight = size.height;
  view.dvClipX = -1.0f;
  view.dvClipY = 1.0f;
  view.dvClipWidth = 2.0f;
  view.dvClipHeight = 2.0f;
  view.dvMaxZ = 1.0f;
  hr = g_floor.viewport->SetViewport2(&view);
  if (FAILED(hr)) return hr;
  hr = g_floor.device->SetCurrentViewport(g_floor.viewport);
  if (FAILED(hr)) return hr;
  hr = g_floor.direct3D->CreateMaterial(&g_floor.material, nullptr);
  if (FAILED(hr)) return hr;
  D3DMATERIAL material = {};
  material.dwSize = sizeof(material);
  material.diffuse.a = 1.0f;
  hr = g_floor.material->SetMaterial(&material);
  if (FAILED(hr)) return hr;
  D3DMATERIALHANDLE handle = 0;
  hr = g_floor.material->GetHandle(g_floor.device, &handle);
  if (FAILED(hr)) return hr;
  return g_floor.viewport->SetBackground(handle);
}

HRESULT FloorFrame() {
  D3DRECT clear = {0, 0, g_floor.size.width, g_floor.size.height};
  HRESULT hr = g_floor.viewport->Clear(1, &clear, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  if (FAILED(hr)) return hr;
  RECT client = {};
  GetClientRect(g_floor.window, &client);
  POINT origin = {0, 0};
  ClientToScreen(g_floor.window, &origin);
  OffsetRect(&client, origin.x, origin.y);
  return g_floor.primary->Blt(&client, g_floor.target, nullptr, DDBLT_WAIT, nullptr);
}

int FloorSeries(const Size& size, int pairs, int frames) {
  HRESULT hr = BuildFloor(size);
  if (FAILED(hr)) {
    std::fprintf(stderr, "floor: build failed, 0x%08lx\n", hr);
    ReleaseFloor();
    return 1;
  }
  HRESULT last = DD_OK;
  auto draw = [&] {
    HRESULT frame = FloorFrame();
    if (FAILED(frame)) last = frame;
  };
  for (int pair = 0; pair < pairs; ++pair) {
    Series(kWarmUpFrames, draw, FloorFront);
    SeriesTimes times = Series(frames, draw, FloorFront);
    std::printf("floor,%d,%ldx%ld,%.4f,%.4f\n", pair, size.width, size.height, times.msPerFrame,
                times.medianInterval);
  }
  std::fflush(stdout);
  ReleaseFloor();
  if (FAILED(last)) {
    std::fprintf(stderr, "floor: a frame failed, 0x%08lx\n", last);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* who = nullptr;
  bool floor = false;
  int frames = 60;
  int pairs = 10;
  Size size = {640, 480};
  bool valid = true;
  for (int i = 1; i < argc && valid; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--blocks") == 0 && hasValue) {
      who = argv[++i];
    } else if (std::strcmp(argv[i], "--floor") == 0) {
      floor = true;
    } else if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
      valid = std::sscanf(argv[++i], "%ldx%ld", &size.width, &size.height) == 2;
    } else if (std::strcmp(argv[i], "--frames") == 0 && hasValue) {
      frames = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--pairs") == 0 && hasValue) {
      pairs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--plant") == 0 && hasValue &&
               std::strcmp(argv[i + 1], "slow-blt") == 0) {
      g_slowBlt = true;
      ++i;
    } else {
      valid = false;
    }
  }
  const bool blocks =
      who != nullptr && (std::strcmp(who, "plugin") == 0 || std::strcmp(who, "control") == 0);
  if (!valid || blocks == floor || frames <= 0 || pairs <= 0 || size.width <= 0 ||
      size.height <= 0) {
    std::fprintf(stderr,
                 "usage: zarn_bench_windowed --blocks plugin|control --size WxH [--pairs K] "
                 "[--frames N] [--plant slow-blt]\n"
                 "       zarn_bench_windowed --floor --size WxH [--pairs K] [--frames N]\n");
    return 2;
  }
  if (floor) return FloorSeries(size, pairs, frames);
  return Blocks(std::strcmp(who, "control") == 0, size, pairs, frames);
}
