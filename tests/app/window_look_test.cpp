// The window as its user meets it: help found by pointing, by keys and on captions, captions that
// follow their controls, the minimum size and the pages that grow, FREEZE and the transfer target.
// Everything goes through the real widgets of the loaded panels.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <set>

#include "../support/app_fixture.h"
#include "../support/user.h"
#include "ui/help_texts.h"
#include "ui/window.h"
#include "platform/transport/serial.h"
#include "ui/connection_page.h"
#include "platform/panels/panel_registry.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

// A user's hands on the real widgets (small on purpose: the shared user helper can replace it).
namespace user {

QWidget* Widget(int panel, int control) {
  QWidget* w = platform::detail::FindControl(panel, control);
  EXPECT_NE(w, nullptr) << "panel " << panel << " control " << control;
  return w;
}

// The widget that takes the keys when the control has the focus (a spin box's text field).
QWidget* KeyTarget(QWidget* w) { return w->focusProxy() ? w->focusProxy() : w; }

void Key(int panel, int control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* w = KeyTarget(Widget(panel, control));
  w->setFocus(Qt::TabFocusReason);
  QTest::keyClick(w, key, modifiers);
}

void Click(int panel, int control, Qt::MouseButton button = Qt::LeftButton) {
  QTest::mouseClick(Widget(panel, control), button);
}

// The caption tied to a control, or nullptr.
QLabel* Caption(int panel, int control) {
  QWidget* w = Widget(panel, control);
  for (QLabel* l : w->parentWidget()->findChildren<QLabel*>())
    if (l->buddy() == w) return l;
  return nullptr;
}

}  // namespace user

const char* HelpOf(const char* callback) {
  for (const auto& h : ui::HelpTexts())
    if (std::string(h.callback) == callback) return h.text;
  return "";
}

std::vector<std::string> Messages() {
  std::vector<std::string> texts;
  for (const auto& p : platform::TakePopupLog()) texts.push_back(p.text);
  return texts;
}

QWidget* MainWindow(ui::Window& window) { return platform::detail::FindPanel(window.panels.mainp)->widget; }
QWidget* Panel(int panel) { return platform::detail::FindPanel(panel)->widget; }

void Settle() {
  for (int i = 0; i < 5; ++i) platform::ProcessSystemEvents();
}

TEST_F(AppTest, EveryHelpTextIsTheTooltipOfItsControlsAndOfTheirCaptions) {
  auto noteOf = [](const char* callback) {
    for (const auto& note : ui::ToolTipNotes())
      if (std::string(note.callback) == callback) return std::string("\n\n") + note.text;
    return std::string();
  };
  int captions = 0, noted = 0;
  for (const auto& help : ui::HelpTexts())
    for (auto [panel, control] : platform::FindControlsByCallback(help.callback)) {
      const std::string tip = help.text + noteOf(help.callback);
      noted += tip != help.text;
      EXPECT_EQ(user::Widget(panel, control)->toolTip().toStdString(), tip) << help.callback;
      if (QLabel* caption = user::Caption(panel, control)) {
        EXPECT_EQ(caption->toolTip().toStdString(), tip) << help.callback;
        ++captions;
      }
    }
  EXPECT_GT(captions, 0);
  EXPECT_GE(noted, 3);  // the strip charts and the graphs tell their tools
  // The chart tools and FREEZE explain themselves on pointing, though a right click on FREEZE
  // shows nothing.
  const std::string chart = user::Widget(W().panels.datap, ui::DATAP_CHART)->toolTip().toStdString();
  for (const char* tool : {"Ctrl+click", "Wheel", "Delete", "FOLLOW"}) EXPECT_NE(chart.find(tool), std::string::npos) << tool;
  EXPECT_EQ(user::Widget(W().panels.datap, ui::DATAP_HOLD)->toolTip().toStdString().rfind("FREEZE: stops GO", 0), 0u);
}

// A dimmed button keeps a readable caption on the colours the program gives it (a recording's
// red START): its text stands out from its face by at least 3:1.
TEST_F(AppTest, DimmedButtonsStayReadableOnTheirColours) {
  auto luminance = [](QColor c) {
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  auto* button = user::Widget(W().panels.recp, ui::RECP_START_TRIGGERED);
  ASSERT_NE(button, nullptr);
  platform::DisplayPanel(W().panels.recp);
  for (const int colour : {0xFF0000, 0xE0E0E0, 0x000080}) {
    SCOPED_TRACE(colour);
    platform::SetCtrlAttribute(W().panels.recp, ui::RECP_START_TRIGGERED, platform::CtrlAttr::ButtonColor, colour);
    platform::SetCtrlAttribute(W().panels.recp, ui::RECP_START_TRIGGERED, platform::CtrlAttr::Dimmed, 1);
    const QImage face = button->grab().toImage();
    const QColor fill = QColor::fromRgb(static_cast<QRgb>(colour));
    int readable = 0;
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < face.width(); ++x) {
        const double a = luminance(face.pixelColor(x, y)), b = luminance(fill);
        if ((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= 3) ++readable;
      }
    EXPECT_GT(readable, 20);  // the caption's strokes
    platform::SetCtrlAttribute(W().panels.recp, ui::RECP_START_TRIGGERED, platform::CtrlAttr::Dimmed, 0);
  }
}

// The COM list exists to show which device is which: open, it shows every entry whole.
TEST_F(AppTest, TheOpenComListShowsWholeDeviceNames) {
  ChooseInterface(RS232);
  W().connection.ListComPortNumbers();
  // An entry as the scan lists a USB adapter.
  platform::InsertListItem(W().panels.interfacep, ui::INTERFACEP_COM_PORT, 0,
                           "COM3  /dev/ttyUSB0  FTDI FT232R USB UART, serial A50285BI", 3);
  auto* combo = qobject_cast<QComboBox*>(user::Widget(W().panels.interfacep, ui::INTERFACEP_COM_PORT));
  ASSERT_NE(combo, nullptr);
  combo->showPopup();
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i)
    widest = std::max(widest, combo->view()->fontMetrics().horizontalAdvance(combo->itemText(i)));
  EXPECT_GE(combo->view()->viewport()->width(), widest);
  combo->hidePopup();
}

TEST_F(AppTest, HelpKeysShowTheFocusedControlsHelp) {
  platform::TakePopupLog();
  const struct {
    int panel, control;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* callback;
  } cases[] = {
      {W().panels.parap, ui::PARAP_AVERAGE, Qt::Key_F1, Qt::NoModifier, "CBF_EditAverage"},
      {W().panels.parap, ui::PARAP_THRESHOLD_MODE, Qt::Key_F1, Qt::NoModifier, "CBF_EditThresholdMode"},
      {W().panels.mainp, ui::MAINP_GO, Qt::Key_F1, Qt::NoModifier, "CBF_ButtonGo"},
      {W().panels.interfacep, ui::INTERFACEP_ID, Qt::Key_Menu, Qt::NoModifier, "CBF_EditID"},
      {W().panels.parap, ui::PARAP_TT_UP, Qt::Key_F10, Qt::ShiftModifier, "CBF_EditThresholdTracingUP"},
  };
  for (const auto& c : cases) {
    const auto parameters = W().link().parameters;
    user::Key(c.panel, c.control, c.key, c.modifiers);
    EXPECT_EQ(Messages(), std::vector<std::string>{HelpOf(c.callback)}) << c.callback;
    EXPECT_EQ(W().link().parameters, parameters) << c.callback;
  }
  // Shift+F10 is not GET's F10: nothing was sent or read.
  EXPECT_TRUE(simulator->log().empty());
  // FREEZE has no help: F1 on it shows nothing.
  user::Key(W().panels.datap, ui::DATAP_HOLD, Qt::Key_F1);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(AppTest, ARightClickOnACaptionShowsItsControlsHelp) {
  platform::TakePopupLog();
  ChooseInterface(RS232);
  const struct {
    int panel, control;
    const char* callback;
  } cases[] = {
      {W().panels.interfacep, ui::INTERFACEP_COM_PORT, "CBF_EditSelectComPort"},
      {W().panels.parap, ui::PARAP_HOLD, "CBF_EditHold"},
      {W().panels.datap, ui::DATAP_TEMP, "CBF_DispTemp"},
      {W().panels.recp, ui::RECP_MODE, "CBF_EditSelectDataRec"},
  };
  for (const auto& c : cases) {
    QLabel* caption = user::Caption(c.panel, c.control);
    ASSERT_NE(caption, nullptr) << c.callback;
    QTest::mouseClick(caption, Qt::RightButton);
    EXPECT_EQ(Messages(), std::vector<std::string>{HelpOf(c.callback)}) << c.callback;
  }
}

// Every caption shows exactly when its control shows.
void ExpectCaptionsFollow(int panel, const std::string& when) {
  QWidget* p = Panel(panel);
  int checked = 0;
  for (QLabel* l : p->findChildren<QLabel*>()) {
    if (!l->buddy()) continue;
    EXPECT_EQ(l->isVisibleTo(p), l->buddy()->isVisibleTo(p)) << when << ": " << l->text().toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 0) << when;
}

TEST_F(AppTest, CaptionsAppearAndDisappearWithTheirControls) {
  const int ip = W().panels.interfacep;
  for (int choice : {1, 0, 1}) {
    testsupport::user::Choose(ip, ui::INTERFACEP_INTERFACE, choice);
    const bool serial = choice == 0;
    EXPECT_EQ(user::Caption(ip, ui::INTERFACEP_COM_PORT)->isVisibleTo(Panel(ip)), serial);
    EXPECT_EQ(user::Caption(ip, ui::INTERFACEP_SERVER)->isVisibleTo(Panel(ip)), !serial);
    ExpectCaptionsFollow(ip, "interface " + std::to_string(choice));
  }

  user::Click(W().panels.mainp, ui::MAINP_RECORDER_PAGE);
  for (int m : {3, 2, 1, 0, 3}) {
    testsupport::user::Choose(W().panels.recp, ui::RECP_MODE, m);
    ExpectCaptionsFollow(W().panels.recp, "record mode " + std::to_string(m));
  }
  // Mode 3 counts runs under a caption of its own; the counted mode's captions are gone.
  testsupport::user::Choose(W().panels.recp, ui::RECP_MODE, 3);
  EXPECT_TRUE(user::Caption(W().panels.recp, ui::RECP_RUN_COUNTER)->isVisibleTo(Panel(W().panels.recp)));
  for (int c : {ui::RECP_INTERVAL, ui::RECP_COUNT, ui::RECP_REMAINING, ui::RECP_RECORDED})
    EXPECT_FALSE(user::Caption(W().panels.recp, c)->isVisibleTo(Panel(W().panels.recp))) << c;
}

TEST_F(AppTest, TheWindowKeepsItsMinimumSizeAndItsPagesGrowWithIt) {
  QWidget* w = MainWindow(W());
  w->resize(600, 400);
  Settle();
  EXPECT_GE(w->width(), ui::kMainWidth);
  EXPECT_GE(w->height(), ui::kMainHeight);

  QWidget* data = Panel(W().panels.datap);
  QWidget* chart = user::Widget(W().panels.datap, ui::DATAP_CHART);
  QWidget* header = user::Widget(W().panels.mainp, ui::MAINP_DECORATION);
  QWidget* go = user::Widget(W().panels.mainp, ui::MAINP_GO);
  const QRect chart0 = chart->geometry(), go0 = go->geometry(), data0 = data->geometry();
  w->resize(ui::kMainWidth + 300, ui::kMainHeight + 200);
  Settle();
  EXPECT_EQ(header->width(), ui::kMainWidth + 300);
  EXPECT_EQ(data->size(), data0.size() + QSize(300, 200));
  EXPECT_EQ(chart->size(), chart0.size() + QSize(300, 200));
  EXPECT_EQ(go->geometry(), go0.translated(0, 200));  // SEND, GET, GO and STOP stay in sight
  EXPECT_EQ(user::Widget(W().panels.datap, ui::DATAP_SHOW_GRAPH)->geometry().right(),
            data->width() - 9);
  // The graph page, shown in the data page's place, has grown too.
  user::Click(W().panels.datap, ui::DATAP_SHOW_GRAPH);
  Settle();
  EXPECT_EQ(Panel(W().panels.graphp)->size(), data->size());
  EXPECT_EQ(user::Widget(W().panels.graphp, ui::GRAPHP_RAW_GRAPH)->width(), chart->width());

  // A right double click on the header brings back the drawn size and layout.
  QTest::mouseDClick(header, Qt::RightButton);
  Settle();
  user::Click(W().panels.graphp, ui::GRAPHP_CLOSE);  // a hidden page lays out when shown again
  Settle();
  EXPECT_EQ(w->size(), QSize(ui::kMainWidth, ui::kMainHeight));
  EXPECT_EQ(chart->geometry(), chart0);
  EXPECT_EQ(go->geometry(), go0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(AppTest, FreezeStopsGoAndAStartingGoReleasesIt) {
  Connect(TCPIP);
  auto* freeze = qobject_cast<QPushButton*>(user::Widget(W().panels.datap, ui::DATAP_HOLD));
  ASSERT_NE(freeze, nullptr);
  EXPECT_NE(freeze->text(), "HOLD");  // not to be taken for the parameter page's HOLD

  // GO runs until the user presses FREEZE, which stays down.
  QTimer::singleShot(300, freeze, [freeze] { QTest::mouseClick(freeze, Qt::LeftButton); });
  user::Click(W().panels.mainp, ui::MAINP_GO);
  EXPECT_FALSE(W().link().Running());
  EXPECT_TRUE(freeze->isChecked());

  // GO again: FREEZE lets go while GO runs; STOP ends it.
  bool releasedWhileRunning = false;
  QTimer::singleShot(300, freeze, [&] {
    releasedWhileRunning = W().link().Running() && !freeze->isChecked();
    user::Click(W().panels.mainp, ui::MAINP_STOP);
  });
  user::Click(W().panels.mainp, ui::MAINP_GO);
  EXPECT_TRUE(releasedWhileRunning);
  EXPECT_FALSE(freeze->isChecked());
}

TEST_F(AppTest, OnlyTheChosenTransferTargetIsOnAndMarked) {
  const int m = W().panels.mainp;
  const struct {
    int click;
    std::uint16_t target;
    int chosen;
  } steps[] = {{ui::MAINP_EEPROM, TARGET_EEPROM, ui::MAINP_EEPROM},
               {ui::MAINP_EEPROM, TARGET_RAM, ui::MAINP_RAM},  // switched off: back to RAM
               {ui::MAINP_FILE, TARGET_FILE, ui::MAINP_FILE},
               {ui::MAINP_RAM, TARGET_RAM, ui::MAINP_RAM},
               {ui::MAINP_RAM, TARGET_RAM, ui::MAINP_RAM}};  // RAM cannot be switched off
  for (const auto& s : steps) {
    user::Click(m, s.click);
    EXPECT_EQ(W().link().transferTarget, s.target);
    for (int t : {ui::MAINP_RAM, ui::MAINP_EEPROM, ui::MAINP_FILE}) {
      auto* b = qobject_cast<QPushButton*>(user::Widget(m, t));
      EXPECT_EQ(b->isChecked(), t == s.chosen) << t;
      EXPECT_EQ(b->text().startsWith(QString::fromUtf8("\u2714 ")), t == s.chosen) << t;
    }
  }
}

TEST_F(AppTest, TheHelpBoxKeepsTheTextsOwnLineBreaks) {
  platform::ScriptPopups(false);
  const std::string text = HelpOf("CBF_ButtonSend");
  QString shown;
  bool wraps = true;
  QTimer::singleShot(100, [&] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      for (QLabel* l : box->findChildren<QLabel*>())
        if (!l->text().isEmpty()) shown = l->text(), wraps = l->wordWrap();
      box->accept();
    }
  });
  QTimer::singleShot(3000, [] {  // never leave the test hanging on the box
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  // A right click on SEND, as the user gives it.
  user::Click(W().panels.mainp, ui::MAINP_SEND, Qt::RightButton);
  EXPECT_EQ(shown.toStdString(), text);
  EXPECT_FALSE(wraps);
}

}  // namespace

namespace {

TEST_F(AppTest, TheComListShowsThePortsThatExistFirstAndIsReadAgainWhenOpened) {
  const int ip = W().panels.interfacep;
  auto* list = qobject_cast<QComboBox*>(user::Widget(ip, ui::INTERFACEP_COM_PORT));
  ASSERT_NE(list, nullptr);
  // Where a COM number stands in the list, and where the first port that is not there stands.
  auto indexOf = [list](int port) { return list->findData(port); };
  auto firstAbsent = [list] {
    for (int i = 0; i < list->count(); ++i)
      if (list->itemText(i).endsWith("(absent)")) return i;
    return list->count();
  };
  W().connection.FillComPortList();
  ASSERT_EQ(list->count(), platform::COM_LAST);
  std::set<int> numbers;
  for (int i = 0; i < list->count(); ++i) numbers.insert(list->itemData(i).toInt());
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(platform::COM_LAST));  // every number reachable
  EXPECT_LT(indexOf(testsupport::kAppComPort), firstAbsent());  // the simulator's port
  EXPECT_EQ(list->itemText(indexOf(5)).toStdString(), "COM5  " + platform::ComDeviceName(5));
  EXPECT_GT(indexOf(41), firstAbsent());

  // An adapter plugged in later moves up as soon as the user opens the list.
  platform::SetComDeviceOverride(41, simulator->ptyPath());
  QTest::mouseClick(list, Qt::LeftButton);
  list->hidePopup();
  platform::SetComDeviceOverride(41, {});
  EXPECT_LT(indexOf(41), firstAbsent());
  EXPECT_LT(indexOf(5), indexOf(41));
  EXPECT_EQ(list->itemText(indexOf(41)).toStdString(), "COM41  " + platform::ComDeviceName(41));
}

TEST_F(AppTest, TheDataPageNamesTheComPortAndAClosedServerIsShownAsSuch) {
  Connect(RS232);
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_COM_PORT), "COM5  " + platform::ComDeviceName(5));

  Connect(TCPIP);
  ASSERT_NE(Status(W().panels.datap, ui::DATAP_STATUS).find("SIM"), std::string::npos);
  simulator->dropClient();
  PumpFor(0.5);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Server has closed connection!"});
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "Server has closed connection!");
  EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_STATUS), "Server has closed connection!");
}

}  // namespace

// Tab walks each page's fields from the top down, left to right within a row, as they are read.
void ExpectTabFromTheTopDown(int panel, const std::string& when) {
  QWidget* page = Panel(panel);
  std::vector<QWidget*> order;
  for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
    if (!page->isAncestorOf(w) || !w->isVisibleTo(page) || !(w->focusPolicy() & Qt::TabFocus) ||
        w->focusProxy())
      continue;
    if (std::find(order.begin(), order.end(), w) != order.end()) break;
    order.push_back(w);
  }
  ASSERT_GT(order.size(), 2u) << when;
  for (std::size_t i = 1; i < order.size(); ++i) {
    const QPoint a = order[i - 1]->mapTo(page, QPoint(0, 0)), b = order[i]->mapTo(page, QPoint(0, 0));
    const bool sameRow = std::abs(a.y() - b.y()) < 8;
    EXPECT_TRUE(sameRow ? a.x() < b.x() : a.y() < b.y())
        << when << ": " << order[i - 1]->objectName().toStdString() << " (" << a.x() << "," << a.y()
        << ") before " << order[i]->objectName().toStdString() << " (" << b.x() << "," << b.y() << ")";
  }
}

TEST_F(AppTest, TabWalksEveryPageFromTheTopDown) {
  ExpectTabFromTheTopDown(W().panels.parap, "parameter page");
  for (int choice : {0, 1}) {
    testsupport::user::Choose(W().panels.interfacep, ui::INTERFACEP_INTERFACE, choice);
    ExpectTabFromTheTopDown(W().panels.interfacep, "connection page, interface " + std::to_string(choice));
  }
  user::Click(W().panels.mainp, ui::MAINP_RECORDER_PAGE);
  for (int m : {0, 1, 2, 3}) {
    testsupport::user::Choose(W().panels.recp, ui::RECP_MODE, m);
    ExpectTabFromTheTopDown(W().panels.recp, "recorder page, mode " + std::to_string(m));
  }
  ExpectTabFromTheTopDown(W().panels.datap, "data page");
  user::Click(W().panels.datap, ui::DATAP_SHOW_GRAPH);
  ExpectTabFromTheTopDown(W().panels.graphp, "graph page");
}
