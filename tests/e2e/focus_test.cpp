#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e_fixture.h"
#include "screen.h"

namespace {

constexpr char kOtherProgramFlag[] = "--zarn-other-program=";

std::string EventName(const char* what, DWORD testProcess) {
  return std::string("ZarnFocusTest") + what + std::to_string(testProcess);
}

// Started again with the flag, this program is another program: it shows a
// window of its own, takes the foreground, tells the test so, and ends when
// the test says (or, left alone, after half a minute). A process of its own
// and not a thread of the player's process, as in life: a thread would
// share the player's process-wide locks in Wine's window and display code,
// and the mode changes on activation then deadlocked now and then.
[[maybe_unused]] const bool g_ranAsOtherProgram = [] {
  const char* flag = std::strstr(GetCommandLineA(), kOtherProgramFlag);
  if (flag == nullptr) return false;
  const auto testProcess =
      static_cast<DWORD>(std::strtoul(flag + std::strlen(kOtherProgramFlag), nullptr, 10));
  HANDLE up = OpenEventA(EVENT_MODIFY_STATE, FALSE, EventName("Up", testProcess).c_str());
  HANDLE end = OpenEventA(SYNCHRONIZE, FALSE, EventName("End", testProcess).c_str());
  if (up == nullptr || end == nullptr) ExitProcess(2);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "ZarnOtherProgram";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "ZarnOtherProgram", "other program", WS_OVERLAPPEDWINDOW, 100,
                                100, 300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) ExitProcess(3);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetEvent(up);
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= 30000) break;
    if (MsgWaitForMultipleObjects(1, &end, FALSE, 30000 - elapsed, QS_ALLINPUT) == WAIT_OBJECT_0) {
      break;
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  DestroyWindow(window);
  ExitProcess(0);
}();

// Another program that takes the foreground while it runs; every wait on
// it is bounded.
class OtherProgram {
 public:
  OtherProgram()
      : up_(CreateEventA(nullptr, TRUE, FALSE, EventName("Up", GetCurrentProcessId()).c_str())),
        end_(CreateEventA(nullptr, TRUE, FALSE, EventName("End", GetCurrentProcessId()).c_str())) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof(path));
    char command[MAX_PATH + 64];
    std::snprintf(command, sizeof(command), "\"%s\" %s%lu", path, kOtherProgramFlag,
                  static_cast<unsigned long>(GetCurrentProcessId()));
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
      return;
    }
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    HANDLE waits[2] = {up_, process_};
    up = WaitForMultipleObjects(2, waits, FALSE, 10000) == WAIT_OBJECT_0;
  }
  ~OtherProgram() {
    SetEvent(end_);
    if (process_ != nullptr) {
      if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the other program did not end";
        TerminateProcess(process_, 9);
      }
      CloseHandle(process_);
    }
    CloseHandle(up_);
    CloseHandle(end_);
  }
  // True once its window is shown and has asked for the foreground.
  bool up = false;

 private:
  HANDLE up_, end_;
  HANDLE process_ = nullptr;
};

// Under Wine another program taking the focus minimizes the full-screen
// window and puts the desktop mode back; when the focus comes back to the
// player, Wine sets the mode again and the plug-in restores its window,
// which draws again. Coming back at once, before the plug-in's thread has
// even seen the focus go, the deactivation may arrive after the
// activation; the picture must come back all the same.
TEST_F(EndToEnd, FocusComingBackRestoresTheMinimizedWindow) {
  struct Case {
    const char* name;
    bool backOnceMinimized;
  };
  const Case cases[] = {
      {"back once the window was minimized", true},
      {"back at once", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRun run(*dll_, 0);
    run.SetSamples(-128, 127);
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 20, &window));
    {
      OtherProgram other;
      ASSERT_TRUE(other.up) << "the other program did not come up";
      if (c.backOnceMinimized) {
        ASSERT_TRUE(WaitUntil([&] { return IsIconic(window) != 0; }))
            << "the window was not minimized when the focus went";
        ASSERT_TRUE(run.WaitFrames(run.frames() + 10));
        EXPECT_TRUE(IsIconic(window)) << "restored while the other program has the focus";
      }
      SetForegroundWindow(run.hostWindow());
      // Silence draws one line where full-scale samples drew strokes.
      run.SetSamples(0, 0);
      // Each frame the back buffer is read; while it is lost (or still
      // holds the strokes) the picture is not back yet.
      Image image;
      std::string error = "not read";
      for (int frame = 0; frame < 200; ++frame) {
        ASSERT_TRUE(run.WaitFrames(run.frames() + 1));
        ASSERT_TRUE(run.OnPlayerThread([&] { error = ReadBackBuffer(&image); }));
        if (error.empty() && image.Count() > 500 && image.Count() < 2000) break;
      }
      EXPECT_EQ(IsIconic(window), 0) << "the window stayed minimized";
      ASSERT_EQ(error, "") << "the picture did not come back";
      EXPECT_GT(image.Count(), 500) << "nothing drawn after the restore";
      EXPECT_LT(image.Count(), 2000) << "the frame before the focus went is still there";
    }
    run.RequestStop();
    ASSERT_TRUE(run.WaitFinished());
  }
}

}  // namespace
