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
    squares += d * (v - mean);
  }
  s.mean = mean;
  s.standardDeviation = std::sqrt(squares / static_cast<double>(n));
  return s;
}

template SignalStatistics ComputeStatistics(std::span<const double>);
template SignalStatistics ComputeStatistics(std::span<const std::uint16_t>);

std::optional<double> CountSwitch(SwitchCount& c, std::uint16_t output, double seconds) {
  const int level = output != 0 ? 1 : 0;
  std::optional<double> between;
  if (c.lastOutput >= 0 && level != c.lastOutput) {
    if (c.switches > 0) {
      between = seconds - c.lastSwitchTime;
      if (!c.shortestBetween || *between < *c.shortestBetween) c.shortestBetween = between;
    }
    ++c.switches;
    c.lastSwitchTime = seconds;
  }
  c.lastOutput = level;
  return between;
}

}  // namespace platform
