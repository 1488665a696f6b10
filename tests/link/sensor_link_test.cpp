// Links as objects: two sensors in one process, each link with its own observer, and a link that
// refuses a transaction while another one on it has handed control out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/sensor_link.h"
#include "platform/runtime/pump.h"
#include "platform/transport/serial.h"
#include "../support/sim_start.h"

namespace {

using sensorlink::SensorLink;

class Reports final : public sensorlink::LinkObserver {
 public:
  void Status(const std::string& text) override { statuses.push_back(text); }
  void Message(const std::string& title, const std::string& text) override { messages.push_back(title + " " + text); }
  std::vector<std::string> statuses, messages;
};

// Identification texts are 36 bytes, blank-padded.
std::string Padded(std::string text) {
  text.resize(sensorlink::FrameBytes, ' ');
  return text;
}

void Prepare(sim::Simulator& simulator, const std::string& name, std::uint16_t power, const std::string& signal) {
  simulator.withCore([&](sim::SensorCore& core) {
    core.identification = Padded(name);
    core.ram.words[0] = power;
    core.tagFrames = true;
    core.setStreamRate(400);
    ASSERT_TRUE(core.setSignal(signal));
  });
}

void OnSerialDevice(SensorLink& link, const sim::Simulator& simulator, int comPort) {
  link.settings.interface = sensorlink::RS232;
  link.settings.comPort = static_cast<std::uint16_t>(comPort);
  link.settings.device = simulator.ptyPath();  // by its path: the COM number maps to nothing here
  link.settings.baudIndex = 4;
}

void OnTcp(SensorLink& link, const sim::Simulator& simulator) {
  link.settings.interface = sensorlink::TCPIP;
  link.settings.serverName = "127.0.0.1";
  link.settings.tcpPortText = std::to_string(simulator.tcpPort());
}

// What a timer does inside the event pump; StopAfter takes no context.
std::function<void()> onTimer;
void RunOnTimer() { onTimer(); }

std::uint16_t Raw(const SensorLink& link) { return link.receivedWords[2 + sensorlink::M_RAW]; }
std::uint16_t Tag(const SensorLink& link) { return link.receivedWords[2 + sensorlink::M_TEMP]; }

TEST(SensorLink, TwoSensorsInOneProcessStreamAtOnceAndNothingCrosses) {
  auto serialSensor = testsupport::StartSimulator();
  auto tcpSensor = testsupport::StartSimulator();
  ASSERT_TRUE(serialSensor && tcpSensor);
  Prepare(*serialSensor, "SERIAL SENSOR", 111, "1000");
  Prepare(*tcpSensor, "TCP SENSOR", 222, "3000");
  constexpr int kComPort = 41;
  Reports serialReports, tcpReports;
  SensorLink serial(&serialReports), tcp(&tcpReports);
  OnSerialDevice(serial, *serialSensor, kComPort);
  OnTcp(tcp, *tcpSensor);

  serial.ConnectSensor();
  tcp.ConnectSensor();
  ASSERT_EQ(serial.transactionOk, 1);
  ASSERT_EQ(tcp.transactionOk, 1);
  EXPECT_EQ(serial.IdentificationString(), Padded("SERIAL SENSOR"));
  EXPECT_EQ(tcp.IdentificationString(), Padded("TCP SENSOR"));
  EXPECT_EQ(serial.parameters[0], 111);
  EXPECT_EQ(tcp.parameters[0], 222);
  EXPECT_EQ(serialReports.statuses.back(), Padded("SERIAL SENSOR"));
  EXPECT_EQ(tcpReports.statuses.back(), Padded("TCP SENSOR"));

  // Both stream at once; each link is read in turn, so each waits while the other reads.
  ASSERT_TRUE(serial.StartTriggeredStream());
  ASSERT_TRUE(tcp.StartTriggeredStream());
  serial.runFlag = tcp.runFlag = 1;
  struct Seen {
    SensorLink* link;
    std::uint16_t raw;
    int frames = 0;
    bool inOrder = true;
  } seen[] = {{&serial, 1000}, {&tcp, 3000}};
  for (int round = 0; round < 300; ++round)
    for (auto& s : seen) {
      ASSERT_TRUE(s.link->ReceiveStreamedFrame()) << round;
      ASSERT_EQ(Raw(*s.link), s.raw) << round;
      s.inOrder = s.inOrder && Tag(*s.link) == s.frames + 1;
      ++s.frames;
    }
  serial.runFlag = tcp.runFlag = 0;
  for (auto& s : seen) {
    while (s.link->ReceiveStreamedFrame()) {
      EXPECT_EQ(Raw(*s.link), s.raw);
      s.inOrder = s.inOrder && Tag(*s.link) == s.frames + 1;
      ++s.frames;
    }
    EXPECT_TRUE(s.inOrder) << "frames lost or crossed on " << s.raw;
    EXPECT_EQ(s.link->StreamFramesLost().most, 0) << s.raw;
    EXPECT_EQ(s.link->transactionOk, 1) << s.raw;
  }

  // The TCP sensor goes away: only its link hears of it, and the serial one still answers.
  tcpSensor.reset();
  platform::PumpFor(0.3);
  EXPECT_EQ(tcp.tcpConnected, 0);
  EXPECT_EQ(tcpReports.statuses.back(), "Server has closed connection!");
  EXPECT_TRUE(serialReports.messages.empty());
  EXPECT_NE(serialReports.statuses.back(), "Server has closed connection!");
  ASSERT_TRUE(serial.ReadMeasurement());
  EXPECT_EQ(serial.measurement[sensorlink::M_RAW], 1000);
  platform::CloseCom(kComPort);
}

// Whatever starts a transaction while one runs (a timer, a click handled during a reply wait, the
// loop's own sample) is refused, and the running one is not disturbed.
TEST(SensorLink, RefusesATransactionWhileAnotherHasHandedOutControl) {
  auto sensor = testsupport::StartSimulator();
  ASSERT_TRUE(sensor);
  Prepare(*sensor, "SENSOR", 333, "1500");
  SensorLink link;
  OnTcp(link, *sensor);
  link.ConnectSensor();
  ASSERT_EQ(link.transactionOk, 1);
  EXPECT_FALSE(link.Busy());

  struct Attempt {
    bool busy = false;
    bool readRefused = false;
    bool measureRefused = false;
    bool loopRefused = false;
    bool streamRefused = false;
  };
  const auto tryEverything = [&link](Attempt& a) {
    a.busy = link.Busy();
    const auto okBefore = link.transactionOk;
    a.readRefused = !link.ReadParameters();
    a.measureRefused = !link.ReadMeasurement();
    a.loopRefused = !link.MeasuringLoop(0, [] { return false; });
    a.streamRefused = !link.StartTriggeredStream();
    link.SendParameters();
    link.ConnectSensor();
    EXPECT_EQ(link.transactionOk, okBefore);
  };
  const auto allRefused = [](const Attempt& a) {
    return a.busy && a.readRefused && a.measureRefused && a.loopRefused && a.streamRefused;
  };

  // During a reply wait.
  sensor->withCore([](sim::SensorCore& core) { core.faults.delayMs = 300; });
  Attempt duringWait;
  onTimer = [&] { tryEverything(duringWait); };
  platform::StopAfter(0.1, RunOnTimer);
  ASSERT_TRUE(link.ReadMeasurement());
  EXPECT_TRUE(allRefused(duringWait));
  EXPECT_EQ(link.measurement[sensorlink::M_RAW], 1500);
  sensor->withCore([](sim::SensorCore& core) { core.faults.delayMs = 0; });

  // In the measuring loop's sample.
  Attempt inSample;
  int samples = 0;
  ASSERT_TRUE(link.MeasuringLoop(0, [&] {
    if (samples == 0) tryEverything(inSample);
    return ++samples < 3;
  }));
  EXPECT_TRUE(allRefused(inSample));
  EXPECT_EQ(samples, 3);

  // Between the frames of a triggered run, until the run is over or its reader ends it.
  ASSERT_TRUE(link.StartTriggeredStream());
  link.runFlag = 1;
  ASSERT_TRUE(link.ReceiveStreamedFrame());
  Attempt betweenFrames;
  tryEverything(betweenFrames);
  EXPECT_TRUE(allRefused(betweenFrames));
  link.EndTriggeredStream();
  EXPECT_FALSE(link.Busy());

  // Once nothing runs, the same requests go through.
  EXPECT_TRUE(link.ReadParameters());
  EXPECT_EQ(link.transactionOk, 1);
  EXPECT_EQ(link.parameters[0], 333);
  EXPECT_TRUE(link.ReadMeasurement());
}

}  // namespace
