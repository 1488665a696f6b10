// The record file: a header line, then one tab-separated line per recorded measurement.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "link/sensor_link.h"
#include "platform/files/line_file.h"

namespace recorder {

// Lets the user choose or restart `recordPath`, the file the recorder writes; it changes only to a
// file whose header is written.
void SelectRecordFile(std::filesystem::path& recordPath);
// Appends "DATE\tTIME\tRAW\tTEMP\t\r\n" to `file`; false when it could not be written.
bool WriteRecordHeader(const std::filesystem::path& file);
// Appends date, time, RAW and TEMP of a MeasurementBlock to `file`: the line is in the file whole
// when this returns true, and not at all when false.
bool AppendRecordLine(const std::filesystem::path& file,
                      const std::array<std::uint16_t, sensorlink::ParameterCount>& measurement);

// The record file of one run: open from its first line to its end, its lines batched so that they
// reach the file within 100 ms. Every line in the file is whole.
class RecordRunFile {
 public:
  explicit RecordRunFile(std::filesystem::path file);
  ~RecordRunFile();
  RecordRunFile(const RecordRunFile&) = delete;
  RecordRunFile& operator=(const RecordRunFile&) = delete;

  // Joins the line of a MeasurementBlock to the batch; false when the file could not be opened (it
  // is tried again with the next line).
  bool Append(const std::array<std::uint16_t, sensorlink::ParameterCount>& measurement);
  // The lines taken that a failed write has already cut off (a full disk, say; End counts them
  // again), and the system's error number of the first such write (0 when none).
  long LinesLost() const;
  int WriteError() const;
  // Writes what the run still holds and closes the file; returns the lines taken that did not
  // reach it.
  long End();

 private:
  std::filesystem::path path_;
  std::unique_ptr<platform::LineFile> file_;
};

}  // namespace recorder
