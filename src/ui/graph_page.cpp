#include "graph_page.h"

#include "link/sensor_link.h"
#include "panels.h"
#include "platform/panels/chart_controls.h"
#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "report_on_pages.h"

namespace ui {
namespace {

constexpr int kRawColor = 0x00FF00;
constexpr int kTempColor = 0x008080;

}  // namespace

void SelectGraphSignal() {
  std::uint16_t signal = 0;
  platform::GetCtrlVal(panels.graphp, GRAPHP_SIGNAL, signal);
  platform::SetCtrlAttribute(panels.graphp, GRAPHP_RAW_GRAPH, platform::CtrlAttr::Visible, 0);
  platform::SetCtrlAttribute(panels.graphp, GRAPHP_TEMP_GRAPH, platform::CtrlAttr::Visible, 0);
  const int shown = signal == 1 ? GRAPHP_TEMP_GRAPH : GRAPHP_RAW_GRAPH;
  platform::SetCtrlAttribute(panels.graphp, shown, platform::CtrlAttr::Visible, 1);
}

void ResetSignalGraph() {
  graph.sampleCounter = 0;
  platform::DeleteGraphPlot(panels.graphp, GRAPHP_RAW_GRAPH, -1);
  platform::DeleteGraphPlot(panels.graphp, GRAPHP_TEMP_GRAPH, -1);
  graph.x[0] = graph.x[1] = 0;
}

void PlotSignalGraph() {
  const auto& m = Sensor().measurement;
  const std::uint16_t raw = m[sensorlink::M_RAW], temp = m[sensorlink::M_TEMP];
  platform::SetCtrlVal(panels.graphp, GRAPHP_RAW, raw);
  platform::SetCtrlVal(panels.graphp, GRAPHP_TEMP, temp);
  graph.x[0] = graph.x[1];
  graph.x[1] = graph.sampleCounter;
  graph.raw[0] = graph.raw[1];
  graph.raw[1] = raw;
  graph.temp[0] = graph.temp[1];
  graph.temp[1] = temp;
  if (graph.sampleCounter == 0) {  // the first point after a reset draws no line yet
    graph.raw[0] = raw;
    graph.temp[0] = temp;
  }
  platform::PlotXY(panels.graphp, GRAPHP_RAW_GRAPH, graph.x, graph.raw, kRawColor);
  platform::PlotXY(panels.graphp, GRAPHP_TEMP_GRAPH, graph.x, graph.temp, kTempColor);
  // Beside each point the output state, for the switches the readout counts.
  platform::PlotGraphOutput(panels.graphp, GRAPHP_RAW_GRAPH, graph.x[1], m[sensorlink::M_OUTPUT]);
  platform::PlotGraphOutput(panels.graphp, GRAPHP_TEMP_GRAPH, graph.x[1], m[sensorlink::M_OUTPUT]);
  ++graph.sampleCounter;
}

int CBF_ButtonShowGraph(int, int, int event) {
  if (event == platform::EVENT_COMMIT) {
    platform::DisplayPanel(panels.graphp);
    platform::HidePanel(panels.datap);
  }
  return 0;
}

int CBF_ButtonGpClose(int, int, int event) {
  if (event == platform::EVENT_COMMIT) {
    platform::DisplayPanel(panels.datap);
    platform::HidePanel(panels.graphp);
  }
  return 0;
}

int CBF_EditSignal(int, int, int event) {
  if (event == platform::EVENT_COMMIT) SelectGraphSignal();
  return 0;
}

}  // namespace ui
