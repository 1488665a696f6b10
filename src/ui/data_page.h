// The data page and the acquisition loop behind GO.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "monitor/lines.h"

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
  // The link was lost or is being opened again (true): RAW, REF, TEMP and OUT are dimmed as what
  // they are, values of a link that is gone, until the next measurement arrives (false).
  void ShowValuesStale(bool stale);

  int CBF_ButtonGo(int panel, int control, int event);
  int CBF_ButtonStop(int panel, int control, int event);
  int CBF_GraphANA0(int panel, int control, int event);
  int CBF_GridCtt(int panel, int control, int event);

 private:
  void ShowSwitchingFigures();
  void ShowNewestSamples();
  // The lines' settings as the parameter page shows them. Where its TEACH VALUE is not the
  // sensor's yet and TRACING is OFF, the lines are drawn around that value as REF: the threshold
  // SEND would give, never a mix of the sensor's REF and the page's other values.
  void ReadLineSettings();
  // Lines from values the sensor has not confirmed look so, and the legend says so.
  void ShowLinesSent(bool sent);

  Window& w_;
  // The parameter page's values version the threshold lines' settings were last read at; none at
  // the start of a run, so its first sample reads them.
  std::optional<std::uint64_t> lineSettingsReadAt_;
  monitor::ThresholdSettings lineSettings_;
  std::optional<std::uint16_t> previewRef_;  // the page's unsent TEACH VALUE, REF of the lines
  bool linesUnsent_ = false;
  std::optional<bool> linesShownUnsent_;  // as the chart shows them now
  bool valuesStale_ = false;
  bool dataPageDue_ = false;  // a display tick is booked to show the newest samples
  // A tick booked by a page that is gone by then does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
