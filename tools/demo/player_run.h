#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/vis_module.h"
#include "demo/audio_window.h"
#include "demo/key_names.h"
#include "demo/pcm_source.h"
#include "demo/playback.h"
#include "demo/player_options.h"
#include "demo/player_output.h"
#include "host/stats.h"

enum class EndReason { kFrames, kSeconds, kAudioEnd, kPlugin, kRenderFailed };

// One run of a module: what it is given, and what it counts as it goes.
struct Run {
  const Options* options;
  const PcmAudio* audio;  // the format of what 'window' and playback read
  PcmWindow* window;
  std::unique_ptr<PcmSource> (*newSource)(void*);  // a second pass, for the speaker
  void* sourceContext;
  VisModule* module;
  HWND hostWindow;
  HMODULE library;
  PlayerOutput* output;

  Playback playback;
  bool playing = false;
  LARGE_INTEGER start = {};
  uint64_t position = 0;     // the frame of audio the next render shows
  uint64_t endPosition = 0;  // from --seconds, else 0
  long frames = 0;           // render calls made
  size_t nextKey = 0;
  std::vector<KeyAt> keys;
  bool initFailed = false;
  EndReason end = EndReason::kFrames;

  bool haveLastStart = false;
  LARGE_INTEGER lastStart = {};
  LARGE_INTEGER firstStart = {};
  // In fixed memory, so that a run of any length keeps the same.
  DurationHistogram frameMs;   // from one render call's start to the next's
  DurationHistogram renderMs;  // the render call itself
};

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to);

// Starts the thread the module runs on: CreateThread, unless a test names
// one that fails.
using ThreadStart = HANDLE (*)(LPTHREAD_START_ROUTINE routine, void* parameter);
HANDLE StartThread(LPTHREAD_START_ROUTINE routine, void* parameter);

// Runs the module on a thread of its own (init, the render loop, quit)
// while this thread keeps the host window's messages flowing; returns when
// the run is over. False when the thread cannot be started.
bool RunOnThread(Run* run, ThreadStart start);
