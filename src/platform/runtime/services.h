// Clock, files, date and time texts, and the array shift of the run-time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace platform {

// Seconds from a steady clock.
double Timer();

// Pauses the thread for the given milliseconds (no events are processed).
void Sleep(unsigned milliseconds);

// The program directory: the executable's folder unless a test set another one.
std::filesystem::path GetProjectDir();
void SetProjectDir(const std::filesystem::path& dir);

// Replaces `file` with `bytes` through a new file in the same folder and a rename, so a failed
// write leaves the earlier file whole. Whatever stands at `file` (a symlink, a FIFO) is replaced,
// never opened or written through. 0 on success, negative when the file could not be written; errno
// then holds the system's reason.
int WriteFileReplacing(const std::filesystem::path& file, const std::string& bytes);
// True when standard output is a pipe whose reader has gone: nothing written there can arrive.
bool StandardOutputClosed();
// True when the program may create files in that directory.
bool DirectoryWritable(const std::filesystem::path& dir);

// 1 when the file exists (size written to `size`), 0 when it does not.
int GetFileInfo(const std::filesystem::path& file, std::int64_t& size);

// Local date as MM-DD-YYYY and local time as HH:MM:SS, both from one reading of the clock, so
// they never straddle midnight.
struct DateTimeText {
  std::string date, time;
};
DateTimeText DateTimeStr();
// The local date and time as ISO 8601 with milliseconds and the offset from UTC, for sorting and
// parsing: 2026-12-17T08:01:02.345+01:00.
std::string IsoTimestamp();
// The wall clock as milliseconds since the epoch.
std::int64_t WallClockMs();
// Test seam: the wall clock as milliseconds since the epoch; an empty function restores the real one.
void SetWallClockForTest(std::function<std::int64_t()> msSinceEpoch);

// Moves `values` by `by` elements (negative towards the start) in place; freed places become 0.
void Shift(std::span<double> values, int by);

}  // namespace platform
