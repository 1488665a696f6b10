// Page switching, busy dimming and the parameter page's rules.
#include "../support/app_fixture.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

// Returns the button's current colour through an out parameter. The start value of -1 equals
// neither colour the tests compare with, so a read that leaves v alone fails the check instead of
// matching by chance.
int ButtonColor(ui::Window& window, int control) {
  int v = -1;
  platform::GetCtrlAttribute(window.panels.mainp, control, platform::CtrlAttr::ButtonColor, v);
  return v;
}

// The rows run in order on one window, so each also checks that the page and mark of the row
// before are gone: page 2 must hide the connection page that page 1 showed. Pages 0 and 7 expect
// all three left pages hidden and no button marked.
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
  // One right-hand panel starts hidden and the other shown, so a ShowPage that hid both or showed
  // both would fail one of the two checks in the loop.
  platform::HidePanel(W().panels.datap);
  platform::DisplayPanel(W().panels.graphp);
  for (const auto& r : rows) {
    W().ShowPage(r.page);
    EXPECT_EQ(PanelShown(W().panels.interfacep), r.connection) << r.page;
    EXPECT_EQ(PanelShown(W().panels.parap), r.parameters) << r.page;
    EXPECT_EQ(PanelShown(W().panels.recp), r.recorder) << r.page;
    for (int b : {ui::MAINP_CONNECTION_PAGE, ui::MAINP_PARAMETER_PAGE, ui::MAINP_RECORDER_PAGE})
      EXPECT_EQ(ButtonColor(W(), b), b == r.marked ? 0xC0C0C0 : 0xE0E0E0) << r.page << " button " << b;
    // The right-hand side is never touched.
    EXPECT_FALSE(PanelShown(W().panels.datap));
    EXPECT_TRUE(PanelShown(W().panels.graphp));
  }
}

TEST_F(AppTest, EveryEntryToTheConnectionPageDimsAcceptAndBaudChange) {
  // Both controls are undimmed first, so the 1s read below can only come from ShowPage and not
  // from the starting state.
  for (int c : {ui::INTERFACEP_ACCEPT, ui::INTERFACEP_CHANGE_BAUD})
    platform::SetCtrlAttribute(W().panels.interfacep, c, platform::CtrlAttr::Dimmed, 0);
  W().ShowPage(ui::PAGE_CONNECTION);
  EXPECT_EQ(Dimmed(W().panels.interfacep, ui::INTERFACEP_ACCEPT), 1);
  EXPECT_EQ(Dimmed(W().panels.interfacep, ui::INTERFACEP_CHANGE_BAUD), 1);
}

TEST_F(AppTest, BusyDimmingCoversTheTwelveActionControlsOnly) {
  // Each pair holds the address of a panel handle in the window plus a control number, because a
  // control is looked up by both together.
  const std::pair<int*, int> twelve[] = {
      {&W().panels.mainp, ui::MAINP_SEND}, {&W().panels.mainp, ui::MAINP_GET},
      {&W().panels.mainp, ui::MAINP_GO}, {&W().panels.mainp, ui::MAINP_RAM},
      {&W().panels.mainp, ui::MAINP_EEPROM}, {&W().panels.mainp, ui::MAINP_FILE},
      {&W().panels.interfacep, ui::INTERFACEP_TRY_TO_CONNECT}, {&W().panels.interfacep, ui::INTERFACEP_BAUD},
      {&W().panels.recp, ui::RECP_FILE_BUTTON}, {&W().panels.recp, ui::RECP_MODE},
      {&W().panels.recp, ui::RECP_START_TIMED}, {&W().panels.recp, ui::RECP_START_TRIGGERED}};
  // The STOP buttons belong here since a user must be able to end a run while the window is busy.
  // The check is against 0, not an earlier reading, so these controls must also start undimmed.
  const std::pair<int*, int> untouched[] = {
      {&W().panels.mainp, ui::MAINP_STOP}, {&W().panels.mainp, ui::MAINP_CONNECTION_PAGE},
      {&W().panels.recp, ui::RECP_STOP_TIMED}, {&W().panels.recp, ui::RECP_STOP_TRIGGERED},
      {&W().panels.parap, ui::PARAP_TOLERANCE}, {&W().panels.interfacep, ui::INTERFACEP_COM_PORT}};
  // GET is already dimmed before the busy state begins. BusyDimming(0) must still enable it, which
  // shows that it sets all twelve controls and does not restore what they were before.
  platform::SetCtrlAttribute(W().panels.mainp, ui::MAINP_GET, platform::CtrlAttr::Dimmed, 1);
  W().BusyDimming(1);
  for (auto [panel, c] : twelve) EXPECT_EQ(Dimmed(*panel, c), 1) << c;
  for (auto [panel, c] : untouched) EXPECT_EQ(Dimmed(*panel, c), 0) << c;
  W().BusyDimming(0);
  for (auto [panel, c] : twelve) EXPECT_EQ(Dimmed(*panel, c), 0) << c;  // GET included
}

TEST_F(AppTest, PowerModeAndTracingDimTheirControls) {
  using platform::EVENT_COMMIT;
  // Expected values are Dimmed attributes, 1 meaning dimmed. Row order matters: mode 5 expects 0,
  // 1, 1 only because mode 0 ran just before it; after mode 1 it would have to expect 1, 0, 0.
  struct PowerRow {
    int mode;
    int power, lo, hi;
  } power[] = {{1, 1, 0, 0}, {0, 0, 1, 1}, {5, 0, 1, 1} /* unchanged from STAT */};
  // A copy taken before any edit, so a commit that wrote through to the link's parameters would
  // differ from it.
  const auto block = W().link().parameters;
  for (const auto& r : power) {
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_POWER_MODE, r.mode);
    platform::FireCtrlEvent(W().panels.parap, ui::PARAP_POWER_MODE, EVENT_COMMIT);
    EXPECT_EQ(W().link().parameters, block) << "the page alone keeps an edit until SEND";
    EXPECT_EQ(Dimmed(W().panels.parap, ui::PARAP_POWER), r.power) << r.mode;
    EXPECT_EQ(Dimmed(W().panels.parap, ui::PARAP_DYN_WIN_LO), r.lo) << r.mode;
    EXPECT_EQ(Dimmed(W().panels.parap, ui::PARAP_DYN_WIN_HI), r.hi) << r.mode;
  }
  // Modes 1 and 2 leave only the up and down controls enabled, mode 0 only the two teach controls,
  // and mode 3 none. Mode 4 must stay directly after mode 3, whose state it inherits.
  struct TracingRow {
    int mode;
    int up, down, teachValue, teach;
  } tracing[] = {{1, 0, 0, 1, 1}, {0, 1, 1, 0, 0}, {2, 0, 0, 1, 1}, {3, 1, 1, 1, 1},
                 {4, 1, 1, 1, 1} /* unchanged from EXT */};
  for (const auto& r : tracing) {
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_TRACING, r.mode);
    platform::FireCtrlEvent(W().panels.parap, ui::PARAP_TRACING, EVENT_COMMIT);
    EXPECT_EQ(W().link().parameters, block) << "the page alone keeps an edit until SEND";
    EXPECT_EQ(Dimmed(W().panels.parap, ui::PARAP_TT_UP), r.up) << r.mode;
    EXPECT_EQ(Dimmed(W().panels.parap, ui::PARAP_TT_DOWN), r.down) << r.mode;
    EXPECT_EQ(Dimmed(W().panels.parap, ui::PARAP_TEACH_VALUE), r.teachValue) << r.mode;
    EXPECT_EQ(Dimmed(W().panels.parap, ui::PARAP_TEACH), r.teach) << r.mode;
  }
}

TEST_F(AppTest, ThePageMovesEveryWordUnchangedInItsOrder) {
  // Values outside the controls' usual ranges and lists still pass through.
  for (int i = 0; i < ParameterCount; ++i) W().link().parameters[i] = static_cast<std::uint16_t>(60000 + i);
  W().parameters.WriteParameterPage(W().link().parameters);
  // Cleared after the write, so the values compared below must have come back from the page.
  W().link().parameters = {};
  // 77 differs from both the cleared 0 and the 60015 written earlier, so any write to this word by
  // ReadParameterPage is noticed.
  W().link().parameters[15] = 77;
  W().parameters.ReadParameterPage(W().link().parameters);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(W().link().parameters[i], 60000 + i) << "P" << i;
  EXPECT_EQ(W().link().parameters[15], 77);  // P15 has no control
  EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TEMPCOMP), 60014);  // P14 sits on control 9
}

TEST_F(AppTest, TeachCopiesRawIntoTheTeachValueOnly) {
  W().link().measurement[M_RAW] = 1234;
  // 5 differs from the RAW value 1234, so a press that also changed the parameter block would be
  // caught.
  W().link().parameters[11] = 5;
  platform::FireCtrlEvent(W().panels.parap, ui::PARAP_TEACH, platform::EVENT_COMMIT);
  EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TEACH_VALUE), 1234);
  EXPECT_EQ(W().link().parameters[11], 5);
}

}  // namespace
