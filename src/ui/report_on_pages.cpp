/*
 * Ties the window's sensor link to the pages. Sensor() creates the link together with a
 * PageObserver, which passes the link's reports on to functions that write the fields of
 * ui::panels; the Take functions go the other way and read controls into the link's structures.
 * askBeforeReplacingPage is a one-time flag between the two: set before a connection is made, used
 * up by the next ShowParameters and cleared by StopAskingBeforeReplacingValues if none came.
 */
#include "report_on_pages.h"

#include <algorithm>
#include <utility>

#include "app/pages.h"
#include "link/report.h"
#include "link/sensor_link.h"
#include "panels.h"
#include "parameter_page.h"
#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/transport/serial.h"
#include "recorder/record_file.h"

namespace ui {
namespace {

void Status(const std::string& text) {
  platform::SetCtrlVal(panels.datap, DATAP_STATUS, text);
  platform::SetCtrlVal(panels.interfacep, INTERFACEP_STATUS, text);
}

// Goes to the interface page alone, so the data page keeps the last text that Status gave it.
void ConnectionStatus(const std::string& text) { platform::SetCtrlVal(panels.interfacep, INTERFACEP_STATUS, text); }

void OpenFailureReason(const std::string& reason) {
  // An empty reason is written as it is, which clears the field instead of leaving a bare "Reason:
  // ".
  platform::SetCtrlVal(panels.interfacep, INTERFACEP_OPEN_FAILURE_REASON, reason.empty() ? reason : "Reason: " + reason);
}

void LinkFailed() { app::ShowPage(app::PAGE_CONNECTION); }

void LinkReady() {
  platform::SetCtrlAttribute(panels.interfacep, INTERFACEP_ACCEPT, platform::CtrlAttr::Dimmed, 0);
  platform::SetCtrlAttribute(panels.interfacep, INTERFACEP_CHANGE_BAUD, platform::CtrlAttr::Dimmed, 0);
}

void Message(const std::string& title, const std::string& text) { platform::MessagePopup(title, text); }

// ShowLinkSettings is the mirror of this function. A setting added to one belongs in the other
// too, or the page and the link's settings drift apart.
void TakeLinkSettings(sensorlink::LinkSettings& s) {
  const int page = panels.interfacep;
  platform::GetCtrlVal(page, INTERFACEP_INTERFACE, s.interface);
  platform::GetCtrlVal(page, INTERFACEP_COM_PORT, s.comPort);
  platform::GetCtrlVal(page, INTERFACEP_BAUD, s.baudIndex);
  platform::GetCtrlVal(page, INTERFACEP_SERVER, s.serverName);
  platform::GetCtrlVal(page, INTERFACEP_TCP_PORT, s.tcpPortText);
}

void ShowLinkSettings(const sensorlink::LinkSettings& s) {
  const int page = panels.interfacep;
  platform::SetCtrlVal(page, INTERFACEP_INTERFACE, s.interface);
  platform::SetCtrlVal(page, INTERFACEP_COM_PORT, s.comPort);
  platform::SetCtrlVal(page, INTERFACEP_BAUD, s.baudIndex);
  platform::SetCtrlVal(page, INTERFACEP_SERVER, s.serverName);
  platform::SetCtrlVal(page, INTERFACEP_TCP_PORT, s.tcpPortText);
}

void ShowConnectedTo(const sensorlink::LinkSettings& s) {
  platform::SetCtrlVal(panels.datap, DATAP_COM_PORT,
                       "COM" + std::to_string(s.comPort) + "  " + platform::ComDeviceName(s.comPort));
  platform::SetCtrlVal(panels.datap, DATAP_SERVER, s.serverName);
  // Both fields have their text by now. RS232 shows the COM port and hides the server; any other
  // interface does the reverse.
  const bool serial = s.interface == sensorlink::RS232;
  platform::SetCtrlAttribute(panels.datap, DATAP_COM_PORT, platform::CtrlAttr::Visible, serial);
  platform::SetCtrlAttribute(panels.datap, DATAP_SERVER, platform::CtrlAttr::Visible, !serial);
}

// Set while a connection is made over values on the page that the sensor does not hold.
bool askBeforeReplacingPage = false;

void ShowParameters(const sensorlink::LinkObserver::Parameters& p) {
  // The exchange reads and clears the flag in one step, so one connection asks at most once and
  // later reports replace the page without a question.
  if (std::exchange(askBeforeReplacingPage, false)) {
    // Starting from a copy of `p` keeps any word that ReadParameterPage does not fill equal, so it
    // cannot cause the question by itself.
    sensorlink::LinkObserver::Parameters page = p;
    ReadParameterPage(page);
    if (page != p && !platform::ConfirmPopup("ATTENTION!", "The parameter page holds values not sent to the sensor.\n"
                                                           "Replace them with the values the sensor holds?")) {
      MarkUnsentValues();  // kept, and still to be sent
      return;
    }
  }
  // The values go in first, since dimming and marks depend on what the page then shows.
  WriteParameterPage(p);
  ApplyParameterDimming();
  MarkUnsentValues();
}

void ShowRecordPath() { platform::ResetTextBox(panels.recp, RECP_PATH, recorder::state.recordPath.string()); }

// The window's sensor reports to the pages.
class PageObserver final : public sensorlink::LinkObserver {
 public:
  // The ui:: is needed here and in the members below that share a name with a free function: the
  // plain name would find the member itself and call it without end.
  void Status(const std::string& text) override { ui::Status(text); }
  void ConnectionStatus(const std::string& text) override { ui::ConnectionStatus(text); }
  void OpenFailureReason(const std::string& reason) override { ui::OpenFailureReason(reason); }
  void LinkFailed() override { ui::LinkFailed(); }
  void LinkReady() override { ui::LinkReady(); }
  void Connecting(bool on) override { platform::SetWaitCursor(on ? 1 : 0); }
  void Message(const std::string& title, const std::string& text) override { ui::Message(title, text); }
  void TakeLinkSettings(sensorlink::LinkSettings& s) override { ui::TakeLinkSettings(s); }
  void ShowLinkSettings(const sensorlink::LinkSettings& s) override { ui::ShowLinkSettings(s); }
  void ShowConnectedTo(const sensorlink::LinkSettings& s) override { ui::ShowConnectedTo(s); }
  // Reads the baud rate alone and leaves the other link settings as they are.
  void TakeBaudIndex(std::uint16_t& index) override {
    platform::GetCtrlVal(panels.interfacep, INTERFACEP_BAUD, index);
  }
  void TakeParameters(Parameters& p) override { ReadParameterPage(p); }
  void ShowParameters(const Parameters& p) override { ui::ShowParameters(p); }
};

}  // namespace

void AskBeforeReplacingUnsentValues() {
  // Values the sensor's RAM lost, shown for SEND, are offered back once connected: one question.
  const auto& lost = Sensor().knowledge.LostRam();
  const auto page = PageValues();
  // The last word is left out of the comparison because the page has no control for it. If the
  // page still shows the lost set exactly, the question is not armed; a single edited field makes
  // this false, and PageHasUnsentValues decides.
  const bool lostShown = lost && std::equal(page.begin(), page.end() - 1, lost->begin());
  askBeforeReplacingPage = PageHasUnsentValues() && !lostShown;
}

// Needed when a connection ends without ShowParameters being called: a flag left set would bring
// the question up at some later, unrelated report.
void StopAskingBeforeReplacingValues() { askBeforeReplacingPage = false; }

sensorlink::SensorLink& Sensor() {
  // Constructed before the link, which is given its address. Both are made once, at the first
  // call.
  static PageObserver observer;
  // Never destroyed: it may hold a connection that only the running event loop can close.
  static auto* const link = new sensorlink::SensorLink(&observer);
  return *link;
}

void ReportOnPages() {
  // Code that reports through these two entries relies on this function having run first.
  auto& r = report::procedures;
  r.message = Message;
  r.showRecordPath = ShowRecordPath;
}

}  // namespace ui
