// Opening the serial port or TCP connection, sending a frame and waiting for the 36-byte reply.
#include <array>

#include "platform/pump.h"
#include "platform/serial.h"
#include "platform/services.h"
#include "platform/tcp.h"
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
  if (state.settings.interface == RS232)
    platform::ComWrt(state.settings.comPort, RequestBytes());
  else
    platform::ClientTCPWrite(state.tcpHandle, RequestBytes(), tcpWriteTimeoutMs);
}

void ReplyWait(double timeoutSeconds) {
  if (state.settings.interface == RS232) {
    const int port = state.settings.comPort;
    const double t0 = platform::Timer();
    int waiting = 0;
    double elapsed = 0;
    do {
      platform::ProcessSystemEvents();
      waiting = std::max(0, platform::GetInQLen(port));  // a closed port has nothing waiting
      elapsed = platform::Timer() - t0;
    } while (!(elapsed > timeoutSeconds || waiting >= FrameBytes));
    platform::ComRd(port, state.receiveBuffer, waiting);
    state.bytesMissing = FrameBytes - waiting;
    return;
  }
  state.bytesExpected = FrameBytes;
  state.bytesMissing = FrameBytes;
  const double t0 = platform::Timer();
  while (state.bytesMissing > 0) {
    platform::ProcessSystemEvents();
    if (platform::Timer() - t0 > timeoutSeconds) break;
  }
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
    if (state.bytesMissing <= 0) {
      std::array<std::uint8_t, kTcpReadChunk> scratch;
      platform::ClientTCPRead(handle, scratch);
      return 0;
    }
    while (state.bytesMissing > 0) {
      const std::size_t offset = static_cast<std::size_t>(state.bytesExpected - state.bytesMissing);
      const int n = platform::ClientTCPRead(
          handle, std::span(state.receiveBuffer).subspan(offset, state.bytesMissing));
      if (n <= 0) break;  // nothing more now: the waiting transaction ends by its own time-out
      state.bytesMissing -= n;
      platform::ProcessSystemEvents();
    }
  }
  return 0;
}

}  // namespace sensorlink
