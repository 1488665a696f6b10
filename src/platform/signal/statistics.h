// Numbers that describe a stretch of a signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

struct SignalStatistics {
  std::size_t count = 0;
  double min = 0, max = 0, mean = 0, standardDeviation = 0;  // population standard deviation
};

template <class Value>
SignalStatistics ComputeStatistics(std::span<const Value> values);

}  // namespace platform
