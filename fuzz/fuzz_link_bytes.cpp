// Reply and stream reassembly on any bytes, arriving in any chunks, over a pty and over TCP.
// Input: byte 0 picks the path (serial/TCP, reply/stream); then chunks, each a length byte and
// that many bytes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>

#include "link/sensor_link.h"
#include "platform/transport/serial.h"
#include "platform/transport/tcp.h"
#include "program.h"

namespace {

constexpr int kPort = 9;
int ptyMaster = -1;
int tcpPeer = -1;

sensorlink::SensorLink& Link() {
  static sensorlink::SensorLink link;
  return link;
}

void OpenPty() {
  ptyMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  grantpt(ptyMaster);
  unlockpt(ptyMaster);
  const char* slave = ptsname(ptyMaster);
  const int s = open(slave, O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(s, &t);
  cfmakeraw(&t);
  tcsetattr(s, TCSANOW, &t);
  platform::SetComDeviceOverride(kPort, slave);
  Link().settings.comPort = kPort;
  Link().settings.baudIndex = 4;
  Link().OpenSerialLink();
  close(s);
}

void OpenTcp() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 1);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  Link().settings.serverName = "127.0.0.1";
  Link().settings.tcpPort = ntohs(addr.sin_port);
  Link().OpenTcpLink();
  tcpPeer = accept(listener, nullptr, nullptr);
  close(listener);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartProgram(argc, argv);
  OpenPty();
  OpenTcp();
  if (Link().linkOpenResult < 0 || tcpPeer < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace sensorlink;
  SensorLink& link = Link();
  const bool serial = (data[0] & 1) == 0;
  const bool stream = (data[0] & 2) != 0;
  link.settings.interface = serial ? RS232 : TCPIP;
  const int fd = serial ? ptyMaster : tcpPeer;
  std::size_t at = 1;
  while (at < size) {
    const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
    if (n > 0 && write(fd, data + at + 1, n) < 0) break;
    at += n + 1;
  }
  if (stream) {
    // With the RunFlag cleared each call makes one pass: it returns the frames already complete
    // and ends on the first that is not, as a stopped recording does.
    link.Stop();
    for (int frames = 0; frames < 64 && link.ReceiveStreamedFrame(); ++frames) {
    }
  } else {
    link.FlushSerialQueues();
    link.BuildRequestFrame(CMD_READ_MEASUREMENT, 0);
    link.ReplyWait(0.005);
    if (link.bytesMissing == 0) link.DecodeReplyToReceivedWords();
  }
  link.bytesMissing = 0;  // what is left is read and dropped, as between transactions
  for (int i = 0; i < 3; ++i) platform::ProcessSystemEvents();
  return 0;
}
