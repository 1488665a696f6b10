#include "recorder_page.h"

#include <string>

#include "app/pages.h"
#include "data_page.h"
#include "graph_page.h"
#include "link/sensor_link.h"
#include "monitor/chart.h"
#include "panels.h"
#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "recorder/record_file.h"

namespace ui {
namespace {

using platform::CtrlAttr;
using platform::EVENT_COMMIT;
using sensorlink::state;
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
void RunFinished(sensorlink::FrameLoss framesLost) {
  if (rec.linesNotWritten == 0 && framesLost.most == 0) {
    platform::MessagePopup("INFO!", "File has been saved!");
    return;
  }
  std::string text;
  if (rec.linesNotWritten != 0)
    text = std::to_string(rec.linesNotWritten) + " records could not be written to the record file:\n" +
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

// True when the line is in the file; the counters on the page count only such lines.
bool AppendLine() {
  if (recorder::AppendRecordLine()) return true;
  ++rec.linesNotWritten;
  return false;
}

// Advances the page's counter of a timed run by one written line.
void CountTimedLine(double& runCounter) {
  const std::uint16_t mode = RecordMode();
  if (mode == MODE_TIMED_COUNTED) {
    ++rec.recordedCount;
    Set(RECP_RECORDED, rec.recordedCount);
    Set(RECP_REMAINING, static_cast<std::uint16_t>(rec.recordCount - rec.recordedCount));
    if (rec.recordedCount == rec.recordCount) state.runFlag = 0;
  } else if (mode == MODE_TIMED_CONTINUOUS) {
    runCounter += 1.0;
    Set(RECP_RUN_COUNTER, runCounter);
  }
}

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

void ComputeRecordTime() {
  platform::GetCtrlVal(panels.recp, RECP_INTERVAL, rec.recordInterval);
  platform::GetCtrlVal(panels.recp, RECP_COUNT, rec.recordCount);
  Set(RECP_RECORDED, 0);
  Set(RECP_REMAINING, rec.recordCount);
  // 16-bit times 16-bit: 32 bits unsigned hold every product.
  std::uint32_t rest = static_cast<std::uint32_t>(rec.recordInterval) * rec.recordCount;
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
}

void StartTimedRecording() {
  if (!RightFileName()) return;
  MakeSureMessage(34);
  Attr(RECP_INTERVAL, CtrlAttr::IndicatorMode, 1);
  Attr(RECP_COUNT, CtrlAttr::IndicatorMode, 1);
  Attr(RECP_START_TIMED, CtrlAttr::ButtonColor, kButtonRunning);
  Attr(RECP_START_TIMED, CtrlAttr::IndicatorMode, 1);
  recorder::BeginRecordRun();
  RunTimedRecording();
  rec.linesNotWritten += recorder::EndRecordRun();
  RunFinished({});
  Attr(RECP_INTERVAL, CtrlAttr::IndicatorMode, 0);
  Attr(RECP_COUNT, CtrlAttr::IndicatorMode, 0);
  Attr(RECP_START_TIMED, CtrlAttr::ButtonColor, kButtonIdle);
  Attr(RECP_START_TIMED, CtrlAttr::IndicatorMode, 0);
}

void RunTimedRecording() {
  state.runFlag = 1;
  ReleaseFreeze();
  rec.recordedCount = 0;
  rec.linesNotWritten = 0;
  ComputeRecordTime();
  double runCounter = 0.0;
  while (state.runFlag == 1) {
    rec.requestStartTime = platform::Timer();
    // A failed request makes no line: the last good values were not measured again.
    if (sensorlink::ReadMeasurement()) {
      PlotSignalGraph();
      UpdateDataPage();
      monitor::PlotChart(panels.datap, DATAP_CHART);
      if (AppendLine()) CountTimedLine(runCounter);
    }
    WaitRecordInterval();
  }
}

void WaitRecordInterval() {
  double elapsed = 0.0;
  while (rec.recordInterval > elapsed) {
    elapsed = platform::Timer() - rec.requestStartTime;
    platform::ProcessSystemEventsUntil(rec.requestStartTime + rec.recordInterval);
    if (state.runFlag == 0) return;
  }
}

void RecordManualFrame() {
  PlotSignalGraph();
  if (!recorder::AppendRecordLine()) {
    platform::MessagePopup("ATTENTION!", "The record could not be written to the record file:\n" +
                                             recorder::state.recordPath.string());
    return;
  }
  ++rec.recordedCount;
  Set(RECP_RECORDED, rec.recordedCount);
}

void RunTriggeredRecording() {
  sensorlink::StartTriggeredStream();
  double runCounter = 0.0;
  rec.linesNotWritten = 0;
  state.runFlag = 1;
  ReleaseFreeze();
  while (sensorlink::ReceiveStreamedFrame()) {
    sensorlink::CopyMeasurementWords();
    PlotSignalGraph();
    UpdateDataPage();
    monitor::PlotChart(panels.datap, DATAP_CHART);
    if (!AppendLine()) continue;
    runCounter += 1.0;
    Set(RECP_RUN_COUNTER, runCounter);
  }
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
    state.runFlag = 0;
    const std::uint16_t mode = RecordMode();
    if (mode == MODE_MANUAL) {
      Set(RECP_RECORDED, 0);
      rec.recordedCount = 0;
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
  if (event == EVENT_COMMIT) state.runFlag = 0;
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
  recorder::BeginRecordRun();
  RunTriggeredRecording();
  rec.linesNotWritten += recorder::EndRecordRun();
  RunFinished(sensorlink::StreamFramesLost());
  Attr(RECP_START_TRIGGERED, CtrlAttr::ButtonColor, kButtonIdle);
  app::BusyDimming(0);
  return 0;
}

int CBF_ButtonSelRecFile(int, int, int event) {
  if (event == EVENT_COMMIT) recorder::SelectRecordFile();
  return 0;
}

}  // namespace ui
