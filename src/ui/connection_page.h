// The connection page.
#pragma once

namespace ui {

// Lists the COM port numbers with the device each maps to, present ones marked.
void FillComPortList();

}  // namespace ui
