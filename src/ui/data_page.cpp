#include "data_page.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "app/pages.h"
#include "link/sensor_link.h"
#include "monitor/chart.h"
#include "monitor/reserve.h"
#include "panels.h"
#include "parameter_page.h"
#include "setup_tools.h"
#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"
#include "report_on_pages.h"

namespace ui {
namespace {

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

// The parameter page's values version the threshold lines' settings were last read at; none at the
// start of a run, so its first sample reads them.
std::optional<std::uint64_t> lineSettingsReadAt;
bool dataPageDue = false;  // a display tick is booked to show the newest samples

// The switching reserve, the switch count and any chatter of the samples so far.
void ShowSwitchingFigures() {
  const auto& w = monitor::state.switching;
  platform::SetCtrlVal(panels.datap, DATAP_RESERVE, monitor::ReserveLine(w.last));
  std::string switches = "SWITCHES " + std::to_string(w.switches);
  if (w.shortestBetween) switches += ", closest " + SecondsText(*w.shortestBetween);
  platform::SetCtrlVal(panels.datap, DATAP_SWITCHES, switches);
  platform::SetCtrlVal(panels.datap, DATAP_CHATTER, monitor::ChatterWarning(w));
}

// What the samples changed reaches the page's texts and the chart.
void ShowNewestSamples() {
  dataPageDue = false;
  ShowSwitchingFigures();
  monitor::PlotChart(panels.datap, DATAP_CHART);
}

}  // namespace

void AcquisitionLoop() {
  if (Sensor().settings.interface == sensorlink::RS232) {
    platform::FlushInQ(Sensor().settings.comPort);
    platform::FlushOutQ(Sensor().settings.comPort);
  }
  Sensor().MeasuringLoop(0, [] {
    UpdateDataPage();
    PlotDataPage();
    return true;
  });
  FinishDataPage();
}

void UpdateDataPage() {
  const auto& m = Sensor().measurement;
  platform::SetCtrlVal(panels.datap, DATAP_RAW, m[sensorlink::M_RAW]);
  platform::SetCtrlVal(panels.datap, DATAP_TEMP, m[sensorlink::M_TEMP]);
  platform::SetCtrlVal(panels.datap, DATAP_REF, m[sensorlink::M_REF]);
  // The LED shows the output level: the sensor's output state, inverted in INVERSE mode.
  const std::uint16_t output = m[sensorlink::M_OUTPUT];
  const int led = Sensor().parameters[5] == 0 ? output : (output == 0 ? 1 : 0);
  platform::SetCtrlVal(panels.datap, DATAP_LED, led);
  // The threshold lines follow the page as it stands now; its fields are read again only when a
  // value on it changed, not for every sample.
  auto& p = Sensor().parameters;
  if (const std::uint64_t version = platform::PanelValuesVersion(panels.parap); lineSettingsReadAt != version) {
    platform::GetCtrlVal(panels.parap, PARAP_THRESHOLD_MODE, p[7]);
    platform::GetCtrlVal(panels.parap, PARAP_TOLERANCE, p[12]);
    platform::GetCtrlVal(panels.parap, PARAP_HYSTERESIS, p[13]);
    lineSettingsReadAt = version;
  }
  monitor::ComputeThresholdLines(Sensor().parameters, Sensor().measurement);
  monitor::WatchSwitching(monitor::state.switching, m[sensorlink::M_RAW], m[sensorlink::M_REF], output,
                          platform::Timer(), p[7], p[12], p[13], p[6]);
  TakeTeachSample(m[sensorlink::M_RAW]);
}

void PlotDataPage() {
  if (dataPageDue) return;
  dataPageDue = true;
  platform::AtNextDisplayTick([] {
    if (dataPageDue) ShowNewestSamples();
  });
}

void FinishDataPage() {
  if (dataPageDue) ShowNewestSamples();
}


int CBF_ButtonGo(int, int, int event) {
  if (event == platform::EVENT_COMMIT) {
    app::BusyDimming(1);
    ReadParameterPage(Sensor().parameters);
    ReleaseFreeze();
    AcquisitionLoop();
    app::BusyDimming(0);
  }
  return 0;
}

int CBF_ButtonStop(int, int, int event) {
  if (event == platform::EVENT_COMMIT) Sensor().runFlag = 0;
  return 0;
}

int CBF_GraphANA0(int, int, int event) {
  if (event == platform::EVENT_LEFT_CLICK) monitor::state.autoZoomFlag = 0;
  if (event == platform::EVENT_LEFT_DOUBLE_CLICK) monitor::state.autoZoomFlag = 1;
  return 0;
}

void ReleaseFreeze() {
  platform::SetCtrlVal(panels.datap, DATAP_HOLD, 0);
  monitor::state.switching = monitor::SwitchingWatch{};
  lineSettingsReadAt.reset();
}

int CBF_GridCtt(int, int, int event) {
  if (event == platform::EVENT_VAL_CHANGED) Sensor().runFlag = 0;
  return 0;
}

}  // namespace ui
