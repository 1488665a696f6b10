#include "record_file.h"

#include <cstdio>
#include <string>

#include "link/sensor_link.h"
#include "platform/services.h"

namespace recorder {
namespace {

// Appends the bytes in one write and closes the file; false when any of it failed.
bool Append(const std::string& bytes) {
  std::FILE* f = std::fopen(state.recordPath.c_str(), "ab");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace

void WriteRecordHeader() { Append("DATE\tTIME\tRAW\tTEMP\t\r\n"); }

bool AppendRecordLine() {
  const auto& m = sensorlink::state.measurement;
  const std::string line = platform::DateStr() + "\t" + platform::TimeStr() + "\t" +
                           std::to_string(m[sensorlink::M_RAW]) + "\t" +
                           std::to_string(m[sensorlink::M_TEMP]) + "\r\n";
  return Append(line);
}

}  // namespace recorder
