// The main window as one object: it owns its panels, its sensor link, its recording session, the
// chart and switching history and the tools' state; its pages and tools are objects bound to it.
// Several windows may live in one process, each on a sensor of its own.
#pragma once

#include <filesystem>
#include <memory>

#include "connection_page.h"
#include "data_page.h"
#include "graph_page.h"
#include "link/sensor_link.h"
#include "main_commands.h"
#include "monitor/chart.h"
#include "page_observer.h"
#include "panels.h"
#include "parameter_page.h"
#include "platform/panels/runtime.h"
#include "recorder_page.h"
#include "settings/settings.h"
#include "setup_tools.h"

namespace ui {

// The main window's left-hand pages.
constexpr int PAGE_CONNECTION = 1;
constexpr int PAGE_PARAMETERS = 2;
constexpr int PAGE_RECORDER = 3;

class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Loads the six panels from the resource file in the program directory, bound to this window,
  // and places the children; false (said on standard error) when any load fails.
  bool LoadPanels();
  // The start-up sequence, up to and including the first connection attempt.
  void StartUp();
  // After the event loop: drops an open TCP connection, closes the port and releases the panels.
  void ShutDown();

  // Shows page 1, 2 or 3 and marks its button; any other value hides all three.
  void ShowPage(int page);
  // Dims (1) or undims (0) the twelve action controls, then processes pending events once.
  void BusyDimming(int on);

  sensorlink::SensorLink& link() { return link_; }
  PageObserver& observer() { return observer_; }

  // Shows or hides the main window's marker of values in RAM not stored in EEPROM, as the link's
  // knowledge of the sensor has it.
  void ShowRamNotStored();
  // After a connection: when this sensor's RAM lost values that were never restored, asks whether
  // to send them to its RAM again, and does so on yes; on no they are forgotten.
  void OfferToRestoreLostRam();
  // When reading the sensor's sets cost its RAM values that could not be written back (and none
  // were lost before), the page shows them again for SEND, and the user is told at once.
  void TellIfRamLost(bool lostBefore);

  PanelHandles panels;
  settings::Files files;
  monitor::ChartHistory chart;

 private:
  // The table of every callback name the resource file uses, bound to this window's objects.
  std::shared_ptr<const platform::CallbackTable> Callbacks();

  PageObserver observer_;
  sensorlink::SensorLink link_;

 public:
  MainCommands main;
  ConnectionPage connection;
  ParameterPage parameters;
  DataPage data;
  GraphPage graph;
  RecorderPage recorder;
  TeachAssistant teach;
  CompareView compare;
  SetupReport report;
};

}  // namespace ui
