// The switching threshold and hysteresis lines that follow from REF and the threshold settings.
#pragma once

#include <array>
#include <cstdint>

namespace monitor {

// Threshold modes as the sensor's word P7 holds them; any other value works as WIN.
constexpr std::uint16_t MODE_LOW = 0;
constexpr std::uint16_t MODE_HI = 1;
constexpr std::uint16_t MODE_WIN = 2;

// What the lines and the switching figures are computed from: words of a parameter set.
struct ThresholdSettings {
  std::uint16_t mode = MODE_LOW;  // THRESHOLD MODE
  std::uint16_t tolerance = 0;
  std::uint16_t hysteresis = 0;
  std::uint16_t holdMs = 0;       // HOLD, read as milliseconds
  bool operator==(const ThresholdSettings&) const = default;
};
// The threshold settings of a ParameterBlock P0..P15.
ThresholdSettings ThresholdSettingsOf(const std::array<std::uint16_t, 16>& parameters);

// In LOW and HI th2 equals th1 and hy2 equals hy1; in WIN th1/hy1 are the upper lines.
struct Lines {
  std::int16_t th1, th2, hy1, hy2;
};

// The four lines for a threshold mode (0 LOW, 1 HI, anything else WIN) around REF.
Lines ThresholdLines(std::uint16_t mode, std::uint16_t ref, std::uint16_t tolerance,
                     std::uint16_t hysteresis);
inline Lines ThresholdLines(const ThresholdSettings& s, std::uint16_t ref) {
  return ThresholdLines(s.mode, ref, s.tolerance, s.hysteresis);
}

}  // namespace monitor
