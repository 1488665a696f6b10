// Custom controls the resource file can name: an LED, a strip chart and an XY graph.
#pragma once

#include <cmath>

#include <QToolButton>
#include <QWidget>
#include <functional>
#include <limits>
#include <memory>
#include <qcustomplot.h>

#include "platform/charts/charts.h"
#include "platform/signal/statistics.h"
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
//
// A chart is also an instrument: the wheel zooms x around the mouse (Shift+wheel: y), Ctrl+drag
// pans (a plain drag too where a plain click means nothing), Ctrl+click places cursor 1 and
// Ctrl+Shift+click cursor 2, a double click or the LIVE button returns to the view that follows
// the data. While the user holds a view of his own the program's ranges are kept, not shown, and
// data keeps arriving underneath. The keys do the same on the focused chart: Left/Right pan, +/-
// zoom, 1/2 place a cursor, Delete removes both, Home or Escape return to the live view.
class ChartBase : public QCustomPlot {
 public:
  explicit ChartBase(QWidget* parent);
  void requestReplot();

  // The range the program asks for: shown at once while the chart follows the data.
  void setDataRange(QCPAxis* axis, double min, double max);
  bool viewHeld() const { return held_; }
  void holdView();
  void returnToLive();
  // Cursor 1 or 2 at x, kept on the points shown (NaN removes it).
  void setCursor(int number, double x);
  // Removes both cursors: what they marked is no longer shown (another file, the live plots).
  void clearCursors();
  double cursorX(int number) const { return cursors_[number == 2 ? 1 : 0].x; }
  // Shows the time of each point on the x axis instead of its number.
  void setTimeAxis(bool on);
  // What the readout box says: values at the mouse and at the cursors, differences, statistics.
  QString readoutText() const { return readout_ ? readout_->text() : QString(); }
  // The newest value of each named trace, for screen readers.
  QString latestValues() const;
  // The trace the readout's values and statistics are about, and the rule its statistics count the
  // output's switches by (none: no switches are counted).
  void setPrimaryTrace(const QString& name) { primaryName_ = name; }
  void setSwitchRule(SwitchRule rule) { switchRule_ = std::move(rule); }
  // The chart as a picture with legend, axis titles and a caption above, written whole or not at
  // all; false when it cannot be, errno then holding the system's reason. The kind follows the
  // file's ending (.png or .svg).
  bool exportImage(const QString& file, int width, int height, const QString& caption);

 protected:
  virtual void redraw() { replot(QCustomPlot::rpQueuedRefresh); }
  // Shows data that arrived while the view was held.
  virtual void showLatestData() {}
  // Milliseconds since the epoch at which the point at x arrived or was recorded; NaN if unknown.
  virtual double timeAt(double x) const;
  // The values of the named traces at x (a name again only where its value differs).
  virtual QVector<double> valuesAt(double x, QStringList& names) const;
  // Statistics of the named trace over from <= x <= to.
  virtual SignalStatistics statisticsOf(const QString& name, double from, double to) const;
  // The output state of the points over from <= x <= to, in order of x; false when the chart shows
  // data that holds none.
  virtual bool outputsOf(double from, double to, std::vector<OutputSample>& out) const = 0;
  // The ranges that show a whole series; false while the chart follows live data.
  virtual bool fullRange(QCPRange&, QCPRange&) const { return false; }
  // The x range of the points shown that hold a sample: cursors land and the readout reads out only
  // there. False when no point holds one. By default every point of the data does.
  virtual bool sampledRange(QCPRange& x) const;
  // Axis titles from the resource file's "xLabel" and "yLabel", set before the first showing.
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;
  // Colours from the desktop's palette, light or dark; traces keep their design colour where it
  // stands out on the background.
  void applyPalette();
  void keepReadable(QCPGraph* g);
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void leaveEvent(QEvent* e) override;
  // The points shown moved `by` places to the left (new samples came in on the right): the cursors
  // move with the samples they were placed on, and one that leaves the view says so.
  void shiftCursors(double by);
  // Called when the readout may need new text (the mouse moved, a cursor or the view changed).
  void updateReadout();
  // Puts the readout box in the corner of the plot where it hides the fewest points.
  void placeReadout();
  // New statistics after the view or the cursors changed (not on every mouse move).
  void updateStatistics();
  QString xText(double x) const;
  QString primaryTrace() const;  // the one set as primary when shown, else the first named one
  bool plainDragPans_ = true;    // false where a plain click is a command of the program

 private:
  QString primaryName_;
  SwitchRule switchRule_;
  void zoom(QCPAxis* axis, double factor, double center);
  void pan(double pixelsX, double pixelsY);
  struct Cursor {
    double x = std::numeric_limits<double>::quiet_NaN();
    bool leftView = false;  // its sample scrolled out of the chart
    QCPItemStraightLine* line = nullptr;
  };
  // The x range that holds data: cursors go nowhere else, and zoom keeps a sensible share of it.
  QCPRange dataRangeX() const;
  void requestViewReplot();
  // Draws new data with the readout made true for it.
  void drawData();
  // The x axis's title for what it shows now: sample numbers or times, or a held live view.
  void showXTitle();
  bool scheduled_ = false;
  bool viewScheduled_ = false;  // a repaint of the view (mouse, wheel) is due at the next tick
  bool stale_ = false;          // data arrived while hidden
  bool held_ = false;
  QCPRange liveX_, liveY_;
  bool haveLiveX_ = false, haveLiveY_ = false;
  bool pressed_ = false, dragging_ = false;
  QPoint pressAt_, lastAt_;
  Qt::KeyboardModifiers pressModifiers_;
  double mouseX_ = std::numeric_limits<double>::quiet_NaN();
  Cursor cursors_[2];
  QCPItemText* readout_ = nullptr;
  QString statisticsLine_;
  QToolButton* liveButton_ = nullptr;
  bool timeAxis_ = false;
};

// Traces of a fixed number of points that scroll as points are appended. The resource file sets
// the dynamic properties "traces" (default 6) and "pointsPerScreen" (default 100), and the traces'
// looks and legend names ("traceNames"; "-" leaves a trace out of the legend).
class StripChart : public ChartBase {
 public:
  explicit StripChart(QWidget* parent = nullptr);
  // `measured`: how many of the newest points, once these are in, hold a sample (see PlotStripChart).
  void append(const double* values, std::size_t count, std::size_t measured);
  // The output state and arrival of the newest points, oldest first.
  void setOutputs(std::span<const OutputSample> samples);
  QCPGraph* trace(int number);  // from 1; nullptr outside
  // A trace's look or name changed: the next drawing draws the legend too, not only the traces.
  void restyled() {
    drawnRange_ = QCPRange(std::nan(""), std::nan(""));
    requestReplot();
  }

 protected:
  // Only the traces' own layer is redrawn while the axes stay as they were.
  void redraw() override;
  void showEvent(QShowEvent* e) override;
  void showLatestData() override;
  double timeAt(double x) const override;
  bool outputsOf(double from, double to, std::vector<OutputSample>& out) const override;
  bool sampledRange(QCPRange& x) const override;

 private:
  void ensureTraces();
  // Shows the output samples of the latest points; the cursors move on with their samples.
  void showLatestOutputs();
  // The output sample of point x of what is shown; nullptr when it has none.
  const OutputSample* shownOutput(long x) const;
  // Per trace, newest last. Each plot hands over the whole history.
  std::vector<std::vector<double>> history_;
  // The output state beside the history, and what of it belongs to the points shown (held still
  // with them while the user looks at a view of his own).
  std::vector<OutputSample> outputs_, shownOutputs_;
  // How many of the newest points hold a sample, and how many of those shown do.
  std::size_t measured_ = 0, shownMeasured_ = 0;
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
// The rule that keeps every extreme in bounded memory: the lowest and the highest y of each step of
// x, as two points at the step's start. Points in order of x cost no search.
void AddToEnvelope(QCPGraphDataContainer& envelope, double step, double x, double y);

class Graph : public ChartBase {
 public:
  static constexpr int kFullPoints = 1 << 15;
  static constexpr int kEnvelopeStep = 16;
  explicit Graph(QWidget* parent = nullptr);
  int addSegment(double x0, double y0, double x1, double y1, QRgb color);
  void setOutput(double x, std::uint16_t state);
  void deleteAll();
  int pointCount() const;
  // Shows a whole series (point i at x = i) instead of the live plots, which keep receiving
  // points unseen; each pixel column draws the lowest and highest value that falls on it.
  void showSeries(std::shared_ptr<const std::vector<double>> timesMs,
                  std::shared_ptr<const std::vector<std::uint16_t>> values, QRgb color);
  void showLivePlots();

 protected:
  double timeAt(double x) const override;
  QVector<double> valuesAt(double x, QStringList& names) const override;
  SignalStatistics statisticsOf(const QString& name, double from, double to) const override;
  bool outputsOf(double from, double to, std::vector<OutputSample>& out) const override;
  bool fullRange(QCPRange& x, QCPRange& y) const override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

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
  void drawSeries();
  std::vector<Series> series_;
  std::vector<double> arrivalMs_;      // per x of the live plots
  std::vector<std::int32_t> outputs_;  // per x of the live plots; -1 none
  struct {
    std::shared_ptr<const std::vector<double>> timesMs;
    std::shared_ptr<const std::vector<std::uint16_t>> values;
    QCPGraph* drawn = nullptr;
    QCPRange fullY;       // all values with a margin
    QCPRange drawnRange;  // the x range the drawn points are for
  } file_;
  bool haveRange_ = false;
  double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

}  // namespace platform::detail
