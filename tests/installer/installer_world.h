#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "support/build_path.h"

// The world the installer test builds and inspects: files, folders, the
// registry and programs run to their end.

// Paths and command lines are UTF-8 throughout.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& wide);

// Files in the build directory (BuildPath).

bool ReadFileBytes(const std::string& path, std::string* bytes);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
void RemoveTree(const std::string& path);
// An environment variable's value ("" when unset).
std::string Environment(const char* name);

// Every folder and file under the roots, with each file's bytes: two
// snapshots are equal when nothing under the roots changed.
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const std::vector<std::string>& roots);
// The differences between two snapshots, one line each ("" when equal).
std::string Differences(const Snapshot& before, const Snapshot& after);

// Registry helpers; the key is a path below the root.
bool RegistryKeyExists(HKEY root, const std::string& key);
bool ReadRegistryString(HKEY root, const std::string& key, const char* value, std::string* text);
bool ReadRegistryDword(HKEY root, const std::string& key, const char* value, DWORD* number);
bool WriteRegistryString(HKEY root, const std::string& key, const char* value,
                         const std::string& text);
void DeleteRegistryKey(HKEY root, const std::string& key);

// A program run to its end: the process and every process it started (an
// uninstaller hands over to a copy of itself and ends at once), waited for
// together through a job object, at most 'timeoutMs'.
struct RunResult {
  bool finished = false;  // false: still running at the time-out, and ended
  DWORD exitCode = 0;     // the exit code of the process started
  std::string error;      // why it could not be started or waited for
};
RunResult RunToEnd(const std::string& commandLine, DWORD timeoutMs);

// Wine's desktop (explorer.exe /desktop) is started by the first program
// that needs a window and ends a moment after its last program has gone. A
// setup program run in a job (RunToEnd) while there is none starts it as its
// own child: the job then never empties, and ending the job takes the
// desktop, and every window on it, along. The test process takes the desktop
// itself, outside any job, and holds it to its end: true when the desktop's
// window is there and the process that owns it runs.
bool HoldDesktop(std::string* error);

// The installer test's stand-in player, running with its main window.
class RunningPlayer {
 public:
  // Starts 'exe' and waits (bounded) until its window exists.
  bool Start(const std::string& exe, std::string* error);
  // Closes the window and waits (bounded) for the process to end.
  bool Stop();
  ~RunningPlayer();

 private:
  HANDLE process_ = nullptr;
};
