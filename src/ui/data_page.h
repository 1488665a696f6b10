// The data page and the acquisition loop behind GO.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace ui {

class Window;

class DataPage {
 public:
  explicit DataPage(Window& window) : w_(window) {}

  // Requests one measurement after another until the run is stopped.
  void AcquisitionLoop();
  // Shows the MeasurementBlock and appends the chart sample.
  void UpdateDataPage();
  // After UpdateDataPage: the switching figures and the strip chart show the newest samples at the
  // next display tick, once however many samples come before it.
  void PlotDataPage();
  // A loop that fed the data page ended: what a booked tick would show is shown now, so the page
  // ends on the last sample.
  void FinishDataPage();
  // A loop starts feeding the data page: lets go of its FREEZE toggle (no event), so the display
  // shows it is live again, and starts the switching figures afresh; its first sample reads the
  // threshold settings from the parameter page.
  void ReleaseFreeze();

  int CBF_ButtonGo(int panel, int control, int event);
  int CBF_ButtonStop(int panel, int control, int event);
  int CBF_GraphANA0(int panel, int control, int event);
  int CBF_GridCtt(int panel, int control, int event);

 private:
  void ShowSwitchingFigures();
  void ShowNewestSamples();

  Window& w_;
  // The parameter page's values version the threshold lines' settings were last read at; none at
  // the start of a run, so its first sample reads them.
  std::optional<std::uint64_t> lineSettingsReadAt_;
  bool dataPageDue_ = false;  // a display tick is booked to show the newest samples
  // A tick booked by a page that is gone by then does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
