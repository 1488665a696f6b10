#include "platform/panels/popups.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

namespace platform {
namespace {

struct Script {
  bool on = false;
  std::deque<int> confirms;
  std::deque<std::pair<int, std::filesystem::path>> files;
  std::vector<PopupRecord> log;
} script;

QString Q(const std::string& s) { return QString::fromStdString(s); }

QWidget* DialogParent() { return QApplication::activeWindow(); }

// The room a window manager's frame (title bar and borders) takes around a window.
QMargins FrameOf(const QWidget* w) {
  const QRect frame = w->frameGeometry(), inner = w->geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

// Where a box opens: on its parent's screen, else on the one under the mouse. A box's own frame is
// known only once it is shown, so it is taken to be that of a window already framed.
struct Place {
  QRect available;  // the screen less its panels, less a margin
  QMargins frame;
};

Place PlaceFor(const QWidget* parent) {
  QScreen* screen = parent ? parent->window()->screen() : QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  Place place;
  const QRect available = screen->availableGeometry();
  // Room around the box: it reads as a box on the screen, not as the screen.
  const int margin = std::max(8, std::min(available.width(), available.height()) / 25);
  place.available = available.marginsRemoved(QMargins(margin, margin, margin, margin));
  const QWidget* framed = parent ? parent->window() : nullptr;
  if (!framed)
    for (const QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !FrameOf(w).isNull()) {
        framed = w;
        break;
      }
  if (framed) place.frame = FrameOf(framed);
  return place;
}

// The text where it does not fit as it stands: wrapped to the width there is (between words; a
// word longer than a whole line breaks where the line ends) and scrolled where it is taller than
// the room, so the buttons stay in view. Read-only, it still lets the text be selected and copied.
QTextEdit* WrappedText(const QString& text, QSize room, QWidget* box) {
  auto* view = new QTextEdit(box);
  view->setReadOnly(true);
  view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view->setFrameShape(QFrame::NoFrame);
  QPalette palette = view->palette();  // the box's own ground, as a label has
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  view->setPalette(palette);
  view->setLineWrapMode(QTextEdit::WidgetWidth);
  view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setPlainText(text);
  // Measured on a copy: the view lays its own out again to its width whenever it likes.
  QTextDocument measure;
  measure.setDefaultFont(view->font());
  measure.setDocumentMargin(view->document()->documentMargin());
  measure.setDefaultTextOption(view->document()->defaultTextOption());
  measure.setPlainText(text);
  // As wide as the longest line where it fits: a line that fits keeps its own breaks.
  const int natural = static_cast<int>(std::ceil(measure.size().width()));
  int width = std::min(natural, room.width());
  measure.setTextWidth(width);
  int height = static_cast<int>(std::ceil(measure.size().height()));
  int bar = 0;
  if (height > room.height()) {
    bar = view->verticalScrollBar()->sizeHint().width();
    width = std::min(natural, room.width() - bar);
    height = room.height();
  }
  view->setVerticalScrollBarPolicy(bar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  view->setFixedSize(width + bar, height);
  return view;
}

// A box of our own: a message box re-wraps every long line mid-phrase, while the texts (the help
// above all) carry their own line breaks. A text that fits the screen is shown as it stands; one
// that does not is wrapped and scrolled inside the box. The box lies wholly on the screen, centred
// on its parent window or else on the screen. True when the user answered Yes (or OK).
bool ShowBox(const QString& title, const QString& text, bool question) {
  QWidget* parent = DialogParent();
  QDialog box(parent);
  box.setWindowTitle(title);
  auto* buttons = new QDialogButtonBox(
      question ? QDialogButtonBox::Yes | QDialogButtonBox::No : QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  QPushButton* answer = buttons->button(question ? QDialogButtonBox::Yes : QDialogButtonBox::Ok);
  answer->setDefault(true);

  auto* row = new QHBoxLayout;
  if (question) {
    auto* icon = new QLabel(&box);
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(box.style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, &box).pixmap(size));
    row->addWidget(icon, 0, Qt::AlignTop);
  }
  auto* layout = new QVBoxLayout(&box);
  layout->addLayout(row);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The room the text has: the screen less the box's frame, margins, icon and buttons.
  const Place place = PlaceFor(parent);
  auto* slot = new QWidget(&box);
  slot->setFixedSize(0, 0);
  row->addWidget(slot);
  const QMargins margins = layout->contentsMargins();
  const QSize room = QSize(place.available.width() - place.frame.left() - place.frame.right() - margins.left() -
                               margins.right() - row->sizeHint().width(),
                           place.available.height() - place.frame.top() - place.frame.bottom() -
                               (layout->sizeHint().height() - row->sizeHint().height()))
                         .expandedTo(QSize(64, 48));  // a screen too small for a box gets one all the same
  delete slot;

  auto* label = new QLabel(text, &box);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QWidget* shown = label;
  if (label->sizeHint().width() > room.width() || label->sizeHint().height() > room.height()) {
    delete label;
    shown = WrappedText(text, room, &box);
  }
  row->addWidget(shown, 1);
  answer->setFocus();  // Enter answers, as in any message box; Tab reaches the text

  box.adjustSize();
  const QSize outer = box.size().grownBy(place.frame);
  const QRect around = parent ? parent->window()->frameGeometry() : place.available;
  const QRect& a = place.available;
  QPoint at = around.center() - QPoint(outer.width() / 2, outer.height() / 2);
  // Where the parent lies near an edge (or off it), the box stays on the screen all the same.
  at.setX(std::clamp(at.x(), a.left(), std::max(a.left(), a.right() + 1 - outer.width())));
  at.setY(std::clamp(at.y(), a.top(), std::max(a.top(), a.bottom() + 1 - outer.height())));
  box.move(at);  // a window's position is its frame's
  return box.exec() == QDialog::Accepted;
}

}  // namespace

void ScriptPopups(bool on) {
  script = Script{};
  script.on = on;
}

void QueueConfirmAnswer(int answer) { script.confirms.push_back(answer); }

void QueueFileSelectAnswer(int result, const std::filesystem::path& path) {
  script.files.emplace_back(result, path);
}

std::vector<PopupRecord> TakePopupLog() { return std::exchange(script.log, {}); }

int MessagePopup(const std::string& title, const std::string& text) {
  if (script.on) {
    script.log.push_back({"message", title, text});
    return 0;
  }
  ShowBox(Q(title), Q(text), false);
  return 0;
}

int ConfirmPopup(const std::string& title, const std::string& text) {
  if (script.on) {
    script.log.push_back({"confirm", title, text});
    if (script.confirms.empty()) return 0;
    const int a = script.confirms.front();
    script.confirms.pop_front();
    return a;
  }
  return ShowBox(Q(title), Q(text), true) ? 1 : 0;
}

int FileSelectPopup(const FileSelectArgs& args, std::filesystem::path& path) {
  if (script.on) {
    script.log.push_back({"file", args.title, path.string()});
    if (script.files.empty()) return 0;
    auto [result, chosen] = script.files.front();
    script.files.pop_front();
    if (result > 0) path = chosen;
    return result;
  }
  std::error_code ec;
  const bool isDir = std::filesystem::is_directory(path, ec);
  const std::filesystem::path dir = isDir ? path : path.parent_path();
  QFileDialog dialog(DialogParent(), Q(args.title), Q(dir.string()), Q(args.filter));
  dialog.setAcceptMode(args.existingOnly ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(args.existingOnly ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // callers ask their own question
  dialog.setOption(QFileDialog::ReadOnly, !args.allowMakeDirectory);
  if (!args.buttonLabel.empty()) dialog.setLabelText(QFileDialog::Accept, Q(args.buttonLabel));
  dialog.selectFile(Q(isDir || path.filename().empty() ? args.defaultFileName
                                                        : path.filename().string()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
  const std::filesystem::path chosen = dialog.selectedFiles().front().toStdString();
  path = chosen;
  return std::filesystem::exists(chosen, ec) ? 1 : 2;
}

}  // namespace platform
