// Message and confirm boxes fit the screen they open on, whatever their text: a line too long for
// it wraps between words (a word longer than a whole line breaks where the line ends), a text
// taller than it scrolls inside the box with the buttons in view, and the box lies wholly on the
// screen, centred on its parent window or else on the screen. What the box shows is the text,
// every character of it, and a line that fits keeps its own breaks.
//
// A process has its screens and its scale from its start: each screen runs in a child process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "platform/panels/popups.h"

using namespace platform;

namespace {

// The box shown after a failed write-back: one line of the 16 values the RAM held.
std::string LostRamText() {
  const char* names[] = {"POWER", "POWER MODE", "DYN WIN LO", "DYN WIN HI", "AVERAGE", "OUTMODE",
                         "HOLD", "THRESHOLD MODE", "TRACING", "TT UP", "TT DOWN", "TEACH VALUE",
                         "TOLERANCE", "HYSTERESIS", "TEMPCOMP", "P15"};
  std::string values;
  for (int i = 0; i < 16; ++i) values += (i ? ", " : "") + std::string(names[i]) + " " + std::to_string(800 + 37 * i);
  return "Reading the EEPROM replaced the values in the sensor's RAM, and writing them back failed: the sensor "
         "took TOLERANCE 300 instead of 120.\nThe RAM held: " +
         values + ".\nThe parameter page shows these values again; SEND restores them.";
}

struct Text {
  const char* name;
  std::string text;
};

std::vector<Text> Texts() {
  std::string tall, tallAndWide, path = "/home/operator/";
  for (int i = 1; i <= 200; ++i) tall += "line " + std::to_string(i) + (i % 7 ? "  of   200" : "") + "\n";
  for (int i = 0; i < 40; ++i) tallAndWide += LostRamText() + "\n";
  for (int i = 0; i < 30; ++i) path += "measurement-run-" + std::to_string(i) + "/";
  return {
      {"fits", "File has been saved!\n  indented  line"},
      {"long line", LostRamText()},
      {"200 lines", tall},
      {"long word", "The record file\n" + path + "RecordFile.dat\ncould not be written."},
      {"long and tall", tallAndWide},
  };
}

QRect Centred(QSize size, QPoint centre) {
  QRect r(QPoint(0, 0), size);
  r.moveCenter(centre);
  return r;
}

QString Describe(const QRect& r) {
  return QString("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// What is wrong with the open box, one line a fault; none when it fits and shows the whole text.
QStringList FaultsOf(QDialog* box, const QString& text, const QWidget* parent) {
  QStringList faults;
  const QRect screen = box->screen()->availableGeometry();
  const QRect frame = box->frameGeometry();
  if (!screen.contains(frame)) faults << "box " + Describe(frame) + " not within the screen " + Describe(screen);
  const QRect around = parent ? parent->frameGeometry() : screen;
  // Centred, unless that would put it off the screen (a parent near an edge).
  if (screen.contains(Centred(frame.size(), around.center())) &&
      (std::abs(frame.center().x() - around.center().x()) > 2 ||
       std::abs(frame.center().y() - around.center().y()) > 2))
    faults << "box " + Describe(frame) + " not centred on " + Describe(around);
  for (QPushButton* b : box->findChildren<QPushButton*>())
    if (!b->isVisible() || !screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
      faults << "button " + b->text() + " not in view";

  QString shown;
  if (auto* view = box->findChild<QTextEdit*>()) {
    shown = view->toPlainText();
    const QTextDocument* doc = view->document();
    const double room = view->viewport()->width() - 2 * doc->documentMargin();
    bool wraps = false;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      wraps = wraps || b.layout()->lineCount() > 1;
      const QTextLayout* layout = b.layout();
      const QString line = b.text();
      for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine l = layout->lineAt(i);
        const QString piece = line.mid(l.textStart(), l.textLength());
        if (l.naturalTextWidth() > room + 0.5) faults << "cut off at the right: " + piece;
        // A break follows a blank, or falls inside a word that is longer than a whole line.
        if (i + 1 < layout->lineCount() && !piece.endsWith(' ') && piece.contains(' '))
          faults << "broken inside a word: " + piece;
      }
      if (layout->lineCount() > 1 && QFontMetricsF(view->font()).horizontalAdvance(line) <= room - 1)
        faults << "a line that fits is broken: " + line;
    }
    // Lines are broken only where the screen is too narrow for them, not to a narrow box.
    if (wraps && frame.width() < screen.width() * 0.85)
      faults << "lines wrap in a box " + Describe(frame) + " on a screen " + Describe(screen);
    // A long text is laid out piece by piece: its whole height first, then the view's scroll range,
    // which follows it through the event loop.
    const double textHeight = doc->size().height();
    QCoreApplication::processEvents();
    const QScrollBar* bar = view->verticalScrollBar();
    if (bar->maximum() + view->viewport()->height() < std::floor(textHeight) ||
        (bar->maximum() > 0 && !bar->isVisible()))
      faults << QString("a text %1 high cannot be scrolled to its end in a view %2 high")
                    .arg(textHeight)
                    .arg(view->viewport()->height());
  } else {
    for (QLabel* l : box->findChildren<QLabel*>())
      if (!l->text().isEmpty()) {
        shown = l->text();
        if (l->wordWrap()) faults << "the label breaks lines of its own";
        if (l->width() < l->sizeHint().width() || l->height() < l->sizeHint().height())
          faults << "the label is cut: " + Describe(l->geometry());
      }
  }
  if (shown != text) faults << "shows other text than it was given";
  return faults;
}

// Opens a box of `text` (confirm or message) and answers it with Enter once it is checked.
QStringList Open(bool confirm, const QString& text, const QWidget* parent) {
  QStringList faults;
  bool seen = false;
  QTimer look;
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (seen || !box || !box->isVisible()) return;
    seen = true;
    faults = FaultsOf(box, text, parent);
    QTest::keyClick(box, Qt::Key_Return);
  });
  look.start();
  QTimer::singleShot(10000, &look, [] {  // never leave the test hanging on the box
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  const std::string t = text.toStdString();
  const int answer = confirm ? ConfirmPopup("INFO!", t) : MessagePopup("ATTENTION!", t);
  if (!seen) faults << "no box appeared";
  if (confirm && answer != 1) faults << "Enter did not answer yes";
  return faults;
}

bool MakeActive(QWidget* w) {
  w->activateWindow();
  for (int i = 0; i < 200 && QApplication::activeWindow() != w; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return QApplication::activeWindow() == w;
}

// Every text as a message and as a question: without a parent, over a parent in the middle of the
// screen, and over one hanging off its bottom right corner.
QStringList AllBoxFaults(QSize expectedScreen) {
  QStringList faults;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  if (screen.size() != expectedScreen)
    return {"the screen is " + Describe(screen) + ", not the one asked for"};
  QWidget middle, offEdge;
  middle.setGeometry(screen.x() + screen.width() / 4, screen.y() + screen.height() / 3, screen.width() / 2,
                     screen.height() / 3);
  offEdge.setGeometry(screen.right() - screen.width() / 5, screen.bottom() - screen.height() / 6,
                      screen.width() / 2, screen.height() / 2);
  for (QWidget* parent : {static_cast<QWidget*>(nullptr), &middle, &offEdge}) {
    if (parent) parent->show();
    for (const Text& t : Texts())
      for (const bool confirm : {false, true}) {
        const QString where = parent == &middle ? "over a window" : parent ? "over a window off the edge" : "alone";
        if (parent ? !MakeActive(parent) : QApplication::activeWindow() != nullptr) {
          faults << where + ": the parent could not be set up";
          continue;
        }
        for (const QString& f : Open(confirm, QString::fromStdString(t.text), parent))
          faults << QString("%1 %2 %3: %4").arg(confirm ? "confirm" : "message", t.name, where, f);
      }
    if (parent) parent->hide();
  }
  return faults;
}

struct Screen {
  const char* name;
  int width, height;  // 0: the offscreen platform's own screen, 800 x 800
  int scale;
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

class PopupScreens : public ::testing::TestWithParam<Screen> {};

// Sets an environment variable for the children started while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_P(PopupScreens, BoxesFitTheScreenAndShowTheWholeText) {
  const Screen& s = GetParam();
  testsupport::TempDir dir;
  std::string platform = "offscreen";
  if (s.width) {
    // The offscreen platform's screen, as its configuration file describes one.
    dir.write("screen.json", "{\"screens\": [{\"name\": \"S\", \"x\": 0, \"y\": 0, \"width\": " +
                                 std::to_string(s.width) + ", \"height\": " + std::to_string(s.height) +
                                 ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    platform += ":configfile=" + (dir / "screen.json").string();
  }
  const QSize expected((s.width ? s.width : 800) / s.scale, (s.width ? s.height : 800) / s.scale);
  ScopedEnv qpa("QT_QPA_PLATFORM", platform), scale("QT_SCALE_FACTOR", std::to_string(s.scale));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ScriptPopups(false);
        const QStringList faults = AllBoxFaults(expected);
        std::fputs(qPrintable(faults.join('\n')), stderr);
        std::fflush(stderr);
        std::_Exit(faults.isEmpty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, PopupScreens,
                         ::testing::Values(Screen{"Offscreen800At100", 0, 0, 1}, Screen{"Offscreen800At200", 0, 0, 2},
                                           Screen{"Laptop1280x800At100", 1280, 800, 1},
                                           Screen{"Large2560x1600At200", 2560, 1600, 2},
                                           Screen{"Narrow360x740At100", 360, 740, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The confirm box answers as it always did: Yes 1; No, Escape and closing the window 0.
TEST(ConfirmPopup, AnswersByTheButtonOrKeyTheUserGives) {
  ScriptPopups(false);
  const struct {
    const char* how;
    std::function<void(QDialog*)> answer;
    int expected;
  } cases[] = {
      {"Yes", [](QDialog* b) { b->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Yes)->click(); }, 1},
      {"No", [](QDialog* b) { b->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::No)->click(); }, 0},
      {"Enter", [](QDialog* b) { QTest::keyClick(b, Qt::Key_Return); }, 1},
      {"Escape", [](QDialog* b) { QTest::keyClick(b, Qt::Key_Escape); }, 0},
      {"close", [](QDialog* b) { b->close(); }, 0},
  };
  for (const auto& c : cases) {
    bool seen = false;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (seen || !box || !box->isVisible()) return;
      seen = true;
      c.answer(box);
    });
    look.start();
    QTimer::singleShot(10000, &look, [] {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    EXPECT_EQ(ConfirmPopup("INFO!", "Overwrite the file?"), c.expected) << c.how;
    EXPECT_TRUE(seen) << c.how;
  }
}

}  // namespace
