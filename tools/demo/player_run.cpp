#include "demo/player_run.h"

#include <string>

#include "host/clock.h"
#include "host/player_host.h"
#include "host/plugin_ids.h"

namespace {

// With --frames the play position moves on by 1/50 s per frame, counted in
// whole sample frames so that a frame's window is known exactly.
constexpr uint64_t kStepsPerSecond = 50;

uint64_t CurrentPosition(Run* run) {
  uint64_t played = 0;
  // The speaker's own position comes first, so the picture follows what is heard; when it is not
  // available the clock below stands in.
  if (run->playing && run->playback.Position(&played)) return played;
  if (run->options->frames > 0 && !run->playing) {
    // Multiplying before dividing keeps the rounding from adding up: at 11025 Hz frame 1 is at 220
    // and frame 2 at 441, not 440.
    return static_cast<uint64_t>(run->frames) * static_cast<uint64_t>(run->audio->sampleRate) /
           kStepsPerSecond;
  }
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(Seconds(run->start, now) * run->audio->sampleRate);
}

void PostKey(HWND window, WPARAM key) {
  // Key messages carry the scan code from bit 16 up and a repeat count of 1 in the low bits. The
  // key-up also sets bit 30 (was down) and bit 31 (being released).
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(static_cast<UINT>(key), 0)) << 16;
  PostMessageA(window, WM_KEYDOWN, key, scan | 1);
  PostMessageA(window, WM_KEYUP, key, scan | 1 | (1L << 30) | static_cast<LPARAM>(1UL << 31));
}

void SendKeysDue(Run* run) {
  // Stops at the first key not yet due, so 'keys' must be in frame order. A key that falls due
  // while there is no plug-in window is dropped, not kept for later.
  while (run->nextKey < run->keys.size() && run->keys[run->nextKey].frame <= run->frames) {
    HWND window = FindPluginWindow();
    if (window != nullptr) PostKey(window, run->keys[run->nextKey].key);
    ++run->nextKey;
  }
}

bool KeepGoing(void* context) {
  auto* run = static_cast<Run*>(context);
  // The frame limit is tested before the position is worked out, so a run of N frames ends after
  // exactly N renders unless something else ends it sooner.
  if (run->options->frames > 0 && run->frames >= run->options->frames) {
    run->end = EndReason::kFrames;
    return false;
  }
  run->position = CurrentPosition(run);
  if (run->endPosition > 0 && run->position >= run->endPosition) {
    run->end = EndReason::kSeconds;
    return false;
  }
  if (run->window->EndsBefore(run->position)) {
    run->end = EndReason::kAudioEnd;
    return false;
  }
  return true;
}

void Fill(VisModule* module, void* context) {
  auto* run = static_cast<Run*>(context);
  if (run->playing) run->playback.Pump();
  run->window->Fill(run->position, module->waveform);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  if (run->haveLastStart) {
    run->frameMs.Add(1000.0 * Seconds(run->lastStart, now));
  } else {
    run->firstStart = now;
  }
  run->haveLastStart = true;
  run->lastStart = now;
}

void AfterRender(VisModule*, double ms, void* context) {
  auto* run = static_cast<Run*>(context);
  ++run->frames;
  run->renderMs.Add(ms);
  // The back buffer now holds the frame presented before this one.
  long previous = run->frames - 1;
  if (Capturing(*run->options) && previous >= 1 && previous % run->options->every == 0) {
    Capture(*run->options, run->output, previous);
  }
  SendKeysDue(run);
}

DWORD WINAPI RunModule(void* parameter) {
  auto* run = static_cast<Run*>(parameter);
  VisModule* module = run->module;
  module->hostWindow = run->hostWindow;
  module->libraryInstance = run->library;
  module->sampleRate = run->audio->sampleRate;
  module->channelCount = run->audio->channels;
  if (module->onInit(module) != 0) {
    // The player calls no quit after a failed init.
    run->initFailed = true;
    return 0;
  }
  // Start-up takes a while; playback and the clock start once it is up.
  if (run->options->play) {
    std::string error;
    std::unique_ptr<PcmSource> source = run->newSource(run->sourceContext);
    run->playing = source != nullptr && run->playback.Start(std::move(source), &error);
    if (!run->playing) {
      std::fprintf(run->output->text, "--play: %s; the run continues silent\n", error.c_str());
    }
  }
  QueryPerformanceCounter(&run->start);
  if (run->options->seconds > 0) {
    run->endPosition = static_cast<uint64_t>(run->options->seconds * run->audio->sampleRate);
  }
  SendKeysDue(run);
  // A stepped run moves through the song by frame numbers, not by a clock:
  // the host's sleep after each frame would only wait.
  bool stepped = run->options->frames > 0 && !run->playing;
  RenderLoopResult result = RunRenderLoop(module, Fill, KeepGoing, run, AfterRender, !stepped);
  if (result.quitMessage) {
    run->end = EndReason::kPlugin;
  } else if (result.renderResult != 0) {
    run->end = EndReason::kRenderFailed;
  } else if (Capturing(*run->options) && run->frames % run->options->every == 0 &&
             run->output->lastCaptured != run->frames) {
    // The last frame is due: one more render puts it in the back buffer.
    module->onRender(module);
    Capture(*run->options, run->output, run->frames);
  }
  // The reader's copy lives on the plug-in's DirectDraw object, which quit
  // lets go.
  if (Capturing(*run->options)) FinishCapture(*run->options, run->output);
  run->playback.Stop();
  module->onQuit(module);
  return 0;
}

// Keeps the host window's messages flowing while the run's thread works.
void PumpUntilSignalled(HANDLE thread) {
  for (;;) {
    // Waits for the thread and for messages at once. A plain wait on the thread could deadlock
    // when the module's thread sends a message to the host window.
    DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) return;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      // A WM_QUIT does not end the wait, since returning early would leave the worker using a Run
      // its owner may destroy.
      if (message.message == WM_QUIT) continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

}  // namespace

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  return CounterMs(from.QuadPart, to.QuadPart) / 1000.0;
}

HANDLE StartThread(LPTHREAD_START_ROUTINE routine, void* parameter) {
  return CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
}

// True means only that the thread ran; a module whose init failed shows in run->initFailed.
bool RunOnThread(Run* run, ThreadStart start) {
  HANDLE thread = start(RunModule, run);
  if (thread == nullptr) return false;
  PumpUntilSignalled(thread);
  CloseHandle(thread);
  return true;
}
