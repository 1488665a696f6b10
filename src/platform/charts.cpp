/*
 * Turns panel and control numbers into calls on the chart widgets behind them. Each function looks
 * its control up anew and casts it to the chart type it needs, so a control of another type gives
 * -2 and nothing is changed. No state is kept here: data, ranges and pens live in the widgets.
 */
#include "charts.h"

#include "panel_registry.h"
#include "widgets.h"

namespace platform {

using detail::FindControl;
using detail::Graph;
using detail::StripChart;

int PlotStripChart(int panel, int control, std::span<const double> values) {
  auto* chart = dynamic_cast<StripChart*>(FindControl(panel, control));
  if (!chart) return -2;
  chart->append(values.data(), values.size());
  return 0;
}

int SetAxisScalingMode(int panel, int control, Axis axis, AxisScaling mode, double min,
                       double max) {
  auto* chart = dynamic_cast<detail::ChartBase*>(FindControl(panel, control));
  if (!chart) return -2;
  QCPAxis* a = axis == Axis::Left ? chart->yAxis : chart->xAxis;
  // Only Manual uses axis, min and max; otherwise rescaleAxes fits x and y together.
  if (mode == AxisScaling::Manual)
    a->setRange(min, max);
  else
    chart->rescaleAxes();
  chart->requestReplot();
  return 0;
}

int SetTraceAttribute(int panel, int control, int trace, TraceAttr attr, int value) {
  auto* chart = dynamic_cast<StripChart*>(FindControl(panel, control));
  if (!chart) return -2;
  QCPGraph* g = chart->trace(trace);
  if (!g) return -3;
  // A changed copy of the pen, so colour and line style keep each other's setting; Visible acts on
  // the graph itself.
  QPen pen = g->pen();
  switch (attr) {
    case TraceAttr::Color: pen.setColor(QColor::fromRgb(static_cast<QRgb>(value) & 0xFFFFFF)); break;
    case TraceAttr::LineStyle: pen.setStyle(value == LINE_DASHED ? Qt::DashLine : Qt::SolidLine); break;
    case TraceAttr::Visible: g->setVisible(value != 0); break;
  }
  g->setPen(pen);
  chart->requestReplot();
  return 0;
}

int PlotXY(int panel, int control, const std::uint16_t (&x)[2], const std::uint16_t (&y)[2],
           int color) {
  auto* graph = dynamic_cast<Graph*>(FindControl(panel, control));
  if (!graph) return -2;
  // The mask drops the top byte: 0xFF00FF00 is passed on as 0x00FF00.
  return graph->addSegment(x[0], y[0], x[1], y[1], static_cast<QRgb>(color) & 0xFFFFFF);
}

int DeleteGraphPlot(int panel, int control, int plot) {
  auto* graph = dynamic_cast<Graph*>(FindControl(panel, control));
  if (!graph) return -2;
  // Checked after the lookup, so a wrong control gives -2 whatever plot is.
  if (plot != -1) return -3;
  graph->deleteAll();
  return 0;
}

int GraphPointCount(int panel, int control) {
  auto* graph = dynamic_cast<Graph*>(FindControl(panel, control));
  return graph ? graph->pointCount() : -2;
}

}  // namespace platform
