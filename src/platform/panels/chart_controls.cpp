/*
 * Lets a program drive the charts of a panel by panel and control number. Each function looks the
 * control up anew, casts it to the chart class it needs and hands the call on; no state is kept
 * here between calls. The answer is -2 when the cast yields null, which is tested first, and -3
 * when an argument is refused or an export fails. Points, traces and plots need the strip chart or
 * the graph itself, while the settings both share go through ChartBase.
 */
#include "platform/panels/chart_controls.h"

#include "platform/charts/widgets.h"
#include "platform/panels/panel_registry.h"

namespace platform {

using detail::FindControl;
using detail::Graph;
using detail::StripChart;

int PlotStripChart(int panel, int control, std::span<const double> values, std::size_t measured) {
  auto* chart = dynamic_cast<StripChart*>(FindControl(panel, control));
  if (!chart) return -2;
  chart->append(values.data(), values.size(), measured);
  return 0;
}

int PlotStripChartOutput(int panel, int control, std::span<const OutputSample> samples) {
  auto* chart = dynamic_cast<StripChart*>(FindControl(panel, control));
  if (!chart) return -2;
  chart->setOutputs(samples);
  return 0;
}

int SetAxisScalingMode(int panel, int control, Axis axis, AxisScaling mode, double min,
                       double max) {
  auto* chart = dynamic_cast<detail::ChartBase*>(FindControl(panel, control));
  if (!chart) return -2;
  QCPAxis* a = axis == Axis::Left ? chart->yAxis : chart->xAxis;
  // A manual range can be handed over even while the user holds a view, because the chart keeps it
  // for later. Rescaling acts on the axes at once and would replace the held view, so it is left
  // out then.
  if (mode == AxisScaling::Manual) {
    chart->setDataRange(a, min, max);
  } else if (!chart->viewHeld()) {
    chart->rescaleAxes();
  }
  chart->requestReplot();
  return 0;
}

int SetTraceAttribute(int panel, int control, int trace, TraceAttr attr, int value) {
  auto* chart = dynamic_cast<StripChart*>(FindControl(panel, control));
  if (!chart) return -2;
  QCPGraph* g = chart->trace(trace);
  if (!g) return -3;
  // The pen is a copy: one attribute changes, the others keep their settings, and setPen puts the
  // whole back. For Visible it goes back unchanged.
  QPen pen = g->pen();
  switch (attr) {
    // The mask drops the top byte, so 0x80FF0000 becomes 0xFF0000, and fromRgb makes the colour
    // opaque.
    case TraceAttr::Color: pen.setColor(QColor::fromRgb(static_cast<QRgb>(value) & 0xFFFFFF)); break;
    case TraceAttr::LineStyle:
      pen.setStyle(value == LINE_DASHED ? Qt::DashLine : value == LINE_DOTTED ? Qt::DotLine : Qt::SolidLine);
      break;
    case TraceAttr::Visible: g->setVisible(value != 0); break;
  }
  g->setPen(pen);
  chart->restyled();
  return 0;
}

int SetTraceName(int panel, int control, int trace, const std::string& name) {
  auto* chart = dynamic_cast<StripChart*>(FindControl(panel, control));
  if (!chart) return -2;
  QCPGraph* g = chart->trace(trace);
  if (!g) return -3;
  g->setName(QString::fromStdString(name));
  chart->restyled();
  return 0;
}

int PlotXY(int panel, int control, const std::uint16_t (&x)[2], const std::uint16_t (&y)[2],
           int color) {
  auto* graph = dynamic_cast<Graph*>(FindControl(panel, control));
  if (!graph) return -2;
  return graph->addSegment(x[0], y[0], x[1], y[1], static_cast<QRgb>(color) & 0xFFFFFF);
}

int PlotGraphOutput(int panel, int control, std::uint16_t x, std::uint16_t state) {
  auto* graph = dynamic_cast<Graph*>(FindControl(panel, control));
  if (!graph) return -2;
  graph->setOutput(x, state);
  return 0;
}

int DeleteGraphPlot(int panel, int control, int plot) {
  auto* graph = dynamic_cast<Graph*>(FindControl(panel, control));
  if (!graph) return -2;
  // Plots cannot be deleted singly: -1 stands for all of them, and another number is refused
  // before anything is removed.
  if (plot != -1) return -3;
  graph->deleteAll();
  return 0;
}

int GraphPointCount(int panel, int control) {
  auto* graph = dynamic_cast<Graph*>(FindControl(panel, control));
  return graph ? graph->pointCount() : -2;
}

int ShowGraphSeries(int panel, int control, std::shared_ptr<const std::vector<double>> timesMs,
                    std::shared_ptr<const std::vector<std::uint16_t>> values, int color) {
  auto* graph = dynamic_cast<Graph*>(FindControl(panel, control));
  if (!graph) return -2;
  // Point i takes its time and its value from the same place in the two vectors, so unequal
  // lengths are refused; two empty vectors pass.
  if (!timesMs || !values || timesMs->size() != values->size()) return -3;
  graph->showSeries(std::move(timesMs), std::move(values), static_cast<QRgb>(color) & 0xFFFFFF);
  return 0;
}

int ShowGraphLive(int panel, int control) {
  auto* graph = dynamic_cast<Graph*>(FindControl(panel, control));
  if (!graph) return -2;
  graph->showLivePlots();
  return 0;
}

int SetChartPrimaryTrace(int panel, int control, const std::string& name) {
  auto* chart = dynamic_cast<detail::ChartBase*>(FindControl(panel, control));
  if (!chart) return -2;
  chart->setPrimaryTrace(QString::fromStdString(name));
  return 0;
}

int SetChartSwitchRule(int panel, int control, SwitchRule rule) {
  auto* chart = dynamic_cast<detail::ChartBase*>(FindControl(panel, control));
  if (!chart) return -2;
  chart->setSwitchRule(std::move(rule));
  return 0;
}

int SetChartTimeAxis(int panel, int control, int on) {
  auto* chart = dynamic_cast<detail::ChartBase*>(FindControl(panel, control));
  if (!chart) return -2;
  chart->setTimeAxis(on != 0);
  return 0;
}

int ExportChart(int panel, int control, const std::filesystem::path& file, const std::string& caption) {
  auto* chart = dynamic_cast<detail::ChartBase*>(FindControl(panel, control));
  if (!chart) return -2;
  // The picture takes the size the chart has at this moment, so the same chart in a larger window
  // can give a larger picture.
  return chart->exportImage(QString::fromStdString(file.string()), chart->width(), chart->height(),
                            QString::fromStdString(caption))
             ? 0
             : -3;
}

}  // namespace platform
