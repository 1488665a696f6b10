// The recorder page: timed (counted or continuous), manual and triggered recording.
#pragma once

#include <cstdint>

#include "recorder/recording_session.h"
#include "report_on_pages.h"

namespace ui {

constexpr std::uint16_t MODE_TIMED_COUNTED = 0;
constexpr std::uint16_t MODE_TIMED_CONTINUOUS = 1;
constexpr std::uint16_t MODE_MANUAL = 2;
constexpr std::uint16_t MODE_TRIGGERED = 3;

struct RecorderState {
  // The run under way or the last one, or the manual records since mode 2 was selected.
  recorder::RecordingSession session{Sensor()};
};
inline RecorderState recorderState;

// The interval (seconds) and the number of values on the page.
struct RecordTime {
  std::uint16_t interval = 0;
  std::uint16_t count = 0;
};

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

int CBF_ButtonRecorder(int panel, int control, int event);
int CBF_EditSelectDataRec(int panel, int control, int event);
int CBF_EditInterval(int panel, int control, int event);
int CBF_ButtonStartRecord(int panel, int control, int event);
int CBF_ButtonStopRecord(int panel, int control, int event);
int CBF_ButtonManualRecord(int panel, int control, int event);
int CBF_ButtonStartTrigRec(int panel, int control, int event);
int CBF_ButtonSelRecFile(int panel, int control, int event);

}  // namespace ui
