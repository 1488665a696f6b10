// Opening the serial port or TCP connection, sending a frame and waiting for the 36-byte reply.
#include <algorithm>
#include <array>

#include "platform/runtime/pump.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"
#include "platform/transport/tcp.h"
#include "report.h"
#include "sensor_link.h"

namespace sensorlink {
namespace {

constexpr int kSerialTimeoutSeconds = 2;
constexpr int kTcpReadChunk = 1024;

std::span<const std::uint8_t> RequestBytes() {
  return std::span<const std::uint8_t>(state.transmitBuffer.data(), FrameBytes);
}

}  // namespace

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

void ShowStatus(const std::string& text) { report::procedures.status(text); }

void OpenSerialLink() {
  state.runFlag = 0;
  const int port = state.settings.comPort;
  platform::CloseCom(port);
  const long baud = BaudRate(state.settings.baudIndex);
  const int result = platform::OpenComConfig(port, "", baud, 0, 8, 1, BufferSize, BufferSize);
  state.linkOpenResult = static_cast<std::int16_t>(result);
  report::procedures.openFailureReason(result < 0 ? platform::ComOpenFailureReason() : std::string());
  if (result < 0) {
    ShowStatus(SerialErrorText(result));
    return;
  }
  platform::SetComTime(port, kSerialTimeoutSeconds);
  platform::FlushInQ(port);
  platform::FlushOutQ(port);
  platform::SetCTSMode(port, 0);
}

void OpenTcpLink() {
  if (state.tcpConnected) platform::DisconnectFromTCPServer(state.tcpHandle);
  report::procedures.busy(1);
  constexpr int kConnectTimeoutMs = 5000;
  const int result = platform::ConnectToTCPServer(state.tcpHandle, state.settings.tcpPort,
                                                  state.settings.serverName, TcpClientCallback,
                                                  kConnectTimeoutMs);
  state.linkOpenResult = static_cast<std::int16_t>(result);
  report::procedures.openFailureReason({});
  report::procedures.busy(0);
  if (result < 0) {
    ShowStatus(TcpErrorText(result));
    state.tcpConnected = 0;
  } else {
    state.tcpConnected = 1;
  }
}

void FlushSerialQueues() {
  if (state.settings.interface != RS232) return;
  platform::FlushInQ(state.settings.comPort);
  platform::FlushOutQ(state.settings.comPort);
}

void SendFrame(int tcpWriteTimeoutMs) {
  if (state.settings.interface == RS232) {
    platform::ComWrt(state.settings.comPort, RequestBytes());
    return;
  }
  // What is waiting now was sent before this request, so it cannot be its reply: drop it, as the
  // serial flush does.
  std::array<std::uint8_t, kTcpReadChunk> scratch;
  while (platform::ClientTCPRead(state.tcpHandle, scratch) > 0) {
  }
  platform::ClientTCPWrite(state.tcpHandle, RequestBytes(), tcpWriteTimeoutMs);
}

void BeginReception(std::uint16_t kind) {
  state.reception = kind;
  state.bytesHeld = 0;
}

bool PullArrivedBytes() {
  if (state.settings.interface != RS232) {
    // What the socket holds is taken now too, whenever the callback last ran.
    while (state.tcpConnected && state.bytesHeld < BufferSize) {
      const int n = platform::ClientTCPRead(state.tcpHandle, std::span(state.receiveBuffer).subspan(state.bytesHeld));
      if (n <= 0) break;
      state.bytesHeld += n;
    }
    return true;
  }
  const int port = state.settings.comPort;
  const int waiting = platform::GetInQLen(port);
  if (waiting < 0) return false;
  const int room = BufferSize - state.bytesHeld;
  const int count = std::min(waiting, room);
  if (count > 0) {
    const int got = platform::ComRd(port, std::span(state.receiveBuffer).subspan(state.bytesHeld), count);
    if (got < 0) return false;
    state.bytesHeld += got;
  }
  return true;
}

void DropHeldBytes(int count) {
  count = std::clamp(count, 0, state.bytesHeld);
  std::copy(state.receiveBuffer.begin() + count, state.receiveBuffer.begin() + state.bytesHeld,
            state.receiveBuffer.begin());
  state.bytesHeld -= count;
}

namespace {

// Brings the reply to `command` to the front of the held bytes, dropping what cannot be it: whole
// frames of other commands (a sensor still streaming) and stray bytes. An identification is 36
// bytes of text, so for command 7 only frames that start 0x00AA are passed over.
void SeekReply(std::uint16_t command) {
  auto& b = state.receiveBuffer;
  while (state.bytesHeld >= 2) {
    if (b[0] == 0x00 && b[1] == 0xAA) {
      if (state.bytesHeld < 4) return;
      if (command != CMD_IDENTIFY && WordAt(b.data(), 1) == command) return;
      if (state.bytesHeld < FrameBytes) return;
      DropHeldBytes(FrameBytes);
      continue;
    }
    if (command == CMD_IDENTIFY) return;
    int next = 1;
    while (next < state.bytesHeld && !(b[next] == 0x00 && (next + 1 == state.bytesHeld || b[next + 1] == 0xAA)))
      ++next;
    DropHeldBytes(next);
  }
}

}  // namespace

void ReplyWait(double timeoutSeconds) {
  const std::uint16_t command = TransmitWord(1);
  BeginReception(RECEPTION_REPLY);
  state.bytesExpected = FrameBytes;
  const double t0 = platform::Timer();
  do {
    platform::ProcessSystemEventsUntil(t0 + timeoutSeconds);
    if (!PullArrivedBytes()) break;  // the device is gone: nothing more will come
    SeekReply(command);
  } while (state.bytesHeld < FrameBytes && platform::Timer() - t0 <= timeoutSeconds &&
           platform::InterruptSignal() == 0);
  state.reception = RECEPTION_NONE;
  state.bytesMissing = FrameBytes - std::min(state.bytesHeld, FrameBytes);
}

void ExchangeFrame(bool flushFirst, int tcpWriteTimeoutMs, double replyTimeoutSeconds) {
  if (flushFirst) FlushSerialQueues();
  SendFrame(tcpWriteTimeoutMs);
  ReplyWait(replyTimeoutSeconds);
}

int TcpClientCallback(unsigned handle, int event, int) {
  if (event == platform::TCP_DISCONNECT) {
    report::procedures.message("TCP Client", "Server has closed connection!");
    state.tcpHandle = 0;
    state.tcpConnected = 0;
    // The status fields no longer show the sensor's identification as if it were connected.
    ShowStatus("Server has closed connection!");
  } else if (event == platform::TCP_DATAREADY) {
    const bool keep = state.settings.interface == TCPIP && state.reception != RECEPTION_NONE;
    if (!keep) {
      std::array<std::uint8_t, kTcpReadChunk> scratch;
      platform::ClientTCPRead(handle, scratch);
      return 0;
    }
    // Append what is waiting; with the buffer full the rest stays in the socket until taken.
    while (state.bytesHeld < BufferSize) {
      const int n = platform::ClientTCPRead(handle, std::span(state.receiveBuffer).subspan(state.bytesHeld));
      if (n <= 0) break;  // nothing more now: the waiting transaction ends by its own time-out
      state.bytesHeld += n;
      platform::ProcessSystemEvents();
    }
  }
  return 0;
}

}  // namespace sensorlink
