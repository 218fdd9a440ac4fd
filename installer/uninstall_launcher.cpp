// The program users run as Plugins\vis_zarn_uninstall.exe: a launcher in
// front of the NSIS uninstaller, which rides at the end of its file (see
// launcher_core.h; zarn_join.exe puts it there at install time).
//
// The NSIS uninstaller runs in place, and so returns its own exit code, only
// when its command line holds " _?=FOLDER" unquoted; a shell passes a folder
// with spaces in quotes ("_?=C:\Program Files\Winamp\Plugins"), which NSIS
// does not take, and then hands over to a copy of itself and ends at once
// with 0. The launcher reads the command line itself, in either form:
//
// - With _?=: it writes the uninstaller into a new folder of its own under
//   %TEMP%, runs it there with the other arguments as they were and
//   " _?=FOLDER" last, waits for it, removes the copy and its folder and
//   ends with the uninstaller's exit code. The launcher itself is then
//   running from the Plugins folder, which keeps it there on Windows.
// - Without _?= (the list of installed programs, a double click): it copies
//   itself into a new folder under %TEMP%, starts the copy with
//   " _?=<its own folder>" and a handle of its own process, and ends at
//   once with 0. The copy waits for it to end (at most 10 s) so that the
//   uninstaller can delete vis_zarn_uninstall.exe, then goes on as above
//   and at the end deletes itself and its folder (where the system keeps a
//   running program's file, at the next start of the system).
//
// A failure of its own (no whole uninstaller in its file, no temporary
// folder it can write, an uninstaller that does not start, _?= without a
// folder) changes nothing and ends with its own exit code, below, after one
// message box (none with /S).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <new>

#include "launcher_core.h"
#include "whole_file.h"

namespace {

enum ExitCode {
  kHandedOver = 0,
  kDamaged = 12,     // its file holds no whole uninstaller
  kNoTemp = 13,      // the uninstaller could not be written under %TEMP%
  kNotStarted = 14,  // the uninstaller (or the copy) could not be started
  kNoFolder = 15,    // _?= names no folder
};

// The environment variable that tells the copy the first process's handle.
const wchar_t kHandoverVariable[] = L"ZARN_UNINSTALL_HANDOVER";
const wchar_t kFileName[] = L"vis_zarn_uninstall.exe";
// The largest file it reads whole: its own is a few hundred KB.
constexpr DWORD kMaxFileSize = 64u * 1024 * 1024;

struct Work {
  LauncherCommand command;
  wchar_t self[kLauncherMaxLine];      // this program's file
  wchar_t folder[kLauncherMaxLine];    // where the uninstaller runs from
  wchar_t program[kLauncherMaxLine];   // the file in it
  wchar_t temp[MAX_PATH + 1];          // the temporary folder it is in
  wchar_t own[kLauncherMaxLine];       // this program's folder
  wchar_t line[kLauncherMaxLine];      // the command line that starts it
  wchar_t message[2048];
};

int Fail(Work* work, int code, const wchar_t* text) {
  if (!work->command.silent) {
    std::swprintf(work->message, sizeof(work->message) / sizeof(wchar_t),
                  L"%ls\r\n\r\nNothing has been changed; the plug-in stays installed.", text);
    MessageBoxW(nullptr, work->message, L"Zarn Uninstall", MB_OK | MB_ICONSTOP);
  }
  return code;
}

// A new folder of its own under %TEMP% (work->temp), into work->folder,
// and the name of the file in it, into work->program.
bool MakeTempFolder(Work* work) {
  DWORD length = GetTempPathW(std::size(work->temp), work->temp);
  if (length == 0 || length >= std::size(work->temp)) return false;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::swprintf(work->folder, std::size(work->folder), L"%lszarn-uninstall-%lx-%u", work->temp,
                  GetCurrentProcessId(), attempt);
    if (CreateDirectoryW(work->folder, nullptr)) {
      std::swprintf(work->program, std::size(work->program), L"%ls\\%ls", work->folder, kFileName);
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool WriteWhole(const wchar_t* path, const uint8_t* bytes, DWORD size) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size;
  ok = CloseHandle(file) && ok;
  if (!ok) DeleteFileW(path);
  return ok;
}

// Removes a file this program wrote and its folder. A file the system still
// holds (a running program's) goes at the system's next start instead.
void RemoveLater(const wchar_t* file, const wchar_t* folder) {
  if (!DeleteFileW(file) && GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES) {
    MoveFileExW(file, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  if (!RemoveDirectoryW(folder) && GetFileAttributesW(folder) != INVALID_FILE_ATTRIBUTES) {
    MoveFileExW(folder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

// Starts work->line (program work->program); true with the process in
// 'process'.
bool Start(Work* work, BOOL inherit, const wchar_t* directory, PROCESS_INFORMATION* process) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  return CreateProcessW(work->program, work->line, nullptr, nullptr, inherit, 0, nullptr,
                        directory, &startup, process) != 0;
}

// No _?=: a copy of this program runs the removal, so that this file can go.
int HandOver(Work* work) {
  if (!MakeTempFolder(work)) {
    return Fail(work, kNoTemp, L"The uninstaller could not make its working folder in the temporary folder (%TEMP%).");
  }
  if (!CopyFileW(work->self, work->program, TRUE)) {
    RemoveLater(work->program, work->folder);
    return Fail(work, kNoTemp, L"The uninstaller could not copy itself into the temporary folder (%TEMP%).");
  }
  HANDLE self = nullptr;
  wchar_t value[32];
  bool ok = BuildUninstallerCommand(work->program, work->command.arguments, work->own, work->line,
                                    std::size(work->line)) &&
            DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                            SYNCHRONIZE, TRUE, 0);
  PROCESS_INFORMATION process = {};
  if (ok) {
    std::swprintf(value, std::size(value), L"%lu", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(self)));
    // The copy starts in the temporary folder, so that no folder of the
    // player's is its working folder while the uninstaller removes it.
    ok = SetEnvironmentVariableW(kHandoverVariable, value) &&
         Start(work, TRUE, work->temp, &process);
  }
  if (!ok) {
    DWORD error = GetLastError();
    if (self != nullptr) CloseHandle(self);
    RemoveLater(work->program, work->folder);
    wchar_t text[256];
    std::swprintf(text, std::size(text), L"The uninstaller could not start its copy in the temporary folder (error %lu).", error);
    return Fail(work, kNotStarted, text);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return kHandedOver;
}

// _?=FOLDER: the uninstaller runs from a folder of its own on FOLDER, and
// its exit code is this program's.
int RunInPlace(Work* work, const uint8_t* payload, DWORD length) {
  if (work->command.folder[0] == L'\0') {
    return Fail(work, kNoFolder, L"The uninstaller was given _?= without a folder. Give the Plugins folder after it, for example _?=C:\\Program Files\\Winamp\\Plugins.");
  }
  if (!MakeTempFolder(work)) {
    return Fail(work, kNoTemp, L"The uninstaller could not make its working folder in the temporary folder (%TEMP%).");
  }
  if (!WriteWhole(work->program, payload, length)) {
    RemoveLater(work->program, work->folder);
    return Fail(work, kNoTemp, L"The uninstaller could not write its working copy into the temporary folder (%TEMP%; is the disk full?).");
  }
  PROCESS_INFORMATION process = {};
  if (!BuildUninstallerCommand(work->program, work->command.arguments, work->command.folder,
                               work->line, std::size(work->line)) ||
      !Start(work, FALSE, nullptr, &process)) {
    DWORD error = GetLastError();
    RemoveLater(work->program, work->folder);
    wchar_t text[256];
    std::swprintf(text, std::size(text), L"The uninstaller could not start its working copy (error %lu).", error);
    return Fail(work, kNotStarted, text);
  }
  CloseHandle(process.hThread);
  // It may wait for the user (its pages, a message box): no time limit.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = kNotStarted;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  RemoveLater(work->program, work->folder);
  return static_cast<int>(code);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Work* work = new (std::nothrow) Work;
  if (work == nullptr) return kNotStarted;
  int code = kDamaged;
  if (!ParseLauncherCommand(GetCommandLineW(), &work->command)) {
    // Silent when a /S came before the part that does not fit.
    code = Fail(work, kNotStarted, L"The uninstaller's command line is too long.");
    delete work;
    return code;
  }

  // The copy of a hand-over: the first process ends at once; once it has,
  // the uninstaller can delete that file.
  wchar_t value[32];
  DWORD valueLength = GetEnvironmentVariableW(kHandoverVariable, value, std::size(value));
  bool copy = valueLength > 0 && valueLength < std::size(value);
  if (copy) {
    SetEnvironmentVariableW(kHandoverVariable, nullptr);
    HANDLE first = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::wcstoul(value, nullptr, 10)));
    WaitForSingleObject(first, 10000);
    CloseHandle(first);
  }

  DWORD length = GetModuleFileNameW(nullptr, work->self, std::size(work->self));
  if (length == 0 || length >= std::size(work->self)) work->self[0] = L'\0';
  DWORD size = 0;
  uint8_t* file = work->self[0] != L'\0' ? ReadWholeFile(work->self, kMaxFileSize, &size) : nullptr;
  std::wcscpy(work->own, work->self);
  wchar_t* slash = std::wcsrchr(work->own, L'\\');
  if (slash != nullptr) *slash = L'\0';
  uint32_t offset = 0, payload = 0;
  if (file == nullptr || !FindPayload(file, size, &offset, &payload)) {
    code = Fail(work, kDamaged, L"This uninstaller is damaged: vis_zarn_uninstall.exe does not hold the whole uninstaller. Run Zarn Setup again, then uninstall.");
  } else if (work->command.folderGiven) {
    code = RunInPlace(work, file + offset, payload);
  } else {
    code = HandOver(work);
  }
  delete[] file;
  // The copy of a hand-over: itself and its folder.
  if (copy) RemoveLater(work->self, work->own);
  delete work;
  return code;
}
