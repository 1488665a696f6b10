// What the charts draw and the picture of a series drawn without a window: the types the chart
// controls and the offscreen picture share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class Axis { Left, Bottom };
enum class AxisScaling { Manual, Auto };
enum class TraceAttr { Color, LineStyle, Visible };
constexpr int LINE_SOLID = 0;
constexpr int LINE_DASHED = 1;
constexpr int LINE_DOTTED = 2;

// The output state of a sample as the sensor reports it, and when the sample arrived (ms since
// the epoch): what the readout counts the output's switches from. `number` counts the samples of
// the chart (0: not counted): by it the chart's cursors keep to their samples as they scroll.
struct OutputSample {
  std::uint16_t state = 0;
  double timeMs = 0;
  std::uint64_t number = 0;
};
// How often an output switched over a stretch of samples, and the seconds between the two closest
// switches: the program's rule, which the readout applies to the samples between its cursors.
struct SwitchSummary {
  long switches = 0;
  std::optional<double> shortestBetween;
};
using SwitchRule = std::function<SwitchSummary(std::span<const OutputSample>)>;
// The same picture without a window: a series drawn as the graph page draws a file, from point
// `from` to `to` (inclusive), into a .png or .svg file, whole or not at all. Negative when it
// cannot be written, errno then holding the system's reason.
struct SeriesPicture {
  std::shared_ptr<const std::vector<double>> timesMs;
  std::shared_ptr<const std::vector<std::uint16_t>> values;
  int color = 0;
  std::string name;    // legend
  std::string yLabel;  // axis title
  std::string caption;
  long from = 0, to = -1;  // to -1: the last point
  int width = 1000, height = 600;
};
int DrawSeriesPicture(const SeriesPicture& picture, const std::filesystem::path& file);

}  // namespace platform
