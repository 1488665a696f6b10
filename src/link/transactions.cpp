// The sensor transactions built from frames and transport, and the one reaction to a failed reply.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "platform/runtime/pump.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"
#include "sensor_link.h"

namespace sensorlink {
void SensorLink::FailureHandlerKeepingStatus() {
  runFlag_ = 0;
  Failed(Outcome::NotOpen);
  Observer().LinkFailed();
}

// What the reply to the request in the TransmitBuffer shows of the sensor's sets. A complete reply
// to another request is taken as this one not carried out, as the page takes it.
void SensorLink::LearnFromReply() {
  auto& known = knowledge;
  const std::uint16_t command = TransmitWord(1);
  if (bytesMissing != 0) {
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

void SensorLink::FailureHandler() {
  runFlag_ = 0;
  transactionOk_ = 0;
  ShowStatus("TIMEOUT");
  Observer().LinkFailed();
}

void SensorLink::AwaitEchoReply(int words) {
  ReplyWait(replyTimeout);
  LearnFromReply();
  if (bytesMissing == 0) {
    VerifyEcho(words);
    if (transactionOk_ == 0) {
      Failed(Outcome::WrongEcho);
      FailureHandler();
    }
  } else {
    Failed(Outcome::NoReply);
    FailureHandler();
  }
}

Outcome SensorLink::ConnectSensor() {
  if (Busy()) return Outcome::Busy;
  platform::CloseCom(settings.comPort);
  knowledge.Reconnecting();
  Observer().LinkOpening();
  ShowStatus("TRY");
  auto& s = settings;
  Observer().TakeLinkSettings(s);
  s.serverName.resize(std::min(s.serverName.size(), ServerNameMax));
  s.tcpPortText.resize(std::min(s.tcpPortText.size(), TcpPortTextMax));
  ProcessEvents();
  s.tcpPort = LeadingNumber(s.tcpPortText);
  Observer().ShowConnectedTo(s);
  if (s.interface == RS232)
    OpenSerialLink();
  else
    OpenTcpLink();
  if (linkOpenResult >= 0)
    return IdentifySensor();
  FailureHandlerKeepingStatus();  // the open's own error text stays in the status fields
  return Result();
}

Outcome SensorLink::IdentifySensor() {
  if (Busy()) return Outcome::Busy;
  PumpFor(0.1);
  BuildRequestFrame(CMD_IDENTIFY, 0);
  const bool serial = settings.interface == RS232;
  ExchangeFrame(true, IdentifyTcpWriteTimeoutMs, serial ? replyTimeout : identifyTcpReplyTimeout);
  if (bytesMissing != 0) {
    Failed(Outcome::NoReply);
    FailureHandler();
    return Result();
  }
  std::memcpy(identificationText.data(), receiveBuffer.data(), FrameBytes);
  ShowStatus(IdentificationString());
  knowledge.Identified(IdentificationString());
  GetParameters();
  if (transactionOk_ == 1) Observer().LinkReady();
  return Result();
}

Outcome SensorLink::SendParameters() {
  if (Busy()) return Outcome::Busy;
  Observer().TakeParameters(parameters);
  CopyParametersToFrameWords();
  FlushSerialQueues();
  BuildRequestFrame(CMD_WRITE_RAM, 0);
  SendFrame(TcpWriteTimeoutMs);
  AwaitEchoReply(18);
  if (transactionOk_ == 0) return Result();
  if (transferTarget == TARGET_EEPROM) {
    BuildRequestFrame(CMD_STORE_EEPROM, 0);
    SendFrame(TcpWriteTimeoutMs);
    AwaitEchoReply(2);
    PumpFor(0.5);  // the sensor writes its EEPROM; whatever the echo said
  }
  return Result();
}

Outcome SensorLink::WriteRam(const SensorKnowledge::Set& words) {
  if (Busy()) return Outcome::Busy;
  std::copy(words.begin(), words.end(), frameParameterWords.begin());
  FlushSerialQueues();
  BuildRequestFrame(CMD_WRITE_RAM, 0);
  SendFrame(TcpWriteTimeoutMs);
  AwaitEchoReply(18);
  return Result();
}

Outcome SensorLink::GetParameters() {
  if (Busy()) return Outcome::Busy;
  if (ReadParameterSet()) Observer().ShowParameters(parameters);
  return Result();
}

Outcome SensorLink::ReadParameters() {
  if (Busy()) return Outcome::Busy;
  ReadParameterSet();
  return Result();
}

bool SensorLink::ReadParameterSet() {
  runFlag_ = 0;
  transactionOk_ = 1;
  FlushSerialQueues();
  if (transferTarget == TARGET_EEPROM) {
    BuildRequestFrame(CMD_LOAD_EEPROM, 0);
    SendFrame(TcpWriteTimeoutMs);
    AwaitEchoReply(2);
    if (transactionOk_ == 0) return false;
  }
  BuildRequestFrame(CMD_READ_PARAMETERS, 0);
  ExchangeFrame(true, TcpWriteTimeoutMs, replyTimeout);
  LearnFromReply();
  if (bytesMissing == 0) {
    DecodeReplyToFrameWords();
    AcceptParameterReply();
  } else {
    Failed(Outcome::NoReply);
    FailureHandler();
  }
  return true;
}

Outcome SensorLink::ReadMeasurement() {
  if (Busy()) return Outcome::Busy;
  BuildRequestFrame(CMD_READ_MEASUREMENT, 0);
  ExchangeFrame(true, TcpWriteTimeoutMs, replyTimeout);
  if (bytesMissing != 0) {
    Failed(Outcome::NoReply);
    FailureHandler();
    return Result();
  }
  DecodeReplyToReceivedWords();
  CopyMeasurementWords();
  transactionOk_ = 1;
  return Outcome::Ok;
}

Outcome SensorLink::StartTriggeredStream() {
  if (Busy()) return Outcome::Busy;
  // Frames still queued from an earlier run were sent before this one began.
  FlushSerialQueues();
  BuildRequestFrame(CMD_START_STREAM, 0);
  SendFrame(TcpWriteTimeoutMs);
  BeginReception(RECEPTION_STREAM);
  streamFramer_ = StreamFramer{};
  streamStopSeen_ = false;
  streaming_ = true;
  transactionOk_ = 1;  // until the line ends under the run
  runFlag_ = 1;
  return Outcome::Ok;
}

StreamPoll SensorLink::PollStreamedFrame() {
  if (reception != RECEPTION_STREAM) BeginReception(RECEPTION_STREAM);  // a reply wait's bytes are no frame
  StreamFramer& framer = streamFramer_;
  // Once the run is stopped, one last look takes what has arrived by then and the rest is only
  // drained: a sensor that streams on faster than it is read must not keep the run going.
  const bool stopped = runFlag_ == 0;
  bool linkUp = true;
  if (!(stopped && streamStopSeen_))
    linkUp = PullArrivedBytes() && !(settings.interface == TCPIP && tcpConnected == 0);
  streamStopSeen_ = stopped;
  // What the framer has no room for waits in the ReceiveBuffer for the next look.
  const int count = std::min(bytesHeld, framer.Room());
  if (count > 0) {
    framer.Push(std::span<const std::uint8_t>(receiveBuffer.data(), static_cast<std::size_t>(count)),
                platform::Timer());
    DropHeldBytes(count);
  }
  const bool ending = stopped || !linkUp;
  if (const auto frame = framer.Next(ending)) {
    for (int i = 0; i < FrameWordCount; ++i) receivedWords[i] = WordAt(frame->data(), i);
    bytesMissing = 0;
    return StreamPoll::Frame;
  }
  if (!ending) return StreamPoll::Waiting;
  framer.End();
  bytesHeld = 0;
  reception = RECEPTION_NONE;
  streaming_ = false;
  if (!linkUp) {
    Failed(Outcome::LinkLost);
    FailureHandler();
  }
  return StreamPoll::Over;
}

bool SensorLink::ReceiveStreamedFrame() {
  while (true) {
    switch (PollStreamedFrame()) {
      case StreamPoll::Frame:
        // However fast the frames come, the events run every display tick: STOP and the window answer.
        if (const double now = platform::Timer(); now - streamEventsAt_ >= StreamEventSeconds) {
          streamEventsAt_ = now;
          ProcessEvents();
        }
        return true;
      case StreamPoll::Over:
        return false;
      case StreamPoll::Waiting:
        // Everything that had arrived is taken: sleep until more comes (or the events' next tick).
        WaitForEventsUntil(platform::Timer() + StreamEventSeconds);
        streamEventsAt_ = platform::Timer();
        break;
    }
  }
}

void SensorLink::EndTriggeredStream() {
  if (!streaming_) return;
  streaming_ = false;
  runFlag_ = 0;
  // What the sensor streams on is dropped as it comes: a full ReceiveBuffer would leave it in the
  // socket, and a server's close would never be seen behind it.
  bytesHeld = 0;
  reception = RECEPTION_NONE;
}

Outcome SensorLink::ChangeBaudRate() {
  if (Busy()) return Outcome::Busy;
  Observer().TakeBaudIndex(settings.baudIndex);
  Observer().ConnectionStatus("Try to change Baudrate!");
  platform::FlushInQ(settings.comPort);
  platform::FlushOutQ(settings.comPort);
  BuildRequestFrame(CMD_CHANGE_BAUD, settings.baudIndex);
  platform::ComWrt(settings.comPort, RequestBytes());
  AwaitEchoReply(3);
  if (transactionOk_ != 1) return Result();
  Observer().ConnectionStatus("Success!");
  OpenSerialLink();
  ConnectSensor();
  if (transactionOk_ == 1)
    Observer().Message("INFO!", "Success! \n\nConfirme new Baudrate \nwith EEPROM and SEND.");
  return Result();
}

}  // namespace sensorlink
