// The two-point teach rule: sample populations in, proposed values or a refusal out; every
// proposal is played through the simulated sensor's switching logic, which must tell the two
// populations apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "monitor/teach.h"
#include "sensor_core.h"

namespace {

std::vector<std::uint16_t> Around(int centre, int halfWidth, int step = 1) {
  std::vector<std::uint16_t> v;
  for (int x = centre - halfWidth; x <= centre + halfWidth; x += step) v.push_back(static_cast<std::uint16_t>(x));
  return v;
}

std::string SignalOf(const std::vector<std::uint16_t>& values) {
  std::ostringstream s;
  for (auto v : values) s << v << " ";
  return s.str();
}

// The sensor model set to the proposal, fed absent, present, absent, present: after the first
// block the output holds one level through each block and flips between them.
void ExpectSensorSwitchesBetween(const std::vector<std::uint16_t>& absent, const std::vector<std::uint16_t>& present,
                                 std::uint16_t mode, const monitor::TeachProposal& t) {
  sim::SensorCore core;
  core.ram.words[7] = mode;
  core.ram.words[8] = 0;  // REF is the teach value
  core.ram.words[11] = t.teachValue;
  core.ram.words[12] = t.tolerance;
  core.ram.words[13] = t.hysteresis;
  ASSERT_TRUE(core.setSignal(SignalOf(absent) + SignalOf(present)));
  std::vector<int> levels;
  double now = 0;
  for (int block = 0; block < 4; ++block) {
    const auto& values = block % 2 ? present : absent;
    std::set<int> seen;
    for (std::size_t k = 0; k < values.size(); ++k) seen.insert(core.measure(now += 0.01)[1]);
    if (block == 0) continue;
    ASSERT_EQ(seen.size(), 1u) << "block " << block << " mode " << mode;
    levels.push_back(*seen.begin());
  }
  EXPECT_NE(levels[0], levels[1]);
  EXPECT_EQ(levels[0], levels[2]);
}

TEST(Teach, ProposalOrRefusalByPopulationsAndMode) {
  struct Row {
    const char* what;
    std::vector<std::uint16_t> absent, present;
    std::uint16_t mode, tracing;
    int teach, tolerance, hysteresis;  // -1: refused
    const char* refusal;
  } rows[] = {
      {"LOW, object darkens", Around(3000, 10), Around(1000, 10), 0, 0, 3000, 1010, 20, ""},
      {"HI, object darkens", Around(3000, 10), Around(1000, 10), 1, 0, 1000, 1010, 20, ""},
      {"WIN around absent, present below", Around(3000, 10), Around(1000, 10), 2, 0, 3000, 1010, 20, ""},
      {"WIN around absent, present above", Around(1000, 10), Around(3000, 10), 2, 0, 1000, 1010, 20, ""},
      {"mode 3 works as WIN", Around(1000, 10), Around(3000, 10), 3, 0, 1000, 1010, 20, ""},
      {"LOW, object brightens", Around(1000, 10), Around(3000, 10), 0, 0, 3000, 1010, 20, ""},
      {"unequal noise: the larger one", Around(1000, 40, 4), Around(2000, 5), 1, 0, 1000, 557, 80, ""},
      {"close, still apart", {1000, 1004, 1008}, {1020, 1024, 1028}, 0, 0, 1024, 14, 8, ""},
      {"close, gap narrower than noise", {1000, 1004, 1008}, {1017, 1021, 1025}, 0, 0, -1, -1, -1,
       "cannot be told apart: the gap of 9"},
      {"overlapping", Around(1050, 50), Around(1150, 60), 2, 0, -1, -1, -1,
       "cannot be told apart: object absent (1000-1100) and object present (1090-1210) overlap"},
      {"identical", {2000, 2000}, {2000}, 0, 0, -1, -1, -1, "cannot be told apart"},
      {"at both ends of the scale, HI", {0, 3, 6}, {4089, 4092, 4095}, 1, 0, 3, 2047, 6, ""},
      {"at both ends of the scale, LOW", {0, 3, 6}, {4089, 4092, 4095}, 0, 0, 4092, 2048, 6, ""},
      {"WIN around a population at 0", Around(5, 5), Around(3000, 5), 2, 0, -1, -1, -1, "no window centred"},
      {"WIN around a population at 4095", Around(4090, 5), Around(1000, 5), 2, 0, -1, -1, -1, "no window centred"},
      {"noiseless populations still get a hysteresis", {500}, {600}, 1, 0, 500, 50, 1, ""},
      {"nothing absent", {}, Around(1000, 3), 0, 0, -1, -1, -1, "no samples with the object absent"},
      {"nothing present", Around(1000, 3), {}, 0, 0, -1, -1, -1, "no samples with the object present"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const auto t = monitor::ProposeTeach(r.absent, r.present, r.mode, r.tracing);
    if (r.teach < 0) {
      EXPECT_FALSE(t.ok);
      EXPECT_EQ(t.refusal.rfind(r.refusal, 0), 0u) << t.refusal;
      continue;
    }
    ASSERT_TRUE(t.ok) << t.refusal;
    EXPECT_EQ((std::vector<int>{t.teachValue, t.tolerance, t.hysteresis}),
              (std::vector<int>{r.teach, r.tolerance, r.hysteresis}));
    EXPECT_TRUE(t.note.empty());
    ExpectSensorSwitchesBetween(r.absent, r.present, r.mode, t);
  }
}

std::vector<std::uint16_t> With(std::vector<std::uint16_t> v, std::initializer_list<std::uint16_t> more) {
  v.insert(v.end(), more);
  return v;
}

// A population's noise as the help text states it, worked out here on its own: the median (of an
// even count, the middle sample farther from the gap), the reach from it to the sample nearest
// the gap, plus the reach to the farthest sample on the other side, counted up to the first.
int GapSideNoise(std::vector<std::uint16_t> v, bool gapAbove) {
  std::sort(v.begin(), v.end());
  const int n = static_cast<int>(v.size());
  const int median = gapAbove ? v[static_cast<std::size_t>((n - 1) / 2)] : v[static_cast<std::size_t>(n / 2)];
  const int towards = gapAbove ? v.back() - median : median - v.front();
  const int away = gapAbove ? median - v.front() : v.back() - median;
  return towards + std::min(away, towards);
}

// A sample far from the gap on the other side does not widen the hysteresis; one towards the gap,
// or in it, does. Every proposal is played through the sensor model with all samples, outliers
// included.
TEST(Teach, OnlyTheGapsSideOfAPopulationDecidesItsNoise) {
  struct Row {
    const char* what;
    std::vector<std::uint16_t> absent, present;
    std::uint16_t mode;
    const char* refusal;  // "": a proposal
  } rows[] = {
      {"LOW, far outlier above object absent", With(Around(2000, 10), {4095}), Around(1000, 10), 0, ""},
      {"HI, far outlier above object absent", With(Around(2000, 10), {4095}), Around(1000, 10), 1, ""},
      {"LOW, far outlier below object present", Around(2000, 10), With(Around(1000, 10), {0}), 0, ""},
      {"HI, far outliers on both", With(Around(2000, 10), {4095, 3900}), With(Around(1000, 10), {3}), 1, ""},
      {"WIN, far outlier beyond object present", Around(1000, 10), With(Around(2000, 10), {4095}), 2, ""},
      {"WIN, the window holds an outlier beyond object absent", With(Around(2000, 10), {1700}),
       Around(3000, 10), 2, ""},
      {"WIN, no window holds an outlier at 0 beyond object absent", With(Around(1000, 10), {0}),
       Around(3000, 10), 2, "no window centred on object absent (0-1010)"},
      {"LOW, outlier towards the gap widens the hysteresis", With(Around(3000, 10), {2500}), Around(1000, 10), 0,
       ""},
      {"HI, outlier inside the gap leaves too little room", With(Around(3000, 10), {1100}), Around(1000, 10), 1,
       "cannot be told apart: the gap of 90 between object absent (1100-3010) and object present (990-1010) is "
       "too narrow for their noise of 1910"},
      {"LOW, outlier reaching into the other population", With(Around(3000, 10), {1005}), Around(1000, 10), 0,
       "cannot be told apart: object absent (1005-3010) and object present (990-1010) overlap"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const auto t = monitor::ProposeTeach(r.absent, r.present, r.mode, 0);
    if (*r.refusal) {
      EXPECT_FALSE(t.ok);
      EXPECT_EQ(t.refusal.rfind(r.refusal, 0), 0u) << t.refusal;
      continue;
    }
    ASSERT_TRUE(t.ok) << t.refusal;
    const bool presentAbove = r.present.front() > r.absent.front();
    const int noise = std::max({1, GapSideNoise(r.absent, presentAbove), GapSideNoise(r.present, !presentAbove)});
    EXPECT_EQ(t.hysteresis, noise);
    ExpectSensorSwitchesBetween(r.absent, r.present, r.mode, t);
  }
}

TEST(Teach, TracingGetsANoteAndTheSameValues) {
  const auto off = monitor::ProposeTeach(Around(3000, 10), Around(1000, 10), 0, 0);
  for (std::uint16_t tracing : {1, 2, 3}) {
    const auto t = monitor::ProposeTeach(Around(3000, 10), Around(1000, 10), 0, tracing);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ((std::vector<int>{t.teachValue, t.tolerance, t.hysteresis}),
              (std::vector<int>{off.teachValue, off.tolerance, off.hysteresis}));
    EXPECT_NE(t.note.find("THRESHOLD TRACING is not OFF"), std::string::npos);
    EXPECT_NE(t.note.find("near 3000, the middle of object absent"), std::string::npos) << t.note;
  }
}

TEST(Teach, PopulationFiguresAndHistogram) {
  const std::vector<std::uint16_t> s{10, 10, 12, 14, 19};
  const auto p = monitor::Describe(s);
  EXPECT_EQ(p.count, 5u);
  EXPECT_EQ(p.min, 10);
  EXPECT_EQ(p.max, 19);
  EXPECT_DOUBLE_EQ(p.mean, 13.0);
  EXPECT_NEAR(p.spread, 3.3466, 1e-4);
  // 10..19 in five bins of two: the ends fall into the first and the last bin; outside values none.
  EXPECT_EQ(monitor::Histogram(s, 10, 19, 5), (std::vector<int>{2, 1, 1, 0, 1}));
  EXPECT_EQ(monitor::Histogram(s, 0, 4095, 1), (std::vector<int>{5}));
  EXPECT_EQ(monitor::Histogram(s, 11, 13, 3), (std::vector<int>{0, 1, 0}));
}

}  // namespace
