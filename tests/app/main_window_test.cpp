// Start-up, the main window's commands and the context help.
#include <QTimer>

#include <algorithm>
#include <optional>

#include "../support/app_fixture.h"
#include "monitor/chart.h"
#include "settings/settings.h"
#include "ui/help_texts.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

// Drives a loaded window the way a user would and checks what its commands leave behind. The tests
// put values into controls, fire an event whose handler runs before the call returns, then compare
// controls, link state, popups, settings files and the commands the simulated sensor received.
// Answers to dialogs are queued before the event that opens them, and logs are emptied before the
// step they are meant to witness. The last part runs two windows on two simulated sensors, takes a
// snapshot of both, works with one and compares the other with its snapshot.
TEST_F(AppTest, EveryHelpTextAnswersARightClickOnItsControlsAndChangesNothing) {
  platform::TakePopupLog();
  // The target and the chart range are set to known values first, so a right click that also ran a
  // control's ordinary command would show as a difference in the checks below.
  W().link().transferTarget = TARGET_EEPROM;
  W().chart.autoZoomFlag = 1;
  for (const auto& help : ui::HelpTexts()) {
    const auto controls = platform::FindControlsByCallback(help.callback);
    // With no controls the inner loop would run zero times and the text would pass unchecked.
    EXPECT_FALSE(controls.empty()) << help.callback << " is bound to no control";
    for (auto [panel, control] : controls) {
      const auto parameters = W().link().parameters;
      platform::FireCtrlEvent(panel, control, platform::EVENT_RIGHT_CLICK);
      const auto log = platform::TakePopupLog();
      // An assertion that ends the test, because log[0] below must exist. Exactly one entry also
      // shows that taking the log empties it between clicks.
      ASSERT_EQ(log.size(), 1u) << help.callback;
      EXPECT_EQ(log[0].kind, "message");
      EXPECT_EQ(log[0].title, "INFO!");
      EXPECT_EQ(log[0].text, help.text) << help.callback;
      EXPECT_EQ(W().link().transferTarget, TARGET_EEPROM) << help.callback;
      EXPECT_FALSE(W().link().Running()) << help.callback;
      EXPECT_EQ(W().link().parameters, parameters) << help.callback;
      EXPECT_EQ(W().chart.autoZoomFlag, 1) << help.callback;
      EXPECT_TRUE(PanelShown(W().panels.parap)) << help.callback;
    }
  }
  // The described texts, those of the chart tools and those of the setup tools.
  EXPECT_EQ(ui::HelpTexts().size(), 58u + 5u + 7u);
  // Panels and the HOLD control show nothing.
  for (int panel : {W().panels.mainp, W().panels.parap, W().panels.datap, W().panels.interfacep,
                    W().panels.recp, W().panels.graphp})
    platform::FireCtrlEvent(panel, 0, platform::EVENT_RIGHT_CLICK);
  platform::FireCtrlEvent(W().panels.datap, ui::DATAP_HOLD, platform::EVENT_RIGHT_CLICK);
  EXPECT_TRUE(platform::TakePopupLog().empty());

  platform::FireCtrlEvent(W().panels.datap, ui::DATAP_TEMP, platform::EVENT_RIGHT_CLICK);
  // The literal is split before the C because a hex escape takes in every hex digit that follows;
  // unsplit, \xB0C would be read as one escape and the two-byte UTF-8 degree sign would be lost.
  EXPECT_EQ(platform::TakePopupLog().at(0).text, "Displays actual temperature in the sensor. \n Not in \xC2\xB0" "C !");
}

// The rows run in order on one window, so each starts from the state the row before it left.
// Switching EEPROM or FILE off falls back to RAM. Switching RAM off is refused: the click leaves
// the toggle at 0, the handler sets it to 1 again and the target stays TARGET_RAM.
TEST_F(AppTest, TransferTargetTogglesKeepExactlyOneOn) {
  const int m = W().panels.mainp;
  struct Row {
    int toggle, value;
    std::uint16_t target;
    int ram, eeprom, file;
  } rows[] = {
      {ui::MAINP_EEPROM, 1, TARGET_EEPROM, 0, 1, 0}, {ui::MAINP_EEPROM, 0, TARGET_RAM, 1, 0, 0},
      {ui::MAINP_FILE, 1, TARGET_FILE, 0, 0, 1},     {ui::MAINP_RAM, 1, TARGET_RAM, 1, 0, 0},
      {ui::MAINP_RAM, 0, TARGET_RAM, 1, 0, 0},       {ui::MAINP_FILE, 1, TARGET_FILE, 0, 0, 1},
      {ui::MAINP_FILE, 0, TARGET_RAM, 1, 0, 0},      {ui::MAINP_EEPROM, 1, TARGET_EEPROM, 0, 1, 0},
      {ui::MAINP_FILE, 1, TARGET_FILE, 0, 0, 1},
  };
  for (const auto& r : rows) {
    platform::SetCtrlVal(m, r.toggle, r.value);  // as the user's click leaves it...
    platform::FireCtrlEvent(m, r.toggle, platform::EVENT_VAL_CHANGED);  // ...then its event
    EXPECT_EQ(W().link().transferTarget, r.target) << r.toggle << "=" << r.value;
    // The three toggles are compared as one list, so a failure shows the whole combination and not
    // just the first wrong toggle.
    EXPECT_EQ((std::vector<int>{Value(m, ui::MAINP_RAM), Value(m, ui::MAINP_EEPROM), Value(m, ui::MAINP_FILE)}),
              (std::vector<int>{r.ram, r.eeprom, r.file}))
        << r.toggle << "=" << r.value;
  }
}

TEST_F(AppTest, SendAndGetWithFileTalkToNoSensor) {
  // The link is open on purpose: with no connection, an empty command log would prove nothing
  // about the file target.
  Connect(TCPIP);
  UseSettingsIn(programDir.path());
  W().link().transferTarget = TARGET_FILE;
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, 1234);
  // Queued before the click because the handler asks for the file name while FireCtrlEvent is
  // still running.
  platform::QueueFileSelectAnswer(2, programDir / "p.ini");
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_SEND, platform::EVENT_COMMIT);
  // The six blanks and the line end pin the whole number: a value such as 51234 would not match.
  EXPECT_NE(programDir.read("p.ini").find("      1234\r\n"), std::string::npos);
  // Overwrites the page so that the 1234 expected after GET can have come from the file alone.
  platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, 1);
  platform::QueueFileSelectAnswer(1, programDir / "p.ini");
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GET, platform::EVENT_COMMIT);
  EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TOLERANCE), 1234);
  // Gives a stray command time to reach the simulator before its log is expected to be empty.
  PumpFor(0.05);
  EXPECT_TRUE(simulator->commandsReceived().empty());
  EXPECT_EQ(Dimmed(W().panels.mainp, ui::MAINP_SEND), 0);

  // The counter-check: the same two buttons do reach the sensor once the target is no longer the
  // file.
  W().link().transferTarget = TARGET_EEPROM;
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_SEND, platform::EVENT_COMMIT);
  platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GET, platform::EVENT_COMMIT);
  // The log was empty until here, so it holds these two clicks alone. It opens with the 1 that
  // SEND sends and closes with the 3 that GET sends, as in the two-window test; with the EEPROM
  // target two more commands come between.
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{1, 6, 8, 3}));
  // Word 12 is TOLERANCE. Its 1234 has gone from the page to the file, back to the page and on to
  // the sensor.
  EXPECT_EQ(SensorRam().words[12], 1234);
}

TEST_F(AppTest, RightDoubleClickRestoresTheSizeCentredAndCloseEndsTheLoop) {
  const int w = W().panels.mainp;
  platform::SetPanelSize(w, 300, 400);
  platform::SetPanelPos(w, 0, 0);
  platform::FireCtrlEvent(w, 0, platform::EVENT_RIGHT_DOUBLE_CLICK);
  int width = 0, height = 0, left = 0, top = 0, sw = 0, sh = 0;
  platform::GetPanelAttribute(w, platform::PanelAttr::Width, width);
  platform::GetPanelAttribute(w, platform::PanelAttr::Height, height);
  platform::GetPanelAttribute(w, platform::PanelAttr::Left, left);
  platform::GetPanelAttribute(w, platform::PanelAttr::Top, top);
  platform::GetScreenSize(sw, sh);
  EXPECT_EQ(width, 790);
  EXPECT_EQ(height, 548);
  // Half of the space left over on each axis: a 1920 x 1080 screen gives left (1920 - 790) / 2 =
  // 565 and top (1080 - 548) / 2 = 266.
  EXPECT_EQ(left, (sw - 790) / 2);
  EXPECT_EQ(top, (sh - 548) / 2);

  // Close during GO: the loop ends, the geometry is saved and the event loop ends with 0.
  UseSettingsIn(programDir.path());
  Connect(TCPIP);
  // The later timer is created first, but the delays decide: GO starts at 50 ms and stays inside
  // its own handler, so the close at 100 ms arrives while the measuring loop is running.
  QTimer::singleShot(100, [w] { platform::FireCtrlEvent(w, 0, platform::EVENT_CLOSE); });
  QTimer::singleShot(50, [this] { platform::FireCtrlEvent(W().panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT); });
  EXPECT_EQ(platform::RunUserInterface(), 0);
  EXPECT_FALSE(W().link().Running());
  // The saved width is the 790 restored in the first half of the test, so the two halves depend on
  // their order.
  EXPECT_NE(programDir.read("PanelSettings.cfg").find("MAINPANEL WIDTH = 790"), std::string::npos);
}

TEST_F(AppTest, StartUpWithoutASensorComesUpOnTheConnectionPage) {
  // The fixture's window has already started, so it is shut down and its panels are loaded afresh.
  // The settings file must be written before StartUp, which connects with what it finds there.
  W().ShutDown();
  ASSERT_TRUE(W().LoadPanels());
  programDir.write("ComSettings.cfg", "1\r\n1\r\n4\r\n127.0.0.1\r\n1\r\n");  // nothing listens on port 1
  W().StartUp();
  EXPECT_TRUE(ConnectionPageShown());
  EXPECT_EQ(Dimmed(W().panels.interfacep, ui::INTERFACEP_ACCEPT), 1);
  EXPECT_EQ(Dimmed(W().panels.interfacep, ui::INTERFACEP_CHANGE_BAUD), 1);
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "UnableToEstablishConnection");
  // GO stays usable without a link, unlike the two connection page buttons above.
  EXPECT_EQ(Dimmed(W().panels.mainp, ui::MAINP_GO), 0);

  // With the simulator it comes up on the parameter page with the sensor's values.
  W().ShutDown();
  ASSERT_TRUE(W().LoadPanels());
  programDir.write("ComSettings.cfg", "1\r\n1\r\n4\r\n127.0.0.1\r\n" + std::to_string(simulator->tcpPort()) + "\r\n");
  // Leaves just the commands of this start in the log: 7, then the 3 that GET also sends to read
  // the parameters.
  simulator->clearLog();
  W().StartUp();
  EXPECT_TRUE(PanelShown(W().panels.parap));
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 3}));
  EXPECT_EQ(Value(W().panels.parap, ui::PARAP_HOLD), SensorRam().words[6]);
}

TEST_F(AppTest, AMissingPanelFailsTheLoad) {
  W().ShutDown();
  // Well-formed XML that lacks the expected panels, so the load fails over its content and not
  // over a parse error.
  programDir.write("OvantisV30.uir", "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"x\"/></ui>");
  EXPECT_FALSE(W().LoadPanels());
  // Puts the real file back and loads again on the same window, which shows that a failed load can
  // be retried. Without overwrite_existing the copy would throw, since the target exists.
  std::filesystem::copy_file(std::filesystem::path(OVANTIS_RESOURCES) / "OvantisV30.uir",
                             programDir / "OvantisV30.uir", std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(W().LoadPanels());
}

// A second window in the same process, on a simulated sensor of its own, beside the fixture's.
class Window : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // A failed assertion in the base SetUp returns from that function only, so this one has to
    // stop by itself.
    if (HasFatalFailure()) return;
    otherSensor = testsupport::StartSimulator();
    ASSERT_NE(otherSensor, nullptr);
    other = std::make_unique<ui::Window>();
    ASSERT_TRUE(other->LoadPanels());
    platform::DisplayPanel(other->panels.datap);
    platform::DisplayPanel(other->panels.mainp);
    other->ShowPage(ui::PAGE_PARAMETERS);
    // Each window keeps its settings files and its record file in a folder of its own.
    for (auto [window, dir] : {std::pair{&W(), &programDir}, std::pair{other.get(), &otherDir}}) {
      settings::BuildPaths(window->files, dir->path());
      window->recorder.recordPath = *dir / "RecordFile.dat";
      // Brings the path box in line with the new path; the snapshots below compare the box as well
      // as the field.
      window->recorder.ShowRecordPath();
    }
  }
  void TearDown() override {
    // `other` is null when SetUp stopped early. The window goes before its simulator, so it never
    // outlives the sensor it is connected to.
    if (other) other->ShutDown();
    other.reset();
    otherSensor.reset();
    AppTest::TearDown();
  }

  // TRY TO CONNECT on `window`'s connection page, to `sensor` over TCP.
  static void ConnectThroughThePage(ui::Window& window, sim::Simulator& sensor) {
    const int p = window.panels.interfacep;
    platform::SetCtrlVal(p, ui::INTERFACEP_INTERFACE, TCPIP);
    platform::SetCtrlVal(p, ui::INTERFACEP_SERVER, "127.0.0.1");
    platform::SetCtrlVal(p, ui::INTERFACEP_TCP_PORT, std::to_string(sensor.tcpPort()));
    // Comes last because the handler connects with the values that the fields hold at that moment.
    platform::FireCtrlEvent(p, ui::INTERFACEP_TRY_TO_CONNECT, platform::EVENT_COMMIT);
  }
  static std::uint16_t RamWord(sim::Simulator& sensor, int word) {
    std::uint16_t v = 0;
    sensor.withCore([&](sim::SensorCore& c) { v = c.ram.words[static_cast<std::size_t>(word)]; });
    return v;
  }

  // Members are destroyed in reverse order, so the window goes first, then its sensor, then the
  // folder that holds its files.
  testsupport::TempDir otherDir;
  std::unique_ptr<sim::Simulator> otherSensor;
  std::unique_ptr<ui::Window> other;
};

// GET, SEND and a counted recording through the first window's own controls reach its sensor,
// its page, its knowledge of the sensor, its chart and its record file, and nothing of the second.
TEST_F(Window, TwoWindowsOnTwoSensorsKeepTheirOwnState) {
  ui::Window& first = W();
  ui::Window& second = *other;
  // Different tolerances, set before connecting, because connecting fills the page from the
  // sensor: a 300 in the second window or a 777 in the first would reveal shared state.
  simulator->withCore([](sim::SensorCore& c) { c.ram.words[12] = 300; });
  otherSensor->withCore([](sim::SensorCore& c) { c.ram.words[12] = 777; });  // TOLERANCE
  ConnectThroughThePage(first, *simulator);
  ConnectThroughThePage(second, *otherSensor);
  ASSERT_EQ(first.link().LastOutcome(), sensorlink::Outcome::Ok) << Status(first.panels.datap, ui::DATAP_STATUS);
  ASSERT_EQ(second.link().LastOutcome(), sensorlink::Outcome::Ok) << Status(second.panels.datap, ui::DATAP_STATUS);
  ASSERT_EQ(Value(first.panels.parap, ui::PARAP_TOLERANCE), 300);
  ASSERT_EQ(Value(second.panels.parap, ui::PARAP_TOLERANCE), 777);
  // Drops whatever connecting popped up, so the log read after the recording belongs to the first
  // window's work.
  platform::TakePopupLog();

  // The second window as the first one's work must leave it.
  struct Seen {
    std::array<std::uint16_t, 16> page;
    // Empty optionals compare equal, so a copy the second window did not hold must still be absent
    // afterwards.
    std::optional<std::array<std::uint16_t, 16>> ram, eeprom, lostRam;
    bool ramNotStored;
    std::array<double, monitor::kHistory> chart;
    std::size_t outputs;
    std::uint64_t samples;
    std::filesystem::path recordPath;
    std::string status, recordBox;
    std::uint16_t recorded;
  };
  // The values are listed in the order of Seen's fields, and both must change together. Seen
  // stores values and no references, so later work on the window does not alter a snapshot.
  auto seen = [](ui::Window& w) {
    const auto& k = w.link().knowledge;
    return Seen{w.parameters.PageValues(), k.Ram(), k.Eeprom(), k.LostRam(), k.RamNotStored(),
                w.chart.chartHistory, w.chart.outputHistory.size(), w.chart.samplesTaken, w.recorder.recordPath,
                Status(w.panels.datap, ui::DATAP_STATUS), Status(w.panels.recp, ui::RECP_PATH),
                Value(w.panels.recp, ui::RECP_RECORDED)};
  };
  const Seen secondBefore = seen(second), firstBefore = seen(first);
  // A shared record path would make the file checks at the end meaningless.
  ASSERT_NE(first.recorder.recordPath, second.recorder.recordPath);
  simulator->clearLog();
  otherSensor->clearLog();

  // GET: the first sensor's RAM changed meanwhile.
  simulator->withCore([](sim::SensorCore& c) { c.ram.words[12] = 1111; });
  platform::FireCtrlEvent(first.panels.mainp, ui::MAINP_GET, platform::EVENT_COMMIT);
  EXPECT_EQ(Value(first.panels.parap, ui::PARAP_TOLERANCE), 1111);
  // SEND of an edit on the first window's page.
  platform::SetCtrlVal(first.panels.parap, ui::PARAP_TOLERANCE, 1234);
  platform::FireCtrlEvent(first.panels.mainp, ui::MAINP_SEND, platform::EVENT_COMMIT);
  EXPECT_EQ(RamWord(*simulator, 12), 1234);
  // Two values a second apart into the first window's record file.
  platform::SetCtrlVal(first.panels.recp, ui::RECP_MODE, ui::MODE_TIMED_COUNTED);
  platform::FireCtrlEvent(first.panels.recp, ui::RECP_MODE, platform::EVENT_COMMIT);
  platform::SetCtrlVal(first.panels.recp, ui::RECP_INTERVAL, 1);
  platform::SetCtrlVal(first.panels.recp, ui::RECP_COUNT, 2);
  // Starting the recording asks for a confirmation, so its answer has to be waiting already.
  platform::QueueConfirmAnswer(1);
  // Returns when the recording has finished: the popup that reports the saved file is in the log
  // right afterwards.
  platform::FireCtrlEvent(first.panels.recp, ui::RECP_START_TIMED, platform::EVENT_COMMIT);
  const auto popups = platform::TakePopupLog();
  ASSERT_FALSE(popups.empty());
  EXPECT_EQ(popups.back().text, "File has been saved!");
  // One 3 for GET, one 1 for SEND and one 5 for each of the two recorded samples.
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{3, 1, 5, 5}));

  // The first window changed.
  const Seen firstAfter = seen(first);
  EXPECT_EQ(firstAfter.page[12], 1234);
  ASSERT_TRUE(firstAfter.ram.has_value());
  EXPECT_EQ((*firstAfter.ram)[12], 1234);
  EXPECT_NE(firstAfter.ram, firstBefore.ram);
  EXPECT_EQ(firstAfter.samples, firstBefore.samples + 2);
  EXPECT_NE(firstAfter.chart, firstBefore.chart);
  EXPECT_EQ(firstAfter.recorded, 2);
  const std::string records = programDir.read("RecordFile.dat");
  // One line for each record and no heading, so two samples make two line ends.
  EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 2) << records;

  // The second did not: nothing went to its sensor, and its window shows what it showed.
  EXPECT_TRUE(otherSensor->commandsReceived().empty());
  EXPECT_EQ(RamWord(*otherSensor, 12), 777);
  const Seen secondAfter = seen(second);
  EXPECT_EQ(secondAfter.page, secondBefore.page);
  EXPECT_EQ(secondAfter.page[12], 777);
  EXPECT_EQ(secondAfter.ram, secondBefore.ram);
  EXPECT_EQ(secondAfter.eeprom, secondBefore.eeprom);
  EXPECT_EQ(secondAfter.lostRam, secondBefore.lostRam);
  EXPECT_EQ(secondAfter.ramNotStored, secondBefore.ramNotStored);
  EXPECT_EQ(secondAfter.chart, secondBefore.chart);
  EXPECT_EQ(secondAfter.outputs, secondBefore.outputs);
  // Compared with zero and not with the snapshot, which also shows that the second window took no
  // sample before it.
  EXPECT_EQ(secondAfter.samples, 0u);
  EXPECT_EQ(secondAfter.recordPath, otherDir / "RecordFile.dat");
  EXPECT_FALSE(std::filesystem::exists(second.recorder.recordPath));
  EXPECT_EQ(secondAfter.status, secondBefore.status);
  EXPECT_EQ(secondAfter.recordBox, secondBefore.recordBox);
  EXPECT_EQ(secondAfter.recorded, secondBefore.recorded);
}

}  // namespace
