// Display fields and charts that the program writes per frame: the screen follows at most about
// 30 times a second and not while hidden, yet always ends on the newest value, and a panel shown
// again draws at once from what it kept.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <functional>
#include <qcustomplot.h>

#include "panel_fixture.h"
#include "platform/panels/chart_controls.h"
#include "platform/panels/panel_registry.h"
#include "platform/runtime/pump.h"

using namespace platform;

namespace {

constexpr int kLed = 6, kChart = 7, kGraph = 8, kStatus = 10;

// The mouse and the wheel on a chart: its readout and view follow every event.
void MoveOver(int panel, int control, int k) {
  QWidget* w = detail::FindControl(panel, control);
  const QPointF at(40 + k % 100, w->height() / 2);
  QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}
void WheelOver(int panel, int control, int k) {
  QWidget* w = detail::FindControl(panel, control);
  const QPointF at(w->width() / 2, w->height() / 2);
  QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, k % 2 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class Displays : public testsupport::PanelTest {
 protected:
  // One pass of the event pump that never sleeps: a stream that keeps the loop busy.
  static void Pass() { ProcessSystemEventsUntil(Timer()); }
  std::uint16_t shownNumber(const char* name) { return static_cast<std::uint16_t>(widget<QLabel>(name)->text().toInt()); }
};

struct Burst {
  const char* name;
  const char* widgetName;
  std::function<void(int panel, int k)> write;  // the k-th write of the burst
};

const Burst kBursts[] = {
    {"NumberField", "Status", [](int p, int k) { SetCtrlVal(p, kStatus, 1000 + k); }},
    {"Led", "Led", [](int p, int k) { SetCtrlVal(p, kLed, k % 2); }},
    {"StripChart", "Chart",
     [](int p, int k) {
       const double v[2] = {static_cast<double>(k), static_cast<double>(2 * k)};
       PlotStripChart(p, kChart, v);
     }},
    {"Graph", "Graph",
     [](int p, int k) {
       const std::uint16_t x[2] = {static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(k + 1)};
       const std::uint16_t y[2] = {static_cast<std::uint16_t>(k % 7), static_cast<std::uint16_t>((k + 1) % 7)};
       PlotXY(p, kGraph, x, y, 0x00FF00);
     }},
};

// What the user does to a chart as fast as the mouse reports it.
const Burst kGestures[] = {
    {"MouseOverStripChart", "Chart", [](int p, int k) { MoveOver(p, kChart, k); }},
    {"WheelOnGraph", "Graph", [](int p, int k) { WheelOver(p, kGraph, k); }},
};

class DisplayBursts : public Displays, public ::testing::WithParamInterface<Burst> {
 protected:
  // A burst of 400 writes with the event loop running between them, as in a stream.
  void ExpectPacedRepaints();
};

void DisplayBursts::ExpectPacedRepaints() {
  QWidget* w = widget(GetParam().widgetName);
  ASSERT_NE(w, nullptr);
  PumpFor(0.1);  // the first showing's paints are over
  PaintCounter counter(w);
  const double t0 = Timer();
  constexpr int kWrites = 400;
  for (int k = 0; k < kWrites; ++k) {
    GetParam().write(panel, k);
    Pass();  // the event loop runs between writes, as in a stream
  }
  PumpFor(0.1);  // the last write reaches the screen
  const double elapsed = Timer() - t0;
  EXPECT_GE(counter.paints, 1);
  // A timer paces the repaints: it may fire late on a loaded machine, never early.
  EXPECT_LE(counter.paints, static_cast<int>(elapsed / 0.033) + 3) << kWrites << " writes in " << elapsed << " s";
}

TEST_P(DisplayBursts, RepaintAtMostAboutThirtyTimesASecondWhileShown) { ExpectPacedRepaints(); }

class GestureBursts : public DisplayBursts {};
TEST_P(GestureBursts, RepaintAtMostAboutThirtyTimesASecond) { ExpectPacedRepaints(); }
INSTANTIATE_TEST_SUITE_P(Charts, GestureBursts, ::testing::ValuesIn(kGestures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DisplayBursts, HiddenPanelIsNotDrawnAndDrawsAtOnceWhenShown) {
  QWidget* w = widget(GetParam().widgetName);
  HidePanel(panel);
  PaintCounter counter(w);
  for (int k = 0; k < 50; ++k) {
    GetParam().write(panel, k);
    Pass();
  }
  PumpFor(0.1);
  EXPECT_EQ(counter.paints, 0);
  DisplayPanel(panel);
  EXPECT_TRUE(PumpUntil([&] { return counter.paints > 0; }));
}

INSTANTIATE_TEST_SUITE_P(Controls, DisplayBursts, ::testing::ValuesIn(kBursts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Displays, ReadsSeeTheNewestValueAndTheFieldEndsOnIt) {
  for (int k = 0; k <= 300; ++k) {
    SetCtrlVal(panel, kStatus, 5000 + k);
    double v = 0;
    GetCtrlVal(panel, kStatus, v);
    ASSERT_EQ(v, 5000 + k);  // what the program wrote, before any repaint
    Pass();
  }
  EXPECT_TRUE(PumpUntil([&] { return shownNumber("Status") == 5300; })) << shownNumber("Status");
  std::string text;
  SetCtrlVal(panel, kStatus, 7);
  GetCtrlVal(panel, kStatus, text);  // a read as text sees it too
  EXPECT_EQ(text, "7");
}

TEST_F(Displays, ReadsReportWhatTheFieldWillShow) {
  const struct {
    int control;
    double written, read;
  } rows[] = {{kStatus, 4095, 4095},       {kStatus, -2, -2},  {kStatus, 3.14159265, 3.14159},
              {kStatus, 65535, 65535},     {kLed, 5, 1},       {kLed, 0, 0}, {kLed, 1, 1}};
  for (const auto& r : rows) {
    SetCtrlVal(panel, r.control, r.written);
    double before = 0, after = 0;
    GetCtrlVal(panel, r.control, before);  // still waiting for the next tick
    PumpFor(0.1);
    GetCtrlVal(panel, r.control, after);  // read back from the field itself
    EXPECT_DOUBLE_EQ(before, r.read) << r.written;
    EXPECT_DOUBLE_EQ(after, r.read) << r.written;
  }
}

TEST_F(Displays, FieldShownAgainTakesItsNewestValueBeforeItsFirstPaint) {
  SetCtrlVal(panel, kStatus, 1);
  PumpUntil([&] { return shownNumber("Status") == 1; });
  HidePanel(panel);
  for (int k = 2; k <= 40; ++k) {
    SetCtrlVal(panel, kStatus, k);
    Pass();
  }
  PumpFor(0.1);
  EXPECT_EQ(shownNumber("Status"), 1);  // not laid out while nobody can see it
  DisplayPanel(panel);
  EXPECT_EQ(shownNumber("Status"), 40);  // no pump in between: the show itself brought it
}

TEST_F(Displays, TextWrittenAfterANumberIsNotOverwrittenByIt) {
  SetCtrlVal(panel, kStatus, 12);
  SetCtrlVal(panel, kStatus, "READY");
  PumpFor(0.1);
  EXPECT_EQ(widget<QLabel>("Status")->text(), "READY");
}

TEST_F(Displays, GraphKeepsEveryPointWhileHidden) {
  HidePanel(panel);
  int replots = 0;
  auto* plot = widget<QCustomPlot>("Graph");
  QObject::connect(plot, &QCustomPlot::afterReplot, [&] { ++replots; });
  for (int k = 0; k < 100; ++k) {
    kBursts[3].write(panel, k);
    Pass();
  }
  PumpFor(0.1);
  EXPECT_EQ(replots, 0);
  EXPECT_EQ(GraphPointCount(panel, kGraph), 101);
  DisplayPanel(panel);
  EXPECT_TRUE(PumpUntil([&] { return replots > 0; }));
  EXPECT_EQ(GraphPointCount(panel, kGraph), 101);
}

}  // namespace
