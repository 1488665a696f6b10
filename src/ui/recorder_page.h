// The recorder page: timed (counted or continuous), manual and triggered recording.
#pragma once

#include <cstdint>

namespace ui {

constexpr std::uint16_t MODE_TIMED_COUNTED = 0;
constexpr std::uint16_t MODE_TIMED_CONTINUOUS = 1;
constexpr std::uint16_t MODE_MANUAL = 2;
constexpr std::uint16_t MODE_TRIGGERED = 3;

struct RecorderState {
  std::uint16_t recordInterval = 0;  // seconds
  std::uint16_t recordCount = 0;
  std::uint16_t recordedCount = 0;
  double requestStartTime = 0;
  unsigned linesNotWritten = 0;      // in the current run
};
inline RecorderState recorderState;

void ApplyRecordModeVisibility();
void ComputeRecordTime();
void StartTimedRecording();
void RunTimedRecording();
void WaitRecordInterval();
void RecordManualFrame();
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
