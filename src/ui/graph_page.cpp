/*
 * Draws RAW and TEMP on two graphs, live or from a record file, and exports these graphs and the
 * data page's chart as pictures. Live samples go through PlotSignalGraph, which joins each to the
 * one before with a segment kept in `live`. Opening a file hands the graphs shared series data and
 * sets shownFile_; ShowLiveGraph clears it. Whether shownFile_ is empty decides what a picture's
 * caption says. The folders last used for opening and exporting are remembered separately.
 */
#include "graph_page.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

#include "platform/panels/chart_controls.h"
#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "recorder/record_file.h"
#include "recorder/record_reader.h"
#include "window.h"

namespace ui {
namespace {

// The graphs' own colours: RAW green, TEMP dark cyan.
constexpr int kRawColor = 0x00FF00;
constexpr int kTempColor = 0x008080;
constexpr std::size_t kDamageListed = 20;  // lines named in the box; the rest are counted

std::string Text(int panel, int control) {
  std::string s;
  platform::GetCtrlVal(panel, control, s);
  return s;
}

std::string DamageReport(const recorder::RecordData& data) {
  std::ostringstream out;
  out << data.damagedCount << (data.damagedCount == 1 ? " line is" : " lines are")
      << " damaged and not shown:";
  // damagedCount is the full total; the loop is bounded by the list's size as well, so a list with
  // fewer entries is not overrun.
  for (std::size_t i = 0; i < data.damaged.size() && i < kDamageListed; ++i)
    out << "\nline " << data.damaged[i].line << ": " << data.damaged[i].why;
  // With 23 damaged lines, 20 can be named and the text ends on "... and 3 more"; with exactly 20
  // this part is left out.
  if (static_cast<std::size_t>(data.damagedCount) > kDamageListed)
    out << "\n... and " << data.damagedCount - static_cast<long>(kDamageListed) << " more";
  return out.str();
}

}  // namespace

void GraphPage::SelectGraphSignal() {
  std::uint16_t signal = 0;
  platform::GetCtrlVal(w_.panels.graphp, GRAPHP_SIGNAL, signal);
  // Both graphs are hidden before one is shown, so the result does not depend on which was
  // visible. Signal 1 picks TEMP and other values RAW.
  platform::SetCtrlAttribute(w_.panels.graphp, GRAPHP_RAW_GRAPH, platform::CtrlAttr::Visible, 0);
  platform::SetCtrlAttribute(w_.panels.graphp, GRAPHP_TEMP_GRAPH, platform::CtrlAttr::Visible, 0);
  const int shown = signal == 1 ? GRAPHP_TEMP_GRAPH : GRAPHP_RAW_GRAPH;
  platform::SetCtrlAttribute(w_.panels.graphp, shown, platform::CtrlAttr::Visible, 1);
}

void GraphPage::ResetSignalGraph() {
  live.sampleCounter = 0;
  platform::DeleteGraphPlot(w_.panels.graphp, GRAPHP_RAW_GRAPH, -1);
  platform::DeleteGraphPlot(w_.panels.graphp, GRAPHP_TEMP_GRAPH, -1);
  // Without this the first segment of the new graph would start at the old graph's last x. raw and
  // temp need no reset, since PlotSignalGraph overwrites both their elements while the counter is
  // 0.
  live.x[0] = live.x[1] = 0;
}

void GraphPage::PlotSignalGraph() {
  const auto& m = w_.link().measurement;
  const std::uint16_t raw = m[sensorlink::M_RAW], temp = m[sensorlink::M_TEMP];
  platform::SetCtrlVal(w_.panels.graphp, GRAPHP_RAW, raw);
  platform::SetCtrlVal(w_.panels.graphp, GRAPHP_TEMP, temp);
  // The newest point moves to element 0 before being overwritten, so each call draws one segment.
  // After a reset, RAW 500 and then 520 give (0,500)-(0,500) and (0,500)-(1,520).
  live.x[0] = live.x[1];
  live.x[1] = live.sampleCounter;
  live.raw[0] = live.raw[1];
  live.raw[1] = raw;
  live.temp[0] = live.temp[1];
  live.temp[1] = temp;
  if (live.sampleCounter == 0) {  // the first point after a reset draws no line yet
    live.raw[0] = raw;
    live.temp[0] = temp;
  }
  platform::PlotXY(w_.panels.graphp, GRAPHP_RAW_GRAPH, live.x, live.raw, kRawColor);
  platform::PlotXY(w_.panels.graphp, GRAPHP_TEMP_GRAPH, live.x, live.temp, kTempColor);
  // Beside each point the output state, for the switches the readout counts.
  platform::PlotGraphOutput(w_.panels.graphp, GRAPHP_RAW_GRAPH, live.x[1], m[sensorlink::M_OUTPUT]);
  platform::PlotGraphOutput(w_.panels.graphp, GRAPHP_TEMP_GRAPH, live.x[1], m[sensorlink::M_OUTPUT]);
  // Raised after plotting, as the old value is the x of the point just drawn.
  ++live.sampleCounter;
}

int GraphPage::CBF_ButtonShowGraph(int, int, int event) {
  if (event == platform::EVENT_COMMIT) {
    // The new panel comes up before the old one goes, so the swap does not pass through a state
    // with neither shown.
    platform::DisplayPanel(w_.panels.graphp);
    platform::HidePanel(w_.panels.datap);
  }
  return 0;
}

int GraphPage::CBF_ButtonGpClose(int, int, int event) {
  if (event == platform::EVENT_COMMIT) {
    platform::DisplayPanel(w_.panels.datap);
    platform::HidePanel(w_.panels.graphp);
  }
  return 0;
}

int GraphPage::CBF_EditSignal(int, int, int event) {
  if (event == platform::EVENT_COMMIT) SelectGraphSignal();
  return 0;
}

// Who and when, for the caption of an exported picture.
std::string GraphPage::Caption() {
  std::string caption = "Ovantis V3.0";
  // With a file shown the caption ends here, with its name and time span in place of the sensor
  // and the present time.
  if (!shownFile_.empty()) return caption + "  |  " + shownFile_ + "  |  " + shownFileSpan_;
  const std::string id = Text(w_.panels.interfacep, INTERFACEP_ID);
  const std::string ident = w_.link().IdentificationString();
  // An empty ID or identification is left out together with its separator.
  if (!id.empty()) caption += "  |  sensor " + id;
  if (!ident.empty()) caption += "  |  " + ident;
  const platform::DateTimeText now = platform::DateTimeStr();
  return caption + "  |  " + now.date + " " + now.time;
}

void GraphPage::ExportChartOf(int panel, int control) {
  // Goes into the dialog as the starting folder and comes back as the chosen file.
  std::filesystem::path path =
      exportFolder_.empty() ? platform::GetProjectDir() : exportFolder_;
  const platform::FileSelectArgs args{"signal.png", "*.png *.svg", "EXPORT PICTURE", "OK"};
  const int result = platform::FileSelectPopup(args, path);
  if (result <= 0) return;
  const std::string ending = path.extension().string();
  // "signal" becomes signal.png, and "signal.jpg" becomes signal.jpg.png. This comes before the
  // existence test, which must look at the final name.
  if (ending != ".png" && ending != ".svg") path += ".png";
  // Kept even if the user then declines to replace the file, so the next dialog starts in this
  // folder.
  exportFolder_ = path.parent_path();
  std::error_code ec;
  // The error_code form does not throw; if the test itself fails it yields false and the question
  // is skipped.
  if (std::filesystem::exists(path, ec) &&
      !platform::ConfirmPopup("ATTENTION!", "File already exist! \nDo you want to replace it?"))
    return;
  if (platform::ExportChart(panel, control, path, Caption()) < 0)
    platform::MessagePopup("ATTENTION!", "The picture could not be written:\n" + path.string() + "\n" +
                                             std::strerror(errno));
}

bool GraphPage::OpenRecordOnGraph(const std::filesystem::path& file) {
  auto data = std::make_shared<recorder::RecordData>();
  const std::string problem = recorder::ReadRecordFile(file, *data);
  // Returning before any graph call leaves the previous display and shownFile_ as they were.
  if (!problem.empty()) {
    platform::MessagePopup("ATTENTION!", data->damagedCount ? problem + "\n" + DamageReport(*data) : problem);
    return false;
  }
  // The graphs share the file's data; it lives as long as a graph shows it.
  const std::shared_ptr<const std::vector<double>> times(data, &data->timesMs);
  // The aliasing constructor of shared_ptr makes each pointer address one vector while owning the
  // whole RecordData, so no samples are copied here.
  platform::ShowGraphSeries(w_.panels.graphp, GRAPHP_RAW_GRAPH, times,
                            std::shared_ptr<const std::vector<std::uint16_t>>(data, &data->raw), kRawColor);
  platform::ShowGraphSeries(w_.panels.graphp, GRAPHP_TEMP_GRAPH, times,
                            std::shared_ptr<const std::vector<std::uint16_t>>(data, &data->temp), kTempColor);
  shownFile_ = file.filename().string();
  // front() and back() need at least one record, so a file with none has to come back from
  // ReadRecordFile as a problem.
  shownFileSpan_ = recorder::RecordTimeText(data->timesMs.front()) + " - " +
                            recorder::RecordTimeText(data->timesMs.back());
  std::string source = "FILE " + shownFile_ + ": " + std::to_string(data->raw.size()) + " records";
  if (data->damagedCount) source += ", " + std::to_string(data->damagedCount) + " damaged";
  platform::SetCtrlVal(w_.panels.graphp, GRAPHP_SOURCE, source);
  // Shown last, with the readable records already on the graphs: damaged lines alone do not make
  // the call fail.
  if (data->damagedCount) platform::MessagePopup("ATTENTION!", DamageReport(*data));
  return true;
}

void GraphPage::ShowLiveGraph() {
  // Both graphs are switched, the hidden one too, so choosing the other signal later also shows
  // live data.
  platform::ShowGraphLive(w_.panels.graphp, GRAPHP_RAW_GRAPH);
  platform::ShowGraphLive(w_.panels.graphp, GRAPHP_TEMP_GRAPH);
  shownFile_.clear();
  shownFileSpan_.clear();
  platform::SetCtrlVal(w_.panels.graphp, GRAPHP_SOURCE, "LIVE");
}

int GraphPage::CBF_ButtonOpenRecord(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  std::filesystem::path path = openFolder_.empty() ? w_.recorder.recordPath : openFolder_;
  platform::FileSelectArgs args{"RecordFile.dat", "*.dat", "OPEN RECORD FILE", "OK"};
  args.existingOnly = true;
  if (platform::FileSelectPopup(args, path) <= 0) return 0;
  // Remembered before the file is read, so a file that cannot be shown still sets the next
  // starting folder.
  openFolder_ = path.parent_path();
  OpenRecordOnGraph(path);
  return 0;
}

int GraphPage::CBF_ButtonGraphLive(int, int, int event) {
  if (event == platform::EVENT_COMMIT) ShowLiveGraph();
  return 0;
}

int GraphPage::CBF_EditTimeAxis(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  int on = 0;
  platform::GetCtrlVal(w_.panels.graphp, GRAPHP_TIME_AXIS, on);
  // Both graphs get the setting, so it holds when the user changes the signal.
  platform::SetChartTimeAxis(w_.panels.graphp, GRAPHP_RAW_GRAPH, on);
  platform::SetChartTimeAxis(w_.panels.graphp, GRAPHP_TEMP_GRAPH, on);
  return 0;
}

int GraphPage::CBF_ButtonExportGraph(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  std::uint16_t signal = 0;
  platform::GetCtrlVal(w_.panels.graphp, GRAPHP_SIGNAL, signal);
  // The same mapping as in SelectGraphSignal, so the picture is of the signal chosen on the page.
  ExportChartOf(w_.panels.graphp, signal == 1 ? GRAPHP_TEMP_GRAPH : GRAPHP_RAW_GRAPH);
  return 0;
}

int GraphPage::CBF_ButtonExportChart(int, int, int event) {
  if (event == platform::EVENT_COMMIT) ExportChartOf(w_.panels.datap, DATAP_CHART);
  return 0;
}

}  // namespace ui
