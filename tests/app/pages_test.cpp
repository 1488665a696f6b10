// Page switching, busy dimming and the parameter page's rules.
#include "../support/app_fixture.h"
#include "ui/report_on_pages.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

int ButtonColor(int control) {
  int v = -1;
  platform::GetCtrlAttribute(ui::panels.mainp, control, platform::CtrlAttr::ButtonColor, v);
  return v;
}

TEST_F(AppTest, ShowPageShowsOneLeftPageAndMarksItsButton) {
  struct Row {
    int page;
    bool connection, parameters, recorder;
    int marked;  // control of the marked button, 0 none
  } rows[] = {{1, true, false, false, ui::MAINP_CONNECTION_PAGE},
              {2, false, true, false, ui::MAINP_PARAMETER_PAGE},
              {3, false, false, true, ui::MAINP_RECORDER_PAGE},
              {0, false, false, false, 0},
              {7, false, false, false, 0}};
  platform::HidePanel(ui::panels.datap);
  platform::DisplayPanel(ui::panels.graphp);
  for (const auto& r : rows) {
    app::ShowPage(r.page);
    EXPECT_EQ(PanelShown(ui::panels.interfacep), r.connection) << r.page;
    EXPECT_EQ(PanelShown(ui::panels.parap), r.parameters) << r.page;
    EXPECT_EQ(PanelShown(ui::panels.recp), r.recorder) << r.page;
    for (int b : {ui::MAINP_CONNECTION_PAGE, ui::MAINP_PARAMETER_PAGE, ui::MAINP_RECORDER_PAGE})
      EXPECT_EQ(ButtonColor(b), b == r.marked ? 0xC0C0C0 : 0xE0E0E0) << r.page << " button " << b;
    // The right-hand side is never touched.
    EXPECT_FALSE(PanelShown(ui::panels.datap));
    EXPECT_TRUE(PanelShown(ui::panels.graphp));
  }
}

TEST_F(AppTest, EveryEntryToTheConnectionPageDimsAcceptAndBaudChange) {
  for (int c : {ui::INTERFACEP_ACCEPT, ui::INTERFACEP_CHANGE_BAUD})
    platform::SetCtrlAttribute(ui::panels.interfacep, c, platform::CtrlAttr::Dimmed, 0);
  app::ShowPage(app::PAGE_CONNECTION);
  EXPECT_EQ(Dimmed(ui::panels.interfacep, ui::INTERFACEP_ACCEPT), 1);
  EXPECT_EQ(Dimmed(ui::panels.interfacep, ui::INTERFACEP_CHANGE_BAUD), 1);
}

TEST_F(AppTest, BusyDimmingCoversTheTwelveActionControlsOnly) {
  const std::pair<int*, int> twelve[] = {
      {&ui::panels.mainp, ui::MAINP_SEND}, {&ui::panels.mainp, ui::MAINP_GET},
      {&ui::panels.mainp, ui::MAINP_GO}, {&ui::panels.mainp, ui::MAINP_RAM},
      {&ui::panels.mainp, ui::MAINP_EEPROM}, {&ui::panels.mainp, ui::MAINP_FILE},
      {&ui::panels.interfacep, ui::INTERFACEP_TRY_TO_CONNECT}, {&ui::panels.interfacep, ui::INTERFACEP_BAUD},
      {&ui::panels.recp, ui::RECP_FILE_BUTTON}, {&ui::panels.recp, ui::RECP_MODE},
      {&ui::panels.recp, ui::RECP_START_TIMED}, {&ui::panels.recp, ui::RECP_START_TRIGGERED}};
  const std::pair<int*, int> untouched[] = {
      {&ui::panels.mainp, ui::MAINP_STOP}, {&ui::panels.mainp, ui::MAINP_CONNECTION_PAGE},
      {&ui::panels.recp, ui::RECP_STOP_TIMED}, {&ui::panels.recp, ui::RECP_STOP_TRIGGERED},
      {&ui::panels.parap, ui::PARAP_TOLERANCE}, {&ui::panels.interfacep, ui::INTERFACEP_COM_PORT}};
  platform::SetCtrlAttribute(ui::panels.mainp, ui::MAINP_GET, platform::CtrlAttr::Dimmed, 1);
  app::BusyDimming(1);
  for (auto [panel, c] : twelve) EXPECT_EQ(Dimmed(*panel, c), 1) << c;
  for (auto [panel, c] : untouched) EXPECT_EQ(Dimmed(*panel, c), 0) << c;
  app::BusyDimming(0);
  for (auto [panel, c] : twelve) EXPECT_EQ(Dimmed(*panel, c), 0) << c;  // GET included
}

TEST_F(AppTest, PowerModeAndTracingDimTheirControls) {
  using platform::EVENT_COMMIT;
  struct PowerRow {
    int mode;
    int power, lo, hi;
  } power[] = {{1, 1, 0, 0}, {0, 0, 1, 1}, {5, 0, 1, 1} /* unchanged from STAT */};
  for (const auto& r : power) {
    platform::SetCtrlVal(ui::panels.parap, ui::PARAP_POWER_MODE, r.mode);
    platform::FireCtrlEvent(ui::panels.parap, ui::PARAP_POWER_MODE, EVENT_COMMIT);
    EXPECT_EQ(ui::Sensor().parameters[1], r.mode);
    EXPECT_EQ(Dimmed(ui::panels.parap, ui::PARAP_POWER), r.power) << r.mode;
    EXPECT_EQ(Dimmed(ui::panels.parap, ui::PARAP_DYN_WIN_LO), r.lo) << r.mode;
    EXPECT_EQ(Dimmed(ui::panels.parap, ui::PARAP_DYN_WIN_HI), r.hi) << r.mode;
  }
  struct TracingRow {
    int mode;
    int up, down, teachValue, teach;
  } tracing[] = {{1, 0, 0, 1, 1}, {0, 1, 1, 0, 0}, {2, 0, 0, 1, 1}, {3, 1, 1, 1, 1},
                 {4, 1, 1, 1, 1} /* unchanged from EXT */};
  for (const auto& r : tracing) {
    platform::SetCtrlVal(ui::panels.parap, ui::PARAP_TRACING, r.mode);
    platform::FireCtrlEvent(ui::panels.parap, ui::PARAP_TRACING, EVENT_COMMIT);
    EXPECT_EQ(ui::Sensor().parameters[8], r.mode);
    EXPECT_EQ(Dimmed(ui::panels.parap, ui::PARAP_TT_UP), r.up) << r.mode;
    EXPECT_EQ(Dimmed(ui::panels.parap, ui::PARAP_TT_DOWN), r.down) << r.mode;
    EXPECT_EQ(Dimmed(ui::panels.parap, ui::PARAP_TEACH_VALUE), r.teachValue) << r.mode;
    EXPECT_EQ(Dimmed(ui::panels.parap, ui::PARAP_TEACH), r.teach) << r.mode;
  }
}

TEST_F(AppTest, ThePageMovesEveryWordUnchangedInItsOrder) {
  // Values outside the controls' usual ranges and lists still pass through.
  for (int i = 0; i < ParameterCount; ++i) ui::Sensor().parameters[i] = static_cast<std::uint16_t>(60000 + i);
  ui::WriteParameterPage(ui::Sensor().parameters);
  ui::Sensor().parameters = {};
  ui::Sensor().parameters[15] = 77;
  ui::ReadParameterPage(ui::Sensor().parameters);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ui::Sensor().parameters[i], 60000 + i) << "P" << i;
  EXPECT_EQ(ui::Sensor().parameters[15], 77);  // P15 has no control
  EXPECT_EQ(Value(ui::panels.parap, ui::PARAP_TEMPCOMP), 60014);  // P14 sits on control 9
}

TEST_F(AppTest, TeachCopiesRawIntoTheTeachValueOnly) {
  ui::Sensor().measurement[M_RAW] = 1234;
  ui::Sensor().parameters[11] = 5;
  platform::FireCtrlEvent(ui::panels.parap, ui::PARAP_TEACH, platform::EVENT_COMMIT);
  EXPECT_EQ(Value(ui::panels.parap, ui::PARAP_TEACH_VALUE), 1234);
  EXPECT_EQ(ui::Sensor().parameters[11], 5);
}

}  // namespace
