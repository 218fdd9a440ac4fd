#pragma once

// A stand-in for the player: it loads the built vis_zarn.dll and runs one
// module on a thread of its own, the way the player does. Each pass of
// that thread handles one queued message if there is one; otherwise it
// runs the test's pending jobs, fills the waveform, calls render and
// sleeps renderDelay ms. A WM_QUIT or a nonzero render result ends the
// loop and quit follows; after a failed init there is no quit.

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/vis_module.h"

class PluginDll {
 public:
  // Loads ZARN_BUILD_DIR/vis_zarn.dll through Wine's Z: drive.
  bool Load(std::string* error);
  void Unload();
  VisHeader* header() const { return header_; }
  HMODULE module() const { return module_; }

 private:
  HMODULE module_ = nullptr;
  VisHeader* header_ = nullptr;
};

class PlayerRun {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kTimeout{30000};

  PlayerRun(const PluginDll& dll, int moduleIndex);
  ~PlayerRun();

  void Start();
  // Waits for init to return; false on time-out.
  bool WaitInit(int* result);
  // Waits until at least 'count' render calls were made, or the run ended.
  bool WaitFrames(int count);
  // Runs 'job' on the player's thread between two render calls.
  bool OnPlayerThread(std::function<void()> job);
  // Every following pass fills the channels with these constant samples.
  void SetSamples(signed char left, signed char right);
  // Lets the loop end after its current pass, as when the user stops.
  void RequestStop();
  bool WaitFinished();

  // Valid once the run has finished.
  bool endedByQuitMessage() const { return endedByQuit_; }
  bool quitCalled() const { return quitCalled_; }
  int frames();
  int hostKeys();
  HWND hostWindow() const { return host_; }

 private:
  void ThreadMain();
  template <typename Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kTimeout, pred);
  }

  const PluginDll& dll_;
  VisModule* module_;
  std::thread thread_;
  HWND host_ = nullptr;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool initDone_ = false;
  int initResult_ = -1;
  int frames_ = 0;
  bool stop_ = false;
  bool finished_ = false;
  bool endedByQuit_ = false;
  bool quitCalled_ = false;
  signed char left_ = 0, right_ = 0;
  std::deque<std::function<void()>> jobs_;
  int jobsDone_ = 0;
  int jobsQueued_ = 0;
};
