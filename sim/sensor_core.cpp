/*
 * Answers 36-byte requests from a set of RAM parameters with an EEPROM copy beside it, and
 * produces a timed stream of measurement frames. handleRequest acts on the command word and sends
 * its reply through the fault switches; command 50 gets no reply but starts the stream, whose
 * frames streamFramesDue hands out as they fall due. Both draw on measure(), which moves the
 * reference, the hysteresis state, the signal position and the random generator, so extra or
 * reordered calls change later values. There is no clock or lock here: callers pass the time in
 * seconds and keep threads apart.
 */
#include "sensor_core.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace sim {
namespace {

constexpr std::uint16_t kRequestStart = 0x0055;
constexpr std::uint16_t kReplyStart = 0x00AA;
constexpr double kPi = 3.14159265358979323846;

// Words travel high byte first, so bytes 00 AA read as 0x00AA. The frame must hold 2 * i + 2
// bytes, which handleRequest ensures by testing the size before its first call.
std::uint16_t Word(const Bytes& b, int i) {
  return static_cast<std::uint16_t>(b[2 * i] << 8 | b[2 * i + 1]);
}

// Parameter words.
enum { POWER, POWER_MODE, DYN_LO, DYN_HI, AVERAGE, OUTMODE, HOLD, THRESHOLD_MODE, TRACING, TT_UP,
       TT_DOWN, TEACH, TOLERANCE, HYSTERESIS, TEMPCOMP };

// Line noise that opens with a start word, so a reader that trusts a lone start word is misled.
Bytes StrayBytes(int count) {
  Bytes b(static_cast<std::size_t>(std::max(0, count)));
  for (std::size_t i = 0; i < b.size(); ++i)
    b[i] = i == 0 ? 0x00 : i == 1 ? 0xAA : static_cast<std::uint8_t>(0x40 + i % 64);
  return b;
}

}  // namespace

SensorCore::SensorCore() {
  // A plausible factory set: full static power, LOW mode around a taught reference.
  const std::uint16_t defaults[kParameterCount] = {800, 0, 1500, 2500, 4, 0,   10, 0,
                                                   0,   100, 100, 2000, 300, 50, 1, 0};
  std::copy(std::begin(defaults), std::end(defaults), ram.words.begin());
  eeprom = ram;
}

// Start word, command and 16 parameter words make 18 words, the 36 bytes of a frame; `words` must
// point at kParameterCount values.
Bytes SensorCore::frame(std::uint16_t start, std::uint16_t command, const std::uint16_t* words) const {
  Bytes b(kFrameBytes);
  auto put = [&b](int i, std::uint16_t w) {
    b[2 * i] = static_cast<std::uint8_t>(w >> 8);
    b[2 * i + 1] = static_cast<std::uint8_t>(w & 0xFF);
  };
  put(0, start);
  put(1, command);
  for (int i = 0; i < kParameterCount; ++i) put(i + 2, words[i]);
  return b;
}

// The cut comes before the padding, so shortReply 10 with extraBytes 4 sends 14 bytes, the last
// four 0xEE. A shortReply of the full length or more cuts nothing.
Bytes SensorCore::applyReplyFaults(const Faults& f, Bytes reply) {
  if (f.wrongStart && !reply.empty()) reply[0] = 0xFF;
  // Byte 3 is the low byte of the command echo. The identification reply has no echo, so there a
  // character of the text changes.
  if (f.wrongEcho && reply.size() >= 4) reply[3] = static_cast<std::uint8_t>(reply[3] + 1);
  if (f.shortReply > 0 && f.shortReply < static_cast<int>(reply.size()))
    reply.resize(static_cast<std::size_t>(f.shortReply));
  reply.insert(reply.end(), static_cast<std::size_t>(std::max(0, f.extraBytes)), 0xEE);
  return reply;
}

Reply SensorCore::handleRequest(const Bytes& request, double now) {
  if (request.size() != kFrameBytes || Word(request, 0) != kRequestStart) return {};
  const std::uint16_t command = Word(request, 1);
  const bool affected = faults.onlyCommand <= 0 || faults.onlyCommand == command;
  // With onlyCommand 5, a request for command 3 sees every fault off. dropAfterReplyTo is read
  // from `faults` itself further down and so is not filtered.
  const Faults f = affected ? faults : Faults{};
  if (f.disconnectOnRequest) return {{}, true};
  if (f.mute) return {};
  std::uint16_t words[kParameterCount];
  for (int i = 0; i < kParameterCount; ++i) words[i] = Word(request, i + 2);

  Bytes reply;
  switch (command) {
    case 1: {  // write RAM, echo the whole request (with what was actually stored)
      // An ignored parameter keeps its old RAM word while the echo shows the requested one. A
      // clamp shows in both: 800 written against a maximum of 500 stores and echoes 500.
      for (int i = 0; i < kParameterCount; ++i)
        if (i != f.ignoredParameter) ram.words[i] = words[i];
      if (f.clampParameter >= 0 && f.clampParameter < kParameterCount) {
        auto& w = ram.words[f.clampParameter];
        w = std::min(w, f.clampMax);
        words[f.clampParameter] = w;
      }
      reply = frame(kReplyStart, command, words);
      break;
    }
    case 3: reply = frame(kReplyStart, command, ram.words.data()); break;
    case 5: {
      const auto m = measure(now);
      reply = frame(kReplyStart, command, m.data());
      break;
    }
    case 6: eeprom = ram; reply = frame(kReplyStart, command, words); break;
    case 8: ram = eeprom; reply = frame(kReplyStart, command, words); break;
    case 7: {
      std::string text = identification;
      // Padded or cut to a full frame; this reply is text alone, with no start word or command
      // echo.
      text.resize(kFrameBytes, ' ');
      reply.assign(text.begin(), text.end());
      break;
    }
    case 50:
      streaming_ = true;
      // The first frame is due one period after the request, 10 ms at the default rate.
      // streamSent_ is not reset, so the frame numbers used by the faults run on across restarts.
      nextStreamTime_ = now + 1.0 / streamRate_;
      return {};
    case 190:
      reply = frame(kReplyStart, command, words);  // the new index sits in word 2
      baudIndex = words[0];
      break;
    default: return {};  // unknown commands go unanswered
  }
  // Works once, then clears itself. Requests that returned earlier, such as command 50 or a muted
  // one, leave it armed.
  const bool dropAfter = faults.dropAfterReplyTo == command;
  if (dropAfter) faults.dropAfterReplyTo = 0;
  return {applyReplyFaults(f, std::move(reply)), false, dropAfter, f.delayMs, f.pieces, f.pieceDelayMs};
}

std::vector<Bytes> SensorCore::streamFramesDue(double now) {
  std::vector<Bytes> out;
  if (!streaming_) return out;
  const double period = 1.0 / streamRate_;
  // After a long stall the sensor does not replay a backlog of more than a second.
  if (now - nextStreamTime_ > 1.0) nextStreamTime_ = now - 1.0;
  // Frames are measured at their due times, not at the time of the call: with the next due at
  // 1.00, a call at 1.035 and 100 frames a second gives those of 1.00, 1.01, 1.02 and 1.03.
  while (nextStreamTime_ <= now) {
    const auto m = measure(nextStreamTime_);
    // Counted while muted too, so a fault set for one frame number passes unseen if the stream is
    // mute then.
    ++streamSent_;
    const bool bad = faults.badStreamEvery > 0 && streamSent_ % faults.badStreamEvery == 0;
    if (!faults.mute) {
      auto at = [this](int n) { return n > 0 && streamSent_ == static_cast<std::uint64_t>(n); };
      if (at(faults.strayBeforeFrame)) out.push_back(StrayBytes(faults.strayBytes));
      if (at(faults.burstBeforeFrame)) {
        Bytes burst(static_cast<std::size_t>(std::max(0, faults.burstBytes)));
        for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = i % 2 ? 0xAA : 0x00;
        out.push_back(std::move(burst));
      }
      const auto inserted = static_cast<std::uint64_t>(std::max(0, faults.insertFromFrame));
      // insertFromFrame 5 with insertFrames 3 covers frames 5, 6 and 7.
      if (inserted > 0 && streamSent_ >= inserted &&
          streamSent_ < inserted + static_cast<std::uint64_t>(std::max(0, faults.insertFrames))) {
        Bytes junk(static_cast<std::size_t>(std::max(0, faults.insertBytes)));
        for (auto& b : junk) b = static_cast<std::uint8_t>(rng_());
        out.push_back(std::move(junk));
      }
      auto words = m;
      if (tagFrames) words[15] = static_cast<std::uint16_t>(streamSent_);
      Bytes f = frame(bad ? 0x00BB : kReplyStart, 50, words.data());
      if (at(faults.cutStreamFrame))
        f.resize(static_cast<std::size_t>(kFrameBytes - std::clamp(faults.cutBytes, 0, kFrameBytes)));
      const auto n = static_cast<std::uint64_t>(std::max(0, faults.noiseFromFrame));
      if (n > 0 && streamSent_ >= n && streamSent_ < n + static_cast<std::uint64_t>(std::max(0, faults.noiseFrames))) {
        f.resize(kFrameBytes + rng_() % 64);  // noise takes more of the line than the frame it spoils
        for (auto& b : f) b = static_cast<std::uint8_t>(rng_());
      }
      out.push_back(std::move(f));
      if (at(faults.hangUpAfterFrame)) {
        hangUpDue = true;
        streaming_ = false;
        break;
      }
    }
    nextStreamTime_ += period;
  }
  return out;
}

// The list is built aside and moved in at the end, so rejected text leaves the signal in use as it
// was.
bool SensorCore::setSignal(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::uint16_t> values;
  for (std::string item; in >> item;) {
    if (item == "off" && values.empty()) {
      signal_.clear();
      return true;
    }
    unsigned value = 0, count = 1;
    char x = 0;
    std::istringstream one(item);
    if (!(one >> value) || value > 4095) return false;
    // "1000x20" reads as 1000, x, 20; with nothing after the value the count stays 1.
    if (one >> x && (x != 'x' || !(one >> count) || count == 0 || count > 100000)) return false;
    values.insert(values.end(), count, static_cast<std::uint16_t>(value));
  }
  if (values.empty()) return false;
  signal_ = std::move(values);
  signalNext_ = 0;
  return true;
}

std::array<std::uint16_t, kParameterCount> SensorCore::measure(double now) {
  const auto& p = ram.words;
  // Light level the receiver sees with no object in the beam.
  double level;
  if (p[POWER_MODE] == 1) {
    level = p[DYN_LO] < p[DYN_HI] ? (p[DYN_LO] + p[DYN_HI]) / 2.0 : 2000.0;
  } else {
    // The default power of 800 gives 3040; above 1000 the level stays at 3800.
    level = 3800.0 * std::min<double>(p[POWER], 1000) / 1000.0;
  }
  level *= 1.0 + 0.03 * std::sin(2 * kPi * now / 60.0);              // slow drift
  if (std::fmod(now, 4.0) < 1.0) level *= 0.35;                       // an object passes
  // Noise shrinks with the root of the averaging count: a spread of 40 at 1, 20 at the default 4.
  // The maximum keeps a count of 0 from dividing by zero.
  std::normal_distribution<double> noise(0.0, 40.0 / std::sqrt(std::max<double>(1, p[AVERAGE])));
  double raw = std::clamp(level + noise(rng_), 0.0, 4095.0);
  if (!signal_.empty()) raw = signal_[signalNext_++ % signal_.size()];

  // Reference: taught, or tracing the signal with the up/down delays (steps of 10 us).
  const double dt = lastMeasure_ < 0 ? 0 : std::max(0.0, now - lastMeasure_);
  lastMeasure_ = now;
  const int tol = p[TOLERANCE], hys = p[HYSTERESIS];
  if (p[TRACING] == 0) {
    ref_ = p[TEACH];
  } else if (p[TRACING] == 2 || (p[TRACING] == 1 && within_)) {
    // 100 steps are 1 ms, raised to the 10 ms floor; 5000 steps are 50 ms, so a call 10 ms later
    // closes a fifth of the gap. The limit of 1 below stops the reference overshooting the signal.
    const double tau = std::max(0.01, (raw > ref_ ? p[TT_UP] : p[TT_DOWN]) * 10e-6);
    ref_ += (raw - ref_) * std::min(1.0, dt / tau);
  }
  const double ref = std::clamp(ref_, 0.0, 4095.0);

  // Output logic with hysteresis, by threshold mode.
  if (p[THRESHOLD_MODE] == 0) {  // LOW: signal above the threshold below REF
    // With reference 2000, tolerance 300 and hysteresis 50, the state turns on above 1750 and off
    // below 1700; between them it stays as it was.
    const double th = ref - tol;
    within_ = within_ ? raw >= th : raw > th + hys;
  } else if (p[THRESHOLD_MODE] == 1) {  // HI: signal below the threshold above REF
    const double th = ref + tol;
    within_ = within_ ? raw <= th : raw < th - hys;
  } else {  // WIN: signal inside the window around REF
    const double hi = ref + tol, lo = ref - tol;
    within_ = within_ ? (raw >= lo && raw <= hi) : (raw > lo + hys && raw < hi - hys);
  }
  const bool output = within_ != (p[OUTMODE] == 1);

  std::array<std::uint16_t, kParameterCount> m{};
  m[0] = static_cast<std::uint16_t>(std::lround(raw));
  m[1] = output ? 1 : 0;
  m[2] = static_cast<std::uint16_t>(std::lround(ref));
  m[3] = p[POWER];
  m[15] = static_cast<std::uint16_t>(std::lround(2600 + 30 * std::sin(2 * kPi * now / 600.0)));
  return m;
}

}  // namespace sim
