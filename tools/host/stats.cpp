#include "host/stats.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr double kFirstEdgeMs = 0.001;  // bin 0 holds everything below
constexpr double kGrowth = 1.01;

int BinOf(double ms) {
  if (!(ms > kFirstEdgeMs)) return 0;
  int bin = 1 + static_cast<int>(std::log(ms / kFirstEdgeMs) / std::log(kGrowth));
  return std::min(bin, DurationHistogram::kBins - 1);
}

// The middle of a bin on the log scale: at most half a bin's growth from
// any value in it (the first bin, 0 to 1 microsecond, its half).
double MiddleOf(int bin) {
  if (bin == 0) return kFirstEdgeMs / 2;
  return kFirstEdgeMs * std::pow(kGrowth, bin - 0.5);
}

}  // namespace

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Adding 0.5 rounds to the nearest: 0.95 of 10 values gives 9.05, so index 9.
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

void DurationHistogram::Add(double ms) {
  ++bins_[BinOf(ms)];
  if (count_ == 0 || ms < min_) min_ = ms;
  if (count_ == 0 || ms > max_) max_ = ms;
  ++count_;
}

double DurationHistogram::Percentile(double fraction) const {
  if (count_ == 0) return 0.0;
  long long rank = static_cast<long long>(fraction * static_cast<double>(count_ - 1) + 0.5);
  if (rank >= count_ - 1) return max_;
  if (rank <= 0) return min_;
  long long seen = 0;
  for (int bin = 0; bin < kBins; ++bin) {
    seen += bins_[bin];
    if (seen > rank) return std::min(max_, std::max(min_, MiddleOf(bin)));
  }
  return max_;
}
