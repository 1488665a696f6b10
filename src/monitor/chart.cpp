/*
 * Keeps a rolling history of samples and hands it to a strip chart. ComputeThresholdLines appends
 * a measurement and the lines derived from it to the ChartHistory it is given; PlotChart later
 * reads that same state, first taking the Y range from ChartRange. PrepareStripChart registers
 * SwitchesOf as the chart's switch rule, which counts through CountSwitch.
 */
#include "chart.h"

#include <algorithm>

#include "link/sensor_link.h"
#include "platform/panels/chart_controls.h"
#include "platform/runtime/services.h"

namespace monitor {

void ComputeThresholdLines(ChartHistory& state, const ThresholdSettings& settings,
                           const std::array<std::uint16_t, sensorlink::ParameterCount>& m,
                           std::optional<std::uint16_t> linesRef) {
  const Lines l = ThresholdLines(settings, linesRef.value_or(m[sensorlink::M_REF]));
  auto& h = state.chartHistory;
  // Moves the history one sample towards the front: the oldest six values drop out and the last
  // six slots are overwritten below.
  platform::Shift(h, -kTraces);
  const double sample[kTraces] = {static_cast<double>(m[sensorlink::M_REF]),
                                  static_cast<double>(m[sensorlink::M_RAW]),
                                  static_cast<double>(l.th1), static_cast<double>(l.th2),
                                  static_cast<double>(l.hy1), static_cast<double>(l.hy2)};
  std::copy(std::begin(sample), std::end(sample), h.end() - kTraces);
  auto& out = state.outputHistory;
  if (out.size() >= static_cast<std::size_t>(kSamples)) out.erase(out.begin());
  out.push_back({m[sensorlink::M_OUTPUT], static_cast<double>(platform::WallClockMs()), ++state.samplesTaken});
}

void PrepareStripChart(int panel, int chart) {
  platform::SetChartPrimaryTrace(panel, chart, "RAW");
  platform::SetChartSwitchRule(panel, chart, SwitchesOf);
  platform::SetAxisScalingMode(panel, chart, platform::Axis::Left, platform::AxisScaling::Manual, 0.0, 4096.0);
}

platform::SwitchSummary SwitchesOf(std::span<const platform::OutputSample> samples) {
  // Starts from a fresh count on each call. States 0, 1, 1, 0 at 0, 100, 200 and 400 ms give 2
  // switches, 0.3 s apart.
  SwitchCount count;
  for (const platform::OutputSample& s : samples) CountSwitch(count, s.state, s.timeMs / 1000.0);
  return {count.switches, count.shortestBetween};
}

void ChartRange(const ChartHistory& state, double& min, double& max) {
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
  // Values from 1000 to 1500 give 975 to 1525; a lowest value of 10 gives 0, not -15.
  min = std::max(0.0, min - 25.0);
  max += 25.0;
}

void PlotChart(const ChartHistory& state, int panel, int chart) {
  double min = 0, max = 0;
  ChartRange(state, min, max);
  platform::SetAxisScalingMode(panel, chart, platform::Axis::Left,
                               platform::AxisScaling::Manual, min, max);
  // samplesTaken keeps growing past the history's size, so it is capped: after 250 samples the
  // chart is told 100.
  platform::PlotStripChart(panel, chart, state.chartHistory, std::min<std::uint64_t>(state.samplesTaken, kSamples));
  platform::PlotStripChartOutput(panel, chart, state.outputHistory);
}

void RestoreChartTraces(int panel, int chart) {
  for (int trace = 1; trace <= kTraces; ++trace)
    platform::SetTraceAttribute(panel, chart, trace, platform::TraceAttr::Visible, 1);
}

}  // namespace monitor
