#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include "base/vis_module.h"

// The samples per channel of the host's waveform, which every effect reads.
constexpr int kWaveformSamples = static_cast<int>(sizeof(VisModule::waveform[0]));

// A waveform sample as a value 0..255: the signed byte with its top bit
// inverted.
inline int SampleValue(unsigned char byte) {
  return static_cast<signed char>(byte) + 128;
}

// The four effects. Each reads the waveform of g_currentModule and draws
// on the given device between BeginScene and EndScene.
void DrawOscilloscope(IDirect3DDevice2* device);
void DrawColorCircle(IDirect3DDevice2* device);
void DrawRibbon(IDirect3DDevice2* device);
void DrawCarpet(IDirect3DDevice2* device);

// How the carpet draws its rows; the window's keys 1, 2, 3 set it.
extern D3DPRIMITIVETYPE g_carpetPrimitiveType;

// Static state of the effects, visible to tests.
extern D3DTLVERTEX g_oscVertices[1152];
extern D3DTLVERTEX g_circleVertices[1152];
extern float g_cosTable[kWaveformSamples];
extern float g_sinTable[kWaveformSamples];
extern unsigned char g_carpetHistory[30][kWaveformSamples];
extern unsigned char g_carpetRow;
extern D3DLVERTEX g_carpetGrid[30][74];
