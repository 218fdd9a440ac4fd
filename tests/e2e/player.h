#pragma once

// A stand-in for the player: it loads the built vis_zarn.dll and runs one
// module on a thread of its own, the way the player does, with the host's
// loop (tools/host): each pass of that thread handles one queued message
// if there is one; otherwise it runs the test's pending jobs, fills the
// waveform, calls render and sleeps renderDelay ms. A WM_QUIT or a nonzero
// render result ends the loop and quit follows; after a failed init there
// is no quit.
//
// It can also play a host that calls render from a decoder thread of its
// own while the thread that called init only pumps messages; that host
// stops by joining its decoder thread, without pumping meanwhile, and then
// calls quit on the init thread. Another such host calls quit on the
// decoder thread as its last call there, while the init thread pumps.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/vis_module.h"
#include "host/plugin_library.h"

class PluginDll {
 public:
  // Loads vis_zarn.dll of the build tree as the player loads it (the host's
  // loader: the export and the header version checked).
  bool Load(std::string* error);
  void Unload();
  VisHeader* header() const { return library_.header; }
  HMODULE module() const { return library_.module; }

 private:
  PluginLibrary library_;
};

class PlayerRun {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kTimeout{30000};

  enum class RenderThread { Init, Decoder, DecoderQuits };

  PlayerRun(const PluginDll& dll, int moduleIndex, RenderThread renderThread = RenderThread::Init);
  // Stops the run and waits for it, within a bound: a player thread that
  // does not end is reported and ends the test program rather than hang it.
  ~PlayerRun();

  void Start();
  // Waits for init to return; false on time-out.
  bool WaitInit(int* result);
  // Waits until at least 'count' render calls were made, or the run ended.
  bool WaitFrames(int count);
  // Runs 'job' on the thread that called init (the window's thread),
  // between two messages.
  bool OnPlayerThread(std::function<void()> job);
  // Every following pass fills the channels with these constant samples.
  void SetSamples(signed char left, signed char right);
  // Lets the loop end after its current pass, as when the user stops.
  void RequestStop();
  bool WaitFinished();
  // A message box or dialog that comes up on the init thread while no test
  // step expects one fails the test and is answered with OK, so that no
  // run waits for a person. A test that opens a dialog says so here.
  void ExpectDialogs(bool expected) { dialogsExpected_ = expected; }

  // Valid once the run has finished.
  bool endedByQuitMessage() const { return endedByQuit_; }
  bool quitCalled() const { return quitCalled_; }
  int frames();
  int hostKeys();
  HWND hostWindow() const { return host_; }
  DWORD initThreadId() const { return initThread_; }

 private:
  void ThreadMain();
  // The player's loop; true when a WM_QUIT ended it.
  bool RenderOnInitThread();
  bool RenderOnDecoderThread();
  // Runs the queued jobs; false once a stop was requested.
  bool RunJobs();
  bool StopAsked();
  // One render call with the current samples; its result.
  int RenderOnce();
  // Its two halves: the waveform filled before, the frame counted after.
  void FillSamples();
  void CountFrame();
  void AnswerStrayDialogs();
  template <typename Pred>
  bool WaitFor(Pred pred) {
    const Clock::time_point deadline = Clock::now() + kTimeout;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!pred()) {
      if (Clock::now() >= deadline) return false;
      changed_.wait_for(lock, std::chrono::milliseconds(100));
      lock.unlock();
      AnswerStrayDialogs();
      lock.lock();
    }
    return true;
  }

  const PluginDll& dll_;
  VisModule* module_;
  const RenderThread renderThread_;
  std::thread thread_;
  HWND host_ = nullptr;
  std::atomic<DWORD> initThread_{0};
  std::atomic<bool> dialogsExpected_{false};
  HANDLE wake_ = nullptr;  // set when a job is queued or a stop requested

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
