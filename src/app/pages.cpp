/*
 * Switches the main window between its connection, parameter and recorder pages, and dims controls
 * while a transaction with the sensor or a file runs. Both functions work on the shared panel
 * handles in ui::panels, so the panels must be loaded first. Callers bracket their work with
 * BusyDimming(1) and BusyDimming(0); the second call also refreshes the markers that depend on the
 * sensor's values.
 */
#include "pages.h"

#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "ui/panels.h"
#include "ui/parameter_page.h"
#include "ui/setup_tools.h"

namespace app {
namespace {

constexpr int kButtonShown = 0xC0C0C0;
constexpr int kButtonOther = 0xE0E0E0;

}  // namespace

// Resets all three pages and then shows one, so it need not know which was open. An unknown page
// number leaves all three hidden and no button highlighted.
void ShowPage(int page) {
  using namespace ui;
  using platform::CtrlAttr;
  for (int b : {MAINP_CONNECTION_PAGE, MAINP_PARAMETER_PAGE, MAINP_RECORDER_PAGE})
    platform::SetCtrlAttribute(panels.mainp, b, CtrlAttr::ButtonColor, kButtonOther);
  platform::HidePanel(panels.interfacep);
  platform::HidePanel(panels.parap);
  platform::HidePanel(panels.recp);
  switch (page) {
    case PAGE_CONNECTION:
      platform::SetCtrlAttribute(panels.mainp, MAINP_CONNECTION_PAGE, CtrlAttr::ButtonColor, kButtonShown);
      // Dimmed again on each visit, even if an earlier visit had enabled them.
      platform::SetCtrlAttribute(panels.interfacep, INTERFACEP_ACCEPT, CtrlAttr::Dimmed, 1);
      platform::SetCtrlAttribute(panels.interfacep, INTERFACEP_CHANGE_BAUD, CtrlAttr::Dimmed, 1);
      platform::DisplayPanel(panels.interfacep);
      break;
    case PAGE_PARAMETERS:
      platform::SetCtrlAttribute(panels.mainp, MAINP_PARAMETER_PAGE, CtrlAttr::ButtonColor, kButtonShown);
      platform::DisplayPanel(panels.parap);
      break;
    case PAGE_RECORDER:
      platform::SetCtrlAttribute(panels.mainp, MAINP_RECORDER_PAGE, CtrlAttr::ButtonColor, kButtonShown);
      platform::DisplayPanel(panels.recp);
      break;
    default: break;
  }
}

// Keeps no count of nested calls: the first call with 0 enables everything listed, even if an
// outer caller is still busy.
void BusyDimming(int on) {
  using namespace ui;
  const struct {
    int panel, control;
  } controls[] = {
      {panels.mainp, MAINP_GO},         {panels.mainp, MAINP_SEND},
      {panels.mainp, MAINP_GET},        {panels.mainp, MAINP_RAM},
      {panels.mainp, MAINP_EEPROM},     {panels.mainp, MAINP_FILE},
      {panels.interfacep, INTERFACEP_TRY_TO_CONNECT}, {panels.interfacep, INTERFACEP_BAUD},
      {panels.recp, RECP_FILE_BUTTON},  {panels.recp, RECP_MODE},
      {panels.recp, RECP_START_TIMED},  {panels.recp, RECP_START_TRIGGERED},
  };
  for (const auto& c : controls)
    platform::SetCtrlAttribute(c.panel, c.control, platform::CtrlAttr::Dimmed, on);
  // Every transaction the user starts ends here: the marker follows what it showed of the sensor.
  if (on == 0) {
    ui::ShowRamNotStored();
    ui::MarkUnsentValues();
  }
  // Lets pending events be handled now, so the dimming can show before the caller starts its
  // transfer.
  platform::ProcessSystemEvents();
}

}  // namespace app
