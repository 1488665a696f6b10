// The switching reserve and the output's switching, sample by sample: how far RAW lies from the
// switching threshold, how often and how quickly the output changed, and whether it chatters.
// Plain computation; the data page and ovantis-cli show the figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lines.h"
#include "platform/signal/statistics.h"

namespace monitor {

// RAW inside the hysteresis band for this many samples in a row is chatter: noise alone then
// decides the output.
constexpr int kBandSamplesForChatter = 5;

// A distance of RAW from the nearest switching threshold, in RAW units: positive on REF's side,
// negative beyond the threshold; and as a percentage of that threshold's distance from REF (none
// when the threshold lies on REF).
struct Reserve {
  int raw = 0;
  std::optional<double> percent;
};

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

// The switch count is the rule the charts' readouts count by too.
struct SwitchingWatch : SwitchCount {
  long samples = 0;
  Reserve last;
  std::optional<Reserve> closestOnRefSide;    // the smallest reserve of RAW on REF's side
  std::optional<Reserve> closestBeyond;       // the same beyond the threshold
  int bandRun = 0;                            // samples in a row inside the hysteresis band
  // Chatter seen in this run: two switches closer than HOLD, RAW staying inside the band.
  bool switchedWithinHold = false;
  bool stayedInBand = false;
};

// The reserve of one RAW value against the lines of these settings around REF.
Reserve ReserveOf(std::uint16_t raw, std::uint16_t ref, std::uint16_t mode, std::uint16_t tolerance,
                  std::uint16_t hysteresis);

// Takes one sample into the watch; `seconds` is its time on a steady clock, `holdMs` HOLD (P6)
// read as milliseconds.
void WatchSwitching(SwitchingWatch& w, std::uint16_t raw, std::uint16_t ref, std::uint16_t output, double seconds,
                    std::uint16_t mode, std::uint16_t tolerance, std::uint16_t hysteresis, std::uint16_t holdMs);
inline void WatchSwitching(SwitchingWatch& w, std::uint16_t raw, std::uint16_t ref, std::uint16_t output,
                           double seconds, const ThresholdSettings& s) {
  WatchSwitching(w, raw, ref, output, seconds, s.mode, s.tolerance, s.hysteresis, s.holdMs);
}

// "" when the output switched cleanly, else the warning.
std::string ChatterWarning(const SwitchingWatch& w);

// "1234 (56.7 %)", or "1234" when no percentage can be given.
std::string ReserveText(const Reserve& r);
// The data page's line: on REF's side "RESERVE 1234 (56.7 %) to threshold"; beyond the threshold,
// where the output has switched (an object present, say), "SWITCHED: 700 past threshold" — a normal
// state, not a negative reserve. `lines` names the threshold it was measured against.
std::string ReserveLine(const Reserve& r, const std::string& lines = "threshold");

}  // namespace monitor
