#pragma once

#include <windows.h>

// The process's memory as GetProcessMemoryInfo reports it.
struct Memory {
  SIZE_T workingSet = 0;
  SIZE_T privateBytes = 0;  // PagefileUsage: the committed private bytes
};
Memory MemoryNow();
long Kb(SIZE_T bytes);
