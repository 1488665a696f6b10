// The data page and the acquisition loop behind GO.
#pragma once

namespace ui {

// Requests one measurement after another until the RunFlag is no longer 1.
void AcquisitionLoop();
// Shows the MeasurementBlock and appends the chart sample.
void UpdateDataPage();
// Lets go of the data page's FREEZE toggle (no event): a loop that starts feeding the page shows
// that the display is live again.
void ReleaseFreeze();

int CBF_ButtonGo(int panel, int control, int event);
int CBF_ButtonStop(int panel, int control, int event);
int CBF_GraphANA0(int panel, int control, int event);
int CBF_GridCtt(int panel, int control, int event);

}  // namespace ui
