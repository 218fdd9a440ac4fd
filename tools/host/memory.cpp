/*
 * Measures the process's memory in two ways: by the system's counters, and by walking the blocks
 * of its heaps.
 */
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

SIZE_T HeapBytesInUse() {
  HANDLE heaps[256];
  DWORD count = GetProcessHeaps(256, heaps);
  // With more than 256 heaps the returned count exceeds the array.
  if (count > 256) count = 256;
  SIZE_T total = 0;
  for (DWORD i = 0; i < count; ++i) {
    // The lock keeps other threads from changing the heap during the walk; a heap that cannot be
    // locked is left out.
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) total += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return total;
}
