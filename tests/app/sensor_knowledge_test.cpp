// What the window knows of the sensor's RAM and EEPROM when a transaction fails part way, through
// its buttons against the simulated sensor: what the user is told, what the marker shows, what the
// sensor holds, and what a later connection offers.
#include <algorithm>

#include "../support/app_fixture.h"
#include "../support/user.h"
#include "ui/setup_tools.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;
namespace user = testsupport::user;

namespace {

using Words = std::array<std::uint16_t, 16>;

constexpr const char* kLostText = "Reading the EEPROM replaced the values in the sensor's RAM, and writing them back failed";

class SensorKnowledgeTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    if (HasFatalFailure()) return;
    // The RAM holds values not stored: TOLERANCE 120 (EEPROM 300) and P15 7 (EEPROM 0).
    simulator->withCore([](sim::SensorCore& c) {
      c.eeprom = c.ram;
      c.ram.words[12] = 120;
      c.ram.words[15] = 7;
    });
    ram = SensorRam().words;
    simulator->withCore([&](sim::SensorCore& c) { eeprom = c.eeprom.words; });
    Connect(TCPIP);
    W().link().replyTimeout = 1.0;  // a reply that is not coming is given up sooner
  }
  Words SensorEeprom() {
    Words w{};
    simulator->withCore([&](sim::SensorCore& c) { w = c.eeprom.words; });
    return w;
  }
  // The marker's text when it is shown, else "".
  std::string Marker() {
    int v = 0;
    platform::GetCtrlAttribute(W().panels.mainp, ui::MAINP_RAM_NOT_STORED, platform::CtrlAttr::Visible, v);
    return v == 1 ? Status(W().panels.mainp, ui::MAINP_RAM_NOT_STORED) : "";
  }
  // It says that the RAM holds values not stored.
  bool MarkerShown() { return Marker() == "RAM NOT STORED IN EEPROM"; }
  // The connection page's button, as the user reaches it.
  void TryToConnect() {
    user::Click(W().panels.mainp, ui::MAINP_CONNECTION_PAGE);
    user::Click(W().panels.interfacep, ui::INTERFACEP_TRY_TO_CONNECT);
  }
  // P0..P14 as the page shows them, P15 as SEND would send it.
  Words Page() { return W().parameters.PageValues(); }
  // The boxes shown since the last call, of one kind.
  std::vector<platform::PopupRecord> Shown(const std::string& kind) {
    std::vector<platform::PopupRecord> shown;
    for (auto& p : platform::TakePopupLog())
      if (p.kind == kind) shown.push_back(p);
    return shown;
  }
  Words ram{}, eeprom{};
};

enum class Tool { Compare, Report };

struct LossCase {
  const char* name;
  std::function<void(sim::Faults&)> fault;
  Tool tool;
  bool lost;            // the window says the RAM lost its values
  Words (*sensorRam)(const Words& ram, const Words& eeprom);  // what the sensor's RAM holds afterwards
  const char* took;     // what the message says the sensor took instead; "" for nothing
  bool offered;         // a new connection offers to send the lost values back
};

Words Held(const Words& ram, const Words&) { return ram; }
Words FromEeprom(const Words&, const Words& eeprom) { return eeprom; }
Words Clamped(const Words& ram, const Words&) {
  Words w = ram;
  w[12] = 100;
  return w;
}

TEST_F(SensorKnowledgeTest, AWriteBackThatFailsIsToldAtOnceAndOfferedBackOnTheNextConnection) {
  const LossCase cases[] = {
      {"link lost after the command-8 reply", [](sim::Faults& f) { f.dropAfterReplyTo = 8; }, Tool::Compare, true,
       FromEeprom, "", true},
      {"link lost before the write-back", [](sim::Faults& f) { f.disconnectOnRequest = true, f.onlyCommand = 1; },
       Tool::Report, true, FromEeprom, "", true},
      // The sensor took the write-back; its echo never came, so the window cannot know.
      {"write-back taken, its echo cut short", [](sim::Faults& f) { f.shortReply = 20, f.onlyCommand = 1; },
       Tool::Compare, true, Held, "", false},
      {"write-back clamped", [](sim::Faults& f) { f.clampParameter = 12, f.clampMax = 100; }, Tool::Compare, true,
       Clamped, ": the sensor took TOLERANCE 100 instead of 120", true},
      // The write-back was echoed; the report's measurement then finds no sensor.
      {"link lost after the write-back", [](sim::Faults& f) { f.dropAfterReplyTo = 1; }, Tool::Report, false, Held,
       "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simulator->command("reset");
    simulator->withCore([&](sim::SensorCore& core) {
      core.ram.words = ram;
      core.eeprom.words = eeprom;
    });
    ChooseInterface(TCPIP);
    TryToConnect();
    ASSERT_EQ(W().link().LastOutcome(), sensorlink::Outcome::Ok);
    ASSERT_EQ(Page(), ram);
    Shown("message");
    Faults(c.fault);

    if (c.tool == Tool::Compare) {
      user::Click(W().panels.datap, ui::DATAP_COMPARE);
    } else {
      platform::QueueFileSelectAnswer(2, programDir / "report.json");
      user::Click(W().panels.datap, ui::DATAP_REPORT);
      EXPECT_FALSE(std::filesystem::exists(programDir / "report.json"));
    }
    Faults([](sim::Faults& f) { f = sim::Faults{}; });
    EXPECT_EQ(SensorRam().words, c.sensorRam(ram, eeprom));
    EXPECT_EQ(SensorEeprom(), eeprom);
    EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "TIMEOUT");
    const auto messages = Shown("message");
    const auto told = std::find_if(messages.begin(), messages.end(),
                                   [](const auto& m) { return m.text.rfind(kLostText, 0) == 0; });
    ASSERT_EQ(told != messages.end(), c.lost);
    if (c.lost) {
      EXPECT_EQ(told->title, "ATTENTION!");
      EXPECT_EQ(told->text,
                kLostText + std::string(c.took) +
                    ".\nThe RAM held: POWER 800, POWER MODE 0, DYN WIN LO 1500, DYN WIN HI 2500, AVERAGE 4, OUTMODE 0, "
                    "HOLD 10, THRESHOLD MODE 0, TRACING 0, TT UP 100, TT DOWN 100, TEACH VALUE 2000, TOLERANCE 120, "
                    "HYSTERESIS 50, TEMPCOMP 1, P15 7.\nThe parameter page shows these values again; SEND restores them.");
    }
    EXPECT_EQ(Page(), ram) << "the page holds what the RAM held, for SEND";
    EXPECT_TRUE(MarkerShown()) << "the RAM holds values not stored, or has lost them";

    // Connecting again to the same sensor: the values it lost are offered back.
    simulator->clearLog();
    if (c.offered) platform::QueueConfirmAnswer(1);
    TryToConnect();
    ASSERT_EQ(W().link().LastOutcome(), sensorlink::Outcome::Ok);
    const auto offers = Shown("confirm");
    ASSERT_EQ(offers.size(), c.offered ? 1u : 0u);
    if (c.offered) {
      EXPECT_EQ(offers[0].text.rfind("This sensor's RAM lost values when its EEPROM was read: POWER 800,", 0), 0u)
          << offers[0].text;
      EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 3, 1}));
      EXPECT_EQ(SensorRam().words, ram) << "yes sends them back to the RAM";
      EXPECT_TRUE(MarkerShown()) << "sent to the RAM, not stored";
    } else {
      EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 3}));
    }
    EXPECT_EQ(Page(), SensorRam().words);
    EXPECT_EQ(SensorEeprom(), eeprom);
  }
}

TEST_F(SensorKnowledgeTest, LostValuesDeclinedOnReconnectAreForgotten) {
  Faults([](sim::Faults& f) { f.dropAfterReplyTo = 8; });
  user::Click(W().panels.datap, ui::DATAP_COMPARE);
  ASSERT_EQ(SensorRam().words, eeprom);
  ASSERT_TRUE(MarkerShown());

  platform::QueueConfirmAnswer(0);
  TryToConnect();
  EXPECT_EQ(Shown("confirm").size(), 1u);
  EXPECT_EQ(SensorRam().words, eeprom) << "nothing sent";
  EXPECT_EQ(Page(), eeprom) << "the page shows what the sensor holds";
  EXPECT_FALSE(MarkerShown());

  TryToConnect();
  EXPECT_TRUE(Shown("confirm").empty()) << "asked once";
}

TEST_F(SensorKnowledgeTest, LostValuesAreOfferedOnlyToTheSensorThatLostThem) {
  Faults([](sim::Faults& f) { f.dropAfterReplyTo = 8; });
  user::Click(W().panels.datap, ui::DATAP_COMPARE);
  ASSERT_TRUE(MarkerShown());
  simulator->withCore([](sim::SensorCore& c) { c.identification = "OTHER SENSOR SN 000002              "; });
  platform::QueueConfirmAnswer(1);
  TryToConnect();
  ASSERT_EQ(W().link().LastOutcome(), sensorlink::Outcome::Ok);
  EXPECT_TRUE(Shown("confirm").empty());
  EXPECT_EQ(SensorRam().words, eeprom);
  EXPECT_FALSE(MarkerShown());
}

// SEND as the user starts it, with the sensor clamping or ignoring a part of it.
TEST_F(SensorKnowledgeTest, MarkerFollowsWhatTheSensorTookFromSend) {
  const struct {
    const char* name;
    int target;
    std::function<void(sim::Faults&)> fault;
    bool timeout;
    std::uint16_t ramTolerance, eepromTolerance;  // what the sensor holds afterwards
    bool marker;
  } cases[] = {
      {"send to RAM", ui::MAINP_RAM, [](sim::Faults&) {}, false, 1500, 300, true},
      {"send to EEPROM", ui::MAINP_EEPROM, [](sim::Faults&) {}, false, 1500, 1500, false},
      {"send to RAM, clamped", ui::MAINP_RAM, [](sim::Faults& f) { f.clampParameter = 12, f.clampMax = 1000; },
       true, 1000, 300, true},
      {"send to EEPROM, clamped", ui::MAINP_EEPROM,
       [](sim::Faults& f) { f.clampParameter = 12, f.clampMax = 1000; }, true, 1000, 300, true},
      {"send to EEPROM, the store ignored", ui::MAINP_EEPROM, [](sim::Faults& f) { f.mute = true, f.onlyCommand = 6; },
       true, 1500, 300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simulator->command("reset");
    simulator->withCore([&](sim::SensorCore& core) { core.ram.words = core.eeprom.words = eeprom; });
    ChooseInterface(TCPIP);
    TryToConnect();
    ASSERT_EQ(W().link().LastOutcome(), sensorlink::Outcome::Ok);
    user::Click(W().panels.datap, ui::DATAP_COMPARE);  // both sets known, and the same
    ASSERT_FALSE(MarkerShown());
    Faults(c.fault);
    user::Click(W().panels.mainp, c.target);
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, 1500);
    ShowStatusBefore();
    user::Click(W().panels.mainp, ui::MAINP_SEND);
    EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS) == "TIMEOUT", c.timeout);
    EXPECT_EQ(SensorRam().words[12], c.ramTolerance);
    EXPECT_EQ(SensorEeprom()[12], c.eepromTolerance);
    EXPECT_EQ(MarkerShown(), c.marker);
    user::Click(W().panels.mainp, ui::MAINP_RAM);
  }
}

}  // namespace
