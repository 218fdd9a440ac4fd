#pragma once

// The heap allocations made by this program's own code (the plug-in's
// static library and the reference among it, not Wine's DLLs): malloc,
// calloc and realloc are wrapped at link time (-Wl,--wrap=malloc etc.), and
// operator new reaches the wrapped malloc.
long AllocationCount();

// Whether the hook sees both an operator new and a malloc; the counts mean
// nothing otherwise.
bool AllocationHookWorks();
