#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/plugin_messages.h"
#include "demo_run.h"
#include "player_session.h"
#include "ui/resource.h"

// The picture in a window, shown on the running system: the real plug-in
// in the stand-alone player under Wine, switched with its menu command as
// Alt+Enter switches it, dragged to another size, and started in a window
// from a kept choice. Every run names a folder of the test's own with
// --ini-dir. The prefix runs every program inside a 1024x768 virtual
// desktop, whose mode only a full-screen start changes.

namespace {

constexpr Size kFullScreenDefault = {640, 480};
constexpr Size kFirstClient = {640, 480};

std::string Play(const std::string& iniDir, int module, const std::string& rest) {
  return "--dll \"" + BuildPath("vis_zarn.dll") + "\" --module " + std::to_string(module) +
         " --ini-dir \"" + iniDir + "\" " + rest;
}

LONG Style(HWND window) { return GetWindowLongA(window, GWL_STYLE); }

// A window the user can move and resize: a caption and a sizing frame.
// Wine takes both away from the window of an exclusive full-screen mode.
bool Framed(HWND window) {
  const LONG style = Style(window);
  return (style & WS_CAPTION) == WS_CAPTION && (style & WS_THICKFRAME) != 0;
}

Size ClientSize(HWND window) {
  RECT rect = {};
  GetClientRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// The private bytes of another process (the committed private pages,
// PagefileUsage, as the tools' own memory readings take them).
SIZE_T PrivateBytes(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process, &counters, sizeof(counters))) return 0;
  return counters.PagefileUsage;
}

BOOL CALLBACK CountWindow(HWND window, LPARAM state) {
  auto* count = reinterpret_cast<std::pair<DWORD, int>*>(state);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == count->first) {
    ++count->second;
    EnumChildWindows(window, CountWindow, state);
  }
  return TRUE;
}

// The windows of a process, top-level and child: what Wine gives of its
// USER objects, since GetGuiResources answers 0 there for GDI and USER.
int WindowsOfProcess(DWORD process) {
  std::pair<DWORD, int> count(process, 0);
  EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&count));
  return count.second;
}

// The captures in 'dir', oldest first.
std::vector<std::string> Captures(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + "\\frame_*.png").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

class WindowedUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = DisplaySize();
    dir_ = FreshTestFolder();
  }
  void TearDown() override {
    EXPECT_EQ(FindWindowA(kPluginWindowClass, nullptr), nullptr) << "plug-in window left behind";
    EXPECT_EQ(DisplaySize(), desktop_) << "desktop mode not restored";
  }

  // The plug-in draws in a window: framed, ready, and the desktop left in
  // its own mode.
  bool InWindow(PlayerSession& player) {
    HWND window = player.ReadyWindow();
    return window != nullptr && Framed(window) && DisplaySize() == desktop_;
  }
  // The plug-in draws full screen in the default mode.
  bool FullScreen(PlayerSession& player) {
    HWND window = player.ReadyWindow();
    return window != nullptr && !Framed(window) && DisplaySize() == kFullScreenDefault;
  }

  // The menu command that Alt+Enter gives, and the wait for its kind.
  bool Switch(PlayerSession& player, bool toWindow) {
    HWND window = WindowOfProcess(player.Id(), false);
    if (window == nullptr) return false;
    PostMessageA(window, WM_COMMAND, IDM_WINDOWED, 0);
    return player.WaitUntil(kStepMs, [&] { return toWindow ? InWindow(player) : FullScreen(player); });
  }

  // Writes a kept choice into 'iniDir' as a user makes it: a start with
  // nothing kept, then either the menu command to a window or the Modes
  // dialog's 'mode', then Escape.
  void Keep(const std::string& iniDir, const std::string& mode) {
    CreateDirectoryA(iniDir.c_str(), nullptr);
    PlayerSession player;
    ASSERT_TRUE(player.Start(Play(iniDir, 0, "--signal sine --seconds 60"), "keep"));
    ASSERT_TRUE(player.WaitUntil(kStartMs, [&] { return FullScreen(player); }))
        << "the start with nothing kept was not full screen; boxes: " << player.boxes();
    if (mode.empty()) {
      ASSERT_TRUE(Switch(player, true)) << "the menu command did not give a window";
    } else {
      HWND window = player.ReadyWindow();
      ASSERT_NE(window, nullptr);
      ASSERT_EQ(player.PickMode(window, mode), "");
      ASSERT_TRUE(player.WaitUntil(kStepMs, [&] { return player.ReadyWindow() != nullptr; }));
    }
    DemoResult result = player.Quit();
    ASSERT_TRUE(result.finished) << "the player did not end after Escape";
    ASSERT_EQ(result.exitCode, 0u) << "stdout:\n" << result.out << "stderr:\n" << result.err;
    ASSERT_FALSE(ReadBytes(iniDir + "\\Plugins\\vis_zarn.ini").empty()) << "nothing kept";
  }

  Size desktop_;
  std::string dir_;
};

// A start from a kept window draws in a window at once, and its pictures
// are the pictures the same run draws full screen at the same size and
// depth, pixel for pixel, in each of the four modules. The capture reads
// the surface the window hands out after each render: in a window the
// render target, which holds the picture just drawn; full screen the back
// buffer, which after the flip holds the picture before. Picture N in a
// window is therefore capture N+1 full screen. (The player's last capture
// of a run is left out: it comes after the last picture.)
TEST_F(WindowedUnderWine, AKeptWindowStartsInAWindowAndDrawsTheFullScreenPictures) {
  const std::string windowed = dir_ + "\\windowed", full = dir_ + "\\full";
  ASSERT_NO_FATAL_FAILURE(Keep(windowed, ""));
  // The window's target is in the desktop's format, 32 bits here.
  ASSERT_NO_FATAL_FAILURE(Keep(full, " 640 x  480 x   32"));

  for (int module = 0; module < 4; ++module) {
    SCOPED_TRACE("module " + std::to_string(module));
    const std::string captures[2] = {windowed + "\\m" + std::to_string(module),
                                     full + "\\m" + std::to_string(module)};
    for (int kind = 0; kind < 2; ++kind) {
      CreateDirectoryA(captures[kind].c_str(), nullptr);
      PlayerSession player;
      ASSERT_TRUE(player.Start(Play(kind == 0 ? windowed : full, module,
                                    "--signal music --frames 45 --every 1 --capture \"" +
                                        captures[kind] + "\""),
                               kind == 0 ? "windowed" : "full"));
      bool framed = false, modeSet = false;
      player.WaitUntil(kStartMs, [&] {
        HWND window = WindowOfProcess(player.Id(), false);
        if (window != nullptr && IsWindowVisible(window) && Framed(window)) framed = true;
        if (DisplaySize() != desktop_) modeSet = true;
        return WaitForSingleObject(player.Process(), 0) == WAIT_OBJECT_0;
      });
      DemoResult result = player.Quit();
      ASSERT_TRUE(result.finished);
      ASSERT_EQ(result.exitCode, 0u) << "stdout:\n" << result.out << "stderr:\n" << result.err;
      if (kind == 0) {
        EXPECT_TRUE(framed) << "the kept window did not start in a window";
        EXPECT_FALSE(modeSet) << "a start in a window set a display mode";
      } else {
        EXPECT_TRUE(modeSet) << "the full-screen start left the desktop's mode";
      }
      EXPECT_NE(result.out.find("frames of 640x480 in "), std::string::npos) << result.out;
      ASSERT_EQ(CapturedFiles(captures[kind]), 45);
    }
    for (int picture = 10; picture <= 40; picture += 10) {
      char inWindowName[32], fullScreenName[32];
      std::snprintf(inWindowName, sizeof(inWindowName), "\\frame_%05d.png", picture);
      std::snprintf(fullScreenName, sizeof(fullScreenName), "\\frame_%05d.png", picture + 1);
      Picture inWindow, fullScreen;
      std::string error;
      ASSERT_TRUE(LoadPicture(captures[0] + inWindowName, &inWindow, &error)) << error;
      ASSERT_TRUE(LoadPicture(captures[1] + fullScreenName, &fullScreen, &error)) << error;
      ASSERT_EQ(inWindow.width, fullScreen.width) << picture;
      ASSERT_EQ(inWindow.height, fullScreen.height) << picture;
      size_t differing = 0;
      for (size_t i = 0; i < inWindow.rgb.size(); i += 3) {
        differing += !std::equal(&inWindow.rgb[i], &inWindow.rgb[i] + 3, &fullScreen.rgb[i]);
      }
      EXPECT_EQ(differing, 0u) << "picture " << picture
                               << ": pixels that differ between the window and full screen";
      EXPECT_GT(inWindow.LitCount(), 1000) << "picture " << picture << " is dark";
    }
  }
}

// Fifty switches each way in one run, all through the menu command: each
// lands in its kind, and the process's private bytes and windows stay
// flat after the first rounds. A switch keeps its DirectDraw object; one
// that made a new object each time grew by 3-7 MB a switch under Wine
// (Wine keeps the memory of every one released): from 136 MB after round 2
// to 387 MB. One surface of the window's size kept by mistake would add
// 1.2 MB a switch, over 100 MB. A switch that keeps the object rose by
// 1.5 MB over these 96 switches (2027-01-04); the bound leaves room for
// the heap's own steps.
constexpr double kSwitchGrowthBoundMb = 8.0;

TEST_F(WindowedUnderWine, FiftySwitchesEachWayKeepTheMemoryFlat) {
  PlayerSession player;
  ASSERT_TRUE(player.Start(Play(dir_, 1, "--signal sine --seconds 600"), "switches"));
  ASSERT_TRUE(player.WaitUntil(kStartMs, [&] { return FullScreen(player); }))
      << "the start with nothing kept was not full screen; boxes: " << player.boxes();
  std::vector<double> megabytes;
  int windowsAfterFirst = 0;
  DWORD guiAfterFirst[2] = {};
  for (int round = 1; round <= 50; ++round) {
    ASSERT_TRUE(Switch(player, true)) << "round " << round << ": no window after the command";
    ASSERT_TRUE(Switch(player, false)) << "round " << round << ": not full screen after it";
    megabytes.push_back(static_cast<double>(PrivateBytes(player.Process())) / 1048576.0);
    if (round == 1) {
      windowsAfterFirst = WindowsOfProcess(player.Id());
      guiAfterFirst[0] = GetGuiResources(player.Process(), GR_GDIOBJECTS);
      guiAfterFirst[1] = GetGuiResources(player.Process(), GR_USEROBJECTS);
    }
  }
  ASSERT_GT(megabytes[0], 0.0) << "GetProcessMemoryInfo gave nothing";
  // The highest reading from round 3 on, against the one after round 2.
  const double settled = megabytes[1];
  const double highest = *std::max_element(megabytes.begin() + 2, megabytes.end());
  EXPECT_LT(highest - settled, kSwitchGrowthBoundMb)
      << "private bytes: " << settled << " MB after round 2, up to " << highest
      << " MB in rounds 3-50";
  EXPECT_EQ(WindowsOfProcess(player.Id()), windowsAfterFirst) << "the process's windows";
  // Both answer 0 under Wine; on Windows they are the real counts.
  EXPECT_EQ(GetGuiResources(player.Process(), GR_GDIOBJECTS), guiAfterFirst[0]);
  EXPECT_EQ(GetGuiResources(player.Process(), GR_USEROBJECTS), guiAfterFirst[1]);
  std::printf("private bytes after round 1: %.1f MB, 2: %.1f, 10: %.1f, 30: %.1f, 50: %.1f; "
              "highest in rounds 3-50 %.1f (bound +%.0f); windows %d\n",
              megabytes[0], megabytes[1], megabytes[9], megabytes[29], megabytes[49], highest,
              kSwitchGrowthBoundMb, windowsAfterFirst);
  DemoResult result = player.Quit();
  ASSERT_TRUE(result.finished) << "the player did not end after Escape";
  EXPECT_EQ(result.exitCode, 0u) << "stdout:\n" << result.out << "stderr:\n" << result.err;
}

// A drag to another size, as the system sends it (WM_ENTERSIZEMOVE, the
// sizes, WM_EXITSIZEMOVE): the frames drawn during the drag keep the old
// size, and once it is let go the picture is drawn at the new client
// size.
TEST_F(WindowedUnderWine, AResizeByDragDrawsAtTheNewSizeOnceLetGo) {
  const std::string captures = dir_ + "\\frames";
  CreateDirectoryA(captures.c_str(), nullptr);
  PlayerSession player;
  ASSERT_TRUE(player.Start(
      Play(dir_, 3, "--signal music --seconds 600 --every 3 --capture \"" + captures + "\""),
      "resize"));
  ASSERT_TRUE(player.WaitUntil(kStartMs, [&] { return FullScreen(player); }))
      << "boxes: " << player.boxes();
  ASSERT_TRUE(Switch(player, true)) << "no window after the command";
  HWND window = player.ReadyWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ClientSize(window), kFirstClient) << "the first window's client size";

  // The picture of a capture written since 'after' (the newest is left
  // out: it may still be being written).
  auto newest = [&](size_t after, Picture* picture) {
    std::vector<std::string> names = Captures(captures);
    if (names.size() < after + 2) return false;
    std::string error;
    return LoadPicture(captures + "\\" + names[names.size() - 2], picture, &error);
  };
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutA(window, WM_ENTERSIZEMOVE, 0, 0, SMTO_ABORTIFHUNG, kSendMs,
                                  &answer));
  RECT frame = {};
  GetWindowRect(window, &frame);
  for (int step = 1; step <= 4; ++step) {
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + 40 * step,
                             frame.bottom - frame.top + 30 * step,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  }
  const Size dragged = ClientSize(window);
  ASSERT_EQ(dragged, (Size{kFirstClient.width + 160, kFirstClient.height + 120}));
  Picture during;
  size_t before = Captures(captures).size();
  ASSERT_TRUE(player.WaitUntil(kStepMs, [&] { return newest(before, &during); }))
      << "nothing was captured during the drag";
  EXPECT_EQ((Size{during.width, during.height}), kFirstClient)
      << "the surfaces were rebuilt before the drag was let go";

  ASSERT_TRUE(SendMessageTimeoutA(window, WM_EXITSIZEMOVE, 0, 0, SMTO_ABORTIFHUNG, kSendMs,
                                  &answer));
  Picture after;
  EXPECT_TRUE(player.WaitUntil(kStepMs, [&] {
    return newest(0, &after) && Size{after.width, after.height} == dragged;
  })) << "after the drag the picture is " << after.width << " x " << after.height << ", not "
      << Text(dragged);
  EXPECT_GT(after.LitCount(), 1000) << "the picture at the new size is dark";
  EXPECT_TRUE(InWindow(player)) << "the window is not ready after the drag";
  DemoResult result = player.Quit();
  ASSERT_TRUE(result.finished) << "the player did not end after Escape";
  EXPECT_EQ(result.exitCode, 0u) << "stdout:\n" << result.out << "stderr:\n" << result.err;
}

}  // namespace
