// The transport against the simulated sensor, over a pty and over TCP.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "../support/link_fixture.h"

using namespace sensorlink;
using testsupport::BothTransports;
using testsupport::LinkTest;

namespace {

// Only prepares the frame. Nothing is sent until the test calls ExchangeFrame, or SendFrame
// followed by ReplyWait.
void Request(SensorLink& link, std::uint16_t command) {
  link.BuildRequestFrame(command, 0);
}

TEST_P(BothTransports, ReplyArrivesWhole) {
  ASSERT_GE(Open(GetParam()), 0);
  Request(link, CMD_READ_PARAMETERS);
  link.ExchangeFrame(true, TcpWriteTimeoutMs, ReplyTimeout);
  EXPECT_EQ(link.bytesMissing, 0);
  // Word 0 is the start word and word 1 repeats the command number, which is 3 for
  // CMD_READ_PARAMETERS.
  EXPECT_EQ(link.ReceiveWord(0), 0x00AA);
  EXPECT_EQ(link.ReceiveWord(1), 3);
  // Comparing the whole list also proves that one exchange sends the request exactly once.
  EXPECT_EQ(simulator->commandsReceived(), std::vector<std::uint16_t>{3});
}

TEST_P(BothTransports, ReplyInPiecesIsAssembledInOrder) {
  ASSERT_GE(Open(GetParam()), 0);
  Faults([](sim::Faults& f) { f.pieces = 4, f.pieceDelayMs = 30; });
  Request(link, CMD_IDENTIFY);
  link.ExchangeFrame(true, TcpWriteTimeoutMs, ReplyTimeout);
  ASSERT_EQ(link.bytesMissing, 0);
  // The frame is compared as text from its first byte, so a piece stored at the wrong offset or
  // out of turn would show up as a mismatch.
  std::string text(link.receiveBuffer.begin(), link.receiveBuffer.begin() + FrameBytes);
  std::string expected;
  simulator->withCore([&](sim::SensorCore& c) { expected = c.identification; });
  EXPECT_EQ(text, expected);
}

TEST_P(BothTransports, TooFewBytesLeaveBytesMissingAfterTheTimeOut) {
  ASSERT_GE(Open(GetParam()), 0);
  Faults([](sim::Faults& f) { f.shortReply = 20; });
  Request(link, CMD_READ_MEASUREMENT);
  const double t0 = platform::Timer();
  link.ExchangeFrame(true, TcpWriteTimeoutMs, 0.3);
  // Receiving part of a reply must not end the wait early: the full 0.3 s has to pass before the
  // exchange gives up.
  EXPECT_GE(platform::Timer() - t0, 0.3);
  // A frame is 36 bytes and the simulator delivers 20 of them, so 36 - 20 = 16 are still missing.
  EXPECT_EQ(link.bytesMissing, 16);
}

TEST_P(BothTransports, NoLinkMeansATimeOut) {
  // The interface is set by hand because Open, which the other tests use to select it, is not
  // called here.
  link.settings.interface = GetParam();  // nothing opened
  Request(link, CMD_READ_MEASUREMENT);
  link.ExchangeFrame(true, TcpWriteTimeoutMs, 0.1);
  EXPECT_EQ(link.bytesMissing, 36);
}

TEST_P(BothTransports, SurplusBehindAReplyIsNotTakenForTheNextOne) {
  ASSERT_GE(Open(GetParam()), 0);
  Faults([](sim::Faults& f) { f.extraBytes = 4; });
  Request(link, CMD_READ_MEASUREMENT);
  // Sending and waiting are split here so that bytes can queue up between the two steps.
  link.SendFrame(TcpWriteTimeoutMs);
  if (GetParam() == RS232) PumpFor(0.1);  // reply and surplus are both queued when the wait starts
  link.ReplyWait(ReplyTimeout);
  ASSERT_EQ(link.bytesMissing, 0);
  EXPECT_EQ(link.ReceiveWord(1), CMD_READ_MEASUREMENT);
  // The next request, sent without a flush, gets its own reply, not the four surplus bytes.
  Faults([](sim::Faults& f) { f.extraBytes = 0; });
  // A different command from the first makes a mix-up visible in word 1.
  Request(link, CMD_READ_PARAMETERS);
  link.SendFrame(TcpWriteTimeoutMs);
  link.ReplyWait(ReplyTimeout);
  ASSERT_EQ(link.bytesMissing, 0);
  std::array<std::uint16_t, 16> ram{};
  simulator->withCore([&](sim::SensorCore& c) { ram = c.ram.words; });
  EXPECT_EQ(link.ReceiveWord(0), ReplyStartWord);
  EXPECT_EQ(link.ReceiveWord(1), CMD_READ_PARAMETERS);
  // The 16 RAM words follow the two header words, which makes 18 words or 36 bytes. Four surplus
  // bytes taken as the start of this reply would shift everything by two words.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(link.ReceiveWord(i + 2), ram[i]) << i;
}

TEST_F(LinkTest, TcpBytesWhileNoReplyIsOutstandingAreDropped) {
  ASSERT_GE(Open(TCPIP), 0);
  // Zero missing bytes is the state in which no reply is awaited, so whatever arrives now belongs
  // to no request.
  link.bytesMissing = 0;
  // At 1024 bytes a read, 3000 bytes need at least three reads, so dropping only the first block
  // would leave bytes in front of the next reply.
  simulator->flood(3000);
  PumpFor(0.3);  // the callback reads and drops them, 1024 at a time
  Request(link, CMD_READ_PARAMETERS);
  link.ExchangeFrame(true, TcpWriteTimeoutMs, ReplyTimeout);
  EXPECT_EQ(link.bytesMissing, 0);
  EXPECT_EQ(link.ReceiveWord(0), 0x00AA);
  EXPECT_EQ(link.ReceiveWord(1), 3);
}

TEST_P(BothTransports, ALateReplyOfAnotherCommandIsNeverTakenAsTheReply) {
  ASSERT_GE(Open(GetParam()), 0);
  // The delay of 300 ms outlasts the first wait of 0.1 s, so that exchange times out with all 36
  // bytes missing while its reply is still to come.
  Faults([](sim::Faults& f) { f.delayMs = 300; });
  Request(link, CMD_READ_PARAMETERS);
  link.ExchangeFrame(true, TcpWriteTimeoutMs, 0.1);
  EXPECT_EQ(link.bytesMissing, 36);
  // With the simulator mute, the measurement request gets no answer, so the late reply is the only
  // thing that could wrongly satisfy the second wait.
  Faults([](sim::Faults& f) { f.mute = true; });
  // The late command-3 reply arrives while the measurement wait is armed: it is passed over.
  Request(link, CMD_READ_MEASUREMENT);
  link.SendFrame(TcpWriteTimeoutMs);
  link.ReplyWait(0.6);
  EXPECT_NE(link.bytesMissing, 0);
  const auto log = simulator->log();
  ASSERT_FALSE(log.empty());
  EXPECT_FALSE(log.back().received);  // the late reply did cross the line
  // Word 1 occupies bytes 2 and 3 with the high byte first, so the command number is found in byte
  // 3.
  EXPECT_EQ(log.back().bytes[3], CMD_READ_PARAMETERS);
}

TEST_F(LinkTest, TcpServerClosingIsReportedAndEndsTheConnection) {
  ASSERT_GE(Open(TCPIP), 0);
  // Empties the observer of anything reported while connecting, so that the count of one below
  // covers only the closing.
  observer.TakeMessages();
  simulator->dropClient();
  PumpFor(0.3);
  const auto log = observer.TakeMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].title, "TCP Client");
  EXPECT_EQ(log[0].text, "Server has closed connection!");
  EXPECT_EQ(link.tcpConnected, 0);
  EXPECT_EQ(link.tcpHandle, 0u);
  // After the server has gone, an exchange behaves as with no link at all: it times out with the
  // whole frame missing.
  Request(link, CMD_READ_MEASUREMENT);
  link.ExchangeFrame(true, TcpWriteTimeoutMs, 0.1);
  EXPECT_EQ(link.bytesMissing, 36);
}

TEST_F(LinkTest, ReconnectDropsTheOldConnectionEvenWhenTheNewConnectFails) {
  ASSERT_GE(Open(TCPIP), 0);
  // The handle is kept aside because the failed Open changes the link's state, and the old
  // conversation is probed through it at the end.
  const unsigned old = link.tcpHandle;
  link.settings.tcpPort = 1;  // nothing listens there
  EXPECT_LT(Open(TCPIP), 0);
  EXPECT_EQ(link.tcpConnected, 0);
  EXPECT_EQ(DataStatus(), "UnableToEstablishConnection");
  EXPECT_EQ(InterfaceStatus(), "UnableToEstablishConnection");
  std::uint8_t buf[4];
  EXPECT_LT(platform::ClientTCPRead(old, buf), 0);  // the old conversation is gone
}

TEST_F(LinkTest, SerialOpenFailureShowsItsTextAndBaudIndexMapsToRate) {
  link.settings.comPort = 6;
  // Port 6 is pointed at a device path that does not exist, which makes Open fail with -6,
  // whatever ports the machine has.
  platform::SetComDeviceOverride(6, "/dev/ovantis-no-such-port");
  EXPECT_EQ(Open(RS232), -6);
  EXPECT_EQ(DataStatus(), "No serial port found");
  EXPECT_EQ(InterfaceStatus(), "No serial port found");
  platform::SetComDeviceOverride(6, {});

  link.settings.comPort = testsupport::kSimComPort;
  // Index 5 lies just past the listed rates, 0 to 4, and falls back to 19200.
  link.settings.baudIndex = 5;
  ASSERT_GE(Open(RS232), 0);
  EXPECT_FALSE(link.Running());
  // Line settings belong to the device and not to a descriptor, so a second descriptor can read
  // back what the link set. O_NOCTTY keeps the pty from becoming the test's controlling terminal.
  const int fd = open(simulator->ptyPath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  termios t{};
  tcgetattr(fd, &t);
  close(fd);
  EXPECT_EQ(cfgetospeed(&t), B19200);
}

TEST(LinkTexts, ErrorCodesMapToTheirTexts) {
  // The last row, -42, is an unlisted code and gets the same general text as -5.
  const std::pair<int, const char*> serial[] = {
      {-1, "Unknown system error"}, {-2, "Invalid port number"}, {-3, "Port is not open"},
      {-4, "Unknown I/0 error"},    {-5, "RS-232 error!"},       {-6, "No serial port found"},
      {-7, "Cannot open port"},     {-99, "Timeout"},            {-42, "RS-232 error!"}};
  for (auto [code, text] : serial) EXPECT_STREQ(SerialErrorText(code), text) << code;
  // The trailing spaces in some texts are part of what is compared. The unlisted code -500 shares
  // the text of -21.
  const std::pair<int, const char*> tcp[] = {
      {-1, "UnableToRegisterService"}, {-2, "UnableToEstablishConnection"},
      {-3, "ExistingServer"},          {-4, "FailedToConnect"},
      {-5, "ServerNotRegistered"},     {-6, "TooManyConversations"},
      {-7, "ReadFailed"},              {-8, "WriteFailed"},
      {-9, "InvalidParameter"},        {-10, "OutOfMemory"},
      {-11, "TimeOutError "},          {-12, "NoConnectionEstablished "},
      {-13, "GeneralIOErr"},           {-14, "ConnectionClosed"},
      {-15, "UnableToLoadWinsockDLL"}, {-16, "IncorrectWinsockDLLVersion"},
      {-17, "NetworkSubsystemNotReady "}, {-18, "ConnectionsStillOpen"},
      {-19, "DisconnectPending"},      {-20, "InfoNotAvailable"},
      {-21, "Connection to server failed"}, {-500, "Connection to server failed"}};
  for (auto [code, text] : tcp) EXPECT_STREQ(TcpErrorText(code), text) << code;
  const std::pair<int, long> bauds[] = {{0, 9600}, {1, 19200}, {2, 38400}, {3, 57600},
                                        {4, 115200}, {5, 19200}, {65535, 19200}};
  for (auto [index, rate] : bauds) EXPECT_EQ(BaudRate(static_cast<std::uint16_t>(index)), rate);
}

INSTANTIATE_TEST_SUITE_P(Link, BothTransports, ::testing::Values(RS232, TCPIP),
                         testsupport::TransportName);

}  // namespace
