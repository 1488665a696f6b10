// Strip chart and XY graph controls on the panels, addressed by panel and control. Plot calls
// hand the data over; the repaint follows in the event pump, at most about 30 times a second, and
// only once the chart is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/charts/charts.h"

namespace platform {

// Appends points to a strip chart: values interleaved by trace (trace 1 first), so a call with
// n * traces values adds n points to every trace. The chart keeps its points-per-screen newest.
// `measured` is how many of the chart's newest points, these included, hold a sample: the older ones
// (the zeros a history starts with) are not drawn, and the readout and cursors do not land on them.
constexpr std::size_t ALL_MEASURED = static_cast<std::size_t>(-1);
int PlotStripChart(int panel, int control, std::span<const double> values,
                   std::size_t measured = ALL_MEASURED);
// Hands a strip chart the output state of its newest samples, oldest first: the last belongs to
// the newest point. Points older than the first have none.
int PlotStripChartOutput(int panel, int control, std::span<const OutputSample> samples);
int SetAxisScalingMode(int panel, int control, Axis axis, AxisScaling mode, double min, double max);
// Traces are numbered from 1.
int SetTraceAttribute(int panel, int control, int trace, TraceAttr attr, int value);
// The name the legend and the readout give a trace.
int SetTraceName(int panel, int control, int trace, const std::string& name);

// Adds the segment (x[0], y[0]) - (x[1], y[1]) to a graph in the given colour (0xRRGGBB). Segments
// of one colour that join up form one line. Returns a positive plot handle.
int PlotXY(int panel, int control, const std::uint16_t (&x)[2], const std::uint16_t (&y)[2],
           int color);
// The output state of the graph's point at x, which arrived with its last PlotXY.
int PlotGraphOutput(int panel, int control, std::uint16_t x, std::uint16_t state);
// Removes every plot of the graph; plot must be -1 (all), any other value is refused.
int DeleteGraphPlot(int panel, int control, int plot);

// Shows a whole series on a graph instead of its live plots (point i at x = i, with its time in ms
// since the epoch); the live plots keep receiving points unseen. ShowGraphLive brings them back.
int ShowGraphSeries(int panel, int control, std::shared_ptr<const std::vector<double>> timesMs,
                    std::shared_ptr<const std::vector<std::uint16_t>> values, int color);
int ShowGraphLive(int panel, int control);
// The trace the readout's values and statistics are about (the first named one when none is set),
// and the rule by which its statistics count the output's switches (none: not counted).
int SetChartPrimaryTrace(int panel, int control, const std::string& name);
int SetChartSwitchRule(int panel, int control, SwitchRule rule);
// 1: the x axis shows the time of each point; 0: its number.
int SetChartTimeAxis(int panel, int control, int on);
// The chart as shown, with legend, axis titles and the caption, into a .png or .svg file of the
// chart's size on screen, whole or not at all; negative when it cannot be written, errno then
// holding the system's reason.
int ExportChart(int panel, int control, const std::filesystem::path& file, const std::string& caption);

// Number of points a graph holds, over all its plots (for tests and benchmarks).
int GraphPointCount(int panel, int control);

}  // namespace platform
