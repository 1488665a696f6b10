// The window's tools for setting a sensor up: the two-point teach assistant beside TEACH, the
// compare view and the setup report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/teach.h"
#include "setup/setup.h"

namespace ui {

class Window;

constexpr double kTeachSeconds = 2.0;  // RAW samples taken for each population
constexpr int kTeachBins = 120;  // over the RAW axis both populations share

class TeachAssistant {
 public:
  explicit TeachAssistant(Window& window) : w_(window) {}

  // A sample that reached the data page, for a capture under way.
  void TakeTeachSample(std::uint16_t raw);
  // THRESHOLD MODE or TRACING changed on the page: an open assistant proposes for them anew.
  void PageModesChanged();

  int CBF_EditThresholdMode(int panel, int control, int event);
  int CBF_ButtonTeachAssistant(int panel, int control, int event);

  int teachDialog = 0;
  std::vector<std::uint16_t> population[2];  // 0 object absent, 1 object present
  int capturing = -1;                        // the population a running loop is feeding
  monitor::TeachProposal proposal;

 private:
  void ShowTeachChart(std::uint16_t mode);
  void ShowTeach(const std::string& why = "");
  void Capture(int which);
  void OnTeachButton(int button);
  std::uint16_t PageValue(int control);

  Window& w_;
  double captureUntil_ = 0;
};

class CompareView {
 public:
  explicit CompareView(Window& window) : w_(window) {}

  int CBF_ButtonCompare(int panel, int control, int event);

  int compareDialog = 0;
  bool haveFile = false;
  std::vector<std::uint16_t> file;
  std::string fileName;

 private:
  void ShowCompare(const std::string& problem, const setup::ParameterSet& ram, const setup::ParameterSet& eeprom);
  void ReadAndCompare();
  void OnCompareButton(int button);

  Window& w_;
};

class SetupReport {
 public:
  explicit SetupReport(Window& window) : w_(window) {}

  int CBF_ButtonReport(int panel, int control, int event);

 private:
  Window& w_;
};

}  // namespace ui
