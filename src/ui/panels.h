// The six panels of the main window: resource numbers, the handles loading gives them, and the
// numbers of their controls.
#pragma once

namespace ui {

// Resource numbers in OvantisV30.uir.
constexpr int MAINP = 4;
// These numbers follow the resource file, not the order of the lines. They only name a panel to
// load; calls on controls take the handle from PanelHandles instead.
constexpr int PARAP = 5;
constexpr int DATAP = 1;
constexpr int INTERFACEP = 3;
constexpr int RECP = 6;
constexpr int GRAPHP = 2;

// Handles of one window's loaded panels; 0 before they are loaded.
struct PanelHandles {
  // Each handle goes with the constants of the same prefix, as in datap with DATAP_STATUS.
  int mainp = 0, parap = 0, datap = 0, interfacep = 0, recp = 0, graphp = 0;
};

// Main window.
constexpr int MAINP_CONNECTION_PAGE = 3;
// Control numbers are unique only within their panel: 3 is also DATAP_SERVER. With the wrong
// handle a call still compiles but reaches another control.
constexpr int MAINP_PARAMETER_PAGE = 4;
constexpr int MAINP_RECORDER_PAGE = 5;
constexpr int MAINP_RAM = 6;
constexpr int MAINP_EEPROM = 7;
constexpr int MAINP_FILE = 8;
constexpr int MAINP_SEND = 9;
constexpr int MAINP_GET = 10;
constexpr int MAINP_GO = 11;
constexpr int MAINP_DECORATION = 12;
constexpr int MAINP_LOGO = 13;
constexpr int MAINP_STOP = 14;
constexpr int MAINP_RAM_NOT_STORED = 15;

// Parameter page: one control per ParameterBlock word P0..P14, and TEACH.
constexpr int PARAP_POWER_MODE = 2;
constexpr int PARAP_POWER = 3;
constexpr int PARAP_DYN_WIN_LO = 4;
constexpr int PARAP_DYN_WIN_HI = 5;
constexpr int PARAP_AVERAGE = 6;
constexpr int PARAP_OUTMODE = 7;
constexpr int PARAP_HOLD = 8;
constexpr int PARAP_TEMPCOMP = 9;
constexpr int PARAP_THRESHOLD_MODE = 10;
constexpr int PARAP_TRACING = 11;
constexpr int PARAP_TT_UP = 12;
constexpr int PARAP_TT_DOWN = 13;
constexpr int PARAP_TEACH_VALUE = 14;
// TEACH sits among the value controls, which are 2 to 14, 16 and 17; a loop from 2 to 17 would hit
// it too.
constexpr int PARAP_TEACH = 15;
constexpr int PARAP_TOLERANCE = 16;
constexpr int PARAP_HYSTERESIS = 17;
constexpr int PARAP_TEACH_ASSISTANT = 18;

// Data page.
constexpr int DATAP_TEMP = 2;
constexpr int DATAP_SERVER = 3;
constexpr int DATAP_COM_PORT = 4;
constexpr int DATAP_STATUS = 5;
// The step from 5 to 7 must stay; closing it would shift the later names onto other controls.
constexpr int DATAP_REF = 7;
constexpr int DATAP_RAW = 8;
constexpr int DATAP_CHART = 9;
constexpr int DATAP_LED = 10;
constexpr int DATAP_SHOW_GRAPH = 11;
constexpr int DATAP_HOLD = 12;
constexpr int DATAP_CHART_TITLE = 13;
constexpr int DATAP_RESERVE = 14;
constexpr int DATAP_SWITCHES = 15;
constexpr int DATAP_CHATTER = 16;
constexpr int DATAP_COMPARE = 17;
constexpr int DATAP_REPORT = 18;
constexpr int DATAP_EXPORT = 19;

// Connection page.
constexpr int INTERFACEP_INTERFACE = 3;
constexpr int INTERFACEP_COM_PORT = 4;
// Holds the index of the chosen baud rate (LinkSettings::baudIndex), not the rate itself.
constexpr int INTERFACEP_BAUD = 5;
constexpr int INTERFACEP_SERVER = 6;
constexpr int INTERFACEP_TCP_PORT = 7;
constexpr int INTERFACEP_TRY_TO_CONNECT = 8;
constexpr int INTERFACEP_STATUS = 9;
constexpr int INTERFACEP_ACCEPT = 10;
// LinkReady lifts the dimming of this control and the next one.
constexpr int INTERFACEP_CHANGE_BAUD = 11;
constexpr int INTERFACEP_ID = 12;
constexpr int INTERFACEP_OPEN_FAILURE_REASON = 13;

// Recorder page.
constexpr int RECP_MODE = 2;
constexpr int RECP_INTERVAL = 3;
constexpr int RECP_COUNT = 4;
constexpr int RECP_DAYS = 5;
// Minutes come before hours here, so the four time fields cannot be filled by counting up from
// RECP_DAYS in order of size.
constexpr int RECP_MINUTES = 6;
constexpr int RECP_HOURS = 7;
constexpr int RECP_SECONDS = 8;
constexpr int RECP_RECORDED = 9;
constexpr int RECP_RUN_COUNTER = 10;
constexpr int RECP_REMAINING = 11;
constexpr int RECP_START_TRIGGERED = 12;
constexpr int RECP_RECORD_ONE = 13;
constexpr int RECP_START_TIMED = 14;
constexpr int RECP_STOP_TRIGGERED = 15;
constexpr int RECP_STOP_TIMED = 16;
constexpr int RECP_ID = 17;
constexpr int RECP_FILE_BUTTON = 18;
constexpr int RECP_PATH = 20;
constexpr int RECP_TIME_GROUP = 23;

// Signal graph page.
constexpr int GRAPHP_SIGNAL = 2;
constexpr int GRAPHP_RAW = 3;
constexpr int GRAPHP_TEMP = 4;
// Not the same control as GRAPHP_RAW, which is 3; likewise for the two TEMP names, 4 and 6.
constexpr int GRAPHP_RAW_GRAPH = 5;
constexpr int GRAPHP_TEMP_GRAPH = 6;
constexpr int GRAPHP_CLOSE = 7;
constexpr int GRAPHP_OPEN_FILE = 8;
constexpr int GRAPHP_LIVE = 9;
constexpr int GRAPHP_SOURCE = 10;
constexpr int GRAPHP_EXPORT = 11;
constexpr int GRAPHP_TIME_AXIS = 12;

}  // namespace ui
