// What the record file and the settings files tell the person using them, and what they take
// from where that person sets things up. The window fills these in to work on its pages, as
// ui::ReportOnPages does; ovantis-cli fills in what it uses. Each does nothing until filled in.
#pragma once

#include <string>

#include "link_observer.h"
#include "sensor_link.h"

namespace report {

struct Procedures {
  // A message the user has to acknowledge.
  void (*message)(const std::string& title, const std::string& text) = [](const std::string&,
                                                                           const std::string&) {};
  // Link settings from where the user chose them, or into that place.
  void (*takeLinkSettings)(sensorlink::LinkSettings&) = [](sensorlink::LinkSettings&) {};
  void (*showLinkSettings)(const sensorlink::LinkSettings&) = [](const sensorlink::LinkSettings&) {};
  // A ParameterBlock from where the user edits it, or into that place with its dimming rules.
  void (*takeParameters)(sensorlink::LinkObserver::Parameters&) = [](sensorlink::LinkObserver::Parameters&) {};
  void (*showParameters)(const sensorlink::LinkObserver::Parameters&) =
      [](const sensorlink::LinkObserver::Parameters&) {};
  // The record file lines now go to.
  void (*showRecordPath)() = [] {};
};

inline Procedures procedures;

}  // namespace report
