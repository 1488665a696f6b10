#include "chart.h"

#include <algorithm>

#include "link/sensor_link.h"
#include "platform/charts.h"
#include "platform/services.h"

namespace monitor {
namespace {

// Sums and differences keep their low 16 bits, as signed 16-bit values.
std::int16_t Wrap(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }
std::int16_t AtLeastZero(std::int16_t v) { return v < 0 ? std::int16_t{0} : v; }
std::int16_t AtMost4095(std::int16_t v) { return v > 4095 ? std::int16_t{4095} : v; }

}  // namespace

Lines ThresholdLines(std::uint16_t mode, std::uint16_t ref, std::uint16_t tol, std::uint16_t hys) {
  Lines l{};
  if (mode == 0) {  // LOW
    l.th1 = AtLeastZero(Wrap(ref - tol));
    l.th2 = l.th1;
    l.hy1 = AtMost4095(Wrap(l.th1 + hys));
    l.hy2 = l.hy1;
  } else if (mode == 1) {  // HI
    l.th1 = AtMost4095(Wrap(ref + tol));
    l.th2 = l.th1;
    l.hy1 = AtLeastZero(Wrap(l.th1 - hys));
    l.hy2 = l.hy1;
  } else {  // WIN: form both, then clamp TH1, then TH2; the same for the hysteresis lines
    l.th1 = Wrap(ref + tol);
    l.th2 = Wrap(ref - tol);
    l.th1 = AtMost4095(l.th1);
    l.th2 = AtLeastZero(l.th2);
    l.hy1 = Wrap(l.th1 - hys);
    l.hy2 = Wrap(l.th2 + hys);
    l.hy1 = AtLeastZero(l.hy1);
    l.hy2 = AtMost4095(l.hy2);
  }
  return l;
}

void ComputeThresholdLines() {
  const auto& p = sensorlink::state.parameters;
  const auto& m = sensorlink::state.measurement;
  const Lines l = ThresholdLines(p[7], m[sensorlink::M_REF], p[12], p[13]);
  auto& h = state.chartHistory;
  platform::Shift(h, -kTraces);
  const double sample[kTraces] = {static_cast<double>(m[sensorlink::M_REF]),
                                  static_cast<double>(m[sensorlink::M_RAW]),
                                  static_cast<double>(l.th1), static_cast<double>(l.th2),
                                  static_cast<double>(l.hy1), static_cast<double>(l.hy2)};
  std::copy(std::begin(sample), std::end(sample), h.end() - kTraces);
}

void ChartRange(double& min, double& max) {
  if (state.autoZoomFlag != 1) {
    min = 0.0;
    max = 4096.0;
    return;
  }
  min = 10000.0;
  max = 0.0;
  for (double v : state.chartHistory) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  min = std::max(0.0, min - 25.0);
  max += 25.0;
}

void PlotChart(int panel, int chart) {
  double min = 0, max = 0;
  ChartRange(min, max);
  platform::SetAxisScalingMode(panel, chart, platform::Axis::Left,
                               platform::AxisScaling::Manual, min, max);
  platform::PlotStripChart(panel, chart, state.chartHistory);
}

void RestoreChartTraces(int panel, int chart) {
  for (int trace = 1; trace <= kTraces; ++trace)
    platform::SetTraceAttribute(panel, chart, trace, platform::TraceAttr::Visible, 1);
}

}  // namespace monitor
