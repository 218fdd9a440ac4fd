#include "host/memory.h"

#include <psapi.h>

Memory MemoryNow() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  Memory memory;
  memory.workingSet = counters.WorkingSetSize;
  memory.privateBytes = counters.PagefileUsage;
  return memory;
}

long Kb(SIZE_T bytes) {
  return static_cast<long>(bytes / 1024);
}
