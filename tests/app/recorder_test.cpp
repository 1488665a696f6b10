// The record file and the four recording modes against the simulated sensor.
#include <QLineEdit>
#include <QTimer>
#include <qcustomplot.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <csignal>
#include <ctime>
#include <regex>

#include "../support/app_fixture.h"
#include "../support/user.h"
#include "platform/panels/chart_controls.h"
#include "recorder/record_file.h"
#include "ui/graph_page.h"
#include "ui/recorder_page.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

class Recorder : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    W().recorder.recordPath = programDir / "RecordFile.dat";
  }
  void Mode(int mode) {
    platform::SetCtrlVal(W().panels.recp, ui::RECP_MODE, mode);
    platform::FireCtrlEvent(W().panels.recp, ui::RECP_MODE, platform::EVENT_COMMIT);
  }
  void Press(int control) { platform::FireCtrlEvent(W().panels.recp, control, platform::EVENT_COMMIT); }
  // RECORD ONE pressed while a measuring loop runs, as with GO; `sample` may set the measurement
  // it records first.
  void RecordOneDuringGo(const std::function<void()>& sample = {}) {
    W().link().MeasuringLoop(0, [&] {
      if (sample) sample();
      Press(ui::RECP_RECORD_ONE);
      return false;
    });
  }
  std::vector<std::string> Lines() {
    const std::string text = programDir.read("RecordFile.dat");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      const auto end = text.find("\r\n", at);
      if (end == std::string::npos) break;
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  void StopAfter(double seconds) {
    QTimer::singleShot(static_cast<int>(seconds * 1000), [this] { platform::FireCtrlEvent(W().panels.recp, ui::RECP_STOP_TIMED, platform::EVENT_COMMIT); });
  }
  int Shown(int control) {
    int v = -1;
    platform::GetCtrlAttribute(W().panels.recp, control, platform::CtrlAttr::Visible, v);
    return v;
  }
};

const std::regex kDataLine(R"((0[1-9]|1[0-2])-\d\d-\d{4}\t\d\d:\d\d:\d\d\t\d{1,5}\t\d{1,5})");

TEST_F(Recorder, LinesAndHeaderBytes) {
  W().link().measurement[M_RAW] = 0;
  W().link().measurement[M_TEMP] = 65535;
  ASSERT_TRUE(recorder::AppendRecordLine(W().recorder.recordPath, W().link().measurement));
  const std::string text = programDir.read("RecordFile.dat");  // a first append makes no header
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d-\d\d-\d{4}\t\d\d:\d\d:\d\d\t0\t65535\r\n)"))) << text;
  W().recorder.recordPath = programDir / "h.dat";
  recorder::WriteRecordHeader(W().recorder.recordPath);
  EXPECT_EQ(programDir.read("h.dat"), "DATE\tTIME\tRAW\tTEMP\t\r\n");
  W().recorder.recordPath = programDir / "no-such-dir" / "x.dat";
  EXPECT_FALSE(recorder::AppendRecordLine(W().recorder.recordPath, W().link().measurement));
}

TEST_F(Recorder, ChoosingTheRecordFile) {
  const std::string makeSure = " Make sure, that the file is not opened by any other program." + std::string(36, ' ') +
                               "\n Otherwise it can not be saved.";
  programDir.write("old.dat", "old contents\r\n");
  struct Row {
    const char* what;
    int result;
    const char* file;
    int confirm;
    std::vector<std::string> titles;
    std::string content;  // of the chosen file afterwards
  } rows[] = {
      {"cancel", 0, nullptr, 0, {"FILENAME!", "ATTENTION!"}, ""},
      {"existing, No", 1, "old.dat", 0, {"FILENAME!", "ATTENTION!"}, "old contents\r\n"},
      {"existing, Yes", 1, "old.dat", 1, {"FILENAME!", "ATTENTION!", "ATTENTION!"}, "DATE\tTIME\tRAW\tTEMP\t\r\n"},
      {"new", 2, "new.dat", 0, {"FILENAME!"}, "DATE\tTIME\tRAW\tTEMP\t\r\n"},
  };
  // After every choice the box shows the file that lines go to.
  for (const auto& r : rows) {
    if (r.file) platform::QueueFileSelectAnswer(r.result, programDir / r.file);
    if (r.result == 1) platform::QueueConfirmAnswer(r.confirm);
    Press(ui::RECP_FILE_BUTTON);
    const auto log = platform::TakePopupLog();
    std::vector<std::string> titles;
    for (const auto& p : log) titles.push_back(p.title);
    EXPECT_EQ(titles, r.titles) << r.what;
    if (r.result == 0) {
      EXPECT_EQ(log[1].text, "No filename was choosen! \nRecording will not be done! ");
      continue;
    }
    EXPECT_EQ(programDir.read(r.file), r.content) << r.what;
    EXPECT_EQ(Status(W().panels.recp, ui::RECP_PATH), (programDir / r.file).string()) << r.what;
    if (r.result == 1) {
      EXPECT_EQ(log[1].text, "File already exist! \nDo you want to select existing file?");
    }
    if (std::string(r.what) == "existing, Yes") {
      EXPECT_EQ(log[2].text, makeSure);
    }
    EXPECT_EQ(W().recorder.recordPath, programDir / r.file);
    // The next line goes to the file the box shows.
    const std::string before = programDir.read(r.file);
    ASSERT_TRUE(recorder::AppendRecordLine(W().recorder.recordPath, W().link().measurement));
    EXPECT_EQ(programDir.read(r.file).rfind(before, 0), 0u) << r.what;
    EXPECT_GT(programDir.read(r.file).size(), before.size()) << r.what;
  }
}

TEST_F(Recorder, AFileWhoseHeaderCannotBeWrittenIsNotTaken) {
  Connect(TCPIP);
  const auto good = programDir / "good.dat";
  platform::QueueFileSelectAnswer(2, good);
  Press(ui::RECP_FILE_BUTTON);
  platform::TakePopupLog();
  for (int result : {2, 1}) {  // a new name, and an existing name answered Yes
    const auto bad = result == 2 ? programDir / "no-such-dir" / "new.dat" : programDir / "locked";
    if (result == 1) {  // exists, cannot be deleted and cannot be written as a file
      std::filesystem::create_directory(bad);
      programDir.write("locked/inside", "x");
    }
    platform::QueueFileSelectAnswer(result, bad);
    if (result == 1) platform::QueueConfirmAnswer(1);
    Press(ui::RECP_FILE_BUTTON);
    const auto log = platform::TakePopupLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().title, "ATTENTION!");
    EXPECT_EQ(log.back().text, "The header could not be written to the record file:\n" + bad.string() +
                                   "\nRecords still go to:\n" + good.string());
    EXPECT_EQ(Status(W().panels.recp, ui::RECP_PATH), good.string()) << result;
    Mode(ui::MODE_MANUAL);
    RecordOneDuringGo();
    EXPECT_EQ(Value(W().panels.recp, ui::RECP_RECORDED), 1);
  }
  const std::string text = programDir.read("good.dat");
  EXPECT_EQ(text.rfind("DATE\tTIME\tRAW\tTEMP\t\r\n", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);  // the header and both records
}

// Lines stamped while the clock passes midnight: date and time come from one reading.
TEST_F(Recorder, LineStampedAcrossMidnight) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 31;
  local.tm_hour = 23;
  local.tm_min = 59;
  local.tm_sec = 59;
  local.tm_isdst = -1;
  std::int64_t ms = static_cast<std::int64_t>(std::mktime(&local)) * 1000 + 999;
  platform::SetWallClockForTest([&ms] { return ms++; });  // every reading a millisecond later
  const auto& m = W().link().measurement;
  const bool written = recorder::AppendRecordLine(W().recorder.recordPath, m) &&
                       recorder::AppendRecordLine(W().recorder.recordPath, m);
  platform::SetWallClockForTest({});
  ASSERT_TRUE(written);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"12-31-2026\t23:59:59\t0\t0", "01-01-2027\t00:00:00\t0\t0"}));
}

// A disk that fills up: the file may grow by only a few more bytes, so a line is cut short.
TEST_F(Recorder, ALineIsWrittenWholeOrNotAtAll) {
  Connect(TCPIP);
  programDir.write("RecordFile.dat", "DATE\tTIME\tRAW\tTEMP\t\r\n");
  const auto sample = [this] {
    W().link().measurement[M_RAW] = 1234;
    W().link().measurement[M_TEMP] = 2345;
  };
  Mode(ui::MODE_MANUAL);
  RecordOneDuringGo(sample);
  const std::string before = programDir.read("RecordFile.dat");

  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit full = old;
  full.rlim_cur = before.size() + 12;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  RecordOneDuringGo(sample);
  const std::string afterFull = programDir.read("RecordFile.dat");
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(afterFull, before);  // no fragment left behind
  EXPECT_EQ(Value(W().panels.recp, ui::RECP_RECORDED), 1);  // the lost record is not counted
  const auto log = platform::TakePopupLog();
  ASSERT_EQ(log.size(), 1u);  // and the user hears of it at once
  EXPECT_EQ(log[0].title, "ATTENTION!");
  EXPECT_EQ(log[0].text, "The record could not be written to the record file:\n" +
                             W().recorder.recordPath.string());

  RecordOneDuringGo(sample);  // space again
  EXPECT_EQ(Value(W().panels.recp, ui::RECP_RECORDED), 2);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], kDataLine)) << lines[i];
    EXPECT_EQ(lines[i].substr(20), "1234\t2345");
  }
}

TEST_F(Recorder, RecordTimeShownOnThePage) {
  struct Row {
    int interval, count;
    std::vector<int> shown;  // days, hours, minutes, seconds
  } rows[] = {{10, 10000, {1, 3, 46, 40}}, {1, 65535, {0, 18, 12, 15}}, {60, 1440, {1, 0, 0, 0}},
              {65535, 65535, {49708, 18, 3, 45}}};  // beyond 2^31 seconds
  const int p = W().panels.recp;
  for (const auto& r : rows) {
    platform::SetCtrlVal(p, ui::RECP_INTERVAL, r.interval);
    platform::SetCtrlVal(p, ui::RECP_COUNT, r.count);
    Press(ui::RECP_COUNT);
    EXPECT_EQ((std::vector<int>{Value(p, ui::RECP_DAYS), Value(p, ui::RECP_HOURS), Value(p, ui::RECP_MINUTES),
                                Value(p, ui::RECP_SECONDS)}),
              r.shown);
    EXPECT_EQ(Value(p, ui::RECP_REMAINING), r.count);
  }
}

TEST_F(Recorder, ModeVisibility) {
  const int always[] = {ui::RECP_MODE, ui::RECP_ID, ui::RECP_FILE_BUTTON, ui::RECP_PATH};
  struct Row {
    int mode;
    std::vector<int> shown, hidden;
  } rows[] = {
      {0, {ui::RECP_INTERVAL, ui::RECP_COUNT, ui::RECP_DAYS, ui::RECP_TIME_GROUP, ui::RECP_RECORDED, ui::RECP_REMAINING,
           ui::RECP_START_TIMED, ui::RECP_STOP_TIMED},
       {ui::RECP_RUN_COUNTER, ui::RECP_START_TRIGGERED, ui::RECP_RECORD_ONE, ui::RECP_STOP_TRIGGERED}},
      {1, {ui::RECP_INTERVAL, ui::RECP_RUN_COUNTER, ui::RECP_START_TIMED, ui::RECP_STOP_TIMED},
       {ui::RECP_COUNT, ui::RECP_SECONDS, ui::RECP_RECORDED, ui::RECP_REMAINING, ui::RECP_RECORD_ONE}},
      {2, {ui::RECP_RECORDED, ui::RECP_RECORD_ONE}, {ui::RECP_INTERVAL, ui::RECP_RUN_COUNTER, ui::RECP_START_TIMED}},
      {3, {ui::RECP_RUN_COUNTER, ui::RECP_START_TRIGGERED, ui::RECP_STOP_TRIGGERED},
       {ui::RECP_INTERVAL, ui::RECP_RECORDED, ui::RECP_STOP_TIMED}},
  };
  for (const auto& r : rows) {
    Mode(r.mode);
    for (int c : r.shown) EXPECT_EQ(Shown(c), 1) << r.mode << " " << c;
    for (int c : r.hidden) EXPECT_EQ(Shown(c), 0) << r.mode << " " << c;
    for (int c : always) EXPECT_EQ(Shown(c), 1) << r.mode << " " << c;
  }
}

TEST_F(Recorder, CountedRunEndsByItself) {
  Connect(TCPIP);
  Mode(ui::MODE_TIMED_COUNTED);
  platform::SetCtrlVal(W().panels.recp, ui::RECP_INTERVAL, 1);
  platform::SetCtrlVal(W().panels.recp, ui::RECP_COUNT, 5);
  std::vector<std::pair<int, int>> counters;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const std::pair<int, int> now{Value(W().panels.recp, ui::RECP_RECORDED), Value(W().panels.recp, ui::RECP_REMAINING)};
    if (counters.empty() || counters.back() != now) counters.push_back(now);
  });
  watch.start(50);
  platform::QueueConfirmAnswer(1);
  const double t0 = platform::Timer();
  Press(ui::RECP_START_TIMED);
  const double elapsed = platform::Timer() - t0;
  watch.stop();
  // Seen while the run waits out its intervals; the last step comes with no wait after it.
  if (!counters.empty() && counters.front() == std::pair{0, 5}) counters.erase(counters.begin());
  // The run pumps events once more after the last step before it sees its flag cleared.
  if (!counters.empty() && counters.back() == std::pair{5, 0}) counters.pop_back();
  EXPECT_EQ(counters, (std::vector<std::pair<int, int>>{{1, 4}, {2, 3}, {3, 2}, {4, 1}}));
  EXPECT_EQ(Value(W().panels.recp, ui::RECP_RECORDED), 5);
  EXPECT_EQ(Value(W().panels.recp, ui::RECP_REMAINING), 0);
  EXPECT_GE(elapsed, 4.0);
  EXPECT_LT(elapsed, 4.8);  // no wait after the fifth request
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, kDataLine)) << l;
  const auto log = simulator->log();
  std::vector<double> starts;
  for (const auto& e : log)
    if (e.received) starts.push_back(e.time);
  ASSERT_EQ(starts.size(), 5u);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[0], static_cast<double>(i), 0.05);
  const auto popups = platform::TakePopupLog();
  ASSERT_EQ(popups.size(), 3u);
  EXPECT_EQ(popups[0].text, "Are you sure, that you have selected the right file name?");
  EXPECT_EQ(popups[1].text, " Make sure, that the file is not opened by any other program." + std::string(34, ' ') +
                                "\n Otherwise it can not be saved.");
  EXPECT_EQ(popups[2].title, "INFO!");
  EXPECT_EQ(popups[2].text, "File has been saved!");
  EXPECT_EQ(platform::GraphPointCount(W().panels.graphp, ui::GRAPHP_RAW_GRAPH), 5);  // one point per sample
  EXPECT_EQ(Dimmed(W().panels.mainp, ui::MAINP_GO), 0);
}

TEST_F(Recorder, ContinuousRunCountsUntilStopped) {
  Connect(TCPIP);
  Mode(ui::MODE_TIMED_CONTINUOUS);
  platform::SetCtrlVal(W().panels.recp, ui::RECP_INTERVAL, 1);
  platform::QueueConfirmAnswer(1);
  StopAfter(2.5);
  Press(ui::RECP_START_TIMED);
  double counter = 0;
  platform::GetCtrlVal(W().panels.recp, ui::RECP_RUN_COUNTER, counter);
  EXPECT_EQ(counter, 3.0);
  EXPECT_EQ(Lines().size(), 3u);
}

TEST_F(Recorder, ManualRecordsWithAndWithoutGo) {
  // With no measurement arriving a record would pair an old value (or none) with the time of the
  // press: no line, the reason said, nothing sent to the sensor. Before any measurement, after a
  // GO that ended, connected or not.
  const std::string why = "No record was written: no measurement is arriving.\n"
                          "Start GO; while it runs, RECORD ONE records the newest measurement.";
  Mode(ui::MODE_MANUAL);
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    if (step == 1) Connect(TCPIP);
    if (step == 2) {
      QTimer::singleShot(200, [this] { platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT); });
      platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
      platform::TakePopupLog();
    }
    simulator->clearLog();
    Press(ui::RECP_RECORD_ONE);
    EXPECT_EQ(simulator->commandsReceived(), std::vector<std::uint16_t>{});
    EXPECT_FALSE(std::filesystem::exists(W().recorder.recordPath));
    EXPECT_EQ(Value(W().panels.recp, ui::RECP_RECORDED), 0);
    const auto log = platform::TakePopupLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "ATTENTION!");
    EXPECT_EQ(log[0].text, why);
  }
  std::vector<std::string> lines;

  // While GO runs, a record takes the latest live measurement.
  QTimer::singleShot(300, [this] {
    Press(ui::RECP_RECORD_ONE);
    platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT);
  });
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].substr(20), "0\t0");
  EXPECT_EQ(Value(W().panels.recp, ui::RECP_RECORDED), 1);
}

TEST_F(Recorder, TriggeredRunRecordsGoodFramesOnly) {
  Connect(RS232);
  simulator->withCore([](sim::SensorCore& c) {
    c.setStreamRate(200);
    c.faults.badStreamEvery = 4;
  });
  Mode(ui::MODE_TRIGGERED);
  platform::QueueConfirmAnswer(1);
  QTimer::singleShot(1000, [this] { platform::FireCtrlEvent(W().panels.recp, ui::RECP_STOP_TRIGGERED, platform::EVENT_COMMIT); });
  Press(ui::RECP_START_TRIGGERED);
  std::uint64_t sent = 0;
  simulator->withCore([&](sim::SensorCore& c) {
    sent = c.streamFramesSent();
    c.stopStream();
  });
  double counter = 0;
  platform::GetCtrlVal(W().panels.recp, ui::RECP_RUN_COUNTER, counter);
  const auto lines = Lines();
  EXPECT_EQ(static_cast<double>(lines.size()), counter);
  EXPECT_GE(lines.size(), sent * 3 / 4 - 2);  // every good frame but those still on the way
  EXPECT_LE(lines.size(), sent * 3 / 4 + 1);
  const auto popups = platform::TakePopupLog();
  ASSERT_EQ(popups.size(), 3u);
  EXPECT_EQ(popups[1].text, " Make sure, that the file is not opened by any other program." + std::string(42, ' ') +
                                "\n Otherwise it can not be saved.");
  EXPECT_EQ(popups[2].title, "ATTENTION!");  // every fourth frame was dropped, and the run says so
  EXPECT_NE(popups[2].text.find(" frames from the sensor arrived damaged or incomplete"), std::string::npos);
}

// A burst of frames, then quiet: the run records every frame, and the displays end on the last one
// although they are drawn far less often than frames arrive.
TEST_F(Recorder, DisplaysEndOnTheLastFrameOfABurstAndTheHiddenGraphPageCatchesUpWhenShown) {
  Connect(TCPIP);
  simulator->withCore([](sim::SensorCore& c) { c.setStreamRate(1000); });
  Mode(ui::MODE_TRIGGERED);
  platform::QueueConfirmAnswer(1);
  QTimer::singleShot(600, [this] { simulator->withCore([](sim::SensorCore& c) { c.stopStream(); }); });
  QTimer::singleShot(1100, [this] { platform::FireCtrlEvent(W().panels.recp, ui::RECP_STOP_TRIGGERED, platform::EVENT_COMMIT); });
  Press(ui::RECP_START_TRIGGERED);
  const auto lines = Lines();
  ASSERT_GT(lines.size(), 100u);
  const std::string last = lines.back().substr(20);  // RAW and TEMP of the last frame
  const std::string raw = std::to_string(W().link().measurement[M_RAW]);
  const std::string temp = std::to_string(W().link().measurement[M_TEMP]);
  ASSERT_EQ(last, raw + "\t" + temp);

  auto* rawField = qobject_cast<QLineEdit*>(testsupport::user::Control(W().panels.datap, ui::DATAP_RAW));
  ASSERT_NE(rawField, nullptr);
  PumpFor(0.2);
  EXPECT_EQ(rawField->text().toStdString(), raw);
  // The graph page was hidden all along: nothing of the run drawn on it yet.
  auto* graphRaw = qobject_cast<QLineEdit*>(testsupport::user::Control(W().panels.graphp, ui::GRAPHP_RAW));
  auto* graph = qobject_cast<QCustomPlot*>(testsupport::user::Control(W().panels.graphp, ui::GRAPHP_RAW_GRAPH));
  ASSERT_NE(graphRaw, nullptr);
  ASSERT_NE(graph, nullptr);
  EXPECT_NE(graphRaw->text().toStdString(), raw);
  int replots = 0;
  QObject::connect(graph, &QCustomPlot::afterReplot, [&] { ++replots; });
  platform::FireCtrlEvent(W().panels.datap, ui::DATAP_SHOW_GRAPH, platform::EVENT_COMMIT);
  EXPECT_EQ(graphRaw->text().toStdString(), raw);  // at once, with the page
  const double t0 = platform::Timer();
  while (replots == 0 && platform::Timer() - t0 < 5) platform::ProcessSystemEvents();
  EXPECT_GT(replots, 0);
  EXPECT_EQ(platform::GraphPointCount(W().panels.graphp, ui::GRAPHP_RAW_GRAPH), static_cast<int>(lines.size()));
}

// A sensor that streams faster than the window reads never takes the user's hands: the events run
// while frames keep coming, so each way a user stops a run ends it (the buttons clicked as a user
// clicks them, the close box last), and once stopped the run drains what it has read instead of
// reading on.
TEST_F(Recorder, EveryWayToStopEndsATriggeredRunOfAStreamFasterThanTheReader) {
  Connect(TCPIP);
  W().ShowPage(ui::PAGE_RECORDER);
  Mode(ui::MODE_TRIGGERED);
  const struct {
    const char* how;
    std::function<void()> stop;
  } rows[] = {
      {"the recorder's STOP", [this] { testsupport::user::Click(W().panels.recp, ui::RECP_STOP_TRIGGERED); }},
      {"the main window's STOP", [this] { testsupport::user::Click(W().panels.mainp, ui::MAINP_STOP); }},
      {"the close box", [this] { testsupport::user::Control(W().panels.mainp, ui::MAINP_STOP)->window()->close(); }},
  };
  std::size_t lines = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.how);
    simulator->withCore([](sim::SensorCore& c) { c.setStreamRate(256000); });
    platform::QueueConfirmAnswer(1);
    bool stopSent = false;
    QTimer::singleShot(300, [&] {
      stopSent = true;
      r.stop();
    });
    alarm(60);  // a run that never sees the stop would never return: end the test instead
    Press(ui::RECP_START_TRIGGERED);  // returns only once the run has ended
    alarm(0);
    simulator->withCore([](sim::SensorCore& c) { c.stopStream(); });
    EXPECT_TRUE(stopSent) << "the run ended before it was stopped";
    EXPECT_GT(Lines().size(), lines);
    lines = Lines().size();
  }
}

TEST_F(Recorder, TriggeredRunOnAFullDiskKeepsWholeLinesAndReportsTheRest) {
  Connect(TCPIP);
  simulator->withCore([](sim::SensorCore& c) { c.setStreamRate(1000); });
  Mode(ui::MODE_TRIGGERED);
  platform::QueueConfirmAnswer(1);
  QTimer::singleShot(500, [this] { simulator->withCore([](sim::SensorCore& c) { c.stopStream(); }); });
  QTimer::singleShot(900, [this] { platform::FireCtrlEvent(W().panels.recp, ui::RECP_STOP_TRIGGERED, platform::EVENT_COMMIT); });
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit full = old;
  full.rlim_cur = 1000;  // room for some 40 lines, and part of one more
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  Press(ui::RECP_START_TRIGGERED);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  const std::string text = programDir.read("RecordFile.dat");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");  // never ends inside a line
  const auto lines = Lines();
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, kDataLine)) << line;
  // The counter counts the lines in the file: those of the batch the full disk cut off are not.
  double counter = 0;
  platform::GetCtrlVal(W().panels.recp, ui::RECP_RUN_COUNTER, counter);
  EXPECT_EQ(counter, static_cast<double>(lines.size()));
  const auto popups = platform::TakePopupLog();
  ASSERT_FALSE(popups.empty());
  EXPECT_EQ(popups.back().title, "ATTENTION!");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(popups.back().text, m, std::regex(R"(^(\d+) records could not be written)")))
      << popups.back().text;
  std::uint64_t sent = 0;
  simulator->withCore([&](sim::SensorCore& c) { sent = c.streamFramesSent(); });
  EXPECT_GT(std::stoul(m[1]), 0u);
  EXPECT_LE(std::stoul(m[1]) + lines.size(), sent);  // every frame taken is in the file or in the count
}

TEST_F(Recorder, SensorThatStopsAnsweringEndsATimedRun) {
  Connect(TCPIP);
  Mode(ui::MODE_TIMED_CONTINUOUS);
  platform::SetCtrlVal(W().panels.recp, ui::RECP_INTERVAL, 1);
  platform::QueueConfirmAnswer(1);
  QTimer::singleShot(1500, [this] { Faults([](sim::Faults& f) { f.mute = true; }); });
  Press(ui::RECP_START_TIMED);
  // Two answered requests; the failed third one adds no line and no count.
  EXPECT_EQ(Lines().size(), 2u);
  double counter = 0;
  platform::GetCtrlVal(W().panels.recp, ui::RECP_RUN_COUNTER, counter);
  EXPECT_EQ(counter, 2.0);
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "TIMEOUT");
  EXPECT_TRUE(ConnectionPageShown());
  const auto popups = platform::TakePopupLog();
  EXPECT_EQ(popups.back().text, "File has been saved!");
}

TEST_F(Recorder, LinesThatCannotBeWrittenAreReportedAtTheEnd) {
  Connect(TCPIP);
  W().recorder.recordPath = programDir / "no-such-dir" / "r.dat";
  Mode(ui::MODE_TIMED_CONTINUOUS);
  platform::SetCtrlVal(W().panels.recp, ui::RECP_INTERVAL, 1);
  platform::QueueConfirmAnswer(1);
  StopAfter(1.5);
  Press(ui::RECP_START_TIMED);
  double counter = 0;
  platform::GetCtrlVal(W().panels.recp, ui::RECP_RUN_COUNTER, counter);
  EXPECT_EQ(counter, 0.0);  // recording went on, and counts only lines in the file
  EXPECT_EQ(simulator->commandsReceived().size(), 2u);
  const auto popups = platform::TakePopupLog();
  EXPECT_EQ(popups.back().title, "ATTENTION!");
  EXPECT_EQ(popups.back().text.rfind("2 records could not be written", 0), 0u) << popups.back().text;
}

// A counted run takes its count of records whether or not their lines reach the file, and the
// page and the end say how many did not; the mode, interval and count are the run's from its start.
TEST_F(Recorder, CountedRunTakesItsCountAsItStartedWhateverTheFile) {
  Connect(TCPIP);
  struct Row {
    const char* what;
    const char* file;      // relative to the program directory
    const char* modeLater;  // a value put into the mode selector once the run is under way
    std::size_t lines;
    std::string end;  // the start of the last box's text
  } rows[] = {
      {"file cannot be opened", "no-such-dir/r.dat", nullptr, 0, "3 records could not be written"},
      {"mode changed under the run", "RecordFile.dat", "1", 3, "File has been saved!"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    W().recorder.recordPath = programDir / r.file;
    Mode(ui::MODE_TIMED_COUNTED);
    platform::SetCtrlVal(W().panels.recp, ui::RECP_INTERVAL, 1);
    platform::SetCtrlVal(W().panels.recp, ui::RECP_COUNT, 3);
    if (r.modeLater)
      QTimer::singleShot(500, [this] { platform::SetCtrlVal(W().panels.recp, ui::RECP_MODE, ui::MODE_TIMED_CONTINUOUS); });
    QTimer safety;  // ends a run that does not end by itself
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [this] { Press(ui::RECP_STOP_TIMED); });
    safety.start(6000);
    const auto before = simulator->requestCount(CMD_READ_MEASUREMENT);
    platform::QueueConfirmAnswer(1);
    Press(ui::RECP_START_TIMED);
    EXPECT_EQ(simulator->requestCount(CMD_READ_MEASUREMENT) - before, 3u);
    EXPECT_EQ(Value(W().panels.recp, ui::RECP_RECORDED), r.lines);
    EXPECT_EQ(Value(W().panels.recp, ui::RECP_REMAINING), 0);
    EXPECT_EQ(Lines().size(), r.lines);
    const auto popups = platform::TakePopupLog();
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups.back().text.rfind(r.end, 0), 0u) << popups.back().text;
  }
}

TEST_F(Recorder, NoToTheFileQuestionStartsNothing) {
  Connect(TCPIP);
  Mode(ui::MODE_TIMED_COUNTED);
  platform::QueueConfirmAnswer(0);
  Press(ui::RECP_START_TIMED);
  PumpFor(0.05);
  EXPECT_TRUE(simulator->commandsReceived().empty());
  EXPECT_EQ(Dimmed(W().panels.recp, ui::RECP_START_TIMED), 0);
  EXPECT_EQ(platform::TakePopupLog().size(), 1u);
}

}  // namespace
