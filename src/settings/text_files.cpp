#include <fstream>

#include "settings.h"

namespace settings {

void BuildPaths(const std::filesystem::path& programDir) {
  state.comSettingsPath = programDir / "ComSettings.cfg";
  state.serverHistoryPath = programDir / "IPComboBox.cfg";
  state.panelSettingsPath = programDir / "PanelSettings.cfg";
  state.parameterFilePath = programDir;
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
