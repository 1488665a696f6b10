// Threshold lines, the chart history, the acquisition loop and the signal graph page.
#include <QTimer>

#include <functional>

#include "../support/app_fixture.h"
#include "../support/user.h"
#include "monitor/chart.h"
#include "platform/panels/chart_controls.h"
#include "ui/data_page.h"
#include "ui/graph_page.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;
namespace user = testsupport::user;

namespace {

// Checks how measured values become threshold lines, chart samples, the LED and the signal graphs.
// The first two tests call the line and range calculations directly and need no window. The others
// use the application fixture: some write into the link's measurement and call the page update
// themselves, others run the loop against the simulated sensor. A sample takes its reference and
// raw value from the link and its tolerance, hysteresis and threshold mode from the parameter
// page, and is appended to the chart history as six values. GO blocks until the loop ends, so
// timers act as the user meanwhile.
class Monitor : public AppTest {};

// Mode 0 puts the threshold below the reference and adds the hysteresis: 2000 - 300 = 1700, then
// 1750. Mode 1 puts it above and subtracts: 2300, then 2250. The other modes tested give both, the
// upper line first. The hysteresis starts from the clamped threshold: with reference 100 and
// tolerance 300, -200 becomes 0 and the hysteresis line is 50. A hysteresis wider than the band
// makes its lines cross, as in 1800 and 2200.
TEST(ThresholdLines, ByModeWithClampsAndWrapAround) {
  struct Row {
    std::uint16_t mode, ref, tol, hys;
    std::int16_t th1, th2, hy1, hy2;
  } rows[] = {
      {0, 2000, 300, 50, 1700, 1700, 1750, 1750},
      {0, 100, 300, 50, 0, 0, 50, 50},
      {0, 4000, 0, 200, 4000, 4000, 4095, 4095},
      {1, 2000, 300, 50, 2300, 2300, 2250, 2250},
      {1, 4000, 300, 50, 4095, 4095, 4045, 4045},
      {1, 10, 20, 100, 30, 30, 0, 0},
      {2, 2000, 300, 50, 2300, 1700, 2250, 1750},
      {2, 100, 300, 50, 400, 0, 350, 50},
      {2, 2000, 100, 300, 2100, 1900, 1800, 2200},
      {3, 2000, 300, 50, 2300, 1700, 2250, 1750},
      {65535, 2000, 300, 50, 2300, 1700, 2250, 1750},
      // Beyond the 12-bit scale the signed 16-bit stores wrap before the clamps compare them.
      {1, 40000, 0, 0, -25536, -25536, 0, 0},
      {0, 0, 40000, 0, 25536, 25536, 4095, 4095},
  };
  // In the last two rows 40000 is stored as 40000 - 65536 = -25536 and -40000 as 25536. Mode 1
  // limits its threshold at the top and mode 0 at the bottom, so both values pass, while the
  // hysteresis lines are limited to 0 and 4095.
  for (const auto& r : rows) {
    const auto l = monitor::ThresholdLines(r.mode, r.ref, r.tol, r.hys);
    EXPECT_EQ((std::vector<int>{l.th1, l.th2, l.hy1, l.hy2}), (std::vector<int>{r.th1, r.th2, r.hy1, r.hy2}))
        << "mode " << r.mode << " ref " << r.ref << " tol " << r.tol << " hys " << r.hys;
  }
}

TEST(ChartRange, AutomaticAndFixed) {
  monitor::ChartHistory chart;  // a window's history as it starts
  // Start values that no case expects, so a range that was not written would fail.
  double min = -1, max = -1;
  monitor::ChartRange(chart, min, max);
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(max, 4096.0);

  chart.autoZoomFlag = 1;
  chart.chartHistory.fill(1000);
  // The automatic range is the smallest and largest value with a margin of 25: 1000 - 25 = 975 and
  // 3000 + 25 = 3025. The 2222 lies between them and has no effect.
  chart.chartHistory[17] = 3000;
  chart.chartHistory[400] = 2222;
  monitor::ChartRange(chart, min, max);
  EXPECT_EQ(min, 975.0);
  EXPECT_EQ(max, 3025.0);
  chart.chartHistory[3] = 10;
  monitor::ChartRange(chart, min, max);
  EXPECT_EQ(min, 0.0);  // not -15

  // The history still peaks at 3000, so an automatic range would end at 3025 and not at 4096.
  chart.autoZoomFlag = 2;  // only 1 means automatic
  monitor::ChartRange(chart, min, max);
  EXPECT_EQ(max, 4096.0);
}

// The history holds 600 values, six for each sample: REF, RAW, TH1, TH2, HY1, HY2. A new sample
// moves the others down by six places, so after two updates the first one starts at 588 and the
// second at 594.
TEST_F(Monitor, EachSampleGoesToTheEndOfTheHistoryWithTheLinesOfThePageAsItStands) {
  W().link().measurement[M_REF] = 2000;
  W().link().measurement[M_RAW] = 1500;
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_THRESHOLD_MODE, 0);
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, 300);
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_HYSTERESIS, 50);
  W().data.UpdateDataPage();
  // An edit on the page moves the lines with the next sample, before any SEND.
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, 100);
  W().link().measurement[M_RAW] = 1600;
  W().data.UpdateDataPage();
  const auto& h = W().chart.chartHistory;
  // The first sample keeps the lines it was taken with, 2000 - 300 = 1700 and 1750, although the
  // tolerance has changed since; the second has 1900 and 1950.
  EXPECT_EQ((std::vector<double>(h.begin() + 588, h.begin() + 594)),
            (std::vector<double>{2000, 1500, 1700, 1700, 1750, 1750}));
  EXPECT_EQ((std::vector<double>(h.begin() + 594, h.end())),
            (std::vector<double>{2000, 1600, 1900, 1900, 1950, 1950}));
  // The place just before the two samples still has its start value, so each update added six
  // values and no more.
  EXPECT_EQ(h[587], 0.0);
  EXPECT_EQ(W().link().parameters[sensorlink::TOLERANCE], 0) << "the page alone keeps an edit until SEND";
  EXPECT_EQ(Value(W().panels.datap, ui::DATAP_RAW), 1600);
  EXPECT_EQ(Value(W().panels.datap, ui::DATAP_REF), 2000);
}

// The page is read for the lines only when a value on it changed, but every way it can change
// counts: a value the program writes (GET, ACCEPT), one typed and not yet confirmed, one confirmed,
// a mode chosen from the list.
TEST_F(Monitor, TheLinesFollowThePageHoweverItChanges) {
  W().link().measurement[M_REF] = 2000;
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_THRESHOLD_MODE, 0);
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, 300);
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_HYSTERESIS, 50);
  W().data.ReleaseFreeze();  // as a run starts
  // The changes add up from row to row. Tolerance 250 gives 2000 - 250 = 1750 with the old
  // hysteresis of 50, then 1770 with 20; mode 1 turns the same numbers into 2250 and 2230.
  const struct {
    const char* how;
    std::function<void()> change;
    double th1, hy1;  // of the next sample
  } rows[] = {
      {"nothing changed", [] {}, 1700, 1750},
      {"written by the program", [this] { platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, 100); }, 1900, 1950},
      {"typed, not confirmed", [this] { user::Type(W().panels.parap, ui::PARAP_TOLERANCE, "250"); }, 1750, 1800},
      {"typed and confirmed",
       [this] {
         user::Type(W().panels.parap, ui::PARAP_HYSTERESIS, "20");
         user::Key(Qt::Key_Return);
       },
       1750, 1770},
      {"chosen from the list", [this] { user::Choose(W().panels.parap, ui::PARAP_THRESHOLD_MODE, 1); }, 2250, 2230},
      {"nothing changed since", [] {}, 2250, 2230},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.how);
    r.change();
    W().link().measurement[M_RAW] = 1234;
    W().data.UpdateDataPage();
    const auto& h = W().chart.chartHistory;
    // Counted from the end, the last sample has TH1 at -4 and HY1 at -2.
    EXPECT_EQ(h[monitor::kHistory - 4], r.th1);  // REF, RAW, TH1, TH2, HY1, HY2
    EXPECT_EQ(h[monitor::kHistory - 2], r.hy1);
  }
}

TEST_F(Monitor, LedShowsTheOutputLevel) {
  struct Row {
    std::uint16_t outmode, output;
    int lit;
  } rows[] = {{0, 1, 1}, {0, 0, 0}, {0, 5, 1}, {1, 0, 1}, {1, 1, 0}, {1, 5, 0}, {7, 0, 1}};
  // With outmode 0 the LED is lit for a nonzero output, so 5 counts as on. With the other modes
  // tested, 1 and 7, it is lit when the output is 0.
  for (const auto& r : rows) {
    // Written to the link's parameters and not to the page, because the LED goes by the link's
    // copy.
    W().link().parameters[5] = r.outmode;
    W().link().measurement[M_OUTPUT] = r.output;
    W().data.UpdateDataPage();
    EXPECT_EQ(Value(W().panels.datap, ui::DATAP_LED), r.lit) << r.outmode << "/" << r.output;
  }
}

TEST_F(Monitor, ChartClicksChooseTheRangeAndHoldStopsTheLoop) {
  const struct {
    int event;
    std::uint16_t flag;
  } rows[] = {{platform::EVENT_LEFT_DOUBLE_CLICK, 1}, {platform::EVENT_RIGHT_CLICK, 1},
              {platform::EVENT_LEFT_CLICK, 0}};
  for (const auto& r : rows) {
    platform::FireCtrlEvent(W().panels.datap, ui::DATAP_CHART, r.event);
    EXPECT_EQ(W().chart.autoZoomFlag, r.flag) << r.event;
  }
  // FREEZE stops a running loop when its value changes, not on a commit.
  Connect(TCPIP);
  // Both flags start opposite to what is expected, so a loop that never called back would fail the
  // test.
  bool afterCommit = false, afterChange = true;
  int samples = 0;
  // The callback runs once for each sample, and its result says whether to go on. The limit of
  // three keeps the test from hanging if FREEZE does not work; the count would then be 3 and not
  // 1.
  W().link().MeasuringLoop(0, [&] {
    platform::FireCtrlEvent(W().panels.datap, ui::DATAP_HOLD, platform::EVENT_COMMIT);
    afterCommit = W().link().Running();
    platform::FireCtrlEvent(W().panels.datap, ui::DATAP_HOLD, platform::EVENT_VAL_CHANGED);
    afterChange = W().link().Running();
    return ++samples < 3;  // only FREEZE is meant to end it
  });
  EXPECT_TRUE(afterCommit);
  EXPECT_FALSE(afterChange);
  EXPECT_EQ(samples, 1);
}

TEST_F(Monitor, StopDuringAReplyWaitStillShowsThatReply) {
  Connect(TCPIP);
  // The reply takes 300 ms and STOP comes after 100 ms, so it falls within the wait for the first
  // reply.
  Faults([](sim::Faults& f) { f.delayMs = 300; });
  QTimer::singleShot(100, [this] {
    platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT);
  });
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  // A single 5: after STOP the loop finishes the pending exchange and does not start another.
  EXPECT_EQ(simulator->commandsReceived(), std::vector<std::uint16_t>{5});
  EXPECT_NE(Value(W().panels.datap, ui::DATAP_TEMP), 0);  // the reply was shown...
  EXPECT_EQ(W().chart.chartHistory[599 - 4], W().link().measurement[M_RAW]);  // ...and plotted
  EXPECT_EQ(Dimmed(W().panels.mainp, ui::MAINP_GO), 0);
  // A stop during the wait must not be taken for a lost sensor, which would bring up the
  // connection page.
  EXPECT_FALSE(ConnectionPageShown());
}

TEST_F(Monitor, OutmodeEditsApplyFromTheNextGo) {
  Connect(TCPIP);
  simulator->withCore([](sim::SensorCore& c) {
    c.ram.words = {1000, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // output on, DIRECT
  });
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_OUTMODE, 0);
  int samples = 0;
  QTimer edit;
  // GO blocks the test but keeps handling events, so this timer can edit the page while it runs.
  // It stops the run at its fifth tick, after about 150 ms.
  QObject::connect(&edit, &QTimer::timeout, [&] {
    // While GO runs the page says INVERSE, but the LED keeps the DIRECT logic of this GO.
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_OUTMODE, 1);
    if (++samples == 5) platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT);
  });
  edit.start(30);
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  // Without this the timer would go on firing during the second GO.
  edit.stop();
  // An output of 1 tells the two modes apart: lit under DIRECT, dark under INVERSE.
  EXPECT_EQ(W().link().measurement[M_OUTPUT], 1);
  EXPECT_EQ(Value(W().panels.datap, ui::DATAP_LED), 1);

  // The second run needs a stop of its own, since the edit timer no longer provides one.
  QTimer::singleShot(100, [this] { platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT); });
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  EXPECT_EQ(Value(W().panels.datap, ui::DATAP_LED), 0);  // the next GO read INVERSE
}

TEST_F(Monitor, GoWithoutALinkEndsInTimeout) {
  ChooseInterface(RS232);  // nothing opened
  W().link().settings.comPort = 40;
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "TIMEOUT");
  EXPECT_TRUE(ConnectionPageShown());
  // GO must be usable again after a failed run, or the user could not retry.
  EXPECT_EQ(Dimmed(W().panels.mainp, ui::MAINP_GO), 0);
}

// `live` holds the two ends of the latest segment. Each point moves the old end to index 0 and
// stores the new one at index 1; the first point after a reset fills both, giving a segment of no
// length at x = 0.
TEST_F(Monitor, GraphPointsJoinUpUntilAReset) {
  auto point = [this](std::uint16_t raw, std::uint16_t temp) {
    W().link().measurement[M_RAW] = raw;
    W().link().measurement[M_TEMP] = temp;
    W().graph.PlotSignalGraph();
  };
  const int p = W().panels.graphp;
  point(100, 2600);  // first point: a line of zero length at x = 0
  EXPECT_EQ(Value(p, ui::GRAPHP_RAW), 100);
  EXPECT_EQ(Value(p, ui::GRAPHP_TEMP), 2600);
  EXPECT_EQ((std::vector<int>{W().graph.live.x[0], W().graph.live.x[1], W().graph.live.raw[0], W().graph.live.raw[1]}),
            (std::vector<int>{0, 0, 100, 100}));
  point(200, 2610);  // second point: one segment from x = 0 to x = 1
  EXPECT_EQ((std::vector<int>{W().graph.live.x[0], W().graph.live.x[1], W().graph.live.raw[0], W().graph.live.raw[1]}),
            (std::vector<int>{0, 1, 100, 200}));
  // Together with the two points above this makes 100, which the counter and both graphs must
  // agree on.
  for (int i = 0; i < 98; ++i) point(static_cast<std::uint16_t>(300 + i), 2620);
  EXPECT_EQ(W().graph.live.sampleCounter, 100);
  // One line per graph grows by one point a sample, the first included: each sample is one point.
  EXPECT_EQ(platform::GraphPointCount(p, ui::GRAPHP_RAW_GRAPH), 100);
  EXPECT_EQ(platform::GraphPointCount(p, ui::GRAPHP_TEMP_GRAPH), 100);

  W().graph.ResetSignalGraph();
  EXPECT_EQ(platform::GraphPointCount(p, ui::GRAPHP_RAW_GRAPH), 0);
  point(5, 6);
  // Both ends are back at x = 0 and the raw value is the new 5, so the reset line does not join up
  // with the last point before it.
  EXPECT_EQ((std::vector<int>{W().graph.live.x[0], W().graph.live.x[1], W().graph.live.raw[0]}), (std::vector<int>{0, 0, 5}));

  // The counter wraps from 65535 to 0.
  W().graph.live.sampleCounter = 65535;
  // The counter has 16 bits, so 65535 + 1 gives 0.
  point(7, 8);
  EXPECT_EQ(W().graph.live.sampleCounter, 0);
}

TEST_F(Monitor, SignalSelectorAndPageButtons) {
  struct Row {
    int signal;
    int raw, temp;
  } rows[] = {{1, 0, 1}, {0, 1, 0}, {9, 1, 0}};
  // Signal 1 shows the temperature graph. Both 0 and the unlisted 9 show the raw graph, so an
  // unexpected selector value still leaves one graph visible.
  for (const auto& r : rows) {
    platform::SetCtrlVal(W().panels.graphp, ui::GRAPHP_SIGNAL, r.signal);
    platform::FireCtrlEvent(W().panels.graphp, ui::GRAPHP_SIGNAL, platform::EVENT_COMMIT);
    int raw = -1, temp = -1;
    platform::GetCtrlAttribute(W().panels.graphp, ui::GRAPHP_RAW_GRAPH, platform::CtrlAttr::Visible, raw);
    platform::GetCtrlAttribute(W().panels.graphp, ui::GRAPHP_TEMP_GRAPH, platform::CtrlAttr::Visible, temp);
    EXPECT_EQ(raw, r.raw) << r.signal;
    EXPECT_EQ(temp, r.temp) << r.signal;
  }
  // The graph page takes the place of the data page, and closing it brings the data page back;
  // both panels are checked each time because just one of them may be shown.
  platform::FireCtrlEvent(W().panels.datap, ui::DATAP_SHOW_GRAPH, platform::EVENT_COMMIT);
  EXPECT_TRUE(PanelShown(W().panels.graphp));
  EXPECT_FALSE(PanelShown(W().panels.datap));
  platform::FireCtrlEvent(W().panels.graphp, ui::GRAPHP_CLOSE, platform::EVENT_COMMIT);
  EXPECT_TRUE(PanelShown(W().panels.datap));
  EXPECT_FALSE(PanelShown(W().panels.graphp));
}

}  // namespace
