/*
 * Turns performance-counter ticks into milliseconds, using a frequency that is queried once, on
 * first use, and then kept.
 */
#include "host/clock.h"

namespace {

LONGLONG CounterFrequency() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  return frequency;
}

}  // namespace

double NowMs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return CounterMs(0, now.QuadPart);
}

double CounterMs(LONGLONG from, LONGLONG to) {
  // At 10,000,000 ticks a second, 25,000 ticks come to 2.5 ms.
  return 1000.0 * static_cast<double>(to - from) / static_cast<double>(CounterFrequency());
}
