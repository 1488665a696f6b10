// A file that a run appends whole lines to, kept open for the run.
//
// Lines gather in memory and reach the file in one write at least every 100 ms (from the event
// pump, or from the next append once the oldest waiting line is that old) and on flush() and
// close(): a fast stream costs one write per batch instead of an open, a write and a close per line.
// A write that stops part way (a full disk, a size limit) is cut back to the last whole line, so
// the file never ends inside a line; the lines that did not reach the file are counted.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

class LineFile {
 public:
  LineFile();
  ~LineFile();  // closes
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // Opens the file for appending (created when missing); false when it cannot be opened. An open
  // file is closed first; its lost lines count towards the next close().
  bool open(const std::filesystem::path& file);
  bool isOpen() const;
  const std::filesystem::path& path() const;
  // Queues one whole line, its line end included.
  void append(std::string_view line);
  // Writes what is queued.
  void flush();
  // Flushes and closes; returns the lines appended since the last close() that did not reach the
  // file.
  long close();
  // The lines lost so far, as close() will count them, and the system's error number of the first
  // failed write since open() (0 when none failed): a run can tell its user as soon as it happens.
  long lost() const;
  int firstError() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace platform
