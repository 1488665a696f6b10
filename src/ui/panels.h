// The six panels of the main window: resource numbers, the handles start-up gives them, and the
// numbers of the controls that more than one folder uses.
#pragma once

namespace ui {

// Resource numbers in OvantisV30.uir.
constexpr int MAINP = 4;
constexpr int PARAP = 5;
constexpr int DATAP = 1;
constexpr int INTERFACEP = 3;
constexpr int RECP = 6;
constexpr int GRAPHP = 2;

// Handles of the loaded panels; set once by the program entry, 0 before.
struct PanelHandles {
  int mainp = 0, parap = 0, datap = 0, interfacep = 0, recp = 0, graphp = 0;
};
inline PanelHandles panels;

// Status fields: every link message goes into both.
constexpr int DATAP_STATUS = 5;
constexpr int INTERFACEP_STATUS = 9;

}  // namespace ui
