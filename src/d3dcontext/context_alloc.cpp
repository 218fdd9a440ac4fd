/*
 * Counts palette array requests and can refuse a chosen one before it reaches the heap.
 */
#include "d3dcontext/context_alloc.h"

#include <new>

namespace {

int g_allocationCount = 0;
int g_failingAllocation = 0;

}  // namespace

PALETTEENTRY* AllocPaletteEntries(DWORD count) {
  ++g_allocationCount;
  // Counting comes first, so 0 matches no request.
  if (g_allocationCount == g_failingAllocation) return nullptr;
  // Zeroed, so entries BuildPalette doesn't read stay black.
  return new (std::nothrow) PALETTEENTRY[count]();
}

void FreePaletteEntries(PALETTEENTRY* entries) {
  delete[] entries;
}

void FailNthContextAllocationForTesting(int n) {
  g_allocationCount = 0;
  g_failingAllocation = n;
}

int ContextAllocationCount() {
  return g_allocationCount;
}
