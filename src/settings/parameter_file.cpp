#include <cstdio>
#include <fstream>

#include "link/sensor_link.h"
#include "platform/popups.h"
#include "settings.h"
#include "ui/parameter_page.h"

namespace settings {
namespace {

constexpr std::size_t kMaxLines = 64;  // a parameter file has 16; more are not one
constexpr std::size_t kMaxLine = 64;

int ChooseFile() {
  const platform::FileSelectArgs args{"Parameter.ini", "*.ini", "Parameter", "OK"};
  return platform::FileSelectPopup(args, settings::state.parameterFilePath);
}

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

void SaveParameterFile() {
  if (ChooseFile() <= 0) return;
  ui::ReadParameterPage();
  sensorlink::CopyParametersToFrameWords();
  std::string text;
  char field[16];
  for (int i = 0; i < sensorlink::ParameterCount; ++i) {
    std::snprintf(field, sizeof field, "%10u\r\n", static_cast<unsigned>(sensorlink::state.frameParameterWords[i]));
    text += field;
  }
  std::ofstream out(settings::state.parameterFilePath, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out)
    platform::MessagePopup("ATTENTION!", "The parameter file could not be written:\n" +
                                             settings::state.parameterFilePath.string());
}

void LoadParameterFile() {
  if (ChooseFile() <= 0) return;
  std::vector<std::uint16_t> values;
  if (!ReadParameterValues(settings::state.parameterFilePath, values)) {
    platform::MessagePopup("ATTENTION!", "Not a parameter file (16 values from 0 to 65535 expected):\n" +
                                             settings::state.parameterFilePath.string());
    return;
  }
  for (int i = 0; i < sensorlink::ParameterCount; ++i) sensorlink::state.frameParameterWords[i] = values[i];
  sensorlink::CopyFrameWordsToParameters();
  ui::WriteParameterPage();
  ui::ApplyPowerModeDimming();
  ui::ApplyTracingDimming();
}

}  // namespace settings
