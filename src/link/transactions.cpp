// The sensor transactions built from frames and transport, and the one reaction to a failed reply.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "platform/runtime/pump.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"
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
  state.streamFramer = StreamFramer{};
  state.streamStopSeen = false;
}

bool ReceiveStreamedFrame() {
  if (state.reception != RECEPTION_STREAM) BeginReception(RECEPTION_STREAM);  // a reply wait's bytes are no frame
  StreamFramer& framer = state.streamFramer;
  while (true) {
    // Once the run is stopped, one last look takes what has arrived by then and the rest is only
    // drained: a sensor that streams on faster than it is read must not keep the run going.
    const bool stopped = state.runFlag == 0;
    bool linkUp = true;
    if (!(stopped && state.streamStopSeen))
      linkUp = PullArrivedBytes() && !(state.settings.interface == TCPIP && state.tcpConnected == 0);
    state.streamStopSeen = stopped;
    // What the framer has no room for waits in the ReceiveBuffer for the next look.
    const int count = std::min(state.bytesHeld, framer.Room());
    if (count > 0) {
      framer.Push(std::span<const std::uint8_t>(state.receiveBuffer.data(), static_cast<std::size_t>(count)),
                  platform::Timer());
      DropHeldBytes(count);
    }
    const bool ending = stopped || !linkUp;
    if (const auto frame = framer.Next(ending)) {
      for (int i = 0; i < FrameWordCount; ++i) state.receivedWords[i] = WordAt(frame->data(), i);
      state.bytesMissing = 0;
      // However fast the frames come, the events run every display tick: STOP and the window answer.
      if (const double now = platform::Timer(); now - state.streamEventsAt >= StreamEventSeconds) {
        state.streamEventsAt = now;
        platform::ProcessSystemEvents();
      }
      return true;
    }
    if (ending) {
      framer.End();
      state.bytesHeld = 0;
      state.reception = RECEPTION_NONE;
      if (!linkUp) FailureHandler();
      return false;
    }
    platform::ProcessSystemEvents();
    state.streamEventsAt = platform::Timer();
  }
}

FrameLoss StreamFramesLost() { return state.streamFramer.Lost(); }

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
