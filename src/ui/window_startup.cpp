// Loading the window's panels, its start-up and its end.
#include <cstdio>
#include <filesystem>

#include "help_texts.h"
#include "platform/panels/combo.h"
#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/panels/tool_dialog.h"
#include "platform/runtime/services.h"
#include "recorder/record_file.h"
#include "window.h"

namespace ui {

namespace {

// Says on standard error why a panel could not be loaded: the program then ends without a window.
bool PanelLoaded(int handle, int number, const std::filesystem::path& file) {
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

bool Window::LoadPanels() {
  const std::filesystem::path file = platform::GetProjectDir() / "OvantisV30.uir";
  const auto callbacks = Callbacks();
  panels.mainp = platform::LoadPanel(0, file, MAINP, callbacks);
  if (!PanelLoaded(panels.mainp, MAINP, file)) return false;
  const struct {
    int* handle;
    int number;
  } children[] = {{&panels.parap, PARAP}, {&panels.datap, DATAP}, {&panels.interfacep, INTERFACEP},
                  {&panels.recp, RECP},   {&panels.graphp, GRAPHP}};
  for (const auto& c : children) {
    *c.handle = platform::LoadPanel(panels.mainp, file, c.number, callbacks);
    if (!PanelLoaded(*c.handle, c.number, file)) return false;
  }
  platform::SetPanelAttribute(panels.mainp, platform::PanelAttr::Title, "Ovantis V3.0");
  for (int left : {panels.parap, panels.interfacep, panels.recp}) platform::SetPanelPos(left, 93, 8);
  for (int right : {panels.datap, panels.graphp}) platform::SetPanelPos(right, 63, 288);
  ApplyHelpTooltips();
  monitor::PrepareStripChart(panels.datap, DATAP_CHART);
  // The signal graphs count the live output's switches as the data page does.
  for (int g : {GRAPHP_RAW_GRAPH, GRAPHP_TEMP_GRAPH})
    platform::SetChartSwitchRule(panels.graphp, g, monitor::SwitchesOf);
  return true;
}

void Window::StartUp() {
  link_.Reset();  // TransferTarget RAM, RunFlag 0, no connection

  settings::BuildPaths(files, platform::GetProjectDir());
  recorder.recordPath = files.recordDirectory / "RecordFile.dat";
  recorder.ShowRecordPath();

  main.ApplyBranding();
  parameters.ReadParameterPage(link_.parameters);
  parameters.NoteStartValues();
  parameters.ApplyParameterDimming();  // the page's modes hold from the start, also when no sensor answers
  platform::Combo_NewComboBox(panels.interfacep, INTERFACEP_SERVER);
  platform::Combo_SetComboAttribute(panels.interfacep, INTERFACEP_SERVER, platform::ComboAttr::FrameColor, 0xE0E0E0);
  settings::LoadWindowGeometry(files, panels.mainp);
  ShowPage(PAGE_PARAMETERS);
  platform::DisplayPanel(panels.datap);
  platform::DisplayPanel(panels.mainp);
  settings::LoadServerHistory(files, panels.interfacep, INTERFACEP_SERVER);
  connection.ListComPortNumbers();
  settings::LoadLinkSettings(files, link_);
  connection.ApplyInterfaceVisibility();
  BusyDimming(1);
  link_.ConnectSensor();
  BusyDimming(0);
}

void Window::ShutDown() {
  // The tools call back into this window: they go first.
  for (int* dialog : {&teach.teachDialog, &compare.compareDialog}) {
    platform::DiscardToolDialog(*dialog);
    *dialog = 0;
  }
  link_.Stop();
  link_.Close();
  if (panels.interfacep) platform::Combo_DiscardComboBox(panels.interfacep, INTERFACEP_SERVER);
  if (panels.mainp) platform::DiscardPanel(panels.mainp);
  panels = {};
  settings::ReportUnsavedFiles(files);
}

}  // namespace ui
