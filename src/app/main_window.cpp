#include "main_window.h"

#include "link/sensor_link.h"
#include "monitor/chart.h"
#include "pages.h"
#include "platform/panels.h"
#include "platform/runtime.h"
#include "platform/services.h"
#include "settings/settings.h"
#include "ui/panels.h"

namespace app {
namespace {

using sensorlink::state;
using platform::EVENT_COMMIT;
using platform::EVENT_VAL_CHANGED;

void SetToggle(int control, int on) { platform::SetCtrlVal(ui::panels.mainp, control, on); }

// A toggle the user changed: switching one on selects its target; switching any off falls back
// to RAM, which cannot be switched off.
void TargetToggled(int control, std::uint16_t target) {
  int on = 0;
  platform::GetCtrlVal(ui::panels.mainp, control, on);
  if (!on) {
    state.transferTarget = sensorlink::TARGET_RAM;
    SetToggle(ui::MAINP_RAM, 1);
    return;
  }
  SetToggle(control, 1);
  state.transferTarget = target;
  for (int other : {ui::MAINP_RAM, ui::MAINP_EEPROM, ui::MAINP_FILE})
    if (other != control) SetToggle(other, 0);
}

}  // namespace

int CBF_MAINP(int, int, int event) {
  const int w = ui::panels.mainp;
  if (event == platform::EVENT_RIGHT_DOUBLE_CLICK) {
    platform::SetPanelSize(w, kMainHeight, kMainWidth);
    int screenWidth = 0, screenHeight = 0;
    platform::GetScreenSize(screenWidth, screenHeight);
    platform::SetPanelPos(w, (screenHeight - kMainHeight) / 2, (screenWidth - kMainWidth) / 2);
  } else if (event == platform::EVENT_CLOSE) {
    state.runFlag = 0;
    settings::SaveWindowGeometry(ui::panels.mainp);
    platform::QuitUserInterface(0);
  } else if (event == platform::EVENT_PANEL_SIZE) {
    monitor::RestoreChartTraces(ui::panels.datap, ui::DATAP_CHART);
  }
  return 0;
}

int CBF_ButtonConnect(int, int, int event) {
  if (event == EVENT_COMMIT) {
    state.runFlag = 0;
    ShowPage(PAGE_CONNECTION);
  }
  return 0;
}

int CBF_ButtonPara(int, int, int event) {
  if (event == EVENT_COMMIT) ShowPage(PAGE_PARAMETERS);
  return 0;
}

int CBF_SelectRAM(int, int control, int event) {
  if (event == EVENT_VAL_CHANGED) TargetToggled(control, sensorlink::TARGET_RAM);
  return 0;
}

int CBF_SelectEEPROM(int, int control, int event) {
  if (event == EVENT_VAL_CHANGED) TargetToggled(control, sensorlink::TARGET_EEPROM);
  return 0;
}

int CBF_SelectFILE(int, int control, int event) {
  if (event == EVENT_VAL_CHANGED) TargetToggled(control, sensorlink::TARGET_FILE);
  return 0;
}

int CBF_ButtonSend(int, int, int event) {
  if (event == EVENT_COMMIT) {
    BusyDimming(1);
    if (state.transferTarget == sensorlink::TARGET_FILE)
      settings::SaveParameterFile();
    else
      sensorlink::SendParameters();
    BusyDimming(0);
  }
  return 0;
}

int CBF_ButtonGet(int, int, int event) {
  if (event == EVENT_COMMIT) {
    BusyDimming(1);
    if (state.transferTarget == sensorlink::TARGET_FILE)
      settings::LoadParameterFile();
    else
      sensorlink::GetParameters();
    BusyDimming(0);
  }
  return 0;
}

void AddBrandingText(const char* text, int left, int top, int pointSize, int background, int textColor) {
  const int w = ui::panels.mainp;
  const int label = platform::NewCtrl(w, platform::CtrlStyle::TextMessage, "", top, left);
  platform::SetCtrlAttribute(w, label, platform::CtrlAttr::TextFont, "NIDialogMetaFont");
  if (background != kTransparent) platform::SetCtrlAttribute(w, label, platform::CtrlAttr::BackgroundColor, background);
  platform::SetCtrlAttribute(w, label, platform::CtrlAttr::TextColor, textColor);
  platform::SetCtrlAttribute(w, label, platform::CtrlAttr::TextPointSize, pointSize);
  platform::SetCtrlVal(w, label, text);
}

void ApplyBranding() {
  // Variant 1. The contact lines are placeholders of no real company.
  constexpr int kWhite = 0xFFFFFF;
  AddBrandingText("Ovantis V3.0", 323, 29, 19, kTransparent, kWhite);
  AddBrandingText("Example Sensor Company", 15, 6, 11, kTransparent, kWhite);
  AddBrandingText("Tel. +1 555 0100", 15, 22, 11, kTransparent, kWhite);
  AddBrandingText("www.example.com", 15, 36, 11, kTransparent, kWhite);
  const int w = ui::panels.mainp;
  platform::SetCtrlAttribute(w, ui::MAINP_DECORATION, platform::CtrlAttr::BackgroundColor, 0x0080FF);
  platform::SetCtrlAttribute(w, ui::MAINP_LOGO, platform::CtrlAttr::Top, 6);
  platform::SetCtrlAttribute(w, ui::MAINP_LOGO, platform::CtrlAttr::Left, 325);
  platform::DisplayImageFile(w, ui::MAINP_LOGO, platform::GetProjectDir() / "OvantisLogo.png");
  platform::SetCtrlAttribute(w, ui::MAINP_LOGO, platform::CtrlAttr::Visible, 1);
}

}  // namespace app
