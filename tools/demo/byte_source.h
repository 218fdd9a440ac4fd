#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The bytes of a file read where they are wanted, a piece at a time, so
// that a long file costs no memory of its own and a file that shrinks or
// goes away under the reader shows as a short read instead of a fault.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The length when the file was opened.
  virtual uint64_t Size() const = 0;
  // Copies up to 'size' bytes from 'at' into 'out'; fewer only where the
  // file ends or can no longer be read.
  virtual size_t ReadAt(uint64_t at, unsigned char* out, size_t size) = 0;
};

// Bytes held in memory (the caller's).
class MemoryBytes : public ByteSource {
 public:
  MemoryBytes(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t at, unsigned char* out, size_t size) override;
  const unsigned char* Bytes() const { return bytes_; }

 private:
  const unsigned char* bytes_;
  size_t size_;
};

// The line for a read that came back short at 'at' although the file held
// the bytes when it was opened.
std::string ShortReadProblem(uint64_t at);
