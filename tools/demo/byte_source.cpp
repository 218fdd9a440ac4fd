/*
 * Serves reads from a memory block, clipped to its length, and words the message for a short read.
 */
#include "demo/byte_source.h"

#include <cstring>

size_t MemoryBytes::ReadAt(uint64_t at, unsigned char* out, size_t size) {
  if (at >= size_) return 0;
  // With 10 bytes held, a read of 8 at 6 gets 4.
  size_t left = size_ - static_cast<size_t>(at);
  size_t n = size < left ? size : left;
  if (n > 0) std::memcpy(out, bytes_ + at, n);
  return n;
}

std::string ShortReadProblem(uint64_t at) {
  return "the file cannot be read at byte " + std::to_string(at) +
         " any more (cut short or overwritten while it played?); the run stopped there";
}
