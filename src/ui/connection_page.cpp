/*
 * Keeps the connection page's controls in step with the link's settings and runs the connect,
 * baud-change and accept actions. The CBF_ handlers work on a commit and return 0; the COM port
 * list also reacts to a left click. An edit of the protocol, port, baud rate or server dims
 * ACCEPT, so settings changed since the last connection are not accepted untried. Connecting and
 * changing the baud rate each run between BusyDimming(1) and BusyDimming(0) and end with the offer
 * to restore lost RAM.
 */
#include "connection_page.h"

#include "platform/panels/combo.h"
#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "platform/transport/serial.h"
#include "settings/settings.h"
#include "window.h"

namespace ui {
namespace {

using platform::EVENT_COMMIT;
// Longest ID, in bytes, that CBF_EditID copies to the recp panel.
constexpr std::size_t kIdMax = 111;

}  // namespace

void ConnectionPage::Dim(int control) {
  platform::SetCtrlAttribute(w_.panels.interfacep, control, platform::CtrlAttr::Dimmed, 1);
}

void ConnectionPage::Show(int control, bool visible) {
  platform::SetCtrlAttribute(w_.panels.interfacep, control, platform::CtrlAttr::Visible, visible ? 1 : 0);
}

// The ports in `known` come first, with what the system knows of them; every other COM number
// follows, so any can still be chosen.
void ConnectionPage::ListComPorts(const std::map<int, std::string>& known) {
  // The choice is read before the list is cleared and set again at the end, so a refill keeps the
  // user's port.
  std::uint16_t current = 1;
  platform::GetCtrlVal(w_.panels.interfacep, INTERFACEP_COM_PORT, current);
  platform::ClearListCtrl(w_.panels.interfacep, INTERFACEP_COM_PORT);
  // Two passes over one range give the order: with 3 and 7 in `known`, the first pass inserts
  // those two and the second the remaining numbers, ascending. An empty map leaves one plain
  // numeric list.
  for (const bool listed : {true, false})
    for (int port = platform::COM_FIRST; port <= platform::COM_LAST; ++port) {
      const auto it = known.find(port);
      if ((it != known.end()) != listed) continue;
      std::string label = "COM" + std::to_string(port) + "  " + platform::ComDeviceName(port);
      // it->second may be read here because `listed` is true past the filter just when the port
      // was found; in the second pass `it` is end().
      if (listed && !it->second.empty()) label += "  " + it->second;
      if (!listed && !platform::ComDevicePresent(port)) label += "  (absent)";
      platform::InsertListItem(w_.panels.interfacep, INTERFACEP_COM_PORT, -1, label, port);
    }
  platform::SetCtrlVal(w_.panels.interfacep, INTERFACEP_COM_PORT, current);
}

void ConnectionPage::FillComPortList() { ListComPorts(platform::KnownComPorts()); }

void ConnectionPage::ListComPortNumbers() { ListComPorts({}); }

void ConnectionPage::ApplyInterfaceVisibility() {
  // A reference into the link's settings, so reading the control stores the choice at once, before
  // the range check below.
  auto& interface = w_.link().settings.interface;
  platform::GetCtrlVal(w_.panels.interfacep, INTERFACEP_INTERFACE, interface);
  if (interface > sensorlink::TCPIP) return;
  const bool serial = interface == sensorlink::RS232;
  Show(INTERFACEP_COM_PORT, serial);
  Show(INTERFACEP_BAUD, serial);
  Show(INTERFACEP_CHANGE_BAUD, serial);
  Show(INTERFACEP_SERVER, !serial);
  platform::Combo_SetComboAttribute(w_.panels.interfacep, INTERFACEP_SERVER, platform::ComboAttr::Visible, !serial);
  Show(INTERFACEP_TCP_PORT, !serial);
}

int ConnectionPage::CBF_EditCommunicationProtocol(int, int, int event) {
  if (event == EVENT_COMMIT) {
    ApplyInterfaceVisibility();
    Dim(INTERFACEP_ACCEPT);
    Dim(INTERFACEP_CHANGE_BAUD);
  }
  return 0;
}

int ConnectionPage::CBF_EditSelectComPort(int, int, int event) {
  // A click that opens the list first brings it up to date: adapters come and go.
  if (event == platform::EVENT_LEFT_CLICK) FillComPortList();
  if (event == EVENT_COMMIT) {
    Dim(INTERFACEP_ACCEPT);
    Dim(INTERFACEP_CHANGE_BAUD);
  }
  return 0;
}

int ConnectionPage::CBF_EditSelectBaudrate(int, int, int event) {
  // Unlike a change of port or protocol, a new rate leaves CHANGE BAUD as it was.
  if (event == EVENT_COMMIT) Dim(INTERFACEP_ACCEPT);
  return 0;
}

int ConnectionPage::CBF_StringIpAdress(int, int, int event) {
  if (event == EVENT_COMMIT) {
    Dim(INTERFACEP_ACCEPT);
    settings::UpdateServerHistory(w_.files, w_.panels.interfacep, INTERFACEP_SERVER, w_.link().settings);
  }
  return 0;
}

int ConnectionPage::CBF_StringPortNumber(int, int, int event) {
  if (event == EVENT_COMMIT) Dim(INTERFACEP_ACCEPT);
  return 0;
}

int ConnectionPage::CBF_ButtonTryToConnect(int, int, int event) {
  if (event == EVENT_COMMIT) {
    // Values edited or accepted and not yet sent are the user's work: not lost without a word.
    w_.observer().AskBeforeReplacingUnsentValues();
    w_.BusyDimming(1);
    w_.link().ConnectSensor();
    w_.BusyDimming(0);
    // Ends the asking started above, so that it covers this connection attempt and not later
    // replacements.
    w_.observer().StopAskingBeforeReplacingValues();
    w_.OfferToRestoreLostRam();
  }
  return 0;
}

int ConnectionPage::CBF_ButtonAccept(int, int, int event) {
  if (event == EVENT_COMMIT) {
    settings::SaveLinkSettings(w_.files, w_.link());
    w_.ShowPage(PAGE_PARAMETERS);
  }
  return 0;
}

int ConnectionPage::CBF_ButtonChangeBaudrate(int, int, int event) {
  if (event == EVENT_COMMIT) {
    w_.BusyDimming(1);
    Dim(INTERFACEP_ACCEPT);
    Dim(INTERFACEP_CHANGE_BAUD);
    w_.link().ChangeBaudRate();
    w_.BusyDimming(0);
    w_.OfferToRestoreLostRam();
  }
  return 0;
}

int ConnectionPage::CBF_EditID(int, int, int event) {
  if (event == EVENT_COMMIT) {
    std::string id;
    platform::GetCtrlVal(w_.panels.interfacep, INTERFACEP_ID, id);
    // substr from 0 is valid for an empty ID too, and a shorter one is copied whole; the field on
    // this page keeps its full text.
    platform::SetCtrlVal(w_.panels.recp, RECP_ID, id.substr(0, kIdMax));
  }
  return 0;
}

}  // namespace ui
