#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "demo_run.h"

// Another program hides the plug-in window (ShowWindow SW_HIDE) while the
// player captures: Wine puts the desktop's mode back and the plug-in's
// surfaces are lost until the window is restored. The frames due
// meanwhile were never shown; the player skips them with one line and
// goes on capturing once the window is back, and the run ends as any run
// does, with status 0.

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Waits until 'done' answers true or 'process' ends, at most 'ms'; true
// when 'done' answered true.
template <class Done>
bool WaitUntil(HANDLE process, DWORD ms, Done done) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    if (done()) return true;
    if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0) return done();
  }
  return done();
}

constexpr char kLostLine[] = "not captured: the plug-in's surfaces are lost";
constexpr long kFrameBytes = 640 * 480 * 3;

long FileBytes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<long>(data.nFileSizeLow);
}

// The number in "wrote N frames" of the raw video's summary line, else -1.
long WrittenFrames(const std::string& out) {
  size_t at = out.find("wrote ");
  return at == std::string::npos ? -1 : std::strtol(out.c_str() + at + 6, nullptr, 10);
}

TEST(HiddenPluginWindow, ACaptureSkipsTheFramesOfAHiddenWindowAndGoesOnWhenItIsBack) {
  std::string dir = FreshTestFolder();
  const std::string raw = dir + "\\frames.rgb";
  struct Case {
    const char* name;
    std::string output;  // the capture's options
    bool rawVideo;
  };
  const Case cases[] = {
      {"PNG files", "--capture \"" + dir + "\"", false},
      {"raw video", "--raw-video \"" + raw + "\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Frames captured so far: files, or whole frames in the raw video.
    auto captured = [&] {
      return c.rawVideo ? static_cast<int>(FileBytes(raw) / kFrameBytes) : CapturedFiles(dir);
    };
    DemoProcess demo;
    ASSERT_TRUE(demo.Start("--module 0 --signal sine --seconds 60 --every 5 " + c.output,
                           "hidden_window"));
    HANDLE process = demo.Handle();
    DWORD processId = GetProcessId(process);
    HWND own = nullptr;
    bool started = WaitUntil(process, 30000, [&] {
      own = WindowOfProcess(processId, false);
      return own != nullptr && captured() > 0;
    });
    ASSERT_TRUE(started) << "the player's plug-in window did not come within 30 s";

    ShowWindow(own, SW_HIDE);
    bool lostSaid =
        WaitUntil(process, 20000, [&] { return Contains(demo.ErrSoFar(), kLostLine); });

    // The user brings the window back, as after a focus loss.
    ShowWindow(own, SW_RESTORE);
    SetForegroundWindow(own);
    int before = captured();
    bool capturedAgain = WaitUntil(process, 20000, [&] { return captured() >= before + 10; });

    PostMessageA(own, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    WaitUntil(process, 30000, [&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; });
    DemoResult result = demo.Wait(10000);

    EXPECT_TRUE(lostSaid) << "no line about the lost frames within 20 s; stderr:\n" << result.err;
    EXPECT_TRUE(capturedAgain) << "the player captured " << captured() - before
                               << " pictures after the window came back, not 10";
    EXPECT_TRUE(result.finished) << "the player did not end after Escape";
    EXPECT_EQ(result.exitCode, 0u) << "stdout:\n" << result.out << "stderr:\n" << result.err;
    int lostLines = 0;
    for (const std::string& line : result.ErrLines()) {
      if (Contains(line, kLostLine)) {
        ++lostLines;
      } else {
        ADD_FAILURE() << "unexpected line on stderr: " << line;
      }
    }
    EXPECT_EQ(lostLines, 1) << result.err;
    EXPECT_TRUE(Contains(result.out, "frames due were not shown")) << result.out;
    if (c.rawVideo) {
      // The skipped frames hold the picture before them: the video keeps
      // the length the summary gives, whole frames only.
      EXPECT_TRUE(Contains(result.out, "the raw video repeats the frame before")) << result.out;
      EXPECT_EQ(FileBytes(raw), WrittenFrames(result.out) * kFrameBytes) << result.out;
    }
    EXPECT_EQ(FindWindowA("ZarnWinampPlugin", nullptr), nullptr) << "plug-in window left behind";
  }
}

}  // namespace
