// The window's sensor link, and its reports to the status fields, pages, dialogs and controls.
#pragma once

#include "link/sensor_link.h"

namespace ui {

// The sensor the window works with; it reports to the pages (ui::panels).
sensorlink::SensorLink& Sensor();
// Fills in report::procedures for the window's panels.
void ReportOnPages();

}  // namespace ui
