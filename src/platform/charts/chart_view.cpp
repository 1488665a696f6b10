// The charts as instruments: zoom, pan, cursors, the readout box, statistics, the time axis, export
// and what a screen reader hears of them.
#include <QAccessible>
#include <QBuffer>
#include <QAccessibleWidget>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgGenerator>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "platform/runtime/services.h"
#include "platform/signal/statistics.h"
#include "platform/charts/widgets.h"

namespace platform::detail {
namespace {

constexpr double kWheelZoom = 0.8;   // one notch away from the user shows 80 % of the range
constexpr int kDragThreshold = 4;    // pixels before a press becomes a drag
constexpr double kKeyPan = 0.1;      // share of the range one arrow key moves
// Zoom stops where a view shows ten times the data, or a few samples and digits: beyond that
// nothing more can be seen, and the way back would take dozens of turns.
constexpr double kMostZoomOut = 10;
constexpr double kFewestSamples = 4, kFewestDigits = 2;

bool Known(double v) { return !std::isnan(v); }

// Tick labels of the x axis: the time of the point at each tick.
// Where the points shown span more than one day, each label gives its date under the time.
class TimeTicker : public QCPAxisTicker {
 public:
  TimeTicker(std::function<double(double)> timeAt, std::function<bool()> spansDays)
      : timeAt_(std::move(timeAt)), spansDays_(std::move(spansDays)) {}

 protected:
  QString getTickLabel(double tick, const QLocale&, QChar, int) override {
    const double ms = timeAt_(tick);
    if (!Known(ms)) return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms))
        .toString(spansDays_() ? "HH:mm:ss\nyyyy-MM-dd" : "HH:mm:ss");
  }

 private:
  std::function<double(double)> timeAt_;
  std::function<bool()> spansDays_;
};

// A screen reader hears the chart's name, its help and, as its value, the newest values.
class AccessibleChart : public QAccessibleWidget {
 public:
  explicit AccessibleChart(QWidget* w) : QAccessibleWidget(w, QAccessible::Chart) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return static_cast<const ChartBase*>(widget())->latestValues();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* ChartAccessibility(const QString&, QObject* object) {
  if (auto* chart = dynamic_cast<ChartBase*>(object)) return new AccessibleChart(chart);
  return nullptr;
}

// Relative luminance on linear light, and the contrast ratio of two colours, as the web's
// accessibility guidelines define them.
double Luminance(const QColor& c) {
  auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The design's colour where it stands out on the background by the 3:1 a line needs to be seen;
// where it would not (bright green on white, black on a dark desktop) a darker or lighter shade
// of it, or the text colour for a grey.
QColor Readable(const QColor& design, const QPalette& palette) {
  constexpr double kLineContrast = 3.0;
  const QColor background = palette.base().color();
  if (Contrast(design, background) >= kLineContrast) return design;
  if (design.hsvSaturationF() < 0.2) return palette.text().color();
  // Mid grey has the same contrast to black and to white.
  const bool darkBackground = Luminance(background) < 0.18;
  QColor shade = design;
  for (int step = 0; step < 16 && Contrast(shade, background) < kLineContrast; ++step)
    shade = darkBackground ? shade.lighter(115) : shade.darker(115);
  // In 8 bits a channel, as a picture stores it.
  return Contrast(shade, background) >= kLineContrast ? QColor::fromRgb(shade.rgb()) : palette.text().color();
}

QString Number(double v) {
  return std::fabs(v - std::round(v)) < 1e-9 ? QString::number(static_cast<qint64>(std::llround(v)))
                                             : QString::number(v, 'f', 1);
}

// Lines wider than `width` pixels break between their fields (`separator` apart), the rest of a
// line after `indent`; a field wider than the whole width breaks where it reaches the edge. A
// text cut at the edge would hide what stands at its end.
QString FitToWidth(const QString& text, const QFontMetrics& metrics, int width, const QString& separator = "  ",
                   const QString& indent = "   ") {
  QStringList fitted;
  auto keep = [&](QString line) {
    while (line.size() > 1 && metrics.horizontalAdvance(line) > width) {
      qsizetype fits = 1;
      while (fits < line.size() && metrics.horizontalAdvance(line.left(fits + 1)) <= width) ++fits;
      fitted << line.left(fits);
      line = indent + line.mid(fits);
      if (metrics.horizontalAdvance(indent) * 2 > width) line = line.trimmed();
    }
    fitted << line;
  };
  for (const QString& line : text.split('\n')) {
    QString current;
    for (const QString& field : line.split(separator, Qt::SkipEmptyParts)) {
      const QString longer = current.isEmpty() ? field : current + separator + field;
      if (current.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
        current = longer;
      } else {
        keep(current);
        current = indent + field;
      }
    }
    keep(current);
  }
  return fitted.join('\n');
}

// Liang-Barsky: cuts the segment a-b to the rectangle; false when none of it lies inside.
bool ClipSegment(QPointF& a, QPointF& b, const QCPRange& x, const QCPRange& y) {
  double t0 = 0, t1 = 1;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - x.lower, x.upper - a.x(), a.y() - y.lower, y.upper - a.y()};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const QPointF from = a;
  a = from + QPointF(dx, dy) * t0;
  b = from + QPointF(dx, dy) * t1;
  return true;
}

// The lines through `data` inside the rectangle x by y, cut where they leave it, with a gap (NaN)
// between pieces: a picture format without clipping would draw them over the axes and margins.
QSharedPointer<QCPGraphDataContainer> ClipToRect(const QCPGraphDataContainer& data, const QCPRange& x,
                                                 const QCPRange& y) {
  auto clipped = QSharedPointer<QCPGraphDataContainer>::create();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  QPointF last(nan, nan);
  auto add = [&](const QPointF& a, const QPointF& b) {
    if (a != last) {
      if (Known(last.x())) clipped->add(QCPGraphData(a.x(), nan));
      clipped->add(QCPGraphData(a.x(), a.y()));
    }
    if (b != a) clipped->add(QCPGraphData(b.x(), b.y()));
    last = b;
  };
  const QCPGraphData* previous = nullptr;
  for (auto p = data.constBegin(); p != data.constEnd(); ++p) {
    if (!Known(p->value)) {
      previous = nullptr;
      continue;
    }
    const bool alone = !previous && (p + 1 == data.constEnd() || !Known((p + 1)->value));
    QPointF a = previous ? QPointF(previous->key, previous->value) : QPointF(p->key, p->value);
    QPointF b(p->key, p->value);
    if ((previous || alone) && ClipSegment(a, b, x, y)) add(a, b);
    previous = &*p;
  }
  return clipped;
}

}  // namespace

ChartBase::ChartBase(QWidget* parent) : QCustomPlot(parent) {
  static const bool accessibilityInstalled = [] {
    QAccessible::installFactory(ChartAccessibility);
    return true;
  }();
  (void)accessibilityInstalled;
  // Plain lines draw several times faster than antialiased ones; a live chart needs the speed.
  setNotAntialiasedElements(QCP::aeAll);
  setPlottingHint(QCP::phFastPolylines, true);
  setNoAntialiasingOnDrag(true);
  setPlottingHint(QCP::phCacheLabels, true);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);

  readout_ = new QCPItemText(this);
  readout_->position->setType(QCPItemPosition::ptAxisRectRatio);
  readout_->position->setCoords(0.0, 0.0);
  readout_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
  readout_->setTextAlignment(Qt::AlignLeft);
  readout_->setPadding(QMargins(4, 2, 4, 2));
  readout_->setClipToAxisRect(true);
  QFont small = font();
  small.setPointSize(std::max(6, small.pointSize() - 1));
  readout_->setFont(small);
  readout_->setVisible(false);

  const QColor cursorColors[2] = {QColor(0xC0, 0x00, 0xC0), QColor(0xE0, 0x80, 0x00)};
  for (int i = 0; i < 2; ++i) {
    cursors_[i].line = new QCPItemStraightLine(this);
    cursors_[i].line->setPen(QPen(cursorColors[i], 1, Qt::DashDotLine));
    cursors_[i].line->setVisible(false);
    cursors_[i].line->setLayer("overlay");
  }
  // Above the traces (drawn on a layer of their own) and, set last, above the cursor lines.
  readout_->setLayer("overlay");

  applyPalette();

  // Named apart from the graph page's LIVE, which chooses what is shown, not how.
  liveButton_ = new QToolButton(this);
  liveButton_->setFocusPolicy(Qt::TabFocus);
  liveButton_->hide();
  connect(liveButton_, &QToolButton::clicked, this, [this] { returnToLive(); });
}

void ChartBase::applyPalette() {
  const QPalette& p = palette();
  const QColor text = p.text().color();
  setBackground(p.base());
  for (QCPAxis* axis : {xAxis, yAxis, xAxis2, yAxis2}) {
    axis->setBasePen(QPen(text));
    axis->setTickPen(QPen(text));
    axis->setSubTickPen(QPen(text));
    axis->setTickLabelColor(text);
    axis->setLabelColor(text);
    QColor grid = p.mid().color();
    grid.setAlpha(110);
    axis->grid()->setPen(QPen(grid, 1, Qt::DotLine));
  }
  legend->setBrush(p.base());
  legend->setTextColor(text);
  legend->setBorderPen(Qt::NoPen);
  readout_->setColor(text);
  // Opaque: a trace running through the digits would make them unreadable.
  readout_->setBrush(p.base());
  readout_->setPen(QPen(p.mid().color()));
  for (int i = 0; i < graphCount(); ++i) keepReadable(graph(i));
}

void ChartBase::keepReadable(QCPGraph* g) {
  QPen pen = g->pen();
  if (!g->property("_designColor").isValid()) g->setProperty("_designColor", pen.color());
  pen.setColor(Readable(g->property("_designColor").value<QColor>(), palette()));
  g->setPen(pen);
}

void ChartBase::changeEvent(QEvent* e) {
  if (e->type() == QEvent::PaletteChange) {
    applyPalette();
    replot(QCustomPlot::rpQueuedRefresh);
  }
  QCustomPlot::changeEvent(e);
}

void ChartBase::showEvent(QShowEvent* e) {
  if (property("xLabel").isValid()) showXTitle();
  if (property("yLabel").isValid()) yAxis->setLabel(property("yLabel").toString());
  QCustomPlot::showEvent(e);
  if (stale_) {  // what arrived while hidden is drawn before the first paint
    stale_ = false;
    drawData();
  }
}

void ChartBase::resizeEvent(QResizeEvent* e) {
  QCustomPlot::resizeEvent(e);
  liveButton_->adjustSize();
  liveButton_->move(width() - liveButton_->width() - 4, 4);
  updateReadout();  // its lines break to the new width
}

void ChartBase::paintEvent(QPaintEvent* e) {
  QCustomPlot::paintEvent(e);
  if (!hasFocus()) return;
  // The keyboard's place must be visible: a focus frame around the chart.
  QPainter p(this);
  p.setPen(QPen(palette().highlight().color(), 2));
  p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void ChartBase::requestViewReplot() {
  // The mouse and the wheel send events far faster than a screen shows them: the view's numbers
  // change at once, its picture once per display tick.
  if (viewScheduled_) return;
  viewScheduled_ = true;
  AtNextDisplayTick(this, [this] {
    viewScheduled_ = false;
    replot(QCustomPlot::rpQueuedRefresh);
  });
}

void ChartBase::requestReplot() {
  // A hidden chart keeps its data and draws once it is shown again.
  if (!isVisible()) {
    stale_ = true;
    return;
  }
  if (scheduled_) return;
  scheduled_ = true;
  AtNextDisplayTick(this, [this] {
    scheduled_ = false;
    if (!isVisible()) {
      stale_ = true;
      return;
    }
    drawData();
  });
}

void ChartBase::drawData() {
  // The readout's numbers are about the points shown: new points make them new. With a readout
  // or a cursor on screen the whole chart is drawn, else only what the data changed.
  updateStatistics();
  updateReadout();
  if (readout_->visible() || cursors_[0].line->visible() || cursors_[1].line->visible())
    replot(QCustomPlot::rpQueuedRefresh);
  else
    redraw();
}

void ChartBase::setDataRange(QCPAxis* axis, double min, double max) {
  const QCPRange r(min, max);
  if (axis == xAxis) {
    liveX_ = r;
    haveLiveX_ = true;
  } else {
    liveY_ = r;
    haveLiveY_ = true;
  }
  QCPRange fullX, fullY;
  if (!held_ && !fullRange(fullX, fullY)) axis->setRange(r);
}

void ChartBase::holdView() {
  if (held_) return;
  held_ = true;
  QCPRange fullX, fullY;
  const bool file = fullRange(fullX, fullY);
  liveButton_->setText(file ? "ALL" : "FOLLOW");
  liveButton_->setAccessibleName(liveButton_->text());
  liveButton_->setAccessibleDescription(file ? "Return to the view of the whole file."
                                             : "Return to the view that follows the newest samples.");
  liveButton_->setToolTip(liveButton_->accessibleDescription());
  showXTitle();
  liveButton_->adjustSize();
  liveButton_->move(width() - liveButton_->width() - 4, 4);
  liveButton_->show();
  liveButton_->raise();
}

void ChartBase::returnToLive() {
  held_ = false;
  liveButton_->hide();
  showXTitle();
  QCPRange fullX, fullY;
  if (fullRange(fullX, fullY)) {
    xAxis->setRange(fullX);
    yAxis->setRange(fullY);
  } else {
    if (haveLiveX_) xAxis->setRange(liveX_);
    if (haveLiveY_) yAxis->setRange(liveY_);
  }
  showLatestData();
  updateStatistics();
  updateReadout();
  replot(QCustomPlot::rpQueuedRefresh);
}

bool ChartBase::sampledRange(QCPRange& x) const {
  x = dataRangeX();
  return true;
}

QCPRange ChartBase::dataRangeX() const {
  QCPRange fullX, fullY;
  if (fullRange(fullX, fullY)) return fullX;
  return haveLiveX_ ? liveX_ : xAxis->range();
}

void ChartBase::setCursor(int number, double x) {
  Cursor& c = cursors_[number == 2 ? 1 : 0];
  // On a point that holds a sample: a click beside them (on the tick labels, say) takes the nearest;
  // where there is none, no cursor.
  QCPRange sampled;
  if (Known(x) && !sampledRange(sampled)) x = std::numeric_limits<double>::quiet_NaN();
  if (Known(x))
    x = std::clamp(std::round(x), std::ceil(sampled.lower),
                   std::max(std::ceil(sampled.lower), std::floor(sampled.upper)));
  c.x = x;
  c.leftView = false;
  c.line->setVisible(Known(x));
  if (Known(x)) {
    c.line->point1->setCoords(x, 0);
    c.line->point2->setCoords(x, 1);
  }
  updateStatistics();
  updateReadout();
  replot(QCustomPlot::rpQueuedRefresh);
}

void ChartBase::showXTitle() {
  QString title = timeAxis_ ? QString("time") : property("xLabel").toString();
  // A held live view looks still while samples go on arriving: the title says so.
  QCPRange fullX, fullY;
  if (held_ && !fullRange(fullX, fullY)) title = "view held, new samples not shown: FOLLOW shows them";
  xAxis->setLabel(title);
}

void ChartBase::clearCursors() {
  setCursor(1, std::numeric_limits<double>::quiet_NaN());
  setCursor(2, std::numeric_limits<double>::quiet_NaN());
}

void ChartBase::shiftCursors(double by) {
  QCPRange sampled;
  const bool any = sampledRange(sampled);
  for (Cursor& c : cursors_) {
    if (!Known(c.x) || by == 0) continue;
    c.x -= by;
    if (!any || c.x < sampled.lower) {
      c.x = std::numeric_limits<double>::quiet_NaN();
      c.leftView = true;
      c.line->setVisible(false);
    } else {
      c.line->point1->setCoords(c.x, 0);
      c.line->point2->setCoords(c.x, 1);
    }
  }
}

void ChartBase::setTimeAxis(bool on) {
  timeAxis_ = on;
  // The title says what the ticks count: the resource file's title belongs to sample numbers.
  showXTitle();
  if (on)
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TimeTicker(
        [this](double x) { return timeAt(x); },
        [this] {
          const double first = timeAt(std::ceil(xAxis->range().lower)), last = timeAt(std::floor(xAxis->range().upper));
          const auto day = [](double ms) { return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)).date(); };
          return Known(first) && Known(last) && day(first) != day(last);
        })));
  else
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
  updateReadout();
  replot(QCustomPlot::rpQueuedRefresh);
}

double ChartBase::timeAt(double) const { return std::numeric_limits<double>::quiet_NaN(); }

SignalStatistics ChartBase::statisticsOf(const QString& name, double from, double to) const {
  std::vector<double> values;
  for (int i = 0; i < graphCount(); ++i) {
    const QCPGraph* g = graph(i);
    if (g->name() != name || !g->visible()) continue;
    for (auto p = g->data()->findBegin(from, false); p != g->data()->constEnd() && p->key <= to; ++p)
      if (Known(p->value) && p->key >= from) values.push_back(p->value);
  }
  return ComputeStatistics<double>(values);
}

QString ChartBase::primaryTrace() const {
  QString first;
  for (int i = 0; i < graphCount(); ++i) {
    const QCPGraph* g = graph(i);
    if (g->name().isEmpty() || !g->visible()) continue;
    if (!primaryName_.isEmpty() && g->name() == primaryName_) return g->name();
    if (first.isEmpty()) first = g->name();
  }
  return first;
}

QVector<double> ChartBase::valuesAt(double x, QStringList& names) const {
  QVector<double> values;
  for (int i = 0; i < graphCount(); ++i) {
    const QCPGraph* g = graph(i);
    if (g->name().isEmpty() || !g->visible()) continue;
    auto p = g->data()->findBegin(x - 0.5, false);
    if (p == g->data()->constEnd() || std::fabs(p->key - x) > 0.5 || !Known(p->value)) continue;
    // Lines of one name (a window's two thresholds) are named once where they agree.
    const qsizetype named = names.indexOf(g->name());
    if (named >= 0 && values[named] == p->value) continue;
    names << g->name();
    values << p->value;
  }
  return values;
}

QString ChartBase::xText(double x) const {
  const double ms = timeAt(x);
  QString text = "#" + Number(x);
  if (Known(ms))
    text += " " + QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)).toString("HH:mm:ss.zzz");
  return text;
}

QString ChartBase::latestValues() const {
  QStringList names;
  // The newest point is at the right end of the data, however the view is zoomed.
  QCPRange fullX, fullY;
  const double x = fullRange(fullX, fullY) ? fullX.upper : haveLiveX_ ? liveX_.upper : xAxis->range().upper;
  const QVector<double> values = valuesAt(x, names);
  QStringList parts;
  for (int i = 0; i < names.size(); ++i) parts << names[i] + " " + Number(values[i]);
  return parts.join(", ");
}

void ChartBase::updateReadout() {
  QStringList lines;
  auto describe = [this](const QString& label, double x) {
    QStringList names;
    const QVector<double> values = valuesAt(std::round(x), names);
    QString line = label + " " + xText(std::round(x));
    for (int i = 0; i < names.size(); ++i) line += "  " + names[i] + " " + Number(values[i]);
    return line;
  };
  // The mouse's line only over a point that holds a sample.
  QCPRange sampled;
  if (Known(mouseX_) && sampledRange(sampled) && sampled.contains(std::round(mouseX_)))
    lines << describe("at", mouseX_);
  const double c1 = cursors_[0].x, c2 = cursors_[1].x;
  if (Known(c1)) lines << describe("C1", c1);
  if (Known(c2)) lines << describe("C2", c2);
  for (int i = 0; i < 2; ++i)
    if (cursors_[i].leftView) lines << QString("C%1 scrolled out of the chart with its sample").arg(i + 1);
  if (Known(c1) && Known(c2)) {
    const QString trace = primaryTrace();
    QString delta = "Δ samples " + Number(std::round(c2) - std::round(c1));
    const double t1 = timeAt(std::round(c1)), t2 = timeAt(std::round(c2));
    if (Known(t1) && Known(t2)) delta += "  Δ time " + QString::number((t2 - t1) / 1000.0, 'f', 3) + " s";
    QStringList names;
    const QVector<double> v1 = valuesAt(std::round(c1), names);
    QStringList names2;
    const QVector<double> v2 = valuesAt(std::round(c2), names2);
    const qsizetype i1 = names.indexOf(trace), i2 = names2.indexOf(trace);
    if (i1 >= 0 && i2 >= 0) delta += "  Δ " + trace + " " + Number(v2[i2] - v1[i1]);
    lines << delta;
  }
  if (!statisticsLine_.isEmpty()) lines << statisticsLine_;
  readout_->setText(FitToWidth(lines.join('\n'), QFontMetrics(readout_->font()), axisRect()->width() - 12));
  readout_->setVisible(!lines.isEmpty());
  if (!lines.isEmpty()) placeReadout();
}

void ChartBase::placeReadout() {
  // The corner of the plot where the box covers the fewest points shown, and never the newest
  // one of a trace: a readout must not hide the data it reads out. Ties go to the top left (the
  // newest samples come in on the right).
  const QRect plot = axisRect()->rect();
  const QMargins padding = readout_->padding();
  const QSize box = QFontMetrics(readout_->font()).size(0, readout_->text()) +
                    QSize(padding.left() + padding.right() + 2, padding.top() + padding.bottom() + 2);
  const struct {
    QPointF at;
    Qt::Alignment align;
    QRect rect;
  } corners[] = {
      {{0, 0}, Qt::AlignLeft | Qt::AlignTop, QRect(plot.topLeft(), box)},
      {{0, 1}, Qt::AlignLeft | Qt::AlignBottom, QRect(QPoint(plot.left(), plot.bottom() - box.height()), box)},
      {{1, 1}, Qt::AlignRight | Qt::AlignBottom, QRect(plot.bottomRight() - QPoint(box.width(), box.height()), box)},
      {{1, 0}, Qt::AlignRight | Qt::AlignTop, QRect(QPoint(plot.right() - box.width(), plot.top()), box)},
  };
  auto at = [this](const QCPGraphData& p) {
    return QPoint(static_cast<int>(xAxis->coordToPixel(p.key)), static_cast<int>(yAxis->coordToPixel(p.value)));
  };
  int best = 0;
  long fewest = -1;
  bool bestHidesNewest = true;
  for (int c = 0; c < 4; ++c) {
    long covered = 0;
    bool hidesNewest = false;
    // A point on the box's edge, the plot's last pixel column included, is as good as hidden.
    const QRect hiding = corners[c].rect.adjusted(-2, -2, 2, 2);
    const QCPRange x(xAxis->pixelToCoord(hiding.left()), xAxis->pixelToCoord(hiding.right()));
    for (int i = 0; i < graphCount(); ++i) {
      const QCPGraph* g = graph(i);
      if (!g->visible()) continue;
      for (auto p = g->data()->findBegin(x.lower, false); p != g->data()->constEnd() && p->key <= x.upper; ++p)
        if (Known(p->value) && hiding.contains(at(*p))) ++covered;
      // The newest point in view: the last one with a value left of the view's right edge.
      for (auto p = g->data()->findEnd(xAxis->range().upper, false); p != g->data()->constBegin();) {
        --p;
        if (!Known(p->value)) continue;
        hidesNewest = hidesNewest || (p->key >= xAxis->range().lower && hiding.contains(at(*p)));
        break;
      }
    }
    if (fewest < 0 || (bestHidesNewest && !hidesNewest) || (hidesNewest == bestHidesNewest && covered < fewest)) {
      fewest = covered;
      best = c;
      bestHidesNewest = hidesNewest;
    }
    if (covered == 0 && !hidesNewest) break;
  }
  readout_->position->setCoords(corners[best].at);
  readout_->setPositionAlignment(corners[best].align);
}

void ChartBase::updateStatistics() {
  statisticsLine_.clear();
  const double c1 = cursors_[0].x, c2 = cursors_[1].x;
  const bool between = Known(c1) && Known(c2);
  if (!held_ && !between) return;  // a live view changes with every sample
  // Numbers for what the user looks at: between the cursors, or the visible range.
  const double from = between ? std::min(c1, c2) : xAxis->range().lower;
  const double to = between ? std::max(c1, c2) : xAxis->range().upper;
  const QString trace = primaryTrace();
  if (trace.isEmpty()) return;
  const SignalStatistics s = statisticsOf(trace, from, to);
  if (s.count == 0) return;
  const QString range = between ? "C1-C2" : "view";
  statisticsLine_ = range + " " + trace + ": n " + QString::number(s.count) + "  min " + Number(s.min) +
                    "  max " + Number(s.max) + "  mean " + QString::number(s.mean, 'f', 1) + "  sd " +
                    QString::number(s.standardDeviation, 'f', 2);
  // The output's switches over the same points, by the rule the program counts them by.
  if (!switchRule_) return;
  std::vector<OutputSample> outputs;
  statisticsLine_ += "\n" + range + " OUT: ";
  if (!outputsOf(from, to, outputs)) {
    statisticsLine_ += "a record file holds no output state";
    return;
  }
  const SwitchSummary count = switchRule_(outputs);
  statisticsLine_ += "switches " + QString::number(count.switches);
  if (count.shortestBetween)
    statisticsLine_ += "  shortest between switches " + QString::number(*count.shortestBetween, 'f', 3) + " s";
}

void ChartBase::zoom(QCPAxis* axis, double factor, double center) {
  holdView();
  QCPRange fullX, fullY;
  const bool full = fullRange(fullX, fullY);
  const QCPRange data = axis == xAxis ? dataRangeX() : full ? fullY : haveLiveY_ ? liveY_ : axis->range();
  const double fewest = axis == xAxis ? kFewestSamples : kFewestDigits;
  const double most = std::max(data.size(), fewest) * kMostZoomOut;
  const double size = axis->range().size() * factor;
  axis->scaleRange(std::clamp(size, fewest, most) / axis->range().size(), center);
  updateStatistics();
  updateReadout();
  requestViewReplot();
}

void ChartBase::pan(double pixelsX, double pixelsY) {
  holdView();
  if (pixelsX != 0) {
    const double dx = xAxis->pixelToCoord(0) - xAxis->pixelToCoord(pixelsX);
    xAxis->moveRange(dx);
  }
  if (pixelsY != 0) {
    const double dy = yAxis->pixelToCoord(0) - yAxis->pixelToCoord(pixelsY);
    yAxis->moveRange(dy);
  }
  updateStatistics();
  updateReadout();
  requestViewReplot();
}

void ChartBase::wheelEvent(QWheelEvent* e) {
  // Some platforms turn Shift+wheel into a sideways turn.
  const QPoint turn = e->angleDelta();
  const int delta = turn.y() != 0 ? turn.y() : turn.x();
  if (delta == 0) return;
  const double factor = std::pow(kWheelZoom, delta / 120.0);
  const QPointF at = e->position();
  if (e->modifiers() & Qt::ShiftModifier)
    zoom(yAxis, factor, yAxis->pixelToCoord(at.y()));
  else
    zoom(xAxis, factor, xAxis->pixelToCoord(at.x()));
  e->accept();
}

void ChartBase::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    pressed_ = true;
    dragging_ = false;
    pressAt_ = lastAt_ = e->pos();
    pressModifiers_ = e->modifiers();
  }
  QCustomPlot::mousePressEvent(e);
}

void ChartBase::mouseMoveEvent(QMouseEvent* e) {
  // A plain drag pans only where a plain click means nothing to the program.
  const bool mayPan = (pressModifiers_ & Qt::ControlModifier) || plainDragPans_;
  if (pressed_ && mayPan && (dragging_ || (e->pos() - pressAt_).manhattanLength() >= kDragThreshold)) {
    dragging_ = true;
    const QPoint step = e->pos() - lastAt_;
    lastAt_ = e->pos();
    pan(step.x(), step.y());
  }
  mouseX_ = axisRect()->rect().contains(e->pos()) ? xAxis->pixelToCoord(e->pos().x())
                                                  : std::numeric_limits<double>::quiet_NaN();
  updateReadout();
  requestViewReplot();
  QCustomPlot::mouseMoveEvent(e);
}

void ChartBase::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && pressed_ && !dragging_ &&
      (pressModifiers_ & Qt::ControlModifier) &&
      axisRect()->rect().adjusted(-kDragThreshold, -kDragThreshold, kDragThreshold, kDragThreshold).contains(pressAt_))
    setCursor(pressModifiers_ & Qt::ShiftModifier ? 2 : 1, std::round(xAxis->pixelToCoord(e->pos().x())));
  if (e->button() == Qt::LeftButton) pressed_ = dragging_ = false;
  QCustomPlot::mouseReleaseEvent(e);
}

void ChartBase::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && axisRect()->rect().contains(e->pos())) returnToLive();
  QCustomPlot::mouseDoubleClickEvent(e);
}

void ChartBase::leaveEvent(QEvent* e) {
  mouseX_ = std::numeric_limits<double>::quiet_NaN();
  updateReadout();
  requestViewReplot();
  QCustomPlot::leaveEvent(e);
}

void ChartBase::keyPressEvent(QKeyEvent* e) {
  const QRect area = axisRect()->rect();
  const double middle = xAxis->range().center();
  switch (e->key()) {
    case Qt::Key_Left: pan(area.width() * kKeyPan, 0); break;
    case Qt::Key_Right: pan(-area.width() * kKeyPan, 0); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoom(xAxis, kWheelZoom, middle); break;
    case Qt::Key_Minus: zoom(xAxis, 1 / kWheelZoom, middle); break;
    case Qt::Key_1:
    case Qt::Key_2: setCursor(e->key() == Qt::Key_1 ? 1 : 2, std::round(Known(mouseX_) ? mouseX_ : middle)); break;
    case Qt::Key_Delete: clearCursors(); break;
    case Qt::Key_Home:
    case Qt::Key_Escape: returnToLive(); break;
    default: QCustomPlot::keyPressEvent(e); return;
  }
  e->accept();
}

bool ChartBase::exportImage(const QString& file, int width, int height, const QString& caption) {
  // The caption goes in a row of its own above the plot; the legend names each trace once.
  auto* title = new QCPTextElement(this, caption);
  // The whole caption: broken between its parts where the picture is narrower than it.
  title->setText(FitToWidth(caption, QFontMetrics(title->font()), width - 16, "  |  ", ""));
  plotLayout()->insertRow(0);
  plotLayout()->addElement(0, 0, title);
  const bool legendWasVisible = legend->visible();
  QList<QCPAbstractPlottable*> added;
  QStringList named;
  for (int i = 0; i < graphCount(); ++i) {
    QCPGraph* g = graph(i);
    if (g->name().isEmpty() || !g->visible() || named.contains(g->name())) continue;
    named << g->name();
    if (!legend->hasItemWithPlottable(g)) {
      g->addToLegend();
      added << g;
    }
  }
  const bool legendInside = !legendWasVisible;
  if (legendInside) {
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    legend->setVisible(true);
  }
  const bool readoutShown = readout_->visible();
  readout_->setVisible(false);
  liveButton_->hide();
  // The cursors belong to the readout, which a picture leaves out.
  bool cursorShown[2];
  for (int i = 0; i < 2; ++i) {
    cursorShown[i] = cursors_[i].line->visible();
    cursors_[i].line->setVisible(false);
  }
  // An SVG painter does not clip: each line is cut to the plot area before it is drawn.
  const bool svgFile = file.endsWith(".svg", Qt::CaseInsensitive);
  std::vector<std::pair<QCPGraph*, QSharedPointer<QCPGraphDataContainer>>> unclipped;
  if (svgFile)
    for (int i = 0; i < graphCount(); ++i) {
      QCPGraph* g = graph(i);
      if (!g->visible()) continue;
      unclipped.emplace_back(g, g->data());
      g->setData(ClipToRect(*g->data(), xAxis->range(), yAxis->range()));
    }
  // Drawn into memory, then written whole through a new file and a rename: a full disk leaves the
  // file that was there, never a cut one under its name.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  bool ok = false;
  if (svgFile) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(width, height));
    svg.setViewBox(QRect(0, 0, width, height));
    svg.setTitle(caption);
    QCPPainter painter;
    ok = painter.begin(&svg);
    if (ok) {
      toPainter(&painter, width, height);
      ok = painter.end();
    }
  } else {
    // As sharp as the screen shows it: a display scaled to 200 % gets twice the pixels, marked
    // with twice the resolution so that it prints at the same size.
    const double scale = devicePixelRatioF();
    QImage image = toPixmap(width, height, scale).toImage();
    const int dotsPerMeter = static_cast<int>(std::lround(3780 * scale));  // 96 dpi at 100 %
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    ok = image.save(&buffer, "PNG");
  }
  buffer.close();
  int error = EIO;  // the drawing failed: no reason from the system
  if (ok && !bytes.isEmpty()) {
    const std::string data(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    ok = WriteFileReplacing(file.toStdString(), data) == 0;
    error = errno;
  } else {
    ok = false;
  }
  for (QCPAbstractPlottable* p : added) p->removeFromLegend();
  if (legendInside) legend->setVisible(false);
  readout_->setVisible(readoutShown);
  for (int i = 0; i < 2; ++i) cursors_[i].line->setVisible(cursorShown[i]);
  for (auto& [g, data] : unclipped) g->setData(data);
  liveButton_->setVisible(held_);
  plotLayout()->remove(title);
  plotLayout()->simplify();
  replot(QCustomPlot::rpQueuedRefresh);
  if (!ok) errno = error;  // the clean-up above may have set it
  return ok;
}

}  // namespace platform::detail
