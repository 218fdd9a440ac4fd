#include "player.h"

#include <cstdlib>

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

PlayerRun::PlayerRun(const PluginDll& dll, int moduleIndex)
    : dll_(dll), module_(dll.header()->moduleAt(moduleIndex)) {}

PlayerRun::~PlayerRun() {
  if (thread_.joinable()) {
    RequestStop();
    thread_.join();
  }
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
  return WaitFor([this, ticket] { return jobsDone_ >= ticket || finished_; }) &&
         jobsDone_ >= ticket;
}

void PlayerRun::SetSamples(signed char left, signed char right) {
  std::lock_guard<std::mutex> lock(mutex_);
  left_ = left;
  right_ = right;
}

void PlayerRun::RequestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = true;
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

void PlayerRun::ThreadMain() {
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
    for (;;) {
      MSG message;
      if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          quitMessage = true;
          break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
        continue;
      }
      std::deque<std::function<void()>> jobs;
      signed char left, right;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) break;
        jobs.swap(jobs_);
        left = left_;
        right = right_;
      }
      for (auto& job : jobs) job();
      if (!jobs.empty()) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          jobsDone_ += static_cast<int>(jobs.size());
        }
        changed_.notify_all();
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
      if (rendered != 0) break;
      Sleep(static_cast<DWORD>(module_->renderDelay));
    }
    module_->onQuit(module_);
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
