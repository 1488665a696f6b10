#include "program.h"

#include "link/sensor_link.h"
#include "pages.h"
#include "platform/panels.h"
#include "platform/runtime.h"
#include "platform/serial.h"
#include "platform/tcp.h"
#include "monitor/chart.h"
#include "ui/connection_page.h"
#include "ui/panels.h"
#include "ui/parameter_page.h"

namespace app {

using sensorlink::state;

bool LoadPanels() {
  using namespace ui;
  constexpr const char* kFile = "OvantisV30.uir";
  panels.mainp = platform::LoadPanel(0, kFile, MAINP);
  if (panels.mainp < 0) return false;
  const struct {
    int* handle;
    int number;
  } children[] = {{&panels.parap, PARAP}, {&panels.datap, DATAP}, {&panels.interfacep, INTERFACEP},
                  {&panels.recp, RECP},   {&panels.graphp, GRAPHP}};
  for (const auto& c : children) {
    *c.handle = platform::LoadPanel(panels.mainp, kFile, c.number);
    if (*c.handle < 0) return false;
  }
  platform::SetPanelAttribute(panels.mainp, platform::PanelAttr::Title, "Ovantis V3.0");
  for (int left : {panels.parap, panels.interfacep, panels.recp}) platform::SetPanelPos(left, 93, 8);
  for (int right : {panels.datap, panels.graphp}) platform::SetPanelPos(right, 63, 288);
  return true;
}

void StartUp() {
  state = sensorlink::State{};
  ui::FillComPortList();
  ui::ReadParameterPage();
  ShowPage(PAGE_PARAMETERS);
  platform::DisplayPanel(ui::panels.datap);
  platform::DisplayPanel(ui::panels.mainp);
  BusyDimming(1);
  sensorlink::ConnectSensor();
  BusyDimming(0);
}

void ShutDown() {
  if (state.tcpConnected) platform::DisconnectFromTCPServer(state.tcpHandle);
  platform::DiscardPanel(ui::panels.mainp);
  ui::panels = {};
}

int CBF_MAINP(int, int, int event) {
  if (event == platform::EVENT_PANEL_SIZE) monitor::RestoreChartTraces();
  if (event == platform::EVENT_CLOSE) {
    state.runFlag = 0;
    platform::QuitUserInterface(0);
  }
  return 0;
}

}  // namespace app
