#pragma once

#include <windows.h>

#include <cstdio>
#include <ostream>

#include "diag/log.h"

// A result code as a failing check shows it: by its DirectX name and its
// value, "DDERR_SURFACELOST (0x887601C2)", rather than as a bare number.
// HRESULT is a typedef of long, so a printer for HRESULT would take over
// every long a test prints; the checks compare codes in this small type.
struct ResultCode {
  HRESULT code;
};

inline bool operator==(ResultCode a, ResultCode b) {
  return a.code == b.code;
}

inline bool operator!=(ResultCode a, ResultCode b) {
  return a.code != b.code;
}

// Found by GoogleTest through the argument's namespace.
inline void PrintTo(ResultCode result, std::ostream* out) {
  char name[128];
  ErrorCodeName(result.code, name, sizeof(name));
  char value[16];
  std::snprintf(value, sizeof(value), "0x%08lX", static_cast<unsigned long>(result.code));
  *out << name << " (" << value << ")";
}

// EXPECT_EQ and ASSERT_EQ for result codes: the same check, with names in
// its message.
#define EXPECT_HR(a, b) EXPECT_EQ(ResultCode{(a)}, ResultCode{(b)})
#define ASSERT_HR(a, b) ASSERT_EQ(ResultCode{(a)}, ResultCode{(b)})
