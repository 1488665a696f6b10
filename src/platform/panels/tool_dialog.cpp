#include "platform/panels/tool_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace platform {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Bars of equal width over the whole widget, the highest filling its height.
class Bars : public QWidget {
 public:
  explicit Bars(QWidget* parent) : QWidget(parent) { setMinimumSize(220, 60); }
  void setCounts(std::vector<int> counts) {
    counts_ = std::move(counts);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().mid().color());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (counts_.empty()) return;
    const int highest = std::max(1, *std::max_element(counts_.begin(), counts_.end()));
    const double w = static_cast<double>(width() - 2) / static_cast<double>(counts_.size());
    for (std::size_t i = 0; i < counts_.size(); ++i) {
      const int h = static_cast<int>((height() - 2) * static_cast<double>(counts_[i]) / highest);
      p.fillRect(QRectF(1 + i * w, height() - 1 - h, std::max(1.0, w - 1), h), QColor(0x00, 0x80, 0x00));
    }
  }

 private:
  std::vector<int> counts_;
};

struct ToolWindow {
  QPointer<QDialog> dialog;  // owned by the window it belongs to, which may go first
  QLabel* text = nullptr;
  QTableWidget* table = nullptr;
  QLabel* barCaptions[2] = {};
  Bars* bars[2] = {};
  std::vector<QPushButton*> buttons;
};

std::map<int, ToolWindow> windows;
int nextHandle = 1;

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

int NewToolDialog(const std::string& name, const std::string& title, const std::vector<ToolButton>& buttons,
                  std::function<void(int button)> onButton) {
  ToolWindow t;
  auto* d = new QDialog(QApplication::activeWindow(), Qt::Tool);
  t.dialog = d;
  d->setObjectName(Q(name));
  d->setWindowTitle(Q(title));
  d->setModal(false);
  auto* layout = new QVBoxLayout(d);
  auto* charts = new QHBoxLayout;
  for (int i = 0; i < 2; ++i) {
    auto* column = new QVBoxLayout;
    t.barCaptions[i] = new QLabel(d);
    t.barCaptions[i]->setObjectName(QString("barCaption%1").arg(i));
    t.bars[i] = new Bars(d);
    t.bars[i]->setObjectName(QString("bars%1").arg(i));
    column->addWidget(t.barCaptions[i]);
    column->addWidget(t.bars[i]);
    charts->addLayout(column);
    t.barCaptions[i]->hide();
    t.bars[i]->hide();
  }
  layout->addLayout(charts);
  t.table = new QTableWidget(d);
  t.table->setObjectName("table");
  t.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t.table->verticalHeader()->hide();
  t.table->hide();
  layout->addWidget(t.table);
  t.text = new QLabel(d);
  t.text->setObjectName("text");
  t.text->setTextFormat(Qt::PlainText);
  t.text->setWordWrap(true);
  t.text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(t.text);
  auto* row = new QHBoxLayout;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    auto* b = new QPushButton(Q(buttons[i].caption), d);
    b->setObjectName(Q(buttons[i].caption));
    b->setToolTip(Q(buttons[i].help));
    b->setAccessibleDescription(Q(buttons[i].help));
    b->setAutoDefault(false);
    const int index = static_cast<int>(i);
    QObject::connect(b, &QPushButton::clicked, d, [onButton, index] { onButton(index); });
    row->addWidget(b);
    t.buttons.push_back(b);
  }
  layout->addLayout(row);
  const int handle = nextHandle++;
  windows.emplace(handle, std::move(t));
  return handle;
}

void DiscardToolDialog(int dialog) {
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
  return t && t->dialog->isVisible();
}

void SetToolDialogText(int dialog, const std::string& text) {
  if (ToolWindow* t = Find(dialog)) {
    t->text->setText(Q(text));
    t->dialog->adjustSize();
  }
}

void SetToolDialogTable(int dialog, const std::vector<std::string>& headers,
                        const std::vector<std::vector<std::string>>& rows,
                        const std::vector<std::vector<bool>>& marked) {
  ToolWindow* t = Find(dialog);
  if (!t) return;
  QTableWidget* table = t->table;
  table->clear();
  table->setColumnCount(static_cast<int>(headers.size()));
  table->setRowCount(static_cast<int>(rows.size()));
  QStringList names;
  for (const auto& h : headers) names << Q(h);
  table->setHorizontalHeaderLabels(names);
  for (std::size_t r = 0; r < rows.size(); ++r) {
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
      table->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  }
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  table->resizeColumnsToContents();
  table->setMinimumHeight(table->verticalHeader()->length() + table->horizontalHeader()->height() + 4);
  table->setMinimumWidth(table->horizontalHeader()->length() + 4);
  table->show();
  t->dialog->adjustSize();
}

void SetToolDialogBars(int dialog, int chart, const std::string& caption, const std::vector<int>& counts) {
  ToolWindow* t = Find(dialog);
  if (!t || chart < 0 || chart > 1) return;
  t->barCaptions[chart]->setText(Q(caption));
  t->bars[chart]->setCounts(counts);
  t->barCaptions[chart]->show();
  t->bars[chart]->show();
  t->dialog->adjustSize();
}

void SetToolDialogButtonDimmed(int dialog, int button, bool dimmed) {
  ToolWindow* t = Find(dialog);
  if (t && button >= 0 && button < static_cast<int>(t->buttons.size())) t->buttons[button]->setEnabled(!dimmed);
}

}  // namespace platform
