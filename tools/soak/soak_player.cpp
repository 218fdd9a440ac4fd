/*
 * Acts as the player toward a plug-in module: it fills in the record before init, empties the
 * thread's message queue, supplies a waveform and calls the render callback. Frame drains the
 * queue and then renders, while PlayerPass either handles one message or renders, never both. The
 * two share one signal clock, so the waveform carries on when a run mixes them. Beat calls beside
 * the callbacks tell the watchdog which stage was reached.
 */
#include "soak/soak_player.h"

#include "host/clock.h"
#include "host/waveform.h"
#include "soak/soak_results.h"
#include "soak/soak_screen.h"

namespace {

HINSTANCE g_library = nullptr;
int g_delay = 0;
int g_quitMessages = 0;
double g_signalTime = 0.0;

}  // namespace

void SetPlayerLibrary(HINSTANCE library) {
  g_library = library;
}

void SetFrameDelay(int ms) {
  g_delay = ms;
}

bool Init(VisModule* module, HWND host) {
  module->hostWindow = host;
  module->libraryInstance = g_library;
  Beat("init");
  return module->onInit(module) == 0;
}

void Quit(VisModule* module) {
  Beat("quit");
  module->onQuit(module);
  Beat("after quit");
  Pump();
}

void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ++g_quitMessages;
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

int QuitMessagesSeen() {
  return g_quitMessages;
}

double Frame(VisModule* module) {
  Pump();
  FillWaveform(module, g_signalTime);
  // A fixed step per rendered frame, not the real clock, so slow rendering or a frame delay does
  // not change the sequence of signal times.
  g_signalTime += 0.0116;
  double before = NowMs();
  module->onRender(module);
  double took = NowMs() - before;
  Beat("render");
  // The sleep comes after the measurement, so the returned time covers the callback alone.
  if (g_delay > 0) Sleep(static_cast<DWORD>(g_delay));
  return took;
}

bool PlayerPass(VisModule* module, int delayMs) {
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ++g_quitMessages;
    } else {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    return false;
  }
  FillWaveform(module, g_signalTime);
  g_signalTime += 0.0116;
  module->onRender(module);
  Beat("render");
  if (delayMs > 0) Sleep(static_cast<DWORD>(delayMs));
  return true;
}

int RenderUntilFlips(VisModule* module, int flips, int maxFrames) {
  LONG start = FlipsDone();
  for (int frame = 1; frame <= maxFrames; ++frame) {
    Frame(module);
    if (FlipsDone() - start >= flips) return frame;
  }
  return -1;
}

bool RenderWhileRunning(VisModule* module, HANDLE process, DWORD timeoutMs, DWORD* exitCode) {
  double end = NowMs() + timeoutMs;
  while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    if (NowMs() > end) {
      TerminateProcess(process, 9);
      // TerminateProcess only starts the ending, so this gives the process up to five seconds to
      // be gone. On this path *exitCode is left as the caller set it.
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
      return false;
    }
    Frame(module);
  }
  GetExitCodeProcess(process, exitCode);
  CloseHandle(process);
  return true;
}
