// Strip chart and XY graph controls. Plot calls hand the data over; the repaint follows in the
// event pump, at most about 30 times a second, and only once the chart is shown.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

enum class Axis { Left, Bottom };
enum class AxisScaling { Manual, Auto };
enum class TraceAttr { Color, LineStyle, Visible };
constexpr int LINE_SOLID = 0;
constexpr int LINE_DASHED = 1;

// Appends points to a strip chart: values interleaved by trace (trace 1 first), so a call with
// n * traces values adds n points to every trace. The chart keeps its points-per-screen newest.
int PlotStripChart(int panel, int control, std::span<const double> values);
int SetAxisScalingMode(int panel, int control, Axis axis, AxisScaling mode, double min, double max);
// Traces are numbered from 1.
int SetTraceAttribute(int panel, int control, int trace, TraceAttr attr, int value);

// Adds the segment (x[0], y[0]) - (x[1], y[1]) to a graph in the given colour (0xRRGGBB). Segments
// of one colour that join up form one line. Returns a positive plot handle.
int PlotXY(int panel, int control, const std::uint16_t (&x)[2], const std::uint16_t (&y)[2],
           int color);
// Removes every plot of the graph; plot must be -1 (all), any other value is refused.
int DeleteGraphPlot(int panel, int control, int plot);

// Number of points a graph holds, over all its plots (for tests and benchmarks).
int GraphPointCount(int panel, int control);

}  // namespace platform
