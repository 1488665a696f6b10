/*
 * Measures how far RAW is from switching and follows the output from sample to sample.
 * WatchSwitching takes the distance from ReserveOf, feeds the output to CountSwitch and tracks the
 * run inside the hysteresis band, all in one SwitchingWatch owned by the caller, so samples must
 * come in time order. ChatterWarning and ReserveLine turn the results into text.
 */
#include "reserve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lines.h"

namespace monitor {
namespace {

Reserve Against(int distance, int threshold, int ref) {
  Reserve r;
  r.raw = distance;
  // With REF 1000 and a HI threshold of 1200, RAW 1100 leaves 100, or 50 %, and RAW 900 leaves
  // 300, or 150 %. The check avoids a division by zero.
  if (threshold != ref) r.percent = 100.0 * distance / std::abs(threshold - ref);
  return r;
}

bool InsideBand(int raw, int a, int b) { return raw >= std::min(a, b) && raw <= std::max(a, b); }

}  // namespace

Reserve ReserveOf(std::uint16_t raw, std::uint16_t ref, std::uint16_t mode, std::uint16_t tolerance,
                  std::uint16_t hysteresis) {
  const Lines l = ThresholdLines(mode, ref, tolerance, hysteresis);
  if (mode == MODE_LOW) return Against(raw - l.th1, l.th1, ref);
  if (mode == MODE_HI) return Against(l.th1 - raw, l.th1, ref);
  const int toUpper = l.th1 - raw, toLower = raw - l.th2;  // WIN: the nearer edge of the window
  return toUpper <= toLower ? Against(toUpper, l.th1, ref) : Against(toLower, l.th2, ref);
}

void WatchSwitching(SwitchingWatch& w, std::uint16_t raw, std::uint16_t ref, std::uint16_t output, double seconds,
                    std::uint16_t mode, std::uint16_t tolerance, std::uint16_t hysteresis, std::uint16_t holdMs) {
  ++w.samples;
  w.last = ReserveOf(raw, ref, mode, tolerance, hysteresis);
  // RAW exactly on the threshold counts as REF's side; of equal distances the earlier sample is
  // kept.
  auto& closest = w.last.raw >= 0 ? w.closestOnRefSide : w.closestBeyond;
  if (!closest || std::abs(w.last.raw) < std::abs(closest->raw)) closest = w.last;

  // CountSwitch has to run for every sample, since it also stores the level. An interval of
  // exactly HOLD does not set the flag.
  if (const auto between = CountSwitch(w, output, seconds); between && *between * 1000.0 < holdMs)
    w.switchedWithinHold = true;

  const Lines l = ThresholdLines(mode, ref, tolerance, hysteresis);
  const bool window = mode != MODE_LOW && mode != MODE_HI;
  const bool inBand = InsideBand(raw, l.th1, l.hy1) || (window && InsideBand(raw, l.th2, l.hy2));
  // One sample outside the band restarts the run, but stayedInBand remains set once reached.
  w.bandRun = inBand ? w.bandRun + 1 : 0;
  if (w.bandRun >= kBandSamplesForChatter) w.stayedInBand = true;
}

std::string ChatterWarning(const SwitchingWatch& w) {
  std::string text;
  if (w.switchedWithinHold) text = "output chatters: switches closer together than HOLD";
  if (w.stayedInBand)
    text += (text.empty() ? "output chatters: " : "; ") + std::string("RAW stays inside the hysteresis band");
  return text;
}

std::string ReserveText(const Reserve& r) {
  char text[64];
  if (r.percent)
    std::snprintf(text, sizeof text, "%d (%.1f %%)", r.raw, *r.percent);
  else
    std::snprintf(text, sizeof text, "%d", r.raw);
  return text;
}

std::string ReserveLine(const Reserve& r, const std::string& lines) {
  if (r.raw < 0) return "SWITCHED: " + std::to_string(-r.raw) + " past " + lines;
  return "RESERVE " + ReserveText(r) + " to " + lines;
}

std::optional<double> CountSwitch(SwitchCount& c, std::uint16_t output, double seconds) {
  const int level = output != 0 ? 1 : 0;
  std::optional<double> between;
  if (c.lastOutput >= 0 && level != c.lastOutput) {
    // The first switch has no predecessor: off at 1.0 s, on at 2.0 and off at 2.5 return nothing,
    // nothing, then 0.5.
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

}  // namespace monitor
