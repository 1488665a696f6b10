// The window's setup tools through the real widgets, against the simulated sensor: the two-point
// teach assistant, the compare view, the setup report and the marker of values in RAM only.
#include <QComboBox>
#include <QImage>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <qcustomplot.h>
#include <QTimer>
#include <functional>
#include <optional>

#include "../support/app_fixture.h"
#include "../support/cli_process.h"
#include "../support/full_disk.h"
#include "../support/user.h"
#include "ui/window.h"
#include "platform/panels/tool_dialog.h"
#include "monitor/chart.h"
#include "monitor/teach.h"
#include "settings/settings.h"
#include "setup/setup.h"
#include "ui/setup_tools.h"

using namespace sensorlink;
using testsupport::AppTest;
namespace user = testsupport::user;

namespace {

QDialog* ToolWindow(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog*>(w);
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog*>(w);
  return nullptr;
}

QPushButton* ToolButton(QDialog* d, const char* caption) { return d ? d->findChild<QPushButton*>(caption) : nullptr; }
std::string ToolText(QDialog* d) { return d ? d->findChild<QLabel*>("text")->text().toStdString() : ""; }

class SetupTools : public AppTest {
 protected:
  void Signal(const std::string& values) {
    simulator->withCore([&](sim::SensorCore& c) { ASSERT_TRUE(c.setSignal(values)); });
  }
  std::vector<std::uint16_t> Sent() {
    std::vector<std::uint16_t> writes;
    for (auto c : simulator->commandsReceived())
      if (c == CMD_WRITE_RAM || c == CMD_STORE_EEPROM) writes.push_back(c);
    return writes;
  }
  std::array<std::uint16_t, 16> Page() { return W().parameters.PageValues(); }
  // Takes both populations through the assistant's buttons, the sensor sending `absent`, then `present`.
  void Capture(QDialog* d, const std::string& absent, const std::string& present) {
    Signal(absent);
    user::Click(ToolButton(d, "OBJECT ABSENT"));
    Signal(present);
    user::Click(ToolButton(d, "OBJECT PRESENT"));
  }
  QDialog* OpenTeach() {
    user::Click(W().panels.parap, ui::PARAP_TEACH_ASSISTANT);
    QDialog* d = ToolWindow("TeachAssistant");
    EXPECT_NE(d, nullptr);
    return d;
  }
  // The marker's text when it is shown, else "".
  std::string Marker() {
    int v = 0;
    platform::GetCtrlAttribute(W().panels.mainp, ui::MAINP_RAM_NOT_STORED, platform::CtrlAttr::Visible, v);
    return v == 1 ? Status(W().panels.mainp, ui::MAINP_RAM_NOT_STORED) : "";
  }
  // It says that the RAM holds values not stored.
  bool MarkerShown() { return Marker() == "RAM NOT STORED IN EEPROM"; }
};

TEST_F(SetupTools, TeachAcceptWritesTheFieldsOnlyAndTheLinesFollowThem) {
  Connect(TCPIP);
  const auto before = Page();
  QDialog* d = OpenTeach();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(ToolButton(d, "ACCEPT")->isEnabled());

  Capture(d, "3000 3005 2995 3010 2990", "1000 1005 995 1010 990");
  ASSERT_GE(W().teach.population[0].size(), 5u);
  for (auto v : W().teach.population[0]) EXPECT_NEAR(v, 3000, 10);
  for (auto v : W().teach.population[1]) EXPECT_NEAR(v, 1000, 10);
  EXPECT_NE(ToolText(d).find("Proposal for THRESHOLD MODE LOW: TEACH VALUE 3000, TOLERANCE 1010, HYSTERESIS 20"),
            std::string::npos)
      << ToolText(d);
  ASSERT_TRUE(ToolButton(d, "ACCEPT")->isEnabled());
  EXPECT_EQ(Page(), before) << "nothing changes before ACCEPT";

  user::Click(ToolButton(d, "ACCEPT"));
  EXPECT_FALSE(d->isVisible());
  auto expected = before;
  expected[11] = 3000;
  expected[12] = 1010;
  expected[13] = 20;
  EXPECT_EQ(Page(), expected);
  EXPECT_TRUE(Sent().empty()) << "only measurements went to the sensor";
  EXPECT_EQ(SensorRam().words[12], 300);

  // Until SEND the lines preview the page. TRACING is OFF, so the accepted TEACH VALUE is the REF
  // they are drawn around: the threshold SEND will give, never the sensor's REF with the page's
  // TOLERANCE. They say they are not sent, and so does the reserve measured against them.
  const auto go = [this] {
    QTimer::singleShot(150, [this] { platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT); });
    platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  };
  auto* chart = dynamic_cast<QCustomPlot*>(user::Control(W().panels.datap, ui::DATAP_CHART));
  ASSERT_NE(chart, nullptr);
  go();
  EXPECT_EQ(W().link().measurement[M_REF], 2000) << "the sensor still works with its own TEACH VALUE";
  EXPECT_EQ(W().chart.chartHistory[596], 3000 - 1010);
  EXPECT_EQ(W().chart.chartHistory[598], 3000 - 1010 + 20);
  EXPECT_EQ(chart->graph(2)->name().toStdString(), "THRESHOLD (NOT SENT)");
  EXPECT_EQ(chart->graph(4)->name().toStdString(), "HYSTERESIS (NOT SENT)");
  EXPECT_EQ(chart->graph(2)->pen().style(), Qt::DotLine);
  EXPECT_NE(Status(W().panels.datap, ui::DATAP_RESERVE).find(" threshold (not sent)"), std::string::npos)
      << Status(W().panels.datap, ui::DATAP_RESERVE);
  EXPECT_TRUE(Sent().empty());

  user::Click(W().panels.mainp, ui::MAINP_SEND);
  EXPECT_EQ(SensorRam().words[11], 3000);
  EXPECT_EQ(SensorRam().words[12], 1010);
  EXPECT_EQ(SensorRam().words[13], 20);

  // Sent: the sensor switches where the preview said, and the lines look like what they are.
  go();
  EXPECT_EQ(W().link().measurement[M_REF], 3000);
  EXPECT_EQ(W().chart.chartHistory[596], 3000 - 1010);
  EXPECT_EQ(chart->graph(2)->name().toStdString(), "THRESHOLD");
  EXPECT_EQ(chart->graph(4)->name().toStdString(), "HYSTERESIS");
  EXPECT_EQ(chart->graph(2)->pen().style(), Qt::SolidLine);
  EXPECT_EQ(chart->graph(4)->pen().style(), Qt::DashLine);
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_RESERVE).find("(not sent)"), std::string::npos);
}

TEST_F(SetupTools, TeachCancelAndRefusalChangeNothing) {
  Connect(TCPIP);
  const auto before = Page();
  QDialog* d = OpenTeach();
  ASSERT_NE(d, nullptr);
  Capture(d, "1000 1100", "1050 1150");
  EXPECT_EQ(ToolText(d).rfind("No proposal: cannot be told apart: object absent (1000-1100) and object present "
                              "(1050-1150) overlap",
                              0),
            0u)
      << ToolText(d);
  EXPECT_FALSE(ToolButton(d, "ACCEPT")->isEnabled());
  user::Click(ToolButton(d, "CANCEL"));
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(Page(), before);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SetupTools, TeachTakesItsSamplesFromARunningGo) {
  Connect(TCPIP);
  QDialog* d = OpenTeach();
  ASSERT_NE(d, nullptr);
  Signal("2000 2010");
  bool clicked = false;
  QTimer steps;
  QObject::connect(&steps, &QTimer::timeout, [&] {
    if (!clicked && W().chart.switching.samples > 3) {
      clicked = true;
      user::Click(ToolButton(d, "OBJECT ABSENT"));  // arms the capture and returns: GO goes on
    } else if (clicked && W().teach.capturing < 0) {
      platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT);
    }
  });
  steps.start(20);
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  steps.stop();
  ASSERT_TRUE(clicked);
  const auto& absent = W().teach.population[0];
  ASSERT_GT(absent.size(), 10u);
  for (auto v : absent) EXPECT_TRUE(v == 2000 || v == 2010) << v;
  // Every sample of the capture came from GO's own requests: no second acquisition ran.
  const auto commands = simulator->commandsReceived();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), CMD_READ_MEASUREMENT), W().chart.switching.samples);
  EXPECT_NE(ToolText(d).find("Take RAW samples"), std::string::npos) << ToolText(d);
}

TEST_F(SetupTools, ACaptureCutShortByStopCanBeTakenAgain) {
  Connect(TCPIP);
  QDialog* d = OpenTeach();
  ASSERT_NE(d, nullptr);
  Signal("2500");
  QTimer::singleShot(100, [this, d] {
    user::Click(ToolButton(d, "OBJECT PRESENT"));
    platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT);
  });
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  ASSERT_EQ(W().teach.capturing, 1) << "GO stopped before the capture was through";
  ASSERT_TRUE(ToolButton(d, "OBJECT PRESENT")->isEnabled());
  user::Click(ToolButton(d, "OBJECT PRESENT"));  // now its own acquisition
  EXPECT_EQ(W().teach.capturing, -1);
  EXPECT_GT(W().teach.population[1].size(), 10u);
  const std::string caption = d->findChild<QLabel*>("barCaption1")->text().toStdString();
  EXPECT_NE(caption.find("samples, mean 2500.0, spread 0.0, 2500-2500"), std::string::npos) << caption;
}

// A capture that measures on its own is a measuring loop like GO: STOP ends it, and it can be
// taken again.
TEST_F(SetupTools, StopEndsACaptureOfItsOwn) {
  Connect(TCPIP);
  QDialog* d = OpenTeach();
  ASSERT_NE(d, nullptr);
  Signal("1500");
  QTimer::singleShot(300, [this] { user::Click(W().panels.mainp, ui::MAINP_STOP); });
  const double t0 = platform::Timer();
  user::Click(ToolButton(d, "OBJECT ABSENT"));
  EXPECT_LT(platform::Timer() - t0, ui::kTeachSeconds - 0.5);
  EXPECT_EQ(W().teach.capturing, -1);
  const std::size_t taken = W().teach.population[0].size();
  EXPECT_GT(taken, 0u);
  const auto commands = simulator->commandsReceived();
  EXPECT_EQ(static_cast<std::size_t>(std::count(commands.begin(), commands.end(), CMD_READ_MEASUREMENT)), taken);
  EXPECT_EQ(Dimmed(W().panels.mainp, ui::MAINP_GO), 0);
  user::Click(ToolButton(d, "OBJECT ABSENT"));  // taken again, in full
  EXPECT_GT(W().teach.population[0].size(), taken);
  EXPECT_NE(d->findChild<QLabel*>("barCaption0")->text().toStdString().find("mean 1500.0"), std::string::npos);
}

TEST_F(SetupTools, TeachNotesWhatTheProposalMeansWhileTracing) {
  Connect(TCPIP);
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_TRACING, 2);
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_THRESHOLD_MODE, 2);
  QDialog* d = OpenTeach();
  ASSERT_NE(d, nullptr);
  Capture(d, "1000 1010", "3000 3010");
  const std::string text = ToolText(d);
  EXPECT_NE(text.find("Proposal for THRESHOLD MODE WIN"), std::string::npos) << text;
  EXPECT_NE(text.find("THRESHOLD TRACING is not OFF"), std::string::npos) << text;
}

// What the teach chart shows, read from its picture: which colours a RAW value's column holds.
class ChartPicture {
 public:
  explicit ChartPicture(QDialog* d) : chart_(d->findChild<QWidget*>("chart")) {
    EXPECT_TRUE(chart_ && chart_->isVisible()) << "no chart shown";
    if (!chart_) return;
    picture_ = chart_->grab().toImage();
    scale_ = picture_.devicePixelRatio();
    plot_ = chart_->property("plotRect").toRect();
    from_ = chart_->property("axisFrom").toInt();
    to_ = chart_->property("axisTo").toInt();
    for (int i = 0; i < 2; ++i)
      colour_[i] = d->findChild<QLabel*>(QString("swatch%1").arg(i))->pixmap().toImage().pixelColor(1, 1);
  }
  bool spans(int raw) const { return from_ <= raw && raw <= to_; }
  // The share of the plot's rows at RAW value `raw` (its column or a neighbour) in `colour`, or in
  // any colour but the background and the two legend colours when none is given.
  double share(int raw, std::optional<QColor> colour = {}) const {
    const int x = static_cast<int>(plot_.left() + (raw - from_ + 0.5) / (to_ - from_ + 1.0) * plot_.width());
    double best = 0;
    for (int column = x - 1; column <= x + 1; ++column) {
      int hits = 0, rows = 0;
      for (int y = plot_.top() + 2; y < plot_.bottom() - 1; ++y, ++rows) {
        const QColor c = picture_.pixelColor(static_cast<int>(column * scale_), static_cast<int>(y * scale_));
        hits += colour ? c == *colour : c != colour_[0] && c != colour_[1] && c != background();
      }
      best = std::max(best, rows ? static_cast<double>(hits) / rows : 0.0);
    }
    return best;
  }
  QColor colour(int population) const { return colour_[population]; }
  QStringList ticks() const { return chart_ ? chart_->property("ticks").toStringList() : QStringList{}; }

 private:
  QColor background() const { return chart_->palette().base().color(); }
  QWidget* chart_ = nullptr;
  QImage picture_;
  double scale_ = 1;
  QRect plot_;
  int from_ = 0, to_ = 0;
  QColor colour_[2];
};

// Both populations on one RAW axis in their legend colours, the gap between them empty but for the
// proposal's lines: a threshold and a hysteresis line, two of each in WIN, none without a proposal.
TEST_F(SetupTools, TeachDrawsBothPopulationsOnOneRawAxisWithTheProposedLines) {
  Connect(TCPIP);
  const struct {
    const char* what;
    std::uint16_t mode;
    const char *absent, *present;
    int absentAt, presentAt;  // where each population lies
    int gapAt;                // a value in the gap away from any line
    std::size_t lines;
  } rows[] = {
      {"LOW", 0, "3000 3005 2995 3010 2990", "1000 1005 995 1010 990", 3000, 1000, 1500, 2},
      {"WIN", 2, "1000 1005 995 1010 990", "3000 3005 2995 3010 2990", 1000, 3000, 2500, 4},
      {"no proposal", 0, "2000 2010 2020", "1000 1010 2005", 2020, 1005, 1500, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_THRESHOLD_MODE, row.mode);
    QDialog* d = OpenTeach();
    ASSERT_NE(d, nullptr);
    Signal(row.absent);
    user::Click(ToolButton(d, "OBJECT ABSENT"));
    Signal(row.present);
    user::Click(ToolButton(d, "OBJECT PRESENT"));
    ASSERT_EQ(W().teach.proposal.ok, row.lines > 0) << ToolText(d);

    const ChartPicture chart(d);
    EXPECT_NE(chart.colour(0), chart.colour(1));
    EXPECT_GT(chart.share(row.absentAt, chart.colour(0)), 0.5);
    EXPECT_EQ(chart.share(row.absentAt, chart.colour(1)), 0.0);
    EXPECT_GT(chart.share(row.presentAt, chart.colour(1)), 0.5);
    EXPECT_EQ(chart.share(row.presentAt, chart.colour(0)), 0.0);
    for (int population : {0, 1}) EXPECT_EQ(chart.share(row.gapAt, chart.colour(population)), 0.0);
    EXPECT_EQ(chart.share(row.gapAt), 0.0) << "a line where the gap is empty";

    const auto& l = W().teach.proposal.lines;
    std::vector<int> lines{l.th1, l.hy1, l.th2, l.hy2};
    lines.resize(row.lines);
    for (int v : lines) {
      EXPECT_TRUE(chart.spans(v)) << v;
      EXPECT_GT(chart.share(v), 0.4) << "no line at " << v;
    }

    // The axis is labelled with RAW values around both populations.
    const QStringList ticks = chart.ticks();
    ASSERT_GE(ticks.size(), 3);
    EXPECT_LE(ticks.front().toInt(), std::min(row.absentAt, row.presentAt));
    EXPECT_GE(ticks.back().toInt(), std::max(row.absentAt, row.presentAt) - 300);
    for (int i = 0; i < 2; ++i) {
      const std::string caption = d->findChild<QLabel*>(QString("barCaption%1").arg(i))->text().toStdString();
      EXPECT_NE(caption.find(" samples, mean "), std::string::npos) << caption;
      EXPECT_NE(caption.find(", spread "), std::string::npos) << caption;
    }
    user::Click(ToolButton(d, "CANCEL"));
  }
}

// The teach window keeps its size, and its buttons their places, whatever it shows; a long text
// wraps and scrolls within it. It fits inside the main window at its smallest.
TEST_F(SetupTools, TeachWindowKeepsItsSizeAndItsButtonsWhateverItShows) {
  Connect(TCPIP);
  QDialog* d = OpenTeach();
  ASSERT_NE(d, nullptr);
  const char* captions[] = {"OBJECT ABSENT", "OBJECT PRESENT", "ACCEPT", "CANCEL"};
  auto places = [&] {
    std::vector<QRect> r;
    for (const char* c : captions) {
      QPushButton* b = ToolButton(d, c);
      r.push_back(QRect(b->mapTo(d, QPoint(0, 0)), b->size()));
    }
    return r;
  };
  QApplication::processEvents();
  const QSize size = d->frameGeometry().size();
  const auto buttons = places();
  EXPECT_LE(size.width(), ui::kMainWidth);
  EXPECT_LE(size.height(), ui::kMainHeight);

  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "A sentence long enough to need more than one line of this window's text. ";
  const struct {
    const char* what;
    std::function<void()> show;
  } rows[] = {
      {"proposal", [&] {
         Capture(d, "3000 3005 2995 3010 2990", "1000 1005 995 1010 990");
       }},
      {"proposal with its note while tracing", [this] { user::Choose(W().panels.parap, ui::PARAP_TRACING, 2); }},
      {"refusal", [&] {
         Signal("2995 3000 1500");
         user::Click(ToolButton(d, "OBJECT ABSENT"));
       }},
      {"long text", [&] { platform::SetToolDialogText(W().teach.teachDialog, longText); }},
      {"long captions", [&] {
         platform::SetToolDialogChart(W().teach.teachDialog, "RAW", 900, 3100,
                                      {{"OBJECT ABSENT: " + longText.substr(0, 180), {1, 2}},
                                       {"OBJECT PRESENT: " + longText.substr(0, 180), {2, 1}}},
                                      {});
       }},
      {"short text", [&] { platform::SetToolDialogText(W().teach.teachDialog, "OK."); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    row.show();
    // A caption's new height reaches the window's layout through a request of its own row's.
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
    EXPECT_EQ(d->frameGeometry().size(), size);
    EXPECT_EQ(places(), buttons);
    // The whole text is there to read: wrapped within the window's width, none of it cut off.
    auto* text = d->findChild<QLabel*>("text");
    auto* area = d->findChild<QScrollArea*>("textArea");
    ASSERT_NE(area, nullptr);
    EXPECT_LE(text->width(), area->viewport()->width());
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    if (text->text().toStdString() == longText) {
      EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    }
    // Each caption whole, wrapped within the window's width.
    for (int i = 0; i < 2; ++i) {
      auto* caption = d->findChild<QLabel*>(QString("barCaption%1").arg(i));
      EXPECT_LE(caption->mapTo(d, QPoint(caption->width(), 0)).x(), d->width());
      const QRect room = caption->contentsRect();
      const QRect needed = caption->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap,
                                                               caption->text());
      EXPECT_GE(room.height(), needed.height()) << caption->text().toStdString();
    }
  }
}

// A proposal holds only for the THRESHOLD MODE and TRACING it was made for. Chosen on the page
// while the assistant is open, they bring a new proposal at once; brought by a GET (no event on
// the page), the next ACCEPT writes nothing and shows the proposal for the page instead. Either
// way the values that reach the sensor make it switch between the two populations.
TEST_F(SetupTools, TeachProposalFollowsThePagesModesUntilAccepted) {
  Connect(TCPIP);
  const auto factory = SensorRam().words;
  auto getWith = [this](int word, std::uint16_t value) {
    return [this, word, value] {
      simulator->withCore([&](sim::SensorCore& c) { c.ram.words[static_cast<std::size_t>(word)] = value; });
      user::Click(W().panels.mainp, ui::MAINP_GET);
    };
  };
  const struct {
    const char* name;
    std::function<void()> change;  // made while the assistant shows its LOW, tracing OFF proposal
    std::string refusal;           // what the first ACCEPT says instead of accepting; "" when it accepts
    std::string proposal;          // a part of the proposal shown for the page as changed
    std::uint16_t teach, tolerance, hysteresis;
    bool switches;  // whether the sensor, sent the page, must switch (REF stays put: tracing OFF)
  } rows[] = {
      {"THRESHOLD MODE chosen", [this] { user::Choose(W().panels.parap, ui::PARAP_THRESHOLD_MODE, 1); }, "",
       "Proposal for THRESHOLD MODE HI: TEACH VALUE 1000, TOLERANCE 1010, HYSTERESIS 20", 1000, 1010, 20, true},
      {"THRESHOLD MODE by GET", getWith(7, 1),
       "Nothing was accepted: on the page, THRESHOLD MODE is now HI (the proposal was for LOW). Below is the "
       "proposal for the page as it is now.\n\n",
       "Proposal for THRESHOLD MODE HI: TEACH VALUE 1000, TOLERANCE 1010, HYSTERESIS 20", 1000, 1010, 20, true},
      {"TRACING chosen", [this] { user::Choose(W().panels.parap, ui::PARAP_TRACING, 2); }, "",
       "THRESHOLD TRACING is not OFF", 3000, 1010, 20, false},
      {"TRACING by GET", getWith(8, 2),
       "Nothing was accepted: on the page, TRACING is now ON (the proposal was for OFF).", "THRESHOLD TRACING is not OFF",
       3000, 1010, 20, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    simulator->withCore([&](sim::SensorCore& c) { c.ram.words = factory; });
    user::Click(W().panels.mainp, ui::MAINP_GET);  // the page back to the sensor's LOW, tracing OFF
    ASSERT_EQ(Value(W().panels.parap, ui::PARAP_THRESHOLD_MODE), 0);
    QDialog* d = OpenTeach();
    ASSERT_NE(d, nullptr);
    Capture(d, "3000 3005 2995 3010 2990", "1000 1005 995 1010 990");
    ASSERT_NE(ToolText(d).find("Proposal for THRESHOLD MODE LOW: TEACH VALUE 3000"), std::string::npos) << ToolText(d);
    ASSERT_EQ(ToolText(d).find("THRESHOLD TRACING is not OFF"), std::string::npos) << ToolText(d);

    row.change();
    const auto changed = Page();
    if (row.refusal.empty()) {
      EXPECT_NE(ToolText(d).find(row.proposal), std::string::npos) << "shown at once\n" << ToolText(d);
    } else {
      user::Click(ToolButton(d, "ACCEPT"));
      EXPECT_TRUE(d->isVisible()) << "the first ACCEPT accepted";
      EXPECT_EQ(Page(), changed) << "the first ACCEPT wrote into the page";
      EXPECT_EQ(ToolText(d).rfind(row.refusal, 0), 0u) << ToolText(d);
      EXPECT_NE(ToolText(d).find(row.proposal), std::string::npos) << ToolText(d);
    }
    ASSERT_TRUE(ToolButton(d, "ACCEPT")->isEnabled());
    user::Click(ToolButton(d, "ACCEPT"));
    EXPECT_FALSE(d->isVisible());
    auto expected = changed;
    expected[11] = row.teach;
    expected[12] = row.tolerance;
    expected[13] = row.hysteresis;
    EXPECT_EQ(Page(), expected);
    if (!row.switches) continue;

    user::Click(W().panels.mainp, ui::MAINP_SEND);
    Signal("3000 3005 2995 3010 2990 1000 1005 995 1010 990");
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [this] {
      if (W().chart.switching.samples >= 40)
        platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT);
    });
    stop.start(10);
    W().chart.switching = monitor::SwitchingWatch{};
    platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
    stop.stop();
    EXPECT_GE(W().chart.switching.switches, 6) << "the sensor does not tell object absent from present";
  }
}

// Every list on the parameter page names its values as the core names them for the compare view,
// the reports and ovantis-cli; a word the page shows as a number has no names there either.
TEST_F(SetupTools, ThePagesListsAndTheCoreNameValuesAlike) {
  constexpr int kControlOfWord[] = {
      ui::PARAP_POWER,      ui::PARAP_POWER_MODE, ui::PARAP_DYN_WIN_LO,     ui::PARAP_DYN_WIN_HI,
      ui::PARAP_AVERAGE,    ui::PARAP_OUTMODE,    ui::PARAP_HOLD,           ui::PARAP_THRESHOLD_MODE,
      ui::PARAP_TRACING,    ui::PARAP_TT_UP,      ui::PARAP_TT_DOWN,        ui::PARAP_TEACH_VALUE,
      ui::PARAP_TOLERANCE,  ui::PARAP_HYSTERESIS, ui::PARAP_TEMPCOMP,
  };
  for (int word = 0; word < 15; ++word) {
    SCOPED_TRACE(setup::ParameterLabel(word));
    auto* list = qobject_cast<QComboBox*>(user::Control(W().panels.parap, kControlOfWord[word]));
    EXPECT_EQ(setup::Named(word), list != nullptr);
    if (!list) continue;
    for (int i = 0; i < list->count(); ++i) {
      const auto value = static_cast<std::uint16_t>(list->itemData(i).toInt());
      EXPECT_EQ(setup::ValueName(word, value), list->itemText(i).toStdString()) << "value " << value;
    }
    EXPECT_EQ(setup::ValueName(word, static_cast<std::uint16_t>(list->count())), "") << "beyond the list";
  }
}

// The compare view shows a listed word's values by the names the page shows; a value the list does
// not hold shows as its number. Differences are still marked by value.
TEST_F(SetupTools, CompareViewNamesTheValuesThePagePicksFromAList) {
  Connect(TCPIP);
  simulator->withCore([](sim::SensorCore& c) {
    c.ram.words[1] = 1;   // POWER MODE DYN
    c.ram.words[5] = 1;   // OUTMODE INVERSE
    c.ram.words[7] = 1;   // THRESHOLD MODE HI
    c.ram.words[8] = 3;   // TRACING EXT
    c.ram.words[14] = 0;  // TEMPCOMP DISABLED
    c.eeprom = c.ram;
    c.eeprom.words[7] = 9;  // no name
  });
  user::Click(W().panels.mainp, ui::MAINP_GET);
  user::Choose(W().panels.parap, ui::PARAP_THRESHOLD_MODE, 2);  // WIN, not sent
  user::Click(W().panels.datap, ui::DATAP_COMPARE);
  QDialog* d = ToolWindow("CompareView");
  ASSERT_NE(d, nullptr);
  auto* table = d->findChild<QTableWidget*>("table");
  ASSERT_EQ(table->rowCount(), 16);
  const struct {
    int row;
    const char *page, *ram, *eeprom;
  } rows[] = {
      {0, "800", "800", "800"},
      {1, "DYN", "DYN", "DYN"},
      {5, "INVERSE", "INVERSE", "INVERSE"},
      {7, "WIN", "* HI", "* 9"},
      {8, "EXT", "EXT", "EXT"},
      {14, "DISABLED", "DISABLED", "DISABLED"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(table->item(r.row, 1)->text().toStdString(), r.page);
    EXPECT_EQ(table->item(r.row, 2)->text().toStdString(), r.ram);
    EXPECT_EQ(table->item(r.row, 3)->text().toStdString(), r.eeprom);
  }
}

TEST_F(SetupTools, CompareViewMarksEveryDifferenceAndChangesNothingOnThePage) {
  Connect(TCPIP);
  simulator->withCore([](sim::SensorCore& c) {
    c.eeprom = c.ram;
    c.ram.words[12] = 120;   // TOLERANCE: RAM differs from the page and the EEPROM
    c.eeprom.words[6] = 25;  // HOLD: the EEPROM differs
  });
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_AVERAGE, 9);  // an edit not sent: AVERAGE
  std::array<std::uint16_t, 16> file = SensorRam().words;
  file[0] = 700;  // POWER in the file
  ASSERT_TRUE(settings::WriteParameterFile(programDir / "cmp.ini", file));
  const auto page = Page();
  const auto parameters = W().link().parameters;
  const auto ram = SensorRam().words;
  simulator->clearLog();

  user::Click(W().panels.datap, ui::DATAP_COMPARE);
  QDialog* d = ToolWindow("CompareView");
  ASSERT_NE(d, nullptr);
  platform::QueueFileSelectAnswer(1, programDir / "cmp.ini");
  user::Click(ToolButton(d, "FILE..."));
  auto* table = d->findChild<QTableWidget*>("table");
  ASSERT_EQ(table->rowCount(), 16);
  ASSERT_EQ(table->columnCount(), 5);
  // Marked cells, row by row: the page holds AVERAGE 9 where the sensor and file hold 4.
  std::map<std::pair<int, int>, bool> expectMarked = {
      {{4, 2}, true}, {{4, 3}, true}, {{4, 4}, true},  // AVERAGE: RAM, EEPROM, FILE differ from the page
      {{12, 2}, true}, {{12, 4}, true},                // TOLERANCE: RAM (120) and the file (120)
      {{6, 3}, true},                                  // HOLD: EEPROM
      {{0, 4}, true},                                  // POWER: the file
  };
  for (int r = 0; r < 16; ++r) {
    bool rowMarked = false;
    for (int c = 1; c < 5; ++c) {
      const bool marked = table->item(r, c)->text().startsWith("* ");
      EXPECT_EQ(marked, expectMarked.count({r, c}) > 0) << "row " << r << " column " << c;
      rowMarked = rowMarked || marked;
    }
    EXPECT_EQ(table->item(r, 0)->text().startsWith("* "), rowMarked) << "row " << r;
  }
  EXPECT_EQ(table->item(12, 2)->text().toStdString(), "* 120");
  EXPECT_EQ(table->item(15, 1)->text().toStdString(), "-");
  EXPECT_NE(ToolText(d).find("RAM holds values not stored in its EEPROM"), std::string::npos);
  EXPECT_EQ(Page(), page);
  EXPECT_EQ(W().link().parameters, parameters);
  EXPECT_EQ(SensorRam().words, ram) << "the RAM is written back after the EEPROM read";
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{3, 8, 3, 1, 3, 8, 3, 1}));
  EXPECT_TRUE(MarkerShown());
  user::Click(ToolButton(d, "CLOSE"));
  EXPECT_FALSE(d->isVisible());
}

TEST_F(SetupTools, NoToolStartsATransactionInsideARunningGo) {
  Connect(TCPIP);
  std::string text;
  QTimer steps;
  QObject::connect(&steps, &QTimer::timeout, [&] {
    if (W().chart.switching.samples < 3) return;
    steps.stop();
    platform::QueueFileSelectAnswer(2, programDir / "busy.json");
    user::Click(W().panels.datap, ui::DATAP_REPORT);
    user::Click(W().panels.datap, ui::DATAP_COMPARE);
    text = ToolText(ToolWindow("CompareView"));
    platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT);
  });
  steps.start(20);
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  EXPECT_EQ(text.rfind("The sensor was not read: stop GO or the recording first.", 0), 0u) << text;
  for (auto c : simulator->commandsReceived()) EXPECT_EQ(c, CMD_READ_MEASUREMENT) << "only GO's own requests";
  EXPECT_FALSE(std::filesystem::exists(programDir / "busy.json"));
}

TEST_F(SetupTools, MarkerShowsValuesInRamUntilStoredOrReadBackFromEeprom) {
  Connect(TCPIP);
  EXPECT_FALSE(MarkerShown());
  auto target = [this](int toggle) { user::Click(W().panels.mainp, toggle); };
  auto send = [this] { user::Click(W().panels.mainp, ui::MAINP_SEND); };
  auto get = [this] { user::Click(W().panels.mainp, ui::MAINP_GET); };

  target(ui::MAINP_RAM);
  send();
  EXPECT_TRUE(MarkerShown()) << "after SEND to RAM";
  get();
  EXPECT_TRUE(MarkerShown()) << "a GET from RAM stores nothing";
  target(ui::MAINP_EEPROM);
  send();
  EXPECT_FALSE(MarkerShown()) << "after SEND to EEPROM";

  target(ui::MAINP_RAM);
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, 222);
  send();
  ASSERT_TRUE(MarkerShown());
  simulator->withCore([](sim::SensorCore& c) { c.eeprom = c.ram; });  // stored by other means
  target(ui::MAINP_EEPROM);
  get();
  EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TOLERANCE), 222);
  EXPECT_FALSE(MarkerShown()) << "after a GET from EEPROM that reads the same values";

  target(ui::MAINP_RAM);
  Faults([](sim::Faults& f) { f.mute = true; });
  send();
  EXPECT_FALSE(MarkerShown()) << "a SEND that failed wrote nothing known";
  EXPECT_EQ(Marker(), "RAM VS EEPROM NOT KNOWN") << "and the RAM is not known";
}

TEST_F(SetupTools, GetFromEepromWhoseLoadFailsLeavesThePageAndTheMarker) {
  Connect(TCPIP);
  user::Click(W().panels.mainp, ui::MAINP_SEND);  // to RAM
  ASSERT_TRUE(MarkerShown());
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, 999);  // an edit not sent
  Faults([](sim::Faults& f) { f.wrongEcho = true, f.onlyCommand = 8; });
  W().link().transferTarget = TARGET_EEPROM;
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GET, platform::EVENT_COMMIT);
  EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TOLERANCE), 999);
  EXPECT_TRUE(MarkerShown()) << "the EEPROM was not loaded into the RAM";
}

TEST_F(SetupTools, ReportButtonWritesTheReportChosen) {
  Connect(TCPIP);
  platform::QueueFileSelectAnswer(2, programDir / "line3.json");
  user::Click(W().panels.datap, ui::DATAP_REPORT);
  const std::string json = programDir.read("line3.json");
  EXPECT_NE(json.find("\"identification\": \"OVANTIS SIM SENSOR V1.00 SN 000001\","), std::string::npos) << json;
  EXPECT_NE(json.find("\"samples\": 100"), std::string::npos);
  const auto log = platform::TakePopupLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().title, "INFO!");
  EXPECT_EQ(log.back().text, "The setup report has been saved:\n" + (programDir / "line3.json").string());
  EXPECT_TRUE(Sent().empty()) << "RAM and EEPROM agreed: nothing to write back";
}

// A file the window writes is whole or absent: on a full disk the earlier file stays as it was,
// nothing is left beside it, and the box gives the system's reason.
TEST_F(SetupTools, FilesTheWindowWritesAreWholeOrAbsentOnAFullDisk) {
  Connect(TCPIP);
  const struct {
    const char* name;
    std::function<void()> write;
    const char* says;
  } rows[] = {
      {"report.html", [this] { user::Click(W().panels.datap, ui::DATAP_REPORT); }, "The setup report could not be written:"},
      {"report.json", [this] { user::Click(W().panels.datap, ui::DATAP_REPORT); }, "The setup report could not be written:"},
      {"chart.png",
       [this] {
         platform::QueueConfirmAnswer(1);  // replace the earlier picture
         user::Click(W().panels.datap, ui::DATAP_EXPORT);
       },
       "The picture could not be written:"},
      {"chart.svg",
       [this] {
         platform::QueueConfirmAnswer(1);
         user::Click(W().panels.datap, ui::DATAP_EXPORT);
       },
       "The picture could not be written:"},
      {"set.ini", [this] { settings::SaveParameterFile(W().files, W().link()); }, "The parameter file could not be written:"},
  };
  for (const auto& row : rows) {
    const std::filesystem::path folder = programDir / (std::string("full-") + row.name);
    std::filesystem::create_directory(folder);
    const std::filesystem::path file = folder / row.name;
    { std::ofstream(file, std::ios::binary) << "EARLIER"; }
    platform::TakePopupLog();
    platform::QueueFileSelectAnswer(1, file);
    {
      const testsupport::FullDisk disk(64);
      row.write();
    }
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "EARLIER") << row.name;
    EXPECT_EQ(testsupport::NamesIn(folder), std::vector<std::string>{row.name}) << "no file left beside it";
    const auto log = platform::TakePopupLog();
    ASSERT_FALSE(log.empty()) << row.name;
    EXPECT_EQ(log.back().title, "ATTENTION!") << row.name;
    EXPECT_EQ(log.back().text, std::string(row.says) + "\n" + file.string() + "\nFile too large") << row.name;
  }
}

// The report measures by the thresholds the sensor switches by: a tolerance and hysteresis typed
// on the page and never sent, even with GO run over them, change none of its figures, so the
// window's report and ovantis-cli's report of the same sensor agree.
TEST_F(SetupTools, ReportMeasuresByTheSensorsThresholdsNotTheTypedOnes) {
  Signal("3000");
  Connect(TCPIP);
  user::Type(W().panels.parap, ui::PARAP_TOLERANCE, "1500");
  user::Type(W().panels.parap, ui::PARAP_HYSTERESIS, "400");
  QTimer stop;
  QObject::connect(&stop, &QTimer::timeout, [this] {
    if (W().chart.switching.samples > 3) platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT);
  });
  stop.start(20);
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT);
  stop.stop();
  platform::QueueFileSelectAnswer(2, programDir / "window.json");
  user::Click(W().panels.datap, ui::DATAP_REPORT);
  const std::string window = programDir.read("window.json");

  const auto cli = testsupport::Finish(
      testsupport::Start({"--tcp", "127.0.0.1:" + std::to_string(simulator->tcpPort()), "report", "-o",
                          (programDir / "cli.json").string()},
                         programDir),
      programDir);
  ASSERT_EQ(cli.status, 0) << cli.err;
  const std::string fromCli = programDir.read("cli.json");
  auto measurement = [](const std::string& json) {
    const auto at = json.find("\"measurement\"");
    return at == std::string::npos ? std::string() : json.substr(at);
  };
  ASSERT_NE(measurement(window), "") << window;
  EXPECT_EQ(measurement(window), measurement(fromCli));
  EXPECT_TRUE(Sent().empty()) << "nothing typed was sent";
}

// The window's report and ovantis-cli's, HTML and JSON, show the identification without the
// sensor's padding and a listed word's values by the page's names; the JSON keeps the numbers.
TEST_F(SetupTools, ReportsNameListedValuesAndTrimTheIdentification) {
  Connect(TCPIP);
  simulator->withCore([](sim::SensorCore& c) {
    c.ram.words[1] = 1;   // POWER MODE DYN
    c.ram.words[7] = 1;   // THRESHOLD MODE HI
    c.ram.words[8] = 3;   // TRACING EXT
    c.eeprom = c.ram;
    c.eeprom.words[7] = 9;  // no name
  });
  auto window = [this](const std::string& name) {
    platform::QueueFileSelectAnswer(2, programDir / name);
    user::Click(W().panels.datap, ui::DATAP_REPORT);
  };
  auto cli = [this](const std::string& name) {
    const auto r = testsupport::Finish(
        testsupport::Start({"--tcp", "127.0.0.1:" + std::to_string(simulator->tcpPort()), "report", "-o",
                            (programDir / name).string()},
                           programDir),
        programDir);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  const std::string id = "OVANTIS SIM SENSOR V1.00 SN 000001";
  const struct {
    const char* file;
    std::function<void(const std::string&)> write;
  } rows[] = {{"window.json", window}, {"window.html", window}, {"cli.json", cli}, {"cli.html", cli}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    row.write(row.file);
    const std::string text = programDir.read(row.file);
    if (std::string(row.file).ends_with(".html")) {
      EXPECT_NE(text.find("<title>Sensor setup " + id + "</title>"), std::string::npos) << text;
      EXPECT_NE(text.find("<th>Sensor</th><td>" + id + "</td>"), std::string::npos) << text;
      EXPECT_NE(text.find("<td>POWER</td><td>800</td><td>800</td>"), std::string::npos) << text;
      EXPECT_NE(text.find("<td>POWER MODE</td><td>DYN</td><td>DYN</td>"), std::string::npos) << text;
      EXPECT_NE(text.find("<td>THRESHOLD MODE</td><td>HI</td><td>9</td>"), std::string::npos) << text;
      EXPECT_NE(text.find("<td>TRACING</td><td>EXT</td><td>EXT</td>"), std::string::npos) << text;
      continue;
    }
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    ASSERT_FALSE(o.isEmpty()) << text;
    EXPECT_EQ(o["identification"].toString().toStdString(), id);
    EXPECT_EQ(o["ram"].toObject().size(), 16);
    EXPECT_EQ(o["ram"].toObject()["threshold_mode"].toInt(), 1);
    EXPECT_EQ(o["eeprom"].toObject()["threshold_mode"].toInt(), 9);
    const QJsonObject ramNames = o["ram_names"].toObject(), eepromNames = o["eeprom_names"].toObject();
    EXPECT_EQ(ramNames.keys(), (QStringList{"outmode", "power_mode", "tempcomp", "threshold_mode", "tracing"}));
    EXPECT_EQ(ramNames["power_mode"].toString(), "DYN");
    EXPECT_EQ(ramNames["threshold_mode"].toString(), "HI");
    EXPECT_EQ(ramNames["tracing"].toString(), "EXT");
    EXPECT_EQ(ramNames["outmode"].toString(), "DIRECT");
    EXPECT_EQ(ramNames["tempcomp"].toString(), "ENABLED");
    EXPECT_EQ(eepromNames["threshold_mode"].toString(), "9");
  }
}

}  // namespace

// Values edited or accepted on the page and not yet sent are marked until SEND brings them to the
// sensor, and a new connection asks before the sensor's values replace them.
class UnsentValues : public SetupTools {
 protected:
  std::vector<int> Marked() {
    std::vector<int> marked;
    for (int control : {ui::PARAP_POWER, ui::PARAP_AVERAGE, ui::PARAP_HOLD, ui::PARAP_TEACH_VALUE,
                        ui::PARAP_TOLERANCE, ui::PARAP_HYSTERESIS, ui::PARAP_THRESHOLD_MODE}) {
      int colour = -1;
      if (platform::GetCtrlAttribute(W().panels.parap, control, platform::CtrlAttr::BackgroundColor, colour) == 0)
        marked.push_back(control);
    }
    return marked;
  }
  int Confirmations() {
    int asked = 0;
    for (const auto& p : platform::TakePopupLog()) asked += p.kind == "confirm";
    return asked;
  }
  void TryToConnect() { user::Click(W().panels.interfacep, ui::INTERFACEP_TRY_TO_CONNECT); }
};

TEST_F(UnsentValues, AreMarkedUntilSentAndAReconnectAsksBeforeReplacingThem) {
  // Nothing is known of a sensor before the first connection: nothing to mark, nothing to ask.
  user::Type(W().panels.parap, ui::PARAP_HOLD, "77");
  user::Key(Qt::Key_Tab);
  EXPECT_EQ(Marked(), std::vector<int>{});
  ChooseInterface(TCPIP);
  TryToConnect();
  EXPECT_EQ(Confirmations(), 0);
  EXPECT_EQ(Marked(), std::vector<int>{});
  const std::uint16_t sensorsTolerance = SensorRam().words[12];

  // An edit confirmed with Tab, and the teach button, mark their fields; SEND clears the marks.
  user::Type(W().panels.parap, ui::PARAP_TOLERANCE, std::to_string(sensorsTolerance + 11).c_str());
  user::Key(Qt::Key_Tab);
  EXPECT_EQ(Marked(), std::vector<int>{ui::PARAP_TOLERANCE});
  user::Key(Qt::Key_F9);
  EXPECT_EQ(SensorRam().words[12], sensorsTolerance + 11);
  EXPECT_EQ(Marked(), std::vector<int>{});

  // Typed back to what the sensor holds, a field is no longer marked.
  user::Type(W().panels.parap, ui::PARAP_HYSTERESIS, "321");
  user::Key(Qt::Key_Tab);
  EXPECT_EQ(Marked(), std::vector<int>{ui::PARAP_HYSTERESIS});
  user::Type(W().panels.parap, ui::PARAP_HYSTERESIS, std::to_string(SensorRam().words[13]).c_str());
  user::Key(Qt::Key_Tab);
  EXPECT_EQ(Marked(), std::vector<int>{});

  // A reconnect over an unsent value asks; No keeps the page as the user left it, still marked.
  user::Type(W().panels.parap, ui::PARAP_HYSTERESIS, "321");
  user::Key(Qt::Key_Tab);
  platform::QueueConfirmAnswer(0);
  TryToConnect();
  EXPECT_EQ(W().link().LastOutcome(), sensorlink::Outcome::Ok);
  EXPECT_EQ(Confirmations(), 1);
  EXPECT_EQ(Value(W().panels.parap, ui::PARAP_HYSTERESIS), 321);
  EXPECT_EQ(Marked(), std::vector<int>{ui::PARAP_HYSTERESIS});
  // Yes takes the sensor's values, and nothing is marked.
  platform::QueueConfirmAnswer(1);
  TryToConnect();
  EXPECT_EQ(Confirmations(), 1);
  EXPECT_EQ(Value(W().panels.parap, ui::PARAP_HYSTERESIS), SensorRam().words[13]);
  EXPECT_EQ(Marked(), std::vector<int>{});
  // With nothing unsent a reconnect asks nothing.
  TryToConnect();
  EXPECT_EQ(Confirmations(), 0);
}

TEST_F(UnsentValues, AnAcceptedTeachProposalIsMarkedUntilSent) {
  Connect(TCPIP);
  QDialog* d = OpenTeach();
  ASSERT_NE(d, nullptr);
  Capture(d, "3000 3005 2995 3010 2990", "1000 1005 995 1010 990");
  ASSERT_TRUE(ToolButton(d, "ACCEPT")->isEnabled());
  EXPECT_EQ(Marked(), std::vector<int>{});
  user::Click(ToolButton(d, "ACCEPT"));
  // TEACH VALUE 3000, TOLERANCE 1010, HYSTERESIS 20 are new to the sensor.
  EXPECT_EQ(Marked(), (std::vector<int>{ui::PARAP_TEACH_VALUE, ui::PARAP_TOLERANCE, ui::PARAP_HYSTERESIS}));
  user::Click(W().panels.mainp, ui::MAINP_SEND);
  EXPECT_EQ(Marked(), std::vector<int>{});
}
