// The setup program's joiner of the uninstaller's launcher and the NSIS
// uninstaller it carries (see launcher_core.h):
//
//   zarn_join LAUNCHER UNINSTALLER OUT
//
// OUT becomes LAUNCHER's bytes, then UNINSTALLER's, then the trailer that
// the launcher checks. OUT is read back and checked the same way before
// the tool reports success; a failure leaves no OUT behind.
#include <windows.h>

#include "launcher_core.h"
#include "whole_file.h"

namespace {

enum ExitCode {
  kDone = 0,
  kUsage = 1,
  kUnreadable = 2,  // LAUNCHER or UNINSTALLER could not be read
  kNotWritten = 3,  // OUT could not be written whole
};

constexpr DWORD kMaxFileSize = 32u * 1024 * 1024;

bool WriteAll(HANDLE file, const uint8_t* bytes, DWORD size) {
  DWORD written = 0;
  return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

int Join(const wchar_t* launcherPath, const wchar_t* uninstallerPath, const wchar_t* outPath) {
  DWORD launcherSize = 0, uninstallerSize = 0;
  uint8_t* launcher = ReadWholeFile(launcherPath, kMaxFileSize, &launcherSize);
  uint8_t* uninstaller = ReadWholeFile(uninstallerPath, kMaxFileSize, &uninstallerSize);
  int code = kUnreadable;
  if (launcher != nullptr && uninstaller != nullptr) {
    uint8_t trailer[kTrailerSize];
    MakeTrailer(launcherSize, uninstaller, uninstallerSize, trailer);
    code = kNotWritten;
    HANDLE out = CreateFileW(outPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
      bool ok = WriteAll(out, launcher, launcherSize) &&
                WriteAll(out, uninstaller, uninstallerSize) &&
                WriteAll(out, trailer, kTrailerSize) && FlushFileBuffers(out);
      ok = CloseHandle(out) && ok;
      // What reached the disk, checked as the launcher will check it.
      DWORD size = 0;
      uint8_t* back = ok ? ReadWholeFile(outPath, kMaxFileSize, &size) : nullptr;
      uint32_t offset = 0, length = 0;
      if (back != nullptr && FindPayload(back, size, &offset, &length) &&
          offset == launcherSize && length == uninstallerSize) {
        code = kDone;
      }
      delete[] back;
      if (code != kDone) DeleteFileW(outPath);
    }
  }
  delete[] launcher;
  delete[] uninstaller;
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return kUsage;
  return Join(argv[1], argv[2], argv[3]);
}
