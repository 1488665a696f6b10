#include "connection_page.h"

#include "app/pages.h"
#include "link/sensor_link.h"
#include "panels.h"
#include "platform/panels/combo.h"
#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "platform/transport/serial.h"
#include "settings/settings.h"
#include "setup_tools.h"
#include "report_on_pages.h"

namespace ui {
namespace {

using platform::EVENT_COMMIT;
constexpr std::size_t kIdMax = 111;

void Dim(int control) {
  platform::SetCtrlAttribute(panels.interfacep, control, platform::CtrlAttr::Dimmed, 1);
}

void Show(int control, bool visible) {
  platform::SetCtrlAttribute(panels.interfacep, control, platform::CtrlAttr::Visible, visible ? 1 : 0);
}

// The ports in `known` come first, with what the system knows of them; every other COM number
// follows, so any can still be chosen.
void ListComPorts(const std::map<int, std::string>& known) {
  std::uint16_t current = 1;
  platform::GetCtrlVal(panels.interfacep, INTERFACEP_COM_PORT, current);
  platform::ClearListCtrl(panels.interfacep, INTERFACEP_COM_PORT);
  for (const bool listed : {true, false})
    for (int port = platform::COM_FIRST; port <= platform::COM_LAST; ++port) {
      const auto it = known.find(port);
      if ((it != known.end()) != listed) continue;
      std::string label = "COM" + std::to_string(port) + "  " + platform::ComDeviceName(port);
      if (listed && !it->second.empty()) label += "  " + it->second;
      if (!listed && !platform::ComDevicePresent(port)) label += "  (absent)";
      platform::InsertListItem(panels.interfacep, INTERFACEP_COM_PORT, -1, label, port);
    }
  platform::SetCtrlVal(panels.interfacep, INTERFACEP_COM_PORT, current);
}

}  // namespace

void FillComPortList() { ListComPorts(platform::KnownComPorts()); }

void ListComPortNumbers() { ListComPorts({}); }

void ApplyInterfaceVisibility() {
  auto& interface = Sensor().settings.interface;
  platform::GetCtrlVal(panels.interfacep, INTERFACEP_INTERFACE, interface);
  if (interface > sensorlink::TCPIP) return;
  const bool serial = interface == sensorlink::RS232;
  Show(INTERFACEP_COM_PORT, serial);
  Show(INTERFACEP_BAUD, serial);
  Show(INTERFACEP_CHANGE_BAUD, serial);
  Show(INTERFACEP_SERVER, !serial);
  platform::Combo_SetComboAttribute(panels.interfacep, INTERFACEP_SERVER, platform::ComboAttr::Visible, !serial);
  Show(INTERFACEP_TCP_PORT, !serial);
}

int CBF_EditCommunicationProtocol(int, int, int event) {
  if (event == EVENT_COMMIT) {
    ApplyInterfaceVisibility();
    Dim(INTERFACEP_ACCEPT);
    Dim(INTERFACEP_CHANGE_BAUD);
  }
  return 0;
}

int CBF_EditSelectComPort(int, int, int event) {
  // A click that opens the list first brings it up to date: adapters come and go.
  if (event == platform::EVENT_LEFT_CLICK) FillComPortList();
  if (event == EVENT_COMMIT) {
    Dim(INTERFACEP_ACCEPT);
    Dim(INTERFACEP_CHANGE_BAUD);
  }
  return 0;
}

int CBF_EditSelectBaudrate(int, int, int event) {
  if (event == EVENT_COMMIT) Dim(INTERFACEP_ACCEPT);
  return 0;
}

int CBF_StringIpAdress(int, int, int event) {
  if (event == EVENT_COMMIT) {
    Dim(INTERFACEP_ACCEPT);
    settings::UpdateServerHistory(panels.interfacep, INTERFACEP_SERVER, Sensor().settings);
  }
  return 0;
}

int CBF_StringPortNumber(int, int, int event) {
  if (event == EVENT_COMMIT) Dim(INTERFACEP_ACCEPT);
  return 0;
}

int CBF_ButtonTryToConnect(int, int, int event) {
  if (event == EVENT_COMMIT) {
    // Values edited or accepted and not yet sent are the user's work: not lost without a word.
    AskBeforeReplacingUnsentValues();
    app::BusyDimming(1);
    Sensor().ConnectSensor();
    app::BusyDimming(0);
    StopAskingBeforeReplacingValues();
    OfferToRestoreLostRam();
  }
  return 0;
}

int CBF_ButtonAccept(int, int, int event) {
  if (event == EVENT_COMMIT) {
    settings::SaveLinkSettings(Sensor());
    app::ShowPage(app::PAGE_PARAMETERS);
  }
  return 0;
}

int CBF_ButtonChangeBaudrate(int, int, int event) {
  if (event == EVENT_COMMIT) {
    app::BusyDimming(1);
    Dim(INTERFACEP_ACCEPT);
    Dim(INTERFACEP_CHANGE_BAUD);
    Sensor().ChangeBaudRate();
    app::BusyDimming(0);
    OfferToRestoreLostRam();
  }
  return 0;
}

int CBF_EditID(int, int, int event) {
  if (event == EVENT_COMMIT) {
    std::string id;
    platform::GetCtrlVal(panels.interfacep, INTERFACEP_ID, id);
    platform::SetCtrlVal(panels.recp, RECP_ID, id.substr(0, kIdMax));
  }
  return 0;
}

}  // namespace ui
