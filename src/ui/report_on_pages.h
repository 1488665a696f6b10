// The window's side of the link's reporting: status fields, pages, dialogs and the page controls.
#pragma once

namespace ui {

// Fills in report::procedures for the window's panels (ui::panels).
void ReportOnPages();

}  // namespace ui
