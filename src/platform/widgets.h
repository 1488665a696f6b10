// Custom controls the resource file can name: an LED, a strip chart and an XY graph.
#pragma once

#include <QWidget>
#include <functional>
#include <qcustomplot.h>
#include <vector>

namespace platform::detail {

// Runs `draw` at the next display tick, unless `owner` is gone by then. Ticks come at most about 30
// times a second and are shared by every display, so the window repaints once per tick however
// many fields and charts changed.
void AtNextDisplayTick(QObject* owner, std::function<void()> draw);

class Led : public QWidget {
 public:
  explicit Led(QWidget* parent = nullptr);
  bool isOn() const { return on_; }
  void setOn(bool on);
  QSize sizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool on_ = false;
};

// Repaints are asked for with requestReplot(); they happen in the event pump, about 30 per second
// at most, and not while the chart is hidden (it draws when shown again).
class ChartBase : public QCustomPlot {
 public:
  explicit ChartBase(QWidget* parent);
  void requestReplot();

 protected:
  virtual void redraw() { replot(QCustomPlot::rpQueuedRefresh); }
  // Axis titles from the resource file's "xLabel" and "yLabel", set before the first showing.
  void showEvent(QShowEvent* e) override;

 private:
  bool scheduled_ = false;
  bool stale_ = false;  // data arrived while hidden
};

// Traces of a fixed number of points that scroll as points are appended. The resource file sets
// the dynamic properties "traces" (default 6) and "pointsPerScreen" (default 100), and the traces'
// looks and legend names ("traceNames"; "-" leaves a trace out of the legend).
class StripChart : public ChartBase {
 public:
  explicit StripChart(QWidget* parent = nullptr);
  void append(const double* values, std::size_t count);
  QCPGraph* trace(int number);  // from 1; nullptr outside

 protected:
  // Only the traces' own layer is redrawn while the axes stay as they were.
  void redraw() override;
  void showEvent(QShowEvent* e) override;

 private:
  void ensureTraces();
  std::vector<std::vector<double>> history_;  // per trace, newest last
  QCPLayer* tracesLayer_ = nullptr;
  QCPRange drawnRange_;
};

// XY segments; segments of one colour that join up extend one line, so appending costs the same
// however long the run. A line is a graph of rising x (drawn with adaptive sampling, so a repaint
// stays cheap); a segment that goes back in x starts a new piece.
// Memory stays bounded however long the run: the newest points are kept one by one, up to
// kFullPoints; older pieces are folded into an envelope that keeps the lowest and highest y of every
// kEnvelopeStep x values, drawn as a line through both, so every extreme stays on screen. The step
// is finer than a pixel until the x range exceeds 16 times the graph's width (x are 0-65535 from
// PlotXY, the graph page's graphs about 480 pixels wide), and the envelope holds at most 4 096 pairs.
class Graph : public ChartBase {
 public:
  static constexpr int kFullPoints = 1 << 15;
  static constexpr int kEnvelopeStep = 16;
  explicit Graph(QWidget* parent = nullptr);
  int addSegment(double x0, double y0, double x1, double y1, QRgb color);
  void deleteAll();
  int pointCount() const;

 private:
  struct Series {
    QRgb color;
    QCPGraph* envelope;             // per step, the lowest y and then the highest; nullptr until needed
    std::vector<QCPGraph*> pieces;  // point by point, newest last
    double lastX, lastY;
  };
  QCPGraph* newGraph(const Series& s);
  // Starts a piece, folding the oldest ones into the envelope while the pieces hold too many points.
  QCPGraph* newPiece(Series& s);
  void fold(Series& s, QCPGraph* piece);
  std::vector<Series> series_;
  bool haveRange_ = false;
  double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

}  // namespace platform::detail
