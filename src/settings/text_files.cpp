#include <cstdio>
#include <fstream>

#include "platform/popups.h"
#include "settings.h"

namespace settings {

void BuildPaths(const std::filesystem::path& programDir) {
  state.comSettingsPath = programDir / "ComSettings.cfg";
  state.serverHistoryPath = programDir / "IPComboBox.cfg";
  state.panelSettingsPath = programDir / "PanelSettings.cfg";
  state.parameterFilePath = programDir;
}

bool ForEachTextLine(const std::filesystem::path& file, std::size_t maxLength,
                     const std::function<bool(const std::string&)>& take) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  const auto give = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > maxLength) line.resize(maxLength);
    const bool more = take(line);
    line.clear();
    return more;
  };
  char c;
  bool any = false;
  while (in.get(c)) {
    any = true;
    if (c == '\n') {
      any = false;
      if (!give()) return true;
    } else if (line.size() < maxLength + 1) {  // one more, for a CR that ends the line
      line.push_back(c);
    }
  }
  if (any) give();
  return true;
}

std::vector<std::string> ReadTextLines(const std::filesystem::path& file, std::size_t maxLines,
                                       std::size_t maxLength) {
  std::vector<std::string> lines;
  if (maxLines == 0) return lines;
  ForEachTextLine(file, maxLength, [&](const std::string& line) {
    lines.push_back(line);
    return lines.size() < maxLines;
  });
  return lines;
}

void NoteSave(const std::filesystem::path& file, bool written, bool showFailure) {
  std::erase(state.unsavedFiles, file);
  if (written) return;
  state.unsavedFiles.push_back(file);
  if (showFailure)
    platform::MessagePopup("ATTENTION!", "The settings could not be saved to\n" + file.string() +
                                             "\nThe next start uses the settings saved before.");
}

void ReportUnsavedFiles() {
  for (const auto& file : state.unsavedFiles)
    std::fprintf(stderr, "ovantis: the settings could not be saved to %s\n", file.c_str());
  state.unsavedFiles.clear();
}

}  // namespace settings
