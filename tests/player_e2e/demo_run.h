#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/build_path.h"

// One run of zarn_demo.exe in a process of its own, with its output kept.
struct DemoResult {
  bool finished = false;  // false: it was still running at the time-out and was ended
  unsigned long exitCode = 0;
  std::string out, err;
  std::vector<std::string> ErrLines() const;
};

// A run of the demo that has been started and is waited for later.
class DemoProcess {
 public:
  // 'tag' names the files that keep its output, so that runs side by side
  // keep theirs apart.
  // 'program' is the built zarn_demo.exe unless given.
  bool Start(const std::string& arguments, const std::string& tag = "run",
             const std::string& program = "");
  // Waits at most 'timeoutMs'; a run still going then is ended.
  DemoResult Wait(unsigned long timeoutMs = 90000);
  // The process while it runs (null before Start and after Wait).
  void* Handle() const { return process_; }
  ~DemoProcess();

 private:
  void* process_ = nullptr;
  std::string outPath_, errPath_, startError_;
};

// Runs the demo with 'arguments', waiting at most 'timeoutMs'.
DemoResult RunDemo(const std::string& arguments, unsigned long timeoutMs = 90000,
                   const std::string& program = "");

// A picture decoded from a PNG file with stb_image.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool Lit(int x, int y) const;
  int LitCount() const;
};
bool LoadPicture(const std::string& path, Picture* picture, std::string* error);

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
// The UTF-16 form of a UTF-8 path, for the wide file calls.
std::wstring Wide(const std::string& utf8);
void RemoveDirectoryTree(const std::string& path);
// An empty folder of the build tree for the running test's files,
// player_e2e/<test name>, made anew.
std::string FreshTestFolder();
// How many captures (frame_*.png) 'dir' holds.
int CapturedFiles(const std::string& dir);

// A window of process 'process': with 'dialog', a visible dialog (owned by
// 'owner' when one is given), else the plug-in window. Null when there is
// none.
HWND WindowOfProcess(DWORD process, bool dialog, HWND owner = nullptr);
