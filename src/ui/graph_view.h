// Looking back and keeping the picture: a record file opened on the graph page, the time axis, and
// the charts exported as PNG or SVG.
#pragma once

#include <filesystem>
#include <string>

namespace ui {

struct GraphViewState {
  std::filesystem::path openFolder;    // where the last record file was opened; empty: the record path's
  std::filesystem::path exportFolder;  // where the last picture went; empty: the program directory
  std::string shownFile;               // the record file the graph page shows; empty while live
  std::string shownFileSpan;           // its first and last record's time
};
inline GraphViewState graphView;

// Opens `file` on the graph page; false (and the user told why) when nothing of it can be shown.
bool OpenRecordOnGraph(const std::filesystem::path& file);
// Back to the live graphs.
void ShowLiveGraph();

int CBF_ButtonOpenRecord(int panel, int control, int event);
int CBF_ButtonGraphLive(int panel, int control, int event);
int CBF_EditTimeAxis(int panel, int control, int event);
int CBF_ButtonExportGraph(int panel, int control, int event);
int CBF_ButtonExportChart(int panel, int control, int event);

}  // namespace ui
