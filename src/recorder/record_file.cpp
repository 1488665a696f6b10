#include "record_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "link/sensor_link.h"
#include "platform/files/line_file.h"
#include "platform/runtime/services.h"

namespace recorder {
namespace {

// Appends the bytes and closes the file; false when any of it failed. A write that stops part way
// (a full disk) is cut back to the old end of the file, so the bytes are there whole or not at all
// and the next line never starts inside a fragment.
bool Append(const std::string& bytes) {
  std::FILE* f = std::fopen(state.recordPath.c_str(), "ab");
  if (!f) return false;
  const long oldEnd = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  written = std::fflush(f) == 0 && written;
  written = std::fclose(f) == 0 && written;
  if (!written && oldEnd >= 0) {
    std::error_code ec;
    std::filesystem::resize_file(state.recordPath, static_cast<std::uintmax_t>(oldEnd), ec);
  }
  return written;
}

// The file of a run, open from its first line to its end.
platform::LineFile& RunFile() {
  static auto* file = new platform::LineFile;
  return *file;
}
bool inRun = false;
long runLinesLost = 0;  // lines of the run's earlier files (the path changed) that were lost

}  // namespace

bool WriteRecordHeader() { return Append("DATE\tTIME\tRAW\tTEMP\t\r\n"); }

bool AppendRecordLine(const std::array<std::uint16_t, sensorlink::ParameterCount>& m) {
  const platform::DateTimeText now = platform::DateTimeStr();
  std::string line;
  line.reserve(40);
  line.append(now.date).append(1, '\t').append(now.time).append(1, '\t');
  line.append(std::to_string(m[sensorlink::M_RAW])).append(1, '\t');
  line.append(std::to_string(m[sensorlink::M_TEMP])).append("\r\n");
  if (!inRun) return Append(line);
  platform::LineFile& file = RunFile();
  if (!file.isOpen() || file.path() != state.recordPath) {
    runLinesLost += file.close();
    // A file that cannot be opened now is tried again with the next line.
    if (!file.open(state.recordPath)) return false;
  }
  file.append(line);
  return true;
}

void BeginRecordRun() {
  inRun = true;
  runLinesLost = 0;
}

long RecordLinesLost() { return runLinesLost + RunFile().lost(); }

int RecordWriteError() { return RunFile().firstError(); }

long EndRecordRun() {
  inRun = false;
  return runLinesLost + RunFile().close();
}

}  // namespace recorder
