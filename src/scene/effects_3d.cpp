#include <cstring>

#include "base/current_module.h"
#include "scene/effects.h"
#include "scene/float_round.h"
#include "scene/formula_table.h"

// The two 3D effects build lit vertices in world units; the scene sets the
// camera before they draw. Both draw with flags 0, so that Direct3D clips:
// the ribbon's left end and its peaks, and the carpet's front rows, lie
// outside the view, and D3DDP_DONOTCLIP would tell a driver without
// guard-band clipping to rasterise them beyond the surface.

D3DPRIMITIVETYPE g_carpetPrimitiveType = D3DPT_LINESTRIP;
unsigned char g_carpetHistory[30][kWaveformSamples];
unsigned char g_carpetRow = 0;
D3DLVERTEX g_carpetGrid[30][74];

namespace {

constexpr int kSamples = kWaveformSamples;
constexpr int kRibbonPairs = 100;
// The last pair is built but not drawn.
constexpr int kRibbonDrawn = 198;
constexpr int kCarpetRows = 30;
constexpr int kCarpetColumns = 74;

bool g_carpetGridBuilt = false;

void SetVertex(D3DLVERTEX* vertex, float x, float y, float z, D3DCOLOR color, D3DCOLOR specular) {
  vertex->x = x;
  vertex->y = y;
  vertex->z = z;
  vertex->dwReserved = 0;
  vertex->color = color;
  vertex->specular = specular;
  vertex->tu = 0.0f;
  vertex->tv = 0.0f;
}

// Dark blue at v = 0, through 0xff7f7f99 at silence, to pale yellow at 255:
// red and green both take trunc(v / 256 x 255) = floor(255 v / 256). That
// product has at most 16 significant bits, so it is exact in every x87
// precision and rounding direction, and integer arithmetic gives its bits
// without the two control word loads of a truncating x87 conversion.
D3DCOLOR RibbonColor(int v) {
  const DWORD g = (255u * static_cast<DWORD>(v)) >> 8;
  return 0xff000099u | (g << 16) | (g << 8);
}

float RibbonHeight(int v) {
  return RoundToFloat(double{0.05f} * v - double{6.4f});
}

float CarpetHeight(int v) {
  return RoundToFloat(v * double{0.026666667f} - 10.0);
}

// The x of pair i: a multiple of 0.25, exact, but for i = 50 its zero is
// -0 when the x87 unit rounds downwards.
float RibbonX(int i) {
  return RoundToFloat(0.25 * i - 12.5);
}

FormulaTable g_ribbonHeights(RibbonHeight);
FormulaTable g_ribbonX(RibbonX);
FormulaTable g_carpetHeights(CarpetHeight);

// The sample each carpet column shows: floor(576 c / 74).
constexpr struct ColumnSamples {
  int sample[kCarpetColumns];
  constexpr ColumnSamples() : sample() {
    for (int c = 0; c < kCarpetColumns; ++c) sample[c] = kSamples * c / kCarpetColumns;
  }
} kColumnSamples;

void BuildCarpetGrid() {
  for (int r = 0; r < kCarpetRows; ++r) {
    // Blue grows towards the front row: floor(17 r / 2).
    const DWORD blue = static_cast<DWORD>(r * double{0.033333335f} * 255);
    for (int c = 0; c < kCarpetColumns; ++c) {
      SetVertex(&g_carpetGrid[r][c], RoundToFloat(double{0.5243243f} * c - double{19.4f}), 0.0f,
                static_cast<float>(26 - r), 0xff003300u | blue, 0xffcccccc);
    }
  }
}

}  // namespace

// The fields of one ribbon vertex, every float copied as bits from a table
// or a constant.
void SetRibbonVertex(D3DLVERTEX* vertex, const float* x, const float* y, const float* z,
                     D3DCOLOR color) {
  static const float kZero = 0.0f;
  CopyFloatBits(&vertex->x, x);
  CopyFloatBits(&vertex->y, y);
  CopyFloatBits(&vertex->z, z);
  vertex->dwReserved = 0;
  vertex->color = color;
  vertex->specular = 0xff666666;
  CopyFloatBits(&vertex->tu, &kZero);
  CopyFloatBits(&vertex->tv, &kZero);
}

void DrawRibbon(IDirect3DDevice2* device) {
  // Front edge (z = 0) follows channel 0, back edge (z = 5) channel 1, from
  // every second sample.
  const VisModule* module = g_currentModule;
  const float* heights = g_ribbonHeights.Current();
  const float* xs = g_ribbonX.Current();
  D3DLVERTEX vertices[2 * kRibbonPairs];
  for (int i = 0; i < kRibbonPairs; ++i) {
    static const float kFront = 0.0f, kBack = 5.0f;
    const int a = SampleValue(module->waveform[0][2 * i]);
    const int b = SampleValue(module->waveform[1][2 * i]);
    SetRibbonVertex(&vertices[2 * i], &xs[i], &heights[a], &kFront, RibbonColor(a));
    SetRibbonVertex(&vertices[2 * i + 1], &xs[i], &heights[b], &kBack, RibbonColor(b));
  }
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, vertices, kRibbonDrawn, 0);
}

void DrawCarpet(IDirect3DDevice2* device) {
  const VisModule* module = g_currentModule;
  if (module == nullptr) return;
  if (!g_carpetGridBuilt) {
    BuildCarpetGrid();
    g_carpetGridBuilt = true;
  }

  // One row of the ring is written per frame; no rows are moved.
  const int newest = g_carpetRow;
  std::memcpy(g_carpetHistory[newest], module->waveform[0], kSamples);

  // Grid row 29 (the front) shows this frame, row 0 the frame 29 frames ago.
  const float* heights = g_carpetHeights.Current();
  for (int r = 0; r < kCarpetRows; ++r) {
    const unsigned char* history = g_carpetHistory[(newest + 1 + r) % kCarpetRows];
    D3DLVERTEX* row = g_carpetGrid[r];
    for (int c = 0; c < kCarpetColumns; ++c) {
      CopyFloatBits(&row[c].y, &heights[SampleValue(history[kColumnSamples.sample[c]])]);
    }
  }

  for (int r = 0; r < kCarpetRows; ++r) {
    device->DrawPrimitive(g_carpetPrimitiveType, D3DVT_LVERTEX, g_carpetGrid[r], kCarpetColumns, 0);
  }
  g_carpetRow = static_cast<unsigned char>((newest + 1) % kCarpetRows);
}
