// What the record file and the settings files tell the person using them. The window fills these
// in to work on its pages, as ui::ReportOnPages does; ovantis-cli fills in what it uses. Each does
// nothing until filled in. What concerns a link goes to that link's observer.
#pragma once

#include <string>

namespace report {

struct Procedures {
  // A message the user has to acknowledge.
  void (*message)(const std::string& title, const std::string& text) = [](const std::string&,
                                                                           const std::string&) {};
  // The record file lines now go to.
  void (*showRecordPath)() = [] {};
};

inline Procedures procedures;

}  // namespace report
