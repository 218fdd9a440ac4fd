#pragma once

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "demo_run.h"

// A player run driven from the test's process as a user drives it: the
// plug-in window found and asked whether it draws, a menu opened from the
// keyboard, a mode picked in the Modes dialog, Escape. Shared by the test
// programs that start the player and steer it (player_e2e, windowed_wine).

constexpr DWORD kStartMs = 30000;  // the player's start, on a loaded machine
constexpr DWORD kStepMs = 20000;   // a menu, a dialog, a mode switch
constexpr DWORD kPollMs = 20;
constexpr DWORD kSendMs = 2000;

struct Size {
  LONG width = 0, height = 0;
  bool operator==(const Size& other) const {
    return width == other.width && height == other.height;
  }
  bool operator!=(const Size& other) const { return !(*this == other); }
};
std::string Text(const Size& size);
void PrintTo(const Size& size, std::ostream* out);

// The display's size as this process sees it: Wine answers
// EnumDisplaySettings per process, but resizes the desktop window for all.
Size DisplaySize();

// A window's text, asked with a bounded wait.
std::string WindowText(HWND window);
// The newest capture (frame_*.png) in 'dir', or an empty text.
std::string LastCapture(const std::string& dir);
std::vector<unsigned char> ReadBytes(const std::string& path);

class PlayerSession {
 public:
  bool Start(const std::string& arguments, const std::string& tag);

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
  HWND ReadyWindow();

  // Opens a menu of the plug-in window as the keyboard does (Alt and the
  // menu's letter, then the item's letter) and waits for the dialog it
  // opens.
  HWND OpenFromMenu(HWND window, char menuKey, char itemKey);

  // The Modes dialog: 'entry' picked in its list (as the dialog writes a
  // mode, "%4d x %4d x %4d"), then OK. An empty text when the dialog came
  // and took the pick, else what went wrong.
  std::string PickMode(HWND window, const std::string& entry);

  // Escape, as the user ends the run, and the run's result.
  DemoResult Quit();

  // The player's process while it runs.
  HANDLE Process() const { return demo_.Handle(); }
  DWORD Id() const { return id_; }
  const std::string& boxes() const { return boxes_; }

 private:
  void AnswerMessageBox();

  DemoProcess demo_;
  DWORD id_ = 0;
  std::string boxes_;
};
