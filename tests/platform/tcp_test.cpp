// TCP client conversations against a loopback server in the test.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "platform/transport/tcp.h"

using namespace platform;

namespace {

// Runs the TCP client calls against a Qt server in the same process, so each wait pumps events to
// let both ends advance. The callback records offers, bytes and disconnects in one file-wide
// `seen`, which the fixture resets before it connects. Tests choose how much an offer reads, send
// from the peer, then pump until the result arrives or a limit ends the wait.
struct Seen {
  int dataReadyOffers = 0;
  int disconnects = 0;
  std::vector<std::uint8_t> bytes;
  int readPerOffer = 1;
} seen;

int Callback(unsigned handle, int event, int) {
  if (event == TCP_DATAREADY) {
    ++seen.dataReadyOffers;
    std::uint8_t buf[1024];
    // `readPerOffer` must not exceed the 1024 bytes of `buf`; the span is built without a check.
    const int n = ClientTCPRead(handle, std::span(buf, static_cast<std::size_t>(seen.readPerOffer)));
    if (n > 0) seen.bytes.insert(seen.bytes.end(), buf, buf + n);
  } else if (event == TCP_DISCONNECT) {
    ++seen.disconnects;
  }
  return 0;
}

class Tcp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset before connecting, since the callback is registered there and counts would otherwise
    // carry over from the previous test.
    seen = Seen{};
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    ASSERT_EQ(ConnectToTCPServer(handle, server.serverPort(), "127.0.0.1", Callback, 2000), 0);
    const double t0 = Timer();
    while (!server.hasPendingConnections() && Timer() - t0 < 2) ProcessSystemEvents();
    // After a timeout this is null, and the assertion below stops the test.
    peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
  }
  void TearDown() override { DisconnectFromTCPServer(handle); }

  void Send(const QByteArray& bytes) {
    peer->write(bytes);
    peer->flush();
  }

  QTcpServer server;
  // Owned by `server`, so it is not deleted here.
  QTcpSocket* peer = nullptr;
  unsigned handle = 0;
};

TEST_F(Tcp, DataReadyIsOfferedOncePerPassUntilEveryByteIsRead) {
  // The callback reads one byte per offer: the rest must be offered again at later passes.
  Send("0123456789");
  int passes = 0;
  // The pass limit turns a missing offer into a failed comparison instead of an endless loop.
  while (seen.bytes.size() < 10 && passes < 5000) {
    const int before = seen.dataReadyOffers;
    ProcessSystemEvents();
    ++passes;
    ASSERT_LE(seen.dataReadyOffers - before, 1) << "offered twice in one pass";
  }
  EXPECT_EQ(std::string(seen.bytes.begin(), seen.bytes.end()), "0123456789");
  EXPECT_EQ(ClientTCPRead(handle, std::span<std::uint8_t>()), 0);
  std::uint8_t buf[8];
  EXPECT_EQ(ClientTCPRead(handle, buf), 0);  // nothing waits: returns at once
}

TEST_F(Tcp, WritesReachThePeerAndDisconnectComesAfterTheLastBytes) {
  // The 32 bytes not listed are zero.
  const std::uint8_t frame[36] = {0x00, 0x55, 0x00, 0x05};
  EXPECT_EQ(ClientTCPWrite(handle, frame, 2000), 36);
  const double t0 = Timer();
  while (peer->bytesAvailable() < 36 && Timer() - t0 < 2) ProcessSystemEvents();
  EXPECT_EQ(peer->readAll(), QByteArray(reinterpret_cast<const char*>(frame), 36));

  seen.readPerOffer = 1024;
  Send("tail");
  // Closing right behind the data puts the order to the test: the wait ends at the disconnect, so
  // bytes delivered later would be missing from "tail".
  peer->disconnectFromHost();
  const double t1 = Timer();
  while (seen.disconnects == 0 && Timer() - t1 < 2) ProcessSystemEvents();
  EXPECT_EQ(seen.disconnects, 1);
  EXPECT_EQ(std::string(seen.bytes.begin(), seen.bytes.end()), "tail");
  EXPECT_LT(ClientTCPWrite(handle, frame, 100), 0);
}

TEST(TcpConnect, FailuresMapToCodes) {
  // A port bound but not listening refuses every connection, and no other test can take it meanwhile.
  const int bound = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(bound, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // The zero port in `addr` makes bind choose one; getsockname then writes it back.
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(getsockname(bound, reinterpret_cast<sockaddr*>(&addr), &length), 0);
  const int freePort = ntohs(addr.sin_port);
  unsigned h = 0;
  EXPECT_EQ(ConnectToTCPServer(h, freePort, "127.0.0.1", Callback, 2000),
            TCP_UNABLE_TO_ESTABLISH_CONNECTION);
  EXPECT_EQ(ConnectToTCPServer(h, 0, "127.0.0.1", Callback, 2000), TCP_INVALID_PARAMETER);
  EXPECT_EQ(ConnectToTCPServer(h, 80, "", Callback, 2000), TCP_INVALID_PARAMETER);
  // The `.invalid` domain is reserved and never resolves, so this fails at name lookup.
  EXPECT_EQ(ConnectToTCPServer(h, 80, "no-such-host.invalid", Callback, 2000), TCP_FAILED_TO_CONNECT);
  EXPECT_EQ(DisconnectFromTCPServer(12345), TCP_INVALID_PARAMETER);
  // Held open until here to keep the port reserved during the refused connection.
  close(bound);
}

}  // namespace
