// Numbers that describe a stretch of a signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

struct SignalStatistics {
  std::size_t count = 0;
  double min = 0, max = 0, mean = 0, standardDeviation = 0;  // population standard deviation
};

template <class Value>
SignalStatistics ComputeStatistics(std::span<const Value> values);

// The output's switches over samples taken in order. A switch is a change of the output state;
// every non-zero state counts as on, as the output LED shows it.
struct SwitchCount {
  long switches = 0;
  std::optional<double> shortestBetween;  // seconds between the two closest switches
  int lastOutput = -1;                    // -1 before the first sample
  double lastSwitchTime = 0;
};

// Takes the next sample, `seconds` its time. Returns the seconds since the previous switch when
// the sample switches again.
std::optional<double> CountSwitch(SwitchCount& c, std::uint16_t output, double seconds);

}  // namespace platform
