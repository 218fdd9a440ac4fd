#include "player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

LONG g_hostKeys = 0;

// The player's main window: it only counts the keys the plug-in passes on.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP) {
    InterlockedIncrement(&g_hostKeys);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateHost() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "ZarnTestPlayer";
  RegisterClassA(&windowClass);  // fails harmlessly once registered
  return CreateWindowExA(0, "ZarnTestPlayer", "player", WS_OVERLAPPEDWINDOW, 700, 500, 200, 100,
                         nullptr, nullptr, windowClass.hInstance, nullptr);
}

}  // namespace

bool PluginDll::Load(std::string* error) {
  const char* dir = std::getenv("ZARN_BUILD_DIR");
  if (dir == nullptr) {
    *error = "ZARN_BUILD_DIR is not set";
    return false;
  }
  std::string path = std::string("Z:") + dir + "/vis_zarn.dll";
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  module_ = LoadLibraryA(path.c_str());
  if (module_ == nullptr) {
    *error = "cannot load " + path + ", error " + std::to_string(GetLastError());
    return false;
  }
  using GetHeader = VisHeader*(__cdecl*)();
  auto getHeader = reinterpret_cast<GetHeader>(
      reinterpret_cast<void*>(GetProcAddress(module_, "winampVisGetHeader")));
  header_ = getHeader != nullptr ? getHeader() : nullptr;
  if (header_ == nullptr) {
    *error = "no header from winampVisGetHeader";
    Unload();
    return false;
  }
  return true;
}

void PluginDll::Unload() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
  header_ = nullptr;
}

PlayerRun::PlayerRun(const PluginDll& dll, int moduleIndex, RenderThread renderThread)
    : dll_(dll),
      module_(dll.header()->moduleAt(moduleIndex)),
      renderThread_(renderThread),
      wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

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

bool PlayerRun::WaitFrames(int count) {
  return WaitFor([this, count] { return frames_ >= count || finished_; }) && !finished_;
}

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
  return InterlockedCompareExchange(&g_hostKeys, 0, 0);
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
    // A message box keeps its text in the static control 0xFFFF.
    char text[256] = {};
    if (GetDlgItemTextA(dialog, 0xFFFF, text, sizeof(text)) == 0) {
      GetWindowTextA(dialog, text, sizeof(text));
    }
    ADD_FAILURE() << "a message box or dialog came up on the player's thread: \"" << text << "\"";
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  }
}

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

int PlayerRun::RenderOnce() {
  signed char left, right;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left = left_;
    right = right_;
  }
  for (int i = 0; i < 576; ++i) {
    module_->waveform[0][i] = static_cast<unsigned char>(left);
    module_->waveform[1][i] = static_cast<unsigned char>(right);
  }
  int rendered = module_->onRender(module_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
  }
  changed_.notify_all();
  return rendered;
}

bool PlayerRun::RenderOnInitThread() {
  for (;;) {
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return true;
      TranslateMessage(&message);
      DispatchMessageA(&message);
      continue;
    }
    if (!RunJobs()) return false;
    if (RenderOnce() != 0) return false;
    Sleep(static_cast<DWORD>(module_->renderDelay));
  }
}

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
          continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      MsgWaitForMultipleObjects(1, &wake_, FALSE, 100, QS_ALLINPUT);
    }
  }
  // This host joins its decoder thread without pumping messages: a render
  // call waiting for this thread must give up by itself.
  decoder.join();
  return quitMessage;
}

void PlayerRun::ThreadMain() {
  initThread_ = GetCurrentThreadId();
  host_ = CreateHost();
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
    if (renderThread_ != RenderThread::DecoderQuits) module_->onQuit(module_);
  }
  DestroyWindow(host_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    endedByQuit_ = quitMessage;
    quitCalled_ = result == 0;
  }
  changed_.notify_all();
}
