// The record file: a header line, then one tab-separated line per recorded measurement.
#pragma once

#include <filesystem>

namespace recorder {

struct State {
  std::filesystem::path recordPath;  // the file the recorder writes; "RecordFile.dat" at start
};
inline State state;

// Lets the user choose or restart the record file.
void SelectRecordFile();
// Appends "DATE\tTIME\tRAW\tTEMP\t\r\n".
void WriteRecordHeader();
// Appends date, time, RAW and TEMP of the MeasurementBlock; false when the file could not be
// written. The line is complete in the file when this returns.
bool AppendRecordLine();

}  // namespace recorder
