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

// Every folder and file under the roots, with each one's attributes and
// access list (as the system reports them) and each file's bytes: two
// snapshots are equal when nothing under the roots changed.
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const std::vector<std::string>& roots);
// The differences between two snapshots, one line each ("" when equal).
std::string Differences(const Snapshot& before, const Snapshot& after);

// A file's or folder's attributes and access list, as one line
// ("attributes 0x20, D:(A;;FA;;;SY)...").
std::string Attributes(const std::string& path);
// Gives 'path' the attributes 'attributes' and an access list that only
// the system and the current user are in, as a file of mode 600 reads
// under Wine.
bool MakePrivate(const std::string& path, DWORD attributes);

// Registry helpers; the key is a path below the root.
bool RegistryKeyExists(HKEY root, const std::string& key);
bool ReadRegistryString(HKEY root, const std::string& key, const char* value, std::string* text);
bool ReadRegistryDword(HKEY root, const std::string& key, const char* value, DWORD* number);
bool WriteRegistryString(HKEY root, const std::string& key, const char* value,
                         const std::string& text);
void DeleteRegistryKey(HKEY root, const std::string& key);
// Every value of the key, one line each in name order ("" when there is
// no key): two equal texts mean the key did not change.
std::string RegistryKeyText(HKEY root, const std::string& key);

// A program run to its end: the process and every process it started (an
// uninstaller hands over to a copy of itself and ends at once), waited for
// together through a job object, at most 'timeoutMs'.
struct RunResult {
  bool finished = false;  // false: still running at the time-out, and ended
  DWORD exitCode = 0;     // the exit code of the process started
  std::string error;      // why it could not be started or waited for
};
// 'folder' ("" this process's) is its working folder.
RunResult RunToEnd(const std::string& commandLine, DWORD timeoutMs, const std::string& folder = "");

// Another program's writes to a file while something else edits it: a
// thread that appends numbered lines to 'path' (opening, appending and
// closing it each time, as the profile functions write), one every
// 'periodMs', until Stop. An append that finds the file locked is tried
// again; every line it reports is one that reached the file.
class Appender {
 public:
  bool Start(const std::string& path, DWORD periodMs);
  // The lines written, in order.
  std::vector<std::string> Stop();
  ~Appender();

 private:
  static DWORD WINAPI Run(void* self);
  std::string path_;
  DWORD periodMs_ = 0;
  HANDLE stop_ = nullptr, thread_ = nullptr;
  std::vector<std::string> written_;
};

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
