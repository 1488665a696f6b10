// The window's sensor link, and its reports to the status fields, pages, dialogs and controls.
#pragma once

#include "link/sensor_link.h"

namespace ui {

// The sensor the window works with; it reports to the pages (ui::panels).
sensorlink::SensorLink& Sensor();
// A connection is about to be made: when the page holds values the sensor (as last known) does
// not, the sensor's parameters replace them only if the user confirms. Stop... ends the question
// once the connection is made or failed.
void AskBeforeReplacingUnsentValues();
void StopAskingBeforeReplacingValues();
// Fills in report::procedures for the window's panels.
void ReportOnPages();

}  // namespace ui
