// The sensor transactions built from frames and transport, and the one reaction to a failed reply.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cctype>
#include <climits>
#include <cstring>

#include "platform/pump.h"
#include "platform/serial.h"
#include "platform/services.h"
#include "report.h"
#include "sensor_link.h"

namespace sensorlink {
namespace {

constexpr std::size_t kServerNameMax = 255;
constexpr std::size_t kTcpPortTextMax = 31;

void FailureHandlerKeepingStatus() {
  state.runFlag = 0;
  state.transactionOk = 0;
  report::procedures.linkFailed();
}

std::uint16_t TransmitWord(int i) {
  return static_cast<std::uint16_t>(state.transmitBuffer[2 * i] << 8 | state.transmitBuffer[2 * i + 1]);
}

// What the reply to the request in the TransmitBuffer shows of the sensor's sets. A complete reply
// to another request is taken as this one not carried out, as the page takes it.
void LearnFromReply() {
  auto& known = state.knowledge;
  const std::uint16_t command = TransmitWord(1);
  if (state.bytesMissing != 0) {
    known.Unanswered(command);
    return;
  }
  if (ReceiveWord(0) != ReplyStartWord || ReceiveWord(1) != command) return;
  SensorKnowledge::Set sent{}, answered{};
  for (int i = 0; i < ParameterCount; ++i) {
    sent[i] = TransmitWord(i + 2);
    answered[i] = ReceiveWord(i + 2);
  }
  if (command == CMD_WRITE_RAM) known.RamWritten(sent, answered);
  if (command == CMD_READ_PARAMETERS) known.RamRead(answered);
  if (command == CMD_STORE_EEPROM) known.Stored();
  if (command == CMD_LOAD_EEPROM) known.Loaded();
}

}  // namespace

std::int32_t LeadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  value = negative ? -value : value;
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void FailureHandler() {
  state.runFlag = 0;
  state.transactionOk = 0;
  ShowStatus("TIMEOUT");
  report::procedures.linkFailed();
}

void AwaitEchoReply(int words) {
  ReplyWait(state.replyTimeout);
  LearnFromReply();
  if (state.bytesMissing == 0) {
    VerifyEcho(words);
    if (state.transactionOk == 0) FailureHandler();
  } else {
    FailureHandler();
  }
}

void ConnectSensor() {
  platform::CloseCom(state.settings.comPort);
  state.knowledge.Reconnecting();
  ShowStatus("TRY");
  auto& s = state.settings;
  report::procedures.takeLinkSettings();
  s.serverName.resize(std::min(s.serverName.size(), kServerNameMax));
  s.tcpPortText.resize(std::min(s.tcpPortText.size(), kTcpPortTextMax));
  platform::ProcessSystemEvents();
  s.tcpPort = LeadingNumber(s.tcpPortText);
  report::procedures.showConnectedTo();
  if (s.interface == RS232)
    OpenSerialLink();
  else
    OpenTcpLink();
  if (state.linkOpenResult >= 0)
    IdentifySensor();
  else
    FailureHandlerKeepingStatus();  // the open's own error text stays in the status fields
}

void IdentifySensor() {
  platform::PumpFor(0.1);
  BuildRequestFrame(CMD_IDENTIFY, 0);
  const bool serial = state.settings.interface == RS232;
  ExchangeFrame(true, IdentifyTcpWriteTimeoutMs, serial ? state.replyTimeout : state.identifyTcpReplyTimeout);
  if (state.bytesMissing != 0) {
    FailureHandler();
    return;
  }
  std::memcpy(state.identificationText.data(), state.receiveBuffer.data(), FrameBytes);
  ShowStatus(IdentificationString());
  state.knowledge.Identified(IdentificationString());
  GetParameters();
  if (state.transactionOk == 1) report::procedures.linkReady();
}

void SendParameters() {
  report::procedures.takeParameters();
  CopyParametersToFrameWords();
  FlushSerialQueues();
  BuildRequestFrame(CMD_WRITE_RAM, 0);
  SendFrame(TcpWriteTimeoutMs);
  AwaitEchoReply(18);
  if (state.transactionOk == 0) return;
  if (state.transferTarget == TARGET_EEPROM) {
    BuildRequestFrame(CMD_STORE_EEPROM, 0);
    SendFrame(TcpWriteTimeoutMs);
    AwaitEchoReply(2);
    platform::PumpFor(0.5);  // the sensor writes its EEPROM; whatever the echo said
  }
}

void GetParameters() {
  if (ReadParameters()) report::procedures.showParameters();
}

bool ReadParameters() {
  state.runFlag = 0;
  state.transactionOk = 1;
  FlushSerialQueues();
  if (state.transferTarget == TARGET_EEPROM) {
    BuildRequestFrame(CMD_LOAD_EEPROM, 0);
    SendFrame(TcpWriteTimeoutMs);
    AwaitEchoReply(2);
    if (state.transactionOk == 0) return false;
  }
  BuildRequestFrame(CMD_READ_PARAMETERS, 0);
  ExchangeFrame(true, TcpWriteTimeoutMs, state.replyTimeout);
  LearnFromReply();
  if (state.bytesMissing == 0) {
    DecodeReplyToFrameWords();
    AcceptParameterReply();
  } else {
    FailureHandler();
  }
  return true;
}

bool ReadMeasurement() {
  BuildRequestFrame(CMD_READ_MEASUREMENT, 0);
  ExchangeFrame(true, TcpWriteTimeoutMs, state.replyTimeout);
  if (state.bytesMissing != 0) {
    FailureHandler();
    return false;
  }
  DecodeReplyToReceivedWords();
  CopyMeasurementWords();
  return true;
}

void StartTriggeredStream() {
  // Frames still queued from an earlier run were sent before this one began.
  FlushSerialQueues();
  BuildRequestFrame(CMD_START_STREAM, 0);
  SendFrame(TcpWriteTimeoutMs);
  BeginReception(RECEPTION_STREAM);
  state.streamInStep = true;  // the sensor begins its stream with a whole frame
  state.streamShapeFixed.fill(0);
  state.streamFramesTaken = 0;
  state.streamPullTime = platform::Timer();
  state.streamHeldSince = state.streamPullTime;
  state.streamFrameTime = -1.0;
  state.streamGapCount = 0;
  state.streamBytesSkipped = 0;
  state.streamPiecesSkipped = 0;
  state.streamPieceReach = 0;
  state.streamBytesLooked = 0;
  state.streamFramesDropped = 0;
}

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
// At the end of the run (STOP, or the link ended) the held bytes are judged as a quiet line.
// Losses are counted in frames: pieces of frames among the bytes passed over, and frames the
// stream's pace says were due meanwhile, but never more than the passed-over bytes could hold.
// A reader that falls behind sees frames bunched, and a late look must never hide a loss: the time
// since the last frame runs from the earliest that frame can have arrived (when the event loop last
// looked for bytes before the last look that left nothing held, or woke for them), and the pace
// comes from the latest gaps between frames, with that frame's lateness taken off them.
namespace {

const std::uint8_t* Held(int at) { return state.receiveBuffer.data() + at; }

bool ShapeKnown() { return state.streamFramesTaken > 0; }

// Bits of the first `n` frame bytes that every frame so far shared, and how many of them the bytes
// at `at` contradict.
int SharedBits(int n) {
  int bits = 0;
  for (int i = 0; i < n; ++i) bits += std::popcount(state.streamShapeFixed[i]);
  return bits;
}
int Misfit(int at, int n) {
  int bits = 0;
  for (int i = 0; i < n; ++i)
    bits += std::popcount(static_cast<std::uint8_t>((Held(at)[i] ^ state.streamShape[i]) & state.streamShapeFixed[i]));
  return bits;
}
bool Fits(int at, int n) { return Misfit(at, n) <= SharedBits(n) / 16 + 2; }

// A frame could begin at `at`: a start word (or its first byte, last of all held) leading bytes
// that fit the run's frames.
bool FrameCouldStart(int at) {
  const int held = state.bytesHeld;
  if (Held(at)[0] != 0x00 || (at + 1 < held && Held(at)[1] != 0xAA)) return false;
  return Fits(at, std::min(FrameBytes, held - at));
}

// The frame at `at` ends where the next one begins, or where the bytes end on a quiet line.
bool Confirmed(int at, bool quiet) {
  const int end = at + FrameBytes;
  if (state.bytesHeld == end) return quiet;
  return state.bytesHeld >= end + 2 && FrameCouldStart(end);
}

enum class Verdict { Take, Wait, Yield };

// Whether the whole frame at the front stands against the frames that could begin inside it;
// `better` is where the winner begins on Yield.
Verdict Contest(bool quiet, int& better) {
  const int held = state.bytesHeld;
  const bool front = Confirmed(0, quiet);
  const int frontMisfit = Misfit(0, FrameBytes);
  for (int at = 1; at < FrameBytes && at < held; ++at) {
    if (!FrameCouldStart(at)) continue;
    if (at + FrameBytes > held) {
      if (!quiet) return Verdict::Wait;  // its rest may still come
      continue;
    }
    const bool rival = Confirmed(at, quiet);
    if ((rival && !front) || Misfit(at, FrameBytes) < frontMisfit) {
      better = at;
      return Verdict::Yield;
    }
    if (!rival && !front && !quiet) return Verdict::Wait;
  }
  return Verdict::Take;
}

// Passes over `count` held bytes, noting the pieces of frames among them: whole frames that fit
// (a spoilt start word included) and a frame's beginning cut short at their end.
void SkipStreamBytes(int count) {
  if (ShapeKnown()) {
    // A piece cut short at the end reaches on into the bytes after it, which begin no piece.
    int at = std::min(state.streamPieceReach, count);
    state.streamPieceReach -= at;
    while (at < count) {
      const int n = std::min(FrameBytes, count - at);
      if ((n == FrameBytes || Held(at)[0] == 0x00) && Fits(at, n)) {
        ++state.streamPiecesSkipped;
        state.streamPieceReach = FrameBytes - n;
        at += n;
      } else {
        ++at;
      }
    }
  }
  DropHeldBytes(count);
  state.streamBytesSkipped += count;
  state.streamSkipTime = state.streamPullTime;
  state.streamInStep = false;
}

// The stream's pace: the mean of the latest gaps between frames taken back to back (0 before there
// are two). Frames that reached the reader bunched still add up to the time they took.
double StreamPeriod() {
  const auto n = std::min<long>(state.streamGapCount, static_cast<long>(state.streamGaps.size()));
  if (n < 2) return 0;
  double sum = 0;
  for (long i = 0; i < n; ++i) sum += state.streamGaps[static_cast<std::size_t>(i)];
  return sum / static_cast<double>(n);
}

// Adds the frames lost among the bytes passed over, until `end`: when the next frame arrived
// (`frameFollows`) or the last byte passed over did.
void CountLostFrames(double end, bool frameFollows) {
  if (state.streamBytesSkipped == 0) return;
  const long byBytes = (state.streamBytesSkipped + FrameBytes - 1) / FrameBytes;
  long byPace = byBytes;
  // The last frame, and frames bunched with it, may have reached the reader late: their gaps are
  // taken as short as they can have been.
  const long ring = static_cast<long>(state.streamGaps.size());
  double late = state.streamFrameTime - state.streamFrameEarliest;
  for (long i = state.streamGapCount - 1; i >= std::max(0L, state.streamGapCount - ring) && late > 0; --i) {
    double& gap = state.streamGaps[static_cast<std::size_t>(i % ring)];
    const double cut = std::min(gap, late);
    gap -= cut;
    late -= cut;
  }
  const double period = StreamPeriod();
  if (state.streamFrameTime >= 0 && period > 0) {
    const double elapsed = end - state.streamFrameEarliest;
    // A frame late by up to a quarter of the pace is not counted twice.
    byPace = std::max(0L, static_cast<long>(std::ceil(elapsed / period - (frameFollows ? 1.25 : 0.25))));
  }
  state.streamFramesDropped += std::max(state.streamPiecesSkipped, std::min(byBytes, byPace));
  state.streamBytesSkipped = 0;
  state.streamPiecesSkipped = 0;
  state.streamPieceReach = 0;
}

// True with a frame in held bytes 0-35; false when it takes more bytes to tell.
bool SettleStreamFrame(bool quiet) {
  while (state.bytesHeld > 0) {
    const int held = state.bytesHeld;
    if (state.streamInStep && FrameCouldStart(0)) {
      if (held < FrameBytes) return false;
      int better = 0;
      const Verdict v = Contest(quiet, better);
      if (v != Verdict::Yield) return v == Verdict::Take;
      SkipStreamBytes(better);
      continue;
    }
    int at = 0;
    while (at < held && !FrameCouldStart(at)) ++at;
    if (at > 0) {
      SkipStreamBytes(at);
      continue;
    }
    if (held < FrameBytes) return false;
    if (!ShapeKnown() && !Confirmed(0, quiet)) {
      if (!quiet) return false;
      SkipStreamBytes(1);
      continue;
    }
    int better = 0;
    const Verdict v = Contest(quiet, better);
    if (v == Verdict::Take) state.streamInStep = true;
    if (v != Verdict::Yield) return v == Verdict::Take;
    SkipStreamBytes(better);
  }
  return false;
}

void TakeStreamFrame() {
  const double arrived = state.streamPullTime;
  if (state.streamBytesSkipped > 0) {
    CountLostFrames(arrived, true);
  } else if (state.streamFrameTime >= 0) {
    state.streamGaps[static_cast<std::size_t>(state.streamGapCount % static_cast<long>(state.streamGaps.size()))] =
        arrived - state.streamFrameTime;
    ++state.streamGapCount;
  }
  state.streamFrameTime = arrived;
  state.streamFrameEarliest = state.streamHeldSince;
  if (!ShapeKnown()) {
    std::copy_n(Held(0), FrameBytes, state.streamShape.begin());
    state.streamShapeFixed.fill(0xFF);
  }
  for (int i = 0; i < FrameBytes; ++i) state.streamShapeFixed[i] &= static_cast<std::uint8_t>(~(Held(0)[i] ^ state.streamShape[i]));
  ++state.streamFramesTaken;
  DecodeReplyToReceivedWords();
  DropHeldBytes(FrameBytes);
  state.bytesMissing = 0;
}

// The run is over: what is left is not a whole frame.
void EndStream() {
  CountLostFrames(state.streamSkipTime, false);
  if (state.bytesHeld > 0) state.streamInStep = false;
  state.bytesHeld = 0;
  state.streamBytesLooked = 0;
  state.reception = RECEPTION_NONE;
}

}  // namespace

bool ReceiveStreamedFrame() {
  if (state.reception != RECEPTION_STREAM) {  // what a reply wait left is no streamed frame
    BeginReception(RECEPTION_STREAM);
    state.streamBytesLooked = 0;
  }
  while (true) {
    const int before = state.streamBytesLooked;  // the TCP callback may have added some since
    const platform::EventCheck check = platform::LastEventCheck();  // what had arrived by then is held now
    const bool linkUp = PullArrivedBytes() && !(state.settings.interface == TCPIP && state.tcpConnected == 0);
    const bool drained = state.bytesHeld < BufferSize;  // all the link had read fitted in
    if (state.bytesHeld > before) {
      state.streamPullTime = platform::Timer();
      // Bytes that woke the one pass since a look that left nothing held came when it woke.
      if (before == 0 && check.slept && check.pass == state.streamLookPass + 1)
        state.streamHeldSince = state.streamPullTime = check.at;
    }
    const bool ending = state.runFlag == 0 || !linkUp;
    const bool quiet = ending || state.bytesHeld == before || state.bytesHeld == BufferSize;
    const bool frame = SettleStreamFrame(quiet);
    if (frame) TakeStreamFrame();
    state.streamBytesLooked = state.bytesHeld;
    state.streamLookPass = check.pass;
    if (drained && state.bytesHeld == 0) state.streamHeldSince = check.at;  // later bytes came after it
    if (frame) return true;
    if (ending) {
      EndStream();
      if (!linkUp) FailureHandler();
      return false;
    }
    platform::ProcessSystemEvents();
  }
}

long StreamFramesDropped() { return state.streamFramesDropped; }

void ChangeBaudRate() {
  report::procedures.takeBaudIndex();
  report::procedures.connectionStatus("Try to change Baudrate!");
  platform::FlushInQ(state.settings.comPort);
  platform::FlushOutQ(state.settings.comPort);
  BuildRequestFrame(CMD_CHANGE_BAUD, state.settings.baudIndex);
  platform::ComWrt(state.settings.comPort, std::span<const std::uint8_t>(state.transmitBuffer.data(), FrameBytes));
  AwaitEchoReply(3);
  if (state.transactionOk != 1) return;
  report::procedures.connectionStatus("Success!");
  OpenSerialLink();
  ConnectSensor();
  if (state.transactionOk == 1)
    report::procedures.message("INFO!", "Success! \n\nConfirme new Baudrate \nwith EEPROM and SEND.");
}

}  // namespace sensorlink
