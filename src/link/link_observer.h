// What a sensor link tells the person using it and what it takes from where that person sets it
// up. The window's pages implement it, ovantis-cli prints to its streams; each report does nothing
// unless the observer says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sensorlink {

struct LinkSettings;

class LinkObserver {
 public:
  using Parameters = std::array<std::uint16_t, 16>;

  virtual ~LinkObserver() = default;
  // Every link message: "TRY", the identification, "TIMEOUT", the open's error text.
  virtual void Status(const std::string&) {}
  // Texts that only the connection page shows ("Try to change Baudrate!", "Success!").
  virtual void ConnectionStatus(const std::string&) {}
  // Why the last serial open failed, in the system's words ("in use by PID 4711"); "" after any
  // other open. The status text stays the one of the error table.
  virtual void OpenFailureReason(const std::string&) {}
  // A transaction failed: the window brings its connection page to the front.
  virtual void LinkFailed() {}
  // The link is being opened (again): what was measured before is of a link that is gone.
  virtual void LinkOpening() {}
  // The sensor answered its identification and its parameters were read.
  virtual void LinkReady() {}
  // A connection attempt is under way (true) or over (false).
  virtual void Connecting(bool) {}
  // A message the user has to acknowledge.
  virtual void Message(const std::string& /*title*/, const std::string& /*text*/) {}
  // The link settings from where the user chose them, into that place, and the ones just used to
  // connect.
  virtual void TakeLinkSettings(LinkSettings&) {}
  virtual void ShowLinkSettings(const LinkSettings&) {}
  virtual void ShowConnectedTo(const LinkSettings&) {}
  // Only the baud index, for a baud-rate change.
  virtual void TakeBaudIndex(std::uint16_t&) {}
  // The ParameterBlock from where the user edits it, or into that place.
  virtual void TakeParameters(Parameters&) {}
  virtual void ShowParameters(const Parameters&) {}
};

}  // namespace sensorlink
