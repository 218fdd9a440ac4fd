// The plug-in's own CPU cost per frame, without DirectX: each effect, and
// the scene's Render with that effect, driven in R series of N frames
// (default 5 x 10,000) against a device and viewport that only count what
// they are asked to draw, in ns per frame and per vertex drawn; and the heap
// allocations per frame, counted by the benchmark's allocation hook
// (alloc_count.h: malloc, calloc and realloc wrapped at link time, which
// operator new reaches too), so that every allocation the plug-in code
// makes from this program is seen.
//
//   zarn_bench_cpu [--frames N] [--repeats R] [--max-ns-per-vertex X]
//
// Output: CSV lines "cpu,<module>,<part>,<ns per frame>,<allocations per
// frame>,<primitives per frame>,<vertices per frame>,<ns per vertex>,<lowest
// ns per frame>,<highest ns per frame>" on stdout: the ns per frame and per
// vertex are the median series, the lowest and highest the other series'
// extremes. With --max-ns-per-vertex, a part whose median costs more than X
// ns per vertex is named on stderr and the exit status is 3.

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "alloc_count.h"
#include "host/clock.h"
#include "base/current_module.h"
#include "d3dcontext/context.h"
#include "host/waveform.h"
#include "scene/effects.h"
#include "scene/scene.h"

namespace {

// ---- A device and viewport that count and draw nothing -----------------

struct Counts {
  long primitives = 0;
  long vertices = 0;
  long clears = 0;
};
Counts g_counts;

#define NOT_USED(name, ...) \
  STDMETHOD(name)(__VA_ARGS__) override { return E_NOTIMPL; }

class CountingDevice : public IDirect3DDevice2 {
 public:
  STDMETHOD(QueryInterface)(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  NOT_USED(GetCaps, D3DDEVICEDESC*, D3DDEVICEDESC*)
  NOT_USED(SwapTextureHandles, IDirect3DTexture2*, IDirect3DTexture2*)
  NOT_USED(GetStats, D3DSTATS*)
  NOT_USED(AddViewport, IDirect3DViewport2*)
  NOT_USED(DeleteViewport, IDirect3DViewport2*)
  NOT_USED(NextViewport, IDirect3DViewport2*, IDirect3DViewport2**, DWORD)
  NOT_USED(EnumTextureFormats, LPD3DENUMTEXTUREFORMATSCALLBACK, void*)
  STDMETHOD(BeginScene)() override { return D3D_OK; }
  STDMETHOD(EndScene)() override { return D3D_OK; }
  NOT_USED(GetDirect3D, IDirect3D2**)
  NOT_USED(SetCurrentViewport, IDirect3DViewport2*)
  NOT_USED(GetCurrentViewport, IDirect3DViewport2**)
  NOT_USED(SetRenderTarget, IDirectDrawSurface*, DWORD)
  NOT_USED(GetRenderTarget, IDirectDrawSurface**)
  NOT_USED(Begin, D3DPRIMITIVETYPE, D3DVERTEXTYPE, DWORD)
  NOT_USED(BeginIndexed, D3DPRIMITIVETYPE, D3DVERTEXTYPE, void*, DWORD, DWORD)
  NOT_USED(Vertex, void*)
  NOT_USED(Index, WORD)
  NOT_USED(End, DWORD)
  NOT_USED(GetRenderState, D3DRENDERSTATETYPE, LPDWORD)
  STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
  NOT_USED(GetLightState, D3DLIGHTSTATETYPE, LPDWORD)
  NOT_USED(SetLightState, D3DLIGHTSTATETYPE, DWORD)
  STDMETHOD(SetTransform)(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
  NOT_USED(GetTransform, D3DTRANSFORMSTATETYPE, D3DMATRIX*)
  NOT_USED(MultiplyTransform, D3DTRANSFORMSTATETYPE, D3DMATRIX*)
  STDMETHOD(DrawPrimitive)(D3DPRIMITIVETYPE, D3DVERTEXTYPE, void* vertices, DWORD count,
                           DWORD) override {
    ++g_counts.primitives;
    g_counts.vertices += static_cast<long>(count);
    // Read the data as a driver would, so the building of it is not
    // optimised away.
    sink += static_cast<const volatile unsigned char*>(vertices)[count * 32 - 1];
    return D3D_OK;
  }
  NOT_USED(DrawIndexedPrimitive, D3DPRIMITIVETYPE, D3DVERTEXTYPE, void*, DWORD, WORD*, DWORD,
           DWORD)
  NOT_USED(SetClipStatus, D3DCLIPSTATUS*)
  NOT_USED(GetClipStatus, D3DCLIPSTATUS*)

  unsigned sink = 0;
};

class CountingViewport : public IDirect3DViewport2 {
 public:
  STDMETHOD(QueryInterface)(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  NOT_USED(Initialize, IDirect3D*)
  NOT_USED(GetViewport, D3DVIEWPORT*)
  NOT_USED(SetViewport, D3DVIEWPORT*)
  NOT_USED(TransformVertices, DWORD, D3DTRANSFORMDATA*, DWORD, DWORD*)
  NOT_USED(LightElements, DWORD, D3DLIGHTDATA*)
  NOT_USED(SetBackground, D3DMATERIALHANDLE)
  NOT_USED(GetBackground, D3DMATERIALHANDLE*, WINBOOL*)
  NOT_USED(SetBackgroundDepth, IDirectDrawSurface*)
  NOT_USED(GetBackgroundDepth, IDirectDrawSurface**, WINBOOL*)
  STDMETHOD(Clear)(DWORD, D3DRECT*, DWORD) override {
    ++g_counts.clears;
    return D3D_OK;
  }
  NOT_USED(AddLight, IDirect3DLight*)
  NOT_USED(DeleteLight, IDirect3DLight*)
  NOT_USED(NextLight, IDirect3DLight*, IDirect3DLight**, DWORD)
  NOT_USED(GetViewport2, D3DVIEWPORT2*)
  NOT_USED(SetViewport2, D3DVIEWPORT2*)
};

constexpr int kWaveforms = 64;
constexpr int kMaxRepeats = 99;

double NowNs() {
  return 1e6 * NowMs();
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 10000;
  int repeats = 5;
  double maxNsPerVertex = 0;  // 0: no goal to check
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--frames") == 0) {
      frames = std::atoi(argv[++i]);
    } else if (i + 1 < argc && std::strcmp(argv[i], "--repeats") == 0) {
      repeats = std::atoi(argv[++i]);
    } else if (i + 1 < argc && std::strcmp(argv[i], "--max-ns-per-vertex") == 0) {
      maxNsPerVertex = std::atof(argv[++i]);
      usage = usage || maxNsPerVertex <= 0;
    } else {
      usage = true;
    }
  }
  if (usage || frames <= 0 || repeats <= 0 || repeats > kMaxRepeats) {
    std::fprintf(stderr,
                 "usage: zarn_bench_cpu [--frames N] [--repeats 1..%d] [--max-ns-per-vertex X]\n",
                 kMaxRepeats);
    return 2;
  }

  // The hook must see both kinds of allocation, or every count below says
  // nothing.
  if (!AllocationHookWorks()) {
    std::fprintf(stderr, "allocation hook does not see both operator new and malloc\n");
    return 1;
  }

  // Waveforms as the player delivers them, one record per frame in turn.
  static VisModule records[kWaveforms];
  for (int i = 0; i < kWaveforms; ++i) FillWaveform(&records[i], i * 0.013);

  static CountingDevice device;
  static CountingViewport viewport;
  static D3DContext context;
  context.device = &device;
  context.viewport = &viewport;
  context.readyFlags = READY_ALL;
  context.viewRect = {0, 0, 640, 480};
  static D3DScene scene;
  scene.Attach(&context);
  context.scene = &scene;

  const struct {
    EffectKind kind;
    void (*draw)(IDirect3DDevice2*);
  } effects[] = {{EFFECT_OSCILLOSCOPE, DrawOscilloscope},
                 {EFFECT_RIBBON, DrawRibbon},
                 {EFFECT_COLOR_CIRCLE, DrawColorCircle},
                 {EFFECT_CARPET, DrawCarpet}};
  int overGoal = 0;
  for (int index = 0; index < 4; ++index) {
    g_effectKind = effects[index].kind;
    for (int part = 0; part < 2; ++part) {
      // One frame first: the effects build their constant data once.
      g_currentModule = &records[0];
      if (part == 0) {
        effects[index].draw(&device);
      } else {
        scene.Render();
      }
      g_counts = {};
      long allocationsBefore = AllocationCount();
      double series[kMaxRepeats];
      for (int repeat = 0; repeat < repeats; ++repeat) {
        double start = NowNs();
        for (int frame = 0; frame < frames; ++frame) {
          g_currentModule = &records[frame % kWaveforms];
          if (part == 0) {
            effects[index].draw(&device);
          } else {
            scene.Render();
          }
        }
        series[repeat] = (NowNs() - start) / frames;
      }
      long allocations = AllocationCount() - allocationsBefore;
      std::sort(series, series + repeats);
      const double ns = series[repeats / 2];
      const long drawn = static_cast<long>(frames) * repeats;
      const double vertices = static_cast<double>(g_counts.vertices) / drawn;
      const double nsPerVertex = vertices > 0 ? ns / vertices : 0;
      const char* partName = part == 0 ? "effect" : "scene";
      std::printf("cpu,%d,%s,%.1f,%.4f,%.2f,%.1f,%.2f,%.1f,%.1f\n", index, partName, ns,
                  static_cast<double>(allocations) / drawn,
                  static_cast<double>(g_counts.primitives) / drawn, vertices, nsPerVertex,
                  series[0], series[repeats - 1]);
      if (maxNsPerVertex > 0 && nsPerVertex > maxNsPerVertex) {
        std::fprintf(stderr, "module %d, %s: %.2f ns per vertex, above the goal of %.2f\n", index,
                     partName, nsPerVertex, maxNsPerVertex);
        ++overGoal;
      }
    }
  }
  std::fflush(stdout);
  context.device = nullptr;
  context.viewport = nullptr;
  context.scene = nullptr;
  context.readyFlags = 0;
  if (device.sink == 0xffffffffu) return 1;
  return overGoal != 0 ? 3 : 0;
}
