/*
 * Opens a file by its UTF-8 name and serves reads at any offset asked for. Open converts the name
 * to UTF-16, keeps the handle and the length measured at that moment, and on a failed CreateFileW
 * has OpenFailureText put the error code into words. ReadAt works on that handle, so Open must
 * have succeeded first; the destructor closes it.
 */
#include "demo/file_bytes.h"

#include <vector>

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                   static_cast<int>(text.size()), nullptr, 0);
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 yield 0 here, and Open takes the empty result as a
  // bad name.
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      &wide[0], length);
  return wide;
}

std::string Utf8FromWide(const wchar_t* text) {
  // Given -1, the call counts the closing zero too: L"ab" gives 3, so the string gets 2 characters
  // and the second call's zero lands on its terminator. A length of 1 is an empty text, 0 a
  // failure.
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string utf8(static_cast<size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], length, nullptr, nullptr);
  return utf8;
}

std::string OpenFailureText(DWORD code, const std::string& utf8Path) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "no such file";
    case ERROR_PATH_NOT_FOUND:
      return "no such folder on the way to the file";
    // CreateFileW reports access denied for a folder as well, so the attributes tell the two cases
    // apart.
    case ERROR_ACCESS_DENIED: {
      DWORD attributes = GetFileAttributesW(WideFromUtf8(utf8Path).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return "a folder, not a file";
      }
      return "access denied: the player may not read this file";
    }
    case ERROR_SHARING_VIOLATION:
      return "another program holds the file open and lets no one read it";
    case ERROR_INVALID_NAME:
      return "not a valid file name";
  }
  char* text = nullptr;
  DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string line = length > 0 && text != nullptr ? std::string(text, length) : "";
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line break; they are stripped so the text stays one
  // line.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == '.')) {
    line.pop_back();
  }
  return "cannot open the file: " + (line.empty() ? "error " + std::to_string(code) : line);
}

FileBytes::~FileBytes() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool FileBytes::Open(const std::string& utf8Path, std::string* error) {
  std::wstring wide = WideFromUtf8(utf8Path);
  if (wide.empty()) {
    *error = "not a valid file name";
    return false;
  }
  // Others may write or delete the file while it plays: the reads say so.
  file_ = CreateFileW(wide.c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    *error = OpenFailureText(GetLastError(), utf8Path);
    return false;
  }
  LARGE_INTEGER length = {};
  if (!GetFileSizeEx(file_, &length)) {
    *error = "cannot tell the file's length";
    return false;
  }
  size_ = static_cast<uint64_t>(length.QuadPart);
  return true;
}

size_t FileBytes::ReadAt(uint64_t at, unsigned char* out, size_t size) {
  size_t done = 0;
  // One ReadFile may deliver less than asked, so the loop goes on from at + done until the request
  // is filled, or a failure or end of file leaves a short count.
  while (done < size) {
    OVERLAPPED where = {};
    uint64_t from = at + done;
    where.Offset = static_cast<DWORD>(from);
    where.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD read = 0;
    if (!ReadFile(file_, out + done, static_cast<DWORD>(size - done), &read, &where) || read == 0) {
      break;
    }
    done += read;
  }
  return done;
}
