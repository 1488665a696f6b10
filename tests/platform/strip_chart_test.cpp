// The data page's strip chart is handed its whole history at each sample: 100 slots of six
// interleaved traces that start as zeros. Only the slots that hold a sample are drawn; the others
// are neither points nor lines, and the readout and the cursors do not land on them.
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "platform/charts/widgets.h"
#include "platform/panels/chart_controls.h"
#include "platform/panels/panel_registry.h"
#include "platform/runtime/pump.h"

using namespace platform;

namespace {

constexpr int kChartPanel = 4, kChart = 1, kTraces = 6, kSlots = 100;
const QColor kTraceColor(0xFF, 0x00, 0x00);

// The history as the data page keeps it: newest sample last, zeros where none was taken yet.
class History {
 public:
  void take(int sample) {
    std::move(h_.begin() + kTraces, h_.end(), h_.begin());
    for (int t = 0; t < kTraces; ++t) h_[h_.size() - kTraces + t] = Value(sample, t);
  }
  std::span<const double> values() const { return h_; }
  // Trace t's value at sample `sample` (counted from 1): different for every trace and sample.
  static double Value(int sample, int t) { return 1000.0 * (t + 1) + sample; }

 private:
  std::array<double, kTraces * kSlots> h_{};
};

class StripChartSamples : public ::testing::Test {
 protected:
  void SetUp() override { SetProjectDir(testsupport::Fixture("")); }
  void TearDown() override {
    if (panel > 0) DiscardPanel(panel);
    SetProjectDir({});
  }
  // A fresh data chart, shown and laid out, every trace drawn in one colour to find on screen.
  detail::StripChart* FreshChart() {
    if (panel > 0) DiscardPanel(panel);
    panel = LoadPanel(0, "platform_test.uir", kChartPanel);
    EXPECT_GT(panel, 0);
    DisplayPanel(panel);
    ProcessSystemEvents();
    auto* chart = dynamic_cast<detail::StripChart*>(detail::FindControl(panel, kChart));
    EXPECT_NE(chart, nullptr);
    if (!chart) return nullptr;
    for (int t = 1; t <= kTraces; ++t) SetTraceAttribute(panel, kChart, t, TraceAttr::Color, 0xFF0000);
    SetAxisScalingMode(panel, kChart, Axis::Left, AxisScaling::Manual, -1000, 7000);  // zeros drawn would show
    return chart;
  }
  // Pixels of the traces' colour in the plot left of pixel column `edge`, and from it on.
  static std::pair<int, int> TracePixels(detail::StripChart* chart, int edge) {
    const QImage image = chart->toPixmap(chart->width(), chart->height(), 1.0).toImage();
    const QRect plot = chart->axisRect()->rect().adjusted(2, 2, -2, -2);
    int left = 0, right = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
      for (int x = plot.left(); x <= plot.right(); ++x)
        if (image.pixelColor(x, y) == kTraceColor) ++(x < edge ? left : right);
    return {left, right};
  }
  // The pixel of slot x in the middle of the plot (the newest slot lies on its right edge).
  static QPoint PixelOf(detail::StripChart* chart, double x) {
    const QRect plot = chart->axisRect()->rect();
    return QPoint(std::clamp(static_cast<int>(chart->xAxis->coordToPixel(x)), plot.left(), plot.right()),
                  plot.center().y());
  }
  static QString ReadoutAt(detail::StripChart* chart, double x) {
    const QPointF at = PixelOf(chart, x);
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &move);
    return chart->readoutText();
  }

  int panel = 0;
};

TEST_F(StripChartSamples, OnlySlotsThatHoldASampleAreDrawnAndRead) {
  for (const int taken : {0, 1, 99, 100, 250}) {
    SCOPED_TRACE("samples taken: " + std::to_string(taken));
    detail::StripChart* chart = FreshChart();
    ASSERT_NE(chart, nullptr);
    History history;
    // Plotted as the data page plots: the whole history after each sample, and before the first.
    ASSERT_EQ(PlotStripChart(panel, kChart, history.values(), 0), 0);
    for (int s = 1; s <= taken; ++s) {
      history.take(s);
      ASSERT_EQ(PlotStripChart(panel, kChart, history.values(), static_cast<std::size_t>(std::min(s, kSlots))), 0);
    }
    PumpFor(0.1);  // the display tick draws
    chart->replot(QCustomPlot::rpImmediateRefresh);
    const int measured = std::min(taken, kSlots), first = kSlots - measured;

    // What the traces hold: a gap (NaN) in every slot without a sample, the sample in every other.
    for (int t = 0; t < kTraces; ++t) {
      const auto& data = *chart->graph(t)->data();
      ASSERT_EQ(data.size(), kSlots);
      int wrong = 0;
      for (int x = 0; x < kSlots; ++x) {
        const double drawn = data.at(x)->value;
        if (x < first)
          wrong += !std::isnan(drawn);
        else
          wrong += drawn != History::Value(taken - (kSlots - 1 - x), t);
      }
      EXPECT_EQ(wrong, 0) << "trace " << t + 1;
    }

    // What the screen shows: nothing left of the oldest sample, the samples (a lone one as a mark).
    const int edge = measured ? static_cast<int>(chart->xAxis->coordToPixel(first)) - 4 : chart->width();
    const auto [beforeSamples, atSamples] = TracePixels(chart, edge);
    EXPECT_EQ(beforeSamples, 0);
    EXPECT_EQ(atSamples > 0, measured > 0) << atSamples;

    // The readout reads only a slot with a sample, and a cursor lands on the nearest one, or not at all.
    EXPECT_EQ(ReadoutAt(chart, 0).contains("at #"), measured == kSlots) << ReadoutAt(chart, 0).toStdString();
    if (measured) {
      const QString newest = ReadoutAt(chart, kSlots - 1);
      EXPECT_TRUE(newest.contains("RAW " + QString::number(History::Value(taken, 1)))) << newest.toStdString();
    }
    QTest::mouseClick(chart, Qt::LeftButton, Qt::ControlModifier, PixelOf(chart, 0));
    if (measured)
      EXPECT_EQ(chart->cursorX(1), first);
    else
      EXPECT_TRUE(std::isnan(chart->cursorX(1))) << chart->cursorX(1);
  }
}

}  // namespace
