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
// Appends "DATE\tTIME\tRAW\tTEMP\t\r\n"; false when it could not be written.
bool WriteRecordHeader();
// Appends date, time, RAW and TEMP of the MeasurementBlock; false when the file could not be
// written. The line is in the file whole when this returns true, and not at all when false.
bool AppendRecordLine();

}  // namespace recorder
