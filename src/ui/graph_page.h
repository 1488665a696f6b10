// The signal graph page: RAW and TEMP of recorded samples, one graph each.
#pragma once

#include <cstdint>

namespace ui {

struct GraphState {
  std::uint16_t sampleCounter = 0;  // x of the next point; wraps from 65535 to 0
  std::uint16_t x[2] = {0, 0};      // element 0 the previous point, 1 the newest
  std::uint16_t raw[2] = {0, 0};
  std::uint16_t temp[2] = {0, 0};
};
inline GraphState graph;

void SelectGraphSignal();
void ResetSignalGraph();
// Adds RAW (M0) and TEMP (M15) of the MeasurementBlock as the next point, with its output state (M1).
void PlotSignalGraph();

int CBF_ButtonShowGraph(int panel, int control, int event);
int CBF_ButtonGpClose(int panel, int control, int event);
int CBF_EditSignal(int panel, int control, int event);

}  // namespace ui
