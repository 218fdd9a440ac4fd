#pragma once

#include <windows.h>

// The process's memory as GetProcessMemoryInfo reports it.
struct Memory {
  SIZE_T workingSet = 0;
  SIZE_T privateBytes = 0;  // PagefileUsage: the committed private bytes
};
Memory MemoryNow();
long Kb(SIZE_T bytes);

// The bytes handed out and not yet freed in every heap of the process
// (HeapWalk's busy entries): unlike the working set and the private bytes,
// this does not move with the pages a heap keeps committed, only with the
// blocks in use.
SIZE_T HeapBytesInUse();
