// The switching reserve and the output's switching on the data page, against a simulated signal
// whose switches and chatter are known sample by sample.
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "../support/app_fixture.h"
#include "../support/user.h"
#include "monitor/chart.h"
#include "monitor/reserve.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

TEST(SwitchingReserve, DistanceFromTheNearestThresholdByMode) {
  struct Row {
    std::uint16_t raw, ref, mode, tol, hys;
    int distance;
    double percent;  // < -1000: none
  } rows[] = {
      {3000, 2000, 0, 300, 50, 1300, 433.333},   // LOW: above the threshold is REF's side
      {2000, 2000, 0, 300, 50, 300, 100.0},      // at REF
      {1700, 2000, 0, 300, 50, 0, 0.0},          // on the threshold
      {1000, 2000, 0, 300, 50, -700, -233.333},  // beyond it
      {1000, 2000, 1, 300, 50, 1300, 433.333},   // HI: below is REF's side
      {2450, 2000, 1, 300, 50, -150, -50.0},
      {2100, 2000, 2, 300, 50, 200, 66.667},     // WIN: the nearer edge, the upper one here
      {1750, 2000, 2, 300, 50, 50, 16.667},      // the lower one here
      {2600, 2000, 2, 300, 50, -300, -100.0},    // outside the window
      {4000, 3900, 1, 300, 50, 95, 48.718},  // HI, threshold clamped at 4095: 95 of 195
      {1000, 2000, 0, 0, 50, -1000, -2000.0},    // threshold on REF: no percentage
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "raw " << r.raw << " mode " << r.mode << " tol " << r.tol);
    const auto reserve = monitor::ReserveOf(r.raw, r.ref, r.mode, r.tol, r.hys);
    EXPECT_EQ(reserve.raw, r.distance);
    if (r.percent < -1000)
      EXPECT_FALSE(reserve.percent);
    else
      EXPECT_NEAR(reserve.percent.value_or(1e9), r.percent, 0.01);
  }
}

TEST(SwitchingReserve, SwitchesClosestPairAndChatter) {
  // LOW around REF 2000: threshold 1700, hysteresis line 1750; HOLD 100 ms.
  struct Sample {
    std::uint16_t raw, output;
    double t;
  };
  monitor::SwitchingWatch w;
  auto feed = [&w](std::initializer_list<Sample> samples) {
    for (const auto& s : samples) monitor::WatchSwitching(w, s.raw, 2000, s.output, s.t, 0, 300, 50, 100);
  };
  feed({{3000, 1, 0.0}, {3000, 1, 0.1}, {1000, 0, 0.2}, {3000, 1, 0.5}, {1000, 0, 0.7}});
  EXPECT_EQ(w.samples, 5);
  EXPECT_EQ(w.switches, 3);
  EXPECT_NEAR(w.shortestBetween.value_or(0), 0.2, 1e-9);
  EXPECT_EQ(monitor::ChatterWarning(w), "");
  EXPECT_EQ(w.closestOnRefSide->raw, 1300);
  EXPECT_EQ(w.closestBeyond->raw, -700);

  feed({{3000, 1, 0.75}});  // 50 ms after the last switch: shorter than HOLD
  EXPECT_EQ(monitor::ChatterWarning(w), "output chatters: switches closer together than HOLD");

  monitor::SwitchingWatch band;
  for (int k = 0; k < monitor::kBandSamplesForChatter - 1; ++k)
    monitor::WatchSwitching(band, 1720, 2000, 1, k * 0.1, 0, 300, 50, 100);
  EXPECT_EQ(monitor::ChatterWarning(band), "") << "four samples in the band are not yet chatter";
  monitor::WatchSwitching(band, 1750, 2000, 1, 1.0, 0, 300, 50, 100);  // the band includes its lines
  EXPECT_EQ(monitor::ChatterWarning(band), "output chatters: RAW stays inside the hysteresis band");
  monitor::WatchSwitching(band, 1751, 2000, 1, 1.1, 0, 300, 50, 100);
  EXPECT_EQ(band.bandRun, 0);
  EXPECT_NE(monitor::ChatterWarning(band), "") << "the warning holds for the run";
}

class DataPageSwitching : public AppTest {
 protected:
  // GO until the data page has taken at least `samples` samples.
  void GoFor(long samples) {
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [this, samples] {
      if (W().chart.switching.samples >= samples)
        platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT);
    });
    stop.start(5);
    platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  }
  std::uint64_t MeasurementRequests() {
    const auto commands = simulator->commandsReceived();
    return static_cast<std::uint64_t>(std::count(commands.begin(), commands.end(), CMD_READ_MEASUREMENT));
  }
  void Signal(const std::string& values) {
    simulator->withCore([&](sim::SensorCore& c) { ASSERT_TRUE(c.setSignal(values)); });
  }
};

TEST_F(DataPageSwitching, CountsEverySwitchOfAKnownSignalAndWarnsOfChatter) {
  // The sensor's defaults: LOW, REF taught at 2000, TOLERANCE 300, HYSTERESIS 50, HOLD 10.
  struct Row {
    const char* signal;
    std::uint16_t hold;
    int period;  // samples between switches
    const char* warning;
  } rows[] = {
      {"3000x10 1000x10", 10, 10, ""},
      {"3000x10 1000x10", 60000, 10, "output chatters: switches closer together than HOLD"},
      {"3000x10 1720x10 1000x20", 10, 20, "output chatters: RAW stays inside the hysteresis band"},
  };
  Connect(TCPIP);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.signal);
    Signal(r.signal);
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_HOLD, r.hold);
    simulator->clearLog();
    GoFor(45);
    const auto& w = W().chart.switching;
    ASSERT_EQ(static_cast<std::uint64_t>(w.samples), MeasurementRequests());
    EXPECT_EQ(w.switches, (w.samples - 1) / r.period);
    std::string warning;
    platform::GetCtrlVal(W().panels.datap, ui::DATAP_CHATTER, warning);
    EXPECT_EQ(warning, r.warning);
    std::string switches, reserve;
    platform::GetCtrlVal(W().panels.datap, ui::DATAP_SWITCHES, switches);
    EXPECT_EQ(switches.rfind("SWITCHES " + std::to_string(w.switches) + ", closest ", 0), 0u) << switches;
    platform::GetCtrlVal(W().panels.datap, ui::DATAP_RESERVE, reserve);
    EXPECT_EQ(reserve, monitor::ReserveLine(monitor::ReserveOf(W().link().measurement[M_RAW], 2000, 0, 300, 50)));
  }
}

// RESERVE reads as the state it shows: a margin on REF's side, a switch beyond the threshold (an
// object present is a normal state, not a negative reserve); whole in its field at 790 x 548, and
// a right click on it explains it.
TEST_F(DataPageSwitching, TheReserveSaysWhatStateItShowsAndExplainsItself) {
  platform::SetPanelSize(W().panels.mainp, 548, 790);
  Connect(TCPIP);
  const struct {
    const char* signal;
    const char* line;
  } rows[] = {{"3000", "RESERVE 1300 (433.3 %) to threshold"},
              {"2000", "RESERVE 300 (100.0 %) to threshold"},
              {"1700", "RESERVE 0 (0.0 %) to threshold"},
              {"1000", "SWITCHED: 700 past threshold"},
              {"0", "SWITCHED: 1700 past threshold"}};
  auto* field = qobject_cast<QLabel*>(testsupport::user::Control(W().panels.datap, ui::DATAP_RESERVE));
  ASSERT_NE(field, nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.signal);
    Signal(r.signal);
    GoFor(3);
    EXPECT_EQ(field->text().toStdString(), r.line);
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->contentsRect().width());
  }
  // What lies under the pointer there is the field itself, not a neighbour drawn over it.
  QWidget* window = field->window();
  for (const QPoint at : {field->rect().center(), QPoint(4, field->height() / 2), QPoint(field->width() - 4, 2)})
    EXPECT_EQ(window->childAt(field->mapTo(window, at)), field) << at.x() << "," << at.y();
  platform::TakePopupLog();
  QTest::mouseClick(field, Qt::RightButton);
  const auto popups = platform::TakePopupLog();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_NE(popups[0].text.find("Switching reserve"), std::string::npos) << popups[0].text;
}

TEST_F(DataPageSwitching, EveryGoStartsTheFiguresAfresh) {
  Connect(TCPIP);
  Signal("3000x3 1000x3");
  GoFor(12);
  ASSERT_GE(W().chart.switching.switches, 3);
  Signal("3000");
  simulator->clearLog();
  GoFor(3);
  EXPECT_EQ(W().chart.switching.switches, 0);
  EXPECT_EQ(static_cast<std::uint64_t>(W().chart.switching.samples), MeasurementRequests());
  std::string switches;
  platform::GetCtrlVal(W().panels.datap, ui::DATAP_SWITCHES, switches);
  EXPECT_EQ(switches, "SWITCHES 0");
}

}  // namespace
