/*
 * Runs the recordings the recorder page offers and shows how they go. Each run builds a PageView
 * and hands it to the session, which reports measurements and counts to it; for timed and
 * triggered runs, the counts left in the session then decide the closing message. Those runs
 * return only when they are over, so the start callbacks put the controls into their running state
 * before the call and back after it. Stopping is just a request to the link. All kinds of
 * recording share recordPath and session.
 */
#include "recorder_page.h"

#include <string>

#include "platform/panels/panels.h"
#include "platform/panels/popups.h"
#include "platform/panels/runtime.h"
#include "platform/runtime/services.h"
#include "recorder/record_file.h"
#include "window.h"

namespace ui {
namespace {

using platform::CtrlAttr;
using platform::EVENT_COMMIT;

constexpr int kButtonRunning = 0xFF0000;
constexpr int kButtonIdle = 0xE0E0E0;

// The blanks lengthen the first line of the text and are the only difference between the timed and
// the triggered caller.
void MakeSureMessage(int blanks) {
  platform::MessagePopup("ATTENTION!", " Make sure, that the file is not opened by any other program." +
                                           std::string(static_cast<std::size_t>(blanks), ' ') +
                                           "\n Otherwise it can not be saved.");
}

bool RightFileName() {
  return platform::ConfirmPopup("ATTENTION!", "Are you sure, that you have selected the right file name?") != 0;
}

}  // namespace

RecorderPage::RecorderPage(Window& window) : session(window.link()), w_(window) {}

// Read from the control at each call, so two calls can give different modes. A run therefore takes
// the mode once and keeps it.
std::uint16_t RecorderPage::RecordMode() {
  std::uint16_t mode = 0;
  platform::GetCtrlVal(w_.panels.recp, RECP_MODE, mode);
  return mode;
}

// A double holds every 16-bit and 32-bit whole number exactly, so one function serves counters and
// times alike.
void RecorderPage::Set(int control, double value) { platform::SetCtrlVal(w_.panels.recp, control, value); }
void RecorderPage::Attr(int control, CtrlAttr attr, int value) {
  platform::SetCtrlAttribute(w_.panels.recp, control, attr, value);
}

// The end of a run: "saved" only when every line reached the file and, for a triggered run, every
// frame of the stream was taken.
void RecorderPage::RunFinished(const recorder::RecordCounts& counts) {
  const sensorlink::FrameLoss& framesLost = counts.framesLost;
  // The test uses `most`, not `least`: with 0 to 3 frames possibly lost, the file cannot be
  // reported as complete.
  if (counts.notWritten == 0 && framesLost.most == 0) {
    platform::MessagePopup("INFO!", "File has been saved!");
    return;
  }
  std::string text;
  if (counts.notWritten != 0)
    text = std::to_string(counts.notWritten) + " records could not be written to the record file:\n" +
           recordPath.string();
  if (framesLost.most != 0) {
    // Both kinds of loss can occur in one run; the second then starts on its own line.
    if (!text.empty()) text += "\n";
    // The bytes prove `least`; the rest of the range is what they cannot tell.
    const std::string most = std::to_string(framesLost.most);
    // 2 and 2 give "2", 0 and 3 give "Up to 3", 2 and 5 give "Between 2 and 5". As `most` is not 0
    // here, equal bounds are a real number of lost frames.
    text += framesLost.least == framesLost.most ? most
            : framesLost.least == 0             ? "Up to " + most
                                                : "Between " + std::to_string(framesLost.least) + " and " + most;
    text += " frames from the sensor arrived damaged or incomplete and were not recorded.";
  }
  platform::MessagePopup("ATTENTION!", text);
}

// What the page shows of a recording in `mode`: its counters count the lines in the file, and a
// received measurement goes to the graph page, the data page and the chart.
class RecorderPage::PageView : public recorder::RecordingObserver {
 public:
  // Mode and count are copies, so a run keeps those it started with whatever the controls show
  // later. Manual and triggered recording pass 0 as count because they show no remaining number.
  PageView(RecorderPage& page, std::uint16_t mode, std::uint16_t count) : page_(page), w_(page.w_), mode_(mode), count_(count) {}

  void Measured() override {
    w_.graph.PlotSignalGraph();
    w_.data.UpdateDataPage();
    w_.data.PlotDataPage();
  }
  // A run reports its lines not written at its end; a manual record at once.
  void NotWritten(unsigned long, int) override {
    if (mode_ == MODE_MANUAL)
      platform::MessagePopup("ATTENTION!", "The record could not be written to the record file:\n" +
                                               page_.recordPath.string());
  }
  void Progress(const recorder::RecordCounts& counts) override {
    if (mode_ == MODE_TIMED_COUNTED) {
      page_.Set(RECP_RECORDED, static_cast<std::uint16_t>(counts.written));
      // RECORDED follows the lines written, REMAINING the records taken, so the two need not add
      // up to the count. With a count of 100, 40 taken and 38 written, the page shows 38 and 60.
      page_.Set(RECP_REMAINING, static_cast<std::uint16_t>(count_ - counts.taken()));
    } else if (mode_ == MODE_MANUAL) {
      page_.Set(RECP_RECORDED, static_cast<std::uint16_t>(counts.written));
    } else if (mode_ == MODE_TIMED_CONTINUOUS || mode_ == MODE_TRIGGERED) {
      // Not cut to 16 bits like the counters above: a run without a set count can go past 65535.
      page_.Set(RECP_RUN_COUNTER, static_cast<double>(counts.written));
    }
  }

 private:
  RecorderPage& page_;
  Window& w_;
  std::uint16_t mode_;
  std::uint16_t count_;
};

void RecorderPage::ApplyRecordModeVisibility() {
  const std::uint16_t mode = RecordMode();
  // The mode indexes shown[4] below, so a value above 3 must not get that far. A further mode
  // needs a new column as well as a higher limit here.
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
  // Hidden rows are applied too, so nothing of the previous mode stays visible. In mode 2 only
  // RECORDED and RECORD ONE remain of the controls listed.
  for (const auto& row : table) Attr(row.control, CtrlAttr::Visible, row.shown[mode] ? 1 : 0);
}

RecordTime RecorderPage::ComputeRecordTime() {
  RecordTime t;
  platform::GetCtrlVal(w_.panels.recp, RECP_INTERVAL, t.interval);
  platform::GetCtrlVal(w_.panels.recp, RECP_COUNT, t.count);
  Set(RECP_RECORDED, 0);
  Set(RECP_REMAINING, t.count);
  // 16-bit times 16-bit: 32 bits unsigned hold every product.
  std::uint32_t rest = static_cast<std::uint32_t>(t.interval) * t.count;
  // Each unit is taken off before the next smaller one. An interval of 60 and a count of 2000 make
  // 120000 s: 1 day leaves 33600, 9 hours leave 1200, which is 20 minutes and 0 seconds.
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

void RecorderPage::StartTimedRecording() {
  // A "no" returns before any control has changed, so there is nothing to put back.
  if (!RightFileName()) return;
  MakeSureMessage(34);
  // The controls that define the run become indicators until it is over; the same ones are
  // switched back below.
  Attr(RECP_INTERVAL, CtrlAttr::IndicatorMode, 1);
  Attr(RECP_COUNT, CtrlAttr::IndicatorMode, 1);
  Attr(RECP_START_TIMED, CtrlAttr::ButtonColor, kButtonRunning);
  Attr(RECP_START_TIMED, CtrlAttr::IndicatorMode, 1);
  RunTimedRecording();
  // The session still holds its counts after the run, and the message is made from them before the
  // controls are released.
  RunFinished(session.counts());
  Attr(RECP_INTERVAL, CtrlAttr::IndicatorMode, 0);
  Attr(RECP_COUNT, CtrlAttr::IndicatorMode, 0);
  Attr(RECP_START_TIMED, CtrlAttr::ButtonColor, kButtonIdle);
  Attr(RECP_START_TIMED, CtrlAttr::IndicatorMode, 0);
}

void RecorderPage::RunTimedRecording() {
  w_.data.ReleaseFreeze();
  // The run takes the mode, interval and count the page shows as it starts, and its displays start
  // from 0 and the count.
  const std::uint16_t mode = RecordMode();
  const RecordTime t = ComputeRecordTime();
  const bool counted = mode == MODE_TIMED_COUNTED;
  PageView view(*this, mode, t.count);
  // A continuous run gets 0 as its count, whatever the hidden count control still holds.
  session.Run({counted ? recorder::RecordMode::Timed : recorder::RecordMode::Continuous,
                   static_cast<double>(t.interval), counted ? t.count : 0ul, recordPath},
                  view);
  w_.data.FinishDataPage();
}

void RecorderPage::RecordManualFrame() {
  // A record pairs a measurement with the time it was taken: with no measurement arriving, the
  // newest one is of another time (or none at all).
  if (!w_.link().Running()) {
    platform::MessagePopup("ATTENTION!", "No record was written: no measurement is arriving.\n"
                                         "Start GO; while it runs, RECORD ONE records the newest measurement.");
    return;
  }
  w_.graph.PlotSignalGraph();
  PageView view(*this, MODE_MANUAL, 0);
  session.RecordOne(recordPath, view);
}

void RecorderPage::RunTriggeredRecording() {
  w_.data.ReleaseFreeze();
  PageView view(*this, MODE_TRIGGERED, 0);
  // Interval and count are 0 because the page offers neither in this mode.
  session.Run({recorder::RecordMode::Triggered, 0, 0, recordPath}, view);
  w_.data.FinishDataPage();
}

int RecorderPage::CBF_ButtonRecorder(int, int, int event) {
  if (event == EVENT_COMMIT) {
    ApplyRecordModeVisibility();
    // Only the counted mode shows a record time. The call also puts RECORDED back to 0 and
    // REMAINING to the full count.
    if (RecordMode() == MODE_TIMED_COUNTED) ComputeRecordTime();
    w_.ShowPage(PAGE_RECORDER);
  }
  return 0;
}

int RecorderPage::CBF_EditSelectDataRec(int, int, int event) {
  if (event == EVENT_COMMIT) {
    // Stop is requested before the page changes: a PageView keeps the mode it was built with, so a
    // run going on would still fill the old mode's displays.
    w_.link().Stop();
    const std::uint16_t mode = RecordMode();
    if (mode == MODE_MANUAL) {
      Set(RECP_RECORDED, 0);
      // A new session starts the manual count afresh, in step with the 0 just shown. Later records
      // go into this same session, so their number keeps rising until the mode is selected again.
      session = recorder::RecordingSession(w_.link());
    }
    if (mode == MODE_TIMED_COUNTED) ComputeRecordTime();
    w_.graph.ResetSignalGraph();
    ApplyRecordModeVisibility();
  }
  return 0;
}

int RecorderPage::CBF_EditInterval(int, int, int event) {
  if (event == EVENT_COMMIT) ComputeRecordTime();
  return 0;
}

int RecorderPage::CBF_ButtonStartRecord(int, int, int event) {
  if (event == EVENT_COMMIT) {
    // StartTimedRecording may return at once when the file name is rejected; the busy state is
    // taken back either way.
    w_.BusyDimming(1);
    w_.graph.ResetSignalGraph();
    StartTimedRecording();
    w_.BusyDimming(0);
  }
  return 0;
}

int RecorderPage::CBF_ButtonStopRecord(int, int, int event) {
  // Only asks for the end. The start callback, still waiting for its run to return, shows the
  // result and restores the controls.
  if (event == EVENT_COMMIT) w_.link().Stop();
  return 0;
}

int RecorderPage::CBF_ButtonManualRecord(int, int, int event) {
  if (event == EVENT_COMMIT) {
    // Dimmed while the record is made, so a second press cannot start another one in between.
    // Every return from RecordManualFrame leads back to the line that undims it.
    Attr(RECP_RECORD_ONE, CtrlAttr::Dimmed, 1);
    RecordManualFrame();
    Attr(RECP_RECORD_ONE, CtrlAttr::Dimmed, 0);
  }
  return 0;
}

int RecorderPage::CBF_ButtonStartTrigRec(int, int, int event) {
  // Asked before BusyDimming, so a "no" can return directly without undoing anything.
  if (event != EVENT_COMMIT || !RightFileName()) return 0;
  w_.BusyDimming(1);
  MakeSureMessage(42);
  Attr(RECP_START_TRIGGERED, CtrlAttr::ButtonColor, kButtonRunning);
  RunTriggeredRecording();
  RunFinished(session.counts());
  Attr(RECP_START_TRIGGERED, CtrlAttr::ButtonColor, kButtonIdle);
  w_.BusyDimming(0);
  return 0;
}

int RecorderPage::CBF_ButtonSelRecFile(int, int, int event) {
  if (event == EVENT_COMMIT) {
    recorder::SelectRecordFile(recordPath);
    // The box is filled again whether or not another file was chosen, as the result of the
    // selection is not looked at.
    ShowRecordPath();
  }
  return 0;
}

void RecorderPage::ShowRecordPath() { platform::ResetTextBox(w_.panels.recp, RECP_PATH, recordPath.string()); }

}  // namespace ui
