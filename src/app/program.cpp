/*
 * Brings up the main window and takes it down again. RegisterCallbacks has to run before
 * LoadPanels, since a panel that names an unregistered callback does not load. LoadPanels stores
 * the handles in ui::panels, which StartUp then uses to fill the pages, show the window and make
 * the first connection attempt. ShutDown comes last, closes the link and clears those handles.
 */
#include "program.h"

#include <cstdio>
#include <filesystem>

#include "help_texts.h"
#include "link/sensor_link.h"
#include "main_window.h"
#include "monitor/chart.h"
#include "pages.h"
#include "platform/panels/combo.h"
#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "platform/transport/tcp.h"
#include "recorder/record_file.h"
#include "settings/settings.h"
#include "ui/connection_page.h"
#include "ui/panels.h"
#include "ui/parameter_page.h"
#include "ui/report_on_pages.h"

namespace app {

namespace {

// Says on standard error why a panel could not be loaded: the program then ends without a window.
bool PanelLoaded(int handle, int number, const std::filesystem::path& file) {
  // Handles from 0 up are valid. Of the negative codes, -2, -3 and -4 have a reason of their own,
  // and the others share the general text about the file.
  if (handle >= 0) return true;
  const char* why = handle == -2   ? "the panel is missing from it"
                    : handle == -3 ? "the panel names a callback the program does not have"
                    : handle == -4 ? "the panel uses a control the program cannot make"
                                   : "the file is missing, unreadable or damaged";
  std::fprintf(stderr, "ovantis: cannot load panel %d from the resource file %s: %s\n", number,
               file.c_str(), why);
  return false;
}

}  // namespace

bool LoadPanels() {
  using namespace ui;
  const std::filesystem::path file = platform::GetProjectDir() / "OvantisV30.uir";
  // The main panel has no parent (0) and must be loaded first, because its handle is the parent of
  // the five children below.
  panels.mainp = platform::LoadPanel(0, file, MAINP);
  if (!PanelLoaded(panels.mainp, MAINP, file)) return false;
  const struct {
    int* handle;
    int number;
  } children[] = {{&panels.parap, PARAP}, {&panels.datap, DATAP}, {&panels.interfacep, INTERFACEP},
                  {&panels.recp, RECP},   {&panels.graphp, GRAPHP}};
  // Each entry points into ui::panels, so the handle is stored before it is checked. The first
  // failure ends the loop and the later children are not tried.
  for (const auto& c : children) {
    *c.handle = platform::LoadPanel(panels.mainp, file, c.number);
    if (!PanelLoaded(*c.handle, c.number, file)) return false;
  }
  platform::SetPanelAttribute(panels.mainp, platform::PanelAttr::Title, "Ovantis V3.0");
  ReportOnPages();
  // The three left pages share one position because ShowPage shows one of them at a time.
  for (int left : {panels.parap, panels.interfacep, panels.recp}) platform::SetPanelPos(left, 93, 8);
  for (int right : {panels.datap, panels.graphp}) platform::SetPanelPos(right, 63, 288);
  ApplyHelpTooltips();
  monitor::PrepareStripChart(panels.datap, DATAP_CHART);
  // The signal graphs count the live output's switches as the data page does.
  for (int graph : {GRAPHP_RAW_GRAPH, GRAPHP_TEMP_GRAPH})
    platform::SetChartSwitchRule(panels.graphp, graph, monitor::SwitchesOf);
  return true;
}

void StartUp() {
  using namespace ui;
  ui::Sensor().Reset();  // TransferTarget RAM, RunFlag 0, no connection

  const auto dir = platform::GetProjectDir();
  settings::BuildPaths(dir);
  recorder::state.recordPath = settings::state.recordDirectory / "RecordFile.dat";
  platform::ResetTextBox(panels.recp, RECP_PATH, recorder::state.recordPath.string());

  ApplyBranding();
  ReadParameterPage(ui::Sensor().parameters);
  ApplyParameterDimming();  // the page's modes hold from the start, also when no sensor answers
  platform::Combo_NewComboBox(panels.interfacep, INTERFACEP_SERVER);
  platform::Combo_SetComboAttribute(panels.interfacep, INTERFACEP_SERVER, platform::ComboAttr::FrameColor, 0xE0E0E0);
  settings::LoadWindowGeometry(panels.mainp);
  ShowPage(PAGE_PARAMETERS);
  platform::DisplayPanel(panels.datap);
  platform::DisplayPanel(panels.mainp);
  settings::LoadServerHistory(panels.interfacep, INTERFACEP_SERVER);
  ListComPortNumbers();
  settings::LoadLinkSettings(ui::Sensor());
  ApplyInterfaceVisibility();
  // The action controls stay dimmed while the connection attempt runs. Its result is not looked at
  // here, so the window remains usable without a sensor.
  BusyDimming(1);
  ui::Sensor().ConnectSensor();
  BusyDimming(0);
}

void ShutDown() {
  ui::Sensor().Disconnect();
  // The combo box is discarded while its panel still exists. The handles are cleared only after
  // both calls that need them.
  platform::Combo_DiscardComboBox(ui::panels.interfacep, ui::INTERFACEP_SERVER);
  platform::DiscardPanel(ui::panels.mainp);
  ui::panels = {};
  settings::ReportUnsavedFiles();
}

void RegisterCallbacks(const std::vector<std::pair<const char*, platform::Callback>>& table) {
  for (const auto& entry : table) {
    const char* name = entry.first;
    const platform::Callback fn = entry.second;
    const HelpText* help = nullptr;
    // The names are compared as text, not as pointers. If two help entries had the same name, the
    // later one would win.
    for (const auto& h : HelpTexts())
      if (std::string(h.callback) == name) help = &h;
    if (!help) {
      platform::RegisterCallback(name, fn);
      continue;
    }
    // A right click shows the control's help and does nothing else.
    platform::RegisterCallback(name, [fn, text = help->text](int panel, int control, int event) {
      if (event == platform::EVENT_RIGHT_CLICK) {
        platform::MessagePopup("INFO!", text);
        return 0;
      }
      return fn(panel, control, event);
    });
  }
}

}  // namespace app
