#include <cstdio>
#include <fstream>

#include "link/sensor_link.h"
#include "settings.h"

namespace settings {
namespace {

constexpr std::size_t kMaxLines = 64;  // a parameter file has 16; more are not one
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
  for (const std::string& raw : ReadTextLines(file, kMaxLines, kMaxLine)) {
    const std::string line = Trim(raw);
    if (line.empty()) continue;
    if (line.size() > 5 || line.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long v = std::stoul(line);
    if (v > 65535) return false;
    values.push_back(static_cast<std::uint16_t>(v));
  }
  return values.size() == sensorlink::ParameterCount;
}

bool WriteParameterFile(const std::filesystem::path& file) {
  std::string text;
  char field[16];
  for (int i = 0; i < sensorlink::ParameterCount; ++i) {
    std::snprintf(field, sizeof field, "%10u\r\n", static_cast<unsigned>(sensorlink::state.frameParameterWords[i]));
    text += field;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace settings
