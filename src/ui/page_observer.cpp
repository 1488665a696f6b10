/*
 * Carries what the sensor link reports into one window's controls and reads from them the values
 * the link asks for. Settings and parameters go both ways: the Take methods fill the caller's
 * object from a page, the Show methods write it out. One flag spans calls:
 * AskBeforeReplacingUnsentValues sets it before a connection is made, and the next ShowParameters
 * uses it up.
 */
#include "page_observer.h"

#include <algorithm>
#include <utility>

#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/transport/serial.h"
#include "window.h"

namespace ui {

void PageObserver::Status(const std::string& text) {
  platform::SetCtrlVal(w_.panels.datap, DATAP_STATUS, text);
  platform::SetCtrlVal(w_.panels.interfacep, INTERFACEP_STATUS, text);
}

void PageObserver::ConnectionStatus(const std::string& text) {
  platform::SetCtrlVal(w_.panels.interfacep, INTERFACEP_STATUS, text);
}

// An empty reason is passed on as it is, which clears the line instead of leaving a bare "Reason:
// ".
void PageObserver::OpenFailureReason(const std::string& reason) {
  platform::SetCtrlVal(w_.panels.interfacep, INTERFACEP_OPEN_FAILURE_REASON,
                       reason.empty() ? reason : "Reason: " + reason);
}

void PageObserver::LinkFailed() {
  w_.data.ShowValuesStale(true);
  w_.ShowPage(PAGE_CONNECTION);
}

// Marks the values stale already on opening, not just on failure; nothing in this class lifts the
// mark.
void PageObserver::LinkOpening() { w_.data.ShowValuesStale(true); }

void PageObserver::LinkReady() {
  platform::SetCtrlAttribute(w_.panels.interfacep, INTERFACEP_ACCEPT, platform::CtrlAttr::Dimmed, 0);
  platform::SetCtrlAttribute(w_.panels.interfacep, INTERFACEP_CHANGE_BAUD, platform::CtrlAttr::Dimmed, 0);
}

void PageObserver::Connecting(bool on) { platform::SetWaitCursor(on ? 1 : 0); }

void PageObserver::Message(const std::string& title, const std::string& text) { platform::MessagePopup(title, text); }

void PageObserver::TakeLinkSettings(sensorlink::LinkSettings& s) {
  const int page = w_.panels.interfacep;
  platform::GetCtrlVal(page, INTERFACEP_INTERFACE, s.interface);
  platform::GetCtrlVal(page, INTERFACEP_COM_PORT, s.comPort);
  platform::GetCtrlVal(page, INTERFACEP_BAUD, s.baudIndex);
  platform::GetCtrlVal(page, INTERFACEP_SERVER, s.serverName);
  platform::GetCtrlVal(page, INTERFACEP_TCP_PORT, s.tcpPortText);
}

void PageObserver::ShowLinkSettings(const sensorlink::LinkSettings& s) {
  const int page = w_.panels.interfacep;
  platform::SetCtrlVal(page, INTERFACEP_INTERFACE, s.interface);
  platform::SetCtrlVal(page, INTERFACEP_COM_PORT, s.comPort);
  platform::SetCtrlVal(page, INTERFACEP_BAUD, s.baudIndex);
  platform::SetCtrlVal(page, INTERFACEP_SERVER, s.serverName);
  platform::SetCtrlVal(page, INTERFACEP_TCP_PORT, s.tcpPortText);
}

// Both texts are filled in, then the interface decides which one is visible. Port 3 gives "COM3",
// two blanks and the device name.
void PageObserver::ShowConnectedTo(const sensorlink::LinkSettings& s) {
  const int page = w_.panels.datap;
  platform::SetCtrlVal(page, DATAP_COM_PORT, "COM" + std::to_string(s.comPort) + "  " + platform::ComDeviceName(s.comPort));
  platform::SetCtrlVal(page, DATAP_SERVER, s.serverName);
  const bool serial = s.interface == sensorlink::RS232;
  platform::SetCtrlAttribute(page, DATAP_COM_PORT, platform::CtrlAttr::Visible, serial);
  platform::SetCtrlAttribute(page, DATAP_SERVER, platform::CtrlAttr::Visible, !serial);
}

void PageObserver::TakeBaudIndex(std::uint16_t& index) {
  platform::GetCtrlVal(w_.panels.interfacep, INTERFACEP_BAUD, index);
}

void PageObserver::TakeParameters(Parameters& p) { w_.parameters.ReadParameterPage(p); }

void PageObserver::ShowParameters(const Parameters& p) {
  // Reads and clears the flag in one step, so it leads to one question at most.
  if (std::exchange(askBeforeReplacingPage_, false)) {
    // Starts as a copy of p, so a field the page does not fill cannot count as a difference.
    Parameters page = p;
    w_.parameters.ReadParameterPage(page);
    if (page != p && !platform::ConfirmPopup("ATTENTION!", "The parameter page holds values not sent to the sensor.\n"
                                                           "Replace them with the values the sensor holds?")) {
      w_.parameters.MarkUnsentValues();  // kept, and still to be sent
      return;
    }
  }
  w_.parameters.WriteParameterPage(p);
  w_.parameters.ApplyParameterDimming();
  w_.parameters.MarkUnsentValues();
}

void PageObserver::AskBeforeReplacingUnsentValues() {
  // Values the sensor's RAM lost, shown for SEND, are offered back once connected: one question.
  const auto& lost = w_.link().knowledge.LostRam();
  const auto page = w_.parameters.PageValues();
  // The last element is left out: a page of {5, 7, 9} matches lost values starting 5, 7. Testing
  // lost first keeps an empty one from being dereferenced.
  const bool lostShown = lost && std::equal(page.begin(), page.end() - 1, lost->begin());
  askBeforeReplacingPage_ = w_.parameters.PageHoldsUnconfirmedValues() && !lostShown;
}

}  // namespace ui
