// What the window's sensor link reports, shown on the window's pages, dialogs and controls.
#pragma once

#include "link/sensor_link.h"

namespace ui {

class Window;

class PageObserver final : public sensorlink::LinkObserver {
 public:
  explicit PageObserver(Window& window) : w_(window) {}

  void Status(const std::string& text) override;
  void ConnectionStatus(const std::string& text) override;
  void OpenFailureReason(const std::string& reason) override;
  void LinkFailed() override;
  void LinkOpening() override;
  void LinkReady() override;
  void Connecting(bool on) override;
  void Message(const std::string& title, const std::string& text) override;
  void TakeLinkSettings(sensorlink::LinkSettings& s) override;
  void ShowLinkSettings(const sensorlink::LinkSettings& s) override;
  void ShowConnectedTo(const sensorlink::LinkSettings& s) override;
  void TakeBaudIndex(std::uint16_t& index) override;
  void TakeParameters(Parameters& p) override;
  void ShowParameters(const Parameters& p) override;

  // A connection is about to be made: when the page holds values the sensor (as last known) does
  // not, the sensor's parameters replace them only if the user confirms. Stop... ends the question
  // once the connection is made or failed.
  void AskBeforeReplacingUnsentValues();
  void StopAskingBeforeReplacingValues() { askBeforeReplacingPage_ = false; }

 private:
  Window& w_;
  bool askBeforeReplacingPage_ = false;  // a connection is made over values the sensor does not hold
};

}  // namespace ui
