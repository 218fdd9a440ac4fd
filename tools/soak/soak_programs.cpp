/*
 * Starts a helper program and maps the report block that the soak shares with the intruder through
 * a named file mapping. The soak's side has to map it with 'create' first, because the other side
 * can only open a mapping that exists.
 */
#include "soak/soak_programs.h"

#include <cstdio>

HANDLE StartProgram(const char* commandLine) {
  char line[1024];
  std::snprintf(line, sizeof(line), "%s", commandLine);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return nullptr;
  }
  // Only the process handle goes back, and the caller has to close it.
  CloseHandle(process.hThread);
  return process.hProcess;
}

IntruderReport* MapIntruderReport(bool create) {
  static const char kName[] = "ZarnSoakIntruderReport";
  static IntruderReport* mapped = nullptr;
  if (mapped != nullptr) {
    // A repeated call reuses the view, so the soak can clear the counts between runs without
    // mapping again.
    if (create) ZeroMemory(mapped, sizeof(*mapped));
    return mapped;
  }
  HANDLE mapping = create ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                               sizeof(IntruderReport), kName)
                          : OpenFileMappingA(FILE_MAP_WRITE, FALSE, kName);
  if (mapping == nullptr) return nullptr;
  // The handle stays open for the life of the process, and with it the
  // mapping.
  mapped = static_cast<IntruderReport*>(
      MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(IntruderReport)));
  if (mapped != nullptr && create) ZeroMemory(mapped, sizeof(*mapped));
  return mapped;
}
