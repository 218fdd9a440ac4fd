#pragma once

#include <cstring>

// Rounds a value computed in double (or in the x87 unit's 80 bits) to a
// float exactly once. The x87 unit may keep a float variable in a register
// at full width, and GCC then rounds it at spills of its own choosing, so
// two copies of the same value can differ; a store through volatile forces
// the rounding where the code says it happens.
inline float RoundToFloat(double value) {
  volatile float rounded = static_cast<float>(value);
  return rounded;
}

// Copies a float that is already rounded as bits, with integer moves: a
// copy through the x87 unit's own loads and stores costs more on some
// processors (measured on AMD's Zen 3) and changes nothing.
inline void CopyFloatBits(float* to, const float* from) {
  std::memcpy(to, from, sizeof(float));
}
