// Opening the serial port or TCP connection, sending a frame and waiting for the 36-byte reply.
#include <algorithm>
#include <array>

#include "platform/runtime/pump.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"
#include "platform/transport/tcp.h"
#include "sensor_link.h"

namespace sensorlink {
namespace {

constexpr int kSerialTimeoutSeconds = 2;
constexpr int kTcpReadChunk = 1024;

}  // namespace

std::span<const std::uint8_t> SensorLink::RequestBytes() const {
  return std::span<const std::uint8_t>(transmitBuffer.data(), FrameBytes);
}

long BaudRate(std::uint16_t baudIndex) {
  static constexpr long kRates[] = {9600, 19200, 38400, 57600, 115200};
  return baudIndex < std::size(kRates) ? kRates[baudIndex] : 19200;
}

const char* SerialErrorText(int code) {
  switch (code) {
    case -1: return "Unknown system error";
    case -2: return "Invalid port number";
    case -3: return "Port is not open";
    case -4: return "Unknown I/0 error";
    case -6: return "No serial port found";
    case -7: return "Cannot open port";
    case -99: return "Timeout";
    default: return "RS-232 error!";
  }
}

const char* TcpErrorText(int code) {
  static constexpr const char* kTexts[] = {
      "UnableToRegisterService",    "UnableToEstablishConnection", "ExistingServer",
      "FailedToConnect",            "ServerNotRegistered",         "TooManyConversations",
      "ReadFailed",                 "WriteFailed",                 "InvalidParameter",
      "OutOfMemory",                "TimeOutError ",               "NoConnectionEstablished ",
      "GeneralIOErr",               "ConnectionClosed",            "UnableToLoadWinsockDLL",
      "IncorrectWinsockDLLVersion", "NetworkSubsystemNotReady ",   "ConnectionsStillOpen",
      "DisconnectPending",          "InfoNotAvailable",
  };
  if (code <= -1 && code >= -static_cast<int>(std::size(kTexts))) return kTexts[-code - 1];
  return "Connection to server failed";
}

std::string LinkDescription(const LinkSettings& s) {
  if (s.interface == TCPIP) return s.serverName + ":" + s.tcpPortText;
  const std::string port = s.device.empty()
                               ? "COM" + std::to_string(s.comPort) + " (" + platform::ComDeviceName(s.comPort) + ")"
                               : s.device.string();
  return port + " at " + std::to_string(BaudRate(s.baudIndex)) + " baud";
}

void SensorLink::ShowStatus(const std::string& text) { Observer().Status(text); }

void SensorLink::OpenSerialLink() {
  runFlag_ = 0;
  const int port = settings.comPort;
  platform::CloseCom(port);
  const long baud = BaudRate(settings.baudIndex);
  const int result =
      platform::OpenComConfig(port, settings.device.string(), baud, 0, 8, 1, BufferSize, BufferSize);
  linkOpenResult = static_cast<std::int16_t>(result);
  Observer().OpenFailureReason(result < 0 ? platform::ComOpenFailureReason() : std::string());
  if (result < 0) {
    ShowStatus(SerialErrorText(result));
    return;
  }
  platform::SetComTime(port, kSerialTimeoutSeconds);
  platform::FlushInQ(port);
  platform::FlushOutQ(port);
  platform::SetCTSMode(port, 0);
}

void SensorLink::OpenTcpLink() {
  Disconnect();
  Observer().Connecting(true);
  constexpr int kConnectTimeoutMs = 5000;
  int result = 0;
  {
    const HandOut out(*this);  // the connect lets the events run while it waits
    result = platform::ConnectToTCPServer(
        tcpHandle, settings.tcpPort, settings.serverName,
        [this](unsigned handle, int event, int error) { return TcpClientCallback(handle, event, error); },
        kConnectTimeoutMs);
  }
  linkOpenResult = static_cast<std::int16_t>(result);
  Observer().OpenFailureReason({});
  Observer().Connecting(false);
  if (result < 0) {
    ShowStatus(TcpErrorText(result));
    tcpConnected = 0;
  } else {
    tcpConnected = 1;
  }
}

void SensorLink::FlushSerialQueues() {
  if (settings.interface != RS232) return;
  platform::FlushInQ(settings.comPort);
  platform::FlushOutQ(settings.comPort);
}

void SensorLink::SendFrame(int tcpWriteTimeoutMs) {
  if (settings.interface == RS232) {
    platform::ComWrt(settings.comPort, RequestBytes());
    return;
  }
  // What is waiting now was sent before this request, so it cannot be its reply: drop it, as the
  // serial flush does.
  std::array<std::uint8_t, kTcpReadChunk> scratch;
  while (platform::ClientTCPRead(tcpHandle, scratch) > 0) {
  }
  platform::ClientTCPWrite(tcpHandle, RequestBytes(), tcpWriteTimeoutMs);
}

void SensorLink::BeginReception(std::uint16_t kind) {
  reception = kind;
  bytesHeld = 0;
}

bool SensorLink::PullArrivedBytes() {
  if (settings.interface != RS232) {
    // What the socket holds is taken now too, whenever the callback last ran.
    while (tcpConnected && bytesHeld < BufferSize) {
      const int n = platform::ClientTCPRead(tcpHandle, std::span(receiveBuffer).subspan(bytesHeld));
      if (n <= 0) break;
      bytesHeld += n;
    }
    return true;
  }
  const int port = settings.comPort;
  const int waiting = platform::GetInQLen(port);
  if (waiting < 0) return false;
  const int room = BufferSize - bytesHeld;
  const int count = std::min(waiting, room);
  if (count > 0) {
    const int got = platform::ComRd(port, std::span(receiveBuffer).subspan(bytesHeld), count);
    if (got < 0) return false;
    bytesHeld += got;
  }
  return true;
}

void SensorLink::DropHeldBytes(int count) {
  count = std::clamp(count, 0, bytesHeld);
  std::copy(receiveBuffer.begin() + count, receiveBuffer.begin() + bytesHeld,
            receiveBuffer.begin());
  bytesHeld -= count;
}

// Brings the reply to `command` to the front of the held bytes, dropping what cannot be it: whole
// frames of other commands (a sensor still streaming) and stray bytes. An identification is 36
// bytes of text, so for command 7 only frames that start 0x00AA are passed over.
void SensorLink::SeekReply(std::uint16_t command) {
  auto& b = receiveBuffer;
  while (bytesHeld >= 2) {
    if (b[0] == 0x00 && b[1] == 0xAA) {
      if (bytesHeld < 4) return;
      if (command != CMD_IDENTIFY && WordAt(b.data(), 1) == command) return;
      if (bytesHeld < FrameBytes) return;
      DropHeldBytes(FrameBytes);
      continue;
    }
    if (command == CMD_IDENTIFY) return;
    int next = 1;
    while (next < bytesHeld && !(b[next] == 0x00 && (next + 1 == bytesHeld || b[next + 1] == 0xAA)))
      ++next;
    DropHeldBytes(next);
  }
}

void SensorLink::ReplyWait(double timeoutSeconds) {
  const std::uint16_t command = TransmitWord(1);
  BeginReception(RECEPTION_REPLY);
  bytesExpected = FrameBytes;
  const double t0 = platform::Timer();
  do {
    ProcessEventsUntil(t0 + timeoutSeconds);
    if (!PullArrivedBytes()) break;  // the device is gone: nothing more will come
    SeekReply(command);
  } while (bytesHeld < FrameBytes && platform::Timer() - t0 <= timeoutSeconds &&
           platform::InterruptSignal() == 0);
  reception = RECEPTION_NONE;
  bytesMissing = FrameBytes - std::min(bytesHeld, FrameBytes);
}

void SensorLink::ExchangeFrame(bool flushFirst, int tcpWriteTimeoutMs, double replyTimeoutSeconds) {
  if (flushFirst) FlushSerialQueues();
  SendFrame(tcpWriteTimeoutMs);
  ReplyWait(replyTimeoutSeconds);
}

int SensorLink::TcpClientCallback(unsigned handle, int event, int) {
  if (event == platform::TCP_DISCONNECT) {
    Observer().Message("TCP Client", "Server has closed connection!");
    tcpHandle = 0;
    tcpConnected = 0;
    // The status fields no longer show the sensor's identification as if it were connected.
    ShowStatus("Server has closed connection!");
  } else if (event == platform::TCP_DATAREADY) {
    const bool keep = settings.interface == TCPIP && reception != RECEPTION_NONE;
    if (!keep) {
      std::array<std::uint8_t, kTcpReadChunk> scratch;
      platform::ClientTCPRead(handle, scratch);
      return 0;
    }
    // Append what is waiting; with the buffer full the rest stays in the socket until taken.
    while (bytesHeld < BufferSize) {
      const int n = platform::ClientTCPRead(handle, std::span(receiveBuffer).subspan(bytesHeld));
      if (n <= 0) break;  // nothing more now: the waiting transaction ends by its own time-out
      bytesHeld += n;
      platform::ProcessSystemEvents();
    }
  }
  return 0;
}

}  // namespace sensorlink
