/*
 * Feeds the measurements of a run to the data page and limits how often its figures and chart are
 * redrawn. GO reads the parameter page, resets the run's display state and enters MeasuringLoop,
 * whose callback runs UpdateDataPage for the values, lines and switching watch and then
 * PlotDataPage, which books one redraw for the next display tick. FinishDataPage shows what is
 * still booked when the loop returns. dataPageDue_ ties these steps together, and
 * lineSettingsReadAt_ decides when the parameter page is read again.
 */
#include "data_page.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "monitor/chart.h"
#include "monitor/reserve.h"
#include "platform/panels/chart_controls.h"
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
void DataPage::ReadLineSettings() {
  using namespace sensorlink;
  const auto page = w_.parameters.PageValues();
  lineSettings_ = monitor::ThresholdSettingsOf(page);
  const auto& ram = w_.link().knowledge.Ram();
  // While the sensor's RAM contents are not known, every word counts as unsent.
  const auto unsent = [&](int word) { return !ram || page[word] != (*ram)[word]; };
  previewRef_.reset();
  // A preview needs TRACING off on the page and one of the two words unsent: a page TEACH VALUE of
  // 1200 against 1000 in the sensor makes 1200 the REF. An unsent switch of TRACING to off is
  // enough even when the teach values agree.
  if (page[TRACING] == 0 && (unsent(TEACH_VALUE) || unsent(TRACING))) previewRef_ = page[TEACH_VALUE];
  // previewRef_ is tested for presence, not value, so a preview of 0 also marks the lines as
  // unsent.
  linesUnsent_ = previewRef_ || unsent(THRESHOLD_MODE) || unsent(TOLERANCE) || unsent(HYSTERESIS);
}

void DataPage::ShowLinesSent(bool sent) {
  // Spares the chart calls while the state is unchanged, as this runs on every redraw. An empty
  // linesShownUnsent_ equals neither true nor false, so the first call sets names and styles.
  if (linesShownUnsent_ == !sent) return;
  linesShownUnsent_ = !sent;
  // Traces 3 and 4 are the threshold lines, 5 and 6 the hysteresis lines (a window's second ones).
  const char* suffix = sent ? "" : " (NOT SENT)";
  for (int trace : {3, 4}) {
    platform::SetTraceName(w_.panels.datap, DATAP_CHART, trace, std::string("THRESHOLD") + suffix);
    platform::SetTraceAttribute(w_.panels.datap, DATAP_CHART, trace, platform::TraceAttr::LineStyle,
                                sent ? platform::LINE_SOLID : platform::LINE_DOTTED);
  }
  for (int trace : {5, 6}) {
    platform::SetTraceName(w_.panels.datap, DATAP_CHART, trace, std::string("HYSTERESIS") + suffix);
    platform::SetTraceAttribute(w_.panels.datap, DATAP_CHART, trace, platform::TraceAttr::LineStyle,
                                sent ? platform::LINE_DASHED : platform::LINE_DOTTED);
  }
}

void DataPage::ShowSwitchingFigures() {
  const auto& w = w_.chart.switching;
  platform::SetCtrlVal(w_.panels.datap, DATAP_RESERVE,
                       monitor::ReserveLine(w.last, linesUnsent_ ? "threshold (not sent)" : "threshold"));
  std::string switches = "SWITCHES " + std::to_string(w.switches);
  if (w.shortestBetween) switches += ", closest " + SecondsText(*w.shortestBetween);
  platform::SetCtrlVal(w_.panels.datap, DATAP_SWITCHES, switches);
  std::string chatter = monitor::ChatterWarning(w);
  if (!chatter.empty() && linesUnsent_) chatter += " (lines not sent)";
  platform::SetCtrlVal(w_.panels.datap, DATAP_CHATTER, chatter);
}

// What the samples changed reaches the page's texts and the chart.
void DataPage::ShowNewestSamples() {
  // Cleared so that the next PlotDataPage books a tick again and one still pending finds nothing
  // to do.
  dataPageDue_ = false;
  ShowSwitchingFigures();
  ShowLinesSent(!linesUnsent_);
  monitor::PlotChart(w_.chart, w_.panels.datap, DATAP_CHART);
}

void DataPage::AcquisitionLoop() {
  if (w_.link().settings.interface == sensorlink::RS232) {
    // Bytes left from earlier traffic could otherwise be taken for the answer to the first
    // request. With TCP/IP there is no COM port to flush.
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

void DataPage::ShowValuesStale(bool stale) {
  valuesStale_ = stale;
  for (int control : {DATAP_RAW, DATAP_REF, DATAP_TEMP, DATAP_LED})
    platform::SetCtrlAttribute(w_.panels.datap, control, platform::CtrlAttr::Dimmed, stale ? 1 : 0);
  for (int control : {GRAPHP_RAW, GRAPHP_TEMP})
    platform::SetCtrlAttribute(w_.panels.graphp, control, platform::CtrlAttr::Dimmed, stale ? 1 : 0);
}

void DataPage::UpdateDataPage() {
  const auto& m = w_.link().measurement;
  // A measurement has arrived, so the dimming ends; the flag spares the attribute calls on later
  // samples.
  if (valuesStale_) ShowValuesStale(false);
  platform::SetCtrlVal(w_.panels.datap, DATAP_RAW, m[sensorlink::M_RAW]);
  platform::SetCtrlVal(w_.panels.datap, DATAP_TEMP, m[sensorlink::M_TEMP]);
  platform::SetCtrlVal(w_.panels.datap, DATAP_REF, m[sensorlink::M_REF]);
  // The LED shows the output level: the sensor's output state, inverted in INVERSE mode.
  const std::uint16_t output = m[sensorlink::M_OUTPUT];
  // With OUTMODE 0 an output of 1 gives 1; with another mode 1 gives 0 and 0 gives 1.
  const int led = w_.link().parameters[sensorlink::OUTMODE] == 0 ? output : (output == 0 ? 1 : 0);
  platform::SetCtrlVal(w_.panels.datap, DATAP_LED, led);
  // The threshold lines follow the page as it stands now; its fields are read again only when a
  // value on it changed, not for every sample.
  if (const std::uint64_t version = platform::PanelValuesVersion(w_.panels.parap); lineSettingsReadAt_ != version) {
    ReadLineSettings();
    lineSettingsReadAt_ = version;
  }
  // The preview, when there is one, replaces the measured REF for both the lines and the switching
  // watch, so the drawing and the figures use the same reference.
  const std::uint16_t ref = previewRef_.value_or(m[sensorlink::M_REF]);
  monitor::ComputeThresholdLines(w_.chart, lineSettings_, m, ref);
  monitor::WatchSwitching(w_.chart.switching, m[sensorlink::M_RAW], ref, output, platform::Timer(), lineSettings_);
  w_.teach.TakeTeachSample(m[sensorlink::M_RAW]);
}

void DataPage::PlotDataPage() {
  // Five samples before a tick book it once, and the single redraw shows the state the last of
  // them left.
  if (dataPageDue_) return;
  dataPageDue_ = true;
  platform::AtNextDisplayTick([this, alive = std::weak_ptr<bool>(alive_)] {
    // `alive` is tested first, since reading dataPageDue_ of a destroyed page would be undefined.
    // A false flag means the samples have been shown already.
    if (!alive.expired() && dataPageDue_) ShowNewestSamples();
  });
}

void DataPage::FinishDataPage() {
  if (dataPageDue_) ShowNewestSamples();
}


int DataPage::CBF_ButtonGo(int, int, int event) {
  if (event == platform::EVENT_COMMIT) {
    w_.BusyDimming(1);
    // Must come before the loop, because UpdateDataPage takes OUTMODE from these parameters.
    w_.parameters.ReadParameterPage(w_.link().parameters);
    ReleaseFreeze();
    AcquisitionLoop();
    w_.BusyDimming(0);
  }
  return 0;
}

int DataPage::CBF_ButtonStop(int, int, int event) {
  if (event == platform::EVENT_COMMIT) w_.link().Stop();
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
  // An empty optional differs from any version number, so the first sample reads the settings even
  // if the page has not changed.
  lineSettingsReadAt_.reset();
}

int DataPage::CBF_GridCtt(int, int, int event) {
  if (event == platform::EVENT_VAL_CHANGED) w_.link().Stop();
  return 0;
}

}  // namespace ui
