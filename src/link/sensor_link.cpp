// The link object itself: its observer, its reset, and the events it lets run mid-transaction.
#include "sensor_link.h"

#include "platform/runtime/pump.h"
#include "platform/transport/serial.h"
#include "platform/transport/tcp.h"

namespace sensorlink {

// A null observer is stored as it is; Observer() swaps in a silent one, so reports go through that
// and never straight through observer_.
SensorLink::SensorLink(LinkObserver* observer) : observer_(observer) {}

// The connection's callback points at this link.
SensorLink::~SensorLink() { Disconnect(); }

void SensorLink::Disconnect() {
  if (tcpConnected) platform::DisconnectFromTCPServer(tcpHandle);
  tcpConnected = 0;
}

void SensorLink::Close() {
  Disconnect();
  // Uses the COM number in settings, so this must run before settings is cleared or changed.
  // Reset() and the destructor disconnect TCP only.
  if (settings.interface == RS232) platform::CloseCom(settings.comPort);
}

void SensorLink::Reset() {
  // Has to come first: it needs tcpConnected and tcpHandle, which are zeroed below.
  Disconnect();
  parameters = {};
  measurement = {};
  frameParameterWords = {};
  receivedWords = {};
  identificationText = {};
  transmitBuffer = {};
  receiveBuffer = {};
  transactionOk_ = 0;
  failure_ = Outcome::NoReply;
  settings = {};
  linkOpenResult = 0;
  tcpHandle = 0;
  tcpConnected = 0;
  bytesExpected = 0;
  bytesMissing = 0;
  replyTimeout = ReplyTimeout;
  identifyTcpReplyTimeout = IdentifyTcpReplyTimeout;
  runFlag_ = 0;
  transferTarget = TARGET_RAM;
  knowledge = {};
  reception = RECEPTION_NONE;
  bytesHeld = 0;
  streaming_ = false;
  streamFramer_ = {};
  streamStopSeen_ = false;
  // handedOut_ is left alone, because a HandOut still on the stack will decrement it. Zeroed here,
  // it would drop to -1, and the next hand-out would bring it to 0 with Busy() false.
  streamEventsAt_ = 0.0;
}

// failure_ keeps its old reason after a success, so it counts only while transactionOk_ is not 1.
Outcome SensorLink::LastOutcome() const { return transactionOk_ == 1 ? Outcome::Ok : failure_; }

void SensorLink::Failed(Outcome why) {
  transactionOk_ = 0;
  failure_ = why;
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok: return "ok";
    case Outcome::Busy: return "busy";
    case Outcome::NotOpen: return "not open";
    case Outcome::NoReply: return "no reply";
    case Outcome::WrongEcho: return "wrong echo";
    case Outcome::LinkLost: return "link lost";
  }
  return "?";
}

LinkObserver& SensorLink::Observer() const {
  static LinkObserver silent;  // reports nothing, holds nothing
  return observer_ ? *observer_ : silent;
}

void SensorLink::ProcessEvents() {
  // The count nests: events run from inside a sample raise it from 1 to 2 and back to 1, so the
  // link stays busy until the sample returns.
  const HandOut out(*this);
  platform::ProcessSystemEvents();
}

void SensorLink::ProcessEventsUntil(double time) {
  const HandOut out(*this);
  platform::ProcessSystemEventsUntil(time);
}

void SensorLink::WaitForEventsUntil(double time) {
  const HandOut out(*this);
  platform::WaitForSystemEventsUntil(time);
}

void SensorLink::PumpFor(double seconds) {
  const HandOut out(*this);
  platform::PumpFor(seconds);
}

}  // namespace sensorlink
