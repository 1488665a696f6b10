/*
 * Opens record files on the RAW and TEMP graphs, returns the graphs to live display and saves
 * charts as pictures. The functions share graphView, which holds the shown file's name and time
 * span and the folder last used in each dialog. The open and export handlers act on a commit and
 * pass on to OpenRecordOnGraph or ExportChartOf. The file's name stays set until ShowLiveGraph
 * clears it, and Caption reads it to choose between file and sensor details.
 */
#include "graph_view.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

#include "link/sensor_link.h"
#include "panels.h"
#include "platform/panels/chart_controls.h"
#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "recorder/record_file.h"
#include "recorder/record_reader.h"
#include "report_on_pages.h"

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
  // Stops at the end of the stored list or at the limit, whichever comes first, because
  // damagedCount can exceed the number of entries stored.
  for (std::size_t i = 0; i < data.damaged.size() && i < kDamageListed; ++i)
    out << "\nline " << data.damaged[i].line << ": " << data.damaged[i].why;
  // The rest is worked out from the total: 27 damaged lines give "... and 7 more".
  if (static_cast<std::size_t>(data.damagedCount) > kDamageListed)
    out << "\n... and " << data.damagedCount - static_cast<long>(kDamageListed) << " more";
  return out.str();
}

// Who and when, for the caption of an exported picture.
std::string Caption() {
  std::string caption = "Ovantis V3.0";
  // A non-empty name means a file is on the graphs, and the sensor is then not asked for its
  // identification.
  if (!graphView.shownFile.empty()) return caption + "  |  " + graphView.shownFile + "  |  " + graphView.shownFileSpan;
  const std::string id = Text(panels.interfacep, INTERFACEP_ID);
  const std::string ident = Sensor().IdentificationString();
  // Each part brings its own separator, so an empty one leaves no gap in the caption.
  if (!id.empty()) caption += "  |  sensor " + id;
  if (!ident.empty()) caption += "  |  " + ident;
  const platform::DateTimeText now = platform::DateTimeStr();
  return caption + "  |  " + now.date + " " + now.time;
}

void ExportChartOf(int panel, int control) {
  // Serves as the dialog's starting folder and then receives the chosen file's path.
  std::filesystem::path path =
      graphView.exportFolder.empty() ? platform::GetProjectDir() : graphView.exportFolder;
  const platform::FileSelectArgs args{"signal.png", "*.png *.svg", "EXPORT PICTURE", "OK"};
  const int result = platform::FileSelectPopup(args, path);
  if (result <= 0) return;
  const std::string ending = path.extension().string();
  // Appends rather than replaces, so "run.1" becomes run.1.png and keeps its full name. The test
  // for an existing file below relies on the ending being there already.
  if (ending != ".png" && ending != ".svg") path += ".png";
  // Set ahead of the replace question, so answering no still keeps the folder for the next export.
  graphView.exportFolder = path.parent_path();
  std::error_code ec;
  // With an error_code, a failing lookup returns false instead of throwing, and the export goes on
  // without the question.
  if (std::filesystem::exists(path, ec) &&
      !platform::ConfirmPopup("ATTENTION!", "File already exist! \nDo you want to replace it?"))
    return;
  if (platform::ExportChart(panel, control, path, Caption()) < 0)
    platform::MessagePopup("ATTENTION!", "The picture could not be written:\n" + path.string() + "\n" +
                                             std::strerror(errno));
}

}  // namespace

bool OpenRecordOnGraph(const std::filesystem::path& file) {
  auto data = std::make_shared<recorder::RecordData>();
  const std::string problem = recorder::ReadRecordFile(file, *data);
  // A file that cannot be shown ends here, before the graphs or graphView are touched. The damage
  // list is added to the message when lines were counted as damaged.
  if (!problem.empty()) {
    platform::MessagePopup("ATTENTION!", data->damagedCount ? problem + "\n" + DamageReport(*data) : problem);
    return false;
  }
  // The graphs share the file's data; it lives as long as a graph shows it.
  const std::shared_ptr<const std::vector<double>> times(data, &data->timesMs);
  // Each pointer addresses one vector but shares ownership of the whole RecordData, so times, RAW
  // and TEMP stay valid together after this function returns.
  platform::ShowGraphSeries(panels.graphp, GRAPHP_RAW_GRAPH, times,
                            std::shared_ptr<const std::vector<std::uint16_t>>(data, &data->raw), kRawColor);
  platform::ShowGraphSeries(panels.graphp, GRAPHP_TEMP_GRAPH, times,
                            std::shared_ptr<const std::vector<std::uint16_t>>(data, &data->temp), kTempColor);
  graphView.shownFile = file.filename().string();
  // Taking the first and last time requires a non-empty record, which the problem check above has
  // to ensure.
  graphView.shownFileSpan = recorder::RecordTimeText(data->timesMs.front()) + " - " +
                            recorder::RecordTimeText(data->timesMs.back());
  std::string source = "FILE " + graphView.shownFile + ": " + std::to_string(data->raw.size()) + " records";
  // A file with 100 good and 2 damaged lines reads "100 records, 2 damaged".
  if (data->damagedCount) source += ", " + std::to_string(data->damagedCount) + " damaged";
  platform::SetCtrlVal(panels.graphp, GRAPHP_SOURCE, source);
  // A partly damaged file still counts as opened; the user is told once the good records are on
  // display.
  if (data->damagedCount) platform::MessagePopup("ATTENTION!", DamageReport(*data));
  return true;
}

void ShowLiveGraph() {
  platform::ShowGraphLive(panels.graphp, GRAPHP_RAW_GRAPH);
  platform::ShowGraphLive(panels.graphp, GRAPHP_TEMP_GRAPH);
  // Clearing the name switches Caption back to the sensor's details; the span goes with it, as it
  // belongs to that file.
  graphView.shownFile.clear();
  graphView.shownFileSpan.clear();
  platform::SetCtrlVal(panels.graphp, GRAPHP_SOURCE, "LIVE");
}

int CBF_ButtonOpenRecord(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  // The first time, the dialog starts at the recorder's own path; after a choice, at that file's
  // folder.
  std::filesystem::path path = graphView.openFolder.empty() ? recorder::state.recordPath : graphView.openFolder;
  platform::FileSelectArgs args{"RecordFile.dat", "*.dat", "OPEN RECORD FILE", "OK"};
  args.existingOnly = true;
  if (platform::FileSelectPopup(args, path) <= 0) return 0;
  // Stored whether or not the file then opens, so a second try starts in the same folder.
  graphView.openFolder = path.parent_path();
  OpenRecordOnGraph(path);
  return 0;
}

int CBF_ButtonGraphLive(int, int, int event) {
  if (event == platform::EVENT_COMMIT) ShowLiveGraph();
  return 0;
}

int CBF_EditTimeAxis(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  int on = 0;
  platform::GetCtrlVal(panels.graphp, GRAPHP_TIME_AXIS, on);
  // Applied to RAW and TEMP alike, so the two graphs do not differ in their axis when the signal
  // changes.
  platform::SetChartTimeAxis(panels.graphp, GRAPHP_RAW_GRAPH, on);
  platform::SetChartTimeAxis(panels.graphp, GRAPHP_TEMP_GRAPH, on);
  return 0;
}

int CBF_ButtonExportGraph(int, int, int event) {
  if (event != platform::EVENT_COMMIT) return 0;
  std::uint16_t signal = 0;
  platform::GetCtrlVal(panels.graphp, GRAPHP_SIGNAL, signal);
  // Signal 1 exports TEMP and other values RAW, including the initial 0.
  ExportChartOf(panels.graphp, signal == 1 ? GRAPHP_TEMP_GRAPH : GRAPHP_RAW_GRAPH);
  return 0;
}

int CBF_ButtonExportChart(int, int, int event) {
  if (event == platform::EVENT_COMMIT) ExportChartOf(panels.datap, DATAP_CHART);
  return 0;
}

}  // namespace ui
