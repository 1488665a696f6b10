// What the user's hands do on the real window: typed values, commits, ranges and dimming, with
// keys, clicks and wheel turns delivered to the loaded panels.
#include <QTimer>
#include <functional>

#include "../support/app_fixture.h"
#include "../support/user.h"
#include "monitor/chart.h"
#include "recorder/record_file.h"
#include "settings/settings.h"
#include "ui/recorder_page.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;
namespace user = testsupport::user;

namespace {

class UserInput : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    UseSettingsIn(programDir.path());
    W().recorder.recordPath = programDir / "RecordFile.dat";
  }

  // Runs `act` while a measuring loop runs, as with GO: what RECORD ONE needs to record.
  void WhileMeasuring(const std::function<void()>& act) {
    W().link().MeasuringLoop(0, [&] {
      act();
      return false;
    });
  }

  QWidget* PowerBox() {
    QWidget* slider = user::Control(W().panels.parap, ui::PARAP_POWER);
    return slider->parentWidget()->findChild<QWidget*>(slider->property("companion").toString());
  }
  // Presses STOP (F12) after `ms`, while a loop pumps.
  static void StopAfter(int ms) {
    QTimer::singleShot(ms, [] { user::Key(Qt::Key_F12); });
  }
  static std::string Line(const std::string& text, int number) {
    std::size_t at = 0;
    for (int i = 0; i < number; ++i) at = text.find("\r\n", at) + 2;
    const std::string line = text.substr(at, text.find("\r\n", at) - at);
    return line.substr(line.find_first_not_of(' '));
  }
};

// Every command that reads the page takes the number the field shows, typed and not confirmed,
// whether it is started with the mouse or with its function key.
TEST_F(UserInput, CommandsUseTheTypedNumber) {
  Connect(TCPIP);
  const int p = W().panels.parap;
  const std::filesystem::path file = programDir / "typed.ini";
  struct Case {
    const char* what;
    std::function<void()> prepare;  // the target, and modes that make the field usable
    QWidget* field;
    QString typed;
    std::function<void()> command;
    std::function<std::uint16_t()> sent;
    std::uint16_t expected;
  } cases[] = {
      {"SEND clicked, RAM", [this] { user::Click(W().panels.mainp, ui::MAINP_RAM); },
       user::Control(p, ui::PARAP_TOLERANCE), "345",
       [this] { user::Click(W().panels.mainp, ui::MAINP_SEND); }, [this] { return SensorRam().words[12]; },
       345},
      {"F9, EEPROM",
       [this, p] {
         user::Click(W().panels.mainp, ui::MAINP_EEPROM);
         user::Choose(p, ui::PARAP_TRACING, 1);
       },
       user::Control(p, ui::PARAP_TT_UP), "4321", [] { user::Key(Qt::Key_F9); },
       [this] {
         std::uint16_t v = 0;
         simulator->withCore([&](sim::SensorCore& c) { v = c.eeprom.words[9]; });
         return v;
       },
       4321},
      {"SEND clicked, FILE",
       [this, p, file] {
         user::Click(W().panels.mainp, ui::MAINP_FILE);
         user::Choose(p, ui::PARAP_TRACING, 0);
         platform::QueueFileSelectAnswer(2, file);
       },
       user::Control(p, ui::PARAP_TEACH_VALUE), "1234",
       [this] { user::Click(W().panels.mainp, ui::MAINP_SEND); },
       [this] { return static_cast<std::uint16_t>(std::stoi(Line(programDir.read("typed.ini"), 11))); },
       1234},
      {"POWER's number box, SEND clicked",
       [this, p] {
         user::Click(W().panels.mainp, ui::MAINP_RAM);
         user::Choose(p, ui::PARAP_POWER_MODE, 0);
       },
       PowerBox(), "900", [this] { user::Click(W().panels.mainp, ui::MAINP_SEND); },
       [this] { return SensorRam().words[0]; }, 900},
      {"GO from F11", [] {}, user::Control(p, ui::PARAP_HYSTERESIS), "77",
       [] {
         StopAfter(200);
         user::Key(Qt::Key_F11);
       },
       [this] { return W().link().parameters[13]; }, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    user::Type(c.field, c.typed);
    c.command();
    EXPECT_EQ(c.sent(), c.expected);
    EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS).find("TIMEOUT"), std::string::npos);
  }
}

// While GO runs, a number typed into TOLERANCE moves the threshold lines at once.
TEST_F(UserInput, ThresholdLinesFollowATypedTolerance) {
  Connect(TCPIP);
  // Once GO is measuring, type; two measurements later, STOP.
  std::size_t typedAt = 0;
  QTimer step;
  QObject::connect(&step, &QTimer::timeout, [&] {
    const std::size_t requests = simulator->commandsReceived().size();
    if (!typedAt && requests > 0) {
      user::Type(W().panels.parap, ui::PARAP_TOLERANCE, "345");
      typedAt = requests;
    } else if (typedAt && requests >= typedAt + 2) {
      step.stop();
      user::Key(Qt::Key_F12);
    }
  });
  step.start(20);
  user::Key(Qt::Key_F11);
  ASSERT_FALSE(step.isActive());
  const auto& h = W().chart.chartHistory;
  const monitor::Lines l = monitor::ThresholdLines(Value(W().panels.parap, ui::PARAP_THRESHOLD_MODE),
                                                   W().link().measurement[M_REF], 345,
                                                   Value(W().panels.parap, ui::PARAP_HYSTERESIS));
  EXPECT_EQ(h[monitor::kHistory - 4], l.th1);
  EXPECT_EQ(h[monitor::kHistory - 3], l.th2);
  EXPECT_NE(W().link().parameters[sensorlink::TOLERANCE], 345) << "the page alone keeps the typed value until SEND";
}

// GET shows the sensor's value in a field the user had typed into; moving on afterwards does not
// bring the typed number back, so the next SEND returns the sensor's own value.
TEST_F(UserInput, GetReplacesATypedNumber) {
  Connect(TCPIP);
  const std::uint16_t sensors = SensorRam().words[12];
  user::Type(W().panels.parap, ui::PARAP_TOLERANCE, "345");
  user::Key(Qt::Key_F10);
  EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TOLERANCE), sensors);
  user::Key(Qt::Key_Tab);
  user::Key(Qt::Key_F9);
  EXPECT_EQ(SensorRam().words[12], sensors);
}

// A server name typed and left with Tab is committed like one confirmed with Enter: it heads the
// history and Accept, which saves only settings that just connected, goes dim.
TEST_F(UserInput, ServerNameCommitsWhenTheUserMovesOn) {
  ChooseInterface(TCPIP);
  const int ip = W().panels.interfacep;
  user::Click(W().panels.mainp, ui::MAINP_CONNECTION_PAGE);
  user::Click(ip, ui::INTERFACEP_TRY_TO_CONNECT);
  ASSERT_EQ(Dimmed(ip, ui::INTERFACEP_ACCEPT), 0) << Status(ip, ui::INTERFACEP_STATUS);

  user::Type(ip, ui::INTERFACEP_SERVER, "sensor-7.invalid");
  EXPECT_EQ(Dimmed(ip, ui::INTERFACEP_ACCEPT), 0);  // typing alone commits nothing
  user::Key(Qt::Key_Tab);
  EXPECT_EQ(Dimmed(ip, ui::INTERFACEP_ACCEPT), 1);
  const std::string history = programDir.read("IPComboBox.cfg");
  EXPECT_EQ(history.substr(0, 17), std::string("sensor-7.invalid") + '\0');
  EXPECT_EQ(history.size() % 102, 0u);

  user::Click(ip, ui::INTERFACEP_ACCEPT);  // dimmed: nothing is saved
  EXPECT_FALSE(std::filesystem::exists(programDir / "ComSettings.cfg"));

  // Enter commits the same way, once.
  user::Type(ip, ui::INTERFACEP_SERVER, "127.0.0.1");
  user::Key(Qt::Key_Return);
  EXPECT_EQ(programDir.read("IPComboBox.cfg").substr(0, 10), std::string("127.0.0.1") + '\0');
  EXPECT_EQ(programDir.read("IPComboBox.cfg").size(), 2 * 102u);
}

// Choosing the record mode already shown commits it: in manual mode that resets the counter.
TEST_F(UserInput, ReChoosingTheManualModeResetsItsCounter) {
  Connect(TCPIP);
  const int r = W().panels.recp;
  user::Click(W().panels.mainp, ui::MAINP_RECORDER_PAGE);
  user::Choose(r, ui::RECP_MODE, ui::MODE_MANUAL);
  WhileMeasuring([&] {
    user::Click(r, ui::RECP_RECORD_ONE);
    user::Click(r, ui::RECP_RECORD_ONE);
  });
  EXPECT_EQ(Value(r, ui::RECP_RECORDED), 2);
  user::Choose(r, ui::RECP_MODE, ui::MODE_MANUAL);
  EXPECT_EQ(Value(r, ui::RECP_RECORDED), 0);
  EXPECT_EQ(Value(r, ui::RECP_MODE), ui::MODE_MANUAL);
}

// A wheel turn over a field the user is not in changes nothing; in the focused one it does.
TEST_F(UserInput, WheelChangesOnlyTheFocusedField) {
  Connect(TCPIP);
  user::Click(W().panels.mainp, ui::MAINP_RECORDER_PAGE);
  const int r = W().panels.recp;
  user::Choose(r, ui::RECP_MODE, ui::MODE_MANUAL);
  WhileMeasuring([&] { user::Click(r, ui::RECP_RECORD_ONE); });
  user::Click(W().panels.mainp, ui::MAINP_PARAMETER_PAGE);
  user::Click(W().panels.mainp, ui::MAINP_RECORDER_PAGE);  // focus is on no field

  struct Case {
    int panel, control;
  } cases[] = {{r, ui::RECP_MODE},
               {r, ui::RECP_INTERVAL},
               {W().panels.parap, ui::PARAP_TOLERANCE},
               {W().panels.parap, ui::PARAP_POWER},
               {W().panels.parap, ui::PARAP_TRACING}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    const std::uint16_t before = Value(c.panel, c.control);
    user::Wheel(c.panel, c.control, -1);
    user::Wheel(c.panel, c.control, 1);
    user::Wheel(c.panel, c.control, 1);
    EXPECT_EQ(Value(c.panel, c.control), before);
  }
  EXPECT_EQ(Value(r, ui::RECP_RECORDED), 1);  // the mode was not re-chosen

  // Focused (a click opens the list, Escape closes it), the selector takes the wheel.
  user::Click(r, ui::RECP_MODE);
  user::Key(Qt::Key_Escape);
  user::Wheel(r, ui::RECP_MODE, -1);
  EXPECT_EQ(Value(r, ui::RECP_MODE), ui::MODE_TRIGGERED);
  int shown = 0;
  platform::GetCtrlAttribute(r, ui::RECP_START_TRIGGERED, platform::CtrlAttr::Visible, shown);
  EXPECT_EQ(shown, 1);
}

// Typed numbers stay in the ranges the help texts give; Qt refuses the keystroke that would
// leave the range, and a number below it is taken back when confirmed.
TEST_F(UserInput, TypedRangesFollowTheHelpTexts) {
  const int p = W().panels.parap, r = W().panels.recp;
  struct Case {
    int panel, control;
    int tracing;  // the mode that makes the field usable, or -1
    QString typed;
    std::uint16_t expected;
  } cases[] = {
      {p, ui::PARAP_TT_UP, 1, "60000", 60000},   {p, ui::PARAP_TT_UP, 1, "65535", 6553},
      {p, ui::PARAP_TT_DOWN, 2, "60001", 6000},  {p, ui::PARAP_TEACH_VALUE, 0, "4095", 4095},
      {p, ui::PARAP_TEACH_VALUE, 0, "4096", 409}, {r, ui::RECP_INTERVAL, -1, "0", 1},
      {r, ui::RECP_INTERVAL, -1, "2", 2},        {r, ui::RECP_COUNT, -1, "0", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    if (c.tracing >= 0) {
      user::Click(W().panels.mainp, ui::MAINP_PARAMETER_PAGE);
      user::Choose(p, ui::PARAP_TRACING, c.tracing);
    } else {
      user::Click(W().panels.mainp, ui::MAINP_RECORDER_PAGE);
    }
    user::Type(c.panel, c.control, c.typed);
    user::Key(Qt::Key_Return);
    EXPECT_EQ(Value(c.panel, c.control), c.expected);
  }
  // VALUES refused 0, so REMAINING shows the count rather than a wrapped 65535.
  EXPECT_EQ(Value(r, ui::RECP_REMAINING), 100);
}

// Values from the sensor pass through the page unchanged, even outside the typed ranges; the
// user's range comes back with the next value inside it.
TEST_F(UserInput, SensorValuesOutsideTheTypedRangesPassThrough) {
  simulator->withCore([](sim::SensorCore& c) {
    c.ram.words[0] = 1500;   // POWER beyond the slider
    c.ram.words[8] = 1;      // tracing on: TT UP usable
    c.ram.words[9] = 65000;  // TT UP
    c.ram.words[11] = 5000;  // TEACH VALUE beyond RAW
  });
  Connect(TCPIP);
  const int p = W().panels.parap;
  EXPECT_EQ(Value(p, ui::PARAP_POWER), 1500);
  EXPECT_EQ(Value(p, ui::PARAP_TT_UP), 65000);
  EXPECT_EQ(Value(p, ui::PARAP_TEACH_VALUE), 5000);
  user::Key(Qt::Key_F9);
  EXPECT_EQ(SensorRam().words[0], 1500);
  EXPECT_EQ(SensorRam().words[9], 65000);
  EXPECT_EQ(SensorRam().words[11], 5000);

  platform::SetCtrlVal(p, ui::PARAP_TT_UP, std::uint16_t{100});
  user::Type(p, ui::PARAP_TT_UP, "65000");
  user::Key(Qt::Key_Return);
  EXPECT_EQ(Value(p, ui::PARAP_TT_UP), 6500);
}

// POWER MODE = DYN dims the POWER slider and the number box beside it together.
TEST_F(UserInput, PowerBoxDimsWithItsSlider) {
  const int p = W().panels.parap;
  QWidget* box = PowerBox();
  ASSERT_NE(box, nullptr);
  const std::uint16_t power = Value(p, ui::PARAP_POWER);
  user::Choose(p, ui::PARAP_POWER_MODE, 1);
  EXPECT_EQ(Dimmed(p, ui::PARAP_POWER), 1);
  EXPECT_FALSE(box->isEnabled());
  user::Type(box, QString::number(power + 100));
  user::Key(Qt::Key_Return);
  EXPECT_EQ(Value(p, ui::PARAP_POWER), power);

  user::Choose(p, ui::PARAP_POWER_MODE, 0);
  EXPECT_TRUE(box->isEnabled());
  user::Type(box, QString::number(power + 100));
  user::Key(Qt::Key_Return);
  EXPECT_EQ(Value(p, ui::PARAP_POWER), power + 100);
}

// With no sensor at start-up the page's dimming already follows its modes (STAT, tracing OFF).
TEST_F(UserInput, DimmingFollowsThePageFromStartUp) {
  W().ShutDown();
  ASSERT_TRUE(W().LoadPanels());
  programDir.write("ComSettings.cfg", "1\r\n1\r\n4\r\n127.0.0.1\r\n1\r\n");  // nothing listens on port 1
  W().StartUp();
  ASSERT_EQ(Value(W().panels.parap, ui::PARAP_POWER_MODE), 0);
  ASSERT_EQ(Value(W().panels.parap, ui::PARAP_TRACING), 0);
  const struct {
    int control, dimmed;
  } expected[] = {{ui::PARAP_POWER, 0},      {ui::PARAP_DYN_WIN_LO, 1}, {ui::PARAP_DYN_WIN_HI, 1},
                  {ui::PARAP_TT_UP, 1},      {ui::PARAP_TT_DOWN, 1},    {ui::PARAP_TEACH_VALUE, 0},
                  {ui::PARAP_TEACH, 0}};
  for (const auto& e : expected) EXPECT_EQ(Dimmed(W().panels.parap, e.control), e.dimmed) << e.control;
  EXPECT_TRUE(PowerBox()->isEnabled());
}

}  // namespace
