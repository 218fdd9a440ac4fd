#pragma once

#include <windows.h>

// The context's own heap allocations (the palette entry arrays) go through
// these two functions, so that a test can make any one of them fail.
PALETTEENTRY* AllocPaletteEntries(DWORD count);
void FreePaletteEntries(PALETTEENTRY* entries);

// Test hook, not exported from the DLL: the n-th allocation from now
// (1-based) returns null; 0 turns the failure off. Each call restarts the
// count that ContextAllocationCount reports.
void FailNthContextAllocationForTesting(int n);
int ContextAllocationCount();
