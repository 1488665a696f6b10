#include "record_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "link/sensor_link.h"
#include "platform/files/line_file.h"
#include "platform/runtime/services.h"

namespace recorder {
namespace {

// The line of a MeasurementBlock: date, time, RAW and TEMP.
std::string RecordLine(const std::array<std::uint16_t, sensorlink::ParameterCount>& m) {
  const platform::DateTimeText now = platform::DateTimeStr();
  std::string line;
  line.reserve(40);
  line.append(now.date).append(1, '\t').append(now.time).append(1, '\t');
  line.append(std::to_string(m[sensorlink::M_RAW])).append(1, '\t');
  line.append(std::to_string(m[sensorlink::M_TEMP])).append("\r\n");
  return line;
}

// Appends the bytes and closes the file; false when any of it failed. A write that stops part way
// (a full disk) is cut back to the old end of the file, so the bytes are there whole or not at all
// and the next line never starts inside a fragment.
bool Append(const std::filesystem::path& file, const std::string& bytes) {
  std::FILE* f = std::fopen(file.c_str(), "ab");
  if (!f) return false;
  const long oldEnd = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  written = std::fflush(f) == 0 && written;
  written = std::fclose(f) == 0 && written;
  if (!written && oldEnd >= 0) {
    std::error_code ec;
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(oldEnd), ec);
  }
  return written;
}

}  // namespace

bool WriteRecordHeader(const std::filesystem::path& file) { return Append(file, "DATE\tTIME\tRAW\tTEMP\t\r\n"); }

bool AppendRecordLine(const std::filesystem::path& file,
                      const std::array<std::uint16_t, sensorlink::ParameterCount>& m) {
  return Append(file, RecordLine(m));
}

RecordRunFile::RecordRunFile(std::filesystem::path file)
    : path_(std::move(file)), file_(std::make_unique<platform::LineFile>()) {}

RecordRunFile::~RecordRunFile() { file_->close(); }

bool RecordRunFile::Append(const std::array<std::uint16_t, sensorlink::ParameterCount>& m) {
  if (!file_->isOpen() && !file_->open(path_)) return false;
  file_->append(RecordLine(m));
  return true;
}

long RecordRunFile::LinesLost() const { return file_->lost(); }

int RecordRunFile::WriteError() const { return file_->firstError(); }

long RecordRunFile::End() { return file_->close(); }

}  // namespace recorder
