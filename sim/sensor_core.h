// The simulated sensor's protocol core: request frame in, reply bytes out, with the sensor's RAM
// and EEPROM parameters, its identification, a measurement model and the triggered stream.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;
constexpr int kFrameBytes = 36;
constexpr int kParameterCount = 16;

// Faults that change how the sensor answers. All off by default.
struct Faults {
  bool mute = false;           // no replies at all (the stream too)
  int shortReply = 0;          // > 0: send only this many bytes of each reply
  int pieces = 0;              // > 1: send each reply in this many pieces...
  int pieceDelayMs = 0;        // ...this far apart
  int delayMs = 0;             // wait before each reply
  int extraBytes = 0;          // append this many 0xEE bytes to each reply
  bool wrongStart = false;     // first byte of each reply 0xFF instead of 0x00
  bool wrongEcho = false;      // command echo of each reply off by one
  int clampParameter = -1;     // 0..15: command 1 clamps this parameter...
  std::uint16_t clampMax = 0;  // ...to this maximum (and echoes the clamped value)
  int badStreamEvery = 0;      // > 0: every k-th streamed frame has a wrong start word
  int cutStreamFrame = 0;      // > 0: this streamed frame (counted from 1)...
  int cutBytes = 0;            // ...loses this many bytes at its end
  int strayBeforeFrame = 0;    // > 0: before this streamed frame...
  int strayBytes = 0;          // ...this many stray bytes go out, start words among them
  int burstBeforeFrame = 0;    // > 0: before this streamed frame...
  int burstBytes = 0;          // ...this many bytes of start words (00 AA 00 AA ...) go out
  int noiseFromFrame = 0;      // > 0: from this streamed frame on...
  int noiseFrames = 0;         // ...this many frames go out as line noise (36-99 random bytes) instead
  int insertFromFrame = 0;     // > 0: before each of the streamed frames from this one on...
  int insertFrames = 0;        // ...for this many frames...
  int insertBytes = 0;         // ...this many random bytes go out, and the frame whole after them
  int hangUpAfterFrame = 0;    // > 0: the line drops right after this streamed frame
  bool disconnectOnRequest = false;  // drop the connection instead of answering the next request
  int dropAfterReplyTo = 0;    // > 0: the connection drops right after the next reply to this command
  int onlyCommand = 0;         // > 0: the reply faults above hit only replies to this command
  int ignoredParameter = -1;   // 0..15: command 1 echoes the request but keeps this RAM word
};

// What the transport does with one reply.
struct Reply {
  Bytes bytes;
  bool disconnect = false;   // instead of the reply
  bool dropAfter = false;    // once the reply is out
  int delayMs = 0;
  int pieces = 0;
  int pieceDelayMs = 0;
};

struct Parameters {
  std::array<std::uint16_t, kParameterCount> words{};
};

class SensorCore {
 public:
  SensorCore();

  // Handles one 36-byte request at time `now` (seconds); returns what to send back (maybe none).
  Reply handleRequest(const Bytes& request, double now);

  // The triggered stream: frames due up to `now`, each as its own 36-byte frame.
  std::vector<Bytes> streamFramesDue(double now);
  bool streaming() const { return streaming_; }
  void stopStream() { streaming_ = false; }
  double streamRate() const { return streamRate_; }
  void setStreamRate(double perSecond) { streamRate_ = perSecond > 0 ? perSecond : 1; }
  double nextStreamTime() const { return nextStreamTime_; }
  std::uint64_t streamFramesSent() const { return streamSent_; }

  Faults faults;
  Parameters ram, eeprom;
  std::string identification = "OVANTIS SIM SENSOR V1.00 SN 000001  ";  // 36 bytes
  std::uint16_t baudIndex = 4;
  bool tagFrames = false;   // streamed frames carry their number (from 1) in TEMP, M15
  bool hangUpDue = false;   // set with the frame after which the line drops; the transport clears it

  // RAW from a list instead of the light model: "1000x20 3000x5" gives 1000 for twenty
  // measurements, then 3000 for five, round again; "off" returns to the model. False when the
  // text is neither.
  bool setSignal(const std::string& text);

  // One measurement as the sensor would report it at time `now`.
  std::array<std::uint16_t, kParameterCount> measure(double now);

 private:
  Bytes frame(std::uint16_t start, std::uint16_t command, const std::uint16_t* words) const;
  static Bytes applyReplyFaults(const Faults& f, Bytes reply);

  std::mt19937 rng_{12345};
  std::vector<std::uint16_t> signal_;  // RAW values in turn, when not empty
  std::size_t signalNext_ = 0;
  double ref_ = 2000;       // traced reference
  double lastMeasure_ = -1;
  bool within_ = false;     // output logic state with hysteresis
  bool streaming_ = false;
  double streamRate_ = 100;
  double nextStreamTime_ = 0;
  std::uint64_t streamSent_ = 0;
};

}  // namespace sim
