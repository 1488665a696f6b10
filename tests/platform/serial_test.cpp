// Serial ports over a pty standing in for the sensor's line.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <sys/resource.h>
#include <thread>

#include "../support/pty.h"
#include "platform/panels/runtime.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"

using namespace platform;

namespace {

// A port number in the range that maps to /dev/ttyS devices; the fixture's override points it at
// the pty instead.
constexpr int kPort = 7;

// Each test gets a fixture of its own, so a new pty and an empty queue. The pty is a member, built
// before SetUp and destroyed after TearDown, so the port is closed while its other end still
// exists.
class Serial : public ::testing::Test {
 protected:
  void SetUp() override {
    SetComDeviceOverride(kPort, pty.slavePath());
    // A failed open skips the test body, though TearDown still runs. The flood test relies on the
    // 1024-byte input queue asked for here.
    ASSERT_EQ(OpenComConfig(kPort, "", 115200, 0, 8, 1, 1024, 1024), 0);
    SetComTime(kPort, 0.5);
  }
  void TearDown() override {
    CloseCom(kPort);
    SetComDeviceOverride(kPort, {});
  }
  testsupport::Pty pty;
};

TEST(SerialMapping, ComNumbersMapToFixedDevices) {
  // The first and last port of each block of 16, and the numbers just outside them. Devices count
  // from 0 within a block: port 32 is 32 - 17 = 15, so /dev/ttyUSB15. Ports 0 and 49 have no
  // device and give an empty name.
  const std::pair<int, const char*> cases[] = {
      {1, "/dev/ttyS0"},    {16, "/dev/ttyS15"},   {17, "/dev/ttyUSB0"},
      {32, "/dev/ttyUSB15"}, {33, "/dev/ttyACM0"}, {48, "/dev/ttyACM15"},
      {0, ""},              {49, ""},
  };
  for (auto [port, device] : cases) EXPECT_EQ(ComDeviceName(port), device) << port;
}

TEST(SerialOpen, ErrorsMapToTheirCodes) {
  EXPECT_EQ(OpenComConfig(0, "", 19200, 0, 8, 1, 1024, 1024), COM_INVALID_PORT);
  // The port number is valid here but its device does not exist, which has a code of its own,
  // apart from that of an invalid number.
  SetComDeviceOverride(9, "/dev/ovantis-no-such-device");
  EXPECT_EQ(OpenComConfig(9, "", 19200, 0, 8, 1, 1024, 1024), COM_NO_PORT_FOUND);
  SetComDeviceOverride(9, {});
  EXPECT_EQ(GetInQLen(9), COM_PORT_NOT_OPEN);
  EXPECT_EQ(CloseCom(9), COM_PORT_NOT_OPEN);
}

// Voluntary context switches of this thread: each is a sleep that something ended.
long Wakeups() {
  // Counts the calling thread alone, so the sleep of the sender thread does not add to the figure.
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

// A wait sleeps until bytes arrive or its deadline passes, in one piece: no polling while nothing
// happens, however long the wait.
TEST_F(Serial, WaitSleepsUntilBytesArriveOrItsDeadline) {
  const struct {
    const char* name;
    double bytesAfter;  // seconds; < 0: none come
    double timeout;
  } rows[] = {{"bytes", 0.3, 5.0}, {"no bytes", -1, 0.3}};
  for (const auto& r : rows) {
    std::thread sender;
    // Without bytes to send the thread object stays empty, which the joinable check below relies
    // on.
    if (r.bytesAfter >= 0)
      sender = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(r.bytesAfter));
        pty.write({0x00, 0xAA, 0x00});
      });
    const long w0 = Wakeups();
    const double t0 = Timer();
    while (GetInQLen(kPort) < 3 && Timer() - t0 < r.timeout) ProcessSystemEventsUntil(t0 + r.timeout);
    // Time and wake-ups are taken before the join, which may itself block and would then count as
    // part of the wait.
    const double elapsed = Timer() - t0;
    const long wakeups = Wakeups() - w0;
    if (sender.joinable()) sender.join();
    if (r.bytesAfter >= 0) {
      EXPECT_EQ(GetInQLen(kPort), 3) << r.name;
      EXPECT_LT(elapsed, r.timeout) << r.name;
    } else {
      EXPECT_GE(elapsed, r.timeout) << r.name;
    }
    // A millisecond poll would wake some 300 times here.
    EXPECT_LT(wakeups, 30) << r.name;
    // Empties the queue, or the three bytes of the first row would end the wait of the second at
    // once.
    std::uint8_t sink[16];
    ComRd(kPort, sink, GetInQLen(kPort));
  }
}

TEST_F(Serial, AFrameInPiecesArrivesWholeAndInOrder) {
  std::vector<std::uint8_t> frame(36);
  std::iota(frame.begin(), frame.end(), 1);
  // Pieces of 10, 10, 10 and 6 bytes, with 20 ms of pumping after each so that they arrive apart.
  for (std::size_t at = 0; at < frame.size(); at += 10) {
    pty.write({frame.begin() + at, frame.begin() + std::min(at + 10, frame.size())});
    const double t0 = Timer();
    while (Timer() - t0 < 0.02) ProcessSystemEvents();
  }
  const double t0 = Timer();
  while (GetInQLen(kPort) < 36 && Timer() - t0 < 2) ProcessSystemEvents();
  ASSERT_EQ(GetInQLen(kPort), 36);
  std::uint8_t buf[1024] = {};
  EXPECT_EQ(ComRd(kPort, buf, 36), 36);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buf));
  EXPECT_EQ(GetInQLen(kPort), 0);

  // And what the program writes reaches the peer unchanged.
  EXPECT_EQ(ComWrt(kPort, frame), 36);
  std::vector<std::uint8_t> seen;
  const double t1 = Timer();
  // The peer may get the frame in several parts, so they are gathered until all 36 bytes are there
  // or 2 s have passed.
  while (seen.size() < 36 && Timer() - t1 < 2) {
    auto more = pty.readAvailable();
    seen.insert(seen.end(), more.begin(), more.end());
    ProcessSystemEvents();
  }
  EXPECT_EQ(seen, frame);
}

TEST_F(Serial, AFloodNeverShowsMoreThanTheQueueAndLosesNothing) {
  // Read everything waiting at once, or one 36-byte frame at a time from a full queue.
  for (const int chunk : {0, 36}) {
    // 5004 is 139 frames of 36 bytes, so reading by frames ends exactly on the last byte, and it
    // is nearly five times what the queue holds.
    std::vector<std::uint8_t> flood(5004);
    for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<std::uint8_t>(i * 7 + chunk);
    pty.write(flood);
    std::vector<std::uint8_t> got;
    std::uint8_t buf[1024];
    const double t0 = Timer();
    int most = 0;
    while (got.size() < flood.size() && Timer() - t0 < 5) {
      ProcessSystemEvents();
      const int waiting = GetInQLen(kPort);
      most = std::max(most, waiting);
      ASSERT_LE(waiting, 1024);
      // Asking for a frame before it is complete would make ComRd wait for the rest.
      if (chunk && waiting < chunk) continue;
      const int n = ComRd(kPort, buf, chunk ? chunk : waiting);
      got.insert(got.end(), buf, buf + n);
    }
    // Shows that the queue really filled up; otherwise the limit checked in the loop would prove
    // nothing.
    EXPECT_EQ(most, 1024) << chunk;
    EXPECT_EQ(got, flood) << chunk;
  }
}

TEST_F(Serial, FlushDropsWaitingBytesAndReadTimesOut) {
  pty.write(std::vector<std::uint8_t>(20, 0xAA));
  // All 20 bytes must be in before the flush, or late ones would show up after it.
  const double t0 = Timer();
  while (GetInQLen(kPort) < 20 && Timer() - t0 < 2) ProcessSystemEvents();
  EXPECT_EQ(FlushInQ(kPort), 0);
  EXPECT_EQ(GetInQLen(kPort), 0);
  std::uint8_t buf[36];
  EXPECT_EQ(ComRd(kPort, buf, 36), 0);  // nothing comes within the 0.5 s time-out
}

}  // namespace
