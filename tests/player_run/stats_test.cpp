#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/stats.h"

namespace {

// A fixed sequence of durations spread over six orders of magnitude, as
// frame and render call times are (microseconds to a stall of seconds).
std::vector<double> Durations(int count) {
  std::vector<double> values;
  uint32_t state = 12345;
  for (int i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    double unit = static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    values.push_back(0.002 * std::pow(10.0, 6.0 * unit));
  }
  return values;
}

// Each percentile the player prints is within half a percent of the exact
// one of the same values; the smallest and largest are exact.
TEST(DurationHistogram, PercentilesFollowTheExactOnes) {
  for (int count : {1, 2, 7, 1000, 54321}) {
    SCOPED_TRACE(count);
    std::vector<double> values = Durations(count);
    DurationHistogram histogram;
    for (double value : values) histogram.Add(value);
    EXPECT_EQ(histogram.Count(), count);
    for (double fraction : {0.0, 0.1, 0.5, 0.9, 0.99, 1.0}) {
      SCOPED_TRACE(fraction);
      double exact = Percentile(values, fraction);
      EXPECT_NEAR(histogram.Percentile(fraction), exact, exact * 0.005);
    }
    EXPECT_EQ(histogram.Percentile(0.0), Percentile(values, 0.0));
    EXPECT_EQ(histogram.Percentile(1.0), Percentile(values, 1.0));
    EXPECT_EQ(histogram.Max(), Percentile(values, 1.0));
  }
}

// Values below the first bin's edge (1 microsecond) and beyond the top
// bin are counted where they fall: the first bin answers within half a
// microsecond, a stall past the top is the largest value.
TEST(DurationHistogram, ValuesAtBothEndsAreCountedAndBounded) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double fraction, expected, within;
  };
  const Case cases[] = {
      {"none", {}, 0.5, 0.0, 0.0},
      {"zero and below the first bin", {0.0, 0.0002, 0.0009, 0.0009, 2.0}, 0.5, 0.0009, 0.0005},
      // The first bin answers its middle, half a microsecond.
      {"the median in the first bin", {0.0002, 0.0003, 0.0004, 5.0}, 0.5, 0.0004, 0.0002},
      {"a stall past the top bin", {1.0, 1.0, 1.0, 400000.0}, 1.0, 400000.0, 0.0},
      {"the top bin below a stall", {1.0, 200000.0, 200000.0, 400000.0}, 0.67, 200000.0,
       200000.0 * 0.3},
      {"one value", {3.25}, 0.5, 3.25, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DurationHistogram histogram;
    for (double value : c.values) histogram.Add(value);
    EXPECT_NEAR(histogram.Percentile(c.fraction), c.expected, c.within);
  }
}

}  // namespace
