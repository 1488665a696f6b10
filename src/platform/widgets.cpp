/*
 * Draws a lamp, a scrolling multi-trace chart and an XY line chart, and limits how often the
 * charts repaint. New data goes from append() or addSegment() straight into the plot's graphs;
 * requestReplot() then queues one redraw on a shared timer, or marks a hidden chart stale so that
 * showEvent() redraws it. The strip chart builds its traces once, on first use, from dynamic
 * properties, so these must be set before it is shown, appended to or asked for a trace. The XY
 * chart splits each colour's line into pieces and folds the oldest into an envelope.
 */
#include "widgets.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace platform::detail {

namespace {

struct DueDrawing {
  QPointer<QObject> owner;
  // Needed because a QPointer is null both for a destroyed owner and for none given, and only the
  // first may cancel the drawing.
  bool owned;  // false: no owner to outlive
  std::function<void()> draw;
};

struct DisplayTick {
  QTimer timer;
  QElapsedTimer clock;
  qint64 lastMs = -1000;
  std::vector<DueDrawing> due;
};

// Built on first use and never deleted, so the timer is not torn down during static destruction,
// when the application object may be gone.
DisplayTick& Tick() {
  static DisplayTick* tick = [] {
    auto* t = new DisplayTick;
    t->clock.start();
    t->timer.setSingleShot(true);
    t->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&t->timer, &QTimer::timeout, [t] {
      t->lastMs = t->clock.elapsed();
      // Moving the list out lets a drawing queue another while this loop runs: the new one waits
      // in t->due for the next tick and cannot invalidate the iteration.
      auto due = std::move(t->due);
      t->due.clear();
      for (DueDrawing& d : due)
        if (!d.owned || d.owner) d.draw();
    });
    return t;
  }();
  return *tick;
}

}  // namespace

void AtNextDisplayTick(QObject* owner, std::function<void()> draw) {
  constexpr qint64 kFrameMs = 33;  // about 30 repaints a second: smooth to the eye, light on the loop
  DisplayTick& t = Tick();
  t.due.push_back({owner, owner != nullptr, std::move(draw)});
  if (t.timer.isActive()) return;
  // Waits out what is left of the 33 ms since the last tick: with lastMs 1000, a request at 1010
  // waits 23 ms and one at 1200 waits 0. The initial lastMs of -1000 makes the first request due
  // at once.
  t.timer.start(static_cast<int>(std::clamp<qint64>(t.lastMs + kFrameMs - t.clock.elapsed(), 0, kFrameMs)));
}

Led::Led(QWidget* parent) : QWidget(parent) { setMinimumSize(12, 12); }

void Led::setOn(bool on) {
  if (on == on_) return;
  on_ = on;
  update();
}

void Led::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 2 pixels taken off leave room for the outline: a 20 x 20 widget gives d = 18 and a circle
  // starting at (1, 1).
  const int d = std::min(width(), height()) - 2;
  const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
  const QColor onColor = property("onColor").isValid() ? property("onColor").value<QColor>()
                                                       : QColor(0xFF, 0x8C, 0x00);  // orange: +24 V
  QRadialGradient g(r.center() - QPointF(d / 6.0, d / 6.0), d / 1.5);
  const QColor base = on_ ? onColor : QColor(0x50, 0x50, 0x50);
  g.setColorAt(0, base.lighter(170));
  g.setColorAt(1, base);
  p.setBrush(g);
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  p.drawEllipse(r);
}

ChartBase::ChartBase(QWidget* parent) : QCustomPlot(parent) {
  // Plain lines draw several times faster than antialiased ones; a live chart needs the speed.
  setNotAntialiasedElements(QCP::aeAll);
  setPlottingHint(QCP::phFastPolylines, true);
  setNoAntialiasingOnDrag(true);
  setPlottingHint(QCP::phCacheLabels, true);
  setBackground(palette().base());
}

void ChartBase::showEvent(QShowEvent* e) {
  if (property("xLabel").isValid()) xAxis->setLabel(property("xLabel").toString());
  if (property("yLabel").isValid()) yAxis->setLabel(property("yLabel").toString());
  QCustomPlot::showEvent(e);
  if (stale_) {  // what arrived while hidden is drawn before the first paint
    stale_ = false;
    redraw();
  }
}

void ChartBase::requestReplot() {
  // A hidden chart keeps its data and draws once it is shown again.
  if (!isVisible()) {
    stale_ = true;
    return;
  }
  // Requests made before the tick collapse into the one already queued.
  if (scheduled_) return;
  scheduled_ = true;
  AtNextDisplayTick(this, [this] {
    scheduled_ = false;
    // The chart may have been hidden between the request and the tick.
    if (!isVisible()) {
      stale_ = true;
      return;
    }
    redraw();
  });
}

StripChart::StripChart(QWidget* parent) : ChartBase(parent) {
  xAxis->setTickLabels(false);
  yAxis->setRange(0, 4096);
  addLayer("traces", layer("main"), QCustomPlot::limAbove);
  tracesLayer_ = layer("traces");
  // A buffered layer has its own paint buffer, which lets redraw() repaint the traces without the
  // axes and grid.
  tracesLayer_->setMode(QCPLayer::lmBuffered);
}

void StripChart::redraw() {
  // drawnRange_ starts as 0..0, so the first redraw is a full one; later only a changed y range
  // forces another.
  if (yAxis->range() == drawnRange_) {
    tracesLayer_->replot();
  } else {
    drawnRange_ = yAxis->range();
    replot(QCustomPlot::rpQueuedRefresh);
  }
}

void StripChart::showEvent(QShowEvent* e) {
  ensureTraces();  // the legend is there before the first sample
  ChartBase::showEvent(e);
}

void StripChart::ensureTraces() {
  // A filled history_ doubles as the mark that the traces exist.
  if (!history_.empty()) return;
  const int traces = property("traces").isValid() ? property("traces").toInt() : 6;
  const int points = property("pointsPerScreen").isValid() ? property("pointsPerScreen").toInt()
                                                           : 100;
  history_.assign(std::max(1, traces), std::vector<double>(std::max(2, points), 0.0));
  // Trace looks come from the resource file: "traceColors" (#rrggbb ...) and "traceDashed" (0/1 ...).
  const QStringList colors = property("traceColors").toString().split(' ', Qt::SkipEmptyParts);
  const QStringList dashed = property("traceDashed").toString().split(' ', Qt::SkipEmptyParts);
  const QStringList names = property("traceNames").toString().split(' ', Qt::SkipEmptyParts);
  for (int i = 0; i < traces; ++i) {
    QCPGraph* g = addGraph();
    g->setLayer(tracesLayer_);
    // One point per screen position, created once; plots only change their values.
    QVector<double> keys(static_cast<qsizetype>(history_[0].size())), zeros(keys.size(), 0.0);
    for (qsizetype k = 0; k < keys.size(); ++k) keys[k] = static_cast<double>(k);
    g->setData(keys, zeros, true);
    QPen pen(i < colors.size() ? QColor(colors[i]) : QColor(Qt::black), 1.5);
    if (i < dashed.size() && dashed[i] == "1") pen.setStyle(Qt::DashLine);
    g->setPen(pen);
    if (i < names.size() && names[i] != "-")
      g->setName(names[i]);
    else
      g->removeFromLegend();
  }
  if (!names.isEmpty()) {
    // One row above the plot, each name drawn in its trace's own colour and dashes.
    plotLayout()->insertRow(0);
    // Adding the legend here takes it out of the axis rect's inset layout, so it no longer covers
    // the traces.
    plotLayout()->addElement(0, 0, legend);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setBorderPen(Qt::NoPen);
    legend->setMargins(QMargins(0, 0, 0, 0));
    QFont small = font();
    small.setPointSize(std::max(6, small.pointSize() - 2));
    legend->setFont(small);
    legend->setIconSize(24, 8);
    plotLayout()->setRowStretchFactor(0, 0.001);
    legend->setVisible(true);
  }
  xAxis->setRange(0, history_[0].size() - 1);
}

QCPGraph* StripChart::trace(int number) {
  ensureTraces();
  if (number < 1 || number > static_cast<int>(history_.size())) return nullptr;
  return graph(number - 1);
}

// Values come interleaved, one per trace and then the next set; an incomplete last set is dropped.
// With 6 traces of 100 points, 12 values make 2 new points: the newest 98 move to the front and
// the last two slots are filled.
void StripChart::append(const double* values, std::size_t count) {
  ensureTraces();
  const std::size_t traces = history_.size();
  const std::size_t points = history_[0].size();
  const std::size_t newPoints = count / traces;
  for (std::size_t t = 0; t < traces; ++t) {
    auto& h = history_[t];
    const std::size_t keep = newPoints >= points ? 0 : points - newPoints;
    std::move(h.end() - keep, h.end(), h.begin());
    // When more points arrive than fit, only the newest count: 150 new ones for 100 slots start at
    // k = 50.
    const std::size_t first = newPoints > points ? newPoints - points : 0;
    for (std::size_t k = first; k < newPoints; ++k) h[keep + k - first] = values[k * traces + t];
    // Only values are overwritten; the keys stay put, so the container remains sorted.
    auto point = graph(static_cast<int>(t))->data()->begin();
    for (std::size_t k = 0; k < points; ++k, ++point) point->value = h[k];
  }
  requestReplot();
}

Graph::Graph(QWidget* parent) : ChartBase(parent) {}

QCPGraph* Graph::newGraph(const Series& s) {
  QCPGraph* g = addGraph();
  g->setPen(QPen(QColor::fromRgb(s.color), 1));
  return g;
}

// The new piece is never folded itself, as the loop stops at one piece. Older graphs may be
// deleted here, so callers must go on with the returned pointer.
QCPGraph* Graph::newPiece(Series& s) {
  s.pieces.push_back(newGraph(s));
  int points = 0;
  for (const QCPGraph* g : s.pieces) points += g->dataCount();
  while (points >= kFullPoints && s.pieces.size() > 1) {
    // Count first, fold second: fold() deletes the graph, and the erase then drops the dangling
    // pointer.
    points -= s.pieces.front()->dataCount();
    fold(s, s.pieces.front());
    s.pieces.erase(s.pieces.begin());
  }
  return s.pieces.back();
}

void Graph::fold(Series& s, QCPGraph* piece) {
  if (!s.envelope) s.envelope = newGraph(s);
  QCPGraphDataContainer& envelope = *s.envelope->data();
  for (auto p = piece->data()->constBegin(); p != piece->data()->constEnd(); ++p) {
    // A gap marker that opened a step would stick, since std::min and std::max keep a NaN first
    // argument.
    if (std::isnan(p->value)) continue;
    // Rounds down to the step's start: x = 37 goes to 32.
    const double x = std::floor(p->key / kEnvelopeStep) * kEnvelopeStep;
    const auto at = envelope.findBegin(x, false);
    if (at != envelope.constEnd() && at->key == x) {
      auto low = envelope.begin() + (at - envelope.constBegin());
      low->value = std::min(low->value, p->value);
      auto high = low + 1;
      high->value = std::max(high->value, p->value);
    } else {
      // Both entries share one key and start equal; later points lower the first and raise the
      // second.
      envelope.add(QCPGraphData(x, p->value));
      envelope.add(QCPGraphData(x, p->value));
    }
  }
  removeGraph(piece);
}

int Graph::addSegment(double x0, double y0, double x1, double y1, QRgb color) {
  auto it = std::find_if(series_.begin(), series_.end(),
                         [color](const Series& s) { return s.color == color; });
  if (it == series_.end()) {
    // NaN equals nothing, so a new colour's first segment cannot pass for a joining one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    series_.push_back({color, nullptr, {}, nan, nan});
    it = series_.end() - 1;
  }
  Series& s = *it;
  QCPGraph* g = s.pieces.empty() ? nullptr : s.pieces.back();
  // After (0,0)-(10,5), the segment (10,5)-(20,7) adds only its end, while (30,1)-(40,2) adds a
  // NaN at 30 to break the line, then both points.
  if (!(s.lastX == x0 && s.lastY == y0)) {  // does not join the line: a gap, or a new piece
    if (!g || x0 < s.lastX || g->dataCount() >= kFullPoints) {
      g = newPiece(s);
    } else {
      g->addData(x0, std::numeric_limits<double>::quiet_NaN());
    }
    g->addData(x0, y0);
  }
  // Graph data is sorted by key, so a smaller x in the same piece would land among the older
  // points.
  if (x1 < x0) {
    g = newPiece(s);
  } else if (g->dataCount() >= kFullPoints) {
    g = newPiece(s);
    // Repeating the start point joins the line across the two pieces.
    g->addData(x0, y0);
  }
  g->addData(x1, y1);
  s.lastX = x1;
  s.lastY = y1;

  for (auto [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
    minX_ = haveRange_ ? std::min(minX_, x) : x;
    maxX_ = haveRange_ ? std::max(maxX_, x) : x;
    minY_ = haveRange_ ? std::min(minY_, y) : y;
    maxY_ = haveRange_ ? std::max(maxY_, y) : y;
    haveRange_ = true;
  }
  xAxis->setRange(minX_, std::max(maxX_, minX_ + 1));
  // Scaled to the data, not from 0: a TEMP around 2600 shows its changes, not a flat line.
  const double margin = std::max(1.0, (maxY_ - minY_) * 0.05);
  yAxis->setRange(minY_ - margin, maxY_ + margin);
  requestReplot();
  return static_cast<int>(it - series_.begin()) + 1;
}

void Graph::deleteAll() {
  clearGraphs();
  // Must go along with clearGraphs(), which deletes the graphs these entries point to. Series
  // numbers start from 1 again.
  series_.clear();
  haveRange_ = false;
  minX_ = maxX_ = minY_ = maxY_ = 0;
  requestReplot();
}

// Counts stored points, so gap markers, repeated joints and both envelope entries of a step are
// included.
int Graph::pointCount() const {
  int n = 0;
  for (const auto& s : series_) {
    if (s.envelope) n += s.envelope->dataCount();
    for (const QCPGraph* g : s.pieces) n += g->dataCount();
  }
  return n;
}

}  // namespace platform::detail
