/*
 * Starts the demo as a child process with its output sent to files, then gives tests the means to
 * judge the run: exit code, text, decoded pictures, capture counts and windows. Start opens the
 * output files and launches the process; Wait must follow to collect the result, and it reads the
 * files only once the process is done with. The folder helpers prepare a clean place for captures
 * before a run.
 */
#include "demo_run.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "base/plugin_messages.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace {

// A file that cannot be opened gives the same empty text as an empty one. Binary mode keeps "\r\n"
// as written.
std::string ReadText(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// The handle must be inheritable for the child to write through it. CREATE_ALWAYS empties the file
// an earlier run with the same tag left.
HANDLE Inheritable(const std::string& path) {
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::vector<std::string> DemoResult::ErrLines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < err.size()) {
    // A last line without '\n' counts too: "a\r\n\nb" gives "a" and "b", the empty line being
    // dropped.
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Wine's sound back-end talks on the same stream when it looks for a
    // device; those lines are not the program's.
    if (!line.empty() && line.rfind("ALSA lib", 0) != 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool DemoProcess::Start(const std::string& arguments, const std::string& tag,
                        const std::string& program) {
  outPath_ = BuildPath("player_e2e/" + tag + "_stdout.txt");
  errPath_ = BuildPath("player_e2e/" + tag + "_stderr.txt");
  CreateDirectoryA(BuildPath("player_e2e").c_str(), nullptr);
  HANDLE out = Inheritable(outPath_), err = Inheritable(errPath_);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::string command =
      "\"" + (program.empty() ? BuildPath("tools/zarn_demo.exe") : program) + "\" " + arguments;
  // The command line in UTF-8, handed on as the wide one a shell passes.
  int length = MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, nullptr, 0);
  // The length includes the terminating null. The buffer is writable because CreateProcessW may
  // modify its command line.
  std::vector<wchar_t> line(static_cast<size_t>(length > 0 ? length : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, line.data(), length);
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process);
  // The child has its own inherited copies by now; these are closed whether or not it started.
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    startError_ = "CreateProcess failed: " + std::to_string(GetLastError());
    return false;
  }
  CloseHandle(process.hThread);
  process_ = process.hProcess;
  return true;
}

// On a time-out exitCode stays 0, so a caller must check finished as well. After a failed Start,
// err carries the reason.
DemoResult DemoProcess::Wait(unsigned long timeoutMs) {
  DemoResult result;
  if (process_ == nullptr) {
    result.err = startError_.empty() ? "not started" : startError_;
    return result;
  }
  if (WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0) {
    result.finished = true;
    GetExitCodeProcess(process_, &result.exitCode);
  } else {
    // The run this test started: end it, so that the next one can start.
    TerminateProcess(process_, 99);
    // TerminateProcess only requests the end; the wait lets the process go before its output files
    // are read.
    WaitForSingleObject(process_, 10000);
  }
  CloseHandle(process_);
  process_ = nullptr;
  result.out = ReadText(outPath_);
  result.err = ReadText(errPath_);
  return result;
}

DemoProcess::~DemoProcess() {
  // A test that leaves early on a failed assertion still ends its player here.
  if (process_ != nullptr) Wait(0);
}

DemoResult RunDemo(const std::string& arguments, unsigned long timeoutMs,
                   const std::string& program) {
  DemoProcess process;
  // The result of Start can be ignored, since Wait reports a failed start. Every call shares the
  // tag "run", so these runs must not overlap.
  process.Start(arguments, "run", program);
  return process.Wait(timeoutMs);
}

bool Picture::Lit(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  // Three bytes a pixel, rows from the top: at width 640, pixel (2, 1) starts at (640 + 2) * 3 =
  // 1926.
  const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  // One channel above 24 is enough: (0, 0, 25) is lit, (24, 24, 24) is dark.
  return p[0] > 24 || p[1] > 24 || p[2] > 24;
}

int Picture::LitCount() const {
  int count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) count += Lit(x, y);
  }
  return count;
}

bool LoadPicture(const std::string& path, Picture* picture, std::string* error) {
  int channels = 0;
  // The final 3 makes stb_image deliver RGB whatever the file holds, which the size computed below
  // relies on; 'channels' gets the file's own count.
  unsigned char* pixels = stbi_load(path.c_str(), &picture->width, &picture->height, &channels, 3);
  if (pixels == nullptr) {
    *error = "cannot decode " + path + ": " + stbi_failure_reason();
    return false;
  }
  picture->rgb.assign(pixels, pixels + static_cast<size_t>(picture->width) * picture->height * 3);
  stbi_image_free(pixels);
  return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; it also flushes, so
  // its failure means lost data.
  return std::fclose(file) == 0 && ok;
}

namespace {

// A folder's tree by its wide names: the tests make folders outside the
// ANSI code page, which the ANSI calls cannot name.
void RemoveWideTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following "." or ".." would recurse into the same folder or climb out of the tree.
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveWideTree(path + L"\\" + name);
      } else {
        DeleteFileW((path + L"\\" + name).c_str());
      }
    } while (FindNextFileW(find, &found));
    // The search is closed before the folder is removed, as an open one can hold the folder;
    // removal also needs it empty, hence contents first.
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

std::wstring Wide(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  // The count includes the null: "abc" gives 4 and is trimmed to 3 below. 0 is a failed
  // conversion, 1 an empty text.
  if (length <= 1) return L"";
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

void RemoveDirectoryTree(const std::string& path) {
  const std::wstring wide = Wide(path);
  // An empty path would search "\*", the root of the current drive, and delete from there.
  if (!wide.empty()) RemoveWideTree(wide);
}

std::string FreshTestFolder() {
  // Needs a running test, as current_test_info is null outside one. The suite's name is not part
  // of the path, so tests of the same name share a folder.
  std::string dir = BuildPath("player_e2e/" +
                              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  RemoveDirectoryTree(dir);
  CreateDirectoryA(BuildPath("player_e2e").c_str(), nullptr);
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

int CapturedFiles(const std::string& dir) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + "\\frame_*.png").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    ++count;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return count;
}

namespace {

struct Search {
  DWORD process;
  HWND owner;       // for dialogs: the owner wanted, or null for any
  bool dialog;      // a visible dialog, else the plug-in window
  HWND found;
};

// Returning TRUE goes on to the next top-level window, FALSE stops at the first match.
BOOL CALLBACK TakeMatch(HWND window, LPARAM searchPointer) {
  auto* search = reinterpret_cast<Search*>(searchPointer);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[64] = "";
  GetClassNameA(window, name, sizeof(name));
  if (process != search->process) return TRUE;
  // "#32770" is the system's dialog class. Only dialogs must be visible; a hidden plug-in window
  // still matches. The process check above rules out windows of the same class elsewhere.
  if (search->dialog ? std::strcmp(name, "#32770") != 0 || !IsWindowVisible(window) ||
                           (search->owner != nullptr && GetWindow(window, GW_OWNER) != search->owner)
                     : std::strcmp(name, kPluginWindowClass) != 0) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

}  // namespace

HWND WindowOfProcess(DWORD process, bool dialog, HWND owner) {
  Search search = {process, owner, dialog, nullptr};
  // EnumWindows calls back before it returns, so a pointer to the local is enough. It also returns
  // FALSE when a match stops it, so 'found' is the answer.
  EnumWindows(TakeMatch, reinterpret_cast<LPARAM>(&search));
  return search.found;
}
