// The charts as instruments, driven as a user drives them: zoom, pan, cursors and their numbers,
// a record file opened on the graph page, pictures exported from the window and from ovantis-cli,
// and what a screen reader is told of every control.
#include <QAccessible>
#include <QCheckBox>
#include <QImage>
#include <QProcess>
#include <QToolButton>
#include <QXmlStreamReader>
#include <sys/stat.h>

#include <QTimer>

#include <fstream>
#include <functional>
#include <regex>
#include <set>

#include "../support/app_fixture.h"
#include "../support/full_disk.h"
#include "../support/user.h"
#include "ui/help_texts.h"
#include "monitor/chart.h"
#include "platform/panels/chart_controls.h"
#include "platform/charts/widgets.h"
#include "recorder/record_file.h"
#include "recorder/record_reader.h"
#include "ui/data_page.h"
#include "ui/graph_page.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;
namespace user = testsupport::user;

namespace {

using platform::detail::ChartBase;

// 17 Dec 2026 08:00:00 local time, as ms since the epoch.
std::int64_t LocalMs(int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 17;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&t)) * 1000;
}

class ChartTools : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    platform::SetPanelSize(W().panels.mainp, 548, 790);
  }
  void TearDown() override {
    platform::SetWallClockForTest({});
    AppTest::TearDown();
  }

  static ChartBase* Chart(int panel, int control) {
    auto* chart = dynamic_cast<ChartBase*>(user::Control(panel, control));
    EXPECT_NE(chart, nullptr);
    if (chart) chart->replot(QCustomPlot::rpImmediateRefresh);  // lays the axes out
    return chart;
  }
  ChartBase* StripChart() { return Chart(W().panels.datap, ui::DATAP_CHART); }

  // One sample through the data page, as a loop shows it.
  void Sample(std::uint16_t raw) {
    W().link().measurement[M_RAW] = raw;
    W().link().measurement[M_REF] = 2000;
    W().data.UpdateDataPage();
    monitor::PlotChart(W().chart, W().panels.datap, ui::DATAP_CHART);
  }
  // A sample with its output state that arrives `ms` after 08:00:00.
  void SampleAt(std::int64_t ms, std::uint16_t raw, std::uint16_t output) {
    platform::SetWallClockForTest([ms] { return LocalMs(8, 0, 0) + ms; });
    W().link().measurement[M_OUTPUT] = output;
    Sample(raw);
  }
  // The readout's line of the output's switches ("" when there is none).
  static std::string OutLine(ChartBase* chart) {
    for (const QString& line : chart->readoutText().split('\n'))
      if (line.contains(" OUT: ")) return line.toStdString();
    return "";
  }
  // What the strip chart draws for RAW (trace 2) at position x.
  static double DrawnRaw(ChartBase* chart, int x) { return chart->graph(1)->data()->at(x)->value; }

  static QPoint At(ChartBase* chart, double x) {
    return QPoint(static_cast<int>(chart->xAxis->coordToPixel(x)),
                  static_cast<int>(chart->yAxis->coordToPixel(chart->yAxis->range().center())));
  }
  static void CtrlClick(ChartBase* chart, double x, bool second = false) {
    user::Activate(chart);
    Qt::KeyboardModifiers m = Qt::ControlModifier;
    if (second) m |= Qt::ShiftModifier;
    QTest::mouseClick(chart, Qt::LeftButton, m, At(chart, x));
  }
  static void Drag(ChartBase* chart, Qt::KeyboardModifiers m, int dx) {
    user::Activate(chart);
    const QPoint from = chart->axisRect()->rect().center();
    QTest::mousePress(chart, Qt::LeftButton, m, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(chart, from + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(chart, Qt::LeftButton, m, from + QPoint(dx, 0));
  }
  static void Wheel(ChartBase* chart, int notches, Qt::KeyboardModifiers m = {}) {
    const QPointF at = chart->axisRect()->rect().center();
    QWheelEvent wheel(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, m,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(chart, &wheel);
  }
  static QToolButton* LiveButton(ChartBase* chart) { return chart->findChild<QToolButton*>(); }
  // EXPORT on the graph page, the dialog answered with `file`, new.
  void ExportGraphPage(const std::filesystem::path& file) {
    platform::QueueFileSelectAnswer(2, file);
    user::Click(W().panels.graphp, ui::GRAPHP_EXPORT);
  }
  // The readout box as drawn now; nullptr when none shows.
  static QCPItemText* ReadoutBox(ChartBase* chart) {
    chart->replot(QCustomPlot::rpImmediateRefresh);
    for (int i = 0; i < chart->itemCount(); ++i)
      if (auto* text = dynamic_cast<QCPItemText*>(chart->item(i)); text && text->visible()) return text;
    return nullptr;
  }

  // Writes records with the program's own writer at the given times (08:00:00 + seconds).
  std::filesystem::path WriteRecords(const std::vector<std::array<int, 3>>& rows) {  // second, raw, temp
    const std::filesystem::path file = programDir / "look-back.dat";
    W().recorder.recordPath = file;
    std::filesystem::remove(file);
    recorder::WriteRecordHeader(W().recorder.recordPath);
    for (const auto& [second, raw, temp] : rows) {
      platform::SetWallClockForTest([second = second] { return LocalMs(8, 0, 0) + second * 1000; });
      W().link().measurement[M_RAW] = static_cast<std::uint16_t>(raw);
      W().link().measurement[M_TEMP] = static_cast<std::uint16_t>(temp);
      EXPECT_TRUE(recorder::AppendRecordLine(W().recorder.recordPath, W().link().measurement));
    }
    platform::SetWallClockForTest({});
    return file;
  }
  std::filesystem::path WriteBytes(const std::string& name, const std::string& bytes) {
    const std::filesystem::path file = programDir / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  // Opens a file through the OPEN FILE button and the (answered) dialog.
  void OpenThroughButton(const std::filesystem::path& file) {
    platform::QueueFileSelectAnswer(std::filesystem::exists(file) ? 1 : 2, file);
    platform::DisplayPanel(W().panels.graphp);
    user::Click(W().panels.graphp, ui::GRAPHP_OPEN_FILE);
  }
  static std::string Messages() {
    std::string all;
    for (const auto& p : platform::TakePopupLog())
      if (p.kind == "message") all += p.title + " " + p.text + "\n";
    return all;
  }
};

TEST_F(ChartTools, StripChartGesturesKeepTheClickMeaningsAndHoldTheView) {
  for (int k = 0; k < 100; ++k) Sample(static_cast<std::uint16_t>(1000 + k));
  ChartBase* chart = StripChart();
  ASSERT_NE(chart, nullptr);
  const struct Row {
    const char* gesture;
    std::function<void(ChartBase*)> act;
    bool held, xNarrower, yNarrower, xMoved;
    std::uint16_t autoZoomFlag;  // the flag starts at 1
  } rows[] = {
      {"wheel", [](ChartBase* c) { Wheel(c, 2); }, true, true, false, false, 1},
      {"wheel out", [](ChartBase* c) { Wheel(c, -1); }, true, false, false, false, 1},
      {"shift wheel", [](ChartBase* c) { Wheel(c, 2, Qt::ShiftModifier); }, true, false, true, false, 1},
      {"ctrl drag", [](ChartBase* c) { Drag(c, Qt::ControlModifier, 80); }, true, false, false, true, 1},
      {"ctrl click", [](ChartBase* c) { CtrlClick(c, 50); }, false, false, false, false, 1},
      {"plain drag", [](ChartBase* c) { Drag(c, {}, 80); }, false, false, false, false, 0},
      {"plain click", [](ChartBase* c) { user::Click(c); }, false, false, false, false, 0},
      {"key +", [](ChartBase* c) { c->setFocus(); QTest::keyClick(c, Qt::Key_Plus); }, true, true, false, false, 1},
      {"key left", [](ChartBase* c) { c->setFocus(); QTest::keyClick(c, Qt::Key_Left); }, true, false, false, true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.gesture);
    chart->returnToLive();
    W().chart.autoZoomFlag = 1;
    Sample(1100);  // the live view takes the program's ranges
    const QCPRange liveX = chart->xAxis->range(), liveY = chart->yAxis->range();
    r.act(chart);
    EXPECT_EQ(chart->viewHeld(), r.held);
    EXPECT_EQ(LiveButton(chart)->isVisible(), r.held);
    EXPECT_EQ(W().chart.autoZoomFlag, r.autoZoomFlag);
    const QCPRange x = chart->xAxis->range(), y = chart->yAxis->range();
    EXPECT_EQ(x.size() < liveX.size() - 0.5, r.xNarrower);
    EXPECT_EQ(y.size() < liveY.size() - 0.5, r.yNarrower);
    EXPECT_EQ(std::fabs(x.center() - liveX.center()) > 0.5, r.xMoved);
    if (std::string(r.gesture) == "wheel out") {
      EXPECT_GT(x.size(), liveX.size());
    }
  }
}

TEST_F(ChartTools, AHeldStripChartKeepsItsPictureWhileSamplesArriveUntilLive) {
  for (int k = 0; k < 100; ++k) Sample(static_cast<std::uint16_t>(1000 + k));
  ChartBase* chart = StripChart();
  ASSERT_NE(chart, nullptr);
  W().chart.autoZoomFlag = 1;
  Sample(1100);
  const QCPRange liveX = chart->xAxis->range();
  Wheel(chart, 3);
  const QCPRange heldX = chart->xAxis->range(), heldY = chart->yAxis->range();
  const double drawn = DrawnRaw(chart, 99);
  for (int k = 0; k < 30; ++k) Sample(3000);  // the automatic range would move
  EXPECT_EQ(chart->xAxis->range(), heldX);
  EXPECT_EQ(chart->yAxis->range(), heldY);
  EXPECT_EQ(DrawnRaw(chart, 99), drawn);
  EXPECT_EQ(W().chart.chartHistory[monitor::kHistory - 5], 3000.0);  // nothing is lost
  // The still picture says that it is held and how to follow the samples again.
  EXPECT_EQ(LiveButton(chart)->text().toStdString(), "FOLLOW");
  EXPECT_NE(chart->xAxis->label().toStdString().find("view held"), std::string::npos);

  user::Click(LiveButton(chart));
  EXPECT_FALSE(chart->viewHeld());
  EXPECT_EQ(chart->xAxis->label().toStdString(), "last 100 samples, newest right");
  EXPECT_EQ(chart->xAxis->range(), liveX);
  EXPECT_EQ(DrawnRaw(chart, 99), 3000.0);
  EXPECT_EQ(DrawnRaw(chart, 70), 3000.0);
  EXPECT_EQ(DrawnRaw(chart, 69), 1100.0);
  double min = 0, max = 0;
  monitor::ChartRange(W().chart, min, max);
  EXPECT_EQ(chart->yAxis->range(), QCPRange(min, max));  // the automatic range of now
  EXPECT_EQ(max, 3000 + 25);
  EXPECT_EQ(W().chart.autoZoomFlag, 1);

  // A double click on the plot returns to live as well, and still chooses the automatic range.
  Wheel(chart, 2);
  W().chart.autoZoomFlag = 0;
  user::Activate(chart);
  QTest::mouseDClick(chart, Qt::LeftButton, {}, chart->axisRect()->rect().center());
  EXPECT_FALSE(chart->viewHeld());
  EXPECT_EQ(W().chart.autoZoomFlag, 1);
  // And Home on the focused chart.
  Wheel(chart, 2);
  chart->setFocus();
  QTest::keyClick(chart, Qt::Key_Home);
  EXPECT_FALSE(chart->viewHeld());
}

TEST_F(ChartTools, TwoCursorsShowValuesDifferencesAndStatisticsBetweenThem) {
  for (int k = 0; k < 100; ++k) Sample(static_cast<std::uint16_t>(1000 + 10 * k));
  ChartBase* chart = StripChart();
  ASSERT_NE(chart, nullptr);
  CtrlClick(chart, 20);
  CtrlClick(chart, 70, true);
  EXPECT_EQ(chart->cursorX(1), 20);
  EXPECT_EQ(chart->cursorX(2), 70);
  const std::string text = chart->readoutText().toStdString();
  EXPECT_NE(text.find("C1 #20"), std::string::npos) << text;
  EXPECT_NE(text.find("RAW 1200"), std::string::npos) << text;
  EXPECT_NE(text.find("REF 2000"), std::string::npos) << text;
  EXPECT_NE(text.find("THRESHOLD"), std::string::npos) << text;
  EXPECT_NE(text.find("C2 #70"), std::string::npos) << text;
  EXPECT_NE(text.find("RAW 1700"), std::string::npos) << text;
  EXPECT_NE(text.find("Δ samples 50"), std::string::npos) << text;
  EXPECT_NE(text.find("Δ RAW 500"), std::string::npos) << text;
  // RAW 1200, 1210 ... 1700: 51 values, mean 1450, population sd 10 * sqrt((51² - 1) / 12).
  EXPECT_NE(text.find("C1-C2 RAW: n 51  min 1200  max 1700  mean 1450.0  sd 147.20"), std::string::npos) << text;

  // Cursors the other way round give negative differences; Delete removes both.
  CtrlClick(chart, 80);
  EXPECT_NE(chart->readoutText().toStdString().find("Δ samples -10"), std::string::npos);
  EXPECT_NE(chart->readoutText().toStdString().find("Δ RAW -100"), std::string::npos);
  chart->setFocus();
  QTest::keyClick(chart, Qt::Key_Delete);
  EXPECT_TRUE(std::isnan(chart->cursorX(1)));
  EXPECT_TRUE(std::isnan(chart->cursorX(2)));
  EXPECT_EQ(chart->readoutText().toStdString().find("C1"), std::string::npos);
}

TEST_F(ChartTools, AZoomedViewShowsStatisticsOfWhatIsVisible) {
  for (int k = 0; k < 100; ++k) Sample(static_cast<std::uint16_t>(k % 2 ? 2000 : 1000));
  ChartBase* chart = StripChart();
  ASSERT_NE(chart, nullptr);
  Wheel(chart, 1);
  const QCPRange r = chart->xAxis->range();
  const int first = static_cast<int>(std::ceil(r.lower)), last = static_cast<int>(std::floor(r.upper));
  const std::string text = chart->readoutText().toStdString();
  EXPECT_NE(text.find("view RAW: n " + std::to_string(last - first + 1) + "  min 1000  max 2000"),
            std::string::npos)
      << text;
}

// The readout is about the samples shown now: new samples move the cursors with the samples they
// were placed on and refresh every figure without a touch of the mouse.
TEST_F(ChartTools, ReadoutsFollowTheSamplesAsTheyArrive) {
  platform::DisplayPanel(W().panels.datap);
  for (int k = 0; k < 100; ++k) Sample(static_cast<std::uint16_t>(1000 + k));
  ChartBase* chart = StripChart();
  ASSERT_NE(chart, nullptr);
  CtrlClick(chart, 90);
  CtrlClick(chart, 95, true);
  QTest::mouseMove(chart, At(chart, 50));
  const struct {
    int more;                 // samples that arrive next (RAW goes on counting up)
    double c1, c2;            // where the cursors are then (NaN: gone)
    std::vector<const char*> lines;  // what the readout says, each somewhere in it
  } rows[] = {
      {0, 90, 95, {"at #50", "RAW 1050", "C1 #90", "RAW 1090", "C2 #95", "RAW 1095", "C1-C2 RAW: n 6  min 1090  max 1095"}},
      {3, 87, 92, {"RAW 1053", "C1 #87", "RAW 1090", "C2 #92", "RAW 1095", "C1-C2 RAW: n 6  min 1090  max 1095"}},
      {1, 86, 91, {"RAW 1054", "C1 #86", "C2 #91", "RAW 1095", "Δ samples 5"}},
      {87, NAN, 4, {"C1 scrolled out of the chart with its sample", "C2 #4", "RAW 1095"}},
      {10, NAN, NAN, {"C1 scrolled out", "C2 scrolled out"}},
  };
  int sent = 100;
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "after " << sent + r.more << " samples");
    for (int k = 0; k < r.more; ++k, ++sent) Sample(static_cast<std::uint16_t>(1000 + sent));
    PumpFor(0.1);  // the next display tick
    const std::string text = chart->readoutText().toStdString();
    for (const char* line : r.lines) EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    if (std::isnan(r.c1)) EXPECT_TRUE(std::isnan(chart->cursorX(1))); else EXPECT_EQ(chart->cursorX(1), r.c1);
    if (std::isnan(r.c2)) EXPECT_TRUE(std::isnan(chart->cursorX(2))); else EXPECT_EQ(chart->cursorX(2), r.c2);
  }
  // A new cursor replaces the note of the one that left; Delete clears both notes.
  CtrlClick(chart, 99);
  EXPECT_EQ(chart->readoutText().toStdString().find("C1 scrolled out"), std::string::npos);
  chart->setFocus();
  QTest::keyClick(chart, Qt::Key_Delete);
  EXPECT_EQ(chart->readoutText().toStdString().find("scrolled out"), std::string::npos);
}

// The readout box hides nothing of itself: drawn over the traces and the cursor lines, opaque.
TEST_F(ChartTools, TheReadoutIsDrawnOverTheLinesThatCrossIt) {
  platform::DisplayPanel(W().panels.datap);
  for (int k = 0; k < 100; ++k) Sample(static_cast<std::uint16_t>(k % 2 ? 3900 : 100));
  ChartBase* chart = StripChart();
  ASSERT_NE(chart, nullptr);
  CtrlClick(chart, 10);
  CtrlClick(chart, 20, true);
  QCPItemText* box = ReadoutBox(chart);
  ASSERT_NE(box, nullptr);
  const QRect inside = QRectF(box->topLeft->pixelPosition(), box->bottomRight->pixelPosition()).toRect().adjusted(2, 2, -2, -2);
  const QImage picture = chart->grab().toImage();
  const double ratio = picture.devicePixelRatio();
  int lineInside = 0, lineOutside = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      const bool line = c == QColor(0xC0, 0x00, 0xC0) || c == QColor(0xE0, 0x80, 0x00) || c == QColor(0x00, 0xA0, 0x00);
      if (!line) continue;
      (inside.contains(QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio))) ? lineInside : lineOutside)++;
    }
  EXPECT_GT(lineOutside, 50);  // the cursors and the trace are drawn
  EXPECT_EQ(lineInside, 0);    // but not through the box
}

// The readout box goes to the corner of the plot where it hides the fewest points: none, where
// a corner is free, whichever part of the plot the data fills.
TEST_F(ChartTools, TheReadoutGoesWhereItHidesNoPointOfTheData) {
  const struct {
    const char* shape;
    std::function<int(int)> raw;  // the record's RAW by its number (0-59)
    bool everyCornerFilled;       // then only the newest point is sure to stay in sight
  } rows[] = {{"high, then low", [](int i) { return i < 30 ? 3000 + i % 7 : 1000 + i % 5; }, false},
              {"low, then high", [](int i) { return i < 30 ? 1000 + i % 5 : 3000 + i % 7; }, false},
              {"high but the first", [](int i) { return i == 0 ? 1000 : 3000 + i % 7; }, false},
              // The top right corner holds the fewest points, one of them the newest.
              {"zigzag, then low, the newest high",
               [](int i) { return i < 50 ? (i % 2 ? 3000 : 1000) : i < 59 ? 1000 : 3000; }, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.shape);
    std::vector<std::array<int, 3>> records;
    for (int i = 0; i < 60; ++i) records.push_back({i, r.raw(i), 2600});
    OpenThroughButton(WriteRecords(records));
    ChartBase* raw = Chart(W().panels.graphp, ui::GRAPHP_RAW_GRAPH);
    ASSERT_NE(raw, nullptr);
    CtrlClick(raw, 20);
    QCPItemText* box = ReadoutBox(raw);
    ASSERT_NE(box, nullptr);
    const QRectF area(box->topLeft->pixelPosition(), box->bottomRight->pixelPosition());
    auto hides = [&](int i) {
      return area.contains(QPointF(raw->xAxis->coordToPixel(i), raw->yAxis->coordToPixel(r.raw(i))));
    };
    int hidden = 0;
    for (int i = 0; i < 60; ++i) hidden += hides(i);
    if (!r.everyCornerFilled) {
      EXPECT_EQ(hidden, 0) << "box at " << area.x() << "," << area.y();
    }
    EXPECT_FALSE(hides(59)) << "the newest point stays in sight; box at " << area.x() << "," << area.y();
  }
}

// Every line is named by its own name, and a window's second threshold and hysteresis show where
// they differ from the first; a plot's internal names never reach the user.
TEST_F(ChartTools, EveryTraceIsNamedByItsOwnName) {
  const struct {
    std::uint16_t mode;
    int thresholds, hystereses;  // how often each name appears at the two cursors
  } rows[] = {{0, 2, 2}, {1, 2, 2}, {2, 4, 4}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "THRESHOLD MODE " << r.mode);
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_THRESHOLD_MODE, r.mode);
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, std::uint16_t{300});
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_HYSTERESIS, std::uint16_t{50});
    for (int k = 0; k < 100; ++k) Sample(1500);
    ChartBase* chart = StripChart();
    ASSERT_NE(chart, nullptr);
    CtrlClick(chart, 50);
    CtrlClick(chart, 60, true);
    const std::string text = chart->readoutText().toStdString();
    auto count = [&](const std::string& word) {
      int n = 0;
      for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("Graph"), 0) << text;
    // Every line fits in the plot at 790 x 548, in the readout's font (a point below the chart's).
    QFont small = chart->font();
    small.setPointSize(std::max(6, small.pointSize() - 1));
    for (const QString& line : chart->readoutText().split('\n'))
      EXPECT_LE(QFontMetrics(small).horizontalAdvance(line), chart->axisRect()->width()) << line.toStdString();
    EXPECT_EQ(count("THRESHOLD"), r.thresholds) << text;
    EXPECT_EQ(count("HYSTERESIS"), r.hystereses) << text;
    EXPECT_EQ(chart->latestValues().contains("Graph"), false) << chart->latestValues().toStdString();
  }
  // The graph page's picture names its one series once, however many pieces hold it.
  for (int i = 0; i < 3; ++i) {
    W().link().measurement[M_RAW] = static_cast<std::uint16_t>(100 * i);
    W().graph.PlotSignalGraph();
  }
  W().link().measurement[M_RAW] = 7;
  W().graph.PlotSignalGraph();
  W().graph.live.sampleCounter = 0;  // a new run starts a second piece of the same line
  W().graph.PlotSignalGraph();
  ChartBase* raw = Chart(W().panels.graphp, ui::GRAPHP_RAW_GRAPH);
  const std::filesystem::path svg = programDir / "graph.svg";
  ASSERT_TRUE(raw->exportImage(QString::fromStdString(svg.string()), 600, 400, "signal graph"));
  std::ifstream in(svg);
  const std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int raws = 0;
  for (std::size_t at = picture.find(">RAW<"); at != std::string::npos; at = picture.find(">RAW<", at + 1)) ++raws;
  EXPECT_EQ(raws, 1);
}

// The signal graph counts each sample once; cursors stay on points that exist, and leave with the
// points they marked when the graph shows something else.
TEST_F(ChartTools, TheSignalGraphsFiguresAreThoseOfItsSamples) {
  const std::vector<std::uint16_t> raws = {100, 200, 300, 400, 1000};
  for (std::uint16_t v : raws) {
    W().link().measurement[M_RAW] = v;
    W().graph.PlotSignalGraph();
  }
  platform::DisplayPanel(W().panels.graphp);
  ChartBase* raw = Chart(W().panels.graphp, ui::GRAPHP_RAW_GRAPH);
  ASSERT_NE(raw, nullptr);
  // Against the figures of the samples computed here: mean 400, population sd sqrt(100000).
  const struct {
    int c1, c2;
    const char* line;
  } rows[] = {{0, 4, "C1-C2 RAW: n 5  min 100  max 1000  mean 400.0  sd 316.23"},
              {0, 0, "C1-C2 RAW: n 1  min 100  max 100  mean 100.0  sd 0.00"},
              {1, 3, "C1-C2 RAW: n 3  min 200  max 400  mean 300.0  sd 81.65"},
              {4, 3, "C1-C2 RAW: n 2  min 400  max 1000  mean 700.0  sd 300.00"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.c1 << "-" << r.c2);
    CtrlClick(raw, r.c1);
    CtrlClick(raw, r.c2, true);
    EXPECT_NE(raw->readoutText().toStdString().find(r.line), std::string::npos) << raw->readoutText().toStdString();
  }
  // A Ctrl+click beside the plot (on the tick labels) places no cursor at a sample that is not there.
  raw->setFocus();
  QTest::keyClick(raw, Qt::Key_Delete);
  const QRect plot = raw->axisRect()->rect();
  for (const QPoint at : {QPoint(plot.left() - 20, plot.center().y()), QPoint(plot.center().x(), plot.bottom() + 12)}) {
    QTest::mouseClick(raw, Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_TRUE(std::isnan(raw->cursorX(1))) << raw->cursorX(1);
  }
  // Zoomed far out, the cursor keys still land on a sample.
  Wheel(raw, -4);
  raw->replot(QCustomPlot::rpImmediateRefresh);
  QTest::mouseClick(raw, Qt::LeftButton, Qt::ControlModifier, QPoint(plot.left() + 2, plot.center().y()));
  EXPECT_EQ(raw->cursorX(1), 0);

  // A file opened, and the live plots again: the cursors marked what was shown before.
  CtrlClick(raw, 2);
  OpenThroughButton(WriteRecords({{0, 10, 2600}, {1, 20, 2600}, {2, 30, 2600}, {3, 40, 2600}}));
  EXPECT_TRUE(std::isnan(raw->cursorX(1)));
  EXPECT_EQ(raw->readoutText().toStdString().find("C1"), std::string::npos);
  CtrlClick(raw, 3);
  user::Click(W().panels.graphp, ui::GRAPHP_LIVE);
  EXPECT_TRUE(std::isnan(raw->cursorX(1)));
}

// The x axis's title says what its ticks count, and a span that crosses midnight dates its ticks.
TEST_F(ChartTools, TheTimeAxisSaysTimeAndDatesASpanOverMidnight) {
  const struct {
    std::vector<std::array<int, 3>> records;  // second after 08:00:00 on 17 Dec, raw, temp
    bool dated;
  } rows[] = {{{{0, 100, 2600}, {60, 200, 2600}, {3600, 300, 2600}}, false},
              {{{0, 100, 2600}, {16 * 3600, 200, 2600}, {16 * 3600 + 60, 300, 2600}}, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "dated " << r.dated);
    OpenThroughButton(WriteRecords(r.records));
    ChartBase* raw = Chart(W().panels.graphp, ui::GRAPHP_RAW_GRAPH);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->xAxis->label().toStdString(), "sample");
    user::Click(W().panels.graphp, ui::GRAPHP_TIME_AXIS);
    raw->replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_EQ(raw->xAxis->label().toStdString(), "time");
    const QString labels = raw->xAxis->tickVectorLabels().toList().join(' ');
    EXPECT_TRUE(labels.contains("08:00:00")) << labels.toStdString();
    EXPECT_EQ(labels.contains("2026-12-17"), r.dated) << labels.toStdString();
    EXPECT_EQ(labels.contains("2026-12-18"), r.dated) << labels.toStdString();
    user::Click(W().panels.graphp, ui::GRAPHP_TIME_AXIS);
    EXPECT_EQ(raw->xAxis->label().toStdString(), "sample");
  }
}

// Zoom has bounds: out to ten times the data, in to a few samples; the way back is short.
TEST_F(ChartTools, ZoomStopsWhereNothingMoreCanBeSeen) {
  for (int k = 0; k < 100; ++k) Sample(static_cast<std::uint16_t>(1000 + k));
  ChartBase* chart = StripChart();
  ASSERT_NE(chart, nullptr);
  const struct {
    int notches;
    Qt::KeyboardModifiers modifiers;
    QCPAxis* axis;
    double smallest, largest;
  } rows[] = {{-200, {}, chart->xAxis, 99 * 10 - 1, 99 * 10 + 1},
              {200, {}, chart->xAxis, 4 - 0.01, 4 + 0.01},
              {-200, Qt::ShiftModifier, chart->yAxis, 4096 * 10 - 1, 4096 * 10 + 1},
              {200, Qt::ShiftModifier, chart->yAxis, 2 - 0.01, 2 + 0.01}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.notches << " notches");
    Wheel(chart, r.notches, r.modifiers);
    EXPECT_GE(r.axis->range().size(), r.smallest);
    EXPECT_LE(r.axis->range().size(), r.largest);
    EXPECT_TRUE(std::isfinite(r.axis->range().lower));
  }
}

// The output switches at samples 20, 50, 52 and 80 (it differs from the sample before), samples
// 100 ms apart: the closest two switches are 0.2 s apart, the others 3 s or more.
TEST_F(ChartTools, OutputSwitchesAreCountedBetweenTheCursorsAndInTheHeldView) {
  const std::set<int> switchesAt = {20, 50, 52, 80};
  std::uint16_t out = 0;
  for (int k = 0; k < 100; ++k) {
    if (switchesAt.count(k)) out = out ? 0 : 1;
    SampleAt(100 * k, out ? 3000 : 1000, out);
  }
  ChartBase* chart = StripChart();
  ASSERT_NE(chart, nullptr);
  // The strip chart's readout knows each sample's time.
  CtrlClick(chart, 50);
  CtrlClick(chart, 52, true);
  EXPECT_NE(chart->readoutText().toStdString().find("C1 #50 08:00:05.000"), std::string::npos)
      << chart->readoutText().toStdString();
  EXPECT_NE(chart->readoutText().toStdString().find("Δ time 0.200 s"), std::string::npos);

  const struct {
    int c1, c2;
    const char* line;
  } rows[] = {
      {0, 99, "C1-C2 OUT: switches 4  shortest between switches 0.200 s"},
      {30, 70, "C1-C2 OUT: switches 2  shortest between switches 0.200 s"},
      {0, 51, "C1-C2 OUT: switches 2  shortest between switches 3.000 s"},  // 52 lies outside
      {45, 51, "C1-C2 OUT: switches 1"},                                     // no pair, no shortest
      {50, 52, "C1-C2 OUT: switches 1"},  // the change into 50 happened before the range
      {52, 50, "C1-C2 OUT: switches 1"},  // cursors either way round
      {55, 75, "C1-C2 OUT: switches 0"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.c1 << "-" << r.c2);
    CtrlClick(chart, r.c1);
    CtrlClick(chart, r.c2, true);
    EXPECT_EQ(OutLine(chart), r.line);
  }

  // A zoomed view counts what it shows.
  chart->setFocus();
  QTest::keyClick(chart, Qt::Key_Delete);
  Wheel(chart, 3);
  const QCPRange r = chart->xAxis->range();
  ASSERT_GT(r.lower, 20);
  ASSERT_LT(r.lower, 49);
  ASSERT_GT(r.upper, 52);
  ASSERT_LT(r.upper, 80);
  EXPECT_EQ(OutLine(chart), "view OUT: switches 2  shortest between switches 0.200 s");

  // Samples that arrive while the view is held go underneath: the figures stay those of the
  // points shown, wherever the cursors go.
  for (int k = 100; k < 130; ++k) SampleAt(100 * k, 1000, static_cast<std::uint16_t>(k % 2));
  CtrlClick(chart, 30);
  CtrlClick(chart, 70, true);
  EXPECT_EQ(OutLine(chart), "C1-C2 OUT: switches 2  shortest between switches 0.200 s");
  // Live again, the points have moved on by 30 and the cursors with their samples: samples 30
  // and 70 now lie at 0 and 40, and between them are still the switches at 50 and 52.
  user::Click(LiveButton(chart));
  EXPECT_EQ(chart->cursorX(1), 0);
  EXPECT_EQ(chart->cursorX(2), 40);
  EXPECT_EQ(OutLine(chart), "C1-C2 OUT: switches 2  shortest between switches 0.200 s");
  CtrlClick(chart, 75, true);  // samples 30-105: 50, 52, 80 and the new ones' from 101 on
  EXPECT_EQ(OutLine(chart), "C1-C2 OUT: switches 8  shortest between switches 0.100 s");
}

TEST_F(ChartTools, TheFirstSamplesSwitchWhereTheyLieAndNotAgainstTheEmptyChart) {
  // Ten samples fill the last ten points; the output is on from the first and goes off at the sixth.
  for (int k = 0; k < 10; ++k) SampleAt(100 * k, 1000, k < 5 ? 1 : 0);
  ChartBase* chart = StripChart();
  ASSERT_NE(chart, nullptr);
  const struct {
    int c1, c2;
    const char* line;
  } rows[] = {{0, 99, "C1-C2 OUT: switches 1"}, {90, 94, "C1-C2 OUT: switches 0"},
              {94, 95, "C1-C2 OUT: switches 1"}, {95, 99, "C1-C2 OUT: switches 0"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.c1 << "-" << r.c2);
    CtrlClick(chart, r.c1);
    CtrlClick(chart, r.c2, true);
    EXPECT_EQ(OutLine(chart), r.line);
  }
}

TEST_F(ChartTools, TheSignalGraphCountsLiveSwitchesAndSaysARecordFileHasNone) {
  // Points one second apart; the output switches at points 3, 4 and 8.
  for (int i = 0; i < 10; ++i) {
    platform::SetWallClockForTest([i] { return LocalMs(8, 0, 0) + 1000 * i; });
    W().link().measurement[M_RAW] = static_cast<std::uint16_t>(1000 + i);
    W().link().measurement[M_TEMP] = 2600;
    W().link().measurement[M_OUTPUT] = (i >= 3 && i < 4) || i >= 8 ? 1 : 0;
    W().graph.PlotSignalGraph();
  }
  platform::DisplayPanel(W().panels.graphp);
  ChartBase* raw = Chart(W().panels.graphp, ui::GRAPHP_RAW_GRAPH);
  ASSERT_NE(raw, nullptr);
  CtrlClick(raw, 0);
  CtrlClick(raw, 9, true);
  EXPECT_EQ(OutLine(raw), "C1-C2 OUT: switches 3  shortest between switches 1.000 s");
  CtrlClick(raw, 5);
  EXPECT_EQ(OutLine(raw), "C1-C2 OUT: switches 1");
  // The TEMP graph counts the same switches.
  user::Choose(W().panels.graphp, ui::GRAPHP_SIGNAL, 1);
  ChartBase* temp = Chart(W().panels.graphp, ui::GRAPHP_TEMP_GRAPH);
  CtrlClick(temp, 2);
  CtrlClick(temp, 9, true);
  EXPECT_EQ(OutLine(temp), "C1-C2 OUT: switches 3  shortest between switches 1.000 s");

  // A record file has no output column: said so, not counted as no switches.
  OpenThroughButton(WriteRecords({{0, 100, 2600}, {1, 4000, 2601}, {2, 50, 2602}, {3, 60, 2603}}));
  CtrlClick(temp, 0);
  CtrlClick(temp, 3, true);
  EXPECT_EQ(OutLine(temp), "C1-C2 OUT: a record file holds no output state");
  temp->setFocus();
  QTest::keyClick(temp, Qt::Key_Delete);
  Wheel(temp, 1);
  EXPECT_EQ(OutLine(temp), "view OUT: a record file holds no output state");
  user::Click(W().panels.graphp, ui::GRAPHP_LIVE);
  CtrlClick(temp, 0);
  CtrlClick(temp, 9, true);
  EXPECT_EQ(OutLine(temp), "C1-C2 OUT: switches 3  shortest between switches 1.000 s");
}

TEST_F(ChartTools, TheSensorsOwnSwitchesShowInTheStripChartWithTheirTimes) {
  // The simulated sensor in LOW mode around REF 2000 switches its output whenever RAW crosses
  // between 3000 and 1000: every tenth sample.
  Connect(TCPIP);
  simulator->withCore([](sim::SensorCore& c) { ASSERT_TRUE(c.setSignal("3000x10 1000x10")); });
  QTimer stop;
  QObject::connect(&stop, &QTimer::timeout, [this] {
    if (W().chart.switching.samples >= 120)
      platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT);
  });
  stop.start(5);
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  ChartBase* chart = StripChart();
  ASSERT_NE(chart, nullptr);
  // Where the drawn RAW changes, the output switched; each switch's time shows at a cursor.
  std::vector<int> edges;
  for (int x = 1; x < 100; ++x)
    if (DrawnRaw(chart, x) != DrawnRaw(chart, x - 1)) edges.push_back(x);
  ASSERT_GE(edges.size(), 9u);
  std::set<std::string> gaps;
  for (std::size_t i = 1; i < edges.size(); ++i) {
    CtrlClick(chart, edges[i - 1]);
    CtrlClick(chart, edges[i], true);
    const std::string text = chart->readoutText().toStdString();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("Δ time (\\d+\\.\\d{3}) s"))) << text;
    gaps.insert(m[1]);
    EXPECT_EQ(OutLine(chart), "C1-C2 OUT: switches 1");
  }
  CtrlClick(chart, 0);
  CtrlClick(chart, 99, true);
  const std::string shortest = *std::min_element(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) {
    return std::stod(a) < std::stod(b);
  });
  EXPECT_EQ(OutLine(chart), "C1-C2 OUT: switches " + std::to_string(edges.size()) +
                                "  shortest between switches " + shortest + " s");
}

TEST_F(ChartTools, ARecordFileWrittenByTheProgramOpensWithItsValuesAndTimes) {
  const auto file = WriteRecords({{0, 100, 2600}, {1, 4095, 2601}, {1, 0, 65535}, {75, 1234, 2599}});
  OpenThroughButton(file);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(Status(W().panels.graphp, ui::GRAPHP_SOURCE), "FILE look-back.dat: 4 records");
  ChartBase* raw = Chart(W().panels.graphp, ui::GRAPHP_RAW_GRAPH);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->xAxis->range(), QCPRange(0, 3));

  const struct {
    int record;
    const char* text;
  } rows[] = {{0, "C1 #0 08:00:00.000  RAW 100"},
              {1, "C1 #1 08:00:01.000  RAW 4095"},
              {2, "C1 #2 08:00:01.000  RAW 0"},
              {3, "C1 #3 08:01:15.000  RAW 1234"}};
  for (const auto& r : rows) {
    CtrlClick(raw, r.record);
    EXPECT_NE(raw->readoutText().toStdString().find(r.text), std::string::npos) << raw->readoutText().toStdString();
  }
  CtrlClick(raw, 0, true);
  EXPECT_NE(raw->readoutText().toStdString().find("Δ time -75.000 s"), std::string::npos);

  // TEMP over the same times, 65535 included.
  user::Choose(W().panels.graphp, ui::GRAPHP_SIGNAL, 1);
  ChartBase* temp = Chart(W().panels.graphp, ui::GRAPHP_TEMP_GRAPH);
  CtrlClick(temp, 2);
  EXPECT_NE(temp->readoutText().toStdString().find("C1 #2 08:00:01.000  TEMP 65535"), std::string::npos)
      << temp->readoutText().toStdString();

  // The time axis labels each tick with the time of its record.
  user::Click(W().panels.graphp, ui::GRAPHP_TIME_AXIS);
  temp->replot(QCustomPlot::rpImmediateRefresh);
  const QStringList labels = temp->xAxis->tickVectorLabels().toList();
  EXPECT_TRUE(labels.contains("08:00:00")) << labels.join(' ').toStdString();
  EXPECT_TRUE(labels.contains("08:01:15")) << labels.join(' ').toStdString();
}

TEST_F(ChartTools, AFileOnTheGraphPageLeavesARunningRecordingAlone) {
  auto point = [this](std::uint16_t raw) {
    W().link().measurement[M_RAW] = raw;
    W().link().measurement[M_TEMP] = 2600;
    W().graph.PlotSignalGraph();
  };
  for (int i = 0; i < 10; ++i) point(static_cast<std::uint16_t>(500 + i));
  const auto file = WriteRecords({{0, 3000, 2600}, {1, 3001, 2600}});
  const std::filesystem::path recordingTo = programDir / "running.dat";
  W().recorder.recordPath = recordingTo;
  OpenThroughButton(file);
  EXPECT_EQ(W().recorder.recordPath, recordingTo);
  ChartBase* raw = Chart(W().panels.graphp, ui::GRAPHP_RAW_GRAPH);
  ASSERT_NE(raw, nullptr);
  const int before = platform::GraphPointCount(W().panels.graphp, ui::GRAPHP_RAW_GRAPH);
  for (int i = 0; i < 5; ++i) point(static_cast<std::uint16_t>(600 + i));
  // The recording goes on underneath; the file stays in view.
  EXPECT_EQ(platform::GraphPointCount(W().panels.graphp, ui::GRAPHP_RAW_GRAPH), before + 5);
  EXPECT_EQ(raw->xAxis->range(), QCPRange(0, 1));
  EXPECT_EQ(Status(W().panels.graphp, ui::GRAPHP_SOURCE), "FILE look-back.dat: 2 records");

  user::Click(W().panels.graphp, ui::GRAPHP_LIVE);
  EXPECT_EQ(Status(W().panels.graphp, ui::GRAPHP_SOURCE), "LIVE");
  EXPECT_EQ(raw->xAxis->range(), QCPRange(0, 14));
  CtrlClick(raw, 14);
  EXPECT_NE(raw->readoutText().toStdString().find("RAW 604"), std::string::npos) << raw->readoutText().toStdString();
}

TEST_F(ChartTools, DamagedFilesAreNamedLineByLineAndTheRestIsShown) {
  const std::string header = "DATE\tTIME\tRAW\tTEMP\t\r\n";
  const std::string good1 = "12-17-2026\t08:00:00\t100\t2600\r\n";
  const std::string good2 = "12-17-2026\t08:00:01\t200\t2601\r\n";
  const struct Row {
    const char* what;
    std::string bytes;
    int shown;            // records shown, -1 when the file is refused
    const char* message;  // part of the box's text; "" for no box
  } rows[] = {
      {"cut line", header + good1 + good2 + "12-17-2026\t08:0", 2, "line 4: cut off: the line has no end"},
      {"three columns", header + good1 + "12-17-2026\t08:00:01\t5\r\n" + good2, 2, "line 3: 3 columns instead of 4"},
      {"five columns", good1 + "12-17-2026\t08:00:01\t5\t6\t7\r\n", 1, "line 2: 5 columns instead of 4"},
      {"RAW not a number", good1 + "12-17-2026\t08:00:01\tabc\t5\r\n", 1, "line 2: RAW is not a number from 0 to 65535"},
      {"TEMP too large", good1 + "12-17-2026\t08:00:01\t5\t65536\r\n", 1, "line 2: TEMP is not a number from 0 to 65535"},
      {"date", good1 + "2026-12-17\t08:00:01\t5\t6\r\n", 1, "line 2: the date is not MM-DD-YYYY"},
      {"time", good1 + "12-17-2026\t8:00:01\t5\t6\r\n", 1, "line 2: the time is not HH:MM:SS"},
      {"blank line", good1 + "\r\n" + good2, 2, "line 2: empty line"},
      {"no header, LF ends", "12-17-2026\t08:00:00\t1\t2\n12-17-2026\t08:00:01\t3\t4\n", 2, ""},
      {"header after a restart", header + good1 + header + good2, 2, ""},
      {"empty file", "", -1, "The file holds no records"},
      {"header only", header, -1, "The file holds no records"},
      {"only damage", "x\r\n", -1, "line 1: 1 columns instead of 4"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    W().graph.ShowLiveGraph();
    platform::TakePopupLog();
    OpenThroughButton(WriteBytes("damaged.dat", r.bytes));
    const std::string messages = Messages();
    if (*r.message)
      EXPECT_NE(messages.find(r.message), std::string::npos) << messages;
    else
      EXPECT_EQ(messages, "");
    const std::string source = Status(W().panels.graphp, ui::GRAPHP_SOURCE);
    if (r.shown < 0) {
      EXPECT_EQ(source, "LIVE");  // nothing of it is shown, the live graph stays
    } else {
      EXPECT_EQ(source.find("FILE damaged.dat: " + std::to_string(r.shown) + " records"), 0u) << source;
      ChartBase* raw = Chart(W().panels.graphp, ui::GRAPHP_RAW_GRAPH);
      EXPECT_EQ(raw->xAxis->range().upper, std::max(1, r.shown - 1));
    }
  }
}

TEST_F(ChartTools, WhatIsNoRecordFileIsRefusedAtOnce) {
  const std::filesystem::path fifo = programDir / "pipe.dat";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(programDir / "folder.dat");
  const struct {
    std::filesystem::path file;
    const char* message;
  } rows[] = {{fifo, "This is not a regular file"},
              {programDir / "folder.dat", "This is a folder, not a record file"},
              {programDir / "missing.dat", "The file does not exist"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file.string());
    platform::TakePopupLog();
    EXPECT_FALSE(W().graph.OpenRecordOnGraph(r.file));  // returns: a FIFO with no writer does not hold it
    EXPECT_NE(Messages().find(r.message), std::string::npos);
    EXPECT_EQ(Status(W().panels.graphp, ui::GRAPHP_SOURCE), "LIVE");
  }
}

TEST_F(ChartTools, ExportedPicturesHoldTheChartLegendAndCaption) {
  for (int k = 0; k < 100; ++k) Sample(static_cast<std::uint16_t>(1000 + 10 * k));
  platform::SetCtrlVal(W().panels.interfacep, ui::INTERFACEP_ID, "Line 3 left");
  ChartBase* chart = StripChart();
  ASSERT_NE(chart, nullptr);
  const std::filesystem::path png = programDir / "pictures" / "chart.png";
  const std::filesystem::path svg = programDir / "pictures" / "chart.svg";
  std::filesystem::create_directory(programDir / "pictures");

  platform::QueueFileSelectAnswer(2, png);
  user::Click(W().panels.datap, ui::DATAP_EXPORT);
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(png.string())));
  // On a display scaled to 200 % (the run with QT_SCALE_FACTOR=2), twice the pixels at twice the dpi.
  EXPECT_EQ(chart->devicePixelRatio(), qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0);
  EXPECT_EQ(image.size(), chart->size() * chart->devicePixelRatio());
  EXPECT_EQ(image.dotsPerMeterX(), std::lround(3780 * chart->devicePixelRatio()));
  int green = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == QColor(0x00, 0xA0, 0x00)) ++green;
  EXPECT_GT(green, 100);  // the RAW trace

  // The dialog starts where the last picture went.
  platform::QueueFileSelectAnswer(2, svg);
  user::Click(W().panels.datap, ui::DATAP_EXPORT);
  const auto log = platform::TakePopupLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().kind, "file");
  EXPECT_EQ(std::filesystem::path(log.back().text), programDir / "pictures");

  QFile file(QString::fromStdString(svg.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  QStringList texts;
  int longestLine = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("text")) texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    const QString d = xml.attributes().value(xml.name() == QLatin1String("polyline") ? "points" : "d").toString();
    longestLine = std::max(longestLine, static_cast<int>(d.count(',')));
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  const QString all = texts.join('|');
  for (const char* expected : {"RAW", "REF", "THRESHOLD", "RAW, REF (digits)", "Ovantis V3.0", "sensor Line 3 left"})
    EXPECT_TRUE(all.contains(expected)) << expected << " in " << all.toStdString();
  EXPECT_GE(longestLine, 99);  // a trace of 100 points

  // A name without an ending becomes a PNG; an existing file is replaced only on Yes.
  platform::QueueFileSelectAnswer(2, programDir / "pictures" / "plain");
  user::Click(W().panels.datap, ui::DATAP_EXPORT);
  EXPECT_TRUE(std::filesystem::exists(programDir / "pictures" / "plain.png"));
  std::filesystem::resize_file(png, 0);
  platform::QueueFileSelectAnswer(1, png);
  platform::QueueConfirmAnswer(0);
  user::Click(W().panels.datap, ui::DATAP_EXPORT);
  EXPECT_EQ(std::filesystem::file_size(png), 0u);
}

TEST_F(ChartTools, AnOpenedFileExportsWithItsNameAndTimeSpan) {
  const auto file = WriteRecords({{0, 100, 2600}, {1, 4000, 2601}, {2, 50, 2602}});
  OpenThroughButton(file);
  const std::filesystem::path svg = programDir / "file.svg";
  ExportGraphPage(svg);
  std::ifstream in(svg);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(text.find("look-back.dat"), std::string::npos);
  EXPECT_NE(text.find("12-17-2026 08:00:00 - 12-17-2026 08:00:02"), std::string::npos);

  // A name wider than the picture is broken over lines, never cut: every character is there.
  const std::string longName = "line-7-station-12-conveyor-exit-photo-sensor-after-cleaning-" + std::string(40, 'x') + ".dat";
  std::filesystem::copy_file(file, programDir / longName);
  OpenThroughButton(programDir / longName);
  const std::filesystem::path named = programDir / "long-name.svg";
  ExportGraphPage(named);
  QFile picture(QString::fromStdString(named.string()));
  ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&picture);
  QString texts;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text")) {
      // Each line starts inside the picture (centred, so it ends inside too).
      EXPECT_GE(xml.attributes().value("x").toDouble(), 0.0);
      texts += xml.readElementText(QXmlStreamReader::IncludeChildElements).remove(' ').remove('\n');
    }
  EXPECT_TRUE(texts.contains(QString::fromStdString(longName))) << texts.toStdString();
  EXPECT_TRUE(texts.contains("12-17-202608:00:00-12-17-202608:00:02")) << texts.toStdString();
}

// A picture of a zoomed view draws its trace inside the plot only (an SVG painter clips nothing
// of itself), and a file of one record still shows that record.
TEST_F(ChartTools, PicturesDrawTheTraceInsideThePlotAndASingleRecordAsAMark) {
  std::vector<std::array<int, 3>> records;
  for (int i = 0; i < 60; ++i) records.push_back({i, i % 2 ? 3000 : 500, 2600});
  OpenThroughButton(WriteRecords(records));
  ChartBase* raw = Chart(W().panels.graphp, ui::GRAPHP_RAW_GRAPH);
  ASSERT_NE(raw, nullptr);
  Wheel(raw, 3);
  Wheel(raw, 2, Qt::ShiftModifier);
  raw->replot(QCustomPlot::rpImmediateRefresh);
  const QRect plot = raw->axisRect()->rect();
  const QColor trace = raw->graph(raw->graphCount() - 1)->pen().color();

  const std::filesystem::path svg = programDir / "zoomed.svg";
  ExportGraphPage(svg);
  QFile file(QString::fromStdString(svg.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  std::vector<QString> strokes{""};  // the stroke colour of each open group
  int points = 0, outside = 0;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("g")) strokes.pop_back();
    if (token != QXmlStreamReader::StartElement) continue;
    const QString stroke = xml.attributes().hasAttribute("stroke") ? xml.attributes().value("stroke").toString() : strokes.back();
    if (xml.name() == QLatin1String("g")) strokes.push_back(stroke);
    if (xml.name() != QLatin1String("polyline") || QColor(stroke) != trace) continue;
    for (const QString& pair : xml.attributes().value("points").toString().split(' ', Qt::SkipEmptyParts)) {
      const QStringList xy = pair.split(',');
      ++points;
      if (xy[0].toDouble() < plot.left() - 1 || xy[0].toDouble() > plot.right() + 2) ++outside;
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_GT(points, 2);
  EXPECT_EQ(outside, 0) << "of " << points;

  OpenThroughButton(WriteRecords({{0, 2000, 2600}}));
  const std::filesystem::path png = programDir / "one.png";
  ExportGraphPage(png);
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(png.string())));
  int marked = 0;  // in the left part: the legend, top right, shows the trace's colour too
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width() / 2; ++x)
      if (image.pixelColor(x, y) == trace) ++marked;
  EXPECT_GT(marked, 10);
}

TEST_F(ChartTools, ADarkDesktopPaletteKeepsTheChartsReadable) {
  const QPalette light = QApplication::palette();
  QPalette dark = light;
  for (auto [role, rgb] : {std::pair{QPalette::Base, 0x1E1E1E}, std::pair{QPalette::Window, 0x2D2D2D},
                           std::pair{QPalette::Text, 0xE6E6E6}, std::pair{QPalette::WindowText, 0xE6E6E6},
                           std::pair{QPalette::Mid, 0x505050}, std::pair{QPalette::Button, 0x3A3A3A},
                           std::pair{QPalette::ButtonText, 0xE6E6E6}})
    dark.setColor(role, QColor::fromRgb(static_cast<QRgb>(rgb)));
  for (int k = 0; k < 10; ++k) Sample(static_cast<std::uint16_t>(1000 + k));
  OpenThroughButton(WriteRecords({{0, 100, 2600}, {1, 200, 2601}}));
  // Contrast ratio as the web's accessibility guidelines define it; a line needs 3:1.
  auto contrast = [](const QColor& a, const QColor& b) {
    auto lum = [](const QColor& c) {
      auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
      return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double x = lum(a) + 0.05, y = lum(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
  };
  for (const auto& [name, palette] : {std::pair{"dark", dark}, std::pair{"light", light}}) {
    QApplication::setPalette(palette);
    QApplication::processEvents();  // widgets hear of a new palette through the event queue
    const QColor base = palette.color(QPalette::Base);
    for (ChartBase* chart : {StripChart(), Chart(W().panels.graphp, ui::GRAPHP_RAW_GRAPH),
                             Chart(W().panels.graphp, ui::GRAPHP_TEMP_GRAPH)}) {
      SCOPED_TRACE(chart->objectName().toStdString() + " " + name);
      EXPECT_EQ(chart->toPixmap(200, 150).toImage().pixelColor(2, 147), base);  // a corner below the axis
      EXPECT_EQ(chart->xAxis->tickLabelColor(), palette.color(QPalette::Text));
      EXPECT_EQ(chart->yAxis->labelColor(), palette.color(QPalette::Text));
      for (int i = 0; i < chart->graphCount(); ++i) {
        if (chart->graph(i)->visible()) {
          EXPECT_GE(contrast(chart->graph(i)->pen().color(), base), 3.0) << i;
          EXPECT_GE(chart->graph(i)->pen().widthF(), 1.5) << i;
        }
      }
    }
  }
  // In the light palette every trace keeps the colour its help names (the hysteresis black).
  EXPECT_EQ(StripChart()->graph(4)->pen().color(), QColor(Qt::black));
  EXPECT_EQ(StripChart()->graph(1)->pen().color(), QColor(0x00, 0xA0, 0x00));
}

// ovantis-cli plot as a user runs it.
class PlotCommand : public ::testing::Test {
 protected:
  struct Result {
    int status;
    std::string err;
  };
  Result Run(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");  // it must draw without being told to
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("XDG_RUNTIME_DIR");  // as under cron or a service: the toolkit would remark on it
    p.setProcessEnvironment(env);
    p.start(OVANTIS_CLI, QStringList{"plot"} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardError().toStdString()};
  }
  std::filesystem::path Records(int count) {
    const std::filesystem::path file = dir / "run.dat";
    std::ofstream out(file, std::ios::binary);
    out << "DATE\tTIME\tRAW\tTEMP\t\r\n";
    for (int i = 0; i < count; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "12-17-2026\t08:%02d:%02d\t%d\t%d\r\n", i / 60 % 60, i % 60,
                    i == count / 2 ? 4000 : 1000 + i % 7, 2600 + i % 3);
      out << line;
    }
    return file;
  }
  testsupport::TempDir dir;
};

TEST_F(PlotCommand, DrawsRecordFilesAsSvgAndPng) {
  const auto file = QString::fromStdString(Records(3000).string());
  const QString svg = QString::fromStdString((dir / "run.svg").string());
  const QString png = QString::fromStdString((dir / "run.png").string());
  const Result drawn = Run({file, "-o", svg});
  ASSERT_EQ(drawn.status, 0);
  EXPECT_EQ(drawn.err, "");  // nothing but the command's own words
  QFile f(svg);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd()) xml.readNext();
  EXPECT_FALSE(xml.hasError());
  EXPECT_TRUE(bytes.contains("RAW (digits)"));
  EXPECT_TRUE(bytes.contains("run.dat"));
  EXPECT_TRUE(bytes.contains("12-17-2026 08:00:00 - 12-17-2026 08:49:59"));

  ASSERT_EQ(Run({file, "-o", png, "--signal", "temp", "--size", "640x400", "--from", "100", "--to", "08:10:00"}).status, 0);
  QImage image;
  ASSERT_TRUE(image.load(png));
  EXPECT_EQ(image.size(), QSize(640, 400));
  int cyan = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == QColor(0x00, 0x80, 0x80)) ++cyan;
  EXPECT_GT(cyan, 100);
}

TEST_F(PlotCommand, TheSpikeOfOneRecordInAMillionIsDrawn) {
  // Every extreme stays: one 4000 among values near 1000 reaches the top of the picture.
  const auto file = QString::fromStdString(Records(200000).string());
  const QString png = QString::fromStdString((dir / "spike.png").string());
  ASSERT_EQ(Run({file, "-o", png, "--size", "400x300"}).status, 0);
  QImage image;
  ASSERT_TRUE(image.load(png));
  int topmostGreen = image.height();  // the trace is the only green
  for (int y = 0; y < image.height() && topmostGreen == image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (const QColor c = image.pixelColor(x, y); c.green() > 2 * std::max(c.red(), c.blue()) + 40) {
        topmostGreen = y;
        break;
      }
  EXPECT_LT(topmostGreen, image.height() / 3);
}

// A picture is whole or absent: on a full disk the earlier one stays and the system's reason is
// given; the record file is never drawn over, whatever name reaches it.
TEST_F(PlotCommand, PicturesAreWholeOrAbsentAndTheRecordFileIsNeverDrawnOver) {
  const std::filesystem::path records = Records(3000);
  std::filesystem::copy_file(records, dir / "records.png");
  std::filesystem::create_symlink(records, dir / "link.svg");
  const std::string recordsText = dir.read("run.dat");
  const struct {
    const char* name;
    std::filesystem::path input, output;
    bool fullDisk;
    int status;
    std::string says;
  } rows[] = {
      {"svg on a full disk", records, dir / "earlier.svg", true, 6, "File too large"},
      {"png on a full disk", records, dir / "earlier.png", true, 6, "File too large"},
      {"the record file itself", dir / "records.png", dir / "records.png", false, 2, "-o names the record file itself"},
      {"a link to the record file", records, dir / "link.svg", false, 2, "-o names the record file itself"},
  };
  for (const auto& row : rows) {
    if (row.fullDisk) {
      std::ofstream(row.output, std::ios::binary) << "EARLIER";
    }
    const std::string before = dir.read(row.output.filename().string());
    const auto names = testsupport::NamesIn(dir.path());
    const QStringList args{QString::fromStdString(row.input.string()), "-o",
                           QString::fromStdString(row.output.string())};
    Result r{};
    if (row.fullDisk) {
      const testsupport::FullDisk disk(2048);
      r = Run(args);
    } else {
      r = Run(args);
    }
    EXPECT_EQ(r.status, row.status) << row.name << ": " << r.err;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << row.name << ": " << r.err;
    EXPECT_EQ(dir.read(row.output.filename().string()), before) << row.name;
    EXPECT_EQ(dir.read("run.dat"), recordsText) << row.name;
    EXPECT_EQ(testsupport::NamesIn(dir.path()), names) << row.name << ": nothing left beside it";
  }
}

// plot reads its command line as every other command does, and takes a time anywhere on the clock.
TEST_F(PlotCommand, TakesTheCommandLineAsEveryCommandDoes) {
  const std::filesystem::path afternoon = dir / "afternoon.dat";
  {
    std::ofstream out(afternoon, std::ios::binary);
    out << "DATE\tTIME\tRAW\tTEMP\t\r\n";
    for (int s = 55; s < 65; ++s)
      out << "12-17-2026\t" << (s < 60 ? "12:59:" : "13:00:") << (s % 60 < 10 ? "0" : "") << s % 60 << "\t1000\t2600\r\n";
  }
  std::filesystem::copy_file(afternoon, dir / "-dash.dat");
  const QString file = QString::fromStdString(afternoon.string());
  const QString svg = QString::fromStdString((dir / "out.svg").string());
  const struct {
    const char* name;
    QStringList args;  // after the program's name
    int status;
    const char* says;  // in the picture's caption, or on standard error
  } rows[] = {
      {"-o after the file", {"plot", file, "-o", svg}, 0, "12:59:55 - 12-17-2026 13:00:04"},
      {"--output=FILE", {"plot", file, "--output=" + svg}, 0, "12:59:55 - 12-17-2026 13:00:04"},
      {"-oFILE", {"plot", "-o" + svg, file}, 0, "12:59:55 - 12-17-2026 13:00:04"},
      {"options before the command", {"-o", svg, "--size=400x300", "plot", file}, 0, "12:59:55"},
      {"-- before a file named like an option",
       {"plot", "-o", svg, "--", QString::fromStdString((dir / "-dash.dat").string())}, 0, "-dash.dat"},
      {"a time after noon", {"plot", file, "-o", svg, "--from", "13:00:00"}, 0, "13:00:00 - 12-17-2026 13:00:04"},
      {"--to=TIME", {"plot", file, "-o", svg, "--to=12:59:59"}, 0, "12:59:55 - 12-17-2026 12:59:59"},
      {"a date and a time after noon", {"plot", file, "-o", svg, "--from", "12-17-2026 13:00:02"}, 0,
       "13:00:02 - 12-17-2026 13:00:04"},
      {"an hour past the clock", {"plot", file, "-o", svg, "--from", "24:00:00"}, 2, "--from 24:00:00 is no record"},
      {"a link option", {"--tcp", "127.0.0.1:1", "plot", file, "-o", svg}, 2, "talks to no sensor"},
      {"plot's option on another command", {"--tcp", "127.0.0.1:1", "get", "--signal", "temp"}, 2,
       "--signal is for plot"},
  };
  for (const auto& row : rows) {
    std::filesystem::remove(dir / "out.svg");
    QProcess p;
    p.start(OVANTIS_CLI, row.args);
    ASSERT_TRUE(p.waitForFinished(60000)) << row.name;
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), row.status) << row.name << ": " << err;
    const std::string shown = row.status == 0 ? dir.read("out.svg") : err;
    EXPECT_NE(shown.find(row.says), std::string::npos) << row.name << ": " << err;
  }
  QProcess help;
  help.start(OVANTIS_CLI, {"help", "plot"});
  ASSERT_TRUE(help.waitForFinished(60000));
  EXPECT_EQ(help.exitCode(), 0);
  EXPECT_EQ(help.readAllStandardOutput().left(21), "ovantis-cli plot RECO");
}

TEST_F(PlotCommand, WrongCallsAndUnreadableFilesSayWhy) {
  const auto file = QString::fromStdString(Records(10).string());
  const QString out = QString::fromStdString((dir / "x.svg").string());
  const struct {
    QStringList args;
    int status;
    const char* says;
  } rows[] = {
      {{file}, 2, "-o names an .svg or .png file"},
      {{file, "-o", QString::fromStdString((dir / "x.jpg").string())}, 2, "-o names an .svg or .png file"},
      {{"-o", out}, 2, "which record file?"},
      {{file, "-o", out, "--signal", "ref"}, 2, "--signal is raw or temp"},
      {{file, "-o", out, "--from", "noon"}, 2, "--from noon is no record number or time"},
      {{file, "-o", out, "--size", "20x20"}, 2, "--size is WIDTHxHEIGHT"},
      {{file, "-o", out, "--from", "9", "--to", "3"}, 6, "no record lies between"},
      {{QString::fromStdString((dir / "none.dat").string()), "-o", out}, 6, "The file does not exist"},
      {{QString::fromStdString(dir.path().string()), "-o", out}, 6, "This is a folder"},
      {{file, "-o", QString::fromStdString((dir / "no" / "such" / "x.svg").string())}, 6, "could not be written"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args.join(' ').toStdString());
    const Result result = Run(r.args);
    EXPECT_EQ(result.status, r.status);
    EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
  }
}

// Every control of every page tells a screen reader what it is (its caption) and, where it has a
// help text, what it does (that text); the charts tell their newest values.
TEST_F(ChartTools, EveryControlHasAnAccessibleNameAndItsHelpAsDescription) {
  ui::ApplyHelpTooltips();
  std::map<std::string, std::string> help;
  for (const auto& h : ui::HelpTexts()) help[h.callback] = h.text;
  const int panels[] = {W().panels.mainp, W().panels.parap, W().panels.datap,
                        W().panels.interfacep, W().panels.recp, W().panels.graphp};
  int controls = 0;
  for (int panel : panels) {
    for (int control = 1; control < 100; ++control) {
      QWidget* w = platform::detail::FindControl(panel, control);
      if (!w) continue;
      ++controls;
      SCOPED_TRACE(w->objectName().toStdString());
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      ASSERT_NE(a, nullptr);
      EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty());
      const auto h = help.find(w->property("callback").toString().toStdString());
      if (h != help.end()) {  // the help text first; a chart adds how its tools are used
        EXPECT_EQ(a->text(QAccessible::Description).toStdString().rfind(h->second, 0), 0u)
            << a->text(QAccessible::Description).toStdString();
      }
    }
  }
  EXPECT_GT(controls, 60);
  // Captions name controls as the page shows them.
  const struct {
    int panel, control;
    const char* name;
  } named[] = {{W().panels.parap, ui::PARAP_TOLERANCE, "TOLERANCE"},
               {W().panels.mainp, ui::MAINP_GO, "GO (F11)"},
               {W().panels.recp, ui::RECP_HOURS, "RECORD TIME hours"},
               {W().panels.graphp, ui::GRAPHP_OPEN_FILE, "OPEN FILE"}};
  for (const auto& n : named)
    EXPECT_EQ(QAccessible::queryAccessibleInterface(platform::detail::FindControl(n.panel, n.control))
                  ->text(QAccessible::Name)
                  .toStdString(),
              n.name);
  Sample(1234);
  ChartBase* chart = StripChart();
  const std::string value = QAccessible::queryAccessibleInterface(chart)->text(QAccessible::Value).toStdString();
  EXPECT_NE(value.find("RAW 1234"), std::string::npos) << value;
  EXPECT_NE(value.find("REF 2000"), std::string::npos) << value;
}

}  // namespace
