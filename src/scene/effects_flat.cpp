#include <cmath>

#include "base/current_module.h"
#include "scene/effects.h"
#include "scene/float_round.h"
#include "scene/formula_table.h"

// The two flat effects draw pre-transformed vertices in pixels of a
// 640 x 480 frame, whatever the display mode. Both arrays interleave the
// channels (vertex 2j: channel 0, 2j + 1: channel 1), so the one line strip
// runs back and forth between the channels at every sample.

D3DTLVERTEX g_oscVertices[1152];
D3DTLVERTEX g_circleVertices[1152];
float g_cosTable[kWaveformSamples];
float g_sinTable[kWaveformSamples];

namespace {

constexpr int kSamples = kWaveformSamples;
constexpr D3DCOLOR kSpecular = 0xff666666;

bool g_oscBuilt = false;
bool g_circleBuilt = false;

void SetConstantFields(D3DTLVERTEX* vertex, float sx, D3DCOLOR color) {
  vertex->sx = sx;
  vertex->sy = 0.0f;
  vertex->sz = 0.0f;
  vertex->rhw = 1.0f;
  vertex->color = color;
  vertex->specular = kSpecular;
  vertex->tu = 0.0f;
  vertex->tv = 0.0f;
}

// y = 22 (v = 0) to 455.5 (v = 255): louder positive samples lie lower.
float OscilloscopeHeight(int v) {
  const double value = v;
  return RoundToFloat(22.0 + double{1.7f} * value);
}

FormulaTable g_oscHeights(OscilloscopeHeight);

// Each sample value as a float: the x87 unit loads a float from memory as
// it is, an integer in a register only by way of a store to memory.
constexpr struct FloatValues {
  float value[256];
  constexpr FloatValues() : value() {
    for (int v = 0; v < 256; ++v) value[v] = static_cast<float>(v);
  }
} kFloatValues;

void DrawStrip(IDirect3DDevice2* device, D3DTLVERTEX* vertices) {
  device->DrawPrimitive(D3DPT_LINESTRIP, D3DVT_TLVERTEX, vertices, 2 * kSamples, 0);
}

}  // namespace

void DrawOscilloscope(IDirect3DDevice2* device) {
  if (!g_oscBuilt) {
    for (int j = 0; j < kSamples; ++j) {
      SetConstantFields(&g_oscVertices[2 * j], static_cast<float>(32 + j), 0xffff9999);
      SetConstantFields(&g_oscVertices[2 * j + 1], static_cast<float>(32 + j), 0xff6699e5);
    }
    g_oscBuilt = true;
  }

  const VisModule* module = g_currentModule;
  const float* heights = g_oscHeights.Current();
  for (int j = 0; j < kSamples; ++j) {
    for (int channel = 0; channel < 2; ++channel) {
      CopyFloatBits(&g_oscVertices[2 * j + channel].sy,
                    &heights[SampleValue(module->waveform[channel][j])]);
    }
  }
  DrawStrip(device, g_oscVertices);
}

void DrawColorCircle(IDirect3DDevice2* device) {
  if (!g_circleBuilt) {
    for (int j = 0; j < kSamples; ++j) {
      const double angle = static_cast<double>(2 * j) * double{3.1415927f} * (1.0 / kSamples);
      g_cosTable[j] = RoundToFloat(std::cos(angle));
      g_sinTable[j] = RoundToFloat(std::sin(angle));
      SetConstantFields(&g_circleVertices[2 * j], 0.0f, 0xffff9919);
      SetConstantFields(&g_circleVertices[2 * j + 1], 0.0f, 0xff664cff);
    }
    g_circleBuilt = true;
  }

  // Each channel is a polar curve of radius v about the frame's centre; the
  // sample index is the angle index.
  const VisModule* module = g_currentModule;
  for (int j = 0; j < kSamples; ++j) {
    const double cosJ = g_cosTable[j];
    const double sinJ = g_sinTable[j];
    for (int channel = 0; channel < 2; ++channel) {
      const double v = kFloatValues.value[SampleValue(module->waveform[channel][j])];
      D3DTLVERTEX& vertex = g_circleVertices[2 * j + channel];
      // Each sum goes from the x87 register straight into the vertex: that
      // store is its one rounding to float.
      vertex.sx = static_cast<float>(320.0 + v * cosJ);
      vertex.sy = static_cast<float>(240.0 + v * sinJ);
    }
  }
  DrawStrip(device, g_circleVertices);
}
