#include <cctype>
#include <charconv>
#include <cstdio>

#include "link/sensor_link.h"
#include "platform/runtime/services.h"
#include "settings.h"

namespace settings {
namespace {

// A value in its 10-character field never needs more; a longer line is not a value line.
constexpr std::size_t kMaxLine = 64;

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

bool ReadParameterValues(const std::filesystem::path& file, std::vector<std::uint16_t>& values) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  values.clear();
  // Every line is looked at, to the file's end: anything but 16 values and blank lines refuses it.
  bool valid = true;
  const bool read = ForEachTextLine(file, kMaxLine + 1, [&](const std::string& raw) {
    const std::string line = Trim(raw);
    if (line.empty()) return true;
    unsigned value = 0;
    const auto [end, err] = std::from_chars(line.data(), line.data() + line.size(), value);
    valid = raw.size() <= kMaxLine && err == std::errc() && end == line.data() + line.size() &&
            std::isdigit(static_cast<unsigned char>(line[0])) && value <= 65535 &&
            values.size() < sensorlink::ParameterCount;
    if (valid) values.push_back(static_cast<std::uint16_t>(value));
    return valid;
  });
  return read && valid && values.size() == sensorlink::ParameterCount;
}

std::string ParameterFileText(std::span<const std::uint16_t> words) {
  std::string text;
  char field[16];
  for (int i = 0; i < sensorlink::ParameterCount; ++i) {
    std::snprintf(field, sizeof field, "%10u\r\n", static_cast<unsigned>(words[static_cast<std::size_t>(i)]));
    text += field;
  }
  return text;
}

bool WriteParameterFile(const std::filesystem::path& file, std::span<const std::uint16_t> words) {
  // Through a new file and a rename: a failed write leaves the earlier file whole.
  return platform::WriteFileReplacing(file, ParameterFileText(words)) == 0;
}

}  // namespace settings
