// What the link, the record file and the settings files tell the person using them, and what they
// take from where that person sets things up. The window fills these in to work on its pages, as
// ui::ReportOnPages does; ovantis-cli fills them in to print to its streams. Each does nothing
// until it is filled in.
#pragma once

#include <string>

namespace report {

struct Procedures {
  // Every link message: "TRY", the identification, "TIMEOUT", the open's error text.
  void (*status)(const std::string& text) = [](const std::string&) {};
  // Texts that only the connection page shows ("Try to change Baudrate!", "Success!").
  void (*connectionStatus)(const std::string& text) = [](const std::string&) {};
  // Why the last serial open failed, in the system's words ("in use by PID 4711"); "" after any
  // other open. The status text stays the one of the error table.
  void (*openFailureReason)(const std::string& reason) = [](const std::string&) {};
  // A transaction failed: the window brings its connection page to the front.
  void (*linkFailed)() = [] {};
  // The sensor answered its identification and its parameters were read.
  void (*linkReady)() = [] {};
  // A connection attempt is under way (1) or over (0).
  void (*busy)(int on) = [](int) {};
  // A message the user has to acknowledge.
  void (*message)(const std::string& title, const std::string& text) = [](const std::string&,
                                                                           const std::string&) {};
  // The LinkSettings from where the user chose them, or into that place.
  void (*takeLinkSettings)() = [] {};
  void (*showLinkSettings)() = [] {};
  // The LinkSettings just used to connect, and only the baud index for a baud-rate change.
  void (*showConnectedTo)() = [] {};
  void (*takeBaudIndex)() = [] {};
  // The ParameterBlock from where the user edits it, or into that place with its dimming rules.
  void (*takeParameters)() = [] {};
  void (*showParameters)() = [] {};
  // The record file lines now go to.
  void (*showRecordPath)() = [] {};
};

inline Procedures procedures;

}  // namespace report
