// Threshold lines and the strip chart's history: 100 samples of six interleaved traces.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/sensor_link.h"
#include "lines.h"
#include "platform/panels/chart_controls.h"
#include "reserve.h"

namespace monitor {

constexpr int kTraces = 6;       // REF, RAW, TH1, TH2, HY1, HY2
constexpr int kSamples = 100;
constexpr int kHistory = kTraces * kSamples;

// The data page's history and what the strip chart makes of it; one per window.
struct ChartHistory {
  std::array<double, kHistory> chartHistory{};  // newest sample last, never cleared
  // M1 and the arrival of the newest samples, up to kSamples, oldest first: the chart's readout
  // counts the output's switches from them. Kept apart so the history stays as it is.
  std::vector<platform::OutputSample> outputHistory;
  std::uint16_t autoZoomFlag = 0;               // 1: automatic Y range, else 0..4096
  SwitchingWatch switching;                     // the data page's samples since its loop started
  std::uint64_t samplesTaken = 0;               // samples in the history since the start
};

// Makes a strip chart the data page's: RAW its primary trace, the RAW scale 0-4096 its range until
// the first sample, and the output's switches counted by the data page's rule.
void PrepareStripChart(int panel, int chart);
// The switches of output samples, by the rule the data page counts its own by.
platform::SwitchSummary SwitchesOf(std::span<const platform::OutputSample> samples);

// Appends one sample (a MeasurementBlock) to the history, with the lines of P7, P12 and P13 of
// `parameters`, and its output state to the output history.
// The lines are drawn around `linesRef`; none: the measured REF.
void ComputeThresholdLines(ChartHistory& history, const ThresholdSettings& settings,
                           const std::array<std::uint16_t, sensorlink::ParameterCount>& measurement,
                           std::optional<std::uint16_t> linesRef = std::nullopt);
// Sets the strip chart's Y range and hands it the whole history and the output history.
void PlotChart(const ChartHistory& history, int panel, int chart);
// The Y range PlotChart chooses.
void ChartRange(const ChartHistory& history, double& min, double& max);
// The main window was resized.
void RestoreChartTraces(int panel, int chart);

}  // namespace monitor
