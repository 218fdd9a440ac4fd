#pragma once

#include <cstdint>
#include <vector>

// The value at 'fraction' (0 to 1) of the sorted values, nearest rank; 0
// for none.
double Percentile(std::vector<double> values, double fraction);

// Durations in milliseconds counted into fixed bins, for a run of any
// length: the memory is the same after ten frames and after ten million.
// The bins grow by 1 % from 1 microsecond to over 100 s, so a percentile
// is within half a percent of the exact one (nearest rank, as Percentile
// takes it); the smallest and the largest value are kept exactly. A bin
// counts to 2^32 - 1: over two years of frames at 50 a second.
class DurationHistogram {
 public:
  void Add(double ms);
  long long Count() const { return count_; }
  double Max() const { return max_; }
  // The value at 'fraction' (0 to 1); 0 for none, the maximum at 1.
  double Percentile(double fraction) const;

  static constexpr int kBins = 1900;

 private:
  uint32_t bins_[kBins] = {};
  long long count_ = 0;
  double min_ = 0.0, max_ = 0.0;
};
