// Two-point teach: from RAW samples taken with the object absent and with it present, the TEACH
// VALUE, TOLERANCE and HYSTERESIS that put the switching band between the two.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lines.h"

namespace monitor {

struct Population {
  std::size_t count = 0;
  std::uint16_t min = 0, max = 0;
  double mean = 0, spread = 0;  // spread: standard deviation
};

Population Describe(std::span<const std::uint16_t> samples);

// Counts of samples per bin over lo..hi (both inclusive), `bins` bins of equal width.
std::vector<int> Histogram(std::span<const std::uint16_t> samples, std::uint16_t lo, std::uint16_t hi, int bins);

struct TeachProposal {
  bool ok = false;
  std::string refusal;  // when not ok: "cannot be told apart: ..." or what is missing
  std::uint16_t teachValue = 0, tolerance = 0, hysteresis = 0;
  Lines lines{};        // the lines these values give with REF at the teach value
  std::string note;     // what the values mean when THRESHOLD TRACING is not OFF
  // The page values the proposal was made for: it fits no other.
  std::uint16_t thresholdMode = 0, tracing = 0;
};

// The rule, in words for the help text. The lower and the upper population are told by their
// medians; the gap is what lies between the highest lower and the lowest upper sample. A
// population's noise is measured from its median: the reach to its sample nearest the gap, plus
// the reach to the other side counted at most as far as the first, so a stray sample far from the
// gap does not decide it. HYSTERESIS is the larger noise of the two (at least 1). The band from
// the threshold to the hysteresis line sits in the middle of the gap, so both populations keep the
// same, widest margin; a gap that cannot hold the band with a step to spare on each side is
// refused. TEACH VALUE (REF) is the median of the population on REF's side of the threshold: the
// upper one in LOW, the lower one in HI; in WIN the middle of object absent's range, whose window
// is symmetric around it and holds all of object absent. TOLERANCE is the distance from REF to the
// threshold on the band's side.
TeachProposal ProposeTeach(std::span<const std::uint16_t> absent, std::span<const std::uint16_t> present,
                           std::uint16_t thresholdMode, std::uint16_t tracing);

}  // namespace monitor
