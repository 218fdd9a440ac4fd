#pragma once

// The test executable replaces the global allocation functions so that a
// test can see whether memory the catalogue allocated was given back.

#include <cstddef>

// Blocks allocated with operator new and not yet deleted, process-wide.
long LiveAllocations();
