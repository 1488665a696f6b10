#include "platform/charts/widgets.h"

#include "platform/runtime/services.h"

#include <QDateTime>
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

// Every trace, on the screen and in pictures, wide enough to be followed at a glance.
constexpr double kTraceWidth = 1.5;

struct DueDrawing {
  QPointer<QObject> owner;
  bool owned;  // false: no owner to outlive
  std::function<void()> draw;
};

struct DisplayTick {
  QTimer timer;
  QElapsedTimer clock;
  qint64 lastMs = -1000;
  std::vector<DueDrawing> due;
};

DisplayTick& Tick() {
  static DisplayTick* tick = [] {
    auto* t = new DisplayTick;
    t->clock.start();
    t->timer.setSingleShot(true);
    t->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&t->timer, &QTimer::timeout, [t] {
      t->lastMs = t->clock.elapsed();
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
  if (!isEnabled()) p.setOpacity(0.35);  // dimmed: a state no longer known to hold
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

StripChart::StripChart(QWidget* parent) : ChartBase(parent) {
  plainDragPans_ = false;  // a plain click chooses the Y range
  xAxis->setTickLabels(false);
  addLayer("traces", layer("main"), QCustomPlot::limAbove);
  tracesLayer_ = layer("traces");
  tracesLayer_->setMode(QCPLayer::lmBuffered);
}

void StripChart::redraw() {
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
    // One point per screen position, created once; plots only change their values. None holds a
    // sample yet: none is drawn.
    QVector<double> keys(static_cast<qsizetype>(history_[0].size())),
        none(keys.size(), std::numeric_limits<double>::quiet_NaN());
    for (qsizetype k = 0; k < keys.size(); ++k) keys[k] = static_cast<double>(k);
    g->setData(keys, none, true);
    QPen pen(i < colors.size() ? QColor(colors[i]) : QColor(Qt::black), kTraceWidth);
    if (i < dashed.size() && dashed[i] == "1") pen.setStyle(Qt::DashLine);
    g->setPen(pen);
    keepReadable(g);
    // "-" is the second line of the trace before it (a window's other threshold): the same name,
    // once in the legend.
    const QString name = i < names.size() ? names[i] : QString();
    if (name == "-") {
      g->setName(i > 0 ? graph(i - 1)->name() : QString());
      g->removeFromLegend();
    } else {
      g->setName(name);
      if (name.isEmpty()) g->removeFromLegend();
    }
  }
  if (!names.isEmpty()) {
    // One row above the plot, each name drawn in its trace's own colour and dashes.
    plotLayout()->insertRow(0);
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
  setDataRange(xAxis, 0, static_cast<double>(history_[0].size() - 1));
}

QCPGraph* StripChart::trace(int number) {
  ensureTraces();
  if (number < 1 || number > static_cast<int>(history_.size())) return nullptr;
  return graph(number - 1);
}

void StripChart::append(const double* values, std::size_t count, std::size_t measured) {
  ensureTraces();
  const std::size_t traces = history_.size();
  const std::size_t points = history_[0].size();
  measured_ = std::min(measured, points);
  const std::size_t newPoints = count / traces;
  const std::size_t keep = newPoints >= points ? 0 : points - newPoints;
  const std::size_t first = newPoints > points ? newPoints - points : 0;
  for (std::size_t t = 0; t < traces; ++t) {
    auto& h = history_[t];
    std::move(h.end() - keep, h.end(), h.begin());
    for (std::size_t k = first; k < newPoints; ++k) h[keep + k - first] = values[k * traces + t];
  }
  // While the user looks at a view of his own, it holds still; the history goes on underneath.
  if (viewHeld()) return;
  showLatestData();
  requestReplot();
}

void StripChart::showLatestData() {
  // A point that holds no sample is a gap: no line leads to it, and the readout passes it by.
  shownMeasured_ = measured_;
  const std::size_t unmeasured = history_.empty() ? 0 : history_[0].size() - shownMeasured_;
  // A line needs two points: a lone sample shows as a mark.
  const QCPScatterStyle mark = shownMeasured_ == 1 ? QCPScatterStyle(QCPScatterStyle::ssDisc, 5) : QCPScatterStyle();
  for (std::size_t t = 0; t < history_.size(); ++t) {
    QCPGraph* g = graph(static_cast<int>(t));
    auto point = g->data()->begin();
    for (std::size_t k = 0; k < history_[t].size(); ++k)
      (point++)->value = k < unmeasured ? std::numeric_limits<double>::quiet_NaN() : history_[t][k];
    g->setScatterStyle(mark);
  }
  showLatestOutputs();
}

bool StripChart::sampledRange(QCPRange& x) const {
  if (shownMeasured_ == 0 || history_.empty()) return false;
  const std::size_t points = history_[0].size();
  x = QCPRange(static_cast<double>(points - shownMeasured_), static_cast<double>(points - 1));
  return true;
}

void StripChart::setOutputs(std::span<const OutputSample> samples) {
  outputs_.assign(samples.begin(), samples.end());
  if (!viewHeld()) showLatestOutputs();
}

void StripChart::showLatestOutputs() {
  // Each plot hands over the whole history: the samples' numbers tell how far it moved on.
  if (!outputs_.empty() && !shownOutputs_.empty() && outputs_.back().number && shownOutputs_.back().number)
    shiftCursors(static_cast<double>(outputs_.back().number - shownOutputs_.back().number));
  shownOutputs_ = outputs_;
}

const OutputSample* StripChart::shownOutput(long x) const {
  const long points = history_.empty() ? 0 : static_cast<long>(history_[0].size());
  const long i = x - points + static_cast<long>(shownOutputs_.size());  // the newest at the last point
  return x >= 0 && x < points && i >= 0 ? &shownOutputs_[static_cast<std::size_t>(i)] : nullptr;
}

double StripChart::timeAt(double x) const {
  const OutputSample* o = shownOutput(std::lround(x));
  return o ? o->timeMs : std::numeric_limits<double>::quiet_NaN();
}

bool StripChart::outputsOf(double from, double to, std::vector<OutputSample>& out) const {
  const long last = history_.empty() ? -1 : static_cast<long>(history_[0].size()) - 1;
  const long a = std::clamp<long>(static_cast<long>(std::ceil(from)), 0, last + 1);
  const long b = std::clamp<long>(static_cast<long>(std::floor(to)), -1, last);
  for (long x = a; x <= b; ++x)
    if (const OutputSample* o = shownOutput(x)) out.push_back(*o);
  return true;
}

Graph::Graph(QWidget* parent) : ChartBase(parent) {
  connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    if (file_.values) drawSeries();
  });
}

QCPGraph* Graph::newGraph(const Series& s) {
  QCPGraph* g = addGraph();
  g->setPen(QPen(QColor::fromRgb(s.color), kTraceWidth));
  keepReadable(g);
  // The resource file names the graph's signal ("seriesName") for the readout and the legend.
  g->setName(property("seriesName").toString());
  g->removeFromLegend();  // a picture's legend names the series once, however many pieces it has
  g->setVisible(!file_.values);  // live points keep arriving, unseen, while a file is shown
  return g;
}

void AddToEnvelope(QCPGraphDataContainer& envelope, double step, double x, double y) {
  const double bucket = std::floor(x / step) * step;
  auto at = envelope.size() >= 2 && (envelope.constEnd() - 1)->key == bucket
                ? envelope.constEnd() - 2
                : envelope.findBegin(bucket, false);
  if (at != envelope.constEnd() && at->key == bucket) {
    auto low = envelope.begin() + (at - envelope.constBegin());
    low->value = std::min(low->value, y);
    auto high = low + 1;
    high->value = std::max(high->value, y);
  } else {
    envelope.add(QCPGraphData(bucket, y));
    envelope.add(QCPGraphData(bucket, y));
  }
}

QCPGraph* Graph::newPiece(Series& s) {
  s.pieces.push_back(newGraph(s));
  int points = 0;
  for (const QCPGraph* g : s.pieces) points += g->dataCount();
  while (points >= kFullPoints && s.pieces.size() > 1) {
    points -= s.pieces.front()->dataCount();
    fold(s, s.pieces.front());
    s.pieces.erase(s.pieces.begin());
  }
  return s.pieces.back();
}

void Graph::fold(Series& s, QCPGraph* piece) {
  if (!s.envelope) s.envelope = newGraph(s);
  QCPGraphDataContainer& envelope = *s.envelope->data();
  for (auto p = piece->data()->constBegin(); p != piece->data()->constEnd(); ++p)
    if (!std::isnan(p->value)) AddToEnvelope(envelope, kEnvelopeStep, p->key, p->value);
  removeGraph(piece);
}

int Graph::addSegment(double x0, double y0, double x1, double y1, QRgb color) {
  auto it = std::find_if(series_.begin(), series_.end(),
                         [color](const Series& s) { return s.color == color; });
  if (it == series_.end()) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    series_.push_back({color, nullptr, {}, nan, nan});
    it = series_.end() - 1;
  }
  Series& s = *it;
  QCPGraph* g = s.pieces.empty() ? nullptr : s.pieces.back();
  if (!(s.lastX == x0 && s.lastY == y0)) {  // does not join the line: a gap, or a new piece
    if (!g || x0 < s.lastX || g->dataCount() >= kFullPoints) {
      g = newPiece(s);
    } else {
      g->addData(x0, std::numeric_limits<double>::quiet_NaN());
    }
    g->addData(x0, y0);
  }
  // A segment that is a single point (the first sample after a reset) holds that point once:
  // a second copy would count twice in the statistics.
  const bool point = x1 == x0 && y1 == y0;
  if (x1 < x0) {
    g = newPiece(s);
  } else if (g->dataCount() >= kFullPoints && !point) {
    g = newPiece(s);
    g->addData(x0, y0);
  }
  if (!point) g->addData(x1, y1);
  s.lastX = x1;
  s.lastY = y1;

  for (auto [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
    minX_ = haveRange_ ? std::min(minX_, x) : x;
    maxX_ = haveRange_ ? std::max(maxX_, x) : x;
    minY_ = haveRange_ ? std::min(minY_, y) : y;
    maxY_ = haveRange_ ? std::max(maxY_, y) : y;
    haveRange_ = true;
  }
  setDataRange(xAxis, minX_, std::max(maxX_, minX_ + 1));
  // Scaled to the data, not from 0: a TEMP around 2600 shows its changes, not a flat line.
  const double margin = std::max(1.0, (maxY_ - minY_) * 0.05);
  setDataRange(yAxis, minY_ - margin, maxY_ + margin);
  const double now = static_cast<double>(WallClockMs());
  if (arrivalMs_.empty()) arrivalMs_.assign(1 << 16, std::numeric_limits<double>::quiet_NaN());
  for (double x : {x0, x1})
    if (x >= 0 && x < arrivalMs_.size() && (x == x1 || std::isnan(arrivalMs_[static_cast<std::size_t>(x)])))
      arrivalMs_[static_cast<std::size_t>(x)] = now;
  if (!viewHeld() && !file_.values) requestReplot();
  return static_cast<int>(it - series_.begin()) + 1;
}

void Graph::setOutput(double x, std::uint16_t state) {
  if (outputs_.empty()) outputs_.assign(1 << 16, -1);
  if (x >= 0 && x < outputs_.size()) outputs_[static_cast<std::size_t>(x)] = state;
}

void Graph::deleteAll() {
  for (const Series& s : series_) {
    if (s.envelope) removeGraph(s.envelope);
    for (QCPGraph* g : s.pieces) removeGraph(g);
  }
  series_.clear();
  arrivalMs_.clear();
  outputs_.clear();
  haveRange_ = false;
  minX_ = maxX_ = minY_ = maxY_ = 0;
  clearCursors();
  requestReplot();
}

int Graph::pointCount() const {
  int n = 0;
  for (const auto& s : series_) {
    if (s.envelope) n += s.envelope->dataCount();
    for (const QCPGraph* g : s.pieces) n += g->dataCount();
  }
  return n;
}

}  // namespace platform::detail

namespace platform::detail {

void Graph::showSeries(std::shared_ptr<const std::vector<double>> timesMs,
                       std::shared_ptr<const std::vector<std::uint16_t>> values, QRgb color) {
  if (!file_.drawn) {
    file_.drawn = addGraph();
    file_.drawn->setName(property("seriesName").toString());
    file_.drawn->removeFromLegend();
  }
  file_.drawn->setPen(QPen(QColor::fromRgb(color), kTraceWidth));
  file_.drawn->setProperty("_designColor", QVariant());
  keepReadable(file_.drawn);
  file_.timesMs = std::move(timesMs);
  file_.values = std::move(values);
  const auto& v = *file_.values;
  const auto [low, high] = v.empty() ? std::pair<std::uint16_t, std::uint16_t>{0, 1}
                                     : [&] {
                                         const auto mm = std::minmax_element(v.begin(), v.end());
                                         return std::pair{*mm.first, *mm.second};
                                       }();
  const double margin = std::max(1.0, (high - low) * 0.05);
  file_.fullY = QCPRange(low - margin, high + margin);
  file_.drawnRange = QCPRange();
  for (int i = 0; i < graphCount(); ++i) graph(i)->setVisible(graph(i) == file_.drawn);
  clearCursors();  // they marked points of what was shown before
  returnToLive();  // the whole file
  drawSeries();
}

void Graph::showLivePlots() {
  if (file_.drawn) removeGraph(file_.drawn);
  file_.drawn = nullptr;
  file_.timesMs.reset();
  file_.values.reset();
  for (int i = 0; i < graphCount(); ++i) graph(i)->setVisible(true);
  clearCursors();
  returnToLive();
}

void Graph::resizeEvent(QResizeEvent* e) {
  ChartBase::resizeEvent(e);
  file_.drawnRange = QCPRange();  // other pixel columns
  if (file_.values) drawSeries();
}

void Graph::showEvent(QShowEvent* e) {
  ChartBase::showEvent(e);
  if (file_.values) drawSeries();  // a hidden graph is drawn when it is shown
}

void Graph::drawSeries() {
  // Only what is seen is drawn (a graph of a hidden page when it is shown; one drawn on its own,
  // for a picture, always), and only once for each view.
  if ((parentWidget() && !isVisible()) || xAxis->range() == file_.drawnRange) return;
  file_.drawnRange = xAxis->range();
  const std::vector<std::uint16_t>& v = *file_.values;
  auto data = QSharedPointer<QCPGraphDataContainer>::create();
  if (!v.empty()) {
    const QCPRange r = xAxis->range();
    const long last = static_cast<long>(v.size()) - 1;
    const long from = std::clamp<long>(static_cast<long>(std::floor(r.lower)) - 1, 0, last);
    const long to = std::clamp<long>(static_cast<long>(std::ceil(r.upper)) + 1, 0, last);
    // Every pixel column gets the lowest and the highest value that falls on it.
    const double step = static_cast<double>(to - from) / std::max(1, axisRect()->width());
    if (step <= 2) {
      for (long i = from; i <= to; ++i) data->add(QCPGraphData(static_cast<double>(i), v[i]));
    } else {
      // Column by column: the extremes of a column's stretch go into the envelope together.
      for (long i = from; i <= to;) {
        const double bucket = std::floor(i / step) * step;
        const long end = std::min(to + 1, static_cast<long>(std::ceil(bucket + step)));
        const auto [low, high] = std::minmax_element(v.begin() + i, v.begin() + std::max(end, i + 1));
        AddToEnvelope(*data, step, static_cast<double>(i), *low);
        AddToEnvelope(*data, step, static_cast<double>(i), *high);
        i = std::max(end, i + 1);
      }
    }
  }
  file_.drawn->setData(data);
  // A line needs two points: a file of one record shows it as a mark.
  file_.drawn->setScatterStyle(v.size() == 1 ? QCPScatterStyle(QCPScatterStyle::ssDisc, 7) : QCPScatterStyle());
  requestReplot();
}

double Graph::timeAt(double x) const {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const long i = std::lround(x);
  if (file_.values) {
    const auto& t = *file_.timesMs;
    return i >= 0 && i < static_cast<long>(t.size()) ? t[static_cast<std::size_t>(i)] : nan;
  }
  return i >= 0 && i < static_cast<long>(arrivalMs_.size()) ? arrivalMs_[static_cast<std::size_t>(i)] : nan;
}

QVector<double> Graph::valuesAt(double x, QStringList& names) const {
  if (!file_.values) return ChartBase::valuesAt(x, names);
  const long i = std::lround(x);
  if (i < 0 || i >= static_cast<long>(file_.values->size())) return {};
  names << file_.drawn->name();
  return {static_cast<double>((*file_.values)[static_cast<std::size_t>(i)])};
}

SignalStatistics Graph::statisticsOf(const QString& name, double from, double to) const {
  if (!file_.values) return ChartBase::statisticsOf(name, from, to);
  const auto& v = *file_.values;
  const long last = static_cast<long>(v.size()) - 1;
  const long a = std::clamp<long>(static_cast<long>(std::ceil(from)), 0, last + 1);
  const long b = std::clamp<long>(static_cast<long>(std::floor(to)), -1, last);
  if (b < a) return {};
  return ComputeStatistics(std::span<const std::uint16_t>(v.data() + a, static_cast<std::size_t>(b - a + 1)));
}

bool Graph::outputsOf(double from, double to, std::vector<OutputSample>& out) const {
  if (file_.values) return false;  // a record file holds no output state
  const long last = static_cast<long>(outputs_.size()) - 1;
  const long a = std::clamp<long>(static_cast<long>(std::ceil(from)), 0, last + 1);
  const long b = std::clamp<long>(static_cast<long>(std::floor(to)), -1, last);
  for (long x = a; x <= b; ++x) {
    const double ms = timeAt(static_cast<double>(x));
    if (outputs_[static_cast<std::size_t>(x)] >= 0 && !std::isnan(ms))
      out.push_back({static_cast<std::uint16_t>(outputs_[static_cast<std::size_t>(x)]), ms});
  }
  return true;
}

bool Graph::fullRange(QCPRange& x, QCPRange& y) const {
  if (!file_.values) return false;
  x = QCPRange(0, std::max<double>(1, static_cast<double>(file_.values->size()) - 1));
  y = file_.fullY;
  return true;
}

}  // namespace platform::detail
