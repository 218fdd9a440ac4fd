/*
 * Runs one module of the plug-in DLL on a thread of its own, as a player would, while a test
 * steers and watches it from outside. Start launches ThreadMain, which makes the host window,
 * calls init, renders from that thread or from a second decoder thread, and tears down. The test's
 * calls leave samples, jobs and a stop request under mutex_, and the running threads pick them up
 * between frames or messages. Progress goes back as frame, job and finish state, with changed_
 * notified after each update.
 */
#include "player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host_window.h"
#include "host/player_host.h"
#include "support/build_path.h"

bool PluginDll::Load(std::string* error) {
  return library_.Load(BuildPath("vis_zarn.dll").c_str(), error);
}

void PluginDll::Unload() {
  library_.Unload();
}

PlayerRun::PlayerRun(const PluginDll& dll, int moduleIndex, RenderThread renderThread)
    : dll_(dll),
      module_(dll.header()->moduleAt(moduleIndex)),
      renderThread_(renderThread),
      wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

// The thread uses this object's members, so it must have ended before they go. When it does not,
// the whole process is ended with code 3, as destroying a joinable std::thread would terminate it
// anyway.
PlayerRun::~PlayerRun() {
  if (thread_.joinable()) {
    RequestStop();
    if (!WaitFinished()) {
      std::fprintf(stderr, "the player's thread did not end within %d ms\n",
                   static_cast<int>(kTimeout.count()));
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
  CloseHandle(wake_);
}

void PlayerRun::Start() {
  thread_ = std::thread([this] { ThreadMain(); });
}

bool PlayerRun::WaitInit(int* result) {
  bool done = WaitFor([this] { return initDone_; });
  std::lock_guard<std::mutex> lock(mutex_);
  *result = initResult_;
  return done;
}

// The count is a total since the start, so callers pass frames() plus the number they want. A
// finished run gives false even if it drew that many.
bool PlayerRun::WaitFrames(int count) {
  return WaitFor([this, count] { return frames_ >= count || finished_; }) && !finished_;
}

// The ticket is the job's place among all jobs ever queued: after two earlier jobs it is 3, and
// the wait ends once jobsDone_ reaches 3. A job still queued when the run stops is never run, and
// the result is then false.
bool PlayerRun::OnPlayerThread(std::function<void()> job) {
  int ticket;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return false;
    jobs_.push_back(std::move(job));
    ticket = ++jobsQueued_;
  }
  SetEvent(wake_);
  return WaitFor([this, ticket] { return jobsDone_ >= ticket || finished_; }) &&
         jobsDone_ >= ticket;
}

void PlayerRun::SetSamples(signed char left, signed char right) {
  std::lock_guard<std::mutex> lock(mutex_);
  left_ = left;
  right_ = right;
}

void PlayerRun::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  SetEvent(wake_);
}

// Joins only after finished_ is seen, so the join is short. The joinable check lets a test and
// then the destructor both call this.
bool PlayerRun::WaitFinished() {
  bool done = WaitFor([this] { return finished_; });
  if (done && thread_.joinable()) thread_.join();
  return done;
}

int PlayerRun::frames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

int PlayerRun::hostKeys() {
  return static_cast<int>(HostKeysReceived());
}

namespace {

struct StrayDialogs {
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM param) {
  char className[16] = {};
  GetClassNameA(window, className, sizeof(className));
  if (std::strcmp(className, "#32770") == 0 && IsWindowVisible(window)) {
    reinterpret_cast<StrayDialogs*>(param)->windows.push_back(window);
  }
  return TRUE;
}

}  // namespace

void PlayerRun::AnswerStrayDialogs() {
  const DWORD thread = initThread_;
  if (thread == 0 || dialogsExpected_) return;
  StrayDialogs found;
  EnumThreadWindows(thread, CollectDialog, reinterpret_cast<LPARAM>(&found));
  for (HWND dialog : found.windows) {
    // A message box keeps its text in the static control 0xFFFF. The text
    // is asked for within a bound: the box's thread may be stuck.
    char text[256] = {};
    HWND label = GetDlgItem(dialog, 0xFFFF);
    DWORD_PTR copied = 0;
    if (label == nullptr ||
        !SendMessageTimeoutA(label, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 2000, &copied) ||
        copied == 0) {
      // Without a readable, non-empty label the dialog's title is reported instead.
      SendMessageTimeoutA(dialog, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 2000, &copied);
    }
    ADD_FAILURE() << "a message box or dialog came up on the player's thread: \"" << text << "\"";
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  }
}

bool PlayerRun::StopAsked() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

// Gives false once a stop is asked, leaving queued jobs unrun. The batch is swapped out and run
// without the lock, so a job may itself call SetSamples or frames. Jobs are counted together after
// the last of the batch.
bool PlayerRun::RunJobs() {
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return false;
    jobs.swap(jobs_);
  }
  for (auto& job : jobs) job();
  if (!jobs.empty()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobsDone_ += static_cast<int>(jobs.size());
    }
    changed_.notify_all();
  }
  return true;
}

void PlayerRun::FillSamples() {
  signed char left, right;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left = left_;
    right = right_;
  }
  for (int i = 0; i < 576; ++i) {
    // The cast keeps the bits: -128 is stored as 128, and 127 stays 127.
    module_->waveform[0][i] = static_cast<unsigned char>(left);
    module_->waveform[1][i] = static_cast<unsigned char>(right);
  }
}

void PlayerRun::CountFrame() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
  }
  changed_.notify_all();
}

int PlayerRun::RenderOnce() {
  FillSamples();
  int rendered = module_->onRender(module_);
  CountFrame();
  return rendered;
}

// The host's own loop. The test's jobs run in a pass that has no message
// to handle, right before its render call, as the player fills the
// waveform there.
bool PlayerRun::RenderOnInitThread() {
  // The hooks capture nothing and get the run back through the void pointer. Fill can ignore the
  // result of RunJobs because KeepGoing asks for the stop itself.
  struct Hooks {
    static void Fill(VisModule*, void* run) {
      static_cast<PlayerRun*>(run)->RunJobs();
      static_cast<PlayerRun*>(run)->FillSamples();
    }
    static bool KeepGoing(void* run) { return !static_cast<PlayerRun*>(run)->StopAsked(); }
    static void Rendered(VisModule*, double, void* run) {
      static_cast<PlayerRun*>(run)->CountFrame();
    }
  };
  return RunRenderLoop(module_, Hooks::Fill, Hooks::KeepGoing, this, Hooks::Rendered).quitMessage;
}

// The decoder thread renders while this one pumps messages and runs the jobs, so a job here can
// overlap a render call. Returns whether WM_QUIT was seen.
bool PlayerRun::RenderOnDecoderThread() {
  const bool decoderQuits = renderThread_ == RenderThread::DecoderQuits;
  std::atomic<bool> stopDecoder{false};
  std::atomic<bool> decoderDone{false};
  std::thread decoder([this, &stopDecoder, &decoderDone, decoderQuits] {
    while (!stopDecoder) {
      if (RenderOnce() != 0) break;
      Sleep(static_cast<DWORD>(module_->renderDelay));
    }
    if (decoderQuits) module_->onQuit(module_);
    decoderDone = true;
    SetEvent(wake_);
  });
  bool quitMessage = false;
  for (;;) {
    MSG message;
    bool quit = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (quit) {
      quitMessage = true;
      break;
    }
    if (!RunJobs()) break;
    // Sleeps without a timeout, so a new job or a stop request must set wake_ to be noticed.
    MsgWaitForMultipleObjects(1, &wake_, FALSE, INFINITE, QS_ALLINPUT);
  }
  stopDecoder = true;
  if (decoderQuits) {
    // The quit on the decoder thread may need this thread: it pumps until
    // the decoder thread is done, within a bound.
    const Clock::time_point deadline = Clock::now() + kTimeout;
    while (!decoderDone && Clock::now() < deadline) {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          quitMessage = true;
          // Keeps pumping after WM_QUIT, since the quit on the decoder thread may still need this
          // thread.
          continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      // The 100 ms limit lets the deadline be checked even when nothing arrives.
      MsgWaitForMultipleObjects(1, &wake_, FALSE, 100, QS_ALLINPUT);
    }
  }
  // This host joins its decoder thread without pumping messages: a render
  // call waiting for this thread must give up by itself.
  decoder.join();
  return quitMessage;
}

void PlayerRun::ThreadMain() {
  // Set before init, so that a dialog that blocks init can already be found by its thread.
  initThread_ = GetCurrentThreadId();
  host_ = CreateHostWindow(GetModuleHandleA(nullptr), "player");
  module_->hostWindow = host_;
  module_->libraryInstance = dll_.module();
  int result = module_->onInit(module_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    initDone_ = true;
    initResult_ = result;
  }
  changed_.notify_all();

  bool quitMessage = false;
  if (result == 0) {
    quitMessage =
        renderThread_ == RenderThread::Init ? RenderOnInitThread() : RenderOnDecoderThread();
    // With DecoderQuits the decoder thread has already made this call. After a failed init neither
    // render nor quit is called.
    if (renderThread_ != RenderThread::DecoderQuits) module_->onQuit(module_);
  }
  DestroyWindow(host_);
  {
    // The outcome is stored under the same lock as finished_, so whoever sees the run finished
    // under it sees the outcome too.
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    endedByQuit_ = quitMessage;
    quitCalled_ = result == 0;
  }
  changed_.notify_all();
}
