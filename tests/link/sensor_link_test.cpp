// Links as objects: two sensors in one process recording at once, each link with its own observer,
// and a link that refuses a transaction while another one on it has handed control out.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "link/sensor_link.h"
#include "recorder/recording_session.h"
#include "platform/runtime/pump.h"
#include "platform/transport/serial.h"
#include "../support/sim_start.h"
#include "../support/stream_check.h"
#include "../support/temp_dir.h"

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

TEST(SensorLink, TwoSensorsInOneProcessRecordAtOnceIntoTwoFilesAndNothingCrosses) {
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
  ASSERT_EQ(serial.LastOutcome(), sensorlink::Outcome::Ok);
  ASSERT_EQ(tcp.LastOutcome(), sensorlink::Outcome::Ok);
  EXPECT_EQ(serial.IdentificationString(), Padded("SERIAL SENSOR"));
  EXPECT_EQ(tcp.IdentificationString(), Padded("TCP SENSOR"));
  EXPECT_EQ(serial.parameters[0], 111);
  EXPECT_EQ(tcp.parameters[0], 222);
  EXPECT_EQ(serialReports.statuses.back(), Padded("SERIAL SENSOR"));
  EXPECT_EQ(tcpReports.statuses.back(), Padded("TCP SENSOR"));

  // Both record their triggered streams at once into files of their own, each at its sensor's
  // rate (the serial line's 320 frames/s at 115 200 baud; far more over TCP), driven by one loop.
  testsupport::TempDir dir;
  struct Recording {
    recorder::RecordingSession session;
    recorder::RecordRun run;
    std::uint16_t raw;
    bool running = true;
  } recordings[] = {
      {recorder::RecordingSession(serial),
       {recorder::RecordMode::Triggered, 0, 640, dir / "serial.dat"}, 1000},
      {recorder::RecordingSession(tcp),
       {recorder::RecordMode::Triggered, 0, 5000, dir / "tcp.dat"}, 3000},
  };
  serialSensor->withCore([](sim::SensorCore& core) { core.setStreamRate(320); });
  tcpSensor->withCore([](sim::SensorCore& core) { core.setStreamRate(5000); });
  recorder::RecordingObserver quiet;
  for (auto& r : recordings) {
    ASSERT_TRUE(recorder::WriteRecordHeader(r.run.file));
    ASSERT_TRUE(r.session.Start(r.run));
  }
  for (bool any = true; any;) {
    any = false;
    for (auto& r : recordings) {
      if (r.running) r.running = r.session.Poll(quiet);
      any = any || r.running;
    }
    platform::ProcessSystemEvents();
  }
  for (auto& r : recordings) {
    const auto& c = r.session.counts();
    EXPECT_EQ(c.written, r.run.count) << r.raw;
    EXPECT_EQ(c.notWritten, 0u) << r.raw;
    EXPECT_EQ(c.framesLost.most, 0) << r.raw;
    EXPECT_FALSE(r.session.linkFailed()) << r.raw;
    // Every line is its own sensor's, in the order its sensor numbered the frames, none missing.
    std::ifstream in(r.run.file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text.rfind("DATE\tTIME\tRAW\tTEMP\t\r\n", 0), 0u) << "the header still starts the file";
    const auto lines = testsupport::RecordLines(text);
    ASSERT_EQ(lines.size(), r.run.count) << r.raw;
    unsigned long crossed = 0, outOfOrder = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      crossed += lines[i].raw != r.raw;
      outOfOrder += lines[i].temp != static_cast<int>(i + 1);
    }
    EXPECT_EQ(crossed, 0u) << r.raw;
    EXPECT_EQ(outOfOrder, 0u) << r.raw;
  }
  EXPECT_FALSE(serial.Busy());
  EXPECT_FALSE(tcp.Busy());

  // The TCP sensor goes away: only its link hears of it, and the serial one still answers.
  tcpSensor.reset();
  // What it streamed after its count was reached is read and dropped first.
  for (int i = 0; i < 100 && tcp.tcpConnected; ++i) platform::PumpFor(0.1);
  EXPECT_EQ(tcp.tcpConnected, 0);
  EXPECT_EQ(tcpReports.statuses.back(), "Server has closed connection!");
  EXPECT_TRUE(serialReports.messages.empty());
  EXPECT_NE(serialReports.statuses.back(), "Server has closed connection!");
  ASSERT_EQ(serial.ReadMeasurement(), sensorlink::Outcome::Ok);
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
  ASSERT_EQ(link.LastOutcome(), sensorlink::Outcome::Ok);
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
    const auto okBefore = link.LastOutcome();
    a.readRefused = link.ReadParameters() == sensorlink::Outcome::Busy;
    a.measureRefused = link.ReadMeasurement() == sensorlink::Outcome::Busy;
    a.loopRefused = link.MeasuringLoop(0, [] { return false; }) == sensorlink::Outcome::Busy;
    a.streamRefused = link.StartTriggeredStream() == sensorlink::Outcome::Busy;
    EXPECT_EQ(link.SendParameters(), sensorlink::Outcome::Busy);
    EXPECT_EQ(link.ConnectSensor(), sensorlink::Outcome::Busy);
    EXPECT_EQ(link.LastOutcome(), okBefore);
  };
  const auto allRefused = [](const Attempt& a) {
    return a.busy && a.readRefused && a.measureRefused && a.loopRefused && a.streamRefused;
  };

  // During a reply wait.
  sensor->withCore([](sim::SensorCore& core) { core.faults.delayMs = 300; });
  Attempt duringWait;
  onTimer = [&] { tryEverything(duringWait); };
  platform::StopAfter(0.1, RunOnTimer);
  ASSERT_EQ(link.ReadMeasurement(), sensorlink::Outcome::Ok);
  EXPECT_TRUE(allRefused(duringWait));
  EXPECT_EQ(link.measurement[sensorlink::M_RAW], 1500);
  sensor->withCore([](sim::SensorCore& core) { core.faults.delayMs = 0; });

  // In the measuring loop's sample.
  Attempt inSample;
  int samples = 0;
  ASSERT_EQ(link.MeasuringLoop(0, [&] {
    if (samples == 0) tryEverything(inSample);
    return ++samples < 3;
  }), sensorlink::Outcome::Ok);
  EXPECT_TRUE(allRefused(inSample));
  EXPECT_EQ(samples, 3);

  // Between the frames of a triggered run, until the run is over or its reader ends it.
  ASSERT_EQ(link.StartTriggeredStream(), sensorlink::Outcome::Ok);
  ASSERT_TRUE(link.ReceiveStreamedFrame());
  Attempt betweenFrames;
  tryEverything(betweenFrames);
  EXPECT_TRUE(allRefused(betweenFrames));
  link.EndTriggeredStream();
  EXPECT_FALSE(link.Busy());

  // Once nothing runs, the same requests go through.
  EXPECT_EQ(link.ReadParameters(), sensorlink::Outcome::Ok);
  EXPECT_EQ(link.LastOutcome(), sensorlink::Outcome::Ok);
  EXPECT_EQ(link.parameters[0], 333);
  EXPECT_EQ(link.ReadMeasurement(), sensorlink::Outcome::Ok);
}

}  // namespace
