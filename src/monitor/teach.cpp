#include "teach.h"

#include <algorithm>
#include <cmath>

namespace monitor {
namespace {

std::string Range(const Population& p) { return std::to_string(p.min) + "-" + std::to_string(p.max); }

TeachProposal Refuse(std::string why) {
  TeachProposal t;
  t.refusal = std::move(why);
  return t;
}

// Whether the sensor, switching on these lines, tells the two populations apart: REF's side of
// the band is left only beyond the threshold and entered again only beyond the hysteresis line.
bool LinesSeparate(const Lines& l, std::uint16_t mode, const Population& absent, const Population& present,
                   bool presentAbove) {
  const Population& lower = presentAbove ? absent : present;
  const Population& upper = presentAbove ? present : absent;
  if (mode == MODE_LOW) return lower.max < l.th1 && upper.min > l.hy1;
  if (mode == MODE_HI) return lower.max < l.hy1 && upper.min > l.th1;
  const bool absentInside = absent.min > l.hy2 && absent.max < l.hy1;
  return absentInside && (presentAbove ? present.min > l.th1 : present.max < l.th2);
}

}  // namespace

Population Describe(std::span<const std::uint16_t> samples) {
  Population p;
  p.count = samples.size();
  if (samples.empty()) return p;
  const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
  p.min = *lo;
  p.max = *hi;
  double sum = 0;
  for (auto v : samples) sum += v;
  p.mean = sum / static_cast<double>(samples.size());
  double squares = 0;
  for (auto v : samples) squares += (v - p.mean) * (v - p.mean);
  p.spread = std::sqrt(squares / static_cast<double>(samples.size()));
  return p;
}

std::vector<int> Histogram(std::span<const std::uint16_t> samples, std::uint16_t lo, std::uint16_t hi, int bins) {
  std::vector<int> counts(static_cast<std::size_t>(std::max(bins, 1)), 0);
  if (hi < lo) return counts;
  const double width = (hi - lo + 1.0) / static_cast<double>(counts.size());
  for (auto v : samples) {
    if (v < lo || v > hi) continue;
    const auto bin = static_cast<std::size_t>((v - lo) / width);
    ++counts[std::min(bin, counts.size() - 1)];
  }
  return counts;
}

namespace {

// A population seen from the gap: its median and its noise there. Samples beyond the median on
// the side away from the gap count only as far as the farthest one on the gap's side reaches, so
// a stray sample far from the gap does not decide the hysteresis; on the gap's side every sample
// counts. Of an even count the median is the middle sample farther from the gap.
struct GapSide {
  int median = 0, noise = 0;
};

GapSide SeenFromGap(std::span<const std::uint16_t> samples, bool gapAbove) {
  std::vector<std::uint16_t> s(samples.begin(), samples.end());
  std::sort(s.begin(), s.end());
  const std::size_t n = s.size();
  GapSide g;
  g.median = gapAbove ? s[(n - 1) / 2] : s[n / 2];
  const int towards = gapAbove ? s.back() - g.median : g.median - s.front();
  const int away = gapAbove ? g.median - s.front() : s.back() - g.median;
  g.noise = towards + std::min(away, towards);
  return g;
}

int Median(std::span<const std::uint16_t> samples) {
  std::vector<std::uint16_t> s(samples.begin(), samples.end());
  std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
  return s[s.size() / 2];
}

TeachProposal Propose(std::span<const std::uint16_t> absentSamples, std::span<const std::uint16_t> presentSamples,
                      std::uint16_t mode, std::uint16_t tracing) {
  if (absentSamples.empty()) return Refuse("no samples with the object absent");
  if (presentSamples.empty()) return Refuse("no samples with the object present");
  const Population absent = Describe(absentSamples), present = Describe(presentSamples);
  // Told by their medians: a stray sample does not turn the two round.
  const bool presentAbove = Median(presentSamples) > Median(absentSamples);
  const Population& lower = presentAbove ? absent : present;
  const Population& upper = presentAbove ? present : absent;
  if (lower.max >= upper.min)
    return Refuse("cannot be told apart: object absent (" + Range(absent) + ") and object present (" +
                  Range(present) + ") overlap");
  const GapSide low = SeenFromGap(presentAbove ? absentSamples : presentSamples, true);
  const GapSide high = SeenFromGap(presentAbove ? presentSamples : absentSamples, false);
  const int hysteresis = std::max({1, low.noise, high.noise});
  const int gap = upper.min - lower.max;
  if (gap - hysteresis < 2)
    return Refuse("cannot be told apart: the gap of " + std::to_string(gap) + " between object absent (" +
                  Range(absent) + ") and object present (" + Range(present) +
                  ") is too narrow for their noise of " + std::to_string(hysteresis));

  const int bandLow = lower.max + (gap - hysteresis) / 2;  // the band is bandLow..bandLow + hysteresis
  const int bandHigh = bandLow + hysteresis;
  // REF is the median of its population, of an even count the middle sample farther from the
  // band. WIN's window must hold all of object absent, its far side too: there REF is the middle
  // of its range.
  auto middle = [](const Population& p, bool roundUp) { return (p.min + p.max + (roundUp ? 1 : 0)) / 2; };
  int ref = 0, tolerance = 0;
  const Population* refSide = &absent;
  if (mode == MODE_LOW) {
    ref = high.median;
    tolerance = ref - bandLow;
    refSide = &upper;
  } else if (mode == MODE_HI) {
    ref = low.median;
    tolerance = bandHigh - ref;
    refSide = &lower;
  } else {  // WIN: the window is centred on object absent, its edge towards object present in the band
    ref = middle(absent, !presentAbove);
    tolerance = presentAbove ? bandHigh - ref : ref - bandLow;
  }
  TeachProposal t;
  t.teachValue = static_cast<std::uint16_t>(ref);
  t.tolerance = static_cast<std::uint16_t>(tolerance);
  t.hysteresis = static_cast<std::uint16_t>(hysteresis);
  t.lines = ThresholdLines(mode, t.teachValue, t.tolerance, t.hysteresis);
  if (!LinesSeparate(t.lines, mode, absent, present, presentAbove))
    return Refuse("no window centred on object absent (" + Range(absent) +
                  ") fits within the RAW range 0-4095 with a hysteresis of " + std::to_string(hysteresis));
  t.ok = true;
  if (tracing != 0)
    t.note = "THRESHOLD TRACING is not OFF: the sensor does not use TEACH VALUE but moves REF with the signal. "
             "TOLERANCE and HYSTERESIS put the switching band between the two populations only while REF stays "
             "near " + std::to_string(ref) + ", the middle of object " +
             std::string(refSide == &absent ? "absent" : "present") + ".";
  return t;
}

}  // namespace

TeachProposal ProposeTeach(std::span<const std::uint16_t> absent, std::span<const std::uint16_t> present,
                           std::uint16_t mode, std::uint16_t tracing) {
  TeachProposal t = Propose(absent, present, mode, tracing);
  t.thresholdMode = mode;
  t.tracing = tracing;
  return t;
}

}  // namespace monitor
