#pragma once

#include <windows.h>

#include <string>

#include "demo/byte_source.h"

// A file opened by its name in UTF-8 (taken as the wide name Windows
// keeps), read with ReadFile at each position asked for. Other programs
// may go on writing, truncating or deleting it: a read then comes back
// short, and the reader of the sound says so.
class FileBytes : public ByteSource {
 public:
  ~FileBytes() override;
  // False with one line in 'error' that says what is wrong in words
  // ("no such file", "a folder, not a file").
  bool Open(const std::string& utf8Path, std::string* error);
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t at, unsigned char* out, size_t size) override;

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  uint64_t size_ = 0;
};

// The UTF-16 form of a UTF-8 string (empty for bytes that are no UTF-8).
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const wchar_t* text);

// Why a file could not be opened, in words, for the error code of
// CreateFileW on 'utf8Path'.
std::string OpenFailureText(DWORD code, const std::string& utf8Path);
