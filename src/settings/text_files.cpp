#include <cstdlib>
#include <fstream>

#include "platform/services.h"

#include "settings.h"

namespace settings {

namespace {

// An absolute directory named by an environment variable, or nothing.
std::filesystem::path DirectoryFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  const std::filesystem::path dir(value);
  return dir.is_absolute() ? dir : std::filesystem::path();  // relative ones are to be ignored
}

}  // namespace

void BuildPaths(const std::filesystem::path& programDir) {
  std::filesystem::path settingsDir = programDir;
  std::filesystem::path userDir = programDir;
  if (!platform::DirectoryWritable(programDir)) {
    const auto home = DirectoryFromEnvironment("HOME");
    auto config = DirectoryFromEnvironment("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home / ".config";
    if (!config.empty()) {
      settingsDir = config / "ovantis";
      std::error_code ec;  // a save that then fails says so
      std::filesystem::create_directories(settingsDir, ec);
    }
    if (!home.empty()) userDir = home;
  }
  state.comSettingsPath = settingsDir / "ComSettings.cfg";
  state.serverHistoryPath = settingsDir / "IPComboBox.cfg";
  state.panelSettingsPath = settingsDir / "PanelSettings.cfg";
  state.parameterFilePath = userDir;
  state.recordDirectory = userDir;
}

std::vector<std::string> ReadTextLines(const std::filesystem::path& file, std::size_t maxLines,
                                       std::size_t maxLength) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  if (!in) return lines;
  std::string line;
  char c;
  bool any = false;
  while (lines.size() < maxLines && in.get(c)) {
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
      any = false;
    } else if (line.size() < maxLength + 1) {  // one more, for a CR that ends the line
      line.push_back(c);
    }
  }
  if (any && lines.size() < maxLines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  for (auto& l : lines)
    if (l.size() > maxLength) l.resize(maxLength);
  return lines;
}

}  // namespace settings
