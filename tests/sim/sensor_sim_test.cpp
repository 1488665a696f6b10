// The simulated sensor driven by a plain TCP client of its own protocol.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "simulator.h"

using sim::Bytes;

namespace {

class SensorSim : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Options o;
    o.tcpPort = 0;
    simulator = std::make_unique<sim::Simulator>(o);
    std::string error;
    ASSERT_TRUE(simulator->start(error)) << error;
    Connect();
  }
  void TearDown() override { close(fd); }

  // A client connection to the sensor in `fd`.
  void Connect() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(simulator->tcpPort()));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }

  static Bytes Frame(std::uint16_t command, std::vector<std::uint16_t> words = {}) {
    words.resize(16);
    Bytes b{0x00, 0x55, static_cast<std::uint8_t>(command >> 8), static_cast<std::uint8_t>(command)};
    for (auto w : words) {
      b.push_back(static_cast<std::uint8_t>(w >> 8));
      b.push_back(static_cast<std::uint8_t>(w));
    }
    return b;
  }
  void Send(const Bytes& b) { ASSERT_EQ(write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
  // Everything that arrives within `ms` of silence, up to `max` bytes.
  Bytes Receive(std::size_t max = 36, int ms = 500) {
    Bytes out;
    std::uint8_t buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (out.size() < max && poll(&p, 1, ms) > 0) {
      const ssize_t n = read(fd, buf, std::min(sizeof buf, max - out.size()));
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }
  static std::uint16_t Word(const Bytes& b, int i) { return static_cast<std::uint16_t>(b[2 * i] << 8 | b[2 * i + 1]); }
  void Faults(const std::function<void(sim::Faults&)>& f) {
    simulator->withCore([&](sim::SensorCore& c) { f(c.faults); });
  }

  std::unique_ptr<sim::Simulator> simulator;
  int fd = -1;
};

TEST_F(SensorSim, AnswersEveryCommandAsTheSensorDoes) {
  // 7: 36 bytes of text, no header.
  Send(Frame(7));
  const Bytes ident = Receive();
  ASSERT_EQ(ident.size(), 36u);
  EXPECT_NE(ident[0], 0x00);

  // 1: the whole request echoed under 0x00AA; the values land in RAM.
  std::vector<std::uint16_t> p{100, 0, 1, 2, 3, 1, 6, 2, 0, 9, 10, 1234, 200, 40, 1, 0xBEEF};
  Send(Frame(1, p));
  Bytes echo = Receive();
  Bytes expected = Frame(1, p);
  expected[1] = 0xAA;
  EXPECT_EQ(echo, expected);

  // 3: 0x00AA, 3, P0..P15.
  Send(Frame(3));
  Bytes params = Receive();
  ASSERT_EQ(params.size(), 36u);
  EXPECT_EQ(Word(params, 0), 0x00AA);
  EXPECT_EQ(Word(params, 1), 3);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Word(params, i + 2), p[i]) << i;

  // 6 stores RAM in EEPROM; a later write to RAM is undone by 8, which loads EEPROM.
  Send(Frame(6, {1, 2, 3}));
  Bytes six = Receive();
  EXPECT_EQ(Word(six, 0), 0x00AA);
  EXPECT_EQ(Word(six, 1), 6);
  std::vector<std::uint16_t> q(16, 7);
  Send(Frame(1, q));
  Receive();
  Send(Frame(8));
  EXPECT_EQ(Word(Receive(), 1), 8);
  Send(Frame(3));
  EXPECT_EQ(Word(Receive(), 2 + 11), 1234);

  // 5: a measurement with RAW on the 12-bit scale and REF = TEACH VALUE while tracing is OFF.
  Send(Frame(5));
  Bytes m = Receive();
  EXPECT_EQ(Word(m, 0), 0x00AA);
  EXPECT_EQ(Word(m, 1), 5);
  EXPECT_LE(Word(m, 2), 4095);
  EXPECT_EQ(Word(m, 4), 1234);

  // 190: 0x00AA, 190, the index echoed.
  Send(Frame(190, {3}));
  Bytes baud = Receive();
  EXPECT_EQ(Word(baud, 1), 190);
  EXPECT_EQ(Word(baud, 2), 3);

  // A request without the 0x0055 start word goes unanswered.
  Bytes bad = Frame(3);
  bad[1] = 0x56;
  Send(bad);
  EXPECT_TRUE(Receive(36, 200).empty());

  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 1, 3, 6, 1, 8, 3, 5, 190, 3}));
}

TEST_F(SensorSim, OutputFollowsThresholdModeAndOutmode) {
  // LOW mode with a threshold at 0: any light is within tolerance.
  struct Case {
    std::uint16_t outmode;
    std::uint16_t expected;
  } cases[] = {{0, 1}, {1, 0}};
  for (const auto& c : cases) {
    std::vector<std::uint16_t> p{1000, 0, 0, 0, 16, c.outmode, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Send(Frame(1, p));
    Receive();
    Send(Frame(5));
    const Bytes m = Receive();
    EXPECT_GT(Word(m, 2), 0);
    EXPECT_EQ(Word(m, 3), c.expected) << "OUTMODE " << c.outmode;
  }
}

TEST_F(SensorSim, StreamsFramesAtItsRateUntilTheConnectionCloses) {
  simulator->withCore([](sim::SensorCore& c) { c.setStreamRate(200); });
  Faults([](sim::Faults& f) { f.badStreamEvery = 5; });
  Send(Frame(50));
  const Bytes stream = Receive(36 * 40, 500);
  ASSERT_EQ(stream.size(), 36u * 40);
  int bad = 0;
  for (std::size_t at = 0; at < stream.size(); at += 36) {
    const Bytes f(stream.begin() + at, stream.begin() + at + 36);
    if (Word(f, 0) != 0x00AA) ++bad;
    EXPECT_LE(Word(f, 2), 4095);
  }
  EXPECT_EQ(bad, 8);
}

// A client killed while frames stream: the sensor's next writes meet a reset connection (which
// would raise SIGPIPE and end this process) and it goes on serving the next client.
TEST_F(SensorSim, ClientThatVanishesWhileStreamingLeavesTheSensorServing) {
  simulator->withCore([](sim::SensorCore& c) { c.setStreamRate(2000); });
  Send(Frame(50));
  ASSERT_EQ(Receive(36, 500).size(), 36u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // unread frames make the close a reset
  close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Connect();
  Send(Frame(7));
  const Bytes id = Receive();
  EXPECT_EQ(std::string(id.begin(), id.end()), "OVANTIS SIM SENSOR V1.00 SN 000001  ");
}

TEST_F(SensorSim, FaultsChangeTheReply) {
  struct Case {
    const char* what;
    std::function<void(sim::Faults&)> set;
    std::size_t size;
    int byte;          // byte to check, -1 none
    std::uint8_t value;
  } cases[] = {
      {"mute", [](sim::Faults& f) { f.mute = true; }, 0, -1, 0},
      {"short", [](sim::Faults& f) { f.shortReply = 20; }, 20, -1, 0},
      {"extra", [](sim::Faults& f) { f.extraBytes = 4; }, 40, 39, 0xEE},
      {"wrong start", [](sim::Faults& f) { f.wrongStart = true; }, 36, 0, 0xFF},
      {"wrong echo", [](sim::Faults& f) { f.wrongEcho = true; }, 36, 3, 4},
      {"clamp", [](sim::Faults& f) { f.clampParameter = 0, f.clampMax = 50; }, 36, 5, 50},
      {"pieces", [](sim::Faults& f) { f.pieces = 3, f.pieceDelayMs = 20; }, 36, 1, 0xAA},
  };
  for (const auto& c : cases) {
    Faults([&](sim::Faults& f) {
      f = sim::Faults{};
      c.set(f);
    });
    Send(Frame(c.what == std::string("clamp") ? 1 : 3, {900}));
    const Bytes reply = Receive(64, 300);
    EXPECT_EQ(reply.size(), c.size) << c.what;
    if (c.byte >= 0 && reply.size() > static_cast<std::size_t>(c.byte)) {
      EXPECT_EQ(reply[c.byte], c.value) << c.what;
    }
  }
}

TEST_F(SensorSim, ControlLinesSwitchFaults) {
  EXPECT_EQ(simulator->command("delay 250"), "ok");
  EXPECT_EQ(simulator->command("short 10"), "ok");
  EXPECT_NE(simulator->command("status").find("short 10"), std::string::npos);
  const auto t0 = std::chrono::steady_clock::now();
  Send(Frame(3));
  EXPECT_EQ(Receive(36, 600).size(), 10u);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(240));
  EXPECT_EQ(simulator->command("reset"), "ok");
  Send(Frame(3));
  EXPECT_EQ(Receive().size(), 36u);

  simulator->command("flood 5000");
  EXPECT_EQ(Receive(6000, 300).size(), 5000u);

  simulator->command("dropnext on");
  Send(Frame(3));
  std::uint8_t b;
  pollfd p{fd, POLLIN, 0};
  ASSERT_GT(poll(&p, 1, 1000), 0);
  EXPECT_EQ(read(fd, &b, 1), 0);  // closed by the sensor
}

}  // namespace
