#include "data_page.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "monitor/chart.h"
#include "monitor/reserve.h"
#include "platform/panels/panels.h"
#include "platform/panels/runtime.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"
#include "window.h"

namespace ui {
namespace {

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

}  // namespace

// The switching reserve, the switch count and any chatter of the samples so far.
void DataPage::ShowSwitchingFigures() {
  const auto& w = w_.chart.switching;
  platform::SetCtrlVal(w_.panels.datap, DATAP_RESERVE, monitor::ReserveLine(w.last));
  std::string switches = "SWITCHES " + std::to_string(w.switches);
  if (w.shortestBetween) switches += ", closest " + SecondsText(*w.shortestBetween);
  platform::SetCtrlVal(w_.panels.datap, DATAP_SWITCHES, switches);
  platform::SetCtrlVal(w_.panels.datap, DATAP_CHATTER, monitor::ChatterWarning(w));
}

// What the samples changed reaches the page's texts and the chart.
void DataPage::ShowNewestSamples() {
  dataPageDue_ = false;
  ShowSwitchingFigures();
  monitor::PlotChart(w_.chart, w_.panels.datap, DATAP_CHART);
}

void DataPage::AcquisitionLoop() {
  if (w_.link().settings.interface == sensorlink::RS232) {
    platform::FlushInQ(w_.link().settings.comPort);
    platform::FlushOutQ(w_.link().settings.comPort);
  }
  w_.link().MeasuringLoop(0, [this] {
    UpdateDataPage();
    PlotDataPage();
    return true;
  });
  FinishDataPage();
}

void DataPage::UpdateDataPage() {
  const auto& m = w_.link().measurement;
  platform::SetCtrlVal(w_.panels.datap, DATAP_RAW, m[sensorlink::M_RAW]);
  platform::SetCtrlVal(w_.panels.datap, DATAP_TEMP, m[sensorlink::M_TEMP]);
  platform::SetCtrlVal(w_.panels.datap, DATAP_REF, m[sensorlink::M_REF]);
  // The LED shows the output level: the sensor's output state, inverted in INVERSE mode.
  const std::uint16_t output = m[sensorlink::M_OUTPUT];
  const int led = w_.link().parameters[5] == 0 ? output : (output == 0 ? 1 : 0);
  platform::SetCtrlVal(w_.panels.datap, DATAP_LED, led);
  // The threshold lines follow the page as it stands now; its fields are read again only when a
  // value on it changed, not for every sample.
  auto& p = w_.link().parameters;
  if (const std::uint64_t version = platform::PanelValuesVersion(w_.panels.parap); lineSettingsReadAt_ != version) {
    platform::GetCtrlVal(w_.panels.parap, PARAP_THRESHOLD_MODE, p[7]);
    platform::GetCtrlVal(w_.panels.parap, PARAP_TOLERANCE, p[12]);
    platform::GetCtrlVal(w_.panels.parap, PARAP_HYSTERESIS, p[13]);
    lineSettingsReadAt_ = version;
  }
  monitor::ComputeThresholdLines(w_.chart, w_.link().parameters, w_.link().measurement);
  monitor::WatchSwitching(w_.chart.switching, m[sensorlink::M_RAW], m[sensorlink::M_REF], output,
                          platform::Timer(), p[7], p[12], p[13], p[6]);
  w_.teach.TakeTeachSample(m[sensorlink::M_RAW]);
}

void DataPage::PlotDataPage() {
  if (dataPageDue_) return;
  dataPageDue_ = true;
  platform::AtNextDisplayTick([this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.expired() && dataPageDue_) ShowNewestSamples();
  });
}

void DataPage::FinishDataPage() {
  if (dataPageDue_) ShowNewestSamples();
}


int DataPage::CBF_ButtonGo(int, int, int event) {
  if (event == platform::EVENT_COMMIT) {
    w_.BusyDimming(1);
    w_.parameters.ReadParameterPage(w_.link().parameters);
    ReleaseFreeze();
    AcquisitionLoop();
    w_.BusyDimming(0);
  }
  return 0;
}

int DataPage::CBF_ButtonStop(int, int, int event) {
  if (event == platform::EVENT_COMMIT) w_.link().runFlag = 0;
  return 0;
}

int DataPage::CBF_GraphANA0(int, int, int event) {
  if (event == platform::EVENT_LEFT_CLICK) w_.chart.autoZoomFlag = 0;
  if (event == platform::EVENT_LEFT_DOUBLE_CLICK) w_.chart.autoZoomFlag = 1;
  return 0;
}

void DataPage::ReleaseFreeze() {
  platform::SetCtrlVal(w_.panels.datap, DATAP_HOLD, 0);
  w_.chart.switching = monitor::SwitchingWatch{};
  lineSettingsReadAt_.reset();
}

int DataPage::CBF_GridCtt(int, int, int event) {
  if (event == platform::EVENT_VAL_CHANGED) w_.link().runFlag = 0;
  return 0;
}

}  // namespace ui
