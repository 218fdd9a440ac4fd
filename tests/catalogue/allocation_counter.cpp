/*
 * Counts live heap blocks by replacing the global new and delete operators. A successful
 * allocation adds one to a shared atomic counter and the delete of a non-null block takes one
 * away, whichever thread does it. The replaced forms all end in malloc and free.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_live{0};

void* Allocate(std::size_t size) {
  // malloc(0) may return null, which the throwing operator new would report as bad_alloc.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++g_live;
  return block;
}

void Deallocate(void* block) {
  if (block == nullptr) return;
  --g_live;
  std::free(block);
}

}  // namespace

long LiveAllocations() {
  return g_live.load();
}

void* operator new(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* block) noexcept {
  Deallocate(block);
}
void operator delete[](void* block) noexcept {
  Deallocate(block);
}
void operator delete(void* block, std::size_t) noexcept {
  Deallocate(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  Deallocate(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  Deallocate(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  Deallocate(block);
}
