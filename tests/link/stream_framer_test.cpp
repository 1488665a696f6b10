// The triggered stream's reader on its own: a line of frames, slips and noise, read by a reader
// that wakes when bytes come (or is held up), checked against what the line carried.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "link/stream_framer.h"

namespace {

using sensorlink::FrameLoss;
using sensorlink::StreamFramer;
using Bytes = std::vector<std::uint8_t>;

enum class Fate { Whole, Noise, Cut, SpoiltStart };

// What happens to streamed frame `number` on the line, and what goes out before it.
struct Fault {
  int from = -1, count = 0;  // frames from..from+count-1
  Fate fate = Fate::Whole;
  int insertBytes = 0;       // > 0: random bytes inserted before each of them, half a period early
  int burstBytes = 0;        // > 0: start words (00 AA 00 AA ...) before the first of them
  int cutTo = 20;            // bytes a frame cut short keeps
};

struct HoldUp {
  double from = 0, until = 0;  // the reader takes nothing in between
};

struct Row {
  const char* name;
  int frames = 60;
  double period = 0.020;       // 0 with `times`: frames when objects come
  std::vector<double> times;
  std::vector<Fault> faults;
  std::vector<HoldUp> holdUps;
  bool exact = false;          // the loss must be known exactly: least == most == real
};

Bytes MakeFrame(int number) {
  Bytes f(36, 0);
  auto put = [&f](int word, int value) {
    f[static_cast<std::size_t>(2 * word)] = static_cast<std::uint8_t>(value >> 8);
    f[static_cast<std::size_t>(2 * word + 1)] = static_cast<std::uint8_t>(value & 0xFF);
  };
  put(0, 0x00AA);
  put(1, 50);
  put(2, 2000 + (number * 37) % 900);  // RAW
  put(3, number % 3 == 0);             // output
  put(4, 2000);                        // REF
  put(17, number);                     // TEMP carries the frame's number
  return f;
}

struct Chunk {
  double time;
  Bytes bytes;
};

struct Line {
  std::vector<Chunk> chunks;
  std::vector<int> whole;  // numbers of the frames that went out whole
  long lost = 0;           // frames that went out damaged
};

Line MakeLine(const Row& row) {
  std::mt19937 rng(7);
  auto random = [&rng](std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  };
  Line line;
  for (int i = 0; i < row.frames; ++i) {
    const double t = row.times.empty() ? 1.0 + i * row.period : row.times[static_cast<std::size_t>(i)];
    Bytes frame = MakeFrame(i);
    Fate fate = Fate::Whole;
    std::size_t keep = 36;
    for (const Fault& f : row.faults) {
      if (i < f.from || i >= f.from + f.count) continue;
      if (f.insertBytes > 0) line.chunks.push_back({t - row.period / 2, random(static_cast<std::size_t>(f.insertBytes))});
      if (f.burstBytes > 0 && i == f.from) {
        Bytes burst(static_cast<std::size_t>(f.burstBytes));
        for (std::size_t k = 0; k < burst.size(); ++k) burst[k] = k % 2 ? 0xAA : 0x00;
        line.chunks.push_back({t - 0.001, burst});
      }
      if (f.fate != Fate::Whole) fate = f.fate;
      keep = static_cast<std::size_t>(f.cutTo);
    }
    switch (fate) {
      case Fate::Whole: line.whole.push_back(i); break;
      case Fate::Noise: frame = random(36 + rng() % 64); break;
      case Fate::Cut: frame.resize(keep); break;
      case Fate::SpoiltStart: frame[1] = 0x55; break;
    }
    if (fate != Fate::Whole) ++line.lost;
    line.chunks.push_back({t, frame});
  }
  return line;
}

struct Reading {
  std::vector<int> numbers;
  FrameLoss loss;
};

// A reader that wakes when bytes come, unless it is held up; each wake takes everything that has
// come (as much as the framer has room for) and then looks until no frame is left.
Reading Read(const Row& row, const Line& line) {
  StreamFramer framer;
  Reading r;
  auto drain = [&](bool ending) {
    while (const auto frame = framer.Next(ending)) r.numbers.push_back((*frame)[34] << 8 | (*frame)[35]);
  };
  Bytes waiting;
  std::size_t next = 0;
  while (next < line.chunks.size() || !waiting.empty()) {
    double wake = next < line.chunks.size() ? line.chunks[next].time : 1e9;
    for (const HoldUp& h : row.holdUps)
      if (wake >= h.from && wake < h.until) wake = h.until;
    while (next < line.chunks.size() && line.chunks[next].time <= wake) {
      waiting.insert(waiting.end(), line.chunks[next].bytes.begin(), line.chunks[next].bytes.end());
      ++next;
    }
    while (!waiting.empty()) {
      const auto n = std::min<std::size_t>(waiting.size(), static_cast<std::size_t>(framer.Room()));
      framer.Push(std::span<const std::uint8_t>(waiting.data(), n), wake);
      waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
      drain(false);
    }
  }
  drain(true);
  framer.End();
  r.loss = framer.Lost();
  return r;
}

std::vector<double> SporadicTimes(int n) {
  std::mt19937 rng(3);
  std::exponential_distribution<double> gap(1.0 / 1.5);  // objects 1.5 s apart on average
  std::vector<double> t;
  double now = 1.0;
  for (int i = 0; i < n; ++i) t.push_back(now += 0.05 + gap(rng));
  return t;
}

class Framer : public testing::TestWithParam<Row> {};

TEST_P(Framer, TakesEveryWholeFrameAndNeverUnderCountsTheLoss) {
  const Row& row = GetParam();
  const Line line = MakeLine(row);
  const Reading r = Read(row, line);
  EXPECT_EQ(r.numbers, line.whole) << "every whole frame, in order, and nothing else";
  EXPECT_LE(r.loss.least, line.lost) << "proven losses are real";
  EXPECT_GE(r.loss.most, line.lost) << "the loss is never under-counted";
  EXPECT_LE(r.loss.least, r.loss.most);
  if (row.exact) {
    EXPECT_EQ(r.loss.least, line.lost);
    EXPECT_EQ(r.loss.most, line.lost);
  } else {
    EXPECT_LE(r.loss.most, 2 * line.lost + 2) << "no more than the line can have carried";
  }
}

// A 60 ms hold-up starting as frame `f` of a 50/s stream (t = 1 + f * 0.02) comes.
HoldUp HeldUpAt(int f, double seconds = 0.060) { return {1.0 + f * 0.020 - 0.001, 1.0 + f * 0.020 + seconds}; }

INSTANTIATE_TEST_SUITE_P(
    Lines, Framer,
    testing::Values(
        Row{"clean", 100, 0.020, {}, {}, {}, true},
        Row{"clean_held_up", 100, 0.020, {}, {}, {HeldUpAt(30), HeldUpAt(70, 0.2)}, true},
        Row{"noise_flood", 60, 0.020, {}, {{20, 30, Fate::Noise}}, {}},
        // The last frame before the noise reaches the reader late, with the noise.
        Row{"noise_flood_held_up", 60, 0.020, {}, {{20, 30, Fate::Noise}}, {HeldUpAt(18)}},
        // The first frames after the noise reach it late and bunched.
        Row{"noise_flood_held_up_after", 60, 0.020, {}, {{20, 30, Fate::Noise}}, {HeldUpAt(49, 0.1)}},
        Row{"noise_one_frame", 60, 0.020, {}, {{20, 1, Fate::Noise}}, {}},
        Row{"cut_frames", 80, 0.020, {}, {{20, 1, Fate::Cut}, {40, 3, Fate::Cut}}, {}, true},
        Row{"cut_one_byte_fast", 90, 0.005, {}, {{20, 1, Fate::Cut, 0, 0, 35}}, {}, true},
        Row{"cut_most_fast", 90, 0.005, {}, {{20, 1, Fate::Cut, 0, 0, 1}}, {}, true},
        Row{"spoilt_starts", 80, 0.020, {}, {{25, 1, Fate::SpoiltStart}, {50, 1, Fate::SpoiltStart}}, {}, true},
        Row{"burst_before_frame", 60, 0.020, {}, {{20, 1, Fate::Whole, 0, 111}}, {}},
        // 3 s of random bytes between frames that all arrive: nothing was lost, however many bytes.
        Row{"inserted_between", 300, 0.020, {}, {{50, 150, Fate::Whole, 2000}}, {}, true},
        Row{"inserted_between_held_up", 300, 0.020, {}, {{50, 150, Fate::Whole, 2000}}, {HeldUpAt(100), HeldUpAt(140, 0.1)}, true},
        // Objects seconds apart: no pace to go by, so one frame replaced by noise is a range up to
        // what its bytes can hold.
        Row{"sporadic_noise", 12, 0, SporadicTimes(12), {{6, 1, Fate::Noise}}, {}},
        Row{"sporadic_clean", 12, 0, SporadicTimes(12), {}, {}, true},
        // A fast stream read in bunches (every 5 ms at 1 000 frames/s) with a noise flood.
        Row{"fast_bunched_noise", 400, 0.001, {}, {{200, 40, Fate::Noise}},
            {{1.1, 1.105}, {1.105, 1.11}, {1.11, 1.115}, {1.2, 1.205}, {1.205, 1.21}, {1.24, 1.245}}}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Noise in place of frames on a steady stream costs the frames it replaced, and the range names
// them: what the bytes prove, and what the pace allows.
TEST(FramerLoss, NoiseOnASteadyStreamIsBoundedByThePace) {
  const Row row{"noise", 60, 0.020, {}, {{20, 30, Fate::Noise}}, {}};
  const Reading r = Read(row, MakeLine(row));
  EXPECT_GE(r.loss.most, 30);
  EXPECT_LE(r.loss.most, 33) << "the slots of the pace, counted a twentieth generously";
}

// Whatever a peer sends, in whatever pieces, nothing overruns and every call returns.
TEST(FramerLoss, AnyBytesInAnyPiecesAreReadSafely) {
  std::mt19937 rng(11);
  for (int round = 0; round < 100; ++round) {
    StreamFramer framer;
    double t = 0;
    for (int k = 0; k < 200; ++k) {
      Bytes b(rng() % 700);
      for (auto& x : b) x = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0x00 : rng() % 4 == 0 ? 0xAA : rng());
      if (rng() % 3 == 0 && b.size() >= 36) b = MakeFrame(static_cast<int>(rng() % 100));
      framer.Push(b, t += 0.001 * (rng() % 30));
      while (framer.Next(rng() % 2 == 0)) {
      }
      ASSERT_LE(framer.Held(), StreamFramer::kCapacity);
    }
    framer.End();
    EXPECT_LE(framer.Lost().least, framer.Lost().most);
  }
}

}  // namespace
