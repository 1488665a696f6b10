// The link against a line that misbehaves: a triggered stream that slips, a sensor that keeps
// streaming after STOP, a serial device that goes away, a name server that never answers.
#include <sys/resource.h>

#include <QTimer>
#include <regex>
#include <thread>

#include "../support/app_fixture.h"
#include "../support/pty.h"
#include "../support/stream_check.h"
#include "../support/user.h"
#include "recorder/record_file.h"
#include "ui/graph_page.h"
#include "ui/recorder_page.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t WordAt(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }

// Everything the sensor side wrote, in order.
Bytes LineBytes(sim::Simulator& s) {
  Bytes line;
  for (const auto& e : s.log())
    if (!e.received) line.insert(line.end(), e.bytes.begin(), e.bytes.end());
  return line;
}

// (RAW, TEMP) of every whole streamed frame on the line: a frame header 00 AA 00 32 with the next
// header no closer than 36 bytes. A frame that lost bytes has its successor closer; stray bytes
// and frames with a spoilt start word carry no header.
std::vector<std::pair<int, int>> WholeStreamedFrames(const Bytes& line) {
  std::vector<std::size_t> headers;
  for (std::size_t p = 0; p + 4 <= line.size(); ++p)
    if (WordAt(line, p) == 0x00AA && WordAt(line, p + 2) == CMD_START_STREAM) headers.push_back(p);
  std::vector<std::pair<int, int>> frames;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::size_t p = headers[i];
    const std::size_t next = i + 1 < headers.size() ? headers[i + 1] : line.size();
    if (next - p >= 36) frames.emplace_back(WordAt(line, p + 4), WordAt(line, p + 34));
  }
  return frames;
}

class LinkFaults : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    W().recorder.recordPath = programDir / "RecordFile.dat";
  }

  // (RAW, TEMP) of every line of the record file.
  std::vector<std::pair<int, int>> RecordedValues() {
    const std::string text = programDir.read("RecordFile.dat");
    static const std::regex kLine(R"([^\t]*\t[^\t]*\t(\d+)\t(\d+)\r\n)");
    std::vector<std::pair<int, int>> values;
    for (std::sregex_iterator it(text.begin(), text.end(), kLine), end; it != end; ++it)
      values.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return values;
  }

  // A triggered run through the recorder page's buttons: the sensor streams `frames` frames,
  // falls silent, and the user presses STOP.
  void TriggeredRun(std::uint64_t frames) {
    platform::SetCtrlVal(W().panels.recp, ui::RECP_MODE, ui::MODE_TRIGGERED);
    platform::FireCtrlEvent(W().panels.recp, ui::RECP_MODE, platform::EVENT_COMMIT);
    platform::QueueConfirmAnswer(1);
    QTimer watch;
    double silentSince = -1;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (silentSince < 0) {
        simulator->withCore([&](sim::SensorCore& c) {
          if (c.streamFramesSent() >= frames) {
            c.stopStream();
            silentSince = platform::Timer();
          }
        });
      } else if (platform::Timer() - silentSince > 0.3) {
        watch.stop();
        platform::FireCtrlEvent(W().panels.recp, ui::RECP_STOP_TRIGGERED, platform::EVENT_COMMIT);
      }
    });
    watch.start(2);
    platform::FireCtrlEvent(W().panels.recp, ui::RECP_START_TRIGGERED, platform::EVENT_COMMIT);
  }
};

// The most frames lost that the end of the run reported: none with "File has been saved!".
long ReportedLoss(const std::vector<platform::PopupRecord>& popups) {
  if (popups.empty()) return -1;
  const auto& last = popups.back();
  if (last.title == "INFO!" && last.text == "File has been saved!") return 0;
  std::smatch m;
  if (std::regex_search(last.text, m, std::regex(R"((?:Up to |Between \d+ and )?(\d+) frames from)"))) return std::stol(m[1]);
  ADD_FAILURE() << "no loss in the end message: " << last.title << " " << last.text;
  return -1;
}

struct Slip {
  const char* name;
  const char* fault;  // simulator command
  bool dataWord0x00AA;
};

const Slip kSlips[] = {
    {"stray_1", "stray 20 1", false},       {"stray_7", "stray 20 7", false},
    {"stray_34", "stray 20 34", false},     {"stray_35", "stray 20 35", false},
    {"stray_71", "stray 20 71", false},     {"short_1", "cut 20 1", false},
    {"short_2", "cut 20 2", false},         {"short_35", "cut 20 35", false},
    {"spoilt_start", "badstream 20", true},
};

class StreamSlip : public LinkFaults, public ::testing::WithParamInterface<std::tuple<int, std::uint16_t>> {};

TEST_P(StreamSlip, EveryWholeFrameIsRecordedAndNothingElse) {
  const Slip& slip = kSlips[std::get<0>(GetParam())];
  Connect(std::get<1>(GetParam()));
  simulator->command("rate 200");
  if (slip.dataWord0x00AA) simulator->command("param 11 170");  // REF = teach value 170 = 0x00AA
  simulator->command(slip.fault);
  constexpr std::uint64_t kFrames = 90;
  TriggeredRun(kFrames);

  const Bytes line = LineBytes(*simulator);
  const auto whole = WholeStreamedFrames(line);
  ASSERT_GE(whole.size(), kFrames - 4);
  if (slip.dataWord0x00AA) {  // REF (bytes 8-9 of each frame) did read 0x00AA on the line
    std::size_t p = 0;
    while (p + 10 <= line.size() && !(WordAt(line, p) == 0x00AA && WordAt(line, p + 2) == CMD_START_STREAM)) ++p;
    ASSERT_LE(p + 10, line.size());
    EXPECT_EQ(WordAt(line, p + 8), 0x00AA);
  }
  // Every line is a whole frame, in order, and every whole frame is recorded.
  const auto recorded = RecordedValues();
  std::size_t next = 0, missing = 0;
  for (std::size_t i = 0; i < recorded.size(); ++i, ++next) {
    while (next < whole.size() && whole[next] != recorded[i]) ++next, ++missing;
    ASSERT_LT(next, whole.size()) << "line " << i << " holds values the sensor never sent";
  }
  missing += whole.size() - next;
  EXPECT_EQ(missing, 0u);

  long sent = 0;
  simulator->withCore([&](sim::SensorCore& c) { sent = static_cast<long>(c.streamFramesSent()); });
  const long lost = sent - static_cast<long>(whole.size());
  const auto popups = platform::TakePopupLog();
  ASSERT_EQ(popups.size(), 3u);
  const long reported = ReportedLoss(popups);
  EXPECT_GE(reported, lost);
  EXPECT_LE(reported, lost + 2);
}

std::string SlipName(const ::testing::TestParamInfo<std::tuple<int, std::uint16_t>>& info) {
  return std::string(kSlips[std::get<0>(info.param)].name) + (std::get<1>(info.param) == RS232 ? "_Serial" : "_Tcp");
}

INSTANTIATE_TEST_SUITE_P(AnySlip, StreamSlip,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kSlips))),
                                            ::testing::Values(RS232, TCPIP)),
                         SlipName);

class StreamTable : public LinkFaults, public ::testing::WithParamInterface<std::tuple<int, std::uint16_t>> {
 protected:
  std::uint64_t holdUpAt = 0;  // frames sent when the window is held up (0: never)

  std::uint64_t Sent() {
    std::uint64_t sent = 0;
    simulator->withCore([&](sim::SensorCore& c) { sent = c.streamFramesSent(); });
    return sent;
  }

  // START pressed on the recorder page; `during` runs every 2 ms of the run until it returns
  // false, then STOP is pressed (unless the run has ended by itself).
  void RunByButtons(const std::function<bool()>& during) {
    bool running = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (holdUpAt > 0 && Sent() >= holdUpAt) {  // a busy window holds the reader up too
        holdUpAt = 0;
        std::this_thread::sleep_for(testsupport::kHeldUp);
      }
      if (during()) return;
      watch.stop();
      if (running) testsupport::user::Click(W().panels.recp, ui::RECP_STOP_TRIGGERED);
    });
    watch.start(2);
    platform::QueueConfirmAnswer(1);
    testsupport::user::Click(W().panels.recp, ui::RECP_START_TRIGGERED);
    running = false;
    watch.stop();
  }

  // The sensor sends up to `frames` frames in all, falls silent, and STOP follows 0.3 s later.
  void RunUntilSilent(std::uint64_t frames) {
    double silentSince = -1;
    RunByButtons([&] {
      if (silentSince < 0) {
        simulator->withCore([&](sim::SensorCore& c) {
          if (c.streamFramesSent() >= frames) {
            c.stopStream();
            silentSince = platform::Timer();
          }
        });
        return true;
      }
      return platform::Timer() - silentSince < 0.3;
    });
  }
};

TEST_P(StreamTable, EveryLineIsARealFrameInTimeAndTheLossIsReported) {
  const testsupport::StreamRow& row = testsupport::StreamRows()[std::get<0>(GetParam())];
  Connect(std::get<1>(GetParam()));
  simulator->command("tag on");
  simulator->command(testsupport::kStreamPace);
  for (const char* c : row.commands) simulator->command(c);
  W().ShowPage(ui::PAGE_RECORDER);
  platform::SetCtrlVal(W().panels.recp, ui::RECP_MODE, ui::MODE_TRIGGERED);
  platform::FireCtrlEvent(W().panels.recp, ui::RECP_MODE, platform::EVENT_COMMIT);

  double restartedAt = -1;  // simulator clock when the second run's command 50 arrived
  std::size_t linesBefore = 0;
  if (row.kind == testsupport::StreamRow::Restart) {
    const double t0 = platform::Timer();
    RunByButtons([&] { return platform::Timer() - t0 < 0.3; });  // the sensor streams on after STOP
    PumpFor(0.5);
    linesBefore = testsupport::RecordLines(programDir.read("RecordFile.dat")).size();
    ASSERT_GT(linesBefore, 0u);
    platform::TakePopupLog();
    simulator->clearLog();
  }
  const std::uint64_t sentBefore = Sent();
  if (row.heldUpAt > 0) holdUpAt = sentBefore + row.heldUpAt;
  const double t0 = platform::Timer();
  if (row.kind == testsupport::StreamRow::HangUp)
    RunByButtons([] { return true; });  // only the link's end ends it
  else
    RunUntilSilent(sentBefore + row.frames);
  EXPECT_LT(platform::Timer() - t0, 30.0);

  auto log = simulator->log();
  if (row.kind == testsupport::StreamRow::Restart) {
    for (const auto& e : log)
      if (e.received && e.bytes.size() == 36 && e.bytes[3] == CMD_START_STREAM) restartedAt = e.time;
    ASSERT_GE(restartedAt, 0);
    std::erase_if(log, [&](const sim::LogEntry& e) { return e.time < restartedAt; });
  }
  const auto whole = testsupport::WholeFramesSent(log);
  auto lines = testsupport::RecordLines(programDir.read("RecordFile.dat"));
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(linesBefore));
  const std::uint64_t sent = row.kind == testsupport::StreamRow::Restart ? whole.size() : Sent() - sentBefore;
  const auto popups = platform::TakePopupLog();
  testsupport::CheckRecording(row, lines, whole, sent, ReportedLoss(popups));
  ASSERT_FALSE(lines.empty());
  if (row.kind == testsupport::StreamRow::HangUp) {
    EXPECT_EQ(lines.size(), row.frames) << "the last frame before the line dropped is recorded";
    EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "TIMEOUT");
  }
  // The data page shows the last frame recorded.
  PumpFor(0.1);
  EXPECT_EQ(Value(W().panels.datap, ui::DATAP_TEMP), lines.back().temp);
}

std::string StreamTableName(const ::testing::TestParamInfo<std::tuple<int, std::uint16_t>>& info) {
  return testsupport::StreamRowName(testsupport::StreamRows()[std::get<0>(info.param)], std::get<1>(info.param) == RS232);
}

INSTANTIATE_TEST_SUITE_P(Hostile, StreamTable,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(testsupport::StreamRows().size())),
                                            ::testing::Values(RS232, TCPIP)),
                         StreamTableName);

class LinkFaultsBoth : public LinkFaults, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(LinkFaultsBoth, CleanRunEndsWithFileSaved) {
  Connect(GetParam());
  simulator->command("rate 200");
  TriggeredRun(40);
  EXPECT_GE(RecordedValues().size(), 39u);
  const auto popups = platform::TakePopupLog();
  ASSERT_EQ(popups.size(), 3u);
  EXPECT_EQ(popups[2].text, "File has been saved!");
}

// The protocol cannot end the stream: after STOP the sensor goes on streaming at 100 frames/s.
TEST_P(LinkFaultsBoth, TransactionsAfterStopIgnoreTheStreamStillComing) {
  Connect(GetParam());
  simulator->command("rate 100");
  QTimer::singleShot(300, [this] { platform::FireCtrlEvent(W().panels.recp, ui::RECP_STOP_TRIGGERED, platform::EVENT_COMMIT); });
  platform::SetCtrlVal(W().panels.recp, ui::RECP_MODE, ui::MODE_TRIGGERED);
  platform::QueueConfirmAnswer(1);
  platform::FireCtrlEvent(W().panels.recp, ui::RECP_START_TRIGGERED, platform::EVENT_COMMIT);
  bool streaming = false;
  simulator->withCore([&](sim::SensorCore& c) { streaming = c.streaming(); });
  ASSERT_TRUE(streaming);
  platform::TakePopupLog();

  int failures = 0, wrongValues = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    W().link().transferTarget = TARGET_RAM;
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_POWER, 500 + round);
    W().link().SendParameters();
    failures += W().link().LastOutcome() != sensorlink::Outcome::Ok;
    wrongValues += SensorRam().words[0] != 500 + round;

    simulator->command("param 0 " + std::to_string(700 + round));  // RAM differs from EEPROM now
    W().link().transferTarget = TARGET_EEPROM;
    W().link().GetParameters();
    failures += W().link().LastOutcome() != sensorlink::Outcome::Ok;
    sim::Parameters eeprom;
    simulator->withCore([&](sim::SensorCore& c) { eeprom = c.eeprom; });
    wrongValues += !std::equal(eeprom.words.begin(), eeprom.words.end(), W().link().parameters.begin());

    simulator->command("param 0 " + std::to_string(900 + round));
    W().link().transferTarget = TARGET_RAM;
    W().link().GetParameters();
    failures += W().link().LastOutcome() != sensorlink::Outcome::Ok;
    wrongValues += W().link().parameters[0] != 900 + round;

    simulator->clearLog();
    failures += W().link().ReadMeasurement() != sensorlink::Outcome::Ok;
    // The measurement is the words of the command-5 reply that crossed the line.
    Bytes reply;
    for (const auto& e : simulator->log())
      if (!e.received && e.bytes.size() == 36 && WordAt(e.bytes, 2) == CMD_READ_MEASUREMENT) reply = e.bytes;
    if (reply.empty()) {
      ++wrongValues;
    } else {
      for (int i = 0; i < 18; ++i) wrongValues += W().link().receivedWords[i] != WordAt(reply, 2 * i);
    }
  }
  W().link().transferTarget = TARGET_RAM;
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(wrongValues, 0);
  EXPECT_NE(Status(W().panels.datap, ui::DATAP_STATUS), "TIMEOUT");
  EXPECT_TRUE(platform::TakePopupLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Link, LinkFaultsBoth, ::testing::Values(RS232, TCPIP), testsupport::AppTransportName);

// CPU time of this process over `seconds` of pumping events, as a share of the wall time.
double CpuShareWhilePumping(double seconds) {
  auto cpu = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double c0 = cpu(), t0 = platform::Timer();
  AppTest::PumpFor(seconds);
  return (cpu() - c0) / (platform::Timer() - t0);
}

constexpr int kPtyComPort = 9;

class VanishingDevice : public LinkFaults {
 protected:
  void OpenPort(testsupport::Pty& pty) {
    platform::SetComDeviceOverride(kPtyComPort, pty.slavePath());
    W().link().settings.interface = RS232;
    W().link().settings.comPort = kPtyComPort;
    W().link().settings.baudIndex = 4;
    W().link().OpenSerialLink();
    ASSERT_GE(W().link().linkOpenResult, 0);
  }
  void TearDown() override {
    platform::CloseCom(kPtyComPort);
    platform::SetComDeviceOverride(kPtyComPort, {});
    LinkFaults::TearDown();
  }
  void ExpectFailedLikeATimeOut() {
    EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "TIMEOUT");
    EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_STATUS), "TIMEOUT");
    EXPECT_TRUE(ConnectionPageShown());
    EXPECT_FALSE(W().link().Running());
  }
};

TEST_F(VanishingDevice, IdleWaitAndRecordingEndAndNothingSpins) {
  {  // idle: the port is closed on the device error, so pumping stays cheap
    testsupport::Pty pty;
    OpenPort(pty);
    pty.hangUp();
    EXPECT_LT(CpuShareWhilePumping(1.0), 0.25);
    ShowStatusBefore();
    const double t0 = platform::Timer();
    EXPECT_NE(W().link().ReadMeasurement(), sensorlink::Outcome::Ok);
    EXPECT_LT(platform::Timer() - t0, 1.0);  // nothing can come: no need to sit out the time-out
    ExpectFailedLikeATimeOut();
  }
  {  // in a reply wait
    testsupport::Pty pty;
    OpenPort(pty);
    W().ShowPage(ui::PAGE_PARAMETERS);
    ShowStatusBefore();
    QTimer::singleShot(200, [&] { pty.hangUp(); });
    EXPECT_NE(W().link().ReadMeasurement(), sensorlink::Outcome::Ok);
    ExpectFailedLikeATimeOut();
    EXPECT_LT(CpuShareWhilePumping(1.0), 0.25);
  }
  {  // during a triggered recording: frames are recorded, then the run ends with the failure
    testsupport::Pty pty;
    OpenPort(pty);
    W().ShowPage(ui::PAGE_PARAMETERS);
    ShowStatusBefore();
    Bytes frames;
    for (int i = 0; i < 3; ++i) {
      Bytes f(36, 0);
      f[1] = 0xAA;
      f[3] = 50;
      f[5] = static_cast<std::uint8_t>(10 + i);  // RAW
      frames.insert(frames.end(), f.begin(), f.end());
    }
    QTimer::singleShot(200, [&] { pty.write(frames); });
    QTimer::singleShot(500, [&] { pty.hangUp(); });
    platform::SetCtrlVal(W().panels.recp, ui::RECP_MODE, ui::MODE_TRIGGERED);
    platform::QueueConfirmAnswer(1);
    const double t0 = platform::Timer();
    platform::FireCtrlEvent(W().panels.recp, ui::RECP_START_TRIGGERED, platform::EVENT_COMMIT);
    EXPECT_LT(platform::Timer() - t0, 5.0);  // ended by the failure, not by a STOP
    ExpectFailedLikeATimeOut();
    // Every frame that came whole before the device went, the last one too.
    EXPECT_EQ(RecordedValues(), (std::vector<std::pair<int, int>>{{10, 0}, {11, 0}, {12, 0}}));
  }
  {  // plugged back in: TRY TO CONNECT opens it again and it works
    testsupport::Pty pty;
    OpenPort(pty);
    W().link().BuildRequestFrame(CMD_READ_MEASUREMENT, 0);
    W().link().ExchangeFrame(true, TcpWriteTimeoutMs, 0.3);
    const Bytes request = pty.readAvailable();
    ASSERT_EQ(request.size(), 36u);
    EXPECT_EQ(WordAt(request, 2), CMD_READ_MEASUREMENT);
    Bytes reply(36, 0);
    reply[1] = 0xAA;
    reply[3] = 5;
    reply[5] = 42;
    pty.write(reply);
    W().link().ReplyWait(ReplyTimeout);
    EXPECT_EQ(W().link().bytesMissing, 0);
    EXPECT_EQ(W().link().ReceiveWord(2), 42);
  }
}

TEST_F(LinkFaults, ConnectByNameEndsByItsTimeOutWhileEventsFlow) {
  ChooseInterface(TCPIP);
  platform::SetCtrlVal(W().panels.interfacep, ui::INTERFACEP_SERVER, "sensor.plant.example");
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(50);

  std::vector<std::string> asked;
  platform::SetNameLookup([&](const std::string& name, auto) { asked.push_back(name); });  // never answers
  double t0 = platform::Timer();
  W().link().ConnectSensor();
  const double elapsed = platform::Timer() - t0;
  EXPECT_EQ(asked, std::vector<std::string>{"sensor.plant.example"});
  EXPECT_GE(elapsed, 4.5);
  EXPECT_LT(elapsed, 6.0);
  EXPECT_GT(ticks, 40);  // about one per 50 ms all along
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "TimeOutError ");
  EXPECT_TRUE(ConnectionPageShown());

  // A name that is unknown fails at once; one that resolves (later, from the event loop) connects.
  platform::SetNameLookup([](const std::string&, auto found) { found({}); });
  W().link().ConnectSensor();
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "FailedToConnect");
  platform::SetNameLookup([](const std::string&, auto found) {
    QTimer::singleShot(300, [found] { found({"::1", "127.0.0.1"}); });  // the sensor listens on IPv4 only
  });
  t0 = platform::Timer();
  W().link().ConnectSensor();
  EXPECT_EQ(W().link().LastOutcome(), sensorlink::Outcome::Ok);
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), W().link().IdentificationString());
  platform::SetNameLookup({});
}

}  // namespace
