#include "diag/log.h"

#include "base/platform.h"

DWORD g_logThreshold = 5;

namespace {

constexpr char kDefaultLogPath[] = "c:\\debug3d.log";

// Every buffer a caller of the log sees holds 260 characters with the zero.
constexpr DWORD kBufferSize = 260;

// wvsprintfA takes no size and writes at most 1024 characters, the zero
// included. Texts are formatted into a buffer of that size first and then
// cut to the 260-character buffers, keeping their beginning.
constexpr DWORD kFormatSize = 1024;

char g_testLogPath[MAX_PATH];
const char* g_logPath = kDefaultLogPath;

constexpr char kLinePrefix[] = "3D: ";
constexpr char kLineEnd[] = "\r\n";

// Appends text behind the zero-terminated contents of buffer, keeping at
// most limit characters in it (its zero not counted).
void AppendBounded(char* buffer, DWORD limit, const char* text) {
  DWORD used = static_cast<DWORD>(lstrlenA(buffer));
  while (used < limit && *text != '\0') buffer[used++] = *text++;
  buffer[used] = '\0';
}

}  // namespace

void SetLogFilePathForTesting(const char* path) {
  if (path == nullptr) {
    g_logPath = kDefaultLogPath;
    return;
  }
  g_testLogPath[0] = '\0';
  AppendBounded(g_testLogPath, MAX_PATH - 1, path);
  g_logPath = g_testLogPath;
}

void LogFileAppend(const char* text) {
  // No sharing and no handle kept open: each line is one open, append, close.
  // The real file calls, not the seam's: a test that fakes the settings
  // file's opens and writes must still get the log's lines (the log's own
  // tests move its file with SetLogFilePathForTesting).
  HANDLE file = CreateFileA(g_logPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
  CloseHandle(file);
}

void LogPrintf(DWORD level, const char* format, ...) {
  if (level <= g_logThreshold) return;

  char formatted[kFormatSize];
  va_list args;
  va_start(args, format);
  wvsprintfA(formatted, format, args);
  va_end(args);

  // A text too long for the line is cut, but the line still ends with CR LF.
  char line[kBufferSize] = "";
  AppendBounded(line, kBufferSize - 1, kLinePrefix);
  AppendBounded(line, kBufferSize - 1 - (sizeof(kLineEnd) - 1), formatted);
  AppendBounded(line, kBufferSize - 1, kLineEnd);

  g_platform.OutputDebugStringA(line);
  LogFileAppend(line);
}

void ReportError(HRESULT code, const char* format, ...) {
  if (code == 0) return;

  char name[kBufferSize];
  ZeroMemory(name, sizeof(name));
  ErrorCodeName(code, name, kBufferSize);

  char formatted[kFormatSize];
  char report[kBufferSize] = "";
  wsprintfA(formatted, "DD/D3D Error = %s\r\n", name);
  AppendBounded(report, kBufferSize - 1, formatted);

  va_list args;
  va_start(args, format);
  wvsprintfA(formatted, format, args);
  va_end(args);
  AppendBounded(report, kBufferSize - 1, formatted);

  // As an argument, not as the format: percent signs in the report stay text.
  LogPrintf(2, "%s", report);
}
