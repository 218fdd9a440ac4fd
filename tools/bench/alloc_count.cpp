/*
 * Counts wrapped heap calls, failed ones included, in one process-wide counter before forwarding
 * them; callers subtract two readings.
 */
#include "alloc_count.h"

#include <windows.h>

#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
}

namespace {
volatile LONG g_allocations = 0;
}  // namespace

extern "C" {
void* __wrap_malloc(size_t size) {
  InterlockedIncrement(&g_allocations);
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  InterlockedIncrement(&g_allocations);
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, size_t size) {
  InterlockedIncrement(&g_allocations);
  return __real_realloc(block, size);
}
}

long AllocationCount() {
  return g_allocations;
}

bool AllocationHookWorks() {
  long before = AllocationCount();
  int* object = new (std::nothrow) int(1);
  // Volatile keeps the compiler from dropping this otherwise unused allocation.
  void* volatile block = std::malloc(1);
  std::free(block);
  delete object;
  // One from new plus one from malloc; 1 would mean one of them bypasses the wrappers.
  return AllocationCount() - before == 2;
}
