#include "main_commands.h"

#include <string>

#include "monitor/chart.h"
#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "settings/settings.h"
#include "window.h"

namespace ui {
namespace {

using platform::EVENT_COMMIT;
using platform::EVENT_VAL_CHANGED;

}  // namespace

// The three toggles say which target SEND and GET use: only the chosen one is on, and it carries
// a mark besides its colour, so the choice reads even without colour.
void MainCommands::MarkTransferTarget() {
  const struct {
    int control;
    std::uint16_t target;
    const char* name;
  } toggles[] = {{MAINP_RAM, sensorlink::TARGET_RAM, "RAM"},
                 {MAINP_EEPROM, sensorlink::TARGET_EEPROM, "EEPROM"},
                 {MAINP_FILE, sensorlink::TARGET_FILE, "FILE"}};
  for (const auto& t : toggles) {
    const bool chosen = w_.link().transferTarget == t.target;
    platform::SetCtrlVal(w_.panels.mainp, t.control, chosen ? 1 : 0);
    platform::SetCtrlVal(w_.panels.mainp, t.control, std::string(chosen ? "\u2714 " : "") + t.name);
  }
}

// A toggle the user changed: switching one on selects its target; switching any off falls back
// to RAM, which cannot be switched off.
void MainCommands::TargetToggled(int control, std::uint16_t target) {
  int on = 0;
  platform::GetCtrlVal(w_.panels.mainp, control, on);
  w_.link().transferTarget = on ? target : sensorlink::TARGET_RAM;
  MarkTransferTarget();
}

int MainCommands::CBF_MAINP(int, int, int event) {
  const int w = w_.panels.mainp;
  if (event == platform::EVENT_RIGHT_DOUBLE_CLICK) {
    platform::SetPanelSize(w, kMainHeight, kMainWidth);
    int screenWidth = 0, screenHeight = 0;
    platform::GetScreenSize(screenWidth, screenHeight);
    platform::SetPanelPos(w, (screenHeight - kMainHeight) / 2, (screenWidth - kMainWidth) / 2);
  } else if (event == platform::EVENT_CLOSE) {
    w_.link().Stop();
    settings::SaveWindowGeometry(w_.files, w_.panels.mainp);
    platform::QuitUserInterface(0);
  } else if (event == platform::EVENT_PANEL_SIZE) {
    monitor::RestoreChartTraces(w_.panels.datap, DATAP_CHART);
  }
  return 0;
}

int MainCommands::CBF_ButtonConnect(int, int, int event) {
  if (event == EVENT_COMMIT) {
    w_.link().Stop();
    w_.ShowPage(PAGE_CONNECTION);
  }
  return 0;
}

int MainCommands::CBF_ButtonPara(int, int, int event) {
  if (event == EVENT_COMMIT) w_.ShowPage(PAGE_PARAMETERS);
  return 0;
}

int MainCommands::CBF_SelectRAM(int, int control, int event) {
  if (event == EVENT_VAL_CHANGED) TargetToggled(control, sensorlink::TARGET_RAM);
  return 0;
}

int MainCommands::CBF_SelectEEPROM(int, int control, int event) {
  if (event == EVENT_VAL_CHANGED) TargetToggled(control, sensorlink::TARGET_EEPROM);
  return 0;
}

int MainCommands::CBF_SelectFILE(int, int control, int event) {
  if (event == EVENT_VAL_CHANGED) TargetToggled(control, sensorlink::TARGET_FILE);
  return 0;
}

int MainCommands::CBF_ButtonSend(int, int, int event) {
  if (event == EVENT_COMMIT) {
    w_.BusyDimming(1);
    if (w_.link().transferTarget == sensorlink::TARGET_FILE)
      settings::SaveParameterFile(w_.files, w_.link());
    else
      w_.link().SendParameters();
    w_.BusyDimming(0);
  }
  return 0;
}

int MainCommands::CBF_ButtonGet(int, int, int event) {
  if (event == EVENT_COMMIT) {
    w_.BusyDimming(1);
    if (w_.link().transferTarget == sensorlink::TARGET_FILE)
      settings::LoadParameterFile(w_.files, w_.link());
    else
      w_.link().GetParameters();
    w_.BusyDimming(0);
  }
  return 0;
}

void MainCommands::AddBrandingText(const char* text, int left, int top, int pointSize, int background, int textColor) {
  const int w = w_.panels.mainp;
  const int label = platform::NewCtrl(w, platform::CtrlStyle::TextMessage, "", top, left);
  platform::SetCtrlAttribute(w, label, platform::CtrlAttr::TextFont, "NIDialogMetaFont");
  if (background != kTransparent) platform::SetCtrlAttribute(w, label, platform::CtrlAttr::BackgroundColor, background);
  platform::SetCtrlAttribute(w, label, platform::CtrlAttr::TextColor, textColor);
  platform::SetCtrlAttribute(w, label, platform::CtrlAttr::TextPointSize, pointSize);
  platform::SetCtrlVal(w, label, text);
}

void MainCommands::ApplyBranding() {
  // Variant 1. The contact lines are placeholders of no real company.
  constexpr int kWhite = 0xFFFFFF;
  AddBrandingText("Ovantis V3.0", 323, 29, 19, kTransparent, kWhite);
  // The contact lines one point smaller and 17 pixels apart, so they do not touch.
  AddBrandingText("Example Sensor Company", 15, 4, 10, kTransparent, kWhite);
  AddBrandingText("Tel. +1 555 0100", 15, 21, 10, kTransparent, kWhite);
  AddBrandingText("www.example.com", 15, 38, 10, kTransparent, kWhite);
  const int w = w_.panels.mainp;
  platform::SetCtrlAttribute(w, MAINP_DECORATION, platform::CtrlAttr::BackgroundColor, 0x0080FF);
  platform::SetCtrlAttribute(w, MAINP_LOGO, platform::CtrlAttr::Top, 6);
  platform::SetCtrlAttribute(w, MAINP_LOGO, platform::CtrlAttr::Left, 325);
  // Drawn at twice its size on the panel, so it stays sharp at 200 %.
  platform::DisplayImageFile(w, MAINP_LOGO, platform::GetProjectDir() / "OvantisLogo.png");
  platform::SetCtrlAttribute(w, MAINP_LOGO, platform::CtrlAttr::Visible, 1);
}

}  // namespace ui
