#pragma once

#include <windows.h>

#include <cstring>

#include "player_audio/wav_builder.h"

// A copy of 'bytes' that ends exactly where an inaccessible page begins:
// a read past the end faults at once instead of going unnoticed (and the
// test program then ends with a message, see wav_reader_test.cpp).
class GuardedBuffer {
 public:
  explicit GuardedBuffer(const Bytes& bytes) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_t page = info.dwPageSize;
    size_t pages = (bytes.size() + page - 1) / page;
    if (pages == 0) pages = 1;
    total_ = (pages + 1) * page;
    base_ = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(base_ + pages * page, page, PAGE_NOACCESS, &old);
    data_ = base_ + pages * page - bytes.size();
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  ~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t total_ = 0;
};
