#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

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
extern float g_cosTable[576];
extern float g_sinTable[576];
extern unsigned char g_carpetHistory[30][576];
extern unsigned char g_carpetRow;
extern D3DLVERTEX g_carpetGrid[30][74];
