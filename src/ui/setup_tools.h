// The window's tools for setting a sensor up: the two-point teach assistant beside TEACH, the
// compare view, the setup report and the marker of values in the sensor's RAM not yet stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/teach.h"

namespace ui {

constexpr double kTeachSeconds = 2.0;  // RAW samples taken for each population
constexpr int kTeachBins = 120;  // over the RAW axis both populations share

struct SetupToolsState {
  int teachDialog = 0;
  std::vector<std::uint16_t> population[2];  // 0 object absent, 1 object present
  int capturing = -1;                        // the population a running loop is feeding
  double captureUntil = 0;
  monitor::TeachProposal proposal;
  int compareDialog = 0;
  bool haveFile = false;
  std::vector<std::uint16_t> file;
  std::string fileName;
};
inline SetupToolsState tools;

// A sample that reached the data page, for a teach capture under way.
void TakeTeachSample(std::uint16_t raw);
// THRESHOLD MODE or TRACING changed on the page: an open teach assistant proposes for them anew.
void PageModesChanged();
// Shows or hides the main window's marker of values in RAM not stored in EEPROM, as the link's
// knowledge of the sensor has it.
void ShowRamNotStored();
// After a connection: when this sensor's RAM lost values that were never restored, asks whether to
// send them to its RAM again, and does so on yes; on no they are forgotten.
void OfferToRestoreLostRam();

int CBF_EditThresholdMode(int panel, int control, int event);
int CBF_ButtonTeachAssistant(int panel, int control, int event);
int CBF_ButtonCompare(int panel, int control, int event);
int CBF_ButtonReport(int panel, int control, int event);

}  // namespace ui
