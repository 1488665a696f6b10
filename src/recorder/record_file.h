// The record file: a header line, then one tab-separated line per recorded measurement.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "link/sensor_link.h"

namespace recorder {

struct State {
  std::filesystem::path recordPath;  // the file the recorder writes; "RecordFile.dat" at start
};
inline State state;

// Lets the user choose or restart the record file.
void SelectRecordFile();
// Appends "DATE\tTIME\tRAW\tTEMP\t\r\n"; false when it could not be written.
bool WriteRecordHeader();
// Appends date, time, RAW and TEMP of the MeasurementBlock; false when the file could not be
// written. Outside a run the line is in the file whole when this returns true, and not at all when
// false. Inside a run the file stays open and the line joins a batch that reaches the file within
// 100 ms; false then means the file could not be opened.
bool AppendRecordLine(const std::array<std::uint16_t, sensorlink::ParameterCount>& measurement);
// A run of lines: from here to EndRecordRun the record file stays open and lines are batched.
void BeginRecordRun();
// Writes what the run still holds and closes the file; returns the lines AppendRecordLine took
// that did not reach the file (cut off by a full disk, say). Every line in the file is whole.
long EndRecordRun();
// Inside a run: the lines AppendRecordLine took that a failed write has already cut off (EndRecordRun
// counts them again), and the system's error number of the first such write (0 when none).
long RecordLinesLost();
int RecordWriteError();

}  // namespace recorder
