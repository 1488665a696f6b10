// What the window shows is what it knows, whatever failed before: values typed and not sent, the
// marker of the RAM against the EEPROM, and values measured on a link that is gone. Driven as a
// user drives the window, with failed connects of both kinds and links lost in GO, a recording and
// a tool.
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include "../support/app_fixture.h"
#include "../support/user.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;
namespace user = testsupport::user;

namespace {

constexpr int kAbsentComPort = 40;  // /dev/ttyACM7: no machine here has it

class ShownValues : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    W().recorder.recordPath = programDir / "RecordFile.dat";
  }

 public:  // for the rows of the tables
  using AppTest::Faults;
  using AppTest::W;

  void TryToConnect() {
    user::Click(W().panels.mainp, ui::MAINP_CONNECTION_PAGE);
    user::Click(W().panels.interfacep, ui::INTERFACEP_TRY_TO_CONNECT);
  }
  // Connection settings that cannot work: a serial port that is not there, or a TCP port nobody
  // listens on.
  void ChooseUnreachable(std::uint16_t interface) {
    const int p = W().panels.interfacep;
    platform::SetCtrlVal(p, ui::INTERFACEP_INTERFACE, interface);
    if (interface == RS232) {
      platform::InsertListItem(p, ui::INTERFACEP_COM_PORT, -1, "COM40", kAbsentComPort);
      platform::SetCtrlVal(p, ui::INTERFACEP_COM_PORT, kAbsentComPort);
    } else {
      platform::SetCtrlVal(p, ui::INTERFACEP_TCP_PORT, "1");
    }
  }
  void ConnectAsAUser(std::uint16_t interface) {
    ChooseInterface(interface);
    TryToConnect();
    ASSERT_EQ(W().link().LastOutcome(), Outcome::Ok) << Status(W().panels.datap, ui::DATAP_STATUS);
  }
  void FailToConnect(std::uint16_t interface) {
    ChooseUnreachable(interface);
    TryToConnect();
    ASSERT_EQ(W().link().LastOutcome(), Outcome::NotOpen) << Status(W().panels.datap, ui::DATAP_STATUS);
  }
  // TOLERANCE typed and confirmed with Enter, not sent.
  void TypeTolerance(const char* value) {
    user::Click(W().panels.mainp, ui::MAINP_PARAMETER_PAGE);
    user::Type(W().panels.parap, ui::PARAP_TOLERANCE, value);
    user::Key(Qt::Key_Return);
  }
  std::vector<platform::PopupRecord> Shown(const std::string& kind) {
    std::vector<platform::PopupRecord> shown;
    for (auto& p : platform::TakePopupLog())
      if (p.kind == kind) shown.push_back(p);
    return shown;
  }
  std::string Marker() {
    int v = 0;
    platform::GetCtrlAttribute(W().panels.mainp, ui::MAINP_RAM_NOT_STORED, platform::CtrlAttr::Visible, v);
    return v == 1 ? Status(W().panels.mainp, ui::MAINP_RAM_NOT_STORED) : "";
  }
  // RAW, REF, TEMP and OUT each dimmed (1) or live (0).
  std::vector<int> ValuesDimmed() {
    std::vector<int> dimmed;
    for (int c : {ui::DATAP_RAW, ui::DATAP_REF, ui::DATAP_TEMP, ui::DATAP_LED}) dimmed.push_back(Dimmed(W().panels.datap, c));
    return dimmed;
  }
  void Go(double stopAfter) {
    QTimer::singleShot(static_cast<int>(stopAfter * 1000),
                       [this] { platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_STOP, platform::EVENT_COMMIT); });
    user::Click(W().panels.mainp, ui::MAINP_GO);
  }
};

// Values typed and not sent are never replaced without the question: not after a connect that
// failed before the one that works, nor after a SEND that went unanswered.
TEST_F(ShownValues, UnsentValuesAreNeverReplacedWithoutTheQuestion) {
  const struct {
    const char* name;
    std::function<void(ShownValues&)> before;  // what happens between the edit and the connect
  } rows[] = {
      {"nothing failed", [](ShownValues&) {}},
      {"a serial connect failed", [](ShownValues& t) { t.FailToConnect(RS232); }},
      {"a TCP connect failed", [](ShownValues& t) { t.FailToConnect(TCPIP); }},
      {"two connects failed", [](ShownValues& t) {
         t.FailToConnect(TCPIP);
         t.FailToConnect(RS232);
       }},
      {"a SEND went unanswered", [](ShownValues& t) {
         t.Faults([](sim::Faults& f) { f.mute = true; });
         user::Click(t.W().panels.mainp, ui::MAINP_SEND);
         t.Faults([](sim::Faults& f) { f = sim::Faults{}; });
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    simulator->command("reset");
    ConnectAsAUser(TCPIP);
    W().link().replyTimeout = 0.5;
    const std::uint16_t sensorTolerance = W().link().parameters[TOLERANCE];
    TypeTolerance("777");
    row.before(*this);
    Shown("confirm");
    Shown("message");

    platform::QueueConfirmAnswer(0);  // No: keep the page
    ConnectAsAUser(TCPIP);
    const auto asked = Shown("confirm");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "The parameter page holds values not sent to the sensor.\n"
                             "Replace them with the values the sensor holds?");
    EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TOLERANCE), 777);
    EXPECT_EQ(SensorRam().words[TOLERANCE], sensorTolerance);

    // Yes takes the sensor's values; the next connect asks nothing.
    TypeTolerance("778");
    platform::QueueConfirmAnswer(1);
    ConnectAsAUser(TCPIP);
    EXPECT_EQ(Shown("confirm").size(), 1u);
    EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TOLERANCE), sensorTolerance);
    ConnectAsAUser(TCPIP);
    EXPECT_EQ(Shown("confirm").size(), 0u);
  }
}

// The marker follows what is known of the sensor across failed and successful connects: not known
// while no link answers, and values sent and not stored are still not stored once the same sensor
// answers again with the same RAM.
TEST_F(ShownValues, TheRamMarkerFollowsTheKnowledgeAcrossConnects) {
  for (std::uint16_t failedOver : {RS232, TCPIP}) {
    SCOPED_TRACE(failedOver == RS232 ? "serial connect failed" : "TCP connect failed");
    simulator->command("reset");
    ConnectAsAUser(TCPIP);
    EXPECT_EQ(Marker(), "");
    TypeTolerance("555");
    user::Click(W().panels.mainp, ui::MAINP_SEND);  // to RAM
    ASSERT_EQ(SensorRam().words[TOLERANCE], 555);
    EXPECT_EQ(Marker(), "RAM NOT STORED IN EEPROM");

    FailToConnect(failedOver);
    EXPECT_EQ(Marker(), "RAM VS EEPROM NOT KNOWN");

    ConnectAsAUser(TCPIP);
    EXPECT_EQ(Marker(), "RAM NOT STORED IN EEPROM") << "its RAM and EEPROM still differ";

    // Stored: the marker goes, and stays gone over the next failed connect and reconnect.
    user::Click(W().panels.mainp, ui::MAINP_EEPROM);
    user::Click(W().panels.mainp, ui::MAINP_SEND);
    user::Click(W().panels.mainp, ui::MAINP_RAM);
    EXPECT_EQ(Marker(), "");
    FailToConnect(failedOver);
    ConnectAsAUser(TCPIP);
    EXPECT_EQ(Marker(), "");
    Shown("confirm");
    Shown("message");
  }
}

// RAW, REF, TEMP and a lit OUT lamp of a link that is gone are dimmed until new values arrive:
// lost in GO, in a timed recording, in the teach assistant's own capture, or opened again.
TEST_F(ShownValues, ValuesOfALostLinkAreMarkedUntilNewOnesArrive) {
  const struct {
    const char* name;
    std::function<void(ShownValues&)> loseTheLink;
  } rows[] = {
      {"lost during GO", [](ShownValues& t) {
         QTimer::singleShot(300, [&t] { t.Faults([](sim::Faults& f) { f.mute = true; }); });
         t.Go(10);  // ended by the link, long before
       }},
      {"lost during a recording", [](ShownValues& t) {
         user::Click(t.W().panels.mainp, ui::MAINP_RECORDER_PAGE);
         user::Choose(t.W().panels.recp, ui::RECP_MODE, ui::MODE_TIMED_CONTINUOUS);
         platform::SetCtrlVal(t.W().panels.recp, ui::RECP_INTERVAL, 1);
         platform::QueueConfirmAnswer(1);
         QTimer::singleShot(1500, [&t] { t.Faults([](sim::Faults& f) { f.mute = true; }); });
         user::Click(t.W().panels.recp, ui::RECP_START_TIMED);
       }},
      {"lost during the teach assistant's capture", [](ShownValues& t) {
         t.Go(0.3);  // values on the page first
         user::Click(t.W().panels.parap, ui::PARAP_TEACH_ASSISTANT);
         QDialog* d = nullptr;
         for (QWidget* w : QApplication::topLevelWidgets())
           if (w->objectName() == "TeachAssistant" && w->isVisible()) d = qobject_cast<QDialog*>(w);
         ASSERT_NE(d, nullptr);
         QPushButton* absent = nullptr;
         for (QPushButton* b : d->findChildren<QPushButton*>())
           if (b->text() == "OBJECT ABSENT") absent = b;
         ASSERT_NE(absent, nullptr);
         QTimer::singleShot(300, [&t] { t.Faults([](sim::Faults& f) { f.mute = true; }); });
         user::Click(absent);
         d->hide();
       }},
      {"opened again", [](ShownValues& t) { t.ConnectAsAUser(TCPIP); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    simulator->command("reset");
    ConnectAsAUser(TCPIP);
    W().link().replyTimeout = 0.5;
    simulator->withCore([](sim::SensorCore& c) { ASSERT_TRUE(c.setSignal("3000")); });  // OUT lit
    Go(0.3);
    ASSERT_EQ(ValuesDimmed(), (std::vector<int>{0, 0, 0, 0}));
    ASSERT_EQ(Value(W().panels.datap, ui::DATAP_LED), 1);

    row.loseTheLink(*this);
    Faults([](sim::Faults& f) { f = sim::Faults{}; });
    EXPECT_EQ(ValuesDimmed(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(Value(W().panels.datap, ui::DATAP_RAW), 3000) << "the last value, marked as what it is";

    ConnectAsAUser(TCPIP);
    Go(0.3);
    EXPECT_EQ(ValuesDimmed(), (std::vector<int>{0, 0, 0, 0})) << "new values arrived";
    platform::TakePopupLog();
  }
}

}  // namespace
