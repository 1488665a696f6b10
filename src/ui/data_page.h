// The data page and the acquisition loop behind GO.
#pragma once

namespace ui {

// Requests one measurement after another until the RunFlag is no longer 1.
void AcquisitionLoop();
// Shows the MeasurementBlock and appends the chart sample.
void UpdateDataPage();
// After UpdateDataPage: the switching figures and the strip chart show the newest samples at the
// next display tick, once however many samples come before it.
void PlotDataPage();
// A loop that fed the data page ended: what a booked tick would show is shown now, so the page
// ends on the last sample.
void FinishDataPage();
// A loop starts feeding the data page: lets go of its FREEZE toggle (no event), so the display
// shows it is live again, and starts the switching figures afresh; its first sample reads the
// threshold settings from the parameter page.
void ReleaseFreeze();

int CBF_ButtonGo(int panel, int control, int event);
int CBF_ButtonStop(int panel, int control, int event);
int CBF_GraphANA0(int panel, int control, int event);
int CBF_GridCtt(int panel, int control, int event);

}  // namespace ui
