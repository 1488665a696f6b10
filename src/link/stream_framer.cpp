// How the stream reader tells frames from the bytes around them.
//
// In step (the last frame ended where the held bytes begin), a frame is taken as soon as its 36
// bytes are in, when it starts 00 AA and looks like the run's frames so far: the bits that every
// frame of the run shared are compared, and a frame may differ in at most a sixteenth of them. It
// is held back only while a better frame could begin inside it and more bytes are arriving: a
// start word inside it that leads a frame that fits better, or that is followed by a start word
// where this one is not. A frame followed by a quiet line is a frame.
// Out of step, bytes are passed over up to the first place where a fitting frame could begin; a
// frame there is taken by the same contest, and before the run has shown a frame only when a start
// word follows it or the line goes quiet right at its end. So stray bytes, however frame-like, and
// a data word that reads 0x00AA never make a line, and the reader is back in step with the first
// whole frame after a slip.
//
// How the loss is counted. Bytes passed over between two frames are a stretch. Pieces of frames
// among them (a whole frame with a spoilt start word, a frame cut short) are lost for certain.
// No stretch can have held more frames than its bytes could carry, 36 bytes each, or than the
// pieces found in it: a frame damaged on the line still took 36 bytes of it. On a stream with
// a steady pace (the recent gaps between frames agree), time caps it too: no frame is taken before
// it was sent, so every frame after the stretch bounds how many slots of the pace fit between it
// and the frame before the stretch. That frame's slot is placed as early as the frames before it
// allow, counting only the losses that are certain, so a reader that was held up (frames reaching
// it late and bunched) can only make the bound larger, never smaller. Bytes inserted between frames
// that all arrive on time therefore cost nothing, however many they are.
#include "stream_framer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace sensorlink {

namespace {
constexpr long kGapsForPace = 3;
// How generously slots of the pace are counted at least: a pace taken a little long must not hide
// a lost frame.
constexpr double kLeastSlack = 0.05;
// Frames after a stretch by which a reader held up around it has caught up with the line.
constexpr long kSettledFrames = 16;
}  // namespace

void StreamFramer::Push(std::span<const std::uint8_t> bytes, double arrived) {
  const int n = std::min(static_cast<int>(bytes.size()), Room());
  if (n <= 0) return;
  if (end_ + n > kCapacity) {
    const int held = Held();
    std::memmove(bytes_.data(), bytes_.data() + begin_, static_cast<std::size_t>(held));
    std::memmove(times_.data(), times_.data() + begin_, static_cast<std::size_t>(held) * sizeof(double));
    begin_ = 0;
    end_ = held;
  }
  std::copy_n(bytes.begin(), n, bytes_.begin() + end_);
  std::fill_n(times_.begin() + end_, n, arrived);
  end_ += n;
  fresh_ = true;
}

namespace {

// Set bits of each byte value: a look-up, since the baseline processor has no instruction for it
// and every byte of a candidate frame is counted.
constexpr std::array<std::uint8_t, 256> kBitsOf = [] {
  std::array<std::uint8_t, 256> bits{};
  for (int v = 0; v < 256; ++v) bits[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(v)));
  return bits;
}();

}  // namespace

int StreamFramer::SharedBits(int n) const { return sharedBits_[static_cast<std::size_t>(n)]; }

int StreamFramer::Misfit(int at, int n) const {
  int bits = 0;
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    bits += kBitsOf[(At(at + i) ^ shape_[k]) & shapeFixed_[k]];
  }
  return bits;
}

bool StreamFramer::Fits(int at, int n) const { return Misfit(at, n) <= SharedBits(n) / 16 + 2; }

// A frame could begin at `at`: a start word (or its first byte, last of all held) leading bytes
// that fit the run's frames.
bool StreamFramer::FrameCouldStart(int at) const {
  const int held = Held();
  if (At(at) != 0x00 || (at + 1 < held && At(at + 1) != 0xAA)) return false;
  return Fits(at, std::min(kFrameBytes, held - at));
}

// The frame at `at` ends where the next one begins, or where the bytes end on a quiet line.
bool StreamFramer::Confirmed(int at, bool quiet) const {
  const int end = at + kFrameBytes;
  if (Held() == end) return quiet;
  return Held() >= end + 2 && FrameCouldStart(end);
}

// Whether the whole frame at the front stands against the frames that could begin inside it;
// `better` is where the winner begins on Yield.
StreamFramer::Verdict StreamFramer::Contest(bool quiet, int& better) const {
  const int held = Held();
  const bool front = Confirmed(0, quiet);
  const int frontMisfit = Misfit(0, kFrameBytes);
  for (int at = 1; at < kFrameBytes && at < held; ++at) {
    if (!FrameCouldStart(at)) continue;
    if (at + kFrameBytes > held) {
      if (!quiet) return Verdict::Wait;  // its rest may still come
      continue;
    }
    const bool rival = Confirmed(at, quiet);
    if ((rival && !front) || Misfit(at, kFrameBytes) < frontMisfit) {
      better = at;
      return Verdict::Yield;
    }
    if (!rival && !front && !quiet) return Verdict::Wait;
  }
  return Verdict::Take;
}

// Passes over `count` held bytes, noting the pieces of frames among them: whole frames that fit
// (a spoilt start word included) and a frame's beginning cut short at their end.
void StreamFramer::Skip(int count) {
  if (ShapeKnown()) {
    // A piece cut short at the end reaches on into the bytes after it, unless they begin a piece
    // of their own (frames cut short one after another).
    const bool ownStart = At(0) == 0x00 && (count == 1 || At(1) == 0xAA) && Fits(0, std::min(kFrameBytes, count));
    int at = ownStart ? 0 : std::min(pieceReach_, count);
    pieceReach_ = ownStart ? 0 : pieceReach_ - at;
    while (at < count) {
      const int n = std::min(kFrameBytes, count - at);
      if ((n == kFrameBytes || At(at) == 0x00) && Fits(at, n)) {
        ++pieces_;
        pieceReach_ = kFrameBytes - n;
        at += n;
      } else {
        ++at;
      }
    }
  }
  skipEnd_ = times_[static_cast<std::size_t>(begin_ + count - 1)];
  skipped_ += count;
  begin_ += count;
  inStep_ = false;
}

// True with a frame at the front; false when it takes more bytes to tell.
bool StreamFramer::Settle(bool quiet) {
  while (Held() > 0) {
    const int held = Held();
    if (inStep_ && FrameCouldStart(0)) {
      if (held < kFrameBytes) return false;
      int better = 0;
      const Verdict v = Contest(quiet, better);
      if (v != Verdict::Yield) return v == Verdict::Take;
      Skip(better);
      continue;
    }
    int at = 0;
    while (at < held && !FrameCouldStart(at)) ++at;
    if (at > 0) {
      Skip(at);
      continue;
    }
    if (held < kFrameBytes) return false;
    if (!ShapeKnown() && !Confirmed(0, quiet)) {
      if (!quiet) return false;
      Skip(1);
      continue;
    }
    int better = 0;
    const Verdict v = Contest(quiet, better);
    if (v == Verdict::Take) inStep_ = true;
    if (v != Verdict::Yield) return v == Verdict::Take;
    Skip(better);
  }
  return false;
}

std::optional<StreamFramer::Frame> StreamFramer::Next(bool ending) {
  const bool quiet = ending || !fresh_ || Held() == kCapacity;
  fresh_ = false;
  if (!Settle(quiet)) {
    if (Held() == 0) begin_ = end_ = 0;
    return std::nullopt;
  }
  return Take();
}

StreamFramer::Frame StreamFramer::Take() {
  const double time = times_[static_cast<std::size_t>(begin_ + kFrameBytes - 1)];
  if (skipped_ > 0) {
    CountStretch(true, time);
  } else {
    if (taken_ > 0) gaps_[static_cast<std::size_t>(gapCount_++ % static_cast<long>(gaps_.size()))] =
        time - recent_[static_cast<std::size_t>((taken_ - 1) % static_cast<long>(recent_.size()))].time;
    if (group_.open) Bound(time);
  }
  Frame frame;
  std::copy_n(bytes_.begin() + begin_, kFrameBytes, frame.begin());
  if (!ShapeKnown()) {
    shape_ = frame;
    shapeFixed_.fill(0xFF);
  }
  for (std::size_t i = 0; i < frame.size(); ++i) {
    shapeFixed_[i] &= static_cast<std::uint8_t>(~(frame[i] ^ shape_[i]));
    sharedBits_[i + 1] = sharedBits_[i] + kBitsOf[shapeFixed_[i]];
  }
  const long slot = taken_ + certain_;
  recent_[static_cast<std::size_t>(taken_ % static_cast<long>(recent_.size()))] = {time, slot};
  ++taken_;
  begin_ += kFrameBytes;
  if (Held() == 0) begin_ = end_ = 0;
  return frame;
}

// The pace of the stream: the median of the latest gaps between frames with nothing lost between
// them, when their middle half spans no more than half of it; `slack` says how far they spread.
// The median, not the mean: a frame that reached a held-up reader late must not stretch the pace.
// A reader that takes frames bunched, or triggers that come when objects do, give no such pace.
bool StreamFramer::Pace(double& period, double& slack) const {
  const long n = std::min(gapCount_, static_cast<long>(gaps_.size()));
  if (n < kGapsForPace) return false;
  std::array<double, 32> sorted{};
  std::copy_n(gaps_.begin(), n, sorted.begin());
  std::sort(sorted.begin(), sorted.begin() + n);
  const double median = sorted[static_cast<std::size_t>(n / 2)];
  const double spread = sorted[static_cast<std::size_t>(3 * n / 4)] - sorted[static_cast<std::size_t>(n / 4)];
  if (median <= 0 || spread > median / 2) return false;
  period = median;
  // The pace is known as well as the gaps agree: slots are counted that much generously.
  slack = std::max(kLeastSlack, spread / median);
  return true;
}

// The earliest the last frame taken can have been sent on the pace: each recent frame was taken no
// earlier than it was sent, and lies at least as many slots before the last as frames were taken
// between them plus those lost for certain.
double StreamFramer::GridTimeOfLast(double period) const {
  const long count = std::min(taken_, static_cast<long>(recent_.size()));
  const Recent& last = recent_[static_cast<std::size_t>((taken_ - 1) % static_cast<long>(recent_.size()))];
  double earliest = last.time;
  for (long i = 0; i < count; ++i) {
    const Recent& r = recent_[static_cast<std::size_t>(i)];
    earliest = std::min(earliest, r.time + static_cast<double>(last.slot - r.slot) * period);
  }
  return earliest;
}

// Counts the stretch of bytes passed over that ends now: with the frame taken at `until`, or at
// the end of the run when its last byte came at `until`.
void StreamFramer::CountStretch(bool frameFollows, double until) {
  const long byBytes = skipped_ / kFrameBytes;
  double period = 0, slack = 0;
  const bool timed = taken_ > 0 && Pace(period, slack);
  // A group whose stretches are all accounted for, one long settled, or one on another pace ends
  // here; the new one is anchored on the frame before this stretch.
  if (group_.open && (!timed || group_.most == 0 || group_.sinceStretch >= kSettledFrames ||
                      period != group_.period))
    CloseGroup();
  const double gridTime = timed ? GridTimeOfLast(period) : 0;
  if (timed && !group_.open) group_ = {true, period, slack, gridTime, 0, 0, 0, 0};
  certain_ += pieces_;
  // A frame damaged on the line still took its 36 bytes of it; one cut short keeps its start and
  // is a piece, so the pieces found may outnumber the whole frames' worth of bytes.
  long most = std::max(pieces_, byBytes);
  if (group_.open) {
    // The slots of the pace between the frame before the stretch and `until` (the frame after it
    // takes one).
    const double slots = std::floor((until - gridTime) / group_.period * (1 + group_.slack) + 0.5);
    most = std::min(most, std::max(0L, static_cast<long>(slots) - (frameFollows ? 1 : 0)));
    group_.least += pieces_;
    group_.most += most;
    group_.sinceStretch = 0;
  } else {
    closed_.least += pieces_;
    closed_.most += most;
  }
  skipped_ = pieces_ = 0;
  pieceReach_ = 0;
  if (group_.open && frameFollows) Bound(until);
}

// A frame taken at `time`: every frame sent since the one before the group fits the slots of the
// pace up to then (half a slot's lateness allowed for), so what the group lost is at most the slots
// that the frames taken since leave over.
void StreamFramer::Bound(double time) {
  Group& g = group_;
  ++g.framesSince;
  ++g.sinceStretch;
  const double slots = std::floor((time - g.gridTime) / g.period * (1 + g.slack) + 0.5);
  g.most = std::min(g.most, std::max(0L, static_cast<long>(slots) - g.framesSince));
}

void StreamFramer::CloseGroup() {
  if (!group_.open) return;
  // A piece the pace has no slot for was none (a lone start word before a frame, say).
  closed_.least += std::min(group_.least, group_.most);
  closed_.most += group_.most;
  group_ = {};
}

void StreamFramer::End() {
  // What is held is the beginning of a frame the run ended before: not sent whole, so not lost.
  begin_ = end_ = 0;
  if (skipped_ > 0) CountStretch(false, skipEnd_);
  CloseGroup();
}

FrameLoss StreamFramer::Lost() const {
  FrameLoss loss = closed_;
  if (group_.open) {
    loss.least += std::min(group_.least, group_.most);
    loss.most += group_.most;
  }
  return loss;
}

}  // namespace sensorlink
