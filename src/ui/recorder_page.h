// The recorder page: timed (counted or continuous), manual and triggered recording.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/panels/panels.h"
#include "recorder/recording_session.h"

namespace ui {

class Window;

constexpr std::uint16_t MODE_TIMED_COUNTED = 0;
constexpr std::uint16_t MODE_TIMED_CONTINUOUS = 1;
constexpr std::uint16_t MODE_MANUAL = 2;
constexpr std::uint16_t MODE_TRIGGERED = 3;

// The interval (seconds) and the number of values on the page.
struct RecordTime {
  std::uint16_t interval = 0;
  std::uint16_t count = 0;
};

class RecorderPage {
 public:
  explicit RecorderPage(Window& window);

  void ApplyRecordModeVisibility();
  // Reads the interval and the number of values, shows the record time they make and resets the
  // counters' displays; returns what it read.
  RecordTime ComputeRecordTime();
  void StartTimedRecording();
  // The timed run of the page's mode (counted or continuous), its lines into the record file.
  void RunTimedRecording();
  void RecordManualFrame();
  // The triggered run, every frame into the record file.
  void RunTriggeredRecording();
  // Shows the file the lines go to in the path box.
  void ShowRecordPath();

  int CBF_ButtonRecorder(int panel, int control, int event);
  int CBF_EditSelectDataRec(int panel, int control, int event);
  int CBF_EditInterval(int panel, int control, int event);
  int CBF_ButtonStartRecord(int panel, int control, int event);
  int CBF_ButtonStopRecord(int panel, int control, int event);
  int CBF_ButtonManualRecord(int panel, int control, int event);
  int CBF_ButtonStartTrigRec(int panel, int control, int event);
  int CBF_ButtonSelRecFile(int panel, int control, int event);

  std::filesystem::path recordPath;  // the file the recorder writes; "RecordFile.dat" at start
  // The run under way or the last one, or the manual records since mode 2 was selected.
  recorder::RecordingSession session;

 private:
  class PageView;
  std::uint16_t RecordMode();
  void Set(int control, double value);
  void Attr(int control, platform::CtrlAttr attr, int value);
  void RunFinished(const recorder::RecordCounts& counts);

  Window& w_;
};

}  // namespace ui
