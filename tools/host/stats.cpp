/*
 * Picks a percentile from a sorted copy of the values.
 */
#include "host/stats.h"

#include <algorithm>
#include <cstddef>

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Adding 0.5 rounds to the nearest: 0.95 of 10 values gives 9.05, so index 9.
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}
