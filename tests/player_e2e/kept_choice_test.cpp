#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "base/plugin_messages.h"
#include "demo_run.h"
#include "ui/resource.h"

// The real plug-in in the stand-alone player, driven from this process as a
// user drives it: the Drivers menu's Modes item, a mode picked in the
// dialog's list, OK, Escape. The player names a folder of the test's own
// with --ini-dir, so that nothing is kept for any other test. Inside the
// prefix's virtual desktop every mode can be set, and the desktop window
// takes each mode's size for every process.

namespace {

constexpr DWORD kStartMs = 30000;  // the player's start, on a loaded machine
constexpr DWORD kStepMs = 20000;   // a menu, a dialog, a mode switch
constexpr DWORD kPollMs = 20;
constexpr DWORD kSendMs = 2000;
// A message box keeps its text in this static control.
constexpr int kMessageBoxText = 0xFFFF;

struct Size {
  LONG width = 0, height = 0;
  bool operator==(const Size& other) const {
    return width == other.width && height == other.height;
  }
};

std::string Text(const Size& size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}
void PrintTo(const Size& size, std::ostream* out) { *out << Text(size); }

// The display's size as this process sees it: Wine answers
// EnumDisplaySettings per process, but resizes the desktop window for all.
Size DisplaySize() {
  RECT rect = {};
  GetWindowRect(GetDesktopWindow(), &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

std::string WindowText(HWND window) {
  char text[256] = "";
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, kSendMs, &copied)) {
    return "";
  }
  return text;
}

std::string LastCapture(const std::string& dir) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + "\\frame_*.png").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  std::string last;
  do {
    if (last.empty() || std::strcmp(found.cFileName, last.c_str()) > 0) last = found.cFileName;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return dir + "\\" + last;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  unsigned char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  std::fclose(file);
  return bytes;
}

// One player run in a process of its own, with the steps a user takes.
class PlayerSession {
 public:
  bool Start(const std::string& arguments, const std::string& tag) {
    if (!demo_.Start(arguments, tag)) return false;
    id_ = GetProcessId(demo_.Handle());
    return true;
  }

  // Polls 'done' until it answers true, the player ends or 'ms' pass; a
  // message box the player shows meanwhile is noted and answered, so that
  // no run waits for a person.
  template <class Done>
  bool WaitUntil(DWORD ms, Done done) {
    const DWORD start = GetTickCount();
    for (;;) {
      AnswerMessageBox();
      if (done()) return true;
      if (GetTickCount() - start >= ms) return false;
      if (WaitForSingleObject(demo_.Handle(), kPollMs) == WAIT_OBJECT_0) return done();
    }
  }

  // The plug-in window once it answers that it is ready to draw.
  HWND ReadyWindow() {
    HWND window = WindowOfProcess(id_, false);
    DWORD_PTR ready = 0;
    if (window == nullptr ||
        !SendMessageTimeoutA(window, WM_D3D_IS_READY, 0, 0, SMTO_ABORTIFHUNG, kSendMs, &ready) ||
        ready != 1) {
      return nullptr;
    }
    return window;
  }

  // Opens a menu of the plug-in window as the keyboard does (Alt and the
  // menu's letter, then the item's letter) and waits for the dialog it
  // opens.
  HWND OpenFromMenu(HWND window, char menuKey, char itemKey) {
    PostMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, menuKey);
    if (!WaitUntil(kStepMs, [] {
          HWND popup = FindWindowA("#32768", nullptr);
          return popup != nullptr && IsWindowVisible(popup);
        })) {
      return nullptr;
    }
    // The menu's loop takes the key from the window's queue.
    PostMessageA(window, WM_CHAR, itemKey, 0);
    HWND dialog = nullptr;
    WaitUntil(kStepMs, [&] { return (dialog = WindowOfProcess(id_, true, window)) != nullptr; });
    return dialog;
  }

  // The Modes dialog: 'entry' picked in its list (as the dialog writes a
  // mode, "%4d x %4d x %4d"), then OK. An empty text when the dialog came
  // and took the pick, else what went wrong.
  std::string PickMode(HWND window, const std::string& entry) {
    HWND dialog = OpenFromMenu(window, 'd', 'm');
    if (dialog == nullptr) return "the Modes dialog did not open from the Drivers menu";
    HWND list = GetDlgItem(dialog, IDC_MODE_COMBO);
    if (list == nullptr) return "the dialog that opened has no mode list";
    DWORD_PTR index = static_cast<DWORD_PTR>(CB_ERR);
    SendMessageTimeoutA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(entry.c_str()), SMTO_ABORTIFHUNG, kSendMs, &index);
    if (static_cast<LRESULT>(index) == CB_ERR) {
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      return "the Modes dialog does not list \"" + entry + "\"";
    }
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(list, CB_SETCURSEL, index, 0, SMTO_ABORTIFHUNG, kSendMs, &ignored);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_MODE_COMBO, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(list));
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    if (!WaitUntil(kStepMs, [&] { return !IsWindow(dialog); })) return "the dialog stayed after OK";
    return "";
  }

  // Escape, as the user ends the run, and the run's result.
  DemoResult Quit() {
    HWND window = WindowOfProcess(id_, false);
    if (window != nullptr) {
      PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
      PostMessageA(window, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    }
    WaitUntil(kStartMs, [] { return false; });
    return demo_.Wait(1000);
  }

  const std::string& boxes() const { return boxes_; }

 private:
  void AnswerMessageBox() {
    HWND box = WindowOfProcess(id_, true);
    // The plug-in window's own dialogs are the steps' to answer (the About
    // box's labels have a message box's text id too).
    HWND plugin = WindowOfProcess(id_, false);
    if (box == nullptr || (plugin != nullptr && GetWindow(box, GW_OWNER) == plugin) ||
        GetDlgItem(box, kMessageBoxText) == nullptr) {
      return;
    }
    boxes_ += WindowText(GetDlgItem(box, kMessageBoxText)) + "\n";
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  }

  DemoProcess demo_;
  DWORD id_ = 0;
  std::string boxes_;
};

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

// A mode of another size and depth picked while the player captures: the
// captures before it are 640 x 480, the ones after it 800 x 600 (the
// player's copy of the frame takes the new surface's shape), and the run
// ends as any run does.
TEST_F(KeptChoiceUnderWine, CapturesFollowAModeChangedWhileTheyAreTaken) {
  const std::string captures = dir_ + "\\frames";
  CreateDirectoryA(captures.c_str(), nullptr);
  PlayerSession player;
  ASSERT_TRUE(player.Start(SinePlay(dir_) + " --every 5 --capture \"" + captures + "\"",
                           "mode_while_capturing"));
  HWND window = nullptr;
  ASSERT_TRUE(player.WaitUntil(kStartMs, [&] {
    return (window = player.ReadyWindow()) != nullptr && CapturedFiles(captures) >= 2;
  })) << "the plug-in was not drawing after " << kStartMs / 1000 << " s; boxes: "
      << player.boxes();
  const std::string before = LastCapture(captures);
  EXPECT_EQ(player.PickMode(window, " 800 x  600 x   32"), "");
  int changed = 0;
  EXPECT_TRUE(player.WaitUntil(kStepMs, [&] {
    if (DisplaySize() == Size{800, 600} && changed == 0) changed = CapturedFiles(captures);
    return changed > 0 && CapturedFiles(captures) >= changed + 4;
  })) << "no captures in 800 x 600; the display is " << Text(DisplaySize());
  DemoResult result = player.Quit();
  ASSERT_TRUE(result.finished) << "the player did not end after Escape";
  EXPECT_EQ(result.exitCode, 0u) << "stdout:\n" << result.out << "stderr:\n" << result.err;
  Picture first, last;
  std::string error;
  ASSERT_TRUE(LoadPicture(before, &first, &error)) << error;
  ASSERT_TRUE(LoadPicture(LastCapture(captures), &last, &error)) << error;
  EXPECT_EQ(first.width, 640);
  EXPECT_EQ(first.height, 480);
  EXPECT_EQ(last.width, 800);
  EXPECT_EQ(last.height, 600);
  EXPECT_GT(last.LitCount(), 1000) << "the last picture in 800 x 600 is dark";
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

}  // namespace
