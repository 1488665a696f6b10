/*
 * Gathers extremes, mean and spread in one pass, with each value converted to double first; an
 * empty span returns the zeroed defaults before anything is indexed or divided.
 */
#include "platform/signal/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {

template <class Value>
SignalStatistics ComputeStatistics(std::span<const Value> values) {
  SignalStatistics s;
  if (values.empty()) return s;
  s.count = values.size();
  s.min = s.max = values[0];
  // Welford's running mean and sum of squares: no cancellation over millions of similar values.
  double mean = 0, squares = 0;
  std::size_t n = 0;
  for (const Value value : values) {
    const double v = static_cast<double>(value);
    s.min = std::min(s.min, v);
    s.max = std::max(s.max, v);
    ++n;
    const double d = v - mean;
    mean += d / static_cast<double>(n);
    // Uses the distance before and after the mean moved: 2 then 4 adds 2 * (4 - 3) = 2, giving a
    // deviation of sqrt(2 / 2) = 1.
    squares += d * (v - mean);
  }
  s.mean = mean;
  s.standardDeviation = std::sqrt(squares / static_cast<double>(n));
  return s;
}

template SignalStatistics ComputeStatistics(std::span<const double>);
template SignalStatistics ComputeStatistics(std::span<const std::uint16_t>);

}  // namespace platform
