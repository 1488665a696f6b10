// Start-up, the main window's commands and the context help.
#include <QTimer>

#include "../support/app_fixture.h"
#include "app/help_texts.h"
#include "app/main_window.h"
#include "monitor/chart.h"
#include "settings/settings.h"
#include "ui/report_on_pages.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

TEST_F(AppTest, EveryHelpTextAnswersARightClickOnItsControlsAndChangesNothing) {
  platform::TakePopupLog();
  ui::Sensor().transferTarget = TARGET_EEPROM;
  monitor::state.autoZoomFlag = 1;
  for (const auto& help : app::HelpTexts()) {
    const auto controls = platform::FindControlsByCallback(help.callback);
    EXPECT_FALSE(controls.empty()) << help.callback << " is bound to no control";
    for (auto [panel, control] : controls) {
      const auto parameters = ui::Sensor().parameters;
      platform::FireCtrlEvent(panel, control, platform::EVENT_RIGHT_CLICK);
      const auto log = platform::TakePopupLog();
      ASSERT_EQ(log.size(), 1u) << help.callback;
      EXPECT_EQ(log[0].kind, "message");
      EXPECT_EQ(log[0].title, "INFO!");
      EXPECT_EQ(log[0].text, help.text) << help.callback;
      EXPECT_EQ(ui::Sensor().transferTarget, TARGET_EEPROM) << help.callback;
      EXPECT_EQ(ui::Sensor().runFlag, 0) << help.callback;
      EXPECT_EQ(ui::Sensor().parameters, parameters) << help.callback;
      EXPECT_EQ(monitor::state.autoZoomFlag, 1) << help.callback;
      EXPECT_TRUE(PanelShown(ui::panels.parap)) << help.callback;
    }
  }
  // The described texts, those of the chart tools and those of the setup tools.
  EXPECT_EQ(app::HelpTexts().size(), 58u + 5u + 7u);
  // Panels and the HOLD control show nothing.
  for (int panel : {ui::panels.mainp, ui::panels.parap, ui::panels.datap, ui::panels.interfacep,
                    ui::panels.recp, ui::panels.graphp})
    platform::FireCtrlEvent(panel, 0, platform::EVENT_RIGHT_CLICK);
  platform::FireCtrlEvent(ui::panels.datap, ui::DATAP_HOLD, platform::EVENT_RIGHT_CLICK);
  EXPECT_TRUE(platform::TakePopupLog().empty());

  platform::FireCtrlEvent(ui::panels.datap, ui::DATAP_TEMP, platform::EVENT_RIGHT_CLICK);
  EXPECT_EQ(platform::TakePopupLog().at(0).text, "Displays actual temperature in the sensor. \n Not in \xC2\xB0" "C !");
}

TEST_F(AppTest, TransferTargetTogglesKeepExactlyOneOn) {
  const int m = ui::panels.mainp;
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
    EXPECT_EQ(ui::Sensor().transferTarget, r.target) << r.toggle << "=" << r.value;
    EXPECT_EQ((std::vector<int>{Value(m, ui::MAINP_RAM), Value(m, ui::MAINP_EEPROM), Value(m, ui::MAINP_FILE)}),
              (std::vector<int>{r.ram, r.eeprom, r.file}))
        << r.toggle << "=" << r.value;
  }
}

TEST_F(AppTest, SendAndGetWithFileTalkToNoSensor) {
  Connect(TCPIP);
  settings::BuildPaths(programDir.path());
  ui::Sensor().transferTarget = TARGET_FILE;
  platform::SetCtrlVal(ui::panels.parap, ui::PARAP_TOLERANCE, 1234);
  platform::QueueFileSelectAnswer(2, programDir / "p.ini");
  platform::FireCtrlEvent(ui::panels.mainp, ui::MAINP_SEND, platform::EVENT_COMMIT);
  EXPECT_NE(programDir.read("p.ini").find("      1234\r\n"), std::string::npos);
  platform::SetCtrlVal(ui::panels.parap, ui::PARAP_TOLERANCE, 1);
  platform::QueueFileSelectAnswer(1, programDir / "p.ini");
  platform::FireCtrlEvent(ui::panels.mainp, ui::MAINP_GET, platform::EVENT_COMMIT);
  EXPECT_EQ(Value(ui::panels.parap, ui::PARAP_TOLERANCE), 1234);
  PumpFor(0.05);
  EXPECT_TRUE(simulator->commandsReceived().empty());
  EXPECT_EQ(Dimmed(ui::panels.mainp, ui::MAINP_SEND), 0);

  ui::Sensor().transferTarget = TARGET_EEPROM;
  platform::FireCtrlEvent(ui::panels.mainp, ui::MAINP_SEND, platform::EVENT_COMMIT);
  platform::FireCtrlEvent(ui::panels.mainp, ui::MAINP_GET, platform::EVENT_COMMIT);
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{1, 6, 8, 3}));
  EXPECT_EQ(SensorRam().words[12], 1234);
}

TEST_F(AppTest, RightDoubleClickRestoresTheSizeCentredAndCloseEndsTheLoop) {
  const int w = ui::panels.mainp;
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
  EXPECT_EQ(left, (sw - 790) / 2);
  EXPECT_EQ(top, (sh - 548) / 2);

  // Close during GO: the loop ends, the geometry is saved and the event loop ends with 0.
  settings::BuildPaths(programDir.path());
  Connect(TCPIP);
  QTimer::singleShot(100, [w] { platform::FireCtrlEvent(w, 0, platform::EVENT_CLOSE); });
  QTimer::singleShot(50, [] { platform::FireCtrlEvent(ui::panels.mainp, ui::MAINP_GO, platform::EVENT_COMMIT); });
  EXPECT_EQ(platform::RunUserInterface(), 0);
  EXPECT_EQ(ui::Sensor().runFlag, 0);
  EXPECT_NE(programDir.read("PanelSettings.cfg").find("MAINPANEL WIDTH = 790"), std::string::npos);
}

TEST_F(AppTest, StartUpWithoutASensorComesUpOnTheConnectionPage) {
  app::ShutDown();
  ASSERT_TRUE(app::LoadPanels());
  programDir.write("ComSettings.cfg", "1\r\n1\r\n4\r\n127.0.0.1\r\n1\r\n");  // nothing listens on port 1
  app::StartUp();
  EXPECT_TRUE(ConnectionPageShown());
  EXPECT_EQ(Dimmed(ui::panels.interfacep, ui::INTERFACEP_ACCEPT), 1);
  EXPECT_EQ(Dimmed(ui::panels.interfacep, ui::INTERFACEP_CHANGE_BAUD), 1);
  EXPECT_EQ(Status(ui::panels.datap, ui::DATAP_STATUS), "UnableToEstablishConnection");
  EXPECT_EQ(Dimmed(ui::panels.mainp, ui::MAINP_GO), 0);

  // With the simulator it comes up on the parameter page with the sensor's values.
  app::ShutDown();
  ASSERT_TRUE(app::LoadPanels());
  programDir.write("ComSettings.cfg", "1\r\n1\r\n4\r\n127.0.0.1\r\n" + std::to_string(simulator->tcpPort()) + "\r\n");
  simulator->clearLog();
  app::StartUp();
  EXPECT_TRUE(PanelShown(ui::panels.parap));
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 3}));
  EXPECT_EQ(Value(ui::panels.parap, ui::PARAP_HOLD), SensorRam().words[6]);
}

TEST_F(AppTest, AMissingPanelFailsTheLoad) {
  app::ShutDown();
  programDir.write("OvantisV30.uir", "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"x\"/></ui>");
  EXPECT_FALSE(app::LoadPanels());
  std::filesystem::copy_file(std::filesystem::path(OVANTIS_RESOURCES) / "OvantisV30.uir",
                             programDir / "OvantisV30.uir", std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(app::LoadPanels());
}

}  // namespace
