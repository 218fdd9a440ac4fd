#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "base/plugin_messages.h"
#include "demo_run.h"
#include "player_session.h"
#include "ui/resource.h"

// The real plug-in in the stand-alone player, driven from this process as a
// user drives it: the Drivers menu's Modes item, a mode picked in the
// dialog's list, OK, Escape. The player names a folder of the test's own
// with --ini-dir, so that nothing is kept for any other test. Inside the
// prefix's virtual desktop every mode can be set, and the desktop window
// takes each mode's size for every process.

namespace {

std::string SinePlay(const std::string& iniDir) {
  return "--dll \"" + BuildPath("vis_zarn.dll") + "\" --module 0 --signal sine --seconds 60" +
         (iniDir.empty() ? std::string() : " --ini-dir \"" + iniDir + "\"");
}

class KeptChoiceUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = DisplaySize();
    dir_ = FreshTestFolder();
  }
  void TearDown() override {
    EXPECT_EQ(FindWindowA(kPluginWindowClass, nullptr), nullptr) << "plug-in window left behind";
    EXPECT_EQ(DisplaySize(), desktop_) << "desktop mode not restored";
  }

  // A run that captures every fifth frame into 'name' under the test's
  // folder and is ended once a few pictures are there: the display's size
  // while it drew, the surface line the player printed, and how many pixels
  // of its last picture are lit.
  struct Drawn {
    Size display;
    std::string surface;  // "800x600 in ... (32-bit surface)"
    int width = 0, height = 0, lit = 0;
  };
  void RunAndLook(const std::string& iniDir, const std::string& name, Drawn* drawn) {
    const std::string captures = dir_ + "\\" + name;
    CreateDirectoryA(captures.c_str(), nullptr);
    PlayerSession player;
    ASSERT_TRUE(player.Start(SinePlay(iniDir) + " --every 5 --capture \"" + captures + "\"", name));
    ASSERT_TRUE(player.WaitUntil(kStartMs, [&] {
      return player.ReadyWindow() != nullptr && CapturedFiles(captures) >= 4;
    })) << name << ": the plug-in was not drawing after " << kStartMs / 1000 << " s; boxes: "
        << player.boxes();
    drawn->display = DisplaySize();
    DemoResult result = player.Quit();
    ASSERT_TRUE(result.finished) << name << ": the player did not end after Escape";
    ASSERT_EQ(result.exitCode, 0u) << name << "\nstdout:\n" << result.out << "stderr:\n"
                                   << result.err;
    const size_t at = result.out.find("frames of ");
    ASSERT_NE(at, std::string::npos) << name << ": no capture line in\n" << result.out;
    drawn->surface = result.out.substr(at + 10, result.out.find('\n', at) - at - 10);
    if (!drawn->surface.empty() && drawn->surface.back() == '\r') drawn->surface.pop_back();
    Picture picture;
    std::string error;
    ASSERT_TRUE(LoadPicture(LastCapture(captures), &picture, &error)) << error;
    drawn->width = picture.width;
    drawn->height = picture.height;
    drawn->lit = picture.LitCount();
  }

  Size desktop_;
  std::string dir_;
};

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The mode picked in the dialog is the first one of the next run; a kept
// file that is damaged gives the start that nothing kept gives.
TEST_F(KeptChoiceUnderWine, TheModePickedIsTheNextStartsAndADamagedFileGivesTheDefault) {
  const std::string kept = dir_ + "\\Plugins\\vis_zarn.ini";
  {
    PlayerSession player;
    ASSERT_TRUE(player.Start(SinePlay(dir_), "pick"));
    HWND window = nullptr;
    ASSERT_TRUE(player.WaitUntil(kStartMs, [&] { return (window = player.ReadyWindow()) != nullptr; }))
        << "the plug-in was not ready after " << kStartMs / 1000 << " s; boxes: " << player.boxes();
    EXPECT_EQ(DisplaySize(), (Size{640, 480})) << "with nothing kept the start is 640 x 480";
    const std::string failure = player.PickMode(window, " 800 x  600 x   32");
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(player.WaitUntil(kStepMs, [&] {
      return DisplaySize() == Size{800, 600} && player.ReadyWindow() != nullptr;
    })) << "after OK the display is " << Text(DisplaySize()) << ", not 800 x 600";
    DemoResult result = player.Quit();
    ASSERT_TRUE(result.finished) << "the player did not end after Escape";
    EXPECT_EQ(result.exitCode, 0u) << "stdout:\n" << result.out << "stderr:\n" << result.err;
  }
  const std::vector<unsigned char> record = ReadBytes(kept);
  ASSERT_FALSE(record.empty()) << "nothing was kept in " << kept;
  const std::string text(record.begin(), record.end());

  Drawn drawn;
  ASSERT_NO_FATAL_FAILURE(RunAndLook(dir_, "again", &drawn));
  EXPECT_EQ(drawn.display, (Size{800, 600})) << "the kept mode was not the start's; the file:\n"
                                              << text;
  EXPECT_TRUE(StartsWith(drawn.surface, "800x600 ") && EndsWith(drawn.surface, "(32-bit surface)"))
      << "the player drew on " << drawn.surface;
  EXPECT_EQ(drawn.width, 800);
  EXPECT_GT(drawn.lit, 1000) << "the last picture in the kept mode is dark";
  EXPECT_EQ(ReadBytes(kept), record) << "a start in the kept mode rewrote the file";

  struct Damage {
    const char* name;
    std::vector<unsigned char> bytes;  // written as the file; none: a folder of that name
  };
  // The record as the plug-in wrote it, without its last line end: a file
  // cut there still names every value.
  std::vector<unsigned char> cut(record.begin(), record.end() - 2);
  // The whole record with a line of control and high bytes after it, in
  // the form of a key the reader would pass over.
  std::vector<unsigned char> binary = record;
  for (int b = 1; b < 256; b += 3) {
    if (b != '\r' && b != '\n' && b != '=') binary.push_back(static_cast<unsigned char>(b));
    if (b == 127) binary.push_back('=');
  }
  binary.push_back('\r');
  binary.push_back('\n');
  const Damage damages[] = {
      {"cut", cut},
      {"binary", binary},
      {"folder", {}},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    DeleteFileA(kept.c_str());
    RemoveDirectoryA(kept.c_str());
    if (damage.bytes.empty()) {
      ASSERT_TRUE(CreateDirectoryA(kept.c_str(), nullptr));
    } else {
      ASSERT_TRUE(WriteFileBytes(kept, damage.bytes));
    }
    Drawn fallback;
    ASSERT_NO_FATAL_FAILURE(RunAndLook(dir_, damage.name, &fallback));
    EXPECT_EQ(fallback.display, (Size{640, 480}));
    EXPECT_TRUE(StartsWith(fallback.surface, "640x480 ") &&
                EndsWith(fallback.surface, "(16-bit surface)"))
        << "the player drew on " << fallback.surface;
    EXPECT_GT(fallback.lit, 1000) << "the last picture in 640 x 480 is dark";
    // Nothing changed, so nothing was written over the damage.
    if (damage.bytes.empty()) {
      EXPECT_NE(GetFileAttributesA(kept.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    } else {
      EXPECT_EQ(ReadBytes(kept), damage.bytes);
    }
  }
  RemoveDirectoryA(kept.c_str());
}

// The About box, opened from the Help menu, gives the version of the
// library's version record.
TEST_F(KeptChoiceUnderWine, TheAboutBoxShowsTheLibrarysVersion) {
  const std::string dll = BuildPath("vis_zarn.dll");
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &handle);
  ASSERT_GT(size, 0u) << "no version record in " << dll;
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  char version[32];
  std::snprintf(version, sizeof(version), "Zarn %u.%u.%u,", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS));

  PlayerSession player;
  ASSERT_TRUE(player.Start(SinePlay(""), "about"));
  HWND window = nullptr;
  ASSERT_TRUE(player.WaitUntil(kStartMs, [&] { return (window = player.ReadyWindow()) != nullptr; }))
      << "the plug-in was not ready; boxes: " << player.boxes();
  HWND about = player.OpenFromMenu(window, 'h', 'a');
  ASSERT_NE(about, nullptr) << "the About box did not open from the Help menu";
  std::string texts;
  for (HWND child = GetWindow(about, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    texts += "[" + WindowText(child) + "]";
  }
  EXPECT_NE(texts.find(std::string("[") + version), std::string::npos)
      << "expected a line starting \"" << version << "\", the box holds " << texts;
  PostMessageA(about, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(player.WaitUntil(kStepMs, [&] { return !IsWindow(about); }))
      << "the About box stayed after OK";
  DemoResult result = player.Quit();
  EXPECT_TRUE(result.finished) << "the player did not end after Escape";
  EXPECT_EQ(result.exitCode, 0u) << "stdout:\n" << result.out << "stderr:\n" << result.err;
}

bool InAWindow(HWND window) {
  return (GetWindowLongA(window, GWL_STYLE) & WS_THICKFRAME) != 0;
}

// Alt+Enter as the keyboard delivers it: the Alt bit (29) set.
void PressAltEnter(HWND window) {
  PostMessageA(window, WM_SYSKEYDOWN, VK_RETURN, (1L << 29) | 0x001C0001);
  PostMessageA(window, WM_SYSKEYUP, VK_RETURN, (1L << 29) | 0xC01C0001);
}

// Alt+Enter and the menu item switch between full screen and a window
// while the plug-in draws; the window is kept, and the next start draws in
// it on the desktop as it is, with the player's captures of the surface
// the plug-in presents from.
TEST_F(KeptChoiceUnderWine, AltEnterPutsThePictureInAWindowAndTheNextStartThere) {
  const std::string kept = dir_ + "\\Plugins\\vis_zarn.ini";
  {
    PlayerSession player;
    ASSERT_TRUE(player.Start(SinePlay(dir_), "switch"));
    HWND window = nullptr;
    ASSERT_TRUE(player.WaitUntil(kStartMs, [&] { return (window = player.ReadyWindow()) != nullptr; }))
        << "the plug-in was not ready; boxes: " << player.boxes();
    EXPECT_EQ(DisplaySize(), (Size{640, 480})) << "full screen is the start with nothing kept";
    EXPECT_FALSE(InAWindow(window));

    PressAltEnter(window);
    EXPECT_TRUE(player.WaitUntil(kStepMs, [&] {
      return InAWindow(window) && player.ReadyWindow() != nullptr && DisplaySize() == desktop_;
    })) << "after Alt+Enter: display " << Text(DisplaySize()) << ", window style 0x" << std::hex
        << GetWindowLongA(window, GWL_STYLE);
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);

    PressAltEnter(window);
    EXPECT_TRUE(player.WaitUntil(kStepMs, [&] {
      return !InAWindow(window) && player.ReadyWindow() != nullptr && DisplaySize() == Size{640, 480};
    })) << "after the second Alt+Enter: display " << Text(DisplaySize());

    PostMessageA(window, WM_COMMAND, IDM_WINDOWED, 0);
    EXPECT_TRUE(player.WaitUntil(kStepMs, [&] {
      return InAWindow(window) && player.ReadyWindow() != nullptr && DisplaySize() == desktop_;
    })) << "after the menu command: display " << Text(DisplaySize());
    DemoResult result = player.Quit();
    ASSERT_TRUE(result.finished) << "the player did not end after Escape";
    EXPECT_EQ(result.exitCode, 0u) << "stdout:\n" << result.out << "stderr:\n" << result.err;
  }
  const std::vector<unsigned char> record = ReadBytes(kept);
  const std::string text(record.begin(), record.end());
  EXPECT_NE(text.find("Windowed=1\r\n"), std::string::npos) << "the window was not kept:\n" << text;

  Drawn drawn;
  ASSERT_NO_FATAL_FAILURE(RunAndLook(dir_, "windowed", &drawn));
  EXPECT_EQ(drawn.display, desktop_) << "a start in a window set a display mode";
  EXPECT_TRUE(StartsWith(drawn.surface, "640x480 ") && EndsWith(drawn.surface, "(32-bit surface)"))
      << "the player drew on " << drawn.surface;
  EXPECT_EQ(drawn.width, 640);
  EXPECT_EQ(drawn.height, 480);
  EXPECT_GT(drawn.lit, 1000) << "the last picture in the window is dark";
}

}  // namespace
