#pragma once

#include <windows.h>

#include <cstddef>

// The records the player reads and fills, laid out byte for byte as the
// player expects them on 32-bit Windows; every function pointer is cdecl.
struct VisModule;

// The header version the player takes; the plug-in's header carries it.
constexpr int kVisHeaderVersion = 0x101;

struct VisHeader {
  int interfaceVersion;
  const char* libraryDescription;
  VisModule*(__cdecl* moduleAt)(int index);
};

struct VisModule {
  const char* moduleDescription;
  HWND hostWindow;
  HINSTANCE libraryInstance;
  int sampleRate;
  int channelCount;
  int renderLatency;
  int renderDelay;
  int spectrumChannelCount;
  int waveformChannelCount;
  unsigned char spectrum[2][576];
  unsigned char waveform[2][576];
  void(__cdecl* onConfig)(VisModule* module);
  int(__cdecl* onInit)(VisModule* module);
  int(__cdecl* onRender)(VisModule* module);
  void(__cdecl* onQuit)(VisModule* module);
  void* pluginData;
};

static_assert(sizeof(VisHeader) == 12);
static_assert(sizeof(VisModule) == 2360);
static_assert(offsetof(VisModule, spectrum) == 36);
static_assert(offsetof(VisModule, waveform) == 1188);
static_assert(offsetof(VisModule, onConfig) == 2340);
static_assert(offsetof(VisModule, pluginData) == 2356);
