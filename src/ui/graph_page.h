// The signal graph page: RAW and TEMP of recorded samples, one graph each; a record file opened on
// it, the time axis, and the charts exported as PNG or SVG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ui {

class Window;

// The live graphs' newest two points.
struct GraphState {
  std::uint16_t sampleCounter = 0;  // x of the next point; wraps from 65535 to 0
  std::uint16_t x[2] = {0, 0};      // element 0 the previous point, 1 the newest
  std::uint16_t raw[2] = {0, 0};
  std::uint16_t temp[2] = {0, 0};
};

class GraphPage {
 public:
  explicit GraphPage(Window& window) : w_(window) {}

  void SelectGraphSignal();
  void ResetSignalGraph();
  // Adds RAW (M0) and TEMP (M15) of the MeasurementBlock as the next point, with its output state
  // (M1).
  void PlotSignalGraph();
  // Opens `file` on the graph page; false (and the user told why) when nothing of it can be shown.
  bool OpenRecordOnGraph(const std::filesystem::path& file);
  // Back to the live graphs.
  void ShowLiveGraph();

  int CBF_ButtonShowGraph(int panel, int control, int event);
  int CBF_ButtonGpClose(int panel, int control, int event);
  int CBF_EditSignal(int panel, int control, int event);
  int CBF_ButtonOpenRecord(int panel, int control, int event);
  int CBF_ButtonGraphLive(int panel, int control, int event);
  int CBF_EditTimeAxis(int panel, int control, int event);
  int CBF_ButtonExportGraph(int panel, int control, int event);
  int CBF_ButtonExportChart(int panel, int control, int event);

  GraphState live;

 private:
  std::string Caption();
  void ExportChartOf(int panel, int control);

  Window& w_;
  std::filesystem::path openFolder_;    // where the last record file was opened; empty: the record path's
  std::filesystem::path exportFolder_;  // where the last picture went; empty: the program directory
  std::string shownFile_;               // the record file the graph page shows; empty while live
  std::string shownFileSpan_;           // its first and last record's time
};

}  // namespace ui
