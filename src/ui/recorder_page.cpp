#include "recorder_page.h"

#include <string>

#include "app/pages.h"
#include "data_page.h"
#include "graph_page.h"
#include "link/sensor_link.h"
#include "panels.h"
#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "recorder/record_file.h"
#include "report_on_pages.h"

namespace ui {
namespace {

using platform::CtrlAttr;
using platform::EVENT_COMMIT;
auto& rec = recorderState;

constexpr int kButtonRunning = 0xFF0000;
constexpr int kButtonIdle = 0xE0E0E0;

std::uint16_t RecordMode() {
  std::uint16_t mode = 0;
  platform::GetCtrlVal(panels.recp, RECP_MODE, mode);
  return mode;
}

void Set(int control, double value) { platform::SetCtrlVal(panels.recp, control, value); }
void Attr(int control, CtrlAttr attr, int value) { platform::SetCtrlAttribute(panels.recp, control, attr, value); }

void MakeSureMessage(int blanks) {
  platform::MessagePopup("ATTENTION!", " Make sure, that the file is not opened by any other program." +
                                           std::string(static_cast<std::size_t>(blanks), ' ') +
                                           "\n Otherwise it can not be saved.");
}

bool RightFileName() {
  return platform::ConfirmPopup("ATTENTION!", "Are you sure, that you have selected the right file name?") != 0;
}

// The end of a run: "saved" only when every line reached the file and, for a triggered run, every
// frame of the stream was taken.
void RunFinished(const recorder::RecordCounts& counts) {
  const sensorlink::FrameLoss& framesLost = counts.framesLost;
  if (counts.notWritten == 0 && framesLost.most == 0) {
    platform::MessagePopup("INFO!", "File has been saved!");
    return;
  }
  std::string text;
  if (counts.notWritten != 0)
    text = std::to_string(counts.notWritten) + " records could not be written to the record file:\n" +
           recorder::state.recordPath.string();
  if (framesLost.most != 0) {
    if (!text.empty()) text += "\n";
    // The bytes prove `least`; the rest of the range is what they cannot tell.
    const std::string most = std::to_string(framesLost.most);
    text += framesLost.least == framesLost.most ? most
            : framesLost.least == 0             ? "Up to " + most
                                                : "Between " + std::to_string(framesLost.least) + " and " + most;
    text += " frames from the sensor arrived damaged or incomplete and were not recorded.";
  }
  platform::MessagePopup("ATTENTION!", text);
}

// What the page shows of a recording in `mode`: its counters count the lines in the file, and a
// received measurement goes to the graph page, the data page and the chart.
class PageView : public recorder::RecordingObserver {
 public:
  PageView(std::uint16_t mode, std::uint16_t count) : mode_(mode), count_(count) {}

  void Measured() override {
    PlotSignalGraph();
    UpdateDataPage();
    PlotDataPage();
  }
  // A run reports its lines not written at its end; a manual record at once.
  void NotWritten(unsigned long, int) override {
    if (mode_ == MODE_MANUAL)
      platform::MessagePopup("ATTENTION!", "The record could not be written to the record file:\n" +
                                               recorder::state.recordPath.string());
  }
  void Progress(const recorder::RecordCounts& counts) override {
    if (mode_ == MODE_TIMED_COUNTED) {
      Set(RECP_RECORDED, static_cast<std::uint16_t>(counts.written));
      Set(RECP_REMAINING, static_cast<std::uint16_t>(count_ - counts.taken()));
    } else if (mode_ == MODE_MANUAL) {
      Set(RECP_RECORDED, static_cast<std::uint16_t>(counts.written));
    } else if (mode_ == MODE_TIMED_CONTINUOUS || mode_ == MODE_TRIGGERED) {
      Set(RECP_RUN_COUNTER, static_cast<double>(counts.written));
    }
  }

 private:
  std::uint16_t mode_;
  std::uint16_t count_;
};

}  // namespace

void ApplyRecordModeVisibility() {
  const std::uint16_t mode = RecordMode();
  if (mode > MODE_TRIGGERED) return;
  // Visible in modes:            0      1      2      3
  const struct {
    int control;
    bool shown[4];
  } table[] = {
      {RECP_INTERVAL, {true, true, false, false}},
      {RECP_COUNT, {true, false, false, false}},
      {RECP_DAYS, {true, false, false, false}},
      {RECP_MINUTES, {true, false, false, false}},
      {RECP_HOURS, {true, false, false, false}},
      {RECP_SECONDS, {true, false, false, false}},
      {RECP_TIME_GROUP, {true, false, false, false}},
      {RECP_RECORDED, {true, false, true, false}},
      {RECP_RUN_COUNTER, {false, true, false, true}},
      {RECP_REMAINING, {true, false, false, false}},
      {RECP_START_TRIGGERED, {false, false, false, true}},
      {RECP_RECORD_ONE, {false, false, true, false}},
      {RECP_START_TIMED, {true, true, false, false}},
      {RECP_STOP_TRIGGERED, {false, false, false, true}},
      {RECP_STOP_TIMED, {true, true, false, false}},
  };
  for (const auto& row : table) Attr(row.control, CtrlAttr::Visible, row.shown[mode] ? 1 : 0);
}

RecordTime ComputeRecordTime() {
  RecordTime t;
  platform::GetCtrlVal(panels.recp, RECP_INTERVAL, t.interval);
  platform::GetCtrlVal(panels.recp, RECP_COUNT, t.count);
  Set(RECP_RECORDED, 0);
  Set(RECP_REMAINING, t.count);
  // 16-bit times 16-bit: 32 bits unsigned hold every product.
  std::uint32_t rest = static_cast<std::uint32_t>(t.interval) * t.count;
  const std::uint32_t days = rest / 86400;
  rest -= days * 86400;
  const std::uint32_t hours = rest / 3600;
  rest -= hours * 3600;
  const std::uint32_t minutes = rest / 60;
  rest -= minutes * 60;
  Set(RECP_DAYS, days);
  Set(RECP_HOURS, hours);
  Set(RECP_MINUTES, minutes);
  Set(RECP_SECONDS, rest);
  return t;
}

void StartTimedRecording() {
  if (!RightFileName()) return;
  MakeSureMessage(34);
  Attr(RECP_INTERVAL, CtrlAttr::IndicatorMode, 1);
  Attr(RECP_COUNT, CtrlAttr::IndicatorMode, 1);
  Attr(RECP_START_TIMED, CtrlAttr::ButtonColor, kButtonRunning);
  Attr(RECP_START_TIMED, CtrlAttr::IndicatorMode, 1);
  RunTimedRecording();
  RunFinished(rec.session.counts());
  Attr(RECP_INTERVAL, CtrlAttr::IndicatorMode, 0);
  Attr(RECP_COUNT, CtrlAttr::IndicatorMode, 0);
  Attr(RECP_START_TIMED, CtrlAttr::ButtonColor, kButtonIdle);
  Attr(RECP_START_TIMED, CtrlAttr::IndicatorMode, 0);
}

void RunTimedRecording() {
  ReleaseFreeze();
  // The run takes the mode, interval and count the page shows as it starts, and its displays start
  // from 0 and the count.
  const std::uint16_t mode = RecordMode();
  const RecordTime t = ComputeRecordTime();
  const bool counted = mode == MODE_TIMED_COUNTED;
  PageView view(mode, t.count);
  rec.session.Run({counted ? recorder::RecordMode::Timed : recorder::RecordMode::Continuous,
                   static_cast<double>(t.interval), counted ? t.count : 0ul, recorder::state.recordPath},
                  view);
  FinishDataPage();
}

void RecordManualFrame() {
  PlotSignalGraph();
  PageView view(MODE_MANUAL, 0);
  rec.session.RecordOne(recorder::state.recordPath, view);
}

void RunTriggeredRecording() {
  ReleaseFreeze();
  PageView view(MODE_TRIGGERED, 0);
  rec.session.Run({recorder::RecordMode::Triggered, 0, 0, recorder::state.recordPath}, view);
  FinishDataPage();
}

int CBF_ButtonRecorder(int, int, int event) {
  if (event == EVENT_COMMIT) {
    ApplyRecordModeVisibility();
    if (RecordMode() == MODE_TIMED_COUNTED) ComputeRecordTime();
    app::ShowPage(app::PAGE_RECORDER);
  }
  return 0;
}

int CBF_EditSelectDataRec(int, int, int event) {
  if (event == EVENT_COMMIT) {
    Sensor().runFlag = 0;
    const std::uint16_t mode = RecordMode();
    if (mode == MODE_MANUAL) {
      Set(RECP_RECORDED, 0);
      rec.session = recorder::RecordingSession(Sensor());
    }
    if (mode == MODE_TIMED_COUNTED) ComputeRecordTime();
    ResetSignalGraph();
    ApplyRecordModeVisibility();
  }
  return 0;
}

int CBF_EditInterval(int, int, int event) {
  if (event == EVENT_COMMIT) ComputeRecordTime();
  return 0;
}

int CBF_ButtonStartRecord(int, int, int event) {
  if (event == EVENT_COMMIT) {
    app::BusyDimming(1);
    ResetSignalGraph();
    StartTimedRecording();
    app::BusyDimming(0);
  }
  return 0;
}

int CBF_ButtonStopRecord(int, int, int event) {
  if (event == EVENT_COMMIT) Sensor().runFlag = 0;
  return 0;
}

int CBF_ButtonManualRecord(int, int, int event) {
  if (event == EVENT_COMMIT) {
    Attr(RECP_RECORD_ONE, CtrlAttr::Dimmed, 1);
    RecordManualFrame();
    Attr(RECP_RECORD_ONE, CtrlAttr::Dimmed, 0);
  }
  return 0;
}

int CBF_ButtonStartTrigRec(int, int, int event) {
  if (event != EVENT_COMMIT || !RightFileName()) return 0;
  app::BusyDimming(1);
  MakeSureMessage(42);
  Attr(RECP_START_TRIGGERED, CtrlAttr::ButtonColor, kButtonRunning);
  RunTriggeredRecording();
  RunFinished(rec.session.counts());
  Attr(RECP_START_TRIGGERED, CtrlAttr::ButtonColor, kButtonIdle);
  app::BusyDimming(0);
  return 0;
}

int CBF_ButtonSelRecFile(int, int, int event) {
  if (event == EVENT_COMMIT) recorder::SelectRecordFile();
  return 0;
}

}  // namespace ui
