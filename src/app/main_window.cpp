#include "main_window.h"

#include <string>

#include "link/sensor_link.h"
#include "monitor/chart.h"
#include "pages.h"
#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "settings/settings.h"
#include "ui/panels.h"
#include "ui/report_on_pages.h"

namespace app {
namespace {

using platform::EVENT_COMMIT;
using platform::EVENT_VAL_CHANGED;

// The three toggles say which target SEND and GET use: only the chosen one is on, and it carries
// a mark besides its colour, so the choice reads even without colour.
void MarkTransferTarget() {
  const struct {
    int control;
    std::uint16_t target;
    const char* name;
  } toggles[] = {{ui::MAINP_RAM, sensorlink::TARGET_RAM, "RAM"},
                 {ui::MAINP_EEPROM, sensorlink::TARGET_EEPROM, "EEPROM"},
                 {ui::MAINP_FILE, sensorlink::TARGET_FILE, "FILE"}};
  for (const auto& t : toggles) {
    const bool chosen = ui::Sensor().transferTarget == t.target;
    platform::SetCtrlVal(ui::panels.mainp, t.control, chosen ? 1 : 0);
    platform::SetCtrlVal(ui::panels.mainp, t.control, std::string(chosen ? "\u2714 " : "") + t.name);
  }
}

// A toggle the user changed: switching one on selects its target; switching any off falls back
// to RAM, which cannot be switched off.
void TargetToggled(int control, std::uint16_t target) {
  int on = 0;
  platform::GetCtrlVal(ui::panels.mainp, control, on);
  ui::Sensor().transferTarget = on ? target : sensorlink::TARGET_RAM;
  MarkTransferTarget();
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
    ui::Sensor().runFlag = 0;
    settings::SaveWindowGeometry(ui::panels.mainp);
    platform::QuitUserInterface(0);
  } else if (event == platform::EVENT_PANEL_SIZE) {
    monitor::RestoreChartTraces(ui::panels.datap, ui::DATAP_CHART);
  }
  return 0;
}

int CBF_ButtonConnect(int, int, int event) {
  if (event == EVENT_COMMIT) {
    ui::Sensor().runFlag = 0;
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
    if (ui::Sensor().transferTarget == sensorlink::TARGET_FILE)
      settings::SaveParameterFile(ui::Sensor());
    else
      ui::Sensor().SendParameters();
    BusyDimming(0);
  }
  return 0;
}

int CBF_ButtonGet(int, int, int event) {
  if (event == EVENT_COMMIT) {
    BusyDimming(1);
    if (ui::Sensor().transferTarget == sensorlink::TARGET_FILE)
      settings::LoadParameterFile(ui::Sensor());
    else
      ui::Sensor().GetParameters();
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
  // The contact lines one point smaller and 17 pixels apart, so they do not touch.
  AddBrandingText("Example Sensor Company", 15, 4, 10, kTransparent, kWhite);
  AddBrandingText("Tel. +1 555 0100", 15, 21, 10, kTransparent, kWhite);
  AddBrandingText("www.example.com", 15, 38, 10, kTransparent, kWhite);
  const int w = ui::panels.mainp;
  platform::SetCtrlAttribute(w, ui::MAINP_DECORATION, platform::CtrlAttr::BackgroundColor, 0x0080FF);
  platform::SetCtrlAttribute(w, ui::MAINP_LOGO, platform::CtrlAttr::Top, 6);
  platform::SetCtrlAttribute(w, ui::MAINP_LOGO, platform::CtrlAttr::Left, 325);
  // Drawn at twice its size on the panel, so it stays sharp at 200 %.
  platform::DisplayImageFile(w, ui::MAINP_LOGO, platform::GetProjectDir() / "OvantisLogo.png");
  platform::SetCtrlAttribute(w, ui::MAINP_LOGO, platform::CtrlAttr::Visible, 1);
}

}  // namespace app
