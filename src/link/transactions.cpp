// The sensor transactions built from frames and transport, and the one reaction to a failed reply.
#include <algorithm>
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

// Pumps events for `seconds` of the run-time clock.
void PumpFor(double seconds) {
  const double t0 = platform::Timer();
  double elapsed = 0.0;
  while (elapsed < seconds) {
    platform::ProcessSystemEventsUntil(t0 + seconds);
    elapsed = platform::Timer() - t0;
  }
}

void FailureHandlerKeepingStatus() {
  state.runFlag = 0;
  state.transactionOk = 0;
  report::procedures.linkFailed();
}

bool StartWordOk(const std::uint8_t* frame) { return frame[0] == 0x00 && frame[1] == 0xAA; }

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
  if (state.bytesMissing == 0) {
    VerifyEcho(words);
    if (state.transactionOk == 0) FailureHandler();
  } else {
    FailureHandler();
  }
}

void ConnectSensor() {
  platform::CloseCom(state.settings.comPort);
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
  PumpFor(0.1);
  BuildRequestFrame(CMD_IDENTIFY, 0);
  const bool serial = state.settings.interface == RS232;
  ExchangeFrame(true, IdentifyTcpWriteTimeoutMs, serial ? state.replyTimeout : state.identifyTcpReplyTimeout);
  if (state.bytesMissing != 0) {
    FailureHandler();
    return;
  }
  std::memcpy(state.identificationText.data(), state.receiveBuffer.data(), FrameBytes);
  ShowStatus(IdentificationString());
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
  state.ramNotStored = true;
  if (state.transferTarget == TARGET_EEPROM) {
    BuildRequestFrame(CMD_STORE_EEPROM, 0);
    SendFrame(TcpWriteTimeoutMs);
    AwaitEchoReply(2);
    PumpFor(0.5);  // the sensor writes its EEPROM; whatever the echo said
    if (state.transactionOk == 1) state.ramNotStored = false;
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
    state.ramNotStored = false;  // command 8 loads the EEPROM into the RAM
  }
  BuildRequestFrame(CMD_READ_PARAMETERS, 0);
  ExchangeFrame(true, TcpWriteTimeoutMs, state.replyTimeout);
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
  BuildRequestFrame(CMD_START_STREAM, 0);
  SendFrame(TcpWriteTimeoutMs);
  BeginReception(RECEPTION_STREAM);
  state.streamInStep = false;
  state.streamBytesSkipped = 0;
  state.streamFramesDropped = 0;
}

namespace {

bool StreamStartAt(int offset) { return StartWordOk(state.receiveBuffer.data() + offset); }

// Passes over held bytes that are not a frame taken; they count as dropped frames once the
// stream is back in step (a slip of 1-36 bytes costs one frame, of 37-72 two, ...).
void SkipStreamBytes(int count) {
  DropHeldBytes(count);
  state.streamBytesSkipped += count;
  state.streamInStep = false;
}

void CountSkippedFrames() {
  state.streamFramesDropped += (state.streamBytesSkipped + FrameBytes - 1) / FrameBytes;
  state.streamBytesSkipped = 0;
}

// Looks at the held bytes: true with a confirmed frame in bytes 0-35; false when more bytes are
// needed. In step, a frame is confirmed by the start word right behind it, or, when that one is
// spoilt, by the start word a frame further on. Out of step, a start word counts only when another
// follows it a frame later.
bool FindConfirmedFrame() {
  constexpr int kSeen = FrameBytes + 2;  // a frame and the start word after it
  while (state.bytesHeld >= kSeen) {
    if (StreamStartAt(FrameBytes)) {
      if (StreamStartAt(0)) {
        state.streamInStep = true;
        return true;
      }
      if (state.streamInStep) {  // only this frame's start word is spoilt
        SkipStreamBytes(FrameBytes);
        state.streamInStep = true;
        continue;
      }
    }
    if (state.streamInStep) {
      if (state.bytesHeld < FrameBytes + kSeen) return false;
      if (StreamStartAt(2 * FrameBytes)) {  // the step goes on: a start word in between is spoilt
        if (StreamStartAt(0)) return true;
        SkipStreamBytes(FrameBytes);
        state.streamInStep = true;
        continue;
      }
    }
    // Out of step: the first start word that another one confirms a frame later.
    int candidate = 1;
    while (candidate + kSeen <= state.bytesHeld &&
           !(StreamStartAt(candidate) && StreamStartAt(candidate + FrameBytes)))
      ++candidate;
    // When none is found yet, the bytes that may still begin one stay. A start word with stray
    // bytes behind it is given up too: it may be the stray bytes' own.
    SkipStreamBytes(std::min(candidate, state.bytesHeld - kSeen + 1));
  }
  return false;
}

}  // namespace

bool ReceiveStreamedFrame() {
  state.reception = RECEPTION_STREAM;
  // Frames already held are taken without a pump in between: a pump with nothing to do may wait
  // a millisecond, which would cap the stream at a thousand frames a second.
  while (true) {
    if (!PullArrivedBytes()) {  // the serial device went away
      FailureHandler();
      return false;
    }
    if (FindConfirmedFrame()) break;
    if (state.runFlag == 0) {
      // The run ends: a frame that came whole where the step expected it, with nothing after it,
      // is still taken (a frame that lost bytes would be short or run into the next one).
      if (!(state.streamInStep && state.bytesHeld == FrameBytes && StreamStartAt(0))) return false;
      break;
    }
    if (state.settings.interface == TCPIP && state.tcpConnected == 0) {  // nothing more can come
      FailureHandler();
      return false;
    }
    platform::ProcessSystemEvents();
  }
  CountSkippedFrames();
  DecodeReplyToReceivedWords();
  DropHeldBytes(FrameBytes);
  state.bytesMissing = 0;
  return true;
}

long StreamFramesDropped() {
  return state.streamFramesDropped + (state.streamBytesSkipped + FrameBytes - 1) / FrameBytes;
}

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
