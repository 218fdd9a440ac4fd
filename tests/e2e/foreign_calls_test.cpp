#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

// The plug-in window's own messages: the queries any sender may make, the
// hand-over of a frame, and the messages a context sends its window.
constexpr UINT kPrivateMessages[] = {2024, 2025, 2026, 2027, 3024, 3025, 3026, 3027, 3028};

// Reads as a ready, active, unpaused context of 'window' whose object
// pointers point nowhere: the worst a stranger can hand the window.
DWORD g_lookalike[64];

std::vector<LPARAM> Junk(HWND window) {
  for (DWORD& word : g_lookalike) word = 0x0BADF00D;
  g_lookalike[0] = 4 | 8;  // RUN_ZBUFFER | RUN_ACTIVE
  g_lookalike[1] = 31;     // READY_ALL
  g_lookalike[2] = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window));
  g_lookalike[3] = 0;  // no pause
  return {1, static_cast<LPARAM>(0xDEADBEEF), static_cast<LPARAM>(0x7FFE0000),
          reinterpret_cast<LPARAM>(g_lookalike)};
}

// Posts and sends every private message with every junk value; the number
// of messages that could not be delivered.
int SendJunk(HWND window) {
  int undelivered = 0;
  for (UINT message : kPrivateMessages) {
    for (LPARAM junk : Junk(window)) {
      if (!PostMessageA(window, message, static_cast<WPARAM>(junk), junk)) ++undelivered;
      DWORD_PTR result = 0;
      if (!SendMessageTimeoutA(window, message, static_cast<WPARAM>(junk), junk,
                               SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000, &result)) {
        ++undelivered;
      }
    }
  }
  return undelivered;
}

constexpr char kStrangerFlag[] = "--zarn-junk-to=";

// Started again with the flag, this program is a stranger: another process
// that sends the plug-in window junk and ends before any test runs.
[[maybe_unused]] const bool g_ranAsStranger = [] {
  const char* flag = std::strstr(GetCommandLineA(), kStrangerFlag);
  if (flag == nullptr) return false;
  auto window = reinterpret_cast<HWND>(
      static_cast<UINT_PTR>(std::strtoul(flag + std::strlen(kStrangerFlag), nullptr, 16)));
  ExitProcess(SendJunk(window) == 0 ? 0 : 1);
}();

// Runs the stranger and waits for it within a bound; its exit code, or a
// description of what went wrong.
std::string RunStranger(HWND window) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof(path));
  char command[MAX_PATH + 64];
  std::snprintf(command, sizeof(command), "\"%s\" %s%lx", path, kStrangerFlag,
                static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return "cannot start the stranger, error " + std::to_string(GetLastError());
  }
  std::string outcome;
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 9);
    outcome = "the stranger did not end";
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    outcome = "exit code " + std::to_string(code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return outcome;
}

// Junk pointers in every private message, from another thread of the
// player's process and from another process, leave the plug-in running and
// drawing.
TEST_F(EndToEnd, JunkFromOtherThreadsAndProcessesLeavesThePluginDrawing) {
  PlayerRun run(*dll_, 0);
  HWND window = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 20, &window));

  EXPECT_EQ(SendJunk(window), 0) << "junk not delivered from this thread";
  EXPECT_EQ(RunStranger(window), "exit code 0");
  // Two passes of the player's loop: every posted message has been handled.
  ASSERT_TRUE(run.OnPlayerThread([] {})) << "the player's run ended";
  ASSERT_TRUE(run.OnPlayerThread([] {}));

  ASSERT_EQ(PluginWindow(), window) << "the plug-in window went";
  DWORD_PTR ready = 0;
  EXPECT_TRUE(SendMessageTimeoutA(window, 2024, 0, 0, SMTO_ABORTIFHUNG, 5000, &ready))
      << "the window does not answer";
  EXPECT_EQ(ready, 1u) << "the context is no longer attached and ready";
  // Silence drew one line; full-scale samples now draw strokes everywhere.
  run.SetSamples(-128, 127);
  ASSERT_TRUE(run.WaitFrames(run.frames() + 5));
  Image image;
  std::string error = "not run";
  ASSERT_TRUE(run.OnPlayerThread([&] { error = ReadBackBuffer(&image); }));
  ASSERT_EQ(error, "");
  EXPECT_GT(image.Count(), 100000) << "the new samples were not drawn";
  run.RequestStop();
  ASSERT_TRUE(run.WaitFinished());
  EXPECT_TRUE(run.quitCalled());
}

// A host that calls render from its decoder thread while the thread that
// called init only pumps messages: hundreds of frames are drawn, and the
// run ends cleanly whether Escape ends the plug-in in the middle of them or
// the host stops by joining its decoder thread without pumping.
TEST_F(EndToEnd, RenderCallsFromADecoderThreadEndCleanly) {
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "the host stops");
    PlayerRun run(*dll_, 0, PlayerRun::RenderThread::Decoder);
    run.SetSamples(-128, 127);
    ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 300));
    Image image;
    std::string error = "not run";
    ASSERT_TRUE(run.OnPlayerThread([&] { error = ReadBackBuffer(&image); }));
    ASSERT_EQ(error, "");
    EXPECT_GT(image.Count(), 100000) << "the decoder's frames were not drawn";
    HWND window = PluginWindow();
    ASSERT_NE(window, nullptr);

    if (escape) {
      PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    } else {
      run.RequestStop();
    }
    ASSERT_TRUE(run.WaitFinished()) << "the host did not end";
    EXPECT_EQ(run.endedByQuitMessage(), escape);
    EXPECT_TRUE(run.quitCalled());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(PluginWindow(), nullptr);
  }
}

}  // namespace
