/*
 * Builds non-modal Qt tool windows and addresses them by integer handle. NewToolDialog lays out
 * all the widgets at once and files them in the windows map; the other functions look the handle
 * up through Find, so a call on a window that is gone does nothing. The text, table and chart
 * setters replace what is shown and then refit the window unless its size is fixed. The chart is
 * drawn by AxisChart, which keeps its own copy of the data and repaints from it.
 */
#include "platform/panels/tool_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/panels/panel_registry.h"

namespace platform {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Histograms and marks on one axis, so what lies between two populations shows at its true
// width. Bins of two histograms that meet share their place side by side.
class AxisChart : public QWidget {
 public:
  // The legend swatches take their colour from here too, so they match the bars.
  static QColor Colour(int histogram) { return histogram == 0 ? QColor(0x1F, 0x5F, 0xC0) : QColor(0xE0, 0x80, 0x00); }

  explicit AxisChart(QWidget* parent) : QWidget(parent) {
    setMinimumSize(240, 150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  void set(QString axisName, int from, int to, std::vector<std::vector<int>> counts, std::vector<ToolMark> marks) {
    axisName_ = std::move(axisName);
    from_ = from;
    // The axis spans at least one value, which keeps the division by the span in paintEvent valid.
    to_ = std::max(from, to);
    counts_ = std::move(counts);
    marks_ = std::move(marks);
    setProperty("axisFrom", from_);  // what the axis spans, for a look from outside
    setProperty("axisTo", to_);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    // Two lines of text are left free above the plot for the two rows of mark labels, and one
    // below for the ticks and the axis name.
    const QRect plot = rect().adjusted(6, 2 * line + 6, -6, -(line + 8));
    setProperty("plotRect", plot);  // where the axis runs, for a look from outside
    p.fillRect(plot, palette().base());
    p.setPen(palette().mid().color());
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    if (plot.width() < 10 || plot.height() < 10) return;
    // Both ends count, so 0 to 9 spans 10. x(v) is the left edge of value v and x(v + 0.5) its
    // middle: with the plot 200 wide from 6, value 4 is centred at 6 + 4.5 / 10 * 200 = 96.
    const double span = to_ - from_ + 1.0;
    auto x = [&](double v) { return plot.left() + (v - from_) / span * plot.width(); };

    // One scale serves both histograms, so their bars can be compared; starting at 1 avoids
    // dividing by zero when all counts are 0. With 100 pixels to use and a highest count of 200, a
    // count of 50 is 25 high, and a count of 1 comes to 0.5 and is raised to 2.
    int highest = 1;
    for (const auto& c : counts_)
      for (int n : c) highest = std::max(highest, n);
    for (std::size_t h = 0; h < counts_.size(); ++h) {
      const auto& c = counts_[h];
      // The bins of a histogram divide the whole axis evenly, whatever their number: 64 bins over
      // 0 to 255 cover 4 values each. An empty histogram is counted as one bin only to keep the
      // division valid.
      const double w = static_cast<double>(plot.width()) / static_cast<double>(std::max<std::size_t>(c.size(), 1));
      for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i] == 0) continue;
        // Bins meet by index, not by axis value, so the halves line up only when both histograms
        // have the same number of bins.
        bool shared = false;
        for (std::size_t o = 0; o < counts_.size(); ++o)
          shared = shared || (o != h && i < counts_[o].size() && counts_[o][i] > 0);
        // A single sample among hundreds still shows.
        const double height = std::max(2.0, (plot.height() - 2) * static_cast<double>(c[i]) / highest);
        const double width = std::max(1.0, shared ? w / 2 : w);
        // In a shared bin histogram 0 takes the left half and histogram 1 the right; a bin without
        // a counterpart keeps its full width.
        const double left = plot.left() + static_cast<double>(i) * w + (shared && h == 1 ? w / 2 : 0);
        p.fillRect(QRectF(left, plot.bottom() - height, width, height), Colour(static_cast<int>(h)));
      }
    }

    // The ticks: a step of 1, 2 or 5 times a power of ten that leaves room for each label.
    const int room = fm.horizontalAdvance("00000") + 12;
    const double most = std::max(1.0, plot.width() / static_cast<double>(room));
    double step = 1;
    // The first step whose tick count fits wins. With a span of 256 and room for 10 labels, 10
    // gives 25.6 ticks and 20 gives 12.8, both too many; 50 gives 5.12 and is taken. If nothing
    // fits, the step stays at 10000.
    for (double decade = 1; decade <= 10000; decade *= 10) {
      step = decade;
      if (span / decade <= most) break;
      if (span / (2 * decade) <= most) { step = 2 * decade; break; }
      if (span / (5 * decade) <= most) { step = 5 * decade; break; }
    }
    p.setPen(palette().text().color());
    const int nameWidth = fm.horizontalAdvance(axisName_) + 4;
    const QRect nameRect(plot.right() - nameWidth, plot.bottom() + 4, nameWidth, line);
    QStringList ticks;
    // Starts at the first multiple of the step inside the axis: from 130 with a step of 50,
    // ceil(2.6) * 50 = 150.
    for (double t = std::ceil(from_ / step) * step; t <= to_; t += step) {
      const int tx = static_cast<int>(x(t + 0.5));
      const QString label = QString::number(static_cast<int>(t));
      const int lw = fm.horizontalAdvance(label);
      const QRect r(std::clamp(tx - lw / 2, 0, width() - lw), plot.bottom() + 4, lw, line);
      p.drawLine(tx, plot.bottom(), tx, plot.bottom() + 3);
      // The axis name has priority at the right end: a label that would run into it is dropped,
      // though its tick line stays. The "ticks" property therefore lists just the labels drawn.
      if (r.intersects(nameRect)) continue;
      p.drawText(r, Qt::AlignCenter, label);
      ticks << label;
    }
    setProperty("ticks", ticks);
    QFont bold = p.font();
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(nameRect, Qt::AlignRight | Qt::AlignVCenter, axisName_);
    // Back to the normal weight, which fm measured, before the mark labels are drawn.
    p.setFont(font());

    // The marks over the histograms; solid ones label the first row above the plot, dashed the second.
    for (const ToolMark& m : marks_) {
      // A mark off the axis is left out, not moved to its edge.
      if (m.value < from_ || m.value > to_) continue;
      const int mx = static_cast<int>(x(m.value + 0.5));
      const QColor colour = m.dashed ? QColor(0x80, 0x00, 0x80) : QColor(0xD0, 0x00, 0x00);
      p.setPen(QPen(colour, 2, m.dashed ? Qt::DashLine : Qt::SolidLine));
      p.drawLine(mx, plot.top() + 1, mx, plot.bottom() - 1);
      const QString label = QString::fromStdString(m.label);
      const int lw = fm.horizontalAdvance(label);
      p.setPen(colour);
      // The label is centred on its line but pushed back inside the widget. The inner max keeps
      // the upper bound from falling below 0 for a label wider than the widget, which std::clamp
      // does not allow.
      p.drawText(QRect(std::clamp(mx - lw / 2, 0, std::max(0, width() - lw)), (m.dashed ? line : 0) + 2, lw, line),
                 Qt::AlignCenter, label);
    }
  }

 private:
  QString axisName_;
  int from_ = 0, to_ = 0;
  std::vector<std::vector<int>> counts_;
  std::vector<ToolMark> marks_;
};

// The plain pointers are to widgets inside the dialog and die with it, so they may be used only
// after Find has seen that the dialog still exists.
struct ToolWindow {
  QPointer<QDialog> dialog;  // owned by the window it belongs to, which may go first
  bool fixedSize = false;
  QLabel* text = nullptr;
  QTableWidget* table = nullptr;
  QWidget* legend[2] = {};
  QLabel* captions[2] = {};
  AxisChart* chart = nullptr;
  std::vector<QPushButton*> buttons;

  // A window of its own size keeps it; any other fits itself to what it now shows.
  void fit() {
    if (!fixedSize) dialog->adjustSize();
  }
};

std::map<int, ToolWindow> windows;
// Only counts up, so the handle of a discarded window never comes to mean a newer one.
int nextHandle = 1;

// Returns null for an unknown handle and also for a window Qt has deleted along with its owner,
// whose entry is dropped on the way. The pointer stays good until that entry is erased, since a
// std::map does not move its elements.
ToolWindow* Find(int dialog) {
  const auto it = windows.find(dialog);
  if (it == windows.end()) return nullptr;
  if (it->second.dialog.isNull()) {
    windows.erase(it);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

int NewToolDialog(int owner, const std::string& name, const std::string& title, const std::vector<ToolButton>& buttons,
                  std::function<void(int button)> onButton, ToolDialogSize size) {
  ToolWindow t;
  const detail::PanelRecord* panel = detail::FindPanel(owner);
  // If the owner is not found the window gets no parent, and then does not go with any panel.
  auto* d = new QDialog(panel ? panel->widget.data() : nullptr, Qt::Tool);
  t.dialog = d;
  // Both sides must be positive; with just one given, the window fits its content.
  t.fixedSize = size.width > 0 && size.height > 0;
  d->setObjectName(Q(name));
  d->setWindowTitle(Q(title));
  d->setModal(false);
  auto* layout = new QVBoxLayout(d);
  // The legend: each histogram's colour and caption on a line of its own.
  for (int i = 0; i < 2; ++i) {
    t.legend[i] = new QWidget(d);
    auto* row = new QHBoxLayout(t.legend[i]);
    row->setContentsMargins(0, 0, 0, 0);
    auto* swatch = new QLabel(t.legend[i]);
    swatch->setObjectName(QString("swatch%1").arg(i));
    const int side = swatch->fontMetrics().ascent();
    QPixmap colour(side, side);
    colour.fill(AxisChart::Colour(i));
    swatch->setPixmap(colour);
    swatch->setFixedSize(side, side);
    t.captions[i] = new QLabel(t.legend[i]);
    t.captions[i]->setObjectName(QString("barCaption%1").arg(i));
    // A long caption wraps within the window's width rather than widening it or being cut.
    QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Minimum);
    wrapping.setHeightForWidth(true);
    t.captions[i]->setSizePolicy(wrapping);
    t.captions[i]->setWordWrap(true);
    row->addWidget(swatch);
    row->addWidget(t.captions[i], 1);
    layout->addWidget(t.legend[i]);
    // The legend, chart and table start hidden and take no room in the layout until a setter shows
    // them.
    t.legend[i]->hide();
  }
  t.chart = new AxisChart(d);
  t.chart->setObjectName("chart");
  t.chart->hide();
  layout->addWidget(t.chart, 3);
  t.table = new QTableWidget(d);
  t.table->setObjectName("table");
  t.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t.table->verticalHeader()->hide();
  t.table->hide();
  layout->addWidget(t.table);
  t.text = new QLabel(d);
  t.text->setObjectName("text");
  // Characters such as < and & appear as written instead of being read as markup.
  t.text->setTextFormat(Qt::PlainText);
  t.text->setWordWrap(true);
  t.text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  t.text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (t.fixedSize) {
    // The text wraps within the window's width and scrolls within its place.
    auto* scroll = new QScrollArea(d);
    scroll->setObjectName("textArea");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area becomes the label's parent, but both still belong to the dialog and are
    // deleted with it.
    scroll->setWidget(t.text);
    layout->addWidget(scroll, 2);
  } else {
    layout->addWidget(t.text);
  }
  auto* row = new QHBoxLayout;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    auto* b = new QPushButton(Q(buttons[i].caption), d);
    b->setObjectName(Q(buttons[i].caption));
    b->setToolTip(Q(buttons[i].help));
    b->setAccessibleDescription(Q(buttons[i].help));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one
    // unasked.
    b->setAutoDefault(false);
    const int index = static_cast<int>(i);
    // The index is captured by value because the loop moves on. With the dialog as context the
    // connection ends when the dialog does. onButton must hold a function, as calling an empty one
    // throws.
    QObject::connect(b, &QPushButton::clicked, d, [onButton, index] { onButton(index); });
    row->addWidget(b);
    t.buttons.push_back(b);
  }
  layout->addLayout(row);
  if (t.fixedSize) d->setFixedSize(size.width, size.height);
  const int handle = nextHandle++;
  windows.emplace(handle, std::move(t));
  return handle;
}

void DiscardToolDialog(int dialog) {
  // Deleting the dialog takes its child widgets along. The erase below does no harm when Find has
  // already dropped the entry.
  if (ToolWindow* t = Find(dialog)) delete t->dialog.data();
  windows.erase(dialog);
}

void ShowToolDialog(int dialog) {
  if (ToolWindow* t = Find(dialog)) {
    t->dialog->show();
    t->dialog->raise();
  }
}

void HideToolDialog(int dialog) {
  if (ToolWindow* t = Find(dialog)) t->dialog->hide();
}

bool ToolDialogShown(int dialog) {
  const ToolWindow* t = Find(dialog);
  // Closing the window from its frame only hides it, as it is not set to delete on close; this
  // then gives false, and ShowToolDialog can bring it back.
  return t && t->dialog->isVisible();
}

void SetToolDialogText(int dialog, const std::string& text) {
  if (ToolWindow* t = Find(dialog)) {
    t->text->setText(Q(text));
    t->fit();
  }
}

void SetToolDialogTable(int dialog, const std::vector<std::string>& headers,
                        const std::vector<std::vector<std::string>>& rows,
                        const std::vector<std::vector<bool>>& marked) {
  ToolWindow* t = Find(dialog);
  if (!t) return;
  QTableWidget* table = t->table;
  // Removes the old items and header texts, so nothing from a larger earlier table remains.
  table->clear();
  table->setColumnCount(static_cast<int>(headers.size()));
  table->setRowCount(static_cast<int>(rows.size()));
  QStringList names;
  for (const auto& h : headers) names << Q(h);
  table->setHorizontalHeaderLabels(names);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Cells beyond the last header are dropped and a short row leaves its remaining cells empty.
    // marked may be smaller than rows: a cell it does not reach counts as unmarked.
    for (std::size_t c = 0; c < rows[r].size() && c < headers.size(); ++c) {
      const bool mark = r < marked.size() && c < marked[r].size() && marked[r][c];
      auto* item = new QTableWidgetItem((mark ? "* " : "") + Q(rows[r][c]));
      item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      if (mark) {
        item->setBackground(QColor(0xFF, 0xD0, 0xA0));
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
      }
      // The table now owns the item and deletes it when it is cleared or destroyed.
      table->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  }
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  table->resizeColumnsToContents();
  // The minimum size covers all rows and columns, so a fitted window shows the table without
  // scrolling. It is taken after the columns are resized because the header's length is the sum of
  // their widths.
  table->setMinimumHeight(table->verticalHeader()->length() + table->horizontalHeader()->height() + 4);
  table->setMinimumWidth(table->horizontalHeader()->length() + 4);
  table->show();
  t->fit();
}

void SetToolDialogChart(int dialog, const std::string& axisName, int from, int to,
                        const std::vector<ToolHistogram>& histograms, const std::vector<ToolMark>& marks) {
  ToolWindow* t = Find(dialog);
  if (!t) return;
  std::vector<std::vector<int>> counts;
  // Legend and bars are filled together, so caption i always belongs to the bars in colour i.
  // Histograms after the second are ignored, and an unused legend line is hidden; with none at
  // all, the axis and marks are still drawn.
  for (std::size_t i = 0; i < 2; ++i) {
    const bool shown = i < histograms.size();
    if (shown) {
      t->captions[i]->setText(Q(histograms[i].caption));
      counts.push_back(histograms[i].counts);
    }
    t->legend[i]->setVisible(shown);
  }
  t->chart->set(Q(axisName), from, to, std::move(counts), marks);
  t->chart->show();
  t->fit();
}

void SetToolDialogButtonDimmed(int dialog, int button, bool dimmed) {
  ToolWindow* t = Find(dialog);
  // An index outside the buttons given to NewToolDialog is ignored.
  if (t && button >= 0 && button < static_cast<int>(t->buttons.size())) t->buttons[button]->setEnabled(!dimmed);
}

}  // namespace platform
